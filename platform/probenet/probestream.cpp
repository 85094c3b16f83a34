/*
 * Carries bytes between a protocol client and its debug server over one non-blocking TCP socket.
 * Connect tries the resolved addresses in turn, and Write and ReadMore alternate between socket
 * calls and Wait, which polls until the socket is ready or the deadline passes. Received bytes
 * collect in m_buffer, from which the client takes them. A deadline leaves the socket open, while
 * a failure goes through Lose, which closes it, so m_fd below zero means not connected.
 */
#include "probestream.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString SystemError(int code)
{
    return QString::fromLocal8Bit(strerror(code));
}

// Waits for a non-blocking connect to finish; 0 when connected, else the error code.
int FinishConnect(int fd, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        const qint64 left = deadline.remainingTime();
        // Polls in slices of at most 60 seconds, which keeps the time within poll's int argument;
        // the loop goes on until the deadline itself has passed.
        const int n = left == 0 ? 0 : ::poll(&p, 1, int(qMin<qint64>(left, 60000)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            if (!deadline.hasExpired())
                continue;
            return ETIMEDOUT;
        }
        if (n < 0)
            return errno;
        // Writable only means that the attempt has ended. SO_ERROR tells how: 0 for connected,
        // otherwise the error code of the failed attempt.
        int code = 0;
        socklen_t size = sizeof code;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &size) < 0)
            return errno;
        return code;
    }
}

} // namespace

CProbeStream::~CProbeStream()
{
    Close();
}

bool CProbeStream::Connect(const QString &host, int port, int timeoutMs, QString &error)
{
    // Also empties the buffer, so bytes from the previous server cannot be taken for replies from
    // the new one.
    Close();
    m_peer = QStringLiteral("%1:%2").arg(host).arg(port);
    if (host.trimmed().isEmpty() || port < 1 || port > 65535) {
        error = QStringLiteral("%1 is no valid server address").arg(m_peer);
        return false;
    }
    // One deadline is shared by all candidate addresses, so a slow first address leaves less time
    // for the next. A timeout of zero or less becomes 1 ms.
    const QDeadlineTimer deadline(qMax(1, timeoutMs));
    addrinfo hints{};
    // Allows both IPv4 and IPv6, so a name such as localhost may give several candidates.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const QByteArray service = QByteArray::number(port);
    const int resolved = ::getaddrinfo(host.trimmed().toUtf8().constData(), service.constData(), &hints, &found);
    if (resolved != 0) {
        error = QStringLiteral("cannot resolve %1: %2").arg(host, QString::fromLocal8Bit(gai_strerror(resolved)));
        return false;
    }
    // Reported only if the list yields no attempt; otherwise each candidate overwrites it, and the
    // message names the last one's failure.
    int code = ECONNREFUSED;
    for (addrinfo *candidate = found; candidate && m_fd < 0; candidate = candidate->ai_next) {
        const int fd = ::socket(candidate->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            code = errno;
            continue;
        }
        code = ::connect(fd, candidate->ai_addr, candidate->ai_addrlen) == 0 ? 0 : errno;
        // A non-blocking connect normally returns at once with EINPROGRESS and finishes in the
        // background.
        if (code == EINPROGRESS)
            code = FinishConnect(fd, deadline);
        if (code == 0)
            m_fd = fd;
        else
            ::close(fd);
    }
    ::freeaddrinfo(found);
    if (m_fd < 0) {
        error = QStringLiteral("cannot connect to %1: %2").arg(m_peer, SystemError(code));
        return false;
    }
    // Requests are small and answered one by one: each must leave at once.
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_lost = false;
    m_buffer.clear();
    return true;
}

void CProbeStream::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_lost = false;
    m_buffer.clear();
}

bool CProbeStream::IsOpen() const
{
    if (m_fd < 0 || m_lost)
        return false;
    // Polls with a zero timeout, so this never waits. POLLRDHUP shows that the peer has closed its
    // side even while unread data is still queued.
    pollfd p{m_fd, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)))
        m_lost = true;
    return !m_lost;
}

