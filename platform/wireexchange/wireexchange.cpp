/*
 * Sends a request over a socket or a terminal and gathers bytes until a check function accepts
 * them as a reply. SendForAck empties the buffer, writes and waits; ReceiveForAck goes on with the
 * same buffer and needs an accepted reply before it. A socket wait sleeps in recv() in short
 * slices, a terminal wait in poll() together with an eventfd. Where both mutexes are held, the
 * exchange mutex is taken first and the state mutex second. During an exchange, Lose records a
 * failure that ends the stream and Fail one that leaves it usable.
 */
#include "wireexchange.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {
QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

// Appends what was read, dropping what was buffered when the whole would be too long.
void AppendBounded(QByteArray &into, const char *data, qsizetype n)
{
    // With 65000 bytes buffered and 4096 more, 69096 exceeds 65536: the old bytes go and just the
    // 4096 new ones stay.
    if (into.size() + n > CWireExchange::kMaxReceiveBuffer) {
        into.clear();
        // A single piece over the limit keeps its tail, the newest bytes. The reads here pass at
        // most 4096 at a time.
        if (n > CWireExchange::kMaxReceiveBuffer) {
            data += n - CWireExchange::kMaxReceiveBuffer;
            n = CWireExchange::kMaxReceiveBuffer;
        }
    }
    into.append(data, int(n));
}

// Reading an eventfd resets its count, so the next read fails with EAGAIN and ends the loop. This
// relies on EFD_NONBLOCK; a blocking descriptor would hang here.
void DrainWake(int fd)
{
    quint64 count = 0;
    while (::read(fd, &count, sizeof count) > 0) {
    }
}
} // namespace

CWireExchange::CWireExchange(bool socket) : m_socket(socket)
{
    // A failure here is tolerated: each use checks for a negative descriptor, and poll() then
    // watches the stream alone.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CWireExchange::~CWireExchange()
{
    Close();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

bool CWireExchange::Open(const DescriptorOpener &opener, FrameCompleteCheck check, QString &error)
{
    Close();
    QMutexLocker exchange(&m_exchangeMutex);
    QString why;
    // Runs under the exchange mutex but before the state mutex is taken, so a slow open holds up
    // exchanges but not IsOpen or LastError.
    const int fd = opener(why);
    QMutexLocker state(&m_stateMutex);
    if (fd < 0) {
        error = why.isEmpty() ? QStringLiteral("the stream cannot be opened") : why;
        m_error = error;
        return false;
    }
    // A socket blocks for the one read that waits for a reply; a terminal never does.
    const int flags = ::fcntl(fd, F_GETFL);
    const int wanted = m_socket ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    if (flags < 0 || ::fcntl(fd, F_SETFL, wanted) < 0) {
        // The text is made before ioctl() and close(), since either may overwrite errno.
        error = QStringLiteral("cannot set the stream's blocking mode: %1").arg(ErrnoText(errno));
        m_error = error;
        if (!m_socket)
            ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_lost = false;
    // The remembered time-out belonged to the previous descriptor; -1 makes the first wait set it
    // on this one.
    m_receiveWaitMs = -1;
    m_check = check;
    m_buffer.clear();
    m_lastComplete = false;
    m_error.clear();
    return true;
}

void CWireExchange::Interrupt()
{
    // Set before the wake-up, because WaitFd reads the flag to choose its error text. The eventfd
    // is not drained there, so later waits are woken too, until Close drains it.
    m_interrupted = true;
    if (m_wakeFd >= 0) {
        const quint64 one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
    }
}

// Works in two phases: it first makes a waiting exchange give up, without the exchange mutex, and
// then cleans up with it. Taking that mutex first would mean sitting out the exchange's whole
// time-out.
void CWireExchange::Close()
{
    // An exchange waiting in poll() or in the read of a socket gives up at once and releases
    // the exchange mutex.
    m_closing = true;
    if (m_wakeFd >= 0) {
        const quint64 one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
    }
    if (m_socket) {
        // The descriptor stays open while the state mutex is held: it is closed with both.
        QMutexLocker state(&m_stateMutex);
        // Makes a sleeping recv() return 0 while the descriptor's number stays valid. As m_closing
        // is already set, ReceiveReply reports a close and not a lost peer.
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
    }
    QMutexLocker exchange(&m_exchangeMutex);
    // No exchange is waiting now. A wake-up left in the eventfd would make the first poll() on the
    // next stream give up at once.
    if (m_wakeFd >= 0)
        DrainWake(m_wakeFd);
    m_interrupted = false;
    QMutexLocker state(&m_stateMutex);
    CloseLocked();
    // Cleared while both mutexes are still held, so the next exchange to get in finds m_fd at -1.
    m_closing = false;
}

void CWireExchange::CloseLocked()
{
    if (m_fd >= 0) {
        // A terminal held for exclusive use (TIOCEXCL) stays so after the close until its
        // last user lets go of it, which for a virtual port (a pty) may be never: every
        // other open, and a reopen of this program, fails with EBUSY for all but root.
        if (!m_socket)
            ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        m_fd = -1;
        // A stream that was already lost keeps the reason for its loss.
        if (!m_lost)
            m_error = QStringLiteral("the stream was closed");
    }
    m_lost = false;
    m_buffer.clear();
    m_lastComplete = false;
}

bool CWireExchange::IsOpen() const
{
    QMutexLocker state(&m_stateMutex);
    if (m_fd < 0 || m_lost)
        return false;
    // Asks the descriptor whether the other side is gone, leaving any data unread.
    pollfd p{m_fd, short(m_socket ? POLLRDHUP : 0), 0};
    // The zero time-out samples the state without sleeping. POLLHUP, POLLERR and POLLNVAL are
    // reported unasked, while POLLRDHUP has to be requested, which is done for sockets.
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP))) {
        m_lost = true;
        m_error = m_socket ? QStringLiteral("the peer closed the connection")
                           : QStringLiteral("the port went away");
        return false;
    }
    return true;
}

