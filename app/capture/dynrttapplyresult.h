#pragma once

#include "dynrttconfig.h"

#include <QStringList>

// What applying (or stopping) a dynamic-RTT configuration came to, for a caller that shows
// nothing itself (the MCP tools) and for the RTT window's own messages.
struct DynRttApplyResult
{
    enum Outcome {
        // The configuration was written and is in use.
        Applied,
        // An empty list was written; the window is back in static RTT.
        Stopped,
        // Not connected: the names were stored for the next connect; the window left dynamic
        // mode.
        Saved,
        // The dynamic-RTT control block was not found on the target; the names were stored.
        NoBlock,
        // Names were given but none of them can be streamed; the names were stored.
        NoUsableVariable,
        // The block could not be written (twice); the names were stored.
        WriteFailed,
        // Another apply or channel detection of the window was still running.
        Busy
    };

    Outcome outcome = Saved;
    // Names that did not resolve to a streamable variable, in the order given.
    QStringList invalidNames;
    // Applied: the configuration in use (the firmware's check mode when it forced one).
    DynRttConfig config;
    // Applied: the firmware reported RUNNING within the wait.
    bool running = false;
    // Applied without RUNNING: why (the firmware's error, or the time-out).
    QString notRunning;
    // Applied: the firmware runs another check mode than the one written; it was adopted.
    bool crcForced = false;
    int requestedCrcMode = 0;

    // True for Applied, Stopped and Saved.
    bool Succeeded() const { return outcome == Applied || outcome == Stopped || outcome == Saved; }
};
