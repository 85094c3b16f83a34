/*
 * Converts Intel HEX text to binary data and back. Reading goes from a token stream through record
 * checks to a list of heap-allocated blocks, which are placed by address into one image and joined
 * into runs for the part files. The image and the runs hold copies, so the blocks can be freed
 * before either is used. Reading sets the message and later steps append to it. The way back
 * streams the binary in 16-byte records from address 0.
 */
#include "hextool.h"

#include "functool.h"
#include "safefilewriter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <algorithm>

namespace {

// The numbers select the texts in ReadMessage, so both must change together.
enum ReadCode {
    ReadOk = 0,
    ReadTooLong = 1,
    ReadTooShort = 2,
    ReadNoColon = 3,
    ReadBadType = 4,
    ReadBadLength = 5,
    ReadBadChecksum = 6,
    ReadNoFile = 7,
    ReadNoEnd = 10,
};

// A record is a colon and two digits per byte, with five bytes around the data: 1 + 2 * (5 + 255)
// = 521 at most, and 1 + 2 * 5 = 11 with no data.
const int kMaxLine = 521;
const int kMinLine = 11;

enum RecordType {
    RecData = 0,
    RecEof = 1,
    RecExtSegment = 2,
    RecStartSegment = 3,
    RecExtLinear = 4,
    RecStartLinear = 5,
};

// Hands out the whitespace-separated tokens of a device; a token is kept to at most
// maxLen + 1 characters so that an endless line cannot fill the memory.
class TokenReader
{
public:
    explicit TokenReader(QIODevice &dev) : m_dev(dev) {}

    // Characters past the cap are still consumed, so the next call starts at a fresh token; the
    // one extra character kept lets DecodeRecord see 522 and report the line as too long.
    bool Next(QByteArray &token, int maxLen)
    {
        token.clear();
        int c;
        do {
            c = Get();
        } while (c >= 0 && IsSpace(c));
        if (c < 0)
            return false;
        while (c >= 0 && !IsSpace(c)) {
            if (token.size() <= maxLen)
                token.append(char(c));
            c = Get();
        }
        return true;
    }

private:
    static bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    // Returns -1 both at the end of the data and on a read error. The uchar cast keeps byte 0xFF
    // at 255, distinct from that -1.
    int Get()
    {
        if (m_pos == m_len) {
            m_len = int(m_dev.read(m_buf, sizeof m_buf));
            m_pos = 0;
            if (m_len <= 0) {
                m_len = 0;
                return -1;
            }
        }
        return uchar(m_buf[m_pos++]);
    }

