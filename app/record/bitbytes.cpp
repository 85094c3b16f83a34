/*
 * Converts between packed bytes and single bits with the same index rule both ways, so whole bytes
 * survive a round trip.
 */
#include "bitbytes.h"

QBitArray BytesToBits(const QByteArray &bytes)
{
    QBitArray bits(bytes.size() * 8);
    for (int i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        for (int k = 0; k < 8; ++k)
            bits.setBit(i * 8 + k, (b >> k) & 1);
    }
    return bits;
}

QByteArray BitsToBytes(const QBitArray &bits)
{
    // Rounds up: 10 bits give 17 / 8 = 2 bytes.
    QByteArray bytes((bits.size() + 7) / 8, '\0');
    for (int n = 0; n < bits.size(); ++n) {
        if (bits.testBit(n))
            bytes[n / 8] = char(uchar(bytes.at(n / 8)) | (1u << (n % 8)));
    }
    return bytes;
}
