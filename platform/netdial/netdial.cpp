/*
 * Opens a TCP client connection for the exchange in the base class. StartClient closes the old
 * connection, checks its arguments and hands Open a function that resolves the host and tries its
 * addresses in turn through ConnectTo. One deadline covers all the attempts, and failures come
 * back as text.
 */
#include "netdial.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

// A connected, non-blocking stream socket to address:port; -1 with why set.
int ConnectTo(const QHostAddress &address, quint16 port, const QDeadlineTimer &deadline, QString &why)
{
    // Large enough for either address family, and zeroed so that fields not set below are 0.
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR ip = address.toIPv6Address();
        memcpy(&in6->sin6_addr, &ip, sizeof ip);
        in6->sin6_scope_id = address.scopeId().toUInt();
        length = sizeof *in6;
        family = AF_INET6;
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        // toIPv4Address returns host byte order, so it is swapped here; the IPv6 bytes are already
        // in network order.
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof *in4;
    }
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = ErrnoText(errno);
        return -1;
    }
    int error = 0;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&storage), length) < 0) {
        error = errno;
        if (error == EINPROGRESS) {
            // This stands if the deadline passes with no answer; once poll reports the socket,
            // SO_ERROR replaces it.
            error = ETIMEDOUT;
            for (;;) {
                pollfd p{fd, POLLOUT, 0};
                // Read afresh on each pass, so a wait interrupted by a signal does not extend the
                // total time.
                const qint64 left = deadline.remainingTime();
                const int n = left == 0 ? 0 : ::poll(&p, 1, int(left));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n > 0) {
                    socklen_t size = sizeof error;
                    // A socket also becomes ready when the connection fails, so only SO_ERROR
                    // tells the outcome: 0 means connected.
                    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0)
                        error = errno;
                }
                break;
            }
        }
    }
    if (error != 0) {
        why = ErrnoText(error);
        ::close(fd);
        return -1;
    }
    // Turns off the delay that gathers small writes, so a short request leaves at once.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}
} // namespace

CNetDial::CNetDial()
    : CWireExchange(true)
{
}

CNetDial::~CNetDial() = default;

bool CNetDial::StartClient(const QString &address, int port, bool eventMode, FrameCompleteCheck check)
{
    QString error;
    if (StartClient(address, port, eventMode, check, error))
        return true;
    qWarning().noquote() << "netdial:" << error;
    return false;
}

bool CNetDial::StartClient(const QString &address, int port, bool eventMode, FrameCompleteCheck check,
                           QString &error)
{
    // This comes before the checks, so a call refused for its arguments still ends the previous
    // connection.
    Close();
    if (eventMode) {
        error = QStringLiteral("event mode is not offered");
        return false;
    }
    const QString host = address.trimmed();
    if (host.isEmpty()) {
        error = QStringLiteral("no server address is given");
        return false;
    }
    // The port is narrowed to 16 bits later, where 65537 would silently become 1.
    if (port < 1 || port > 65535) {
        error = QStringLiteral("port %1 is not between 1 and 65535").arg(port);
        return false;
    }
    // Host and port are captured by value, so the function does not rely on this call's local
    // variables.
    const auto opener = [host, port](QString &why) -> int {
        // Started before the lookup, so time spent resolving the name shortens what is left for
        // connecting.
        const QDeadlineTimer deadline(kConnectTimeoutMs);
        QList<QHostAddress> addresses;
        QHostAddress literal;
        // A numeric address needs no name lookup.
        if (literal.setAddress(host)) {
            addresses << literal;
        } else {
            const QHostInfo info = QHostInfo::fromName(host);
            addresses = info.addresses();
            if (addresses.isEmpty()) {
                why = QStringLiteral("cannot connect to %1:%2: %3").arg(host).arg(port).arg(info.errorString());
                return -1;
            }
        }
        QString reason;
        for (const QHostAddress &candidate : qAsConst(addresses)) {
            // The first address that connects wins. Each failure overwrites the reason, so the
            // final message gives that of the last address tried.
            const int fd = ConnectTo(candidate, quint16(port), deadline, reason);
            if (fd >= 0)
                return fd;
            if (deadline.hasExpired())
                break;
        }
        why = QStringLiteral("cannot connect to %1:%2: %3").arg(host).arg(port).arg(reason);
        return -1;
    };
    return Open(opener, check, error);
}

void CNetDial::CloseClient()
{
    Close();
}
