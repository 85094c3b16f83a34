/*
 * Turns a sorted list of watched variables into few link transfers and spreads the bytes back over
 * the variables. In DoReadList, PlanReads groups neighbours into blocks, PollBlock fetches each
 * block through the adaptor and HandOut cuts the reply into samples. Pointer blocks, single reads
 * and writes get their address from ResolvePtrAddress, which follows the pointer chain with
 * WalkChain. Failed cyclic transfers and successful reads work on one atomic counter, which ends
 * in a disconnect event. SetAdaptor must come first: without an adaptor reads do nothing and
 * writes return false.
 */
#include "rwworker.h"

#include "accessarbiter.h"
#include "imainwindowhost.h"
#include "linkadaptor.h"
#include "qcustomevent.h"
#include "rttcontrolblock.h"
#include "vardef.h"

#include <QDebug>
#include <QSet>

#include <algorithm>

namespace {
// The block PlanReads is filling. It can still grow, so the on-demand variables are only noted
// here and are matched against its final range when it closes.
struct OpenBlock
{
    ReadBlock block;
    bool open = false;
    bool ownAddr = false;   // the block starts at its first variable's own address
    int depth = 0;          // pointer depth of its first variable
    QList<int> onDemand;    // on-demand variables met while it was open
};

// Whether v joins the block, and at which offset.
bool Joins(const OpenBlock &cur, const VarDef *v, quint32 &offset, quint32 &newLength)
{
    const ReadBlock &b = cur.block;
    if (b.kind == ReadBlock::POINTER) {
        // Behind a pointer only single-step chains through the same pointer join, and only without
        // a gap or overlap: a block at pointer offset 8 with length 4 takes a variable at offset
        // 12 and becomes 8 bytes long.
        if (cur.depth > 1 || !v->IsPtr() || v->PtrDepth() > 1 || v->addr != b.start
            || v->PtrOffset() != b.ptrOffset + b.length)
            return false;
        newLength = b.length + v->length;
        offset = b.length;
        return newLength <= RWWorker::MAX_BLOCK;
    }
    // A plain block takes only variables read at their own address, and only when it starts at its
    // first variable's own address; otherwise the distances below would mix two address ranges.
    if (v->IsPtr() || (v->resolved && v->effectiveAddr != v->addr) || !cur.ownAddr)
        return false;
    if (v->addr < b.start)
        return false;
    // The ends are 64-bit, since a variable that reaches the top of the address space ends at
    // 0x100000000, which would wrap to 0 in 32 bits.
    const quint64 blockEnd = quint64(b.start) + b.length;
    const quint64 varEnd = quint64(v->addr) + v->length;
    offset = v->addr - b.start;
    // Overlap: for a block at 0x100 of 8 bytes, a variable at 0x104 of 2 bytes gets offset 4 and
    // the length stays 8. A first variable longer than MAX_BLOCK makes an oversized block, which
    // still takes variables lying wholly inside it.
    if (v->addr < blockEnd) {
        newLength = quint32(qMax(blockEnd, varEnd) - b.start);
        return newLength <= RWWorker::MAX_BLOCK || varEnd <= blockEnd;
    }
    // Reading a small gap along saves a transfer: a block at 0x100 of 4 bytes and a variable at
    // 0x110 of 4 bytes leave a gap of 12, so the block grows to 20 bytes and the variable sits at
    // offset 16.
    const quint64 gap = v->addr - blockEnd;
    if (gap > RWWorker::MAX_GAP)
        return false;
    newLength = quint32(varEnd - b.start);
    return varEnd - b.start <= RWWorker::MAX_BLOCK;
}

// The plan and the block array of the cyclic reads, kept by each reading thread from one cycle
// to the next, so that a cycle makes no sizeable allocation of its own: a new array of a
// kilobyte or more (a block's bytes, a block's members) made the C library first gather up all
// the small samples the analysis had freed since, on the reading thread, between two transfers.
// The variables get copies of their own bytes. A cycle within a cycle on one thread (no read
// runs an event loop today) takes room of its own.
class CycleRoom
{
public:
    // The first room on a thread claims the kept plan and bytes. One made while that claim stands
    // uses its own members, so it cannot overwrite the plan the outer cycle is iterating over.
    CycleRoom() : m_kept(!Busy())
    {
        if (m_kept)
            Busy() = true;
    }
    ~CycleRoom()
    {
        // Only the room that made the claim gives it up; an inner room must leave it standing for
        // the outer cycle.
        if (m_kept)
            Busy() = false;
    }
    CycleRoom(const CycleRoom &) = delete;
    CycleRoom &operator=(const CycleRoom &) = delete;

