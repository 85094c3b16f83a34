#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <functional>

class QIODevice;
class QObject;

// Tells whether the bytes received since a request was written hold a complete reply. It runs
// on the exchange's own thread (and, to resume an exchange, on the caller's), so it must depend
// on nothing but the bytes it is given. A null check accepts any data.
using FrameCompleteCheck = bool (*)(const QByteArray &);

// An acknowledged request/reply exchange over one byte stream (a serial port, a TCP
// connection). The stream lives on a thread of its own, named at construction; every member
// function blocks its caller until that thread has done the work, and may be called from any
// thread but that one. There are no signals. The owner destroys the object from the thread
// that made it.
class CWireExchange
{
public:
    // Longest data buffered while no reply is complete; beyond it the buffer is dropped.
    static constexpr int kMaxReceiveBuffer = 64 * 1024;

    // Tells the exchange, on its thread, that the stream is gone (unplugged, closed by the
    // peer) and why.
    using LostHandler = std::function<void(const QString &reason)>;
    // Makes and opens the stream on the exchange's thread, as a child of parent, and calls lost
    // when it goes away. Returns null with error set when it cannot be opened.
    using DeviceOpener = std::function<QIODevice *(QObject *parent, const LostHandler &lost, QString &error)>;

    explicit CWireExchange(const QString &threadName);
    ~CWireExchange();
    CWireExchange(const CWireExchange &) = delete;
    CWireExchange &operator=(const CWireExchange &) = delete;

    // Closes a stream that is open, then opens the new one.
    bool Open(const DeviceOpener &opener, FrameCompleteCheck check, QString &error);
    void Close();
    // False once the stream is closed or lost.
    bool IsOpen() const;
    // Why the stream was lost or the last exchange failed; empty after a success.
    QString LastError() const;

    // Discards what was received before, writes request and waits up to timeoutMs until the
    // frame check accepts the bytes received since. True with reply set to all of them; false,
    // with reply untouched, on time-out, when the stream is not open, or when it is lost during
    // the wait (at once).
    bool SendForAck(const QByteArray &request, QByteArray &reply, int timeoutMs);
    // Goes on listening after SendForAck returned bytes the caller could not use: drops the
    // first consumed bytes received since the request and waits up to timeoutMs until the frame
    // check accepts the rest. False when the last exchange did not succeed.
    bool ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs);

private:
    enum class State { Idle, Queued, Sent, Complete, Failed };

    void Run(const std::function<void()> &work);
    void CloseOnThread();
    void SendOnThread(quint64 id, const QByteArray &request);
    void OnReadyRead();
    void OnLost(quint64 generation, const QString &reason);

    // With m_mutex held.
    void CompleteIfAcceptedLocked();
    void FailLocked(const QString &reason);
    bool WaitLocked(quint64 id, QByteArray &reply, const QDeadlineTimer &deadline);

    QThread m_thread;
    QObject *m_context = nullptr; // lives on m_thread; parent of the stream

    mutable QMutex m_mutex;
    QWaitCondition m_cond;
    QIODevice *m_device = nullptr;
    quint64 m_generation = 0; // counts the streams opened, so a late loss of an old one is ignored
    FrameCompleteCheck m_check = nullptr;
    QByteArray m_buffer;      // received since the last request
    quint64 m_exchangeSeq = 0;
    quint64 m_exchangeId = 0;
    State m_state = State::Idle;
    QByteArray m_reply;
    QString m_error;
};
