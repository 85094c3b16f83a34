// The SEGGER RTT side of CLinkAdaptor: control-block search and parse, ring-buffer transfers
// through memory accesses, draining channel 1.
#include "linkadaptor.h"

#include "functool.h"
#include "globalparams.h"
#include "imainwindowhost.h"
#include "vardef.h"

#include <QDebug>

namespace {
const char kRttId[] = "SEGGER RTT";

// Guards s_rttImage, the file-wide copy of the last control block that parsed completely.
QMutex s_rttImageMutex;
RttControlImage s_rttImage;

QMutex s_pathSourceMutex;
std::function<QString()> s_debugInfoPath;

QString DebugInfoPath()
{
    QMutexLocker locker(&s_pathSourceMutex);
    // The source is called while the mutex is held. It must not call SetDebugInfoPathSource
    // itself, as this mutex is not recursive and the call would block for good.
    return s_debugInfoPath ? s_debugInfoPath() : QString();
}

bool IsProgramCounterInCode(quint32 pc)
{
    // Accepts addresses below 0x80000 and the range 0x08000000 to 0x08100000, both ends included.
    // 0x08001234 passes, while 0x20000000 and 0xFFFFFFFF do not.
    return pc < 0x80000 || (pc >= 0x08000000 && pc <= 0x08100000);
}

// Cuts at the first zero byte, since a fixed-size read takes in whatever follows the name in
// memory. Without a zero byte all bytes are used.
QString NameFromBytes(const QByteArray &bytes)
{
    const int end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}
} // namespace

// An empty function is allowed: the path is then empty and WaitForProgramCounter returns at once.
void CLinkAdaptor::SetDebugInfoPathSource(const std::function<QString()> &source)
{
    QMutexLocker locker(&s_pathSourceMutex);
    s_debugInfoPath = source;
}

RttControlImage CLinkAdaptor::LastRttImage()
{
    QMutexLocker locker(&s_rttImageMutex);
    return s_rttImage;
}

int CLinkAdaptor::FindRttId(const QByteArray &bytes, int from)
{
    return bytes.indexOf(kRttId, from);
}

// Waits until the program counter lies in code, and does so just for a debug-info path ending in
// .axf. There are at most 21 probes with 100 ms after each miss, so about 2.3 s with the final
// pause, plus the link's own time. Running out is no error; the search goes on regardless.
void CLinkAdaptor::WaitForProgramCounter()
{
    if (!DebugInfoPath().endsWith(QLatin1String(".axf"), Qt::CaseInsensitive))
        return;
    bool waited = false;
    for (int cnt = 20; cnt >= 0; --cnt) {
        QByteArray word;
        if (LinkRead(PC_PROBE_ADDR, 4, word)) {
            const quint32 pc = ReadLe32(word, 0);
            qDebug().noquote() << QString::asprintf("pcValue=0x%08X", pc);
            if (IsProgramCounterInCode(pc))
                break;
        }
        FuncTool::DoDelay(100);
        waited = true;
        qDebug() << "wait for PC right, cnt=" << cnt;
    }
    // The extra pause is skipped when the first probe was already right.
    if (waited)
        FuncTool::DoDelay(200);
}