    QIODevice &m_dev;
    char m_buf[65536];
    int m_pos = 0;
    int m_len = 0;
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Checks one record and decodes its bytes (length, address, type, data, checksum).
int DecodeRecord(const QByteArray &line, QByteArray &bytes)
{
    if (line.size() > kMaxLine)
        return ReadTooLong;
    if (line.size() < kMinLine)
        return ReadTooShort;
    if (line.at(0) != ':')
        return ReadNoColon;
    if (line.size() % 2 == 0)
        return ReadBadLength;
    bytes.clear();
    bool digitsOk = true;
    for (int i = 1; i + 1 < line.size(); i += 2) {
        const int hi = HexDigit(line.at(i));
        const int lo = HexDigit(line.at(i + 1));
        // A zero stands in for the bad pair so that the byte count stays right and the length
        // check below comes first.
        if (hi < 0 || lo < 0) {
            digitsOk = false;
            bytes.append(char(0));
            continue;
        }
        bytes.append(char((hi << 4) | lo));
    }
    // Five counts the length, two address bytes, type and checksum: ":00000001FF" has length 0 and
    // decodes to 5 bytes.
    if (bytes.size() != uchar(bytes.at(0)) + 5)
        return ReadBadLength;
    // A pair that is no hexadecimal number has no value the checksum could confirm.
    if (!digitsOk)
        return ReadBadChecksum;
    // The 8-bit sum drops carries, and the checksum byte brings it to zero: 0x01 + 0xFF = 0x100,
    // kept as 0.
    quint8 sum = 0;
    for (char b : bytes)
        sum += quint8(b);
    if (sum != 0)
        return ReadBadChecksum;
    return ReadOk;
}

// The length field is one byte, so data may hold at most 255 bytes. Type 4, address 0 and data 00
// 00 sum to 6, so the checksum is 0xFA and the line ":020000040000FA".
QByteArray Record(quint8 type, quint16 address, const QByteArray &data)
{
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(address >> 8));
    bytes.append(char(address & 0xFF));
    bytes.append(char(type));
    bytes.append(data);
    quint8 sum = 0;
    for (char b : bytes)
        sum += quint8(b);
    bytes.append(char(quint8(0x100 - sum)));
    return ':' + bytes.toHex().toUpper() + '\n';
}

QByteArray Upper16(quint32 value)
{
    QByteArray v;
    v.append(char(value >> 8));
    v.append(char(value & 0xFF));
    return v;
}

void DeleteBlocks(QList<ConvBinData *> &blocks)
{
    qDeleteAll(blocks);
    blocks.clear();
}

// The separate runs of bytes the blocks cover, by address. Blocks that overlap or touch join
// one run, and where two cover the same byte the later one in the file wins, as in the image;
// so records in any order, or repeating a start address, give one run each stretch of memory.
QList<ConvBinData> Runs(const QList<ConvBinData *> &blocks)
{
    // Indexes are sorted instead of the blocks, because the final copy needs the file order. Empty
    // blocks keep -1 in runOf.
    QVector<int> order;
    order.reserve(blocks.size());
    for (int i = 0; i < blocks.size(); ++i) {
        if (!blocks.at(i)->m_data.isEmpty())
            order.append(i);
    }
    std::stable_sort(order.begin(), order.end(), [&blocks](int a, int b) {
        return blocks.at(a)->m_startAddr < blocks.at(b)->m_startAddr;
    });
    QList<ConvBinData> runs;
    QVector<quint64> ends;
    QVector<int> runOf(blocks.size(), -1);
    for (int i : qAsConst(order)) {
        const ConvBinData *b = blocks.at(i);
        const quint64 end = quint64(b->m_startAddr) + quint64(b->m_data.size());
        // An end is one past the last byte, so a block starting right there joins: after 0x100 to
        // 0x10F the end is 0x110, and 0x110 continues the run while 0x111 opens a new one.
        if (runs.isEmpty() || b->m_startAddr > ends.last()) {
            runs.append(ConvBinData(QByteArray(), b->m_startAddr, 0));
            ends.append(end);
        } else {
            ends.last() = std::max(ends.last(), end);
        }
        runOf[i] = runs.size() - 1;
    }
    // Storage is made once the final ends are known. It can stay uninitialized because joined
    // blocks leave no gap in a run, so the copies below write every byte.
    for (int r = 0; r < runs.size(); ++r)
        runs[r].m_data = QByteArray(int(ends.at(r) - runs.at(r).m_startAddr), Qt::Uninitialized);
    // Goes in file order, not address order, so that a later block overwrites an earlier one.
    for (int i = 0; i < blocks.size(); ++i) {
        if (runOf.at(i) < 0)
            continue;
        const ConvBinData *b = blocks.at(i);
        ConvBinData &run = runs[runOf.at(i)];
        std::copy(b->m_data.cbegin(), b->m_data.cend(),
                  run.m_data.begin() + (b->m_startAddr - run.m_startAddr));
    }
    return runs;
}

} // namespace

ConvBinData::ConvBinData() = default;

ConvBinData::ConvBinData(const ConvBinData &other) = default;