QString CWireExchange::LastError() const
{
    QMutexLocker state(&m_stateMutex);
    return m_error;
}

bool CWireExchange::SendForAck(const QByteArray &request, QByteArray &reply, int timeoutMs)
{
    // Starts before the mutex is taken, so queueing counts: of 500 ms, 200 spent behind another
    // exchange leave 300. Negative values become 0 because QDeadlineTimer takes -1 as never
    // expiring.
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    // Counted before the lock, so an exchange that is still queueing shows as well.
    m_exchanges.fetch_add(1, std::memory_order_relaxed);
    QMutexLocker exchange(&m_exchangeMutex);
    // Cleared ahead of the checks, so ReceiveForAck refuses after a send that failed at any point.
    m_lastComplete = false;
    {
        QMutexLocker state(&m_stateMutex);
        if (m_fd < 0 || m_lost) {
            if (m_fd < 0)
                m_error = QStringLiteral("the stream is not open");
            return false;
        }
        // Tested before the write, so an interrupted exchange puts nothing on the line.
        if (m_interrupted) {
            m_error = QStringLiteral("the exchanges were interrupted");
            return false;
        }
        if (m_closing) {
            m_error = QStringLiteral("the stream was closed");
            return false;
        }
    }
    // Bytes read before the request belong to earlier exchanges. Those still on their way
    // come with the reply: the frame check and the caller pass over them.
    m_buffer.clear();
    if (!WriteAll(request, deadline))
        return false;
    return WaitReply(reply, deadline, true);
}

bool CWireExchange::ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs)
{
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    m_exchanges.fetch_add(1, std::memory_order_relaxed);
    QMutexLocker exchange(&m_exchangeMutex);
    if (!m_lastComplete)
        return false;
    m_lastComplete = false;
    {
        QMutexLocker state(&m_stateMutex);
        if (m_fd < 0 || m_lost)
            return false;
    }
    // Clamped to what is buffered: 6 of 14 bytes leave 8, and 20 of 14 leave none. WaitReply
    // checks the remainder before it sleeps.
    m_buffer.remove(0, qBound(0, consumed, m_buffer.size()));
    return WaitReply(reply, deadline, false);
}

CWireExchange::IdleRead CWireExchange::ReadIdle()
{
    // tryLock keeps the watching thread from ever queueing behind an exchange.
    if (!m_exchangeMutex.tryLock())
        return IdleRead::Busy;
    IdleRead result = IdleRead::Open;
    {
        QMutexLocker state(&m_stateMutex);
        if (m_fd < 0 || m_lost)
            result = IdleRead::Lost;
    }
    if (result == IdleRead::Open && !ReadAvailable(m_buffer))
        result = IdleRead::Lost;
    m_exchangeMutex.unlock();
    return result;
}

