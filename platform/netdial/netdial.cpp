#include "netdial.h"

#include <QDebug>
#include <QTcpSocket>

CNetDial::CNetDial()
    : CWireExchange(QStringLiteral("NetDialThread"))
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
    if (port < 1 || port > 65535) {
        error = QStringLiteral("port %1 is not between 1 and 65535").arg(port);
        return false;
    }
    const auto opener = [host, port](QObject *parent, const CWireExchange::LostHandler &lost,
                                     QString &why) -> QIODevice * {
        auto *socket = new QTcpSocket(parent);
        socket->connectToHost(host, quint16(port));
        if (!socket->waitForConnected(kConnectTimeoutMs)) {
            why = QStringLiteral("cannot connect to %1:%2: %3").arg(host).arg(port).arg(socket->errorString());
            delete socket;
            return nullptr;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [lost, host, port] {
            lost(QStringLiteral("%1:%2 closed the connection").arg(host).arg(port));
        });
        return socket;
    };
    return Open(opener, check, error);
}

void CNetDial::CloseClient()
{
    Close();
}
