/*
 * Builds and parses protocol frames and tells the kinds of reply apart. Frame escapes the payload
 * and then sums it; Take finds a frame, checks the sum over the bytes as sent, and then has Decode
 * expand them. The reply tests work on the decoded payload.
 */
#include "gdbpacket.h"

namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool AllHex(const QByteArray &text, int from)
{
    for (int i = from; i < text.size(); ++i) {
        if (!IsHexDigit(text.at(i)))
            return false;
    }
    return true;
}

} // namespace

namespace GdbPacket {

quint8 Checksum(const QByteArray &payload)
{
    // The sum wraps at 256; "OK" gives 0x4F + 0x4B = 0x9A.
    quint8 sum = 0;
    for (char c : payload)
        sum = quint8(sum + quint8(c));
    return sum;
}

QByteArray Frame(const QByteArray &payload)
{
    QByteArray body;
    body.reserve(payload.size() + 8);
    for (char c : payload) {
        // A bare "#" in the body would end the frame early in Take; escaped, it goes out as "}"
        // and 0x03.
        if (c == '$' || c == '#' || c == '}' || c == '*') {
            body.append('}');
            body.append(char(c ^ 0x20));
        } else {
            body.append(c);
        }
    }
    QByteArray frame;
    frame.reserve(body.size() + 4);
    frame.append('$');
    frame.append(body);
    frame.append('#');
    // The sum covers the escaped body, and is padded because Take reads exactly two digits.
    frame.append(QByteArray::number(Checksum(body), 16).rightJustified(2, '0'));
    return frame;
}

bool Decode(const QByteArray &raw, QByteArray &decoded)
{
    decoded.clear();
    decoded.reserve(raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        if (c == '}') {
            if (++i >= raw.size())
                return false;
            decoded.append(char(raw.at(i) ^ 0x20));
        } else if (c == '*') {
            if (decoded.isEmpty() || ++i >= raw.size())
                return false;
            // The count is of further copies: a space (32) gives 3, so "0* " expands to "0000".
            const int repeat = int(quint8(raw.at(i))) - 29;
            if (repeat < 3)
                return false;
            decoded.append(QByteArray(repeat, decoded.back()));
        } else {
            decoded.append(c);
        }
    }
    return true;
}

Scan Take(const QByteArray &data, QByteArray &payload, int &consumed)
{
    const int start = data.indexOf('$');
    if (start < 0)
        return Scan::Incomplete;
    const int hash = data.indexOf('#', start + 1);
    if (hash < 0 || data.size() < hash + 3)
        return Scan::Incomplete;
    // Set before the checks, so that the caller can drop a bad frame and go on behind it. An
    // incomplete frame leaves it untouched.
    consumed = hash + 3;
    const QByteArray raw = data.mid(start + 1, hash - start - 1);
    bool ok = false;
    const int sent = data.mid(hash + 1, 2).toInt(&ok, 16);
    if (!ok || sent != Checksum(raw) || !Decode(raw, payload))
        return Scan::BadChecksum;
    return Scan::Complete;
}

QByteArray ToHex(const QByteArray &bytes)
{
    return bytes.toHex();
}

bool FromHex(const QByteArray &hex, QByteArray &bytes)
{
    // QByteArray::fromHex skips characters that are not hexadecimal instead of failing, so the
    // text is checked first.
    if (hex.size() % 2 != 0 || !AllHex(hex, 0))
        return false;
    bytes = QByteArray::fromHex(hex);
    return true;
}

bool IsStopReply(const QByteArray &payload)
{
    if (payload.size() < 3)
        return false;
    const char kind = payload.at(0);
    return (kind == 'S' || kind == 'T' || kind == 'W' || kind == 'X') && IsHexDigit(payload.at(1))
           && IsHexDigit(payload.at(2));
}

bool IsConsoleOutput(const QByteArray &payload)
{
    // The hexadecimal check keeps the reply "OK" from passing as output, since "K" is no digit.
    return payload.size() > 1 && payload.at(0) == 'O' && AllHex(payload, 1);
}

bool IsError(const QByteArray &payload)
{
    return payload.size() == 3 && payload.at(0) == 'E' && AllHex(payload, 1);
}

} // namespace GdbPacket
