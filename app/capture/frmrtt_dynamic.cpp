// FrmRTT: dynamic RTT (channel detection, applying configurations, pages, the dialog).
#include "frmrtt.h"

#include "dynrttblock.h"
#include "dynrttdlg.h"
#include "imainwindowhost.h"
#include "linkmanager.h"
#include "prompter.h"
#include "rttengineguard.h"
#include "rttvarview.h"
#include "traymessagedlg.h"
#include "vardef.h"
#include "varhandle.h"

#include <QDebug>
#include <QSet>

namespace {

// Channel name of dynamic mode. The series names are built on it, so field 2 is
// "rtt_channel1.data2", and DropOldChannelDataLocked looks the channel up in the engine by it.
const QString kDynChannel = QStringLiteral("rtt_channel1");
const QString kFirstPage = QStringLiteral("rttPage1");

// Any kind other than unsigned and real comes out as "Signed"; nothing is rejected here, which is
// why BuildDynRttConfig checks the range of an override before it calls this.
QString TypeTextOfKind(int kind)
{
    switch (kind) {
    case DynRttItem::KIND_UNSIGNED:
        return QStringLiteral("Unsigned");
    case DynRttItem::KIND_REAL:
        return QStringLiteral("Real");
    default:
        return QStringLiteral("Signed");
    }
}

// The debug library the main window found at connect (DebugLibType); 0 without a main window.
int ConnectedDebugLib()
{
    IMainWindowHost *window = g_mainWindow;
    return window ? window->GetDebugLibType() : 0;
}

// Marks the window busy for the length of an apply or a detection; they do not nest.
class BusyScope
{
public:
    // The flag is set without being looked at, so test it before making a scope: a second scope on
    // the same flag would clear it on leaving while the first operation still runs. The destructor
    // clears it on every return path.
    explicit BusyScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~BusyScope() { m_flag = false; }

private:
    bool &m_flag;
};

} // namespace

// --- Configurations from names ---------------------------------------------------------------

DynRttConfig FrmRTT::BuildDynRttConfig(const QStringList &names, QStringList *unusable) const
{
    // The divider and check mode come from the members, not from parameters, so a caller with new
    // options has to store them through SetDynRttOptions first, as ApplyCore does.
    DynRttConfig config;
    config.sampleDiv = m_dynSampleDiv;
    config.crcMode = m_dynCrcMode;
    QSet<QString> taken;
    // Items keep the order of the names. The limit counts usable, distinct items only: repeats and
    // names that do not resolve take up no place, and names after the limit are neither resolved
    // nor reported in unusable.
    for (const QString &name : names) {
        if (config.items.size() >= DynRttConfig::MAX_ITEMS)
            break;
        // A name given twice is streamed once: two series of one name would be one key.
        if (taken.contains(name))
            continue;
        DynRttItem item;
        if (!ResolveDynRttItem(name, &item, nullptr)) {
            if (unusable)
                *unusable << name;
            continue;
        }
        const auto override = m_typeOverrides.constFind(name);
        // An override that does not fit is passed over and the item stays in with its resolved
        // kind. Real needs a size of 4 or 8, so an item of size 2 marked as real keeps the kind
        // that ResolveDynRttItem gave it.
        if (override != m_typeOverrides.constEnd() && override.value() != item.kind) {
            const int kind = override.value();
            const bool realFits = item.size == 4 || item.size == 8;
            if (kind >= DynRttItem::KIND_UNSIGNED && kind <= DynRttItem::KIND_REAL
                && (kind != DynRttItem::KIND_REAL || realFits)) {
                item.kind = kind;
                item.showType = TypeTextOfKind(kind);
            }
        }
        config.AddItem(new DynRttItem(item));
        taken.insert(name);
    }
    return config;
}

// --- Channel detection ---------------------------------------------------------------------