    QList<ReadBlock> &Plan() { return m_kept ? KeptPlan() : m_plan; }
    QByteArray &Bytes()
    {
        QByteArray &bytes = m_kept ? KeptBytes() : m_bytes;
        // Asks for capacity for a full block up front, so that reads of differing length need not
        // grow the array step by step.
        bytes.reserve(int(RWWorker::MAX_BLOCK));
        return bytes;
    }

private:
    static bool &Busy()
    {
        thread_local bool busy = false;
        return busy;
    }
    static QList<ReadBlock> &KeptPlan()
    {
        thread_local QList<ReadBlock> plan;
        return plan;
    }
    static QByteArray &KeptBytes()
    {
        thread_local QByteArray bytes;
        return bytes;
    }

    const bool m_kept;
    QList<ReadBlock> m_plan;
    QByteArray m_bytes;
};
} // namespace

RWWorker::RWWorker(QObject *parent) : QObject(parent)
{
}

void RWWorker::SetAdaptor(CLinkAdaptor *adaptor)
{
    m_adaptor = adaptor;
}

QList<ReadBlock> RWWorker::PlanReads(const QList<VarDef *> &vars,
                                     const std::function<bool(const VarDef *)> &isRttChannel)
{
    QList<ReadBlock> plan;
    PlanReads(vars, isRttChannel, plan);
    return plan;
}

void RWWorker::PlanReads(const QList<VarDef *> &vars,
                         const std::function<bool(const VarDef *)> &isRttChannel,
                         QList<ReadBlock> &plan)
{
    // The member lists of the plan's blocks, emptied, are the room of the new plan's blocks.
    QVector<QVector<ReadBlock::Member>> spare;
    spare.reserve(plan.size());
    for (ReadBlock &block : plan) {
        block.members.clear();
        spare.append(std::move(block.members));
    }
    plan.clear();
    int nextSpare = 0;
    OpenBlock cur;
    // Finishes the open block, if there is one, and resets cur. It has to run before a new block
    // starts and once after the loop, or the last block would be lost.
    const auto close = [&] {
        if (cur.open && cur.block.length > 0) {
            if (cur.block.kind == ReadBlock::PLAIN) {
                const quint64 end = quint64(cur.block.start) + cur.block.length;
                for (int index : qAsConst(cur.onDemand)) {
                    const VarDef *v = vars.at(index);
                    // Only an on-demand variable wholly inside the final range gets a member
                    // entry; one that sticks out is left out rather than lengthening the transfer.
                    if (!v->IsPtr() && v->addr >= cur.block.start
                        && quint64(v->addr) + v->length <= end)
                        cur.block.members << ReadBlock::Member{index, v->addr - cur.block.start,
                                                               v->length};
                }
                // The on-demand members were appended last, so sorting restores list order. They
                // were met after the block opened and have higher indexes than its first member,
                // which therefore stays first.
                std::sort(cur.block.members.begin(), cur.block.members.end(),
                          [](const ReadBlock::Member &a, const ReadBlock::Member &b) {
                              return a.index < b.index;
                          });
            }
            plan << cur.block;
        }
        cur = OpenBlock();
    };

    for (int i = 0; i < vars.size(); ++i) {
        const VarDef *v = vars.at(i);
        if (!v)
            continue;
        // An on-demand variable met while no block is open is dropped from this plan, even if a
        // later block would cover it.
        if (v->onDemand) {
            if (cur.open)
                cur.onDemand << i;
            continue;
        }
        if (v->isRTT) {
            // An RTT variable ends the open block even when the channel is not read, so variables
            // on either side of it never share a transfer.
            close();
            if (isRttChannel && isRttChannel(v) && v->length > 0) {
                ReadBlock rtt;
                rtt.kind = ReadBlock::RTT;
                rtt.start = v->addr;
                rtt.length = v->length;
                rtt.members << ReadBlock::Member{i, 0, v->length};
                plan << rtt;
            }
            continue;
        }
        quint32 offset = 0;
        quint32 newLength = 0;
        if (cur.open && Joins(cur, v, offset, newLength)) {
            cur.block.length = qMax(cur.block.length, newLength);
            cur.block.members << ReadBlock::Member{i, offset, v->length};
            continue;
        }
        close();
        cur.open = true;
        // Swapping in an emptied member list from the previous plan reuses its storage; once the
        // spares run out, the new block starts with a fresh list.
        if (nextSpare < spare.size())
            cur.block.members.swap(spare[nextSpare++]);
        cur.block.kind = v->IsPtr() ? ReadBlock::POINTER : ReadBlock::PLAIN;
        cur.block.start = v->resolved ? v->effectiveAddr : v->addr;
        cur.block.length = v->length;
        cur.block.ptrOffset = v->PtrOffset();
        cur.block.members << ReadBlock::Member{i, 0, v->length};
        cur.ownAddr = cur.block.start == v->addr;
        cur.depth = v->PtrDepth();
    }
    close();
}

