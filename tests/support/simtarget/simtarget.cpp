/*
 * Serves link reads and writes from RAM regions in the test process and plays the firmware's end
 * of the RTT rings on the same memory. Host transfers go through ReadMem and Store, which apply
 * the overlap counter, faults, log and hooks; SetBytes and Bytes reach the regions directly and
 * log nothing. One non-recursive mutex guards regions, log, callbacks and RTT layout, so a method
 * that locks it must not be called with it held. Hooks run outside it and may use the memory
 * methods; fault predicates run under it and may not.
 */
#include "simtarget.h"

#include <QMutexLocker>

#include <cstring>

// Marks a thread inside the memory primitives and counts the times another one was too.
class CSimTarget::Inside
{
public:
    explicit Inside(CSimTarget *target) : m_target(target)
    {
        // fetch_add returns the count before this entry, so anything above 0 means another call is
        // still inside. Time spent in a hook counts as inside.
        if (m_target->m_inside.fetch_add(1) > 0)
            m_target->m_overlaps.fetch_add(1);
    }
    ~Inside() { m_target->m_inside.fetch_sub(1); }

private:
    CSimTarget *m_target;
};

CSimTarget::CSimTarget(int linkType, QObject *parent) : CLinkAdaptor(parent)
{
    SetLinkType(linkType);
    // Handed over here rather than through the base constructor, because m_simParams is
    // constructed only after the base.
    SetParams(&m_simParams);
}

CSimTarget::~CSimTarget() = default;

void CSimTarget::AddRegion(quint32 base, int size)
{
    QMutexLocker locker(&m_mutex);
    // A second region with the same base replaces the first and its contents.
    m_regions.insert(base, QByteArray(size, '\0'));
}

QByteArray *CSimTarget::RegionFor(quint32 addr, int size, int &offset)
{
    // The lookup lives in the const overload; casting const away is valid because this overload
    // runs on a non-const object.
    return const_cast<QByteArray *>(static_cast<const CSimTarget *>(this)->RegionFor(addr, size, offset));
}

// The caller holds m_mutex for as long as it uses the returned pointer. On null, offset is left as
// it was.
const QByteArray *CSimTarget::RegionFor(quint32 addr, int size, int &offset) const
{
    if (size < 0)
        return nullptr;
    // upperBound finds the first region that starts above addr, so the one before it is the only
    // candidate. An access that runs from one region into an adjacent one therefore fails.
    auto it = m_regions.upperBound(addr);
    if (it == m_regions.begin())
        return nullptr;
    --it;
    const quint64 rel = quint64(addr) - it.key();
    // 64-bit sums cannot wrap near the top of the address space. In a region of 0x100 bytes, 4
    // bytes at offset 0xFE end at 0x102 and are refused.
    if (rel + quint64(size) > quint64(it.value().size()))
        return nullptr;
    offset = int(rel);
    return &it.value();
}

void CSimTarget::SetBytes(quint32 addr, const QByteArray &bytes)
{
    QMutexLocker locker(&m_mutex);
    int offset = 0;
    QByteArray *region = RegionFor(addr, bytes.size(), offset);
    // Outside every region a debug build stops here, while a build without assertions drops the
    // write.
    Q_ASSERT_X(region, "CSimTarget::SetBytes", "outside every region");
    if (region)
        region->replace(offset, bytes.size(), bytes);
}

QByteArray CSimTarget::Bytes(quint32 addr, int size) const
{
    QMutexLocker locker(&m_mutex);
    int offset = 0;
    const QByteArray *region = RegionFor(addr, size, offset);
    return region ? region->mid(offset, size) : QByteArray();
}

void CSimTarget::SetU32(quint32 addr, quint32 value)
{
    SetBytes(addr, Le32Bytes(value));
}

quint32 CSimTarget::U32(quint32 addr) const
{
    return ReadLe32(Bytes(addr, 4), 0);
}

void CSimTarget::SetReadFault(const std::function<bool(quint32, int)> &fault)
{
    QMutexLocker locker(&m_mutex);
    m_readFault = fault;
}

void CSimTarget::SetWriteFault(const std::function<bool(quint32, int)> &fault)
{
    QMutexLocker locker(&m_mutex);
    m_writeFault = fault;
}

void CSimTarget::SetReadHook(const std::function<void(quint32, int)> &hook)
{
    QMutexLocker locker(&m_mutex);
    m_readHook = hook;
}

void CSimTarget::SetWriteHook(const std::function<void(quint32, const QByteArray &)> &hook)
{
    QMutexLocker locker(&m_mutex);
    m_writeHook = hook;
}

QList<CSimTarget::Transfer> CSimTarget::Log() const
{
    QMutexLocker locker(&m_mutex);
    return m_log;
}

