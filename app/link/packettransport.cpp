#include "packettransport.h"

IPacketTransport::~IPacketTransport() = default;

bool IPacketTransport::ReceiveForAck(int consumed, QByteArray &reply, int timeoutMs)
{
    Q_UNUSED(consumed)
    Q_UNUSED(reply)
    Q_UNUSED(timeoutMs)
    return false;
}

int IPacketTransport::BitRate() const
{
    return 0;
}
