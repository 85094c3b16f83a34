#include "varhandle.h"

#include "imainwindowhost.h"
#include "ivarsource.h"
#include "linkmanager.h"
#include "mytimer.h"
#include "qcustomevent.h"
#include "refreshinterval.h"
#include "timerthread.h"
#include "vardef.h"
#include "varitem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

namespace {
// The read order of a group: plain variables before pointers before RTT channel variables,
// each by address; pointers at one address by pointer offset.
struct ReadOrder
{
    bool rtt;
    bool pointer;
    quint32 addr;
    quint32 offset;

    static ReadOrder Of(const VarDef *v)
    {
        const bool pointer = v->IsPtr();
        return {v->isRTT, pointer, v->addr, pointer ? v->PtrOffset() : 0};
    }
    bool operator<(const ReadOrder &o) const
    {
        return std::tie(rtt, pointer, addr, offset) < std::tie(o.rtt, o.pointer, o.addr, o.offset);
    }
};

quint32 ParseNumber(const QString &text, int base)
{
    QString t = text.trimmed();
    if (base == 16 && t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    bool ok = false;
    const quint32 value = t.toUInt(&ok, base);
    return ok ? value : 0;
}

// Fields of a tree item that change where a cyclic read takes a variable's bytes from.
bool ChangesReads(int column)
{
    switch (column) {
    case 2: // addr
    case 3: // size
    case 6: // isPtr
    case 7: // ptrOffset
    case 8: // ptrOffsets
        return true;
    default:
        return false;
    }
}
} // namespace

VarHandle *VarHandle::instance()
{
    static VarHandle *engine = [] {
        auto *created = new VarHandle;
        // The engine lives in the GUI thread whichever thread asks for it first (an MCP
        // worker may): its timers, its queued calls and its look at the windows belong there.
        if (QCoreApplication *app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        DynRttLookup lookup;
        lookup.findVar = [created](const QString &name) { return created->FindVar(name); };
        lookup.linkOpen = [] { return LinkManager::instance()->IsOpen(); };
        lookup.resolveAddress = [](VarDef *var, quint32 &addr) {
            return LinkManager::instance()->ResolveAddress(var, addr);
        };
        SetDynRttLookup(lookup);
        return created;
    }();
    return engine;
}

VarHandle::VarHandle() = default;

// --- Registry ------------------------------------------------------------------------------

void VarHandle::ReloadVars()
{
    Reload(false);
}

void VarHandle::RenewVars()
{
    Reload(true);
}

void VarHandle::Reload(bool keepMade)
{
    IMainWindowHost *window = g_mainWindow;
    const bool connected = window && window->IsConnected();
    // Timers that run without a connection read the records too.
    if (connected || HasTimers())
        StopTimers();
    {
        QMutexLocker locker(&m_mutex);
        if (!keepMade || !KeepMadeVars(window)) {
            ClearRegistry();
            CollectTabs();
        }
        // Indexed before the windows pick their records, so that the model-file records they
        // ask for join the index as they are made.
        BuildNameIndex();
        if (window)
            window->CollectPollVars(m_allVars, m_viewVars);
        BuildViewIndex();
        BuildReadGroups();
    }
    if (connected)
        StartTimers();
}

bool VarHandle::KeepMadeVars(IMainWindowHost *window)
{
    // A read that did not stop, or a thread under a hold, may still use the records.
    if (!window || !m_source || QThread::currentThread() != thread() || StalledThreadRunning()
        || m_holds.load() > 0)
        return false;
    const QSharedPointer<IVarSource> current = window->ModelVarSource();
    if (!current || !m_source->SameVariables(*current))
        return false;
    const int tabCount = m_tabCount;
    const QList<VarDef *> old = TakeRegistry();
    DisposeVars(old.mid(0, tabCount));
    QList<VarDef *> registers;
    window->CollectVarTabs(m_allVars, registers);
    m_customCount = m_allVars.size();
    m_allVars << registers;
    m_tabCount = m_allVars.size();
    m_source->RenewMade();
    m_allVars << old.mid(tabCount);
    return true;
}

void VarHandle::ReleaseVars()
{
    IMainWindowHost *window = g_mainWindow;
    if ((window && window->IsConnected()) || HasTimers())
        StopTimers();
    QMutexLocker locker(&m_mutex);
    ClearRegistry();
}

void VarHandle::ClearRegistry()
{
    const QList<VarDef *> old = TakeRegistry();
    // The indexes keep their room for a registry that is made again with the same records (a
    // connect); here the records go, and the room with them.
    m_nameIndex = CNameIndex();
    m_viewIndex = CNameIndex();
    m_source.reset();
    m_sourceAsked.clear();
    DisposeVars(old);
}

QList<VarDef *> VarHandle::TakeRegistry()
{
    // Batches decoded before are stale from here on, whether their records go or are kept.
    m_generation.fetch_add(1, std::memory_order_acq_rel);
    QList<VarDef *> old;
    old.swap(m_allVars);
    m_viewVars.clear();
    m_viewIndex.clear();
    m_nameIndex.clear();
    m_addrIndex.clear();
    m_registerAddrIndex.clear();
    m_groups.clear();
    m_customCount = 0;
    m_tabCount = 0;
    return old;
}

void VarHandle::BuildViewIndex()
{
    // Each name once, where it first came, held by the best of its records. The index is made
    // as the list is walked; the list is made again only when a name came twice.
    m_viewIndex.clear();
    m_viewIndex.reserve(m_viewVars.size());
    bool repeated = false;
    bool holes = false;
    for (VarDef *v : qAsConst(m_viewVars)) {
        if (!v) {
            holes = true;
            continue;
        }
        VarDef **held = m_viewIndex.Place(v->name, v);
        if (!held)
            continue;
        repeated = true;
        if (IsBetterMatch(v, *held))
            *held = v;
    }
    if (!repeated && !holes)
        return;
    QList<VarDef *> kept;
    kept.reserve(m_viewIndex.size());
    QSet<QString> placed;
    for (VarDef *v : qAsConst(m_viewVars)) {
        if (!v || (repeated && placed.contains(v->name)))
            continue;
        if (repeated)
            placed.insert(v->name);
        kept << m_viewIndex.value(v->name);
    }
    m_viewVars = kept;
}

void VarHandle::CollectTabs()
{
    // The tabs are windows: another thread's lookup finds nothing until the GUI thread has
    // collected them.
    IMainWindowHost *window = g_mainWindow;
    if (!window || QThread::currentThread() != thread())
        return;
    QList<VarDef *> registers;
    window->CollectVarTabs(m_allVars, registers);
    m_customCount = m_allVars.size();
    m_allVars << registers;
    m_tabCount = m_allVars.size();
    m_source = window->ModelVarSource();
}

void VarHandle::BuildNameIndex()
{
    m_nameIndex.clear();
    m_addrIndex.clear();
    m_registerAddrIndex.clear();
    if (m_allVars.isEmpty() && !m_source)
        CollectTabs();
    for (int i = 0; i < m_tabCount && i < m_allVars.size(); ++i) {
        if (VarDef *v = m_allVars.at(i))
            (i < m_customCount ? m_addrIndex : m_registerAddrIndex).insert(v->addr, v);
    }
    IndexNames(m_allVars);
}

void VarHandle::IndexNames(const QList<VarDef *> &vars)
{
    for (VarDef *v : vars) {
        if (!v)
            continue;
        VarDef **held = m_nameIndex.Place(v->name, v);
        if (held && IsBetterMatch(v, *held))
            *held = v;
    }
}

void VarHandle::AddMade(const QList<VarDef *> &made)
{
    if (made.isEmpty())
        return;
    m_allVars << made;
    IndexNames(made);
}

VarDef *VarHandle::TakeFromSource(const QString &name)
{
    if (!m_source || m_sourceAsked.contains(name))
        return nullptr;
    m_sourceAsked.insert(name);
    QList<VarDef *> made;
    VarDef *var = m_source->Take(name, made);
    AddMade(made);
    return var;
}

void VarHandle::BuildReadGroups()
{
    m_groups.clear();
    for (VarDef *v : qAsConst(m_viewVars)) {
        if (v->interval == -1 || v->length == 0)
            continue;
        // The records' setters refuse such intervals; a timer of 0 ms would spin, one below
        // would never run.
        if (!IsRefreshInterval(v->interval)) {
            qWarning().noquote() << QStringLiteral("VarHandle: %1 not read: refresh interval %2 ms is outside %3..%4 ms")
                                        .arg(v->name)
                                        .arg(v->interval)
                                        .arg(MIN_REFRESH_MS)
                                        .arg(MAX_REFRESH_MS);
            continue;
        }
        auto group = std::find_if(m_groups.begin(), m_groups.end(),
                                  [v](const ReadGroup &g) { return g.interval == v->interval; });
        if (group == m_groups.end()) {
            m_groups.append(ReadGroup{v->interval, {}});
            group = m_groups.end() - 1;
        }
        group->vars << v;
    }
    // Each record's order key is taken once (its pointer fields are behind its mutex), not
    // at every comparison of the sort.
    std::vector<std::pair<ReadOrder, VarDef *>> keyed;
    for (ReadGroup &group : m_groups) {
        keyed.clear();
        keyed.reserve(size_t(group.vars.size()));
        for (VarDef *v : qAsConst(group.vars))
            keyed.emplace_back(ReadOrder::Of(v), v);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (int i = 0; i < group.vars.size(); ++i)
            group.vars[i] = keyed[size_t(i)].second;
    }
}

bool VarHandle::IsCurrentBatch(const SampleBatch &batch) const
{
    return batch.generation == Generation();
}

bool VarHandle::IsBetterMatch(const VarDef *a, const VarDef *b)
{
    if (!a)
        return false;
    if (!b)
        return true;
    const int depthA = a->PtrDepth();
    const int depthB = b->PtrDepth();
    const int arrows = a->name.count(QLatin1String("->"));
    if (arrows > 0) {
        const int expectedA = arrows + (a->IsPointerType() ? 1 : 0);
        const int expectedB = arrows + (b->IsPointerType() ? 1 : 0);
        const bool fitsA = depthA == expectedA;
        const bool fitsB = depthB == expectedB;
        if (fitsA != fitsB)
            return fitsA;
        const int distanceA = std::abs(depthA - expectedA);
        const int distanceB = std::abs(depthB - expectedB);
        if (distanceA != distanceB)
            return distanceA < distanceB;
    }
    const bool ptrA = a->IsPtr();
    if (ptrA != b->IsPtr())
        return ptrA;
    return depthA > depthB;
}

VarDef *VarHandle::PickVar(const QList<VarDef *> &list, const QString &name)
{
    {
        // The engine's own list is indexed by name with the same rule: a load's windows pick
        // tens of thousands of names from it, each of which a scan would compare with every
        // record.
        VarHandle *engine = instance();
        QMutexLocker locker(&engine->m_mutex);
        if (&list == &engine->m_allVars)
            return engine->FindListed(name);
    }
    VarDef *best = nullptr;
    for (VarDef *v : list) {
        if (v && v->name == name && (!best || IsBetterMatch(v, best)))
            best = v;
    }
    return best;
}

VarDef *VarHandle::FindListed(const QString &name)
{
    if (m_nameIndex.isEmpty() && (!m_allVars.isEmpty() || m_source))
        BuildNameIndex();
    TakeFromSource(name);
    return m_nameIndex.value(name);
}

VarDef *VarHandle::FindVar(const QString &name)
{
    QMutexLocker locker(&m_mutex);
    if (m_nameIndex.isEmpty())
        BuildNameIndex();
    TakeFromSource(name);
    return m_nameIndex.value(name);
}

VarDef *VarHandle::FindViewVar(const QString &name) const
{
    QMutexLocker locker(&m_mutex);
    return m_viewIndex.value(name);
}

QList<VarDef *> VarHandle::GetAllVars()
{
    QMutexLocker locker(&m_mutex);
    if (m_allVars.isEmpty() && !m_source)
        CollectTabs();
    if (!m_source)
        return m_allVars;
    if (m_nameIndex.isEmpty())
        BuildNameIndex();
    // The tabs' order: the user-defined variables, the model file's, the register variables.
    QList<VarDef *> all = m_allVars.mid(0, m_customCount);
    QList<VarDef *> made;
    m_source->TakeAll(all, made);
    AddMade(made);
    all << m_allVars.mid(m_customCount, m_tabCount - m_customCount);
    return all;
}

QList<VarDef *> VarHandle::GetViewVars() const
{
    QMutexLocker locker(&m_mutex);
    return m_viewVars;
}

QList<ReadGroup> VarHandle::GetReadGroups() const
{
    QMutexLocker locker(&m_mutex);
    return m_groups;
}

quint32 VarHandle::GetVarAddr(const QString &name)
{
    const VarDef *v = FindVar(name);
    return v ? v->addr : 0;
}

bool VarHandle::GetVarAddrLen(const QString &name, quint32 &addr, quint32 &length)
{
    const VarDef *v = FindVar(name);
    if (!v)
        return false;
    addr = v->addr;
    length = v->length;
    return true;
}

QString VarHandle::GetVarDesc(const QString &name)
{
    const VarDef *v = FindVar(name);
    return v ? v->desc : name;
}

QString VarHandle::GetVarNameByAddr(quint32 addr)
{
    QMutexLocker locker(&m_mutex);
    if (m_nameIndex.isEmpty())
        BuildNameIndex();
    // The last of the tabs' order holds the address: a register variable, else a model-file
    // variable, else a user-defined one.
    if (const VarDef *v = m_registerAddrIndex.value(addr))
        return v->name;
    if (m_source) {
        const QString name = m_source->NameAt(addr);
        if (!name.isEmpty())
            return name;
    }
    const VarDef *v = m_addrIndex.value(addr);
    return v ? v->name : QString();
}

bool VarHandle::WriteVar(const QString &name, const QString &value)
{
    QString stored;
    QString error;
    return WriteVar(name, value, stored, error);
}

bool VarHandle::WriteVar(const QString &name, const QString &value, QString &stored, QString &error)
{
    VarDef *v = FindViewVar(name);
    if (!v)
        v = FindVar(name);
    if (!v) {
        error = tr("变量不存在: %1").arg(name);
        return false;
    }
    // The worker converts the text the same way; the reason of a refusal is told here.
    QByteArray bytes;
    QString written;
    if (!v->isRTT && !v->ConvertText(value, bytes, &written, &error))
        return false;
    LinkManager *links = LinkManager::instance();
    if (!links->WriteVar(v, value)) {
        error = links->IsOpen() ? tr("写入目标失败: %1").arg(name) : tr("连接尚未启动");
        return false;
    }
    stored = v->isRTT ? value : written;
    return true;
}

void VarHandle::ResetAllStats()
{
    QMutexLocker locker(&m_mutex);
    for (VarDef *v : qAsConst(m_viewVars))
        v->ResetStats();
}

// --- Events --------------------------------------------------------------------------------

void VarHandle::customEvent(QEvent *event)
{
    switch (int(event->type())) {
    case EVENT_VAR_SET_CHANGE:
        ReloadVars();
        break;
    case EVENT_VIEW_CHANGE: {
        IMainWindowHost *window = g_mainWindow;
        if (window && window->IsConnected())
            ChangeView();
        break;
    }
    case EVENT_SHOWTYPE_CHANGE: {
        IMainWindowHost *window = g_mainWindow;
        if (window && window->IsConnected())
            window->RefreshValueWindows();
        break;
    }
    case EVENT_VAR_UPDATE: {
        auto *custom = dynamic_cast<QCustomEvent *>(event);
        // The payload belongs to the receiver.
        VarItemUpdate *update = custom ? custom->TakePayload<VarItemUpdate>() : nullptr;
        if (update)
            UpdateField(*update);
        delete update;
        break;
    }
    default:
        break;
    }
}

void VarHandle::ChangeView()
{
    StopTimers();
    {
        // The analysis walks the watched list under the same mutex.
        QMutexLocker locker(&m_mutex);
        // The windows set again what they show and how often; a record none of them
        // collects is as a new one.
        for (VarDef *v : qAsConst(m_allVars))
            v->ClearViewSettings();
        m_viewVars.clear();
        if (IMainWindowHost *window = g_mainWindow)
            window->CollectPollVars(m_allVars, m_viewVars);
        BuildViewIndex();
        BuildNameIndex();
        BuildReadGroups();
    }
    StartTimers();
    qDebug().noquote() << "---------------deal view change.";
}

void VarHandle::UpdateField(const VarItemUpdate &update)
{
    const int column = update.column;
    if (column < 1 || column > 10)
        return;
    VarDef *v = FindVar(update.info.name);
    if (!v)
        return;
    // A read must never slice a block by a half-changed definition.
    const bool restart = ChangesReads(column) && HasTimers();
    if (restart)
        StopTimers();
    {
        QMutexLocker locker(&m_mutex);
        const VarItemInfo &info = update.info;
        switch (column) {
        case 1:
            v->desc = info.desc;
            break;
        case 2:
            v->addr = ParseNumber(info.addr, 16);
            break;
        case 3:
            v->length = ParseNumber(info.size, 10);
            break;
        case 4:
            v->SetOriginType(info.type);
            break;
        case 6:
            v->SetIsPtr(info.isPtr.trimmed().toLower() == QLatin1String("true"));
            break;
        case 7: {
            const quint32 offset = ParseNumber(info.ptrOffset, 10);
            v->SetPtrOffset(offset);
            v->SetPtrOffsets({offset});
            break;
        }
        case 8:
            v->SetPtrOffsetsText(info.ptrOffsets);
            break;
        case 9:
            v->bitSize = ParseNumber(info.bitSize, 10);
            break;
        case 10:
            v->bitOffset = ParseNumber(info.bitOffset, 10);
            break;
        default: // 5: the location is not kept
            break;
        }
    }
    if (restart)
        StartTimers();
}

// --- Timers --------------------------------------------------------------------------------

bool VarHandle::HasTimers() const
{
    QMutexLocker locker(&m_timerMutex);
    return !m_timers.isEmpty();
}

void VarHandle::StartTimers()
{
    {
        QMutexLocker locker(&m_mutex);
        m_pendingRtt.clear();
    }
    DropTimers();
    if (m_thread && m_threadStalled) {
        // The stalled thread was told to quit and will, once its read returns; it cannot run
        // timers again, so the reads go on in a new thread.
        m_stalledThreads << m_thread;
        m_thread = nullptr;
        m_threadStalled = false;
    }
    if (!m_thread) {
        m_thread = new TimerThread;
        connect(m_thread, &QThread::finished, this, &VarHandle::OnThreadFinished,
                Qt::QueuedConnection);
    }
    const bool running = m_thread->isRunning();

    QList<ReadGroup> groups;
    {
        QMutexLocker locker(&m_mutex);
        groups = m_groups;
    }
    for (const ReadGroup &group : qAsConst(groups)) {
        if (!IsRefreshInterval(group.interval))
            continue;
        auto *timer = new MyTimer;
        timer->setSingleShot(false);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(group.interval);
        timer->moveToThread(m_thread);
        connect(m_thread, &QThread::started, timer, QOverload<>::of(&QTimer::start));
        connect(m_thread, &QThread::finished, timer, &QTimer::stop);
        connect(timer, &MyTimer::sigTimeout, this, &VarHandle::HandleTimeout,
                Qt::DirectConnection);
        {
            QMutexLocker locker(&m_timerMutex);
            m_timers.insert(timer, group.vars);
        }
        if (running)
            QMetaObject::invokeMethod(timer, QOverload<>::of(&QTimer::start), Qt::QueuedConnection);
    }

    if (!running) {
        m_thread->start(QThread::TimeCriticalPriority);
        qDebug().noquote() << "start timerThread";
    }
    if (IMainWindowHost *window = g_mainWindow)
        window->StartUiTimer();
}

void VarHandle::StopTimers()
{
    if (IMainWindowHost *window = g_mainWindow)
        window->StopUiTimer();
    if (m_thread && m_thread->isRunning() && !m_threadStalled) {
        m_thread->quit();
        if (!m_thread->wait(STOP_WAIT_MS)) {
            qWarning().noquote() << "TimerThread did not finish within 3s, may be blocked by JLink DLL";
            m_stalled = true;
            m_threadStalled = true;
        }
    }
    DropTimers();
    QMutexLocker locker(&m_mutex);
    m_pendingRtt.clear();
}

void VarHandle::DropTimers()
{
    QMap<QTimer *, QList<VarDef *>> timers;
    {
        QMutexLocker locker(&m_timerMutex);
        timers.swap(m_timers);
    }
    for (auto it = timers.cbegin(); it != timers.cend(); ++it) {
        QTimer *timer = it.key();
        QThread *thread = timer->thread();
        if (thread && thread->isRunning()) {
            // It belongs to a running (or stalled) thread: stop and delete it there.
            QMetaObject::invokeMethod(timer, &QTimer::stop, Qt::QueuedConnection);
            timer->deleteLater();
        } else {
            delete timer;
        }
    }
}

bool VarHandle::IsStalled() const
{
    return m_stalled;
}

void VarHandle::ClearStalled()
{
    m_stalled = false;
}

int VarHandle::DeferredRecordCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_deferred.size();
}

bool VarHandle::StalledThreadRunning() const
{
    if (m_thread && m_threadStalled && m_thread->isRunning())
        return true;
    return std::any_of(m_stalledThreads.cbegin(), m_stalledThreads.cend(),
                       [](const QThread *t) { return t->isRunning(); });
}

void VarHandle::DisposeVars(const QList<VarDef *> &vars)
{
    m_deferred << vars;
    // Set before the holds are counted: a hold that ends from here on finds records waiting.
    m_deferredWaiting = true;
    if (StalledThreadRunning() || m_holds.load() > 0)
        return;
    qDeleteAll(m_deferred);
    m_deferred.clear();
    m_deferredWaiting = false;
}

VarHandle::RecordHold::RecordHold()
{
    ++VarHandle::instance()->m_holds;
}

VarHandle::RecordHold::~RecordHold()
{
    VarHandle *engine = VarHandle::instance();
    // The last hold lets the GUI thread delete what it kept back.
    if (--engine->m_holds == 0 && engine->m_deferredWaiting.load())
        QMetaObject::invokeMethod(engine, &VarHandle::OnThreadFinished, Qt::QueuedConnection);
}

void VarHandle::OnThreadFinished()
{
    for (int i = m_stalledThreads.size() - 1; i >= 0; --i) {
        QThread *thread = m_stalledThreads.at(i);
        if (thread->isFinished()) {
            m_stalledThreads.removeAt(i);
            thread->deleteLater();
        }
    }
    if (m_thread && m_threadStalled && m_thread->isFinished())
        m_threadStalled = false;
    if (StalledThreadRunning())
        return;
    QMutexLocker locker(&m_mutex);
    if (m_holds.load() > 0)
        return;
    qDeleteAll(m_deferred);
    m_deferred.clear();
    m_deferredWaiting = false;
}

void VarHandle::HandleTimeout(QTimer *timer)
{
    QList<VarDef *> vars;
    {
        QMutexLocker locker(&m_timerMutex);
        const auto it = m_timers.constFind(timer);
        if (it == m_timers.constEnd())
            return;
        vars = it.value();
    }
    const quint64 round = m_roundsStarted.fetch_add(1) + 1;
    LinkManager::instance()->ReadList(vars, round);
    // The rounds of the one timer thread finish in order; a round of a thread left stalled
    // that ends late never takes the mark back.
    quint64 finished = m_roundsFinished.load(std::memory_order_acquire);
    while (finished < round
           && !m_roundsFinished.compare_exchange_weak(finished, round, std::memory_order_acq_rel)) {
    }
}
