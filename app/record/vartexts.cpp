#include "vartexts.h"

QString HexAddrText(quint32 address)
{
    return QStringLiteral("0x%1").arg(address, 8, 16, QLatin1Char('0'));
}

QString RttChannelName(int channel)
{
    return QStringLiteral("rtt_channel%1").arg(channel);
}
