#pragma once

#include <QList>
#include <QSharedPointer>
#include <QString>

#include <atomic>

class CFlowRunner;
class FrmCmd;
class FrmMotor;
class FrmVarMap;
class FrmVarPlot;
class FrmVarReg;
class FrmVarSet;
class FrmVarView;
class FrmWriter;
class IRttWindowHost;
class IVarSource;
class MyWidget;
class QByteArray;
class QCustomEvent;
class QWidget;
class VarDef;
struct RecorderBufferInfo;
struct RecorderParam;

// The shell's services: what the engine, the link layer, the data windows and the MCP tools
// need of the main window. MainWindow implements it; nothing outside the shell names
// MainWindow or includes its header. The forms it hands out are owned by the main window and
// live as long as it does (the lists hold the windows in creation order). GUI thread only,
// except IsConnected, GetDebugLibType and GetVarAddr, which the timer and analysis threads
// read too.
class IMainWindowHost
{
public:
    virtual ~IMainWindowHost();

    // The window itself: receiver of the custom events posted to the main window and the
    // parent of message boxes.
    virtual QWidget *Widget() = 0;

    // The connected flag; read without a lock from the GUI and the analysis threads.
    virtual bool IsConnected() const = 0;
    // The DebugLibType stored by the last successful connect; 0 before the first.
    virtual int GetDebugLibType() const = 0;
    // Address of the engine's variable of that name; 0 when there is none. No target read.
    virtual quint32 GetVarAddr(const QString &name) const = 0;
    // Tells the user in the window's status bar, for a while, what became of what they did in a
    // window (a write a variable refused, say), where a focus change does not take it away.
    virtual void ShowStatusMessage(const QString &text) = 0;

    // The single forms; null for one that was not created.
    virtual FrmVarMap *GetFrmVarMap() = 0;
    virtual FrmVarReg *GetFrmVarReg() = 0;
    virtual FrmVarSet *GetFrmVarSet() = 0;
    virtual FrmCmd *GetFrmCmd() = 0;
    virtual FrmMotor *GetFrmMotor() = 0;
    // The RTT data window as the engine sees it; its own code reaches the FrmRTT behind it by
    // dynamic_cast.
    virtual IRttWindowHost *GetFrmRTT() = 0;

    // The value, curve and parameter windows, each list in the main window's order.
    virtual QList<FrmVarView *> GetViewForms() const = 0;
    virtual QList<FrmVarPlot *> GetPlotForms() const = 0;
    virtual QList<FrmWriter *> GetWriterForms() const = 0;
    // The data window of that FormType and window title; null when none.
    virtual MyWidget *FindForm(int formType, const QString &title) const = 0;

    // Appends the records of the user-defined and register-variable tabs, in that order; the
    // new records belong to the holder of the list. The model-file tab's variables, which
    // become records only when they are asked for, come from ModelVarSource.
    virtual void UpdateVarTabs(QList<VarDef *> &vars) = 0;
    // The same operation under the name the shell's own code uses.
    void CollectVars(QList<VarDef *> &vars) { UpdateVarTabs(vars); }
    // The same records, those of the user-defined tab and those of the register-variable tab
    // apart, for a list that puts the model-file variables between them.
    virtual void CollectVarTabs(QList<VarDef *> &custom, QList<VarDef *> &registers)
    {
        Q_UNUSED(registers);
        UpdateVarTabs(custom);
    }
    // A new source of the model-file tab's variables as they are now; null without that tab.
    virtual QSharedPointer<IVarSource> ModelVarSource() { return {}; }
    // Lets every active, visible watching form pick its records from allVars into watched.
    virtual void CollectPollVars(QList<VarDef *> &allVars, QList<VarDef *> &watched) = 0;
    virtual void RefreshValueWindows() = 0;
    virtual void ReloadValueWindows() = 0;
    virtual void StartUiTimer() = 0;
    virtual void StopUiTimer() = 0;

    virtual QString GetProjPath() const = 0;
    // Whether the project as it stands could be saved and opened again (what it holds, once
    // written, within the bounds of a project file); false with the bound it would break.
    virtual bool CanSaveProject(QString *error)
    {
        Q_UNUSED(error);
        return true;
    }
    // The folder of the project file with "/" separators and a trailing "/", then "tickets/";
    // "" without a project.
    QString GetTicketsDir() const;
    // The saved path; "" when the user cancels.
    virtual QString SaveProjAs(const QString &folder) = 0;
    virtual void UpdateWindowTitle() = 0;
    virtual void AddRecentProj() = 0;
    virtual void updateRecentFileActions() = 0;
    virtual void RaiseWindow(int formType, const QString &title) = 0;

    // The main window's sequence runner, which the user's own ticket runs use too; null
    // when the shell has none.
    virtual CFlowRunner *GetFlowRunner() { return nullptr; }

    // The connected flag afterwards.
    virtual bool DoConnect() = 0;
    // False when the link could not be drained.
    virtual bool DoDisConnect() = 0;
    // True at once when connected, else DoConnect.
    bool ConnectIfNeeded() { return IsConnected() || DoConnect(); }

    // Sets the console-capture flag for the rest of the run (later calls do nothing): the
    // console's RTT channel is then polled and fed whether or not its window is active.
    virtual void EnableConsoleCapture() = 0;
    // The same operation under the name the MCP tools use.
    void EnableRttLogCapture() { EnableConsoleCapture(); }
    virtual bool IsConsoleCapture() const = 0;
    // A command line from outside (the UDP command port): executed by the console when it is
    // active, else dropped.
    virtual void SendConsoleCommand(const QByteArray &command) = 0;

    // The recorder window's entry points: connects when needed and writes the settings into
    // the target's recorder block; lists the buffers that block offers. False on failure.
    virtual bool StartRecorder(const RecorderParam &param) = 0;
    virtual bool GetRecorderBuffers(RecorderBufferInfo &info) = 0;
};

// The program-wide pointer to the one main window. main sets it right after it creates
// MainWindow and clears it when the window is deleted; it is null before and after. Other
// threads (timer, analysis) read it, so it is kept in an atomic.
class MainWindowPointer
{
public:
    IMainWindowHost *get() const { return m_window.load(std::memory_order_acquire); }
    IMainWindowHost *operator->() const { return get(); }
    operator IMainWindowHost *() const { return get(); }
    MainWindowPointer &operator=(IMainWindowHost *window)
    {
        m_window.store(window, std::memory_order_release);
        return *this;
    }

private:
    std::atomic<IMainWindowHost *> m_window{nullptr};
};

extern MainWindowPointer g_mainWindow;

// Posts the event to the main window; without one the event (and an owned payload) is
// deleted.
void PostToMainWindow(QCustomEvent *event);

// True when there is a main window and its connected flag is set.
bool IsMainWindowConnected();
