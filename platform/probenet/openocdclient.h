#pragma once

#include "probestream.h"

#include <QByteArray>
#include <QString>

// A client of OpenOCD's Tcl RPC server: each command text goes out terminated by the byte
// 0x1a and its result comes back terminated the same way.
//
// OpenOCD answers a failed command with its error message as the result, like any other
// text; so every command is sent inside a Tcl catch that puts the completion code before the
// result ("0 <result>" or "1 <error message>"), and an error comes back as an error.
//
// Every exchange has a deadline. A reply that does not come in time is skipped when it comes
// later, so the next exchange still gets its own reply; a second time-out while one is still
// owed, or a reply larger than kMaxReply, closes the connection. Not thread-safe: one exchange at a time.
class COpenOcdClient
{
public:
    static constexpr char kTerminator = '\x1a';
    // Larger replies are refused: the largest memory read of the back end needs about 20 KiB.
    static constexpr int kMaxReply = 256 * 1024;

    bool Connect(const QString &host, int port, int timeoutMs, QString &error);
    void Close();
    bool IsOpen() const;

    // Runs a Tcl command; true with its result, false with OpenOCD's error message or the
    // connection's failure in error.
    bool Call(const QString &command, int timeoutMs, QString &result, QString &error);

    // The bytes sent for a command, terminator included.
    static QByteArray Request(const QString &command);
    // Takes apart the reply to Request (terminator removed): its completion code and text.
    static bool ParseReply(const QByteArray &reply, const QString &command, QString &result, QString &error);

private:
    // Waits for the next terminated reply and takes it off the buffer.
    bool TakeReply(const QDeadlineTimer &deadline, QByteArray &reply, QString &error);

    CProbeStream m_stream;
    int m_lateReplies = 0; // replies still owed to exchanges that timed out
};