QString FrmRTT::StateText() const
{
    return QStringLiteral("m_dynamicRtt=%1 names=%2 items=%3 m_rttVars=%4 m_datas=%5")
        .arg(m_dynamicRtt ? 1 : 0)
        .arg(m_dynNames.size())
        .arg(m_appliedConfig.items.size())
        .arg(m_rttVars.size())
        .arg(m_datas.size());
}

// Tries three ways in order, each taken when the one before returns false. SyncRunningDynamicRtt
// gives up when the target runs something other than the local names describe; StartDynamicRtt
// then writes the local configuration over it. Both have finished their engine guard, or not yet
// made one, when they return false.
void FrmRTT::RefreshDataSymbols()
{
    if (ConnectedDebugLib() < 1)
        return;
    if (m_busy) {
        qWarning().noquote() << tr("动态RTT: 上一次配置尚未完成，忽略通道刷新");
        return;
    }
    // Needed because the wait for RUNNING handles events: a click on the refresh or dynamic-RTT
    // button can arrive in the middle of this detection and must find the flag set.
    BusyScope busy(m_busy);
    qInfo().noquote() << tr("动态RTT: RefreshDataSymbols入口 ") + StateText();
    LinkManager *links = LinkManager::instance();
    if (links->FindDynRttBlock()) {
        qInfo().noquote() << tr("动态RTT: 下位机支持动态RTT（控制块地址已定位）");
        if (links->IsDynRttActive() && SyncRunningDynamicRtt())
            return;
        bool forced = false;
        if (StartDynamicRtt(forced)) {
            // StartDynamicRtt only reports the imposed mode through the flag, so the tip comes up
            // after its guard is finished and not under the engine mutex.
            if (forced)
                TrayMessageDlg::showTip(tr("动态RTT"),
                                        tr("下位机为无校验模式，已自动切换为无校验（数据完整性校验关闭）。"),
                                        TrayMessageDlg::TipWarning, true);
            return;
        }
    }
    UseStaticRtt();
}

// Adopts a running stream without writing to the target or waiting for it. The only false result
// is a proven difference between the local names and the target; a failed read does not count as
// one.
bool FrmRTT::SyncRunningDynamicRtt()
{
    qInfo().noquote() << tr("动态RTT: 下位机已在运行，SyncRunningDynamicRtt入口 ") + StateText();
    LinkManager *links = LinkManager::instance();
    DynRttConfig target;
    const bool targetRead = links->ReadDynRttConfig(target);
    // The local side is rebuilt from the names, so it carries the present addresses, type
    // overrides, divider and check mode. Without local names there is nothing to compare and the
    // target's configuration can be adopted.
    if (!m_dynNames.isEmpty() && targetRead && !BuildDynRttConfig(m_dynNames).SameAs(target)) {
        qInfo().noquote() << tr("动态RTT: 本地配置与下位机不一致（可能指针地址未解析），将重新下发");
        return false;
    }

    // The guard comes first so that the engine's timers are stopped, then the channel is drained
    // over the link, and only then is the mutex taken, because no link transfer may run under it.
    CRttEngineGuard guard;
    links->FlushRttChannel1();
    guard.Lock();
    RaiseGeneration();
    // The cached configuration is preferred since it already has its names; one read from the
    // target gets its names in the other branch, by address or from the local list.
    if (m_dynamicRtt && m_appliedConfig.IsValid()) {
        qInfo().noquote() << tr("动态RTT: 复用本地缓存配置，items=%1").arg(m_appliedConfig.items.size());
        m_channelName = kDynChannel;
        m_datas = DynRttTypeName(m_appliedConfig);
    } else if (targetRead) {
        m_dynamicRtt = true;
        m_appliedConfig = target;
        m_dynCrcMode = target.crcMode;
        if (m_dynNames.isEmpty()) {
            int found = 0;
            for (DynRttItem *item : qAsConst(m_appliedConfig.items)) {
                item->name = VarHandle::instance()->GetVarNameByAddr(item->addr);
                if (!item->name.isEmpty())
                    ++found;
                // An item without a known name still adds its empty entry, so name i keeps
                // belonging to item i. With three items of which the second is unknown, the list
                // has three entries and found is 2.
                m_dynNames << item->name;
            }
            if (found > 0)
                qInfo().noquote() << tr("动态RTT: %1 / %2 个变量名已通过地址反向查表解析")
                                         .arg(found)
                                         .arg(m_appliedConfig.items.size());
        } else {
            // Pairs by position, so the names must stand in the order of the items; the loop ends
            // at the shorter of the two lists.
            for (int i = 0; i < m_appliedConfig.items.size() && i < m_dynNames.size(); ++i)
                m_appliedConfig.items[i]->name = m_dynNames.at(i);
        }
        m_channelName = kDynChannel;
        m_datas = DynRttTypeName(m_appliedConfig);
    }
    RebuildRttGraphsLocked();
    // Has to follow the branches above, which set the channel name it searches for. The parse
    // state is kept because nothing was written to the target here.
    DropOldChannelDataLocked(false);
    qInfo().noquote() << tr("动态RTT: SyncRunningDynamicRtt完成 m_rttVars=%1 m_datas=%2")
                             .arg(m_rttVars.size())
                             .arg(m_datas.size());
    guard.Finish();
    return true;
}

