#pragma once

#include <QList>
#include <QString>

#include <atomic>

class FrmVarMap;
class IRttWindowHost;
class QCustomEvent;
class QWidget;
class VarDef;

// What the engine, the link layer and the variable windows need of the main window.
// MainWindow implements it; the engine's code never names MainWindow itself.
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

    virtual FrmVarMap *GetFrmVarMap() = 0;
    virtual IRttWindowHost *GetFrmRTT() = 0;

    // Appends the records of the user-defined, model-file and register-variable tabs, in that
    // order; the new records belong to the holder of the list.
    virtual void UpdateVarTabs(QList<VarDef *> &vars) = 0;
    // The same operation under the name the shell's own code uses.
    void CollectVars(QList<VarDef *> &vars) { UpdateVarTabs(vars); }
    // Lets every active, visible watching form pick its records from allVars into watched.
    virtual void CollectPollVars(QList<VarDef *> &allVars, QList<VarDef *> &watched) = 0;
    virtual void RefreshValueWindows() = 0;
    virtual void ReloadValueWindows() = 0;
    virtual void StartUiTimer() = 0;
    virtual void StopUiTimer() = 0;

    virtual QString GetProjPath() const = 0;
    // The saved path; "" when the user cancels.
    virtual QString SaveProjAs(const QString &folder) = 0;
    virtual void UpdateWindowTitle() = 0;
    virtual void AddRecentProj() = 0;
    virtual void updateRecentFileActions() = 0;
    virtual void RaiseWindow(int formType, const QString &title) = 0;

    // The connected flag afterwards.
    virtual bool DoConnect() = 0;
    // False when the link could not be drained.
    virtual bool DoDisConnect() = 0;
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
