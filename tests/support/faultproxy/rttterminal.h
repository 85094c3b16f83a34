#pragma once

#include "faultproxy.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

class CLinkAdaptor;

// The terminal channel (RTT up and down channel 0) of a firmware that echoes every command
// line ("echo: <line>") between its once-a-second status lines, read through a fault proxy.
namespace RttTerminal {

// The fault a round arms for the reads that take its echo.
struct Fault
{
    CFaultProxy::Fault fault = CFaultProxy::PASS;
    CFaultProxy::Aim aim = CFaultProxy::ANY;
    int frames = -1;
};

// Reads channel 0 until the text holds the start of a status line after a line break, and
// keeps the text from there. False with why when none comes within timeoutMs.
bool SyncToStatusLine(CLinkAdaptor &link, QByteArray &text, int timeoutMs, QString &why);

// For each command: writes it (with the proxy passing everything), arms the fault and reads
// channel 0 until its echo arrived and the fault met all its frames; the text read is appended.
// failedReads counts the reads that failed on the way. False with why on a failed write or
// when a round does not end within timeoutMs.
bool RunEchoRounds(CLinkAdaptor &link, CFaultProxy &proxy, const Fault &fault,
                   const QStringList &commands, QByteArray &text, int &failedReads,
                   int timeoutMs, QString &why);

// Reads on (the proxy passing) until the text ends with a line break.
bool ReadToLineEnd(CLinkAdaptor &link, QByteArray &text, int timeoutMs, QString &why);

// The text is the firmware's stream byte for byte: whole lines only, every command echoed
// once and in order, the status lines (status must capture the second as its first group)
// consecutive. False with why otherwise.
bool CheckStream(const QByteArray &text, const QRegularExpression &status,
                 const QStringList &commands, QString &why);

} // namespace RttTerminal