// Returns true only once the target has reported RUNNING and the window decodes with the new
// configuration. Each failure leaves the window's fields as they were and lets the caller go on to
// static RTT.
bool FrmRTT::StartDynamicRtt(bool &forced)
{
    forced = false;
    if (m_dynNames.isEmpty() || !IsActive()) {
        qInfo().noquote() << tr("动态RTT: 下位机支持但未运行，项目中无保存的配置");
        return false;
    }
    qInfo().noquote() << tr("动态RTT: 下位机支持但未运行，检查项目保存的配置...");
    QStringList unusable;
    DynRttConfig local = BuildDynRttConfig(m_dynNames, &unusable);
    if (!local.IsValid()) {
        qWarning().noquote() << tr("动态RTT: 本地配置无效（%1项测点中有%2项无法解析）")
                                    .arg(m_dynNames.size())
                                    .arg(unusable.size());
        return false;
    }
    qInfo().noquote() << tr("动态RTT: 本地配置有效，%1项测点，分频=%2")
                             .arg(local.items.size())
                             .arg(local.sampleDiv);

    // The timers stay stopped from the write on, so no frame of the new layout is read
    // before the window decodes with it.
    CRttEngineGuard guard;
    LinkManager *links = LinkManager::instance();
    DynRttConfig target;
    if (links->ReadDynRttConfig(target) && target.SameAs(local)) {
        qInfo().noquote() << tr("动态RTT: 下位机配置与本地完全相同，仅需触发启动");
        if (!links->StopDynRtt()) {
            qWarning().noquote() << tr("动态RTT: 触发启动失败");
            guard.Finish();
            return false;
        }
    } else {
        qInfo().noquote() << tr("动态RTT: 下位机配置与本地有差异，需要完整下发");
        if (!links->WriteDynRttConfig(local)) {
            qWarning().noquote() << tr("动态RTT: 完整下发配置失败");
            guard.Finish();
            return false;
        }
    }
    // At 200 polls, 10 ms apart, this gives up after about 2 seconds. The engine's timers are
    // stopped all that time, but its mutex is free.
    if (!links->WaitDynRttRunning(RUNNING_POLLS)) {
        qWarning().noquote() << tr("动态RTT: 等待MCU进入RUNNING状态失败");
        guard.Finish();
        return false;
    }
    qInfo().noquote() << tr("动态RTT: 已自动启动成功，MCU已进入RUNNING状态，items=%1").arg(local.items.size());
    DynRttConfig readBack;
    // The decoder has to use the mode the firmware really runs, so this must come before
    // SwitchToConfig. With 1 configured and 0 read back, frames are decoded with 0, and
    // m_dynCrcMode becomes 0 too so that later configurations ask for that. If the read fails, the
    // configured mode stays.
    if (links->ReadDynRttConfig(readBack) && readBack.crcMode != local.crcMode) {
        qWarning().noquote() << tr("动态RTT: 下位机强制为无校验模式（配置crcMode=%1，实际=%2），已自动切换为无校验解析")
                                    .arg(local.crcMode)
                                    .arg(readBack.crcMode);
        local.crcMode = readBack.crcMode;
        m_dynCrcMode = readBack.crcMode;
        forced = true;
    }
    SwitchToConfig(guard, local, true);
    guard.Finish();
    return true;
}

