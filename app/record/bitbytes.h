#pragma once

#include <QBitArray>
#include <QByteArray>

// Bits of a byte array, least significant bit first: bit n is bit (n % 8) of byte (n / 8).
QBitArray BytesToBits(const QByteArray &bytes);
// The inverse: bit count / 8 bytes, rounded up; the unused high bits of the last byte are 0.
QByteArray BitsToBytes(const QBitArray &bits);
