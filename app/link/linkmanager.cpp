/*
 * Routes link operations of the program to one adaptor at a time, chosen by the link type in the
 * global settings. An operation creates a Use object, which picks the adaptor under the mutex and
 * counts itself as a user until it ends; the mutex is not held while the adaptor works. A changed
 * link type is noticed at the next selection, which closes the old adaptor unless it is in use or
 * the main window is connected. Variable addresses are resolved here too, by following pointers in
 * target memory.
 */
#include "linkmanager.h"

#include "dynrttconfig.h"
#include "globalparams.h"
#include "imainwindowhost.h"
#include "linkadaptor.h"
#include "linkadaptorfactory.h"
#include "linktype.h"
#include "probebackendchoice.h"
#include "rttcontrolblock.h"
#include "rwworker.h"
#include "vardef.h"
#include "viewerblock.h"

#include <QDebug>

namespace {
bool MainWindowConnected()
{
    IMainWindowHost *window = g_mainWindow;
    return window && window->IsConnected();
}
} // namespace

// One forwarded operation: selects the adaptor and keeps it from being swapped until the
// operation is over.
class LinkManager::Use
{
public:
    // With select false the current adaptor is taken as it is, possibly null, and no switch of
    // link type can happen. The count rises after the selection, so an operation does not block
    // its own switch, while a nested Use sees a count above 0 and keeps the adaptor of the outer
    // one.
    explicit Use(LinkManager *manager, bool select = true) : m_manager(manager)
    {
        QMutexLocker locker(&m_manager->m_mutex);
        m_adaptor = select ? m_manager->SelectLocked() : m_manager->m_current;
        ++m_manager->m_users;
    }
    ~Use()
    {
        QMutexLocker locker(&m_manager->m_mutex);
        --m_manager->m_users;
    }
    Use(const Use &) = delete;
    Use &operator=(const Use &) = delete;

    CLinkAdaptor *operator->() const { return m_adaptor; }
    explicit operator bool() const { return m_adaptor != nullptr; }
    CLinkAdaptor *get() const { return m_adaptor; }

private:
    LinkManager *m_manager;
    CLinkAdaptor *m_adaptor = nullptr;
};

LinkManager *LinkManager::instance()
{
    // The object is never deleted, so neither its destructor nor those of the adaptors it built
    // run at program exit.
    static LinkManager *manager = new LinkManager;
    return manager;
}

LinkManager::LinkManager()
{
    InstallProbeBackendChoice();
    for (int type = 0; type < LINK_TYPE_COUNT; ++type)
        m_built[type].reset(CreateLinkAdaptor(type));
}

LinkManager::~LinkManager() = default;

// The caller holds m_mutex. An installed adaptor takes precedence over the built one; the result
// is null for a type out of range or without either.
CLinkAdaptor *LinkManager::AdaptorLocked(int linkType) const
{
    if (linkType < 0 || linkType >= LINK_TYPE_COUNT)
        return nullptr;
    return m_installed[linkType] ? m_installed[linkType] : m_built[linkType].get();
}

CLinkAdaptor *LinkManager::Adaptor(int linkType) const
{
    QMutexLocker locker(&m_mutex);
    return AdaptorLocked(linkType);
}

void LinkManager::InstallAdaptor(int linkType, CLinkAdaptor *adaptor)
{
    if (linkType < 0 || linkType >= LINK_TYPE_COUNT)
        return;
    QMutexLocker locker(&m_mutex);
    // The comparison must come before the new pointer is stored, since AdaptorLocked would then
    // return the new adaptor and the replaced one would remain current.
    if (m_current && m_current == AdaptorLocked(linkType))
        m_current = nullptr;
    m_installed[linkType] = adaptor;
}