// --- Putting a configuration into use ------------------------------------------------------

void FrmRTT::UseDynamicRtt(const DynRttConfig &config)
{
    // Changes the window's side only: unlike SwitchToConfig it neither drains the channel over the
    // link nor calls DropOldChannelDataLocked.
    CRttEngineGuard guard;
    guard.Lock();
    UseDynamicRttLocked(config);
    guard.Finish();
}

// The names are refilled from the items, so names that did not resolve leave the configuration
// here: "a", "bad", "b" becomes "a", "b". The channel is reset before its new name and fields are
// set, and the graphs are rebuilt after that because they need one record per new field.
void FrmRTT::UseDynamicRttLocked(const DynRttConfig &config)
{
    RaiseGeneration();
    m_dynamicRtt = true;
    m_appliedConfig = config;
    m_dynNames.clear();
    for (const DynRttItem *item : config.items)
        m_dynNames << item->name;
    ResetChannelLocked();
    m_channelName = kDynChannel;
    m_datas = DynRttTypeName(config);
    VarHandle::instance()->ClearRttBuffers();
    RebuildRttGraphsLocked();
    // Only the first configuration makes a page. Existing pages are left to the callers, which
    // update them through MergeNamesIntoPage and ClearPageSlots.
    if (m_pages.isEmpty()) {
        m_pages << PageFromNames(m_dynNames);
        m_activePage = 0;
    }
}

// The guard must come in with the timers stopped and the mutex not held, since the drain is a link
// transfer. It goes back unlocked but not finished, so the caller still has to call Finish.
void FrmRTT::SwitchToConfig(CRttEngineGuard &guard, const DynRttConfig &config, bool clearParseState)
{
    // Frames of the old layout still in the target's ring go before the layout changes.
    LinkManager::instance()->FlushRttChannel1();
    guard.Lock();
    UseDynamicRttLocked(config);
    DropOldChannelDataLocked(clearParseState);
    guard.Unlock();
}

// Call it after m_channelName is set, because the pending samples are looked up under that name;
// when the engine has no such variable that step is left out.
void FrmRTT::DropOldChannelDataLocked(bool clearParseState)
{
    VarHandle *engine = VarHandle::instance();
    if (clearParseState)
        engine->ClearDynRttState();
    engine->ClearRttBuffers();
    // Samples read before the change and not analysed yet are of the old layout.
    if (VarDef *channel = engine->FindViewVar(m_channelName)) {
        QList<QByteArray> stale;
        channel->SwapHistory(stale);
    }
}

DynRttPage FrmRTT::PageFromNames(const QStringList &names) const
{
    DynRttPage page = DynRttPage::Empty(kFirstPage);
    // Names past the last slot stay out of the page but remain in m_dynNames: of 12 names, 10 fill
    // the slots.
    for (int i = 0; i < names.size() && i < DynRttPage::SLOT_COUNT; ++i)
        page.names[i] = names.at(i);
    return page;
}

// --- Applying ------------------------------------------------------------------------------

bool FrmRTT::ApplyDynamicRttConfig(const QStringList &names, int sampleDiv)
{
    DynRttApplyResult result;
    const bool ok = ApplyCore(names, sampleDiv, result);
    // Shown after ApplyCore has returned, so the guard is finished and the busy flag cleared
    // before a box can open.
    ShowApplyOutcome(result);
    return ok;
}

