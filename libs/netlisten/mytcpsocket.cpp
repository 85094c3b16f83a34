#include "mytcpsocket.h"

#include "serverhandle.h"

#include <QDebug>

MyTcpSocket::MyTcpSocket(ServerHandle *handle, FrameCompleteCheck check)
    : m_check(check)
    , m_handle(handle)
{
}

void MyTcpSocket::socketReadyRead()
{
    if (bytesAvailable() <= 0)
        return;
    QByteArray data = readAll();

    QMutexLocker lock(&m_handle->m_mutex);
    if (m_recvBuf.size() + data.size() > CNetListen::kMaxReceiveBuffer) {
        qWarning().noquote() << QStringLiteral("netlisten: %1:%2 sent more than %3 bytes without a complete reply, dropped")
                                    .arg(m_peerAddr).arg(m_peerPort).arg(CNetListen::kMaxReceiveBuffer);
        m_recvBuf.clear();
        if (data.size() > CNetListen::kMaxReceiveBuffer)
            data = data.right(CNetListen::kMaxReceiveBuffer);
    }
    m_recvBuf.append(data);
    if (m_handle->UpdateReplyLocked(this))
        qDebug("check complete!");
}
