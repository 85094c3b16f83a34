/*
 * Runs a TCP client on a private event-loop thread. Socket work requested by the test is handed
 * over through Run, which blocks until it is done. Incoming bytes take the other path: OnReadyRead
 * cuts them into length frames, records them and writes the responder's answers. The mutex guards
 * the state both threads use, while the socket, port and source address are touched only on the
 * device thread.
 */
#include "fakedevice.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QTcpSocket>
#include <QTimer>

FakeDevice::FakeDevice()
{
    m_thread.setObjectName(QStringLiteral("FakeDevice"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

FakeDevice::~FakeDevice()
{
    // The socket is a child of m_context, so deleting the context on its own thread takes the
    // socket and any pending retry timer with it. This must precede quit(), as Run needs a running
    // event loop.
    Run([this] {
        delete m_context;
        m_context = nullptr;
        m_socket = nullptr;
    });
    m_thread.quit();
    m_thread.wait();
}

// Calling this from the device thread, for example inside a responder, would deadlock: the caller
// would wait for work queued behind itself.
void FakeDevice::Run(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::BlockingQueuedConnection);
}

void FakeDevice::SetResponder(Responder responder)
{
    QMutexLocker lock(&m_mutex);
    m_responder = std::move(responder);
}

void FakeDevice::SetCloseOnRequest(bool close)
{
    QMutexLocker lock(&m_mutex);
    m_closeOnRequest = close;
}

void FakeDevice::ConnectTo(quint16 port, const QString &sourceAddress)
{
    Run([this, port, sourceAddress] {
        m_port = port;
        m_source = sourceAddress;
        m_socket = new QTcpSocket(m_context);
        QObject::connect(m_socket, &QTcpSocket::readyRead, m_context, [this] { OnReadyRead(); });
        QObject::connect(m_socket, &QTcpSocket::connected, m_context, [this] {
            QMutexLocker lock(&m_mutex);
            m_connected = true;
            m_everConnected = true;
        });
        QObject::connect(m_socket, &QTcpSocket::disconnected, m_context, [this] {
            QMutexLocker lock(&m_mutex);
            m_connected = false;
            ++m_disconnections;
        });
        QObject::connect(m_socket, &QTcpSocket::errorOccurred, m_context, [this](QAbstractSocket::SocketError error) {
            {
                QMutexLocker lock(&m_mutex);
                // The end of an established connection is counted by the disconnected handler;
                // counting it here too would make one drop two.
                if (m_connected || m_everConnected)
                    return;
                if (error != QAbstractSocket::ConnectionRefusedError) {
                    ++m_disconnections;
                    return;
                }
            }
            // The server is not listening yet: try again, as a waiting device does.
            m_socket->abort();
            // The pause returns to the event loop, so work queued by Run still gets its turn
            // between attempts. abort() gave up the old binding, hence the new bind.
            QTimer::singleShot(10, m_context, [this] {
                if (!m_source.isEmpty())
                    m_socket->bind(QHostAddress(m_source));
                m_socket->connectToHost(QHostAddress::LocalHost, m_port);
            });
        });
        if (!m_source.isEmpty())
            m_socket->bind(QHostAddress(m_source));
        m_socket->connectToHost(QHostAddress::LocalHost, m_port);
    });
}

void FakeDevice::Send(const QByteArray &bytes)
{
    Run([this, bytes] {
        if (!m_socket)
            return;
        m_socket->write(bytes);
        // Flushing a socket still connecting fails and aborts it; once connected the buffered
        // bytes go out by themselves.
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->flush();
    });
}

void FakeDevice::Close()
{
    Run([this] {
        if (m_socket)
            m_socket->disconnectFromHost();
    });
}

void FakeDevice::OnReadyRead()
{
    const QByteArray data = m_socket->readAll();
    QList<QByteArray> answers;
    bool close = false;
    {
        // The responder runs with this non-recursive mutex held, so it must not call the methods
        // that lock it.
        QMutexLocker lock(&m_mutex);
        m_received += data;
        m_pending += data;
        // One read may hold several frames or part of one: 4 "read" 4 "r" yields a 5-byte request
        // and leaves 2 bytes pending.
        while (LengthFrameComplete(m_pending)) {
            const int size = 1 + quint8(m_pending.at(0));
            const QByteArray request = m_pending.left(size);
            m_pending.remove(0, size);
            m_requests.append(request);
            if (m_closeOnRequest)
                close = true;
            else if (m_responder)
                answers.append(m_responder(request));
        }
    }
    // The lock is released by now because abort() emits disconnected directly, and that handler
    // takes the same mutex.
    if (close) {
        m_socket->abort();
        return;
    }
    for (const QByteArray &answer : qAsConst(answers)) {
        if (!answer.isEmpty())
            m_socket->write(answer);
    }
    m_socket->flush();
}

bool FakeDevice::IsConnected() const
{
    QMutexLocker lock(&m_mutex);
    return m_connected;
}

int FakeDevice::Disconnections() const
{
    QMutexLocker lock(&m_mutex);
    return m_disconnections;
}

QList<QByteArray> FakeDevice::Requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QByteArray FakeDevice::Received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

quint16 FakeDevice::LocalPort() const
{
    quint16 port = 0;
    // Capturing the local by reference works because Run returns only after the lambda has
    // finished. Without a socket the result stays 0.
    const_cast<FakeDevice *>(this)->Run([this, &port] {
        if (m_socket)
            port = m_socket->localPort();
    });
    return port;
}