// The caller holds m_mutex. Returns the adaptor to use now, which may still be one of the previous
// type while a switch is deferred.
CLinkAdaptor *LinkManager::SelectLocked()
{
    const int type = g_globalParams.linkType;
    if (m_current && m_current->LinkType() == type)
        return m_current;
    if (m_current) {
        // Closing the adaptor under a running transfer, or under the open link of the main
        // window, would cut that transfer off; the new type waits for the link to close.
        if (m_users > 0 || MainWindowConnected()) {
            // Selection runs on each operation, so the type already reported is remembered to log
            // the warning once and not on every call.
            if (m_deferredType != type) {
                m_deferredType = type;
                qWarning().noquote() << QStringLiteral(
                    "link type %1 takes effect once the current link is closed").arg(type);
            }
            return m_current;
        }
        m_current->Close();
        m_current = nullptr;
    }
    // Forgetting the deferred type lets a later deferral to the same type be reported again.
    m_deferredType = -1;
    CLinkAdaptor *adaptor = AdaptorLocked(type);
    if (!adaptor)
        return nullptr;
    // Settings are handed over before the adaptor becomes current, because an Open may follow at
    // once and needs them.
    adaptor->SetParams(&g_globalParams);
    m_current = adaptor;
    return adaptor;
}

CLinkAdaptor *LinkManager::Current()
{
    // The returned pointer is not counted as a user, so a later selection may close this adaptor
    // while the caller still holds it.
    QMutexLocker locker(&m_mutex);
    return SelectLocked();
}

bool LinkManager::Open()
{
    Use link(this);
    if (!link || !link->Open())
        return false;
    // A session starts only after a successful open.
    link->StartSession();
    return true;
}

bool LinkManager::IsOpen()
{
    // Even this query selects, so asking after a change of link type can close the old adaptor and
    // answer for the new one.
    Use link(this);
    return link && link->IsOpen();
}

void LinkManager::CloseAll()
{
    static const int kOrder[] = {LINK_JLINK, LINK_ULINK, LINK_SERIAL, LINK_TCP_CLIENT,
                                 LINK_TCP_SERVER};
    // The pointers are collected under the mutex but closed after it is released, so a slow Close
    // does not block other callers. Adaptors that are not current are closed as well.
    QList<CLinkAdaptor *> adaptors;
    {
        QMutexLocker locker(&m_mutex);
        for (int type : kOrder) {
            if (CLinkAdaptor *adaptor = AdaptorLocked(type))
                adaptors << adaptor;
        }
        m_current = nullptr;
    }
    for (CLinkAdaptor *adaptor : qAsConst(adaptors))
        adaptor->Close();
}

QString LinkManager::Description()
{
    Use link(this);
    return link ? link->Description() : QString();
}

bool LinkManager::ResetTarget(QString *error)
{
    Use link(this);
    if (!link)
        return false;
    // The text is filled in only when this step fails; with no adaptor, or when ResetAndRun fails,
    // the caller's string keeps its content.
    if (!link->ResetTarget()) {
        if (error)
            *error = link->ResetError();
        return false;
    }
    return link->ResetAndRun();
}

void LinkManager::RTTStart()
{
    // RTT control acts on the current adaptor only: stopping RTT must not select, and so perhaps
    // close, a link as a side effect.
    Use link(this, false);
    if (link)
        link->RTTStart();
}

void LinkManager::RTTStop()
{
    Use link(this, false);
    if (link)
        link->RTTStop();
}

void LinkManager::FlushRttChannel1()
{
    Use link(this, false);
    if (link)
        link->FlushRttChannel1();
}

bool LinkManager::ReadMem(quint32 addr, int size, QByteArray &out)
{
    Use link(this);
    // A link marked as failing is refused before any transfer is tried.
    return link && !link->IsFailing() && link->CheckedRead(addr, size, out);
}

bool LinkManager::WriteMem(quint32 addr, int size, const QByteArray &data)
{
    Use link(this);
    return link && !link->IsFailing() && link->CheckedWrite(addr, size, data);
}

bool LinkManager::ReadVarRaw(VarDef *var, QByteArray &out)
{
    Use link(this);
    quint32 addr = 0;
    // The address is worked out anew for each read, so a pointer that moved on the target is
    // followed.
    if (!link || link->IsFailing() || !ResolveAddress(var, addr))
        return false;
    return link->CheckedRead(addr, int(var->length), out);
}