quint64 CWireExchange::ExchangeCount() const
{
    return m_exchanges.load(std::memory_order_relaxed);
}

// Leaves the buffer, m_lastComplete and the exchange count as they are, so ReceiveForAck can still
// follow.
bool CWireExchange::Write(const QByteArray &data, int timeoutMs)
{
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    QMutexLocker exchange(&m_exchangeMutex);
    {
        QMutexLocker state(&m_stateMutex);
        if (m_fd < 0 || m_lost)
            return false;
    }
    return WriteAll(data, deadline);
}

bool CWireExchange::Accept(QByteArray &reply)
{
    // The buffer keeps its bytes, since ReceiveForAck counts the consumed ones from its start.
    reply = m_buffer;
    m_lastComplete = true;
    QMutexLocker state(&m_stateMutex);
    m_error.clear();
    return true;
}

bool CWireExchange::SetReceiveWait(int ms)
{
    // Skips the system call while the time-out stays the same, as it does for most slices of a
    // long wait.
    if (ms == m_receiveWaitMs)
        return true;
    // 10 ms becomes 0 s and 10000 us. A zero time-out would let recv() sleep without limit;
    // ReceiveReply returns before it could pass 0.
    const timeval limit{ms / 1000, (ms % 1000) * 1000};
    if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
        Lose(QStringLiteral("the connection failed: %1").arg(ErrnoText(errno)));
        return false;
    }
    m_receiveWaitMs = ms;
    return true;
}

bool CWireExchange::ReceiveReply(QByteArray &reply, const QDeadlineTimer &deadline, bool justWritten)
{
    const auto complete = [this] { return !m_buffer.isEmpty() && (!m_check || m_check(m_buffer)); };
    // When listening goes on, the bytes at hand may already hold the next reply, so they are
    // checked before any sleep.
    if (!justWritten) {
        if (!ReadAvailable(m_buffer, ReadUntil::ShortRead))
            return false;
        if (complete())
            return Accept(reply);
    }
    char chunk[4096];
    for (;;) {
        // The eventfd does not wake recv(), so both flags are looked at between slices.
        if (m_closing || m_interrupted) {
            Fail(m_closing ? QStringLiteral("the stream was closed") : QStringLiteral("the exchanges were interrupted"));
            return false;
        }
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            Fail(QStringLiteral("no complete reply in time"));
            return false;
        }
        // With 25 ms left the sleeps are 10, 10 and about 5 ms, each ending early when bytes
        // arrive.
        if (!SetReceiveWait(left < 0 ? kWaitSliceMs : int(qMin<qint64>(left, kWaitSliceMs))))
            return false;
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            AppendBounded(m_buffer, chunk, n);
            if (complete())
                return Accept(reply);
            continue;
        }
        if (n == 0) {
            if (m_closing)
                Fail(QStringLiteral("the stream was closed"));
            else
                LoseHangUp();
            return false;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue; // a slice of the wait is over
        Lose(QStringLiteral("the connection failed: %1").arg(ErrnoText(errno)));
        return false;
    }
}

bool CWireExchange::WaitReply(QByteArray &reply, const QDeadlineTimer &deadline, bool justWritten)
{
    if (m_socket)
        return ReceiveReply(reply, deadline, justWritten);
    // Right after a request nothing can be complete yet: the first look is the wait itself.
    bool read = !justWritten;
    for (;;) {
        if (read) {
            if (!ReadAvailable(m_buffer, ReadUntil::ShortRead))
                return false;
            if (!m_buffer.isEmpty() && (!m_check || m_check(m_buffer)))
                return Accept(reply);
        }
        read = true;
        const int ready = WaitFd(POLLIN, deadline);
        // WaitFd has already recorded the reason through Lose or Fail.
        if (ready < 0)
            return false;
        if (ready == 0) {
            Fail(QStringLiteral("no complete reply in time"));
            return false;
        }
        if (ready == 2) {
            // The last bytes the other side sent before it went away still count.
            if (ReadAvailable(m_buffer) && !m_buffer.isEmpty() && (!m_check || m_check(m_buffer))) {
                reply = m_buffer;
                m_lastComplete = true;
                return true;
            }
            LoseHangUp();
            return false;
        }
    }
}

