#pragma once

#include "imainwindowhost.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>

class VarDef;

// A main window for tests: answers from fields the test sets, counts the calls the engine
// makes, and records the custom events it receives. Install() makes it g_mainWindow; the
// destructor clears g_mainWindow when it still points here.
class FakeMainWindow : public QWidget, public IMainWindowHost
{
public:
    struct ReceivedEvent
    {
        int type = 0;
        void *borrowed = nullptr; // a borrowed payload (VarDef*, SampleBatch*)
        QString text;             // an owned QString payload
        QStringList names;        // an owned QStringList payload
    };

    explicit FakeMainWindow(QWidget *parent = nullptr);
    ~FakeMainWindow() override;

    void Install();

    // State the test sets.
    bool connected = false;
    int debugLibType = 0;
    QHash<QString, quint32> varAddrs;
    IRttWindowHost *rttWindow = nullptr;
    QList<VarDef *> tabVars;  // UpdateVarTabs appends a copy of each (not owned here)
    QStringList pollNames;    // CollectPollVars picks these from the list of all variables
    int pollInterval = 10;
    QString projPath;
    QString saveAsResult;
    bool connectResult = true;
    bool disconnectResult = true;

    // What happened.
    QList<ReceivedEvent> events;
    int uiTimerStarts = 0;
    int uiTimerStops = 0;
    int refreshValueWindows = 0;
    int reloadValueWindows = 0;
    int connectCalls = 0;
    int disconnectCalls = 0;
    QList<QPair<int, QString>> raised;

    QWidget *Widget() override { return this; }
    bool IsConnected() const override { return connected; }
    int GetDebugLibType() const override { return debugLibType; }
    quint32 GetVarAddr(const QString &name) const override { return varAddrs.value(name); }
    FrmVarMap *GetFrmVarMap() override { return nullptr; }
    IRttWindowHost *GetFrmRTT() override { return rttWindow; }
    void UpdateVarTabs(QList<VarDef *> &vars) override;
    void CollectPollVars(QList<VarDef *> &allVars, QList<VarDef *> &watched) override;
    void RefreshValueWindows() override { ++refreshValueWindows; }
    void ReloadValueWindows() override { ++reloadValueWindows; }
    void StartUiTimer() override { ++uiTimerStarts; }
    void StopUiTimer() override { ++uiTimerStops; }
    QString GetProjPath() const override { return projPath; }
    QString SaveProjAs(const QString &) override { return saveAsResult; }
    void UpdateWindowTitle() override {}
    void AddRecentProj() override {}
    void updateRecentFileActions() override {}
    void RaiseWindow(int formType, const QString &title) override { raised.append({formType, title}); }
    bool DoConnect() override;
    bool DoDisConnect() override;

protected:
    void customEvent(QEvent *event) override;
};