bool FrmRTT::ApplyDynamicRttQuiet(const QStringList &names, int sampleDiv, int crcMode,
                                  DynRttApplyResult &result)
{
    result = DynRttApplyResult();
    // Tested here as well as in ApplyCore, because SetDynRttOptions would otherwise change the
    // divider and check mode under an apply that is still waiting.
    if (m_busy) {
        result.outcome = DynRttApplyResult::Busy;
        return false;
    }
    SetDynRttOptions(sampleDiv, crcMode);
    return ApplyCore(names, m_dynSampleDiv, result);
}

bool FrmRTT::StopDynamicRttQuiet(DynRttApplyResult &result)
{
    // Without a connection the outcome is Saved rather than Stopped, as ApplyCore then returns
    // before it reaches the target.
    return ApplyDynamicRttQuiet(QStringList(), 1, m_dynCrcMode, result);
}

// Names and options are stored right after the busy test, before anything can fail, so every
// outcome except Busy leaves them ready for a later connect. True is returned for Saved, Applied
// and Stopped.
bool FrmRTT::ApplyCore(const QStringList &names, int sampleDiv, DynRttApplyResult &result)
{
    result = DynRttApplyResult();
    if (m_busy) {
        qWarning().noquote() << tr("动态RTT: 上一次配置尚未完成，本次配置未下发");
        result.outcome = DynRttApplyResult::Busy;
        return false;
    }
    BusyScope busy(m_busy);
    // From here on work with m_dynNames: the dialog passes that very member as names, and
    // UseDynamicRttLocked clears and refills it during the apply.
    m_dynNames = names;
    SetDynRttOptions(sampleDiv, m_dynCrcMode);
    // Recorded before the firmware's answer can replace m_dynCrcMode, so a caller can compare what
    // was asked for with what result.config holds.
    result.requestedCrcMode = m_dynCrcMode;

    if (!IsMainWindowConnected()) {
        qInfo().noquote() << tr("动态RTT: 未连接，保存%1项配置，清理旧状态（m_dynamicRtt=%2, items=%3, m_rttVars=%4, m_datas=%5）")
                                 .arg(names.size())
                                 .arg(m_dynamicRtt ? 1 : 0)
                                 .arg(m_appliedConfig.items.size())
                                 .arg(m_rttVars.size())
                                 .arg(m_datas.size());
        // The reset and the deletion share one hold of the mutex: the analysis never sees fields
        // whose records are gone, and batches already filed carry an older generation, so
        // OnRttValues does not touch the deleted records.
        CRttEngineGuard guard;
        guard.Lock();
        m_dynamicRtt = false;
        m_appliedConfig = DynRttConfig();
        ResetChannelLocked();
        DeleteRecordsLocked();
        guard.Finish();
        result.outcome = DynRttApplyResult::Saved;
        return true;
    }

    LinkManager *links = LinkManager::instance();
    if (!links->FindDynRttBlock()) {
        result.outcome = DynRttApplyResult::NoBlock;
        return false;
    }

    // From this point every return has to call Finish first, or the engine is not taken up again
    // in the intended order.
    CRttEngineGuard guard;
    DynRttConfig config = BuildDynRttConfig(m_dynNames, &result.invalidNames);
    const bool valid = config.IsValid();
    // Two cases go on from here: a usable configuration, and an empty list, which is the request
    // to stop. Names of which none can be used end here with nothing written.
    if (!valid && !m_dynNames.isEmpty()) {
        guard.Finish();
        result.outcome = DynRttApplyResult::NoUsableVariable;
        return false;
    }
    // No names: the stream is ended the way the block defines it. An empty configuration
    // written and applied would be judged by the firmware and leave the block in its error
    // state (no items).
    const auto write = [&]() { return m_dynNames.isEmpty() ? links->HaltDynRtt() : links->WriteDynRttConfig(config); };
    bool written = write();
    // One more try, and only while the link is still up; after a lost connection it would be
    // pointless.
    if (!written && IsMainWindowConnected())
        written = write();
    if (!written) {
        guard.Finish();
        result.outcome = DynRttApplyResult::WriteFailed;
        return false;
    }

    if (valid) {
        // Unlike in StartDynamicRtt, a timeout is no failure here: the configuration has been
        // written, so the window takes it into use and the outcome is Applied, with running and
        // notRunning telling the caller about the wait.
        result.running = links->WaitDynRttRunning(RUNNING_POLLS, &result.notRunning);
        if (!result.running)
            qWarning().noquote() << tr("动态RTT: 等待MCU进入RUNNING状态超时，旧格式数据可能未完全清除");
        DynRttConfig readBack;
        if (links->ReadDynRttConfig(readBack) && readBack.crcMode != config.crcMode) {
            qWarning().noquote() << tr("动态RTT: 下位机强制为无校验模式（配置crcMode=%1，实际=%2），已自动切换为无校验解析")
                                        .arg(config.crcMode)
                                        .arg(readBack.crcMode);
            config.crcMode = readBack.crcMode;
            m_dynCrcMode = readBack.crcMode;
            result.crcForced = true;
        }
        SwitchToConfig(guard, config, true);
        guard.Finish();
        StartRttPlot();
        // Read after the switch, so it includes an imposed check mode. The mutex is not needed for
        // this read because only the GUI thread changes the applied configuration.
        result.config = m_appliedConfig;
        result.outcome = DynRttApplyResult::Applied;
        return true;
    }

    // An empty list was written: back to static RTT.
    guard.Lock();
    m_dynamicRtt = false;
    m_appliedConfig = DynRttConfig();
    m_dynSampleDiv = 1;
    // The active page is emptied too, keeping its title; otherwise accepting the dialog unchanged
    // would bring the stopped names back through SetDynRttPages. Other pages keep their names.
    if (m_activePage >= 0 && m_activePage < m_pages.size())
        m_pages[m_activePage] = DynRttPage::Empty(m_pages.at(m_activePage).title);
    ResetChannelLocked();
    DeleteRecordsLocked();
    ClearGraphs();
    ClearData();
    UseStaticRttLocked();
    DropOldChannelDataLocked(true);
    guard.Finish();
    result.outcome = DynRttApplyResult::Stopped;
    return true;
}

