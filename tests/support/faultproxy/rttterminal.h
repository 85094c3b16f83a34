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

// The columns "fault", "aim" and "frames" of a data-driven test and a row for each fault of
// the RTT read exchange: every try of the read-offset write-back loses its reply (the target
// took the new offset, the host does not know) or its request (the same bytes are there to be
// read again), or every request reaches the target twice.
void AddExchangeFaultRows();

// Reads channel 0 up to the start of a status line; then, for each command: writes it (with
// the proxy passing everything), arms the fault and reads until its echo arrived and the fault
// met all its frames; then reads on to a line end. The text read must be the firmware's stream
// byte for byte: whole lines only, every command echoed once and in order, the status lines
// (status captures the second as its first group) one second apart. A fault that loses
// write-back requests must have failed at least one read per command (one that loses only
// their replies need not: the offset read back shows the write-back landed). False with why
// otherwise, or when a step does not end within timeoutMs.
bool StreamSurvives(CLinkAdaptor &link, CFaultProxy &proxy, const Fault &fault,
                    const QStringList &commands, const QRegularExpression &status, int timeoutMs,
                    QString &why);

} // namespace RttTerminal
