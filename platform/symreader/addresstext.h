#pragma once

#include <QString>

// The address text of the records: "0x" and at least 8 lower-case hexadecimal digits.
inline QString AddressText(quint64 address)
{
    int digits = 8;
    while (digits < 16 && (address >> (4 * digits)) != 0)
        ++digits;
    QString text(digits + 2, Qt::Uninitialized);
    QChar *out = text.data();
    out[0] = QLatin1Char('0');
    out[1] = QLatin1Char('x');
    for (int i = digits - 1; i >= 0; --i, address >>= 4)
        out[2 + i] = QLatin1Char("0123456789abcdef"[address & 0xF]);
    return text;
}