ConvBinData::ConvBinData(const QByteArray &data, quint32 startAddr, quint32 value)
    : m_data(data)
    , m_startAddr(startAddr)
    , m_value(value)
{
}

ConvBinData &ConvBinData::operator=(const ConvBinData &other) = default;

ConvBinData::~ConvBinData() = default;

QString HexTool::ReadMessage(int code)
{
    switch (code) {
    case 0: return tr("HEX文件转换bin数据成功!");
    case 1: return tr("HEX文件转换出错，数据太长");
    case 2: return tr("HEX文件转换出错，数据太短");
    case 3: return tr("HEX文件转换出错，无符号");
    case 4: return tr("HEX文件转换出错，类型出错，不存在");
    case 5: return tr("HEX文件转换出错，数据长度字段和内容的总长度不对应");
    case 6: return tr("HEX文件转换出错，校验错误");
    case 7: return tr("HEX文件转换出错，HEX文件不存在");
    case 8: return tr("HEX文件转换出错，BIN文件路径不正确");
    case 9: return tr("HEX文件转换出错，写数据出错");
    case 10: return tr("HEX文件转换出错，HEX文件没有结束符");
    default: return tr("HEX文件转换出错!");
    }
}

// True only when an end record is reached without an error before it. After a bad record the
// blocks read so far stay in the list, still to be freed.
bool HexTool::FileConvHex2BinData(const QString &hexPath, QList<ConvBinData *> &blocks,
                                  QString &msg)
{
    // Never blocks on what is not a regular file; read as a stream, within a bound.
    QFile file;
    if (!FuncTool::OpenRegularFile(file, hexPath, QIODevice::ReadOnly, nullptr)) {
        msg = ReadMessage(ReadNoFile);
        return false;
    }
    if (file.size() > kMaxHexFileBytes) {
        msg = tr("HEX文件有%1字节，超过上限%2字节，未转换!").arg(file.size()).arg(kMaxHexFileBytes);
        return false;
    }

    TokenReader reader(file);
    QByteArray line;
    QByteArray bytes;
    quint32 base = 0;
    ConvBinData *current = nullptr;
    // 64 bits wide: a block ending at 0xFFFFFFFF gives 0x100000000, which no record address
    // equals, so data at 0 does not join it.
    quint64 nextAddr = 0;
    int code = ReadNoEnd;

    while (reader.Next(line, kMaxLine)) {
        code = DecodeRecord(line, bytes);
        if (code != ReadOk)
            break;
        // Set back after each good record, so running out of tokens reports a missing end record.
        code = ReadNoEnd;
        const int length = uchar(bytes.at(0));
        const quint16 offset = quint16((uchar(bytes.at(1)) << 8) | uchar(bytes.at(2)));
        const int type = uchar(bytes.at(3));
        const QByteArray data = bytes.mid(4, length);

        if (type == RecData) {
            // After an extended linear record with value 0x0800 the base is 0x08000000, and offset
            // 0x0100 gives 0x08000100.
            const quint32 address = base + offset;
            // Only a record that continues the current block joins it; anything else is a
            // block of its own, so no data ends up at another address than its record says.
            if (current && address == nextAddr) {
                current->m_data.append(data);
            } else {
                current = new ConvBinData(data, address, 0);
                blocks.append(current);
                if (blocks.size() <= kMaxPartFiles)
                    qDebug("HexTool: block at 0x%08X", address);
            }
            nextAddr = quint64(address) + quint64(length);
        } else if (type == RecEof) {
            code = ReadOk;
            break;
        } else if (type == RecExtSegment || type == RecExtLinear) {
            if (length != 2) {
                code = ReadBadLength;
                break;
            }
            const quint32 value = (uchar(data.at(0)) << 8) | uchar(data.at(1));
            base = type == RecExtSegment ? value * 16 : value << 16;
        } else if (type == RecStartSegment || type == RecStartLinear) {
            // start addresses do not belong to the image
        } else {
            code = ReadBadType;
            break;
        }
    }

    if (blocks.size() > kMaxPartFiles)
        qDebug("HexTool: %d blocks, the first %d named above", int(blocks.size()), int(kMaxPartFiles));
    msg = ReadMessage(code);
    return code == ReadOk;
}