void RWWorker::DoReadList(const QList<VarDef *> &vars, quint64 round)
{
    if (!m_adaptor || vars.isEmpty())
        return;
    CycleRoom room;
    // A time of 0 marks the round as not stamped yet; PollBlock fills it in, and the blocks that
    // follow share the same stamp.
    ReadRound stamped{round, 0};
    PlanReads(
        vars,
        [this](const VarDef *v) { return m_adaptor->HasUpChannel(v) && m_adaptor->IsRttChannelAddress(v->addr); },
        room.Plan());
    for (const ReadBlock &block : qAsConst(room.Plan())) {
        switch (block.kind) {
        case ReadBlock::PLAIN:
            ReadPlainBlock(vars, block, room.Bytes(), stamped);
            break;
        case ReadBlock::POINTER:
            ReadPointerBlock(vars, block, room.Bytes(), stamped);
            break;
        case ReadBlock::RTT:
            ReadRttChannel(vars, block, stamped);
            break;
        }
    }
}

bool RWWorker::PollBlock(quint32 addr, quint32 length, QByteArray &data, bool memory, ReadRound &round)
{
    // A memory address below the RTT channel count would be taken for a channel number.
    qint64 heldAtUs = 0;
    if ((memory && m_adaptor->IsRttChannelAddress(addr))
        || !m_adaptor->PollRead(addr, int(length), data, &heldAtUs)) {
        qDebug().noquote() << QString::asprintf("read value failed, addr=0x%08x, len=%lu", addr,
                                                ulong(length));
        CountFailure();
        return false;
    }
    // Only the first successful read stamps the round. A failed one leaves the time at 0, so the
    // next block that succeeds supplies it.
    if (round.timeUs == 0)
        round.timeUs = heldAtUs;
    return true;
}

void RWWorker::ReadPlainBlock(const QList<VarDef *> &vars, const ReadBlock &block, QByteArray &data,
                              ReadRound &round)
{
    if (PollBlock(block.start, block.length, data, true, round))
        HandOut(vars, block, data, round);
}

void RWWorker::ReadPointerBlock(const QList<VarDef *> &vars, const ReadBlock &block, QByteArray &data,
                                ReadRound &round)
{
    quint32 addr = 0;
    // The members share one pointer, so resolving the first one gives the address for the whole
    // block. ResolvePtrAddress does not count its own failures, hence the count here, while
    // PollBlock counts those of the transfer.
    if (!ResolvePtrAddress(vars.at(block.members.first().index), addr)) {
        CountFailure();
        return;
    }
    if (PollBlock(addr, block.length, data, true, round))
        HandOut(vars, block, data, round);
}

