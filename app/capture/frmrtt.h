#pragma once

#include "dynrttapplyresult.h"
#include "dynrttconfig.h"
#include "dynrttpage.h"
#include "irttwindowhost.h"
#include "mywidget.h"
#include "rttdatafield.h"
#include "varplotkit.h"

#include <graphparam.h>
#include <translations.h>
#include <xscrollparam.h>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class CRttEngineGuard;
class DynTableWidget;
class QGridLayout;
class QLabel;
class QPushButton;
class QSplitter;
class QTextBrowser;
class RTTVarView;
class VarDef;
struct RttVarRow;

// The RTT data window (FormType 5): the numeric data the firmware streams on one SEGGER RTT
// up channel, one table row (RTTVarView) and one curve (VarPlotKit) per data field of a
// record. Static RTT takes the record layout from the name of an up buffer ("JScope_" and
// pairs of type letter and size digit); dynamic RTT writes the variables to stream into the
// firmware's dynamic-RTT control block and takes the layout from that configuration. The
// engine decodes the channel with GetDynRttItems and hands the values back through
// DispatchRttSamples, which files them into the batch under the series names, stamped with
// the window's configuration generation; OnRttValues shows a batch only when every entry of
// the window's series carries the current generation.
//
// The generation: raised under the engine mutex by every change of what the analysis reads
// (every rebuild of the series, every reset of the fields, static and dynamic alike), so a
// batch entry of the current generation points at display records that still exist, and an
// entry of any other generation is never read. It starts at 1: an entry stamped 0 is the
// analysis's own (an engine variable of the same name), never one of the window's.
//
// Threads and locks. The window lives on the GUI thread. The analysis thread calls
// IsDynamicRtt, AppliedDynRttConfig, GetDynRttItems and DispatchRttSamples while it holds the
// engine mutex; these read the fields, the dynamic flag, the applied configuration, the
// display records and the generation (the batch keys are the records' names, so the names
// configuration is not read there). The GUI thread
// changes those only through CRttEngineGuard: the engine's timers stopped first, then the
// engine mutex. Lock order: engine timers stopped, then the engine mutex, then a display
// record's own mutex (VarDef). While it holds the engine mutex the window makes no link
// transfer, waits for nothing and shows no box: block reads and writes, the wait for RUNNING
// and the drain of channel 1 run before the mutex is taken; messages are recorded and shown
// once the mutex is released and the engine reloaded. Its link transfers take the access
// arbiter and the link mutex on their own (arbiter, then link mutex), never under the engine
// mutex. A caller must not hold the engine mutex around RefreshDataSymbols or the apply
// operations, since those transfer on the link and wait.
//
// Applies and channel detections do not nest: one that starts while another waits (the wait
// for RUNNING runs a local event loop) is refused.
class FrmRTT : public MyWidget, public IRttWindowHost
{
    Q_OBJECT

public:
    // Polls of the block's state while waiting for RUNNING (10 ms apart).
    static constexpr int RUNNING_POLLS = 200;
    // Blocks of the record view's document.
    static constexpr int RECORD_BLOCKS = 8000;

    explicit FrmRTT(QWidget *parent = nullptr);
    ~FrmRTT() override;

    // --- The shell's entries ---------------------------------------------------------------
    void CollectPollVars(QList<VarDef *> &vars, QList<VarDef *> &pollList);
    void OnRttValues(const SampleBatch &batch);
    void ClearData();
    void StartRttPlot();
    void SetRefreshEnabled(bool enabled);
    // Why the connected link cannot feed this window (shown below the table, and on the
    // dynamic-RTT button, which it disables); empty when it can, or when nothing is connected.
    void SetUnfedReason(const QString &reason);
    // Detects the channel after a connect, a target reset and on the refresh button: a
    // running dynamic configuration is adopted, a saved one started, else static RTT.
    void RefreshDataSymbols();
    void GetVarRows(QList<RttVarRow *> &rows) const;
    void SetVarRows(const QList<RttVarRow *> &rows);
    VarPlotKit *GetPlot() const { return rttPlot; }
    GraphParam GetGraphParam() const { return rttPlot->GetGraphParam(); }
    void SetGraphParam(const GraphParam &param) { rttPlot->SetGraphParam(param); }
    XScrollParam GetXScrollParam() const { return rttPlot->GetXScrollParam(); }
    void SetXScrollParam(const XScrollParam &param) { rttPlot->SetXScrollParam(param); }
    void LoadLanguage(enumLanguage language) { rttPlot->LoadLanguage(language); }
    void RetranslateUi() override;

    // --- Series ----------------------------------------------------------------------------
    // The display record of that name (exact match), null when none.
    VarDef *FindVarRow(const QString &name) const;
    // The saved row settings of that name, null when none.
    RttVarRow *FindRowSettings(const QString &name) const;
    const QList<VarDef *> &RttVars() const { return m_rttVars; }
    QString ChannelName() const { return m_channelName; }
    int ConfigGeneration() const { return m_generation; }
    // The series name of field i: channel name + ".data" + i.
    QString SeriesName(int index) const;
    // The key of field i in a batch: the configured name in dynamic mode, else the series name.
    QString SeriesKey(int index) const;
    // The record view's variable; "" when off.
    QString RecordVarName() const { return m_recordVarName; }
    void SetRecordVarName(const QString &name);
    void ShowRecordView(bool on);
    // Removes the table rows and the plot's curves.
    void ClearGraphs();

