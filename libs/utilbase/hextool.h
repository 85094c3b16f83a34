#pragma once

#include "utilbase_global.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>

// One contiguous block of a firmware image.
class UTILBASE_EXPORT ConvBinData
{
public:
    ConvBinData();
    ConvBinData(const ConvBinData &other);
    ConvBinData(const QByteArray &data, quint32 startAddr, quint32 value);
    ConvBinData &operator=(const ConvBinData &other);
    ~ConvBinData();

    QByteArray m_data;
    quint32 m_startAddr = 0;
    quint32 m_value = 0;
};

// Conversions between Intel HEX files and binary images. Every conversion reports its
// outcome as a message through the last argument.
class UTILBASE_EXPORT HexTool
{
    Q_DECLARE_TR_FUNCTIONS(HexTool)

public:
    // Largest address span one image may cover.
    static const qint64 kMaxImageSpan = 64 * 1024 * 1024;
    // Largest HEX file read: one that spells out a whole image of the largest span, with room.
    static const qint64 kMaxHexFileBytes = 4 * kMaxImageSpan;
    // Separate runs of bytes written as part files at most; the blocks named in the debug
    // output at most.
    static const int kMaxPartFiles = 256;

    // Appends the blocks of the file to the list (the caller owns and deletes them).
    static bool FileConvHex2BinData(const QString &hexPath, QList<ConvBinData *> &blocks,
                                    QString &msg);
    // One image from the lowest block address to the end of the highest block, gaps 0xFF.
    static bool FileConvHex2BinArray(const QString &hexPath, QByteArray &image, QString &msg);
    // The image as a binary file; when it has several separate runs of bytes (up to
    // kMaxPartFiles), also one part file per run in the folder "<binPath>.parts/", named
    // "%08X.bin" by start address.
    static bool FileConvHex2Bin(const QString &hexPath, const QString &binPath, QString &msg);
    static bool FileConvBin2Hex(const QString &binPath, const QString &hexPath, QString &msg);

private:
    static QString ReadMessage(int code);
    static bool ReadBlocks(const QString &hexPath, QList<ConvBinData *> &blocks, QString &msg);
    static bool BuildImage(const QList<ConvBinData *> &blocks, QByteArray &image, QString &msg);
};