void RWWorker::ReadRttChannel(const QList<VarDef *> &vars, const ReadBlock &block, ReadRound &round)
{
    QByteArray data;
    // An empty answer from a channel that was read is no failure: it adds no sample and leaves the
    // failure count as it stands.
    if (!PollBlock(block.start, block.length, data, false, round) || data.isEmpty())
        return;
    ResetFailures();
    vars.at(block.members.first().index)->AppendSample(data, round);
}

void RWWorker::HandOut(const QList<VarDef *> &vars, const ReadBlock &block, const QByteArray &data,
                       const ReadRound &round)
{
    for (const ReadBlock::Member &m : block.members) {
        // Should fewer bytes arrive than planned, only the members that fit get a sample: with 12
        // of 20 bytes, one at offset 0 of length 4 is served and one at offset 16 is skipped.
        if (m.length == 0 || quint64(m.offset) + m.length > quint64(data.size()))
            continue;
        ResetFailures();
        vars.at(m.index)->AppendSample(data.mid(int(m.offset), int(m.length)), round);
    }
}

void RWWorker::CountFailure()
{
    int seen = m_failures.load();
    int next;
    do {
        // The failure that reaches the limit stores 0 instead: with FAIL_LIMIT 50, the one that
        // finds 49 wraps the count. When another thread changed the counter meanwhile, the
        // exchange fails, reloads seen and computes next again, so no failure is lost.
        next = seen + 1 >= FAIL_LIMIT ? 0 : seen + 1;
    } while (!m_failures.compare_exchange_weak(seen, next));
    // Only the call that wrapped the count posts, so each run of FAIL_LIMIT failures gives one
    // event. It carries the adaptor's session number, or 0 without an adaptor.
    if (next == 0)
        PostToMainWindow(QCustomEvent::WithOwned(EVENT_FAIL_DISCONNECT, new quint64(m_adaptor ? m_adaptor->Session() : 0)));
}

void RWWorker::DoRead(VarDef *var)
{
    if (!m_adaptor || !var)
        return;
    quint32 addr = 0;
    // Failures of a single read are not counted towards FAIL_LIMIT, though a pointer word read
    // successfully on the way still resets the count.
    if (!ResolvePtrAddress(var, addr))
        return;
    QByteArray data;
    if (m_adaptor->PollRead(addr, int(var->length), data) && !data.isEmpty())
        var->AppendSample(data);
}

QList<quint32> RWWorker::TrimChainOffsets(const VarDef *var)
{
    QList<quint32> offsets = var->PtrOffsets();
    const int arrows = var->name.count(QLatin1String("->"));
    // With a name such as a->b->c, which has two arrows, offsets {4, 8, 0} become {4, 8}, and {4,
    // 0, 0} become {4, 0}. A variable of pointer type, or one without an arrow in its name, keeps
    // the full list.
    if (!var->IsPointerType() && !offsets.isEmpty() && offsets.last() == 0 && arrows >= 1
        && offsets.size() > arrows) {
        while (offsets.size() > arrows && offsets.last() == 0)
            offsets.removeLast();
    }
    return offsets;
}

bool RWWorker::WalkChain(quint32 base, const QList<quint32> &offsets,
                         const std::function<bool(quint32, quint32 &)> &readWord, quint32 &result)
{
    // The length limit also bounds the link reads of one walk, as each offset costs one word read.
    if (offsets.isEmpty() || offsets.size() > MAX_CHAIN)
        return false;
    QSet<quint32> seen;
    quint32 cur = base;
    for (quint32 offset : offsets) {
        // The zero test can only catch a zero base, because later addresses are a non-null pointer
        // plus an offset that did not overflow. The set stops chains that loop back to an address
        // already read.
        if (cur == 0 || seen.contains(cur))
            return false;
        seen.insert(cur);
        quint32 pointer = 0;
        if (!readWord(cur, pointer) || pointer == 0)
            return false;
        // For base 0x20000000 and offsets {4, 8}: the word 0x20001000 read there leads to
        // 0x20001004, and the word 0x20002000 read at that address gives the result 0x20002008.
        // The sum is 64-bit so that an overflow is seen instead of wrapping to a low address.
        const quint64 next = quint64(pointer) + offset;
        if (next > 0xFFFFFFFFu || quint32(next) == cur)
            return false;
        cur = quint32(next);
    }
    result = cur;
    return true;
}