bool CWireExchange::WriteAll(const QByteArray &request, const QDeadlineTimer &deadline)
{
    const int fd = m_fd; // stable: only closed with the exchange mutex held
    qsizetype done = 0;
    // Writes first and polls only when the system takes nothing, so a request that fits needs no
    // poll(). If 60 of 100 bytes are taken, the next turn offers the 40 from offset 60.
    while (done < request.size()) {
        const size_t want = size_t(request.size() - done);
        // The socket is in blocking mode, so MSG_DONTWAIT keeps the deadline in WaitFd's hands.
        // MSG_NOSIGNAL turns a broken connection into an EPIPE error instead of a SIGPIPE.
        const ssize_t n = m_socket ? ::send(fd, request.constData() + done, want, MSG_DONTWAIT | MSG_NOSIGNAL)
                                   : ::write(fd, request.constData() + done, want);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            Lose(QStringLiteral("write failed: %1").arg(ErrnoText(errno)));
            return false;
        }
        const int ready = WaitFd(POLLOUT, deadline);
        if (ready < 0)
            return false;
        if (ready == 2) {
            LoseHangUp();
            return false;
        }
        if (ready == 0) {
            Fail(QStringLiteral("the request could not be written in time"));
            return false;
        }
    }
    return true;
}

bool CWireExchange::ReadAvailable(QByteArray &into, ReadUntil until)
{
    const int fd = m_fd;
    char chunk[4096];
    for (;;) {
        // The socket needs MSG_DONTWAIT on each read; the terminal was made non-blocking in Open.
        const ssize_t n = m_socket ? ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT) : ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            AppendBounded(into, chunk, n);
            // Less than asked for: the stream held no more a moment ago, and whatever comes
            // next is waited for in poll() without an empty read first.
            if (until == ReadUntil::ShortRead && n < ssize_t(sizeof chunk))
                return true;
            continue;
        }
        if (n == 0) {
            if (m_socket) {
                Lose(QStringLiteral("the peer closed the connection"));
                return false;
            }
            return true; // a raw terminal with nothing to read; a hang-up shows in poll()
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        Lose(m_socket ? QStringLiteral("the connection failed: %1").arg(ErrnoText(errno))
                      : QStringLiteral("the port went away: %1").arg(ErrnoText(errno)));
        return false;
    }
}

int CWireExchange::WaitFd(short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        // m_fd is read without the state mutex: it changes only with both mutexes held, and the
        // caller holds the exchange mutex.
        pollfd p[2] = {{m_fd, events, 0}, {m_wakeFd, POLLIN, 0}};
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return 0;
        // The cap keeps the 64-bit remainder within poll()'s int: 150000 ms are waited as 60000,
        // 60000 and 30000. Without an eventfd the second entry is left out and its revents stay 0.
        const int n = ::poll(p, m_wakeFd >= 0 ? 2 : 1, int(qMin<qint64>(left, 60000)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Lose(QStringLiteral("poll failed: %1").arg(ErrnoText(errno)));
            return -1;
        }
        if (n == 0) {
            if (deadline.hasExpired())
                return 0;
            continue;
        }
        // Tested before the stream, so a close or an interrupt wins even when data is ready.
        if (p[1].revents & POLLIN) {
            Fail(m_interrupted ? QStringLiteral("the exchanges were interrupted")
                               : QStringLiteral("the stream was closed"));
            return -1;
        }
        // Tested before POLLIN, so data that arrives together with a hang-up is reported as 2.
        if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return 2;
        if (p[0].revents & (POLLIN | POLLOUT))
            return 1;
    }
}

// Only marks the loss; the descriptor stays owned until Close. Callers must not hold the state
// mutex, which is not recursive.
void CWireExchange::Lose(const QString &reason)
{
    QMutexLocker state(&m_stateMutex);
    m_lost = true;
    m_error = reason;
}

void CWireExchange::LoseHangUp()
{
    Lose(m_socket ? QStringLiteral("the peer closed the connection") : QStringLiteral("the port went away"));
}

// Leaves m_lost alone, so the next exchange may try the same stream again.
void CWireExchange::Fail(const QString &reason)
{
    QMutexLocker state(&m_stateMutex);
    m_error = reason;
}