QList<CSimTarget::Transfer> CSimTarget::Reads() const
{
    QList<Transfer> reads;
    // Log returns a copy taken under the lock, so the filtering runs without holding it.
    for (const Transfer &t : Log()) {
        if (t.op == OP_READ)
            reads << t;
    }
    return reads;
}

QList<CSimTarget::Transfer> CSimTarget::Writes() const
{
    QList<Transfer> writes;
    for (const Transfer &t : Log()) {
        if (t.op != OP_READ)
            writes << t;
    }
    return writes;
}

void CSimTarget::ClearLog()
{
    QMutexLocker locker(&m_mutex);
    m_log.clear();
}

// Appends to the log without locking; the caller already holds m_mutex.
void CSimTarget::Record(Op op, quint32 addr, int size, bool ok)
{
    Transfer t;
    t.op = op;
    t.addr = addr;
    t.size = size;
    t.ok = ok;
    m_log << t;
}

bool CSimTarget::Open()
{
    m_open.store(true);
    return true;
}

bool CSimTarget::Close()
{
    m_open.store(false);
    return true;
}

bool CSimTarget::IsOpen() const
{
    return m_open.load();
}

QString CSimTarget::Description() const
{
    return QStringLiteral("simulated target");
}

bool CSimTarget::ReadMem(quint32 addr, int size, QByteArray &out, int timeoutMs)
{
    Q_UNUSED(timeoutMs);
    Inside inside(this);
    std::function<void(quint32, int)> hook;
    {
        QMutexLocker locker(&m_mutex);
        // The hook is copied under the lock and called after it is dropped: it may block for long,
        // or change the memory through SetBytes, which would deadlock on a held mutex.
        hook = m_readHook;
    }
    if (hook)
        hook(addr, size);

    QMutexLocker locker(&m_mutex);
    int offset = 0;
    // Looked up after the hook, so the read sees what the hook changed. A size of 0 or less is
    // logged as a failed read, and out stays untouched on failure.
    const QByteArray *region = size > 0 ? RegionFor(addr, size, offset) : nullptr;
    const bool ok = region && !(m_readFault && m_readFault(addr, size));
    Record(OP_READ, addr, size, ok);
    if (!ok)
        return false;
    out = region->mid(offset, size);
    return true;
}

bool CSimTarget::ReadMem(quint32 addr, int size, unsigned char *dest, int timeoutMs)
{
    QByteArray bytes;
    // A null dest fails before the transfer starts, so it leaves no log entry.
    if (!dest || !ReadMem(addr, size, bytes, timeoutMs))
        return false;
    std::memcpy(dest, bytes.constData(), size_t(bytes.size()));
    return true;
}

// Common path of all writes: the bytes are stored and logged in one locked step, and the write
// hook runs after it, so a hook that reads the memory finds the new data.
bool CSimTarget::Store(Op op, quint32 addr, const QByteArray &data)
{
    Inside inside(this);
    std::function<void(quint32, const QByteArray &)> hook;
    {
        QMutexLocker locker(&m_mutex);
        int offset = 0;
        QByteArray *region = data.isEmpty() ? nullptr : RegionFor(addr, data.size(), offset);
        const bool ok = region && !(m_writeFault && m_writeFault(addr, data.size()));
        Record(op, addr, data.size(), ok);
        if (!ok)
            return false;
        region->replace(offset, data.size(), data);
        hook = m_writeHook;
    }
    if (hook)
        hook(addr, data);
    return true;
}

bool CSimTarget::WriteMem(quint32 addr, int size, const QByteArray &data)
{
    // Refused here, a bad size reaches neither the log nor the fault predicate; surplus bytes in
    // data are cut off below.
    if (size <= 0 || size > data.size())
        return false;
    return Store(OP_WRITE, addr, data.left(size));
}

bool CSimTarget::WriteMem(quint32 addr, int size, const unsigned char *src)
{
    if (!src || size <= 0)
        return false;
    return Store(OP_WRITE, addr, QByteArray(reinterpret_cast<const char *>(src), size));
}

bool CSimTarget::WriteU32(quint32 addr, quint32 value)
{
    return Store(OP_WRITE_U32, addr, Le32Bytes(value));
}

