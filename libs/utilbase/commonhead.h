#pragma once

#include "utilbase_global.h"

#include <QtGlobal>

// Byte helpers of the mailbox messages and the 6-byte frame header; all values are
// little-endian.
class UTILBASE_EXPORT CommonHead
{
public:
    static constexpr int HeadSize = 6;

    // Three 0x68 bytes, the sender's module byte and the 16-bit length.
    static void MakeShamHead(uchar *buffer, uchar module, int length);
    static bool CheckShamHead(const uchar *buffer, uchar &module);

    // Four 0x68 bytes and the 16-bit length.
    static void MakeHead(uchar *buffer, int length);
    static bool CheckHead(const uchar *buffer);

    static quint32 Char2UInt(const uchar *buffer);
    static quint16 Char2Word(const uchar *buffer);
    static void UInt2Char(uchar *buffer, quint32 value);
    static void Word2Char(uchar *buffer, quint16 value);
};
