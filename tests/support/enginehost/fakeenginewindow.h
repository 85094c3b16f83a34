#pragma once

#include "fakemainwindow.h"
#include "varsamples.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <functional>

class AnaWorker;

// A record for the engine's tests: C type, and when showType is given, that display type and
// the interval as a view sets them.
VarDef *MakeVar(const QString &name, quint32 addr, quint32 length, const QString &cType,
                const QString &showType = QString(), int interval = -1);

// A collect step that picks the named records in order, as one watching form after another
// does, and gives each the interval of its pick.
using PollPicks = QList<QPair<QString, int>>;
std::function<void(QList<VarDef *> &, QList<VarDef *> &)> CollectPicks(const PollPicks &picks);

// FakeMainWindow with the parts of the main window that drive the engine: a UI timer of
// uiInterval ms that checks for a stalled read and otherwise asks the analysis worker (in a
// thread of its own) for a batch, the connect, disconnect and failure-drop sequences, the
// handling of EVENT_ANA_DONE, which drops a batch from before the last reload (counted in
// staleBatches), keeps every value and text received per variable name (unless keepReceived is
// off) and clears the statistics flag of each record as the main window does, and of
// EVENT_FAIL_DISCONNECT, which drops the link when dropOnFailEvent is set.
class FakeEngineWindow : public FakeMainWindow
{
public:
    explicit FakeEngineWindow(QWidget *parent = nullptr);
    ~FakeEngineWindow() override;

    AnaWorker *Worker() const { return m_worker; }
    QThread *AnalysisThread() { return &m_analysisThread; }

    // A guarded read busy longer than this drops the link (3000 ms in the program).
    int stallMs = 3000;
    // Event 2008 drops the link, as in the program. Off by default, so that a test can see the
    // event come and go on using the link.
    bool dropOnFailEvent = false;
    // Off: nothing received is kept, so that a benchmark's window does no more per batch than
    // hand it back (keeping every value and text costs the GUI thread more than showing them).
    bool keepReceived = true;
    // Called with each batch before it is taken apart, on the GUI thread.
    std::function<void(const SampleBatch &)> onBatch;
    // When set, these make the variable set and pick the watched records in place of
    // FakeMainWindow's copies of tabVars and its pick by pollNames.
    std::function<void(QList<VarDef *> &vars)> makeVars;
    std::function<void(QList<VarDef *> &allVars, QList<VarDef *> &watched)> collect;

    // What arrived.
    QHash<QString, QList<double>> values;
    QHash<QString, QStringList> texts;
    int batches = 0;
    int staleBatches = 0;
    int stallsDetected = 0;
    int failEvents = 0;
    int failDrops = 0;

    int ValueCount(const QString &name) const { return values.value(name).size(); }
    void ClearReceived();
    // Lets the analysis hand over now every sample of these records read so far, the timers
    // reading on meanwhile; false when that does not finish within waitMs.
    bool DeliverRead(const QList<VarDef *> &vars, int waitMs = 30000);

    void UpdateVarTabs(QList<VarDef *> &vars) override;
    void CollectPollVars(QList<VarDef *> &allVars, QList<VarDef *> &watched) override;
    void StartUiTimer() override;
    void StopUiTimer() override;
    bool IsUiTimerActive() const { return m_uiTimer.isActive(); }
    // The connect sequence of the program's main window.
    bool DoConnect() override;
    bool DoDisConnect() override;
    // The drop after a stalled read or a run of failed reads.
    void FailDisConnect();

protected:
    void customEvent(QEvent *event) override;

private:
    void OnUiTick();
    void Drop();

    QThread m_analysisThread;
    AnaWorker *m_worker = nullptr;
    QTimer m_uiTimer;
};