// Tries the symbol's address first, which costs one short read, and scans RAM when that gives no
// valid block. A successful parse has already stored the block in the members.
bool CLinkAdaptor::findRttControlBlock()
{
    WaitForProgramCounter();

    bool found = false;
    IMainWindowHost *window = g_mainWindow;
    const quint32 symbolAddr = window ? window->GetVarAddr(QStringLiteral("_SEGGER_RTT.acID")) : 0;
    if (symbolAddr != 0) {
        QByteArray id;
        if (LinkRead(symbolAddr, RttLayout::ID_SIZE, id)) {
            qDebug().noquote() << "RTT Memory: " + QString::fromLatin1(id.toHex(' '));
            const int at = FindRttId(id, 0);
            // The empty window (0, 0) means no searched range applies; the descriptors then just
            // have to end within the 32-bit address space.
            found = at >= 0 && ParseRttControlBlockAt(symbolAddr + quint32(at), 0, 0);
        }
    }

    if (!found) {
        // The user's address is read as hexadecimal. If it is empty or malformed, `ok` stays false
        // and the default start is kept.
        quint32 start = RTT_SCAN_DEFAULT_START;
        if (const GlobalParams *params = Params()) {
            bool ok = false;
            const quint32 parsed = params->rttAddr.trimmed().toUInt(&ok, 16);
            if (ok)
                start = parsed;
        }
        // Computed in 64 bits so that a start near the top of the address space does not wrap to
        // low addresses. The end is that of the last block, cut at 4 GiB.
        const quint64 windowEnd = qMin<quint64>(
            quint64(start) + quint64(RTT_SCAN_BLOCKS - 1) * RTT_SCAN_STEP + RTT_SCAN_READ_SIZE,
            Q_UINT64_C(0x100000000));
        for (int i = 0; i < RTT_SCAN_BLOCKS && !found; ++i) {
            const quint64 blockAddr = quint64(start) + quint64(i) * RTT_SCAN_STEP;
            // The inner qMin turns a block beyond the window into size 0 instead of a huge
            // unsigned difference. For a start of 0xFFFFFF00 the first read is at most 256 bytes
            // and the next block ends the loop.
            const int size = int(qMin<quint64>(RTT_SCAN_READ_SIZE, windowEnd - qMin(blockAddr, windowEnd)));
            if (size <= 0)
                break;
            QByteArray block;
            // An unreadable block is skipped rather than ending the scan, as later blocks may
            // still be readable.
            if (!LinkRead(quint32(blockAddr), size, block))
                continue;
            const bool lastBlock = i == RTT_SCAN_BLOCKS - 1;
            // The ID text can also occur as plain data, so a hit that does not parse is passed
            // over and the search resumes one byte further on.
            for (int at = FindRttId(block, 0); at >= 0 && !found; at = FindRttId(block, at + 1)) {
                // A hit in the overlap is seen again, from its start, in the next block.
                if (at >= RTT_SCAN_STEP && !lastBlock)
                    break;
                found = ParseRttControlBlockAt(quint32(blockAddr) + quint32(at), start, windowEnd);
            }
        }
    }

    if (!found) {
        qWarning() << "Can not find SEGGER RTT Control Block";
        return false;
    }
    // Runs once a block is known. Its result is not used, so the method reports success either
    // way.
    RunLocked(READ_PRIORITY, READ_TIMEOUT_MS, Access::Write, [this] { return RTTStop(); });
    return true;
}

bool CLinkAdaptor::ParseRttControlBlock()
{
    const quint32 addr = RttControlBlockAddr();
    if (addr == 0)
        return false;
    return ParseRttControlBlockAt(addr, 0, 0);
}

