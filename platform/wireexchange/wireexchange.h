#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>

// Tells whether the bytes received since a request was written hold a complete reply. It runs
// on the thread that makes the exchange, so it must depend on nothing but the bytes it is
// given. A null check accepts any data.
using FrameCompleteCheck = bool (*)(const QByteArray &);

// An acknowledged request/reply exchange over one byte stream (a serial port, a TCP
// connection), held as a non-blocking file descriptor.
//
// The exchange runs on the calling thread: it writes the request and sleeps until the reply is
// complete, so a reply wakes exactly the thread that waits for it and no other thread has to be
// scheduled in between. On a socket the thread sleeps in the read itself (the socket blocks,
// every other read and write is made without waiting), so the reply's bytes come with the
// wake-up; on a terminal it sleeps in poll(). Every member function may be called
// from any thread; exchanges (and opening) are serialised by a mutex of their own, so one
// runs at a time. Close from another thread wakes an exchange that waits and then waits for it
// to end. There are no signals and no thread of its own: a stream that goes away while no
// exchange runs is noticed by IsOpen, by ReadIdle and by the next exchange.
class CWireExchange
{
public:
    // Longest data buffered while no reply is complete; beyond it the buffer is dropped.
    static constexpr int kMaxReceiveBuffer = 64 * 1024;
    // Longest sleep of a read that waits for a reply on a socket: Interrupt takes effect
    // within it (Close at once).
    static constexpr int kWaitSliceMs = 10;

    // What ReadIdle found.
    enum class IdleRead { Busy, Open, Lost };

    // Opens the stream and returns its descriptor, which the exchange then owns; -1 with
    // error set when it cannot be opened.
    using DescriptorOpener = std::function<int(QString &error)>;

    // socket: the descriptor is a connected stream socket (else a terminal in raw mode); it
    // only changes how a loss is told.
    explicit CWireExchange(bool socket);
    ~CWireExchange();
    CWireExchange(const CWireExchange &) = delete;
    CWireExchange &operator=(const CWireExchange &) = delete;

    // Closes a stream that is open, then opens the new one.
    bool Open(const DescriptorOpener &opener, FrameCompleteCheck check, QString &error);
    void Close();
    // Makes an exchange that waits give up at once, and every later one fail without writing,
    // until the stream is closed or opened again; the stream itself stays as it is.
    void Interrupt();
    // False once the stream is closed or has gone away (checked on the descriptor, without
    // reading from it).
    bool IsOpen() const;
    // Why the stream was lost or the last exchange failed; empty after a success.
    QString LastError() const;

    // Discards what was read before, writes request and waits up to timeoutMs until the frame
    // check accepts the bytes received since. Bytes that were on their way before the request
    // (a late reply, noise) come first in them: the check and the caller must pass over them,
    // as no extra read clears them before each request. True with reply set to all of them; false,
    // with reply untouched, on time-out, when the stream is not open, or when it goes away
    // during the wait (at once).
    bool SendForAck(const QByteArray &request, QByteArray &reply, int timeoutMs);
    // Goes on listening after SendForAck returned bytes the caller could not use: drops the
    // first consumed bytes received since the request and waits up to timeoutMs until the frame
    // check accepts the rest. False when the last exchange did not succeed.
    bool ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs);

    // For a thread that watches the stream between exchanges. Busy, at once, while an
    // exchange, an open or a close runs; otherwise reads what has arrived and keeps it for
    // ReceiveForAck (the next SendForAck discards it). Lost once the stream is closed or has
    // gone away.
    IdleRead ReadIdle();
    // Raised as every exchange starts, so that a watcher can tell a busy stream from a quiet
    // one without taking the exchange's lock.
    quint64 ExchangeCount() const;
    // Writes data outside an exchange, once the exchange that runs has ended; false when the
    // stream is not open or the bytes could not be written within timeoutMs.
    bool Write(const QByteArray &data, int timeoutMs);

private:
    // With m_exchangeMutex held.
    // justWritten: a request was just written, so the wait starts at once.
    bool WaitReply(QByteArray &reply, const QDeadlineTimer &deadline, bool justWritten);
    // WaitReply on a socket: sleeps in the read.
    bool ReceiveReply(QByteArray &reply, const QDeadlineTimer &deadline, bool justWritten);
    // The buffered bytes as the reply: true.
    bool Accept(QByteArray &reply);
    // How long a read of the socket may sleep; false when it cannot be set.
    bool SetReceiveWait(int ms);
    bool WriteAll(const QByteArray &request, const QDeadlineTimer &deadline);
    // How far ReadAvailable reads: until the system has nothing more (an empty read), or
    // also stops after a read that returned less than it asked for.
    enum class ReadUntil { Empty, ShortRead };
    // Reads what is there without waiting; false when the stream went away.
    bool ReadAvailable(QByteArray &into, ReadUntil until = ReadUntil::Empty);
    // Waits for the descriptor (events: POLLIN or POLLOUT) or a wake-up from Close; 1 ready,
    // 2 hung up (data may still wait), 0 time-out, -1 woken by Close or failed.
    int WaitFd(short events, const QDeadlineTimer &deadline);
    void Lose(const QString &reason);
    void LoseHangUp();
    void Fail(const QString &reason);
    void CloseLocked();

    const bool m_socket;
    int m_wakeFd = -1; // eventfd: Close and Interrupt tell a waiting exchange to give up
    std::atomic<bool> m_interrupted{false};
    std::atomic<bool> m_closing{false}; // Close runs: a read that ends now ends for it

    // Held for a whole exchange, an open and a close.
    QMutex m_exchangeMutex;
    FrameCompleteCheck m_check = nullptr;
    QByteArray m_buffer;          // received since the last request
    bool m_lastComplete = false;  // the last exchange returned a reply
    int m_receiveWaitMs = -1;     // the socket's read time-out as last set
    std::atomic<quint64> m_exchanges{0};

    // Guards the descriptor's number, the lost flag and the error text, which IsOpen and
    // LastError read while an exchange may run. The descriptor is only closed with both
    // mutexes held.
    mutable QMutex m_stateMutex;
    int m_fd = -1;
    mutable bool m_lost = false;
    mutable QString m_error;
};
