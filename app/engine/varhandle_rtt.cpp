// The analysis of VarHandle: the samples of the watched variables and their members, the text
// of RTT channel 0 and the records or dynamic-RTT frames of RTT channel 1.
#include "varhandle.h"

#include "dynrttconfig.h"
#include "imainwindowhost.h"
#include "irttwindowhost.h"
#include "qcustomevent.h"
#include "showtype.h"
#include "steadyclock.h"
#include "vardef.h"

#include <QSet>
#include <QVarLengthArray>

namespace {
// Where one record of a variable's tree lies in the root's samples.
struct MemberSlot
{
    VarDef *var = nullptr;
    qint64 offset = 0;
    qint64 width = 0;
    bool root = false;
    bool stats = false;
};

class MemberPlan
{
public:
    explicit MemberPlan(VarDef *root) : m_root(root)
    {
        // A record without members is its own one slot: the walk and its set are for trees
        // (a plan is made for every record at every analysis).
        if (root->children.isEmpty()) {
            Add(root, 0, root->length);
            return;
        }
        m_seen.insert(root);
        Visit(root, 0, root->length);
    }

    const QVarLengthArray<MemberSlot, 4> &Slots() const { return m_slots; }

private:
    void Add(VarDef *x, qint64 offset, qint64 width)
    {
        // A pointer member counts into the statistics only below a pointer root.
        m_slots.append(MemberSlot{x, offset, width, x == m_root, !x->IsPtr() || m_root->IsPtr()});
    }

    void Visit(VarDef *x, qint64 offset, qint64 width)
    {
        if (x->children.isEmpty()) {
            Add(x, offset, width);
            return;
        }
        if (x->isRegister)
            Add(x, offset, width);
        const qint64 base = m_root->resolved ? m_root->effectiveAddr : m_root->addr;
        for (VarDef *m : qAsConst(x->children)) {
            // Members behind a pointer of their own are read by their own reads; a member met
            // before (a recursive type) is not walked again.
            if (!m || (m->IsPtr() && m != m_root) || m_seen.contains(m))
                continue;
            m_seen.insert(m);
            qint64 at = qint64(m->addr) - qint64(m_root->addr);
            if (m->IsPtr())
                at += qint64(m->PtrOffset()) - qint64(m_root->PtrOffset());
            const qint64 effective = base + at;
            if (effective >= 0 && effective <= 0xFFFFFFFFLL
                && (!m->resolved || m->effectiveAddr != quint32(effective))) {
                m->effectiveAddr = quint32(effective);
                m->resolved = true;
            }
            Visit(m, at, m->length);
        }
    }

    VarDef *m_root;
    QSet<const VarDef *> m_seen;
    QVarLengthArray<MemberSlot, 4> m_slots;
};

// Samples' room that the analysis hands back to a record with its emptied list (2 KiB).
constexpr int KEPT_SAMPLE_ROOM = 256;

// The channel of an RTT channel variable: the last character of its name as a digit.
int RttChannelOf(const QString &name)
{
    const int digit = name.isEmpty() ? -1 : name.at(name.size() - 1).digitValue();
    return digit < 0 ? 0 : digit;
}

VarSamples *NewEntry(VarDef *var, SampleBatch &batch)
{
    auto *entry = new VarSamples;
    entry->var = var;
    entry->name = var->name;
    InsertSamples(batch, entry);
    return entry;
}
} // namespace

void VarHandle::AnalyseRtt(SampleBatch &batch)
{
    QMutexLocker locker(&m_mutex);
    batch.generation = Generation();
    // Taken before any history: every sample of these rounds is pending by now.
    batch.roundsDone = FinishedRounds();
    IMainWindowHost *window = g_mainWindow;
    IRttWindowHost *rtt = window ? window->GetFrmRTT() : nullptr;
    QList<QByteArray> samples;
    QList<ReadRound> rounds;
    for (VarDef *v : qAsConst(m_viewVars)) {
        if (!v->HasNewData())
            continue;
        // The record gets these lists, emptied with their room kept, in the swap: the reads
        // then append into room already there instead of growing a list from nothing for every
        // record at every analysis. The room of a long backlog (a stalled analysis) is freed.
        if (samples.size() > KEPT_SAMPLE_ROOM) {
            samples.clear();
            rounds.clear();
        }
        v->SwapHistory(samples, &rounds);
        if (!v->isRTT) {
            DecodeVariable(v, samples, rounds, *NewEntry(v, batch));
            continue;
        }
        const int channel = RttChannelOf(v->name);
        if (channel == 0) {
            VarSamples *entry = NewEntry(v, batch);
            for (const QByteArray &s : qAsConst(samples)) {
                v->SetShowTypeIndex(SHOW_ASCII);
                entry->texts << v->FormatRaw(s);
            }
        } else if (channel == 1) {
            DecodeChannel1(v, channel, samples, rtt, batch);
        }
    }
}