bool RWWorker::ResolvePtrAddress(VarDef *var, quint32 &addr)
{
    if (!var || !m_adaptor)
        return false;
    // A variable without a pointer chain needs no transfer, and its effectiveAddr and resolved
    // stay untouched.
    if (!var->IsPtr()) {
        addr = var->addr;
        return true;
    }
    const auto readWord = [this](quint32 at, quint32 &word) {
        QByteArray bytes;
        // A low address is refused before the read, since the link would take it for an RTT
        // channel number and return channel data as the pointer.
        if (m_adaptor->IsRttChannelAddress(at) || !m_adaptor->PollRead(at, 4, bytes)
            || bytes.size() < 4) {
            qDebug().noquote() << QString::asprintf("read ptr failed, addr=0x%08x", at);
            return false;
        }
        ResetFailures();
        word = ReadLe32(bytes, 0);
        return true;
    };
    quint32 result = 0;
    // On failure the variable keeps the effectiveAddr and resolved of its last successful walk,
    // while addr is not set; callers must check the result before using it.
    if (!WalkChain(var->addr, TrimChainOffsets(var), readWord, result))
        return false;
    var->effectiveAddr = result;
    var->resolved = true;
    addr = result;
    return true;
}

bool RWWorker::DoWrite(VarDef *var, const QString &value)
{
    if (!m_adaptor || !var)
        return false;

    // Staging the bytes in the record, pointer resolution, the read of a bit field's bytes and
    // the write form one operation: no other writer of the record, nor of the target, may
    // come between them.
    AccessLease lease;
    // The lease lives until the function returns, so every return below releases it, and the final
    // CheckedWrite still runs under it.
    const int entered = AccessArbiter::instance().Enter(
        CLinkAdaptor::WRITE_PRIORITY, AccessArbiter::LINK_MASK, QString(),
        CLinkAdaptor::WRITE_TIMEOUT_MS, &lease);
    if (entered != AccessArbiter::ENTER_GRANTED) {
        qDebug().noquote() << "write of" << var->name << "refused:" << AccessArbiter::ResultText(entered);
        return false;
    }
    if (var->isRTT) {
        // An RTT channel variable's address is its channel number: the text goes down that
        // channel whole (the variable's length does not bound a command line), and without a
        // down channel of that number it goes nowhere, never into memory.
        if (var->addr >= m_adaptor->DownCount() || !m_adaptor->IsRttChannelAddress(var->addr)) {
            qDebug().noquote() << "write of" << var->name << "refused: no RTT down channel" << var->addr;
            return false;
        }
        var->raw = value.toLatin1();
        return m_adaptor->CheckedWrite(var->addr, var->raw.size(), var->raw);
    }
    // Stages the new value in var->raw. This has to precede the bit field merge below, and text
    // that cannot be converted ends the write before anything is transferred.
    if (!var->TextToRaw(value))
        return false;

    quint32 target = var->addr;
    if (var->IsPtr()) {
        // The chain is walked anew for each write, so a pointer that has moved since the last read
        // is followed to its present target. A target in the RTT channel range is refused.
        if (!ResolvePtrAddress(var, target) || m_adaptor->IsRttChannelAddress(target))
            return false;
    }
    const int length = int(var->length);
    if (var->bitSize != 0) {
        QByteArray current;
        // The transfer works in whole bytes, so the neighbouring bits must come from the target's
        // present contents; a short read is refused as well, because it would leave some of them
        // unknown.
        if (!m_adaptor->PollRead(target, length, current) || current.size() < length) {
            qDebug().noquote() << "write of" << var->name
                               << "refused: the bit field's bytes could not be read";
            return false;
        }
        var->MergeBitField(current);
    }
    // A text shorter than the variable goes out zero-terminated.
    QByteArray bytes = var->raw.left(length);
    // With a length of 8 and 3 raw bytes, 5 zeros are added. Longer raw data has already been cut
    // to the length, so the write does not run past the variable.
    if (bytes.size() < length)
        bytes.append(QByteArray(length - bytes.size(), '\0'));
    return m_adaptor->CheckedWrite(target, length, bytes);
}