// On false the list is empty; on true it holds at least one block and the caller must free it with
// DeleteBlocks.
bool HexTool::ReadBlocks(const QString &hexPath, QList<ConvBinData *> &blocks, QString &msg)
{
    if (!FileConvHex2BinData(hexPath, blocks, msg)) {
        DeleteBlocks(blocks);
        return false;
    }
    if (blocks.isEmpty()) {
        msg += tr("转换数据为空!");
        return false;
    }
    return true;
}

// Needs at least one block, which ReadBlocks ensures, since low and high are taken from the
// blocks. Two 16-byte blocks at 0x08000000 and 0x08000020 give a span of 48 bytes, with 0xFF at
// offsets 16 to 31.
bool HexTool::BuildImage(const QList<ConvBinData *> &blocks, QByteArray &image, QString &msg)
{
    quint64 low = UINT64_MAX;
    quint64 high = 0;
    for (const ConvBinData *b : blocks) {
        low = std::min<quint64>(low, b->m_startAddr);
        high = std::max<quint64>(high, quint64(b->m_startAddr) + quint64(b->m_data.size()));
    }
    const quint64 span = high - low;
    // Tested before anything is allocated, because two short records far apart can span close to 4
    // GiB; the limit also keeps the span within int.
    if (span > quint64(kMaxImageSpan)) {
        msg += tr("数据的地址跨度为%1字节，超过上限%2字节，无法生成连续镜像!")
                   .arg(span)
                   .arg(kMaxImageSpan);
        return false;
    }
    // Blocks are placed by address; where two overlap the later one in the file wins.
    image = QByteArray(int(span), char(0xFF));
    for (const ConvBinData *b : blocks)
        std::copy(b->m_data.cbegin(), b->m_data.cend(), image.begin() + (b->m_startAddr - low));
    return true;
}

bool HexTool::FileConvHex2BinArray(const QString &hexPath, QByteArray &image, QString &msg)
{
    QList<ConvBinData *> blocks;
    if (!ReadBlocks(hexPath, blocks, msg))
        return false;
    const bool ok = BuildImage(blocks, image, msg);
    DeleteBlocks(blocks);
    return ok;
}

namespace {

// Writes one output file, readable and writable by its owner only; false with the text of the
// step that failed and its reason appended to msg.
bool WritePart(const QString &path, const QByteArray &bytes, CSafeFileWriter::Options options, const QString &openFailed,
               const QString &writeFailed, QString &msg)
{
    CSafeFileWriter file(path, options | CSafeFileWriter::OwnerOnly);
    QString error;
    if (!file.Open(&error)) {
        msg += openFailed + error + QLatin1Char(' ');
        return false;
    }
    file.Write(bytes);
    if (!file.Commit(&error)) {
        msg += writeFailed + error + QLatin1Char(' ');
        return false;
    }
    return true;
}

} // namespace

