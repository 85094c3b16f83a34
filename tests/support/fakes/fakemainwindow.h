#pragma once

#include "imainwindowhost.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QStringList>
#include <QWidget>

#include <functional>

class VarDef;

// A main window for tests: answers from fields the test sets, counts and records the calls
// that the engine, the windows and the tools make, and records the custom events it
// receives. Install() makes it g_mainWindow; the destructor clears g_mainWindow when it still
// points here. The forms a test hands it stay the test's own.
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
    FrmVarMap *frmVarMap = nullptr;
    FrmVarReg *frmVarReg = nullptr;
    FrmVarSet *frmVarSet = nullptr;
    FrmCmd *frmCmd = nullptr;
    FrmMotor *frmMotor = nullptr;
    QList<FrmVarView *> viewForms;
    QList<FrmVarPlot *> plotForms;
    QList<FrmWriter *> writerForms;
    // FindForm answers from this map of (FormType, title).
    QMap<QPair<int, QString>, MyWidget *> forms;
    QList<VarDef *> tabVars;  // UpdateVarTabs appends a copy of each (not owned here)
    QStringList pollNames;    // CollectPollVars picks these from the list of all variables
    int pollInterval = 10;
    QString projPath;
    QString saveAsResult;
    CFlowRunner *flowRunner = nullptr; // GetFlowRunner answers it
    bool connectResult = true;
    bool disconnectResult = true;
    // The recorder entry points; without a hook they answer false.
    std::function<bool(const RecorderParam &)> startRecorder;
    std::function<bool(RecorderBufferInfo &)> getRecorderBuffers;

    // What happened.
    QList<ReceivedEvent> events;
    int uiTimerStarts = 0;
    int uiTimerStops = 0;
    int refreshValueWindows = 0;
    int reloadValueWindows = 0;
    int connectCalls = 0;
    int disconnectCalls = 0;
    QList<QPair<int, QString>> raised;
    QStringList saveAsFolders;
    int windowTitleUpdates = 0;
    int recentProjAdds = 0;
    int recentMenuUpdates = 0;
    bool consoleCapture = false;
    int consoleCaptureCalls = 0;
    QList<QByteArray> consoleCommands;
    QStringList statusMessages;   // ShowStatusMessage, in order
    int recorderStarts = 0;
    int recorderBufferQueries = 0;

    QWidget *Widget() override { return this; }
    bool IsConnected() const override { return connected; }
    int GetDebugLibType() const override { return debugLibType; }
    quint32 GetVarAddr(const QString &name) const override { return varAddrs.value(name); }
    void ShowStatusMessage(const QString &text) override { statusMessages.append(text); }
    FrmVarMap *GetFrmVarMap() override { return frmVarMap; }
    FrmVarReg *GetFrmVarReg() override { return frmVarReg; }
    FrmVarSet *GetFrmVarSet() override { return frmVarSet; }
    FrmCmd *GetFrmCmd() override { return frmCmd; }
    FrmMotor *GetFrmMotor() override { return frmMotor; }
    IRttWindowHost *GetFrmRTT() override { return rttWindow; }
    QList<FrmVarView *> GetViewForms() const override { return viewForms; }
    QList<FrmVarPlot *> GetPlotForms() const override { return plotForms; }
    QList<FrmWriter *> GetWriterForms() const override { return writerForms; }
    MyWidget *FindForm(int formType, const QString &title) const override
    {
        return forms.value(qMakePair(formType, title));
    }
    void UpdateVarTabs(QList<VarDef *> &vars) override;
    void CollectPollVars(QList<VarDef *> &allVars, QList<VarDef *> &watched) override;
    void RefreshValueWindows() override { ++refreshValueWindows; }
    void ReloadValueWindows() override { ++reloadValueWindows; }
    void StartUiTimer() override { ++uiTimerStarts; }
    void StopUiTimer() override { ++uiTimerStops; }
    QString GetProjPath() const override { return projPath; }
    QString SaveProjAs(const QString &folder) override;
    void UpdateWindowTitle() override { ++windowTitleUpdates; }
    void AddRecentProj() override { ++recentProjAdds; }
    void updateRecentFileActions() override { ++recentMenuUpdates; }
    void RaiseWindow(int formType, const QString &title) override { raised.append({formType, title}); }
    CFlowRunner *GetFlowRunner() override { return flowRunner; }
    bool DoConnect() override;
    bool DoDisConnect() override;
    void EnableConsoleCapture() override;
    bool IsConsoleCapture() const override { return consoleCapture; }
    void SendConsoleCommand(const QByteArray &command) override { consoleCommands.append(command); }
    bool StartRecorder(const RecorderParam &param) override;
    bool GetRecorderBuffers(RecorderBufferInfo &info) override;

protected:
    void customEvent(QEvent *event) override;
};