// Checks and reads everything into local variables and publishes to the members at the end. A
// rejected candidate therefore leaves the block found earlier in force. A windowEnd not above
// windowStart means there is no window.
bool CLinkAdaptor::ParseRttControlBlockAt(quint32 addr, quint64 windowStart, quint64 windowEnd)
{
    RttControlImage image;
    QString upNames[RttLayout::NAMED_BUFFERS];
    QString downNames[RttLayout::NAMED_BUFFERS];

    const bool ok = RunLocked(READ_PRIORITY, READ_TIMEOUT_MS, Access::Read, [&] {
        if (!RawRead(addr, RttLayout::HEADER_SIZE, image.header) || !image.header.startsWith(kRttId))
            return false;
        image.blockAddr = addr;
        image.upCount = ReadLe32(image.header, RttLayout::UP_COUNT_OFFSET);
        image.downCount = ReadLe32(image.header, RttLayout::DOWN_COUNT_OFFSET);
        // Text that merely looks like an ID is mostly followed by implausible counts. Zero down
        // buffers are accepted, but a minimum of up buffers is required. The upper limits also
        // keep the table sizes below small.
        if (image.upCount < RttLayout::MIN_UP_BUFFERS || image.upCount > RttLayout::MAX_BUFFERS
            || image.downCount > RttLayout::MAX_BUFFERS) {
            qWarning().noquote() << QString::asprintf(
                "SEGGER RTT text at 0x%08X passed over: MaxNumUpBuffers = %u, MaxNumDownBuffers = %u",
                addr, image.upCount, image.downCount);
            return false;
        }
        const quint64 tableEnd = quint64(addr) + RttLayout::HEADER_SIZE
                                 + quint64(RttLayout::DESC_SIZE) * (image.upCount + image.downCount);
        // In a scan the descriptors must lie wholly inside the searched range, not just the ID; a
        // block cut off by the window's end is refused.
        const bool inWindow = windowEnd <= windowStart
                                  ? tableEnd <= Q_UINT64_C(0x100000000)
                                  : addr >= windowStart && tableEnd <= windowEnd;
        if (!inWindow) {
            qWarning().noquote() << QString::asprintf(
                "SEGGER RTT text at 0x%08X passed over: descriptors outside the searched RAM", addr);
            return false;
        }

        const quint32 upDesc = addr + RttLayout::HEADER_SIZE;
        // The down descriptors directly follow all the up descriptors: with 3 up buffers they
        // start 3 * DESC_SIZE bytes after the first one. The real count must be used here, not the
        // number of descriptors read below.
        const quint32 downDesc = upDesc + RttLayout::DESC_SIZE * image.upCount;
        const auto readDescs = [&](quint32 base, quint32 count, QList<RttBufferDesc> &descs,
                                   QString *names) {
            // Reads no more descriptors than the name arrays have places. The full counts are
            // still stored, so channels beyond these stay usable but have no name.
            const int n = int(qMin<quint32>(count, RttLayout::NAMED_BUFFERS));
            QByteArray table;
            if (n > 0 && !RawRead(base, n * RttLayout::DESC_SIZE, table))
                return false;
            for (int i = 0; i < n; ++i) {
                RttBufferDesc desc;
                RttBufferDesc::Parse(table.mid(i * RttLayout::DESC_SIZE, RttLayout::DESC_SIZE), desc);
                descs << desc;
                QByteArray name;
                // A missing or unreadable name leaves an empty string and does not fail the parse,
                // as the channel works without it.
                if (desc.sName != 0 && RawRead(desc.sName, RttLayout::NAME_READ_SIZE, name))
                    names[i] = NameFromBytes(name);
            }
            return true;
        };
        return readDescs(upDesc, image.upCount, image.up, upNames)
               && readDescs(downDesc, image.downCount, image.down, downNames);
    });
    if (!ok)
        return false;

    {
        QMutexLocker locker(&m_namesMutex);
        for (int i = 0; i < RttLayout::NAMED_BUFFERS; ++i) {
            m_upNames[i] = upNames[i];
            m_downNames[i] = downNames[i];
        }
    }
    m_upCount.store(image.upCount);
    m_downCount.store(image.downCount);
    m_upDescAddr.store(addr + RttLayout::HEADER_SIZE);
    m_downDescAddr.store(addr + RttLayout::HEADER_SIZE + RttLayout::DESC_SIZE * image.upCount);
    m_rttAddr.store(addr);
    // Bytes held back for the earlier block belong to other buffers and must not be delivered as
    // data of this one.
    m_rttLedger.Clear();
    {
        QMutexLocker locker(&s_rttImageMutex);
        s_rttImage = image;
    }
    qInfo().noquote() << QString::asprintf("find SEGGER RTT at 0x%08X", addr);
    qInfo() << "MaxNumUpBuffers = " << image.upCount;
    qInfo() << "MaxNumDownBuffers = " << image.downCount;
    return true;
}

