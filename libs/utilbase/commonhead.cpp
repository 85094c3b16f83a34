/*
 * Writes and checks the two 6-byte headers, and moves 16-bit and 32-bit values to and from byte
 * buffers in little-endian order.
 */
#include "commonhead.h"

#include <QtEndian>

namespace {
const uchar kMark = 0x68;
}

void CommonHead::MakeShamHead(uchar *buffer, uchar module, int length)
{
    buffer[0] = buffer[1] = buffer[2] = kMark;
    buffer[3] = module;
    // The cast keeps the low 16 bits; a length of 300 is stored as 0x2C 0x01.
    Word2Char(buffer + 4, quint16(length));
}

bool CommonHead::CheckShamHead(const uchar *buffer, uchar &module)
{
    // module is set even when the check fails, and the length bytes are not examined.
    module = buffer[3];
    return buffer[0] == kMark && buffer[1] == kMark && buffer[2] == kMark;
}

void CommonHead::MakeHead(uchar *buffer, int length)
{
    buffer[0] = buffer[1] = buffer[2] = buffer[3] = kMark;
    Word2Char(buffer + 4, quint16(length));
}

bool CommonHead::CheckHead(const uchar *buffer)
{
    return buffer[0] == kMark && buffer[1] == kMark && buffer[2] == kMark && buffer[3] == kMark;
}

quint32 CommonHead::Char2UInt(const uchar *buffer)
{
    return qFromLittleEndian<quint32>(buffer);
}

quint16 CommonHead::Char2Word(const uchar *buffer)
{
    return qFromLittleEndian<quint16>(buffer);
}

void CommonHead::UInt2Char(uchar *buffer, quint32 value)
{
    qToLittleEndian<quint32>(value, buffer);
}

void CommonHead::Word2Char(uchar *buffer, quint16 value)
{
    qToLittleEndian<quint16>(value, buffer);
}