// Closes the socket and sets the caller's error text, but leaves m_buffer alone, unlike Close.
void CProbeStream::Lose(const QString &reason, QString &error)
{
    error = reason;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_lost = false;
}

int CProbeStream::Wait(short events, const QDeadlineTimer &deadline, QString &error)
{
    for (;;) {
        pollfd p{m_fd, events, 0};
        const qint64 left = deadline.remainingTime();
        // An expired deadline skips poll and counts as a time-out. With 70 seconds left, the first
        // poll takes up to 60 seconds and the loop then waits for the remaining 10.
        const int n = left == 0 ? 0 : ::poll(&p, 1, int(qMin<qint64>(left, 60000)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Lose(QStringLiteral("the connection to %1 failed: %2").arg(m_peer, SystemError(errno)), error);
            return -1;
        }
        if (n == 0) {
            if (!deadline.hasExpired())
                continue;
            return 0;
        }
        // Data before a hang-up is read first; the hang-up shows as end of file then.
        if (p.revents & (events | POLLHUP | POLLERR))
            return 1;
        // Reached when poll reports something other than the requested events, a hang-up or an
        // error, such as POLLNVAL for an invalid descriptor.
        Lose(QStringLiteral("the connection to %1 failed").arg(m_peer), error);
        return -1;
    }
}

bool CProbeStream::Write(const QByteArray &data, const QDeadlineTimer &deadline, QString &error)
{
    if (m_fd < 0) {
        error = QStringLiteral("not connected to %1").arg(m_peer);
        return false;
    }
    qsizetype done = 0;
    while (done < data.size()) {
        // May take only part of the data, so done marks where the next send starts. MSG_NOSIGNAL
        // turns a broken connection into an error code; without it SIGPIPE would by default end
        // the process.
        const ssize_t n = ::send(m_fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            Lose(QStringLiteral("the connection to %1 was dropped: %2").arg(m_peer, SystemError(errno)), error);
            return false;
        }
        // The send buffer is full: wait until the peer has taken some of it, then try the rest.
        const int ready = Wait(POLLOUT, deadline, error);
        if (ready < 0)
            return false;
        if (ready == 0) {
            error = QStringLiteral("%1 takes no more data").arg(m_peer);
            return false;
        }
    }
    return true;
}

bool CProbeStream::ReadAvailable(QString &error)
{
    if (m_fd < 0) {
        error = QStringLiteral("not connected to %1").arg(m_peer);
        return false;
    }
    char chunk[16384];
    // A peer that floods is read in bounded steps, so the caller can check the size between.
    for (int taken = 0; taken < 16 * int(sizeof chunk);) {
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            m_buffer.append(chunk, int(n));
            taken += int(n);
            // A read that does not fill the chunk has emptied the socket for now, which saves a
            // further recv. After 16 full chunks, 256 KiB, the loop ends even if more is waiting.
            if (n < qint64(sizeof chunk))
                return true;
            continue;
        }
        // Zero bytes from recv mean that the peer has ended its side of the stream, not that
        // nothing has arrived yet.
        if (n == 0) {
            Lose(QStringLiteral("%1 closed the connection").arg(m_peer), error);
            return false;
        }
        if (errno == EINTR)
            continue;
        // Nothing more is waiting, which is a normal end and not a loss.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        Lose(QStringLiteral("the connection to %1 was dropped: %2").arg(m_peer, SystemError(errno)), error);
        return false;
    }
    return true;
}

bool CProbeStream::ReadMore(const QDeadlineTimer &deadline, QString &error)
{
    if (m_fd < 0) {
        error = QStringLiteral("not connected to %1").arg(m_peer);
        return false;
    }
    const int before = m_buffer.size();
    // Loops on growth of the buffer, because a wake-up may bring no bytes. True therefore promises
    // at least one new byte, not a complete reply; the caller has to look for the end of the reply
    // and call again if needed.
    while (m_buffer.size() == before) {
        const int ready = Wait(POLLIN, deadline, error);
        if (ready < 0)
            return false;
        if (ready == 0) {
            error = QStringLiteral("%1 did not answer in time").arg(m_peer);
            return false;
        }
        if (!ReadAvailable(error))
            return false;
    }
    return true;
}