QString CLinkAdaptor::UpChannelName(int index) const
{
    if (index < 0 || index >= RttLayout::NAMED_BUFFERS)
        return QString();
    QMutexLocker locker(&m_namesMutex);
    return m_upNames[index];
}

QString CLinkAdaptor::DownChannelName(int index) const
{
    if (index < 0 || index >= RttLayout::NAMED_BUFFERS)
        return QString();
    QMutexLocker locker(&m_namesMutex);
    return m_downNames[index];
}

bool CLinkAdaptor::HasUpChannel(const VarDef *var) const
{
    // Here the variable's `addr` is a channel number, not a memory address.
    return var && var->addr < UpCount();
}

// Read afresh for each transfer, because the firmware moves its offsets while it runs.
bool CLinkAdaptor::RttDescriptor(quint32 descAddr, RttBufferDesc &desc)
{
    QByteArray bytes;
    return RawRead(descAddr, RttLayout::DESC_SIZE, bytes) && RttBufferDesc::Parse(bytes, desc);
}

// Returns true with an empty `out` when nothing is pending; false means the transfer failed. Bytes
// whose read offset could not be written back are held in the ledger and come out of a later call,
// so callers may simply try again.
bool CLinkAdaptor::RTTRead(int channel, QByteArray &out)
{
    out.clear();
    if (channel < 0 || quint32(channel) >= UpCount() || RttControlBlockAddr() == 0)
        return false;
    const quint32 descAddr = UpDescAddr() + RttLayout::DESC_SIZE * quint32(channel);
    RttBufferDesc d;
    if (!RttDescriptor(descAddr, d))
        return false;
    if (d.sizeOfBuffer > RttLayout::MAX_UP_BUFFER_SIZE) {
        qWarning() << "Error ringBuffer.SizeOfBuffer";
        return false;
    }
    if (!d.IsConsistent()) {
        qWarning().noquote() << QString::asprintf(
            "RTT up buffer %d: offsets outside the buffer (SizeOfBuffer %u, WrOff %u, RdOff %u)",
            channel, d.sizeOfBuffer, d.wrOff, d.rdOff);
        return false;
    }
    // The target's present read offset tells the ledger whether an unconfirmed write-back arrived.
    // This must come before TakeReady, which hands out the bytes it released.
    m_rttLedger.Settle(channel, d.rdOff);
    if (d.rdOff == d.wrOff) {
        out = m_rttLedger.TakeReady(channel);
        return true;
    }

    QByteArray data;
    if (d.rdOff < d.wrOff) {
        if (!RawRead(d.pBuffer + d.rdOff, int(d.wrOff - d.rdOff), data))
            return false;
    } else {
        // The data wraps. With size 1024, rdOff 1000 and wrOff 400, 424 bytes are pending, more
        // than a third, so the whole buffer is read and 24 + 400 bytes are joined. With wrOff 40
        // just 64 are pending and two short reads are made. With wrOff 0 there is no second piece,
        // so one read is enough.
        const quint32 pending = d.sizeOfBuffer + d.wrOff - d.rdOff;
        if (float(d.sizeOfBuffer) / 3.0f <= float(pending) && d.wrOff != 0) {
            // One transfer of the whole buffer costs less than two on a slow link.
            QByteArray whole;
            if (!RawRead(d.pBuffer, int(d.sizeOfBuffer), whole))
                return false;
            data = whole.mid(int(d.rdOff)) + whole.left(int(d.wrOff));
        } else {
            if (d.sizeOfBuffer > d.rdOff
                && !RawRead(d.pBuffer + d.rdOff, int(d.sizeOfBuffer - d.rdOff), data))
                return false;
            if (d.wrOff != 0) {
                QByteArray head;
                if (!RawRead(d.pBuffer, int(d.wrOff), head))
                    return false;
                data += head;
            }
        }
    }
    // Without the new read offset in the target the same bytes would come again; when its
    // write-back is not confirmed the next read tells whether the target took it.
    if (!WriteU32(descAddr + RttLayout::RD_OFF_OFFSET, d.wrOff)) {
        m_rttLedger.Hold(channel, d.wrOff, data);
        return false;
    }
    // Released bytes are older than those just read and go first to keep the stream in order.
    out = m_rttLedger.TakeReady(channel) + data;
    return true;
}

