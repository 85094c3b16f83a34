/*
 * Runs link transfers one at a time and keeps the record of how they went. A guarded read or write
 * enters the arbiter's gate, takes the link mutex with a bounded wait, and is then routed to
 * target memory or to an RTT channel; RunLocked takes the same two locks for plain memory access
 * without routing. WithLinkMutex notes the busy state and the run of failures, from which the
 * IsBusy and IsFailing queries are answered. StartSession has to run when the link opens, so that
 * an earlier session does not count against the new one.
 */
#include "linkadaptor.h"

#include "accessarbiter.h"
#include "imainwindowhost.h"
#include "linktype.h"
#include "rwworker.h"

#include "steadyclock.h"

#include <QDebug>
#include <QTime>

CLinkAdaptor::CLinkAdaptor(QObject *parent) : QObject(parent), m_worker(new RWWorker(this))
{
    m_worker->SetAdaptor(this);
    // Direct connections run the worker in the emitting thread, so the transfer is over when the
    // emit returns.
    connect(this, &CLinkAdaptor::sigReadList, m_worker, &RWWorker::DoReadList,
            Qt::DirectConnection);
    connect(this, &CLinkAdaptor::sigWrite, m_worker, &RWWorker::DoWrite, Qt::DirectConnection);
}

CLinkAdaptor::~CLinkAdaptor() = default;

bool CLinkAdaptor::Open()
{
    return false;
}

bool CLinkAdaptor::Close()
{
    return false;
}

bool CLinkAdaptor::ResetTarget()
{
    return false;
}

QString CLinkAdaptor::ResetError() const
{
    return QString();
}

bool CLinkAdaptor::IsOpen() const
{
    return false;
}

QString CLinkAdaptor::Description() const
{
    return QString();
}

bool CLinkAdaptor::RTTStart()
{
    return true;
}

bool CLinkAdaptor::RTTStop()
{
    return true;
}

quint32 CLinkAdaptor::ReadReg(int reg)
{
    Q_UNUSED(reg);
    return 1;
}

void CLinkAdaptor::SetParams(GlobalParams *params)
{
    // Pairs with the acquire load in Params: a thread that sees the new pointer also sees what was
    // written to the object before this store.
    m_params.store(params, std::memory_order_release);
}

void CLinkAdaptor::ReadList(const QList<VarDef *> &vars, quint64 round)
{
    m_worker->DoReadList(vars, round);
}

bool CLinkAdaptor::WriteVar(VarDef *var, const QString &value)
{
    return m_worker->DoWrite(var, value);
}

int CLinkAdaptor::CurrentDebugLibType()
{
    IMainWindowHost *window = g_mainWindow;
    return window ? window->GetDebugLibType() : 0;
}

bool CLinkAdaptor::EnterGate(int priority, int timeoutMs, AccessLease &lease)
{
    return AccessArbiter::instance().Enter(priority, AccessArbiter::LINK_MASK, QString(), timeoutMs,
                                           &lease)
           == AccessArbiter::ENTER_GRANTED;
}

// With a count of 3, address 1 is channel 1 and 0x20000000 is memory. Reads pass the up count and
// writes the down count, so one address can route differently in each direction.
CLinkAdaptor::Route CLinkAdaptor::RouteOf(quint32 addr, quint32 channelCount)
{
    switch (CurrentDebugLibType()) {
    case DEBUG_LIB_NONE:
        return Route::Memory;
    case DEBUG_LIB_RTT:
    case DEBUG_LIB_ORVANE:
        return addr < channelCount ? Route::Channel : Route::Memory;
    default:
        return Route::None;
    }
}

// The op must not come back here: the mutex is not recursive, so the inner call would wait
// LOCK_WAIT_MS and fail. A mutex that stays taken returns before the counters and is not a failed
// transfer.
bool CLinkAdaptor::WithLinkMutex(Access access, const std::function<bool()> &op, qint64 *heldAtUs)
{
    if (!m_linkMutex.tryLock(LOCK_WAIT_MS)) {
        const char *what = access == Access::Read ? "try lock mutex for read failed. "
                                                  : "try lock mutex for write failed. ";
        qDebug().noquote() << what + QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
        return false;
    }
    const qint64 heldUs = SteadyUs();
    const qint64 started = heldUs / 1000; // SteadyMs
    if (heldAtUs)
        *heldAtUs = heldUs;
    if (access == Access::Read) {
        // The start time is stored before the flag, so whoever sees the flag up does not pair it
        // with the previous read's start.
        m_busyStart.store(started);
        m_busy.store(1);
    }
    const bool ok = op();
    if (access == Access::Read)
        m_busy.store(0);
    if (ok) {
        // Only the first failure of a run sets the time, and it is the transfer's start: failures
        // begun at 1000 and 1400 ms leave m_failedSince at 1000 with a run of 2.
        m_failedRun.store(0);
    } else if (m_failedRun.fetch_add(1) == 0) {
        m_failedSince.store(started);
    }
    m_linkMutex.unlock();
    return ok;
}

bool CLinkAdaptor::RunLocked(int priority, int timeoutMs, Access access,
                             const std::function<bool()> &op)
{
    AccessLease lease;
    // The gate comes first, which keeps the lock order; the lease is given back on return, after
    // the mutex.
    return EnterGate(priority, timeoutMs, lease) && WithLinkMutex(access, op);
}

bool CLinkAdaptor::RawRead(quint32 addr, int size, QByteArray &out)
{
    // Emptied, not freed: a caller that reads into one array again and again keeps its room.
    out.resize(0);
    if (size <= 0)
        return false;
    // A short read counts as a failure, and out is cleared so that no partial data reaches the
    // caller.
    if (!ReadMem(addr, size, out, MEM_TIMEOUT_MS) || out.size() != size) {
        out.clear();
        return false;
    }
    return true;
}

