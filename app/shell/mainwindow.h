#pragma once

#include "frmnavigator.h"
#include "frmtab.h"
#include "imainwindowhost.h"
#include "mcpscope.h"
#include "projectdata.h"
#include "udpserver.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <atomic>
#include <functional>

class AnaWorker;
class CustomDockWidget;
class FrmLog;
class FrmRecorder;
class FrmRTT;
class FrmSvd;
class FrmTrigger;
class MyFlowDesign;
class MyFlowRunner;
class MySelfUpdate;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QThread;
class QTimer;
class SampleBatch;

namespace Ui {
class MainWindow;
}

// The one top-level window. main creates it, stores it in g_mainWindow and runs Init; windows,
// the engine, the link layer and the MCP tools reach it only through IMainWindowHost.
//
// Its members are implemented by concern, one file each:
//   mainwindow.cpp           construction, layout, Init, title, language change, destructor
//   mainwindow_close.cpp     the close handling (user, host, system) and what a refused close restores
//   mainwindow_host.cpp      MCP start and settings, the embedded host's hooks, focus and handle watch
//   mainwindow_docks.cpp     creation of the data windows and their docks, the form getters
//   mainwindow_connect.cpp   connection state, connect, disconnect, failure drop
//   mainwindow_events.cpp    UI and model-file timers, custom events
//   mainwindow_values.cpp    variable and poll-list collection, value distribution
//   mainwindow_project.cpp   the project: new, open, load, save, close, recent entries
//   mainwindow_leave.cpp     saving before a project is left or the program ends, recovery files,
//                            refused projects, hand-overs held while the user is asked
//   mainwindow_language.cpp  language switch, recent list, file association, second-instance messages
//   mainwindow_actions.cpp   the menu and tool-bar actions, the settings dialogs they open
//   mainwindow_tickets.cpp   the ticket editor and runner
//   mainwindow_update.cpp    the update check
//
// GUI thread only, except AppendLog (any thread), IsConnected, GetDebugLibType and GetVarAddr.
class MainWindow : public QMainWindow, public IMainWindowHost
{
    Q_OBJECT

public:
    explicit MainWindow(bool embedded, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Second construction step: the analysis worker and its thread, the menu and navigator
    // wiring, the link manager, the recent-project entries, skin and font, the model-file check.
    void Init();

    // "orvane v1.5.0 <project path>".
    void UpdateWindowTitle() override;
    // The program name and version without the project.
    static QString BaseTitle();

    // Hands one message to the run log; nothing while there is none. Any thread.
    void AppendLog(int type, const QString &text);

    bool IsEmbedded() const { return m_embedded; }

    // --- IMainWindowHost --------------------------------------------------------------------
    QWidget *Widget() override { return this; }
    bool IsConnected() const override { return m_isConnected.load(std::memory_order_acquire); }
    int GetDebugLibType() const override { return m_debugLibType.load(std::memory_order_acquire); }
    quint32 GetVarAddr(const QString &name) const override;
    void ShowStatusMessage(const QString &text) override;
    FrmVarMap *GetFrmVarMap() override { return m_frmVarMap; }
    FrmVarReg *GetFrmVarReg() override { return m_frmVarReg; }
    FrmVarSet *GetFrmVarSet() override { return m_frmVarSet; }
    FrmCmd *GetFrmCmd() override { return m_frmCmd; }
    FrmMotor *GetFrmMotor() override { return m_frmMotor; }
    IRttWindowHost *GetFrmRTT() override { return m_rttHost; }
    QList<FrmVarView *> GetViewForms() const override { return m_viewForms; }
    QList<FrmVarPlot *> GetPlotForms() const override { return m_plotForms; }
    QList<FrmWriter *> GetWriterForms() const override { return m_writerForms; }
    MyWidget *FindForm(int formType, const QString &title) const override;
    void UpdateVarTabs(QList<VarDef *> &vars) override;
    void CollectVarTabs(QList<VarDef *> &custom, QList<VarDef *> &registers) override;
    QSharedPointer<IVarSource> ModelVarSource() override;
    void CollectPollVars(QList<VarDef *> &allVars, QList<VarDef *> &watched) override;
    void RefreshValueWindows() override;
    void ReloadValueWindows() override;
    void StartUiTimer() override;
    void StopUiTimer() override;
    QString GetProjPath() const override { return m_projPath; }
    bool CanSaveProject(QString *error) override;
    QString SaveProjAs(const QString &folder) override;
    void AddRecentProj() override;
    bool DoConnect() override;
    bool DoDisConnect() override;
    void EnableConsoleCapture() override;
    bool IsConsoleCapture() const override { return m_consoleCapture; }
    void SendConsoleCommand(const QByteArray &command) override;
    bool StartRecorder(const RecorderParam &param) override;
    bool GetRecorderBuffers(RecorderBufferInfo &info) override;
    CFlowRunner *GetFlowRunner() override;

    // --- Forms and docks (mainwindow_docks.cpp) ---------------------------------------------
    // The form of a type and its dock, on the main window (page -1) or a tab page, in the dock
    // area; null for an invalid type and for the register browser, which is a window of its own.
    CustomDockWidget *CreateDock(int type, const QString &title, int area, int page);
    // Asks for the name of a new value, curve, trigger, recorder or parameter window (a title
    // no such window bears) and creates it on the current page; null when cancelled.
    CustomDockWidget *CreateNewWindow(int type);
    void ShowFormDock(MyWidget *form, bool show, bool floating);
    // Shows or hides the form's dock; a form that changes page gets a new dock of the same title
    // on that page (the main window for a page that does not exist).
    void MoveFormToPage(MyWidget *form, bool show, bool floating, int page);
    // A page's check box changed, or the page goes (false).
    void OnPageChecked(QWidget *page, bool checked);
    void NotifyFormVisibility(int type, bool shown);
    // Posts EVENT_RTT_SHOW to the window, at most once a second.
    void NotifyRTTShow();
    // After a page left the tab widget: its windows go to the main window hidden; the others
    // take the index of their page.
    void SyncFormPages();
    // A value, curve, trigger, recorder or parameter window bears the title.
    bool IsWindowTitleUsed(const QString &title) const;
    FrmVarView *FindViewForm(const QString &title) const;
    FrmVarPlot *FindPlotForm(const QString &title) const;
    FrmTrigger *FindTriggerForm(const QString &title) const;
    FrmRecorder *FindRecorderForm(const QString &title) const;
    FrmWriter *FindWriterForm(const QString &title) const;
    FrmLog *GetFrmLog() const { return m_frmLog; }
    FrmSvd *GetFrmSvd() const { return m_frmSvd; }
    FrmTab *GetFrmTab() const { return m_frmTab; }
    FrmNavigator *GetNavigator() const { return m_frmNavigator; }
    QTabWidget *GetVarTabs() const { return m_varTabs; }

    // --- Connection (mainwindow_connect.cpp) ------------------------------------------------
    // Drops the link after a failure: the link reads as closed and the window as disconnected
    // at once, then the target work is stopped and drained (250 ms) and the link closed.
    void FailDisConnect();
    // Opens the link of the current link type and records the debug library found.
    bool OpenLink();
    // The connected or disconnected look of the actions and the status text; publishes the
    // change.
    void SetConnState(bool connected);
    void UpdateStatusLabel(bool connected);
    QString StatusText() const;
    // The reset-target action: asks, resets, restarts RTT.
    bool ResetTarget();

    // --- Timers (mainwindow_events.cpp) -----------------------------------------------------
    bool IsUiTimerRunning() const { return m_uiTimerId != 0; }
    bool IsCheckTimerRunning() const { return m_checkTimerId != 0; }
    AnaWorker *GetAnaWorker() const { return m_anaWorker; }
    // The model file changed on disk: reload it (asking first unless checkAxf), reconnecting
    // around the reload when connected.
    void OnModelFileChanged();
    QThread *GetAnaThread() const { return m_anaThread; }

    // --- Host services (mainwindow_host.cpp) ------------------------------------------------
    // Starts the service as the settings file says; an API key that cannot be stored there is
    // named in the run log at once and in a box by AnnounceUnsavedMcpKey.
    void StartMcpFromSettings();
    void AnnounceUnsavedMcpKey();
    void ApplyMcpAuthSettings();
    McpScope &GetMcpScope() { return m_mcpScope; }
    UDPServer &GetUdpServer() { return m_udpServer; }
    void ApplyHostAppearance(const QString &theme, const QString &language);
    void SetHostWindowId(WId id);
    // The bound port; 0 on failure.
    quint16 StartHostMcp(quint16 port, const QByteArray &nativeToken);
    QJsonObject BuildResourceContext() const;
    QString BuildResourceLabel() const;
    bool PublishResourceContext(uint releaseMask);
    void SetEmbeddedVisible(bool visible);
    bool ActivateForHost();
    void HostCloseRequest();
    void OnHostCloseResponse(const QString &decision);
    bool IsHostShutdown() const { return m_hostShutdown; }
    bool IsCloseRequestPending() const { return m_closeRequestPending; }

    // --- Close (mainwindow_close.cpp) -------------------------------------------------------
    // The system asks the program to end (a termination signal in normal mode): the window
    // closes as after a confirmed close, without the question; during a close of the user's
    // the question open is ended and that close goes on without its user.
    void SystemCloseRequest();
    // The window accepted its close: the program is ending.
    bool IsClosed() const { return m_closed; }
    // The status the program ends with: 0, or EXIT_NOT_SAVED when a close without a user could
    // not save the project (it went to a recovery file, if that could be written).
    int ExitCode() const { return m_exitCode; }
    static constexpr int EXIT_NOT_SAVED = 1;

    // --- Leaving a project (mainwindow_leave.cpp) ------------------------------------------
    // Saves the open project, as closing the program does, before another one is opened. When
    // the save fails the user chooses: save as, go on without saving, or stay (false).
    bool SaveBeforeLeaving();
    // Names the recovery files that a close without a user left and that were not named yet:
    // in a box (normal mode), the run log and the status bar.
    void AnnounceRecoveryFiles();
    // Says, in a box (normal mode) and the run log, that the settings file is not used and
    // why; nothing when it is.
    void AnnounceSettingsRefusal();

    // --- Language and second instance (mainwindow_language.cpp) -----------------------------
    void LoadLanguage(int language);
    int Language() const { return m_language; }

    // --- Project (mainwindow_project.cpp) ----------------------------------------------------
    // Each changes the window set or writes the file under the target-access gate; false
    // when the gate refused or the file failed (error, when given, says why).
    bool NewProj();
    bool CloseProj();
    bool LoadProj(const QString &path, QString *error = nullptr);
    bool SaveProj(const QString &path, QString *error = nullptr);
    // The project as the windows hold it now, and a read project put into the windows; the
    // latter false when the program is asked to end first (EndRequested), with the windows
    // put in place so far.
    void CollectProject(ProjectData &project) const;
    // The text a save writes; false with the reader's reason when the program would not open
    // it again.
    bool SaveableText(QByteArray &text, QString *error) const;
    bool ApplyProject(const ProjectData &project);
    // The program is asked to end (a termination request, seen or waiting to be): long work
    // stops at its next step.
    bool EndRequested() const;

    // --- Project and start-up entries -------------------------------------------------------
    bool OpenProj(const QString &path);
    bool OpenLastProj();
    bool SaveCurrentProj(bool notice);
    void RegisterFileType();
    void StartUpdateCheck(bool flag, bool manual);

    // --- Tickets and the update check (mainwindow_tickets.cpp, mainwindow_update.cpp) -------
    // The ticket editor, the ticket runner and the update check: made on first use, deleted
    // with the window.
    MyFlowDesign *FlowDesign();
    MyFlowRunner *FlowRunner();
    MySelfUpdate *SelfUpdate();
    // Stops a running ticket (the disconnect paths); nothing when none runs.
    void StopTicket();
    // The line goes to the command console while it is active; false otherwise.
    bool ExecConsoleCommand(const QString &command);
    // Hands the application font to the plots of every curve, trigger, recorder and RTT window.
    void UpdatePlotFonts();

    QMenu *SequenceMenu() const { return m_seqMenu; }
    QList<QAction *> RecentFileActions() const;
    Ui::MainWindow *Form() const { return ui; }

signals:
    void sigAnaData();
    void sigCheckAxf();
    void embeddedShutdownReady();
    // A host shutdown request whose disconnect did not drain: the window stays.
    void embeddedShutdownRefused();
    void embeddedCloseRequested();
    void embeddedWindowIdChanged();
    void embeddedResourceContextChanged(const QJsonObject &context);
    void embeddedResourceContextFailed(const QString &error);

public slots:
    void actionTriggered(QAction *action);
    void openRecentFile();
    void updateRecentFileActions() override;
    void RaiseWindow(int formType, const QString &title) override;
    void HideWindow(int type, const QString &title);
    void CloseWindow(int type, const QString &title);
    void ModiWindow(int type, const QString &oldTitle, const QString &newTitle);
    void NewWindow(int type);
    void receiveMessage(uchar sender, const QByteArray &message);
    void slotFlowDesign();
    void slotFlowRunner();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void customEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildStatusBar();
    void BuildLeftPanel();
    void BuildLogo();
    void BuildSequenceMenu();
    // The texts this window gives its own parts, in the current language (at construction and
    // on a language change).
    void RetranslateLeftPanel();
    void RetranslateSingleWindows();
    void RetranslateSequenceMenu();
    // The status bar's text; built again when the language changes.
    void ShowStatus(std::function<QString()> text);
    void DressDock(int type, CustomDockWidget *dock);
    // The page of that index (created when asked and missing), or the main window.
    QMainWindow *PageHost(int page, bool create);
    // A dock the user just opened, laid out on its shown page too small to be read, gets room:
    // half of the largest dock beside it in its area, or, where that is too small as well, a
    // floating window of a readable size over the main window.
    void GiveDockRoom(CustomDockWidget *dock);
    // Takes a value, curve, trigger, recorder or parameter window out of its list and the
    // navigator and marks its dock hidden; false when the list does not hold it.
    bool ForgetWindow(int type, MyWidget *form);
    // The project close's part of CloseWindow, for every window of the five lists at once, with
    // one notice to the engine: the docks on the main window itself go at once; the docks on
    // tab pages are returned, to go with their pages, so no page is laid out once per window.
    QList<QPointer<QWidget>> ForgetListWindows();
    int WindowCount(int type) const;
    // The form's dock is marked visible on a checked page (or on the main window).
    bool IsFormShown(const MyWidget *form) const;
    bool AnyRttWindowShown() const;
    void CreateSingleWindows();
    // A saved dock layout with the single windows named as the docks are: a layout saved while
    // they were named after their translated titles finds them again.
    QByteArray WithSingleWindowNames(const QByteArray &state) const;
    void StartCheckTimer();
    void StopCheckTimer();
    void CheckWindowId();
    // The connect action's look and the settings actions for the state.
    void ApplyConnLook(bool connected);
    // Why the RTT data window gets nothing over the link now connected; empty when it is fed.
    QString RttUnfedReason() const;
    // The connect action: connect or disconnect by its current text.
    void ConnectAction();
    void EditMcpSettings();
    // Action flows (mainwindow_actions.cpp).
    void NewProjAction();
    void OpenProjAction();
    void EditAppSettings();
    void EditBufferChannels();
    void DistributeValues(const SampleBatch &batch);
    // The value windows grey what was not read lately (linkUp), or every value (the link is
    // down); while connected at most every 250 ms.
    void ShowStaleValues(bool linkUp);
    // Connection steps (mainwindow_connect.cpp).
    void ClearDataWindows();
    void StopTargetWork();
    // FailDisConnect with a tray tip that says why, shown as soon as the drop is.
    void DropFailedLink(const QString &tipTitle, const QString &tipText);
    // Custom-event handlers (mainwindow_events.cpp).
    void OnRttShown();
    void SyncViewSetting(int type, VarDef *var);
    void ReadNow(const QStringList *names);
    void ShowDynRttWarning(const QString &text);
    // False when the program is asked to end before the form is in place.
    bool ApplyForm(const ProjectForm &form);
    // Lays the page in view out to the end now, before it is first painted (see the definition).
    void SettlePageInView();
    // Takes every entry equal to path out of the recent-project list.
    void RemoveRecentProj(const QString &path);
    // The save-as dialog and the save: the chosen name, or empty when cancelled or failed
    // (then with error set when error is given, else reported in a box).
    QString SaveProjAsAsked(const QString &folder, QString *error);
    // Leaving a project (mainwindow_leave.cpp).
    bool HasProjectToSave() const;
    // At a confirmed close: true when the window may close (saved, left unsaved by the user,
    // or, without a user, kept in a recovery file).
    bool SaveBeforeClosing();
    // A close without a user: the project is saved, else written to a recovery file.
    void SaveOrRecover();
    // After a failed save: save as, go on without saving (true), or stay (false).
    bool AskAfterFailedSave(QString error);
    // A name chosen by save as becomes the project's path (title, recent list, context).
    void AdoptProjPath(const QString &path);
    // A project that did not load: its reason in a box and in the run log.
    void ShowRefusedProject(const QString &path, const QString &error);
    // A command from a second start (receiveMessage's work).
    void HandleHandOver(const QByteArray &message);
    // Runs the waiting hand-overs unless the user is being asked something or the project
    // is changing; then they wait for that to end.
    void DrainHandOvers();
    // Holds hand-overs back for its lifetime; nests.
    class HandOverHold
    {
    public:
        explicit HandOverHold(MainWindow *window);
        ~HandOverHold();
        HandOverHold(const HandOverHold &) = delete;
        HandOverHold &operator=(const HandOverHold &) = delete;

    private:
        MainWindow *m_window;
    };

    // Embedded host state.
    const bool m_embedded;
    bool m_hostShutdown = false;
    bool m_closeRequestPending = false;
    bool m_windowIdChanged = false;
    bool m_embeddedVisible = false;
    WId m_hostWindowId = 0;
    QPointer<QWidget> m_lastFocusWidget;
    quint64 m_resourceEpoch = 1;
    QString m_projectContextId;
    QString m_deviceContextId;
    bool m_resourceContextFailed = false;

    Ui::MainWindow *ui = nullptr;
    int m_uiTimerId = 0;
    // When the value windows last looked for stale values (ShowStaleValues).
    QElapsedTimer m_staleShown;
    int m_checkTimerId = 0;
    QImage m_logoImage;
    QLabel *m_logoLabel = nullptr;
    QPushButton *m_foldButton = nullptr;
    QLabel *m_statusLabel = nullptr;
    std::function<QString()> m_statusText;
    AnaWorker *m_anaWorker = nullptr;
    QThread *m_anaThread = nullptr;

    // The navigator and the left-hand variable tabs.
    FrmNavigator *m_frmNavigator = nullptr;
    QSplitter *m_mainGroupSplitter = nullptr;
    QTabWidget *m_varTabs = nullptr;
    FrmVarMap *m_frmVarMap = nullptr;
    FrmVarReg *m_frmVarReg = nullptr;
    FrmVarSet *m_frmVarSet = nullptr;

    // The single data windows.
    FrmLog *m_frmLog = nullptr;
    FrmCmd *m_frmCmd = nullptr;
    FrmRTT *m_frmRTT = nullptr;
    IRttWindowHost *m_rttHost = nullptr;
    FrmMotor *m_frmMotor = nullptr;
    FrmSvd *m_frmSvd = nullptr;
    // The tab pages (the form's "mainTab").
    FrmTab *m_frmTab = nullptr;

    // The multiple data windows, in creation order.
    QList<FrmVarView *> m_viewForms;
    QList<FrmVarPlot *> m_plotForms;
    QList<FrmTrigger *> m_triggerForms;
    QList<FrmRecorder *> m_recorderForms;
    QList<FrmWriter *> m_writerForms;

    QString m_projPath;
    QString m_unsavedKeyNotice; // what AnnounceUnsavedMcpKey shows
    // Forms of a loaded project that this window cannot show; saved back as they were read.
    QList<ProjectForm> m_keptForms;
    // What the loaded project held beyond what its windows read (by form type and title),
    // and its sections this program does not read: saved back with them.
    QHash<QPair<int, QString>, std::shared_ptr<const ProjectFormExtras>> m_keptExtras;
    QList<ProjectKept> m_keptSections;
    std::atomic<bool> m_isConnected{false};
    QList<QAction *> m_recentFileActs;
    std::atomic<int> m_debugLibType{0};
    QMenu *m_seqMenu = nullptr;
    QTranslator m_translator;
    int m_language = 0;
    UDPServer m_udpServer;
    McpScope m_mcpScope;
    bool m_consoleCapture = false;
    MyFlowDesign *m_flowDesign = nullptr;
    MyFlowRunner *m_flowRunner = nullptr;
    MySelfUpdate *m_selfUpdate = nullptr;

    // Hand-overs from a second start that wait, and what holds them back.
    QList<QByteArray> m_pendingHandOvers;
    int m_handOverHolds = 0;
    QTimer *m_handOverTimer = nullptr;
    int m_exitCode = 0;

    // A close is being handled (its question or its waits run event loops).
    bool m_closing = false;
    // The close was asked for by the system, not the user.
    bool m_systemClose = false;
    bool m_closed = false;
    // Loads under way (LoadProj): a close the system asks for meanwhile waits for them to end.
    int m_loading = 0;
    // A load was ended before it was complete: what the windows hold is only part of a file,
    // which nothing may save over it or any other file at a close.
    bool m_projectIncomplete = false;
};
