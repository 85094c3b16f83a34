/*
 * Reads and writes little-endian words in byte arrays and unpacks and checks RTT buffer
 * descriptors with them.
 */
#include "rttcontrolblock.h"

#include <QtEndian>

quint32 ReadLe32(const QByteArray &bytes, int offset)
{
    if (offset < 0 || offset + 4 > bytes.size())
        return 0;
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

void AppendLe32(QByteArray &bytes, quint32 value)
{
    char word[4];
    qToLittleEndian<quint32>(value, word);
    bytes.append(word, 4);
}

QByteArray Le32Bytes(quint32 value)
{
    QByteArray bytes;
    AppendLe32(bytes, value);
    return bytes;
}

bool RttBufferDesc::Parse(const QByteArray &bytes, RttBufferDesc &desc)
{
    // Checked up front because ReadLe32 returns 0 past the end, which looks like a stored zero.
    if (bytes.size() < RttLayout::DESC_SIZE)
        return false;
    desc.sName = ReadLe32(bytes, 0);
    desc.pBuffer = ReadLe32(bytes, 4);
    desc.sizeOfBuffer = ReadLe32(bytes, 8);
    desc.wrOff = ReadLe32(bytes, 12);
    desc.rdOff = ReadLe32(bytes, 16);
    desc.flags = ReadLe32(bytes, 20);
    return true;
}

bool RttBufferDesc::IsConsistent() const
{
    if (wrOff > sizeOfBuffer || rdOff > sizeOfBuffer)
        return false;
    // Summed in 64 bits: 0xFFFFFF00 + 0x100 is exactly the limit and passes, while a 32-bit sum
    // would wrap to 0.
    return quint64(pBuffer) + sizeOfBuffer <= Q_UINT64_C(0x100000000);
}
