/*
 * Boots the test firmware in the emulator and connects the engine to it over the TCP-client link,
 * directly or through a proxy. Boot parses the ELF, starts the emulator, installs the window and
 * connects; Watch then chooses what the engine reads. Both steer the engine through the callbacks
 * makeVars and collect, which have to be set before the Install or ReloadVars that follows. The
 * parsed infos live in the window, so the callbacks that use them must not outlast it.
 */
#include "firmwareenginewindow.h"

#include "ctypeclass.h"
#include "enumhandle.h"
#include "enumtable.h"
#include "faultproxy.h"
#include "globalparams.h"
#include "linkadaptor.h"
#include "linkmanager.h"
#include "linktype.h"
#include "modelvars.h"
#include "symreader.h"
#include "vardef.h"
#include "vartexts.h"
#include "varhandle.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace {

// The display type a watching window gives a record it picks: the one of its C type.
void ShowAsCType(VarDef *var, int interval)
{
    const QString type = CTypeShowType(var->originType);
    // A C type without a display type keeps the record's current one and sets just the interval.
    if (!type.isEmpty())
        var->SetShowType(type, QString::number(interval));
    else
        var->SetInterval(interval);
}

void ShowMembersAsCType(VarDef *var)
{
    for (VarDef *member : qAsConst(var->children)) {
        ShowAsCType(member, -1);
        // Recursion reaches the members of nested structures too.
        ShowMembersAsCType(member);
    }
}

} // namespace

FirmwareEngineWindow::FirmwareEngineWindow() = default;

FirmwareEngineWindow::~FirmwareEngineWindow()
{
    // The engine is shared, so it is cleaned only while this window is still the installed one;
    // otherwise the cleanup would hit another window's records.
    if (g_mainWindow.get() == this) {
        if (connected)
            DoDisConnect();
        // Replaced before ReloadVars, because the callback from Boot captures this window and its
        // m_infos.
        makeVars = [](QList<VarDef *> &) {};
        collect = nullptr;
        VarHandle *engine = VarHandle::instance();
        engine->ReloadVars();
        engine->ClearRttBuffers();
        engine->ClearDynRttState();
    }
    // Stopped last, after the link to it has been closed.
    m_qemu.Stop();
}

QString FirmwareEngineWindow::SkipReason()
{
    return CQemuTarget::MissingPrerequisites();
}

bool FirmwareEngineWindow::Boot(QString &error)
{
    const QString elf = CQemuTarget::DefaultFirmwareElf();
    EnumHandle enums;
    SymReader reader;
    // Fills m_infos, from which makeVars below builds the code-variable records.
    if (!reader.DoParse(elf, m_infos, &enums, &error))
        return false;
    g_enumHandle = EnumTableFrom(enums);
    if (!m_symbols.Load(elf, error) || !m_qemu.Start(elf, error))
        return false;

    quint16 port = m_qemu.Port();
    if (proxy) {
        if (!proxy->Start(QStringLiteral("127.0.0.1"), port, error))
            return false;
        // From here on the link is pointed at the proxy, which forwards to the emulator's port.
        port = proxy->Port();
    }
    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.remotePort = QString::number(port);
    VarHandle::instance();
    makeVars = [this](QList<VarDef *> &vars) { vars << RttChannelVars() << CollectModelVars(m_infos); };
    // Nothing is watched until Watch sets its own picks.
    collect = [](QList<VarDef *> &, QList<VarDef *> &) {};
    Install();
    if (!DoConnect()) {
        error = QStringLiteral("the TCP-client link did not connect\n") + m_qemu.Log();
        return false;
    }
    // The firmware starts when the link connects; its agent answers once it runs.
    const quint32 counter = SymbolAddr(QStringLiteral("g_cnt32"));
    QElapsedTimer timer;
    timer.start();
    QByteArray bytes;
    // Tries one word until the agent answers. The deadline is checked only after a failed try, so
    // a slow read can overrun WAIT_MS.
    while (!LinkManager::instance()->ReadMem(counter, 4, bytes) || bytes.size() != 4) {
        if (timer.elapsed() > WAIT_MS) {
            error = QStringLiteral("the agent does not answer over the link\n") + m_qemu.Log();
            return false;
        }
        // A link whose first transfers went unanswered (a busy machine boots the firmware
        // slowly) takes no more one-off transfers: the program drops it then, and the user
        // connects again, as this does.
        CLinkAdaptor *link = LinkManager::instance()->Current();
        if (link && link->IsFailing() && (!DoDisConnect() || !DoConnect())) {
            error = QStringLiteral("the TCP-client link did not connect again\n") + m_qemu.Log();
            return false;
        }
    }
    return true;
}

void FirmwareEngineWindow::Watch(const PollPicks &picks, const QStringList &withMembers)
{
    // Quiesce comes before ClearReceived, so that samples still in analysis are delivered first
    // and then forgotten, not counted towards the new picks.
    Quiesce();
    ClearReceived();
    // Picks and names are captured by value, since the callback stays set after this call returns.
    // A pick without a record is skipped silently.
    collect = [picks, withMembers](QList<VarDef *> &allVars, QList<VarDef *> &watched) {
        for (const auto &pick : picks) {
            VarDef *var = VarHandle::PickVar(allVars, pick.first);
            if (!var)
                continue;
            ShowAsCType(var, pick.second);
            if (withMembers.contains(pick.first))
                ShowMembersAsCType(var);
            watched << var;
        }
    };
    VarHandle::instance()->ReloadVars();
}

bool FirmwareEngineWindow::Quiesce()
{
    VarHandle *engine = VarHandle::instance();
    // Timers stop first, or new reads would keep adding samples while the delivery is awaited.
    // Without a connection there is nothing to wait for, and the result is true.
    engine->StopTimers();
    return !connected || DeliverRead(engine->GetViewVars(), WAIT_MS);
}

VarDef *FirmwareEngineWindow::Var(const QString &name) const
{
    return VarHandle::instance()->FindVar(name);
}

bool FirmwareEngineWindow::ReadValue(const QString &name, double &value)
{
    VarDef *var = Var(name);
    QByteArray raw;
    // A reply shorter than the record is refused, as decoding it would need bytes that are not
    // there; value then stays unchanged.
    if (!var || !LinkManager::instance()->ReadVarRaw(var, raw) || raw.size() < int(var->length))
        return false;
    value = var->RawToDouble(raw);
    return true;
}

CLinkAdaptor *FirmwareEngineWindow::Link() const
{
    return LinkManager::instance()->Current();
}

bool FirmwareEngineWindow::FeedChannel(int channel)
{
    CLinkAdaptor *link = Link();
    QByteArray bytes;
    if (!link || !link->RTTRead(channel, bytes))
        return false;
    // If the channel has no view record, the bytes read are dropped and the call still succeeds.
    if (VarDef *var = VarHandle::instance()->FindViewVar(RttChannelName(channel)))
        var->AppendSample(bytes);
    return true;
}

quint32 FirmwareEngineWindow::GetVarAddr(const QString &name) const
{
    // A hidden name answers 0 without asking the engine.
    return hiddenVars.contains(name) ? 0 : VarHandle::instance()->GetVarAddr(name);
}

quint32 FirmwareEngineWindow::SymbolAddr(const QString &name) const
{
    // Unaffected by hiddenVars, so a test can still find the address of a name it hides.
    return m_symbols.Address(name);
}