bool CLinkAdaptor::LinkRead(quint32 addr, int size, QByteArray &out)
{
    return RunLocked(READ_PRIORITY, READ_TIMEOUT_MS, Access::Read,
                     [&] { return RawRead(addr, size, out); });
}

bool CLinkAdaptor::LinkWriteU32(quint32 addr, quint32 value)
{
    return RunLocked(WRITE_PRIORITY, WRITE_TIMEOUT_MS, Access::Write,
                     [&] { return WriteU32(addr, value); });
}

// The direction is not known here, so either count suffices: with 3 up and 2 down buffers, address
// 2 qualifies.
bool CLinkAdaptor::IsRttChannelAddress(quint32 addr) const
{
    const int lib = CurrentDebugLibType();
    return (lib == DEBUG_LIB_RTT || lib == DEBUG_LIB_ORVANE)
           && (addr < UpCount() || addr < DownCount());
}

bool CLinkAdaptor::GuardedRead(quint32 addr, int size, QByteArray &out, int priority,
                               int timeoutMs, qint64 *heldAtUs)
{
    AccessLease lease;
    return EnterGate(priority, timeoutMs, lease) && LockedRead(addr, size, out, heldAtUs);
}

bool CLinkAdaptor::PollRead(quint32 addr, int size, QByteArray &out, qint64 *heldAtUs)
{
    return GuardedRead(addr, size, out, POLL_PRIORITY, POLL_TIMEOUT_MS, heldAtUs);
}

bool CLinkAdaptor::CheckedRead(quint32 addr, int size, QByteArray &out)
{
    return GuardedRead(addr, size, out, READ_PRIORITY, READ_TIMEOUT_MS);
}

bool CLinkAdaptor::LockedRead(quint32 addr, int size, QByteArray &out, qint64 *heldAtUs)
{
    // Tested before the mutex is taken, so a refused request does not lengthen the run of
    // failures.
    if (!Params() || size <= 0)
        return false;
    return WithLinkMutex(Access::Read, [&] {
        switch (RouteOf(addr, UpCount())) {
        case Route::Memory:
            return RawRead(addr, size, out);
        case Route::Channel:
            // The size is not passed on: a channel read returns what the ring buffer yields, which
            // may differ from the size asked for.
            return RTTRead(int(addr), out);
        default:
            return false;
        }
    }, heldAtUs);
}

bool CLinkAdaptor::GuardedWrite(quint32 addr, int size, const QByteArray &data, int priority,
                                int timeoutMs)
{
    AccessLease lease;
    if (!EnterGate(priority, timeoutMs, lease))
        return false;
    if (!Params() || size <= 0 || data.size() < size)
        return false;
    return WithLinkMutex(Access::Write, [&] {
        switch (RouteOf(addr, DownCount())) {
        case Route::Memory:
            return WriteMem(addr, size, data);
        case Route::Channel:
            // RTTWrite sends the whole array it gets, so data beyond size is cut off first.
            return RTTWrite(int(addr), data.left(size));
        default:
            return false;
        }
    });
}

bool CLinkAdaptor::CheckedWrite(quint32 addr, int size, const QByteArray &data)
{
    return GuardedWrite(addr, size, data, WRITE_PRIORITY, WRITE_TIMEOUT_MS);
}

bool CLinkAdaptor::CheckedWrite(quint32 addr, int size, const unsigned char *src)
{
    // A null source goes on as an empty array, which GuardedWrite refuses as shorter than size.
    if (!src || size <= 0)
        return CheckedWrite(addr, size, QByteArray());
    return CheckedWrite(addr, size, QByteArray(reinterpret_cast<const char *>(src), size));
}

bool CLinkAdaptor::IsBusyLongerThan(int ms) const
{
    if (m_busy.load() != 1)
        return false;
    // A read begun at 1000 ms in a session opened at 5000 has, at 5200, been busy for 200 ms, not
    // 4200.
    return SteadyMs() - qMax(m_busyStart.load(), m_sessionStart.load()) > ms;
}

bool CLinkAdaptor::IsFailingLongerThan(int ms) const
{
    // A late answer restarts the clock: first failure at 1000, answer at 1800, now 2600 gives 800
    // ms.
    return m_failedRun.load() >= 2
           && SteadyMs() - qMax(m_failedSince.load(), m_answeredAt.load()) > ms;
}

bool CLinkAdaptor::IsFailing() const
{
    // Unlike the timed check, this one also accepts a refusal by the target as a sign of life.
    return m_failedRun.load() >= 2
           && qMax(m_answeredAt.load(), m_heardAt.load()) < m_failedSince.load();
}

void CLinkAdaptor::Interrupt()
{
}

void CLinkAdaptor::NoteAnswered()
{
    m_answeredAt.store(SteadyMs());
}

void CLinkAdaptor::NoteHeard()
{
    m_heardAt.store(SteadyMs());
}

void CLinkAdaptor::StartSession()
{
    // Shared by all adaptors, which makes the numbers unique across links; the first session is 1.
    static std::atomic<quint64> sessions{0};
    m_session.store(++sessions);
    m_sessionStart.store(SteadyMs());
    ClearFailures();
    m_rttLedger.Clear();
}

bool CLinkAdaptor::ResetAndRun()
{
    // Written as plain memory without routing, so it needs neither Params nor a known debug
    // library.
    return LinkWriteU32(DHCSR_ADDR, DHCSR_RUN);
}