// One Applied result can show both the tip and the list of ignored names. A target that did not
// reach RUNNING is not shown here, only logged by ApplyCore and kept in the result.
void FrmRTT::ShowApplyOutcome(const DynRttApplyResult &result)
{
    switch (result.outcome) {
    case DynRttApplyResult::Saved:
        TrayMessageDlg::showTip(tr("提示"), tr("动态RTT配置已保存，启动连接后将自动下发。"),
                                TrayMessageDlg::TipInformation, true);
        return;
    case DynRttApplyResult::NoBlock:
        Prompter().Warning(this, tr("提示"), tr("未检测到动态RTT控制块。\n配置信息已保存，下次连接成功后可重新下发。"));
        return;
    case DynRttApplyResult::NoUsableVariable:
        Prompter().Warning(this, tr("提示"), tr("没有可用的动态RTT变量。\n配置信息已保存，请检查变量是否有效。"));
        return;
    case DynRttApplyResult::WriteFailed:
        Prompter().Warning(this, tr("提示"), tr("动态RTT配置下发失败。\n配置信息已保存，下次连接成功后可重新下发。"));
        return;
    case DynRttApplyResult::Applied:
        if (result.crcForced)
            TrayMessageDlg::showTip(tr("动态RTT"),
                                    tr("下位机为无校验模式，已自动切换为无校验（数据完整性校验关闭）。"),
                                    TrayMessageDlg::TipWarning, true);
        if (!result.invalidNames.isEmpty())
            Prompter().Information(this, tr("提示"),
                                   tr("以下变量无效或不支持，已忽略：\n%1").arg(result.invalidNames.join(QLatin1Char('\n'))));
        return;
    case DynRttApplyResult::Stopped:
    case DynRttApplyResult::Busy:
        return;
    }
}

// --- Adding and removing variables ---------------------------------------------------------