    // --- IRttWindowHost (analysis thread, engine mutex held) ------------------------------
    bool IsDynamicRtt() const override { return m_dynamicRtt; }
    const DynRttConfig &AppliedDynRttConfig() const override { return m_appliedConfig; }
    RttDataFields GetDynRttItems() const override { return m_datas; }
    void DispatchRttSamples(const QVector<VarValue> &values, SampleBatch &batch) override;

    // --- Dynamic RTT ----------------------------------------------------------------------
    // Stores and applies a configuration of these names with the saved check mode; shows its
    // outcome to the user (boxes and tray tips). True when it was stored for a later connect
    // or applied (also an empty list), false when it could not be written.
    bool ApplyDynamicRttConfig(const QStringList &names, int sampleDiv);
    // The same for callers that show nothing themselves (the MCP tools): stores the names,
    // the divider and the check mode, applies them or, for an empty list, stops dynamic RTT,
    // and reports in result; no box, no tray tip, on any way.
    bool ApplyDynamicRttQuiet(const QStringList &names, int sampleDiv, int crcMode,
                              DynRttApplyResult &result);
    // Stops dynamic RTT quietly: an empty list with the divider 1 and the saved check mode.
    bool StopDynamicRttQuiet(DynRttApplyResult &result);
    // Puts a configuration into use on the window's side (fields, series, generation).
    void UseDynamicRtt(const DynRttConfig &config);
    // The configuration last put into use; no items outside dynamic mode.
    DynRttConfig GetActiveDynRttConfig() const { return m_appliedConfig; }
    void AddRttVariables(const QStringList &names);
    void RemoveRttVariables(const QStringList &names);

    // The names configuration, saved with the project.
    QStringList GetVarNames() const { return m_dynNames; }
    // Replaces the names as they stand (no effect when equal).
    void SetDynRttNames(const QStringList &names);
    // The saved divider (0 taken as 1, above DynRttConfig::MAX_SAMPLE_DIV taken as that) and
    // check mode (1 for 1, else 0).
    void SetDynRttOptions(int sampleDiv, int crcMode);
    int GetDynSampleDiv() const { return m_dynSampleDiv; }
    int GetDynCrcMode() const { return m_dynCrcMode; }
    // Stores the pages; the names and type overrides follow the active page.
    void SetDynRttPages(const DynRttPages &pages, int activeIndex);
    DynRttPages GetDynRttPages() const { return m_pages; }
    int GetActivePage() const { return m_activePage; }
    QMap<QString, int> TypeOverrides() const { return m_typeOverrides; }
    // The configuration of the names with the saved divider and check mode and the type
    // overrides; names that do not resolve go to unusable (when given).
    DynRttConfig BuildDynRttConfig(const QStringList &names, QStringList *unusable = nullptr) const;

public slots:
    void on_btnRefresh_clicked();
    void on_btnDynamicRtt_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The outcome's message and tray tip, after the engine was released and reloaded.
    void ShowApplyOutcome(const DynRttApplyResult &result);
    bool ApplyCore(const QStringList &names, int sampleDiv, DynRttApplyResult &result);
    // The state the detection logs: "m_dynamicRtt=.. names=.. items=.. m_rttVars=.. m_datas=..".
    QString StateText() const;
    bool SyncRunningDynamicRtt();
    // Starts the saved configuration; forced is set when the firmware imposed its check mode.
    bool StartDynamicRtt(bool &forced);
    // Drains channel 1 (link), then under the mutex takes the configuration into use and
    // empties every trace of the old layout in the engine.
    void SwitchToConfig(CRttEngineGuard &guard, const DynRttConfig &config, bool clearParseState);
    void UseStaticRtt();

    // With the engine mutex held (CRttEngineGuard locked).
    void UseStaticRttLocked();
    void UseDynamicRttLocked(const DynRttConfig &config);
    void ResetChannelLocked();
    void RebuildRttGraphsLocked();
    void DeleteRecordsLocked();
    // The rest of a swap: the engine's RTT state and the channel's pending samples.
    void DropOldChannelDataLocked(bool clearParseState);
    void RaiseGeneration() { ++m_generation; }

    void MergeNamesIntoPage(const QStringList &names);
    void ClearPageSlots(const QStringList &names);
    // The page made from the configured names (10 slots).
    DynRttPage PageFromNames(const QStringList &names) const;
    void AppendRecord(const SampleBatch &batch);
    void OnGraphsRemoved(const QStringList &names);

    QGridLayout *gridLayout = nullptr;
    QSplitter *splitter_3 = nullptr;
    QSplitter *splitter_2 = nullptr;
    QSplitter *splitter = nullptr;
    VarPlotKit *rttPlot = nullptr;
    DynTableWidget *tableData = nullptr;
    RTTVarView *rttView = nullptr;
    QTextBrowser *editHis = nullptr;
    QLabel *labelNote = nullptr;
    QPushButton *btnDynamicRtt = nullptr;
    QPushButton *btnRefresh = nullptr;

    // Read by the analysis under the engine mutex; changed only through CRttEngineGuard.
    QString m_channelName;
    RttDataFields m_datas;
    bool m_dynamicRtt = false;
    DynRttConfig m_appliedConfig;
    QList<VarDef *> m_rttVars; // owned, one per field
    int m_generation = 1;

    QStringList m_dynNames;
    int m_dynSampleDiv = 1;
    int m_dynCrcMode = 0;
    DynRttPages m_pages;
    int m_activePage = 0;
    QMap<QString, int> m_typeOverrides;
    QString m_recordVarName;
    QList<RttVarRow *> m_rowSettings; // owned
    bool m_busy = false;
};
