/*
 * Supplies what a transport inherits when it overrides nothing: no further waiting, no speed
 * bound, and time from a steady clock that wall-clock changes cannot move.
 */
#include "packettransport.h"

#include <chrono>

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

qint64 IPacketTransport::ClockUs() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
