/*
 * Adopts an accepted socket and watches it for a lost connection while no exchange is using it.
 * The read notifier does the watching; once exchanges are seen, StepAside swaps it for the quiet
 * timer, and CheckQuiet swaps it back after an interval without a new exchange. Both paths report
 * a loss through the disconnected signal and leave the closing to whoever receives it.
 */
#include "mytcpsocket.h"

#include "serverhandle.h"
#include "wireexchange.h"

#include <QHostAddress>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

MyTcpSocket::MyTcpSocket(ServerHandle *handle, FrameCompleteCheck check)
    : m_check(check)
    , m_wire(std::make_shared<CWireExchange>(true))
    , m_handle(handle)
{
    m_quietTimer.setInterval(kQuietMs);
    connect(&m_quietTimer, &QTimer::timeout, this, &MyTcpSocket::CheckQuiet);
}

MyTcpSocket::~MyTcpSocket()
{
    Shutdown();
}

bool MyTcpSocket::Adopt(qintptr descriptor, QString &error)
{
    const int fd = int(descriptor);
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) < 0) {
        error = QString::fromLocal8Bit(strerror(errno));
        ::close(fd);
        return false;
    }
    const QHostAddress address(reinterpret_cast<const sockaddr *>(&peer));
    m_peerAddr = address.toString();
    m_peerPort = peer.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_port)
                                            : ntohs(reinterpret_cast<const sockaddr_in *>(&peer)->sin_port);
    // Without this, small requests could be held back until earlier data is acknowledged.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The socket is already connected, so the opener passed in just returns its descriptor.
    if (!m_wire->Open([fd](QString &) { return fd; }, m_check, error))
        return false;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MyTcpSocket::socketReadyRead);
    // Starting from the current count keeps the first notification from being taken for a new
    // exchange.
    m_seenExchanges = m_wire->ExchangeCount();
    return true;
}

// May run more than once, as ClosePeer calls it and the destructor calls it again; the null check
// covers the second run.
void MyTcpSocket::Shutdown()
{
    m_quietTimer.stop();
    // The notifier lets go of the descriptor before it is closed; it is deleted later, since
    // this may run inside its own signal.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    m_wire->Close();
}

void MyTcpSocket::socketReadyRead()
{
    // An exchange started since the last look: the bytes are most likely its reply.
    if (m_wire->ExchangeCount() != m_seenExchanges) {
        StepAside();
        return;
    }
    switch (m_wire->ReadIdle()) {
    case CWireExchange::IdleRead::Busy:
        StepAside();
        break;
    case CWireExchange::IdleRead::Lost:
        // A closed socket stays readable, so an enabled notifier would fire again and again until
        // the peer is released.
        m_notifier->setEnabled(false);
        emit disconnected();
        break;
    case CWireExchange::IdleRead::Open:
        break;
    }
}

void MyTcpSocket::StepAside()
{
    // The notifier fires as long as unread bytes remain, so it would keep waking this thread while
    // the exchange's caller reads its reply.
    m_notifier->setEnabled(false);
    m_seenExchanges = m_wire->ExchangeCount();
    m_quietTimer.start();
}

// Runs every 20 ms while the watch is aside. If the count was 5 when stepping aside and the first
// tick finds 6, it notes 6 and waits; if the next tick still finds 6, it reads the connection and,
// if that is open, turns the notifier on again.
void MyTcpSocket::CheckQuiet()
{
    // A connection the exchange found gone is released without waiting for a quiet spell.
    if (!m_wire->IsOpen()) {
        m_quietTimer.stop();
        emit disconnected();
        return;
    }
    const quint64 exchanges = m_wire->ExchangeCount();
    if (exchanges != m_seenExchanges) {
        m_seenExchanges = exchanges;
        return;
    }
    switch (m_wire->ReadIdle()) {
    // The timer keeps running, so the next tick tries again.
    case CWireExchange::IdleRead::Busy:
        break;
    case CWireExchange::IdleRead::Lost:
        m_quietTimer.stop();
        emit disconnected();
        break;
    case CWireExchange::IdleRead::Open:
        m_quietTimer.stop();
        m_notifier->setEnabled(true);
        break;
    }
}
