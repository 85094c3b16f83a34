#include "vartexts.h"

QString HexAddrText(quint32 address)
{
    // Made digit by digit: a project's load writes one for each of its rows.
    static const char kDigits[] = "0123456789abcdef";
    QString text(10, Qt::Uninitialized);
    QChar *out = text.data();
    out[0] = QLatin1Char('0');
    out[1] = QLatin1Char('x');
    for (int at = 9; at >= 2; --at, address >>= 4)
        out[at] = QLatin1Char(kDigits[address & 0xf]);
    return text;
}

QString RttChannelName(int channel)
{
    return QStringLiteral("rtt_channel%1").arg(channel);
}