// Gives the address where the variable's data lies. A plain variable needs no target access; a
// pointer type costs one word read, and a pointer chain goes through RWWorker::WalkChain. On
// failure addr is left unchanged.
bool LinkManager::ResolveAddress(VarDef *var, quint32 &addr)
{
    if (!var)
        return false;
    Use link(this);
    if (!link)
        return false;
    CLinkAdaptor *adaptor = link.get();
    // A short reply counts as a failure, as ReadLe32 needs four bytes.
    const auto readWord = [adaptor](quint32 at, quint32 &word) {
        QByteArray bytes;
        if (!adaptor->CheckedRead(at, 4, bytes) || bytes.size() < 4)
            return false;
        word = ReadLe32(bytes, 0);
        return true;
    };

    const bool isPtr = var->IsPtr();
    quint32 result = var->addr;
    // The word stored at the variable is the address wanted: a pointer at 0x20000010 holding
    // 0x20000400 gives 0x20000400. A null pointer fails instead of leading to a read at address 0.
    if (!isPtr && var->IsPointerType()) {
        quint32 word = 0;
        if (!readWord(var->addr, word) || word == 0)
            return false;
        result = word;
    } else if (isPtr || var->PtrDepth() > 0) {
        // The offset count is bounded before the chain is walked, so an overlong chain fails
        // without touching the target.
        if (var->PtrOffsets().size() > RWWorker::MAX_CHAIN)
            return false;
        if (!RWWorker::WalkChain(var->addr, RWWorker::TrimChainOffsets(var), readWord, result))
            return false;
    }
    // When a variable that is not IsPtr leads to another address, only the caller gets the result
    // and the variable's stored address stays as it was.
    if (isPtr || result == var->addr) {
        var->effectiveAddr = result;
        var->resolved = true;
    }
    addr = result;
    return true;
}

void LinkManager::ReadList(const QList<VarDef *> &vars, quint64 round)
{
    Use link(this);
    if (link)
        link->ReadList(vars, round);
}

bool LinkManager::WriteVar(VarDef *var, const QString &value)
{
    Use link(this);
    return link && !link->IsFailing() && link->WriteVar(var, value);
}

int LinkManager::FindViewerBlock()
{
    Use link(this);
    // No adaptor gives 0 as well, so 0 alone does not show that a search took place.
    return link ? link->FindViewerBlock() : 0;
}

bool LinkManager::FindDynRttBlock()
{
    Use link(this);
    return link && link->findDynamicRttBlock();
}

bool LinkManager::HasDynRttBlock()
{
    Use link(this);
    return link && link->HasDynRttBlock();
}

bool LinkManager::IsDynRttActive()
{
    Use link(this);
    return link && link->IsDynRttActive();
}

bool LinkManager::ReadDynRttConfig(DynRttConfig &config)
{
    Use link(this);
    return link && link->ReadDynRttConfig(config);
}

bool LinkManager::WriteDynRttConfig(const DynRttConfig &config)
{
    Use link(this);
    return link && link->writeDynamicRttConfig(config);
}

bool LinkManager::WaitDynRttRunning(int tries, QString *failure)
{
    Use link(this);
    // Without an adaptor this returns false at once and leaves failure untouched.
    return link && link->waitDynamicRttRunning(tries, failure);
}

bool LinkManager::StopDynRtt()
{
    Use link(this);
    return link && link->StopDynRtt();
}

bool LinkManager::HaltDynRtt()
{
    Use link(this);
    return link && link->HaltDynRtt();
}

bool LinkManager::WriteTriggerConfig(quint32 timeBase, const QList<RecorderSlot> &entries)
{
    Use link(this);
    return link && link->WriteTriggerConfig(timeBase, entries);
}

bool LinkManager::WriteRecorderConfig(quint32 timeBase, const QList<RecorderSlot> &entries,
                                      const RecorderTrigger &trigger)
{
    Use link(this);
    return link && link->WriteRecorderConfig(timeBase, entries, trigger);
}

bool LinkManager::IsConnected()
{
    IMainWindowHost *window = g_mainWindow;
    // The answer rests on the debug library the main window reports, not on the adaptor's IsOpen,
    // so asking selects nothing; without a window it is 0 that gets compared.
    const int lib = window ? window->GetDebugLibType() : 0;
    return lib == DEBUG_LIB_RTT || lib == DEBUG_LIB_ORVANE;
}