void CSimTarget::InstallRtt(quint32 cbAddr, quint32 dataAddr, const QList<RttBufferSpec> &up,
                            const QList<RttBufferSpec> &down)
{
    QByteArray block("SEGGER RTT");
    // The identifier is padded with zeros to its fixed width, so that the two counts land at their
    // place in the header.
    block.append(QByteArray(RttLayout::ID_SIZE - block.size(), '\0'));
    AppendLe32(block, quint32(up.size()));
    AppendLe32(block, quint32(down.size()));
    quint32 next = dataAddr;
    // Places one buffer's name and ring at next and appends its six-word descriptor to the block.
    // Calls must run through all up buffers before the down buffers, since DownDescAddress counts
    // on that order.
    const auto place = [&](const RttBufferSpec &spec) {
        quint32 nameAddr = 0;
        if (!spec.name.isEmpty()) {
            nameAddr = next;
            const QByteArray name = spec.name.toLatin1() + '\0';
            SetBytes(nameAddr, name);
            // Rounds up to a multiple of 4: an 8-character name takes 9 bytes with its terminator,
            // so next moves by 12.
            next += (quint32(name.size()) + 3) & ~3u;
        }
        const quint32 buffer = next;
        SetBytes(buffer, QByteArray(int(spec.size), '\0'));
        next += (spec.size + 3) & ~3u;
        AppendLe32(block, nameAddr);
        AppendLe32(block, buffer);
        AppendLe32(block, spec.size);
        // Write offset, read offset and flags start at 0, which makes the ring empty.
        AppendLe32(block, 0);
        AppendLe32(block, 0);
        AppendLe32(block, 0);
    };
    for (const RttBufferSpec &spec : up)
        place(spec);
    for (const RttBufferSpec &spec : down)
        place(spec);
    // Written last, so whoever finds the control block finds its names and rings in place.
    SetBytes(cbAddr, block);
    // Locked only now, because SetBytes above takes the same mutex.
    QMutexLocker locker(&m_mutex);
    m_cbAddr = cbAddr;
    m_upCount = quint32(up.size());
    m_downCount = quint32(down.size());
}

quint32 CSimTarget::UpDescAddress(int channel) const
{
    QMutexLocker locker(&m_mutex);
    return m_cbAddr + RttLayout::HEADER_SIZE + RttLayout::DESC_SIZE * quint32(channel);
}

quint32 CSimTarget::DownDescAddress(int channel) const
{
    QMutexLocker locker(&m_mutex);
    // Down descriptors follow all the up descriptors, hence the m_upCount in the index.
    return m_cbAddr + RttLayout::HEADER_SIZE + RttLayout::DESC_SIZE * (m_upCount + quint32(channel));
}

RttBufferDesc CSimTarget::UpDesc(int channel) const
{
    RttBufferDesc desc;
    RttBufferDesc::Parse(Bytes(UpDescAddress(channel), RttLayout::DESC_SIZE), desc);
    return desc;
}

RttBufferDesc CSimTarget::DownDesc(int channel) const
{
    RttBufferDesc desc;
    RttBufferDesc::Parse(Bytes(DownDescAddress(channel), RttLayout::DESC_SIZE), desc);
    return desc;
}

void CSimTarget::SetUpOffsets(int channel, quint32 rdOff, quint32 wrOff)
{
    SetU32(UpDescAddress(channel) + RttLayout::RD_OFF_OFFSET, rdOff);
    SetU32(UpDescAddress(channel) + RttLayout::WR_OFF_OFFSET, wrOff);
}

void CSimTarget::SetDownOffsets(int channel, quint32 rdOff, quint32 wrOff)
{
    SetU32(DownDescAddress(channel) + RttLayout::RD_OFF_OFFSET, rdOff);
    SetU32(DownDescAddress(channel) + RttLayout::WR_OFF_OFFSET, wrOff);
}

int CSimTarget::FeedUp(int channel, const QByteArray &bytes)
{
    const RttBufferDesc d = UpDesc(channel);
    if (d.sizeOfBuffer == 0)
        return 0;
    // One byte always stays free, because equal offsets mean an empty ring. With size 8, read
    // offset 2 and write offset 6, the room is 8 - 6 + 2 - 1 = 3.
    const quint32 room = d.rdOff > d.wrOff ? d.rdOff - d.wrOff - 1
                                           : d.sizeOfBuffer - d.wrOff + d.rdOff - 1;
    const int n = int(qMin<quint32>(room, quint32(bytes.size())));
    quint32 wr = d.wrOff;
    for (int i = 0; i < n; ++i) {
        SetBytes(d.pBuffer + wr, bytes.mid(i, 1));
        wr = (wr + 1) % d.sizeOfBuffer;
    }
    // The offset moves after the bytes are in place, so a reader never sees it cover bytes not yet
    // written.
    SetU32(UpDescAddress(channel) + RttLayout::WR_OFF_OFFSET, wr);
    return n;
}

QByteArray CSimTarget::TakeDown(int channel)
{
    const RttBufferDesc d = DownDesc(channel);
    QByteArray taken;
    quint32 rd = d.rdOff;
    // Runs up to the write offset read at the start; bytes the host adds meanwhile wait for the
    // next call. A ring of size 0 yields nothing.
    while (d.sizeOfBuffer != 0 && rd != d.wrOff) {
        taken += Bytes(d.pBuffer + rd, 1);
        rd = (rd + 1) % d.sizeOfBuffer;
    }
    SetU32(DownDescAddress(channel) + RttLayout::RD_OFF_OFFSET, rd);
    return taken;
}