void FrmRTT::AddRttVariables(const QStringList &names)
{
    QStringList duplicates;
    QStringList toAdd;
    for (const QString &name : names) {
        // Resolving with null outputs serves purely as a test; empty and unusable names are left
        // out without a message.
        if (name.isEmpty() || !ResolveDynRttItem(name, nullptr, nullptr))
            continue;
        if (m_dynNames.contains(name)) {
            if (!duplicates.contains(name))
                duplicates << name;
        } else if (!toAdd.contains(name)) {
            toAdd << name;
        }
    }
    if (!duplicates.isEmpty())
        Prompter().Information(this, tr("提示"),
                               tr("以下变量已存在，未重复添加：\n%1").arg(duplicates.join(QLatin1Char('\n'))));
    if (toAdd.isEmpty())
        return;
    // All or nothing: when the new names do not all fit, none is added.
    if (m_dynNames.size() + toAdd.size() > DynRttConfig::MAX_ITEMS) {
        Prompter().Warning(this, tr("提示"),
                           tr("动态RTT最多支持%1个变量，当前已有%2个，无法再添加%3个。")
                               .arg(DynRttConfig::MAX_ITEMS)
                               .arg(m_dynNames.size())
                               .arg(toAdd.size()));
        return;
    }
    // A copy is needed because the apply replaces m_dynNames. The names really added are found by
    // comparing afterwards, since a name can still drop out when the configuration is built.
    const QStringList before = m_dynNames;
    if (!ApplyDynamicRttConfig(before + toAdd, m_dynSampleDiv))
        return;
    QStringList added;
    for (const QString &name : qAsConst(m_dynNames)) {
        if (!before.contains(name))
            added << name;
    }
    MergeNamesIntoPage(added);
}

void FrmRTT::RemoveRttVariables(const QStringList &names)
{
    QStringList remaining = m_dynNames;
    bool removed = false;
    for (const QString &name : names)
        removed = remaining.removeAll(name) > 0 || removed;
    if (!removed)
        return;
    const QStringList before = m_dynNames;
    if (!ApplyDynamicRttConfig(remaining, m_dynSampleDiv))
        return;
    // Compares the lists before and after instead of using the names passed in, so names that the
    // apply dropped as unusable are cleared from the page as well.
    QStringList gone;
    for (const QString &name : before) {
        if (!m_dynNames.contains(name) && !gone.contains(name))
            gone << name;
    }
    ClearPageSlots(gone);
}

void FrmRTT::MergeNamesIntoPage(const QStringList &names)
{
    // Reached after an apply without a connection, which makes no page. When connected,
    // UseDynamicRttLocked has already made one, and the loop below skips the names it holds.
    if (m_pages.isEmpty()) {
        m_pages << PageFromNames(m_dynNames);
        m_activePage = 0;
        return;
    }
    if (m_activePage < 0 || m_activePage >= m_pages.size())
        return;
    DynRttPage &page = m_pages[m_activePage];
    for (const QString &name : names) {
        if (name.isEmpty() || page.names.contains(name))
            continue;
        // Finds cleared and never filled slots alike, as QString treats null and empty strings as
        // equal.
        const int free = page.names.indexOf(QString());
        if (free >= 0) {
            page.names[free] = name;
            // The enabled and types lists may be shorter than the names. With 2 enabled entries
            // and slot 4 free, three are appended so that index 4 exists.
            while (page.enabled.size() <= free)
                page.enabled << true;
            while (page.types.size() <= free)
                page.types << DynRttPage::TYPE_NONE;
            page.enabled[free] = true;
            // Resets the type so that the new name does not take over an override meant for the
            // slot's former variable.
            page.types[free] = DynRttPage::TYPE_NONE;
        } else if (page.names.size() < DynRttPage::SLOT_COUNT) {
            page.names << name;
        }
    }
    while (page.names.size() < DynRttPage::SLOT_COUNT)
        page.names << QString();
    while (page.enabled.size() < page.names.size())
        page.enabled << true;
    while (page.types.size() < page.names.size())
        page.types << DynRttPage::TYPE_NONE;
}