// Image and part files are independent: blocks at 0 and 0x08000000 span too much for an image, yet
// each still gets its part file, and the result is false.
bool HexTool::FileConvHex2Bin(const QString &hexPath, const QString &binPath, QString &msg)
{
    QList<ConvBinData *> blocks;
    if (!ReadBlocks(hexPath, blocks, msg))
        return false;

    bool ok = true;
    QByteArray image;
    if (BuildImage(blocks, image, msg)) {
        // The caller's user chose the binary file's path; the part files are named here.
        FuncTool::CheckFileDir(binPath);
        ok = WritePart(binPath, image, CSafeFileWriter::FollowLinks, tr("目标文件打开失败 "), tr("目标文件写入失败 "),
                       msg);
    } else {
        ok = false;
    }
    image.clear();

    const QList<ConvBinData> runs = Runs(blocks);
    DeleteBlocks(blocks);
    if (runs.size() > kMaxPartFiles) {
        msg += tr("数据分为%1段，超过%2段，未写入part文件 ").arg(runs.size()).arg(kMaxPartFiles);
        return false;
    }
    if (runs.size() >= 2) {
        const QString partsDir = binPath + QStringLiteral(".parts/");
        // A link in the folder's place would make the clean-up empty whatever it points to.
        const QFileInfo partsInfo(binPath + QStringLiteral(".parts"));
        if (partsInfo.isSymLink()) {
            msg += tr("part文件夹是符号链接，未清空也未写入 ");
            return false;
        }
        QDir dir(partsDir);
        // Part names depend on addresses, so files of an earlier conversion could otherwise remain
        // beside the new ones.
        if (dir.exists())
            dir.removeRecursively();
        QDir().mkpath(partsDir);
        for (const ConvBinData &run : runs) {
            const QString part = partsDir + QString::asprintf("%08X.bin", run.m_startAddr);
            if (!WritePart(part, run.m_data, CSafeFileWriter::NoOption, tr("part文件打开失败 "), tr("part文件写入失败 "),
                           msg))
                ok = false;
        }
    }
    return ok;
}

bool HexTool::FileConvBin2Hex(const QString &binPath, const QString &hexPath, QString &msg)
{
    QFile bin;
    if (!FuncTool::OpenRegularFile(bin, binPath, QIODevice::ReadOnly, nullptr)) {
        msg = tr("BIN文件不存在!");
        return false;
    }
    // 32-bit addresses are all a HEX file can express.
    if (bin.size() > (qint64(1) << 32)) {
        msg = tr("BIN文件超过4GB，无法转换为HEX文件!");
        return false;
    }
    // The caller's user chose the path.
    CSafeFileWriter out(hexPath, CSafeFileWriter::FollowLinks);
    if (!out.Open(nullptr)) {
        msg = tr("HEX文件路径错误!");
        return false;
    }
    QFile &hex = out.File();
    // On Windows this writes each "\n" as CR LF, so it must precede the first write.
    hex.setTextModeEnabled(true);

    bool ok = hex.write(Record(RecExtLinear, 0, Upper16(0))) > 0;
    quint64 address = 0;
    quint32 page = 0;
    while (ok) {
        const QByteArray chunk = bin.read(16);
        if (chunk.isEmpty())
            break;
        // A data record holds only the low 16 address bits, so each new 64 KiB page is announced
        // first: at 0x10000 upper is 1 and ":020000040001F9" goes out. Chunks start at multiples
        // of 16, so none crosses a page.
        const quint32 upper = quint32(address >> 16);
        if (upper != page) {
            page = upper;
            ok = hex.write(Record(RecExtLinear, 0, Upper16(page))) > 0;
        }
        ok = ok && hex.write(Record(RecData, quint16(address & 0xFFFF), chunk)) > 0;
        address += quint64(chunk.size());
    }
    // An empty chunk means the end or a failed read; this tells them apart before Commit, so a
    // cut-off image is not committed.
    if (bin.error() != QFileDevice::NoError) {
        msg = tr("BIN文件读取失败!");
        return false;
    }
    // The type 5 record is the same for every input; its checksum is 0x100 - (4 + 5 + 0xC1) =
    // 0x36. The end record comes last because FileConvHex2BinData stops there.
    ok = ok && hex.write(":04000005000000C136\n") > 0 && hex.write(":00000001FF\n") > 0;
    QString error;
    if (!ok || !out.Commit(&error)) {
        msg = tr("HEX文件写入失败!") + (error.isEmpty() ? QString() : QLatin1Char(' ') + error);
        return false;
    }
    msg = tr("BIN文件转换HEX文件成功!");
    return true;
}
