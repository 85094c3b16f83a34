/*
 * Drives a terminal channel through a misbehaving proxy and decides whether the text read is still
 * the firmware's unbroken stream. One text buffer runs through the steps in order: it is cut to
 * begin at a status line, grows while the commands are echoed under a fault, is read on to a line
 * end, and only then is compared line by line. Each wait has its own time limit, and the first
 * step that fails ends the run with its reason in why.
 */
#include "rttterminal.h"

#include "linkadaptor.h"
#include "linkcommu.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

namespace RttTerminal {
namespace {

// Appends what the read left in chunk even when it reports failure, so no received bytes are
// dropped; the caller decides whether a failure counts.
bool ReadMore(CLinkAdaptor &link, QByteArray &text)
{
    QByteArray chunk;
    const bool ok = link.RTTRead(0, chunk);
    text += chunk;
    return ok;
}

// A short pause between reads that lets the firmware and the proxy go on.
void Pause()
{
    QCoreApplication::processEvents();
    QThread::msleep(5);
}

bool SyncToStatusLine(CLinkAdaptor &link, QByteArray &text, int timeoutMs, QString &why)
{
    QElapsedTimer timer;
    timer.start();
    // The newline in front is part of the search, so a status line whose beginning was missed is
    // not taken as the start.
    while (!text.contains("\nuptime ")) {
        if (timer.elapsed() > timeoutMs) {
            why = QStringLiteral("no status line came: ") + QString::fromLatin1(text);
            return false;
        }
        ReadMore(link, text);
        Pause();
    }
    // Keeps the status line and drops the newline before it: in "ab\nuptime 7" the match is at 2,
    // so the text goes on from 3.
    text = text.mid(text.indexOf("\nuptime ") + 1);
    return true;
}

bool RunEchoRounds(CLinkAdaptor &link, CFaultProxy &proxy, const Fault &fault,
                   const QStringList &commands, QByteArray &text, int &failedReads,
                   int timeoutMs, QString &why)
{
    for (const QString &command : commands) {
        // The command itself has to arrive, so the previous round's fault is lifted before the
        // write and the new one armed only after it.
        proxy.SetFault(CFaultProxy::PASS);
        if (!link.RTTWrite(0, command.toLatin1() + '\n')) {
            why = QStringLiteral("the command %1 was not written").arg(command);
            return false;
        }
        proxy.SetFault(fault.fault, fault.frames, fault.aim);
        const QByteArray echo = "echo: " + command.toLatin1() + '\n';
        QElapsedTimer timer;
        timer.start();
        // The text is kept from round to round, so the commands must differ: a repeated one would
        // find its earlier echo at once. With frames at 12 the loop reads on after the echo until
        // 12 frames were changed; with -1 the echo alone ends it.
        while (!text.contains(echo) || (fault.frames > 0 && proxy.Faulted() < fault.frames)) {
            if (timer.elapsed() > timeoutMs) {
                why = QStringLiteral("%1: %2 frames met by the fault, text: %3")
                          .arg(command).arg(proxy.Faulted()).arg(QString::fromLatin1(text));
                return false;
            }
            // A failed read does not end the round; StreamSurvives weighs the total afterwards.
            if (!ReadMore(link, text))
                ++failedReads;
            Pause();
        }
    }
    proxy.SetFault(CFaultProxy::PASS);
    return true;
}

bool ReadToLineEnd(CLinkAdaptor &link, QByteArray &text, int timeoutMs, QString &why)
{
    QElapsedTimer timer;
    timer.start();
    while (!text.endsWith('\n')) {
        if (timer.elapsed() > timeoutMs) {
            why = QStringLiteral("the text stays inside a line: ") + QString::fromLatin1(text);
            return false;
        }
        ReadMore(link, text);
        Pause();
    }
    return true;
}

bool CheckStream(const QByteArray &text, const QRegularExpression &status,
                 const QStringList &commands, QString &why)
{
    // Both the count of echoes and the index of the next one due, so an echo that is repeated or
    // out of order matches nothing and is reported as a foreign line.
    int echoed = 0;
    // -1 means no status line yet: the first may carry any second.
    int lastSecond = -1;
    const QStringList lines = QString::fromLatin1(text).split(QLatin1Char('\n'));
    // Leaves out the piece after the final newline: three whole lines split into four pieces, the
    // last one empty.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const QRegularExpressionMatch match = status.match(line);
        if (match.hasMatch()) {
            const int second = match.captured(1).toInt();
            // Seconds 7, 8, 10 fail at 10 (a line was lost), and 7, 8, 8 at the second 8 (a line
            // was read twice).
            if (lastSecond >= 0 && second != lastSecond + 1) {
                why = QStringLiteral("status line of second %1 after %2").arg(second).arg(lastSecond);
                return false;
            }
            lastSecond = second;
        } else if (echoed < commands.size() && line == QStringLiteral("echo: ") + commands.at(echoed)) {
            ++echoed;
        } else {
            why = QStringLiteral("line \"%1\" after %2 echoes").arg(line).arg(echoed);
            return false;
        }
    }
    if (!lines.last().isEmpty()) {
        why = QStringLiteral("the text ends inside a line: \"%1\"").arg(lines.last());
        return false;
    }
    if (echoed != commands.size()) {
        why = QStringLiteral("%1 of %2 echoes").arg(echoed).arg(commands.size());
        return false;
    }
    return true;
}

} // namespace

void AddExchangeFaultRows()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("aim");
    QTest::addColumn<int>("frames");
    // As many frames as a chunk write has attempts, so that no retry gets through and hides the
    // fault.
    QTest::newRow("lost acknowledgements") << int(CFaultProxy::DROP_REPLY) << int(CFaultProxy::WRITES)
                                           << CLinkCommu::WRITE_CHUNK_ATTEMPTS;
    QTest::newRow("lost write requests") << int(CFaultProxy::DROP_REQUEST) << int(CFaultProxy::WRITES)
                                         << CLinkCommu::WRITE_CHUNK_ATTEMPTS;
    QTest::newRow("duplicated requests") << int(CFaultProxy::DUPLICATE) << int(CFaultProxy::ANY) << 12;
}

bool StreamSurvives(CLinkAdaptor &link, CFaultProxy &proxy, const Fault &fault,
                    const QStringList &commands, const QRegularExpression &status, int timeoutMs,
                    QString &why)
{
    QByteArray text;
    int failedReads = 0;
    // The order matters: each step goes on with the text the one before it left, and the first
    // failure skips the rest.
    if (!SyncToStatusLine(link, text, timeoutMs, why)
        || !RunEchoRounds(link, proxy, fault, commands, text, failedReads, timeoutMs, why)
        || !ReadToLineEnd(link, text, timeoutMs, why))
        return false;
    if (!CheckStream(text, status, commands, why)) {
        why += QLatin1Char('\n') + QString::fromLatin1(text);
        return false;
    }
    // A lost write-back fails the read that made it; the next reads make up for it. A lost
    // acknowledgement does not: the offset read back shows that the write-back landed.
    if (fault.fault == CFaultProxy::DROP_REQUEST && failedReads < commands.size()) {
        why = QStringLiteral("%1 failed reads for %2 commands").arg(failedReads).arg(commands.size());
        return false;
    }
    return true;
}

} // namespace RttTerminal