// Slots are emptied in place, not removed, so the other variables keep their positions: "a", "b",
// "c" without "b" is "a", empty, "c", and the next merge fills the gap.
void FrmRTT::ClearPageSlots(const QStringList &names)
{
    if (m_activePage < 0 || m_activePage >= m_pages.size())
        return;
    DynRttPage &page = m_pages[m_activePage];
    for (int i = 0; i < page.names.size(); ++i) {
        if (page.names.at(i).isEmpty() || !names.contains(page.names.at(i)))
            continue;
        page.names[i].clear();
        if (i < page.enabled.size())
            page.enabled[i] = true;
        if (i < page.types.size())
            page.types[i] = DynRttPage::TYPE_NONE;
    }
}

// --- The names configuration ----------------------------------------------------------------

void FrmRTT::SetDynRttNames(const QStringList &names)
{
    if (names != m_dynNames)
        m_dynNames = names;
}

void FrmRTT::SetDynRttOptions(int sampleDiv, int crcMode)
{
    if (sampleDiv > DynRttConfig::MAX_SAMPLE_DIV) {
        qWarning().noquote() << tr("动态RTT: 分频系数%1超出控制块范围，按%2下发")
                                    .arg(sampleDiv)
                                    .arg(DynRttConfig::MAX_SAMPLE_DIV);
        sampleDiv = DynRttConfig::MAX_SAMPLE_DIV;
    }
    // Bounded here so that BuildDynRttConfig can use the member as it stands. Zero and negative
    // dividers become 1 without a log entry.
    m_dynSampleDiv = sampleDiv < 1 ? 1 : sampleDiv;
    m_dynCrcMode = crcMode == 1 ? 1 : 0;
}

// An index outside the pages falls back to 0. The old names and overrides are cleared first, so an
// empty page list leaves neither.
void FrmRTT::SetDynRttPages(const DynRttPages &pages, int activeIndex)
{
    m_pages = pages;
    m_activePage = activeIndex >= 0 && activeIndex < m_pages.size() ? activeIndex : 0;
    m_typeOverrides.clear();
    m_dynNames.clear();
    if (m_pages.isEmpty())
        return;
    const DynRttPage &page = m_pages.at(m_activePage);
    for (int i = 0; i < page.names.size(); ++i) {
        const QString &name = page.names.at(i);
        if (name.isEmpty())
            continue;
        const int type = i < page.types.size() ? page.types.at(i) : DynRttPage::TYPE_NONE;
        // Overrides are taken from disabled slots too, while only enabled names are streamed. If a
        // name fills two slots, its place comes from the first enabled one and its type from the
        // last that has one set.
        if (type != DynRttPage::TYPE_NONE)
            m_typeOverrides.insert(name, type);
        const bool enabled = i < page.enabled.size() ? page.enabled.at(i) : true;
        if (enabled && !m_dynNames.contains(name))
            m_dynNames << name;
    }
}

// --- The configuration dialog ----------------------------------------------------------------

void FrmRTT::on_btnDynamicRtt_clicked()
{
    DynRttDlg dialog(this);
    dialog.SetPages(m_pages, m_activePage);
    dialog.SetSampleDiv(m_dynSampleDiv);
    dialog.SetCheckMode(m_dynCrcMode);
    // Shared by saving inside the dialog and by accepting it. Saving stores the pages and options
    // without applying them, and they stay stored even if the dialog is then cancelled.
    const auto takeOver = [this, &dialog] {
        SetDynRttPages(dialog.GetPages(), dialog.CurrentPageIndex());
        SetDynRttOptions(dialog.SampleDiv(), dialog.CheckMode());
    };
    connect(&dialog, &DynRttDlg::saveRequested, this, takeOver);
    if (Prompter().Exec(&dialog) != QDialog::Accepted)
        return;
    takeOver();
    // Also runs when the page has no enabled name; the empty list then stops dynamic RTT.
    ApplyDynamicRttConfig(m_dynNames, m_dynSampleDiv);
}