void VarHandle::DecodeVariable(VarDef *root, const QList<QByteArray> &samples,
                               const QList<ReadRound> &rounds, VarSamples &entry)
{
    const MemberPlan plan(root);
    if (root->IsNumber()) {
        entry.values.reserve(samples.size());
        entry.rounds.reserve(samples.size());
    }
    for (int i = 0; i < samples.size(); ++i) {
        const QByteArray &sample = samples.at(i);
        for (const MemberSlot &slot : plan.Slots()) {
            VarDef *x = slot.var;
            if (!x->IsNumber() && !(x->IsString() && slot.root))
                continue;
            // A record whose bytes are not all in the sample gets no value from it.
            if (slot.width <= 0 || slot.offset < 0 || slot.offset + slot.width > sample.size())
                continue;
            // The record finds a bit field's bits from its own first byte on.
            const QByteArray bytes = slot.offset == 0 && slot.width == sample.size()
                                         ? sample
                                         : sample.mid(int(slot.offset), int(slot.width));
            if (x->IsNumber()) {
                const VarValue value = x->ApplyFormula(x->DecodeValue(bytes), slot.stats);
                x->lastTimeUs = rounds.value(i).timeUs;
                if (slot.root) {
                    entry.values << value;
                    entry.rounds << rounds.value(i);
                }
            } else {
                entry.texts << x->FormatRaw(bytes);
            }
        }
    }
}

void VarHandle::DecodeChannel1(VarDef *var, int channel, const QList<QByteArray> &samples,
                               IRttWindowHost *rtt, SampleBatch &batch)
{
    const RttDataFields fields = rtt ? rtt->GetDynRttItems() : RttDataFields();
    if (fields.isEmpty())
        return;
    // The window changes these only under the engine mutex, which the analysis holds.
    const bool dynamic = rtt->IsDynamicRtt();
    const DynRttConfig &config = rtt->AppliedDynRttConfig();
    const int frameSize = dynamic ? config.FrameSize() : 0;
    QVector<VarValue> values;
    for (const QByteArray &sample : samples) {
        QByteArray pending = m_pendingRtt.take(channel);
        const int pendingFrameSize = m_pendingFrameSize.take(channel);
        // Bytes kept under another frame size belong to an older configuration.
        if (frameSize > 0 && pendingFrameSize > 0 && pendingFrameSize != frameSize)
            pending.clear();
        const QByteArray data = pending + sample;
        int consumed = 0;
        if (dynamic) {
            DynRttStats &stats = m_dynRttStats[channel];
            stats.lostFrames = 0;
            stats.crcErrors = 0;
            values << ParseDynRttFrames(data, config, consumed, &stats);
            CountDynRttErrors(channel, stats);
        } else {
            values << var->ParseRecordValues(data, fields, consumed);
        }
        if (consumed < data.size()) {
            m_pendingRtt.insert(channel, data.mid(consumed));
            if (frameSize > 0)
                m_pendingFrameSize.insert(channel, frameSize);
        }
    }
    rtt->DispatchRttSamples(values, batch);
}

void VarHandle::CountDynRttErrors(int channel, const DynRttStats &stats)
{
    const int lost = m_lostTotals[channel] += stats.lostFrames;
    const int crc = m_crcTotals[channel] += stats.crcErrors;
    if (stats.lostFrames <= 0 && stats.crcErrors <= 0)
        return;
    const qint64 now = SteadyMs();
    const auto last = m_lastWarnMs.constFind(channel);
    if (last != m_lastWarnMs.constEnd() && now - last.value() < DYNRTT_WARN_GAP_MS)
        return;
    m_lastWarnMs.insert(channel, now);
    PostToMainWindow(QCustomEvent::WithOwned(
        EVENT_DYNRTT_WARN, new QString(QStringLiteral("%1|%2|%3").arg(channel).arg(lost).arg(crc))));
}

void VarHandle::ClearRttBuffers()
{
    QMutexLocker locker(&m_mutex);
    m_pendingRtt.clear();
    m_pendingFrameSize.clear();
}

void VarHandle::ClearDynRttState()
{
    QMutexLocker locker(&m_mutex);
    m_dynRttStats.clear();
    m_lostTotals.clear();
    m_crcTotals.clear();
    m_lastWarnMs.clear();
}

int VarHandle::DynRttLostFrames(int channel) const
{
    QMutexLocker locker(&m_mutex);
    return m_lostTotals.value(channel);
}

int VarHandle::DynRttCrcErrors(int channel) const
{
    QMutexLocker locker(&m_mutex);
    return m_crcTotals.value(channel);
}
