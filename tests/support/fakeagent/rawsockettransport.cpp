#include "rawsockettransport.h"

#include "packet.h"

#include <QHostAddress>

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

RawSocketTransport::~RawSocketTransport()
{
    Close();
}

bool RawSocketTransport::Connect(const QString &host, quint16 port)
{
    Close();
    const QHostAddress address(host);
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address.toIPv4Address());
    const int one = 1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) != 0
        || ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void RawSocketTransport::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_timeoutMs = -1;
    m_buffer.clear();
}

bool RawSocketTransport::SendForAck(const QByteArray &request, QByteArray &reply, int timeoutMs)
{
    if (m_fd < 0)
        return false;
    m_buffer.clear();
    for (qsizetype done = 0; done < request.size();) {
        const ssize_t n = ::write(m_fd, request.constData() + done, size_t(request.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return ReadUntilComplete(reply, timeoutMs);
}

bool RawSocketTransport::ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs)
{
    if (m_fd < 0)
        return false;
    m_buffer.remove(0, qBound(0, consumed, int(m_buffer.size())));
    return ReadUntilComplete(reply, timeoutMs);
}

bool RawSocketTransport::ReadUntilComplete(QByteArray &reply, int timeoutMs)
{
    // The time-out is the socket's own: a blocking read gives up after it.
    if (timeoutMs != m_timeoutMs) {
        const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
            return false;
        m_timeoutMs = timeoutMs;
    }
    // What has come, in one read; a frame that came in pieces is waited for whole: first its
    // header, which says its length, then the rest, each in one read that the system ends only
    // when every byte asked for is there. The reader is woken once for each, however many
    // pieces the peer sends (an emulated serial line sends a frame a few bytes at a time).
    char chunk[4096];
    bool first = true;
    while (!IsFrameComplete(m_buffer)) {
        int want = int(sizeof chunk);
        int flags = 0;
        if (!first) {
            want = m_buffer.size() < PacketFrame::HEADER_SIZE ? PacketFrame::HEADER_SIZE - m_buffer.size()
                                                              : PacketFrame::DeclaredLength(m_buffer) - m_buffer.size();
            want = qBound(1, want, int(sizeof chunk));
            flags = MSG_WAITALL;
        }
        const ssize_t n = ::recv(m_fd, chunk, size_t(want), flags);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        m_buffer.append(chunk, int(n));
        first = false;
    }
    reply = m_buffer;
    return true;
}