// Returns true when all bytes were placed. After false some may already be in the buffer and
// visible to the firmware, so sending the whole of `data` again can repeat them.
bool CLinkAdaptor::RTTWrite(int channel, const QByteArray &data)
{
    if (channel < 0 || quint32(channel) >= DownCount() || RttControlBlockAddr() == 0)
        return false;
    const quint32 descAddr = DownDescAddr() + RttLayout::DESC_SIZE * quint32(channel);
    RttBufferDesc d;
    if (!RttDescriptor(descAddr, d))
        return false;
    if (d.sizeOfBuffer == 0 || d.wrOff >= d.sizeOfBuffer || d.rdOff >= d.sizeOfBuffer
        || !d.IsConsistent()) {
        qWarning().noquote() << QString::asprintf(
            "RTT down buffer %d: offsets outside the buffer (SizeOfBuffer %u, WrOff %u, RdOff %u)",
            channel, d.sizeOfBuffer, d.wrOff, d.rdOff);
        return false;
    }
    if (data.isEmpty())
        return true;

    // The new offset is kept locally until the bytes are in place; written earlier, it would let
    // the firmware read old contents.
    quint32 wrOff = d.wrOff;
    int written = 0;
    // Copies at most `room` bytes and moves the offset, which wraps to 0 at the buffer's end. No
    // room counts as success, and the shortfall is reported at the end.
    const auto place = [&](quint32 room) {
        const int n = int(qMin<quint32>(room, quint32(data.size() - written)));
        if (n <= 0)
            return true;
        if (!WriteMem(d.pBuffer + wrOff, n, data.mid(written, n)))
            return false;
        written += n;
        wrOff += quint32(n);
        if (wrOff == d.sizeOfBuffer)
            wrOff = 0;
        return true;
    };
    bool ok = true;
    // One byte stays free, since equal offsets mean empty. With size 16, wrOff 12 and rdOff 5, 10
    // bytes get 4 places up to the end and then 4 more, so 8 are written and wrOff ends at 4. With
    // rdOff 0 the first step gets 3 places and must not wrap.
    if (wrOff >= d.rdOff)
        ok = place(d.sizeOfBuffer - wrOff - (d.rdOff == 0 ? 1 : 0));
    if (ok && written < data.size() && wrOff < d.rdOff)
        ok = place(d.rdOff - wrOff - 1);
    // Done even if the second piece failed, so that the bytes of the first still reach the
    // firmware.
    if (written > 0 && !WriteU32(descAddr + RttLayout::WR_OFF_OFFSET, wrOff))
        return false;
    if (written < data.size()) {
        qWarning().noquote() << QString::asprintf("RTT down buffer %d: %d of %d bytes written",
                                                  channel, written, int(data.size()));
        return false;
    }
    return ok;
}

// Reads channel 1 and throws the bytes away until it is empty or a read fails. The limit of 100
// rounds ends the loop when the firmware fills the buffer as fast as it is drained.
void CLinkAdaptor::FlushRttChannel1()
{
    if (UpCount() < 2 || UpChannelName(1).isEmpty())
        return;
    for (int i = 0; i < 100; ++i) {
        QByteArray data;
        const bool ok = RunLocked(READ_PRIORITY, READ_TIMEOUT_MS, Access::Read,
                                  [&] { return RTTRead(1, data); });
        if (!ok || data.isEmpty())
            break;
    }
}
