/*
 * Drives the polling engine as a main window would, with the analysis worker in its own thread.
 * Each UI tick queues doAna on the worker; finished batches come back as events to customEvent,
 * which passes them on, stores them and then clears the worker's busy state. DoConnect opens the
 * link before it starts the engine's timers, and both ways of disconnecting end in Drop.
 */
#include "fakeenginewindow.h"

#include "anaworker.h"
#include "globalparams.h"
#include "linkadaptor.h"
#include "linkmanager.h"
#include "qcustomevent.h"
#include "vardef.h"
#include "varhandle.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>

VarDef *MakeVar(const QString &name, quint32 addr, quint32 length, const QString &cType,
                const QString &showType, int interval)
{
    auto *var = new VarDef(name, QString(), addr, length, false);
    var->SetOriginType(cType);
    // Without a display type the interval argument is ignored.
    if (!showType.isEmpty())
        var->SetShowType(showType, QString::number(interval));
    return var;
}

std::function<void(QList<VarDef *> &, QList<VarDef *> &)> CollectPicks(const PollPicks &picks)
{
    // The picks are captured by value, so the returned function stays usable after the caller's
    // list is gone.
    return [picks](QList<VarDef *> &allVars, QList<VarDef *> &watched) {
        for (const auto &pick : picks) {
            VarDef *var = VarHandle::PickVar(allVars, pick.first);
            // A name that is not found is skipped, so the watched list can be shorter than the
            // picks.
            if (!var)
                continue;
            var->SetInterval(pick.second);
            watched << var;
        }
    };
}

FakeEngineWindow::FakeEngineWindow(QWidget *parent) : FakeMainWindow(parent)
{
    m_analysisThread.setObjectName(QStringLiteral("AnalysisThread"));
    m_worker = new AnaWorker;
    // Possible because the worker has no parent; Qt does not move an object that has one.
    m_worker->moveToThread(&m_analysisThread);
    m_analysisThread.start();
    m_uiTimer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&m_uiTimer, &QTimer::timeout, this, [this] { OnUiTick(); });
}

FakeEngineWindow::~FakeEngineWindow()
{
    // The order matters: no new ticks, then the thread ends, and the worker is deleted only when
    // nothing can still run in it.
    m_uiTimer.stop();
    m_analysisThread.quit();
    m_analysisThread.wait();
    delete m_worker;
}

void FakeEngineWindow::ClearReceived()
{
    values.clear();
    texts.clear();
    batches = 0;
}

bool FakeEngineWindow::DeliverRead(const QList<VarDef *> &vars, int waitMs)
{
    const auto pending = [&vars] {
        return std::any_of(vars.cbegin(), vars.cend(), [](const VarDef *v) { return v->HasNewData(); });
    };
    QElapsedTimer timer;
    timer.start();
    // Each round handles events already posted to this window, runs one analysis to its end, then
    // handles what was posted meanwhile. Handling a batch clears the busy state on which the loop
    // condition depends.
    do {
        QCoreApplication::sendPostedEvents(this);
        // Blocks until doAna returns, so this must not be called from the analysis thread, which
        // would wait for itself.
        QMetaObject::invokeMethod(m_worker, &AnaWorker::doAna, Qt::BlockingQueuedConnection);
        QCoreApplication::sendPostedEvents(this);
        // Tested before the loop condition, so a last round that ends too late also gives false.
        if (timer.elapsed() > waitMs)
            return false;
    } while (pending() || m_worker->IsBusy());
    return true;
}

void FakeEngineWindow::UpdateVarTabs(QList<VarDef *> &vars)
{
    if (makeVars)
        makeVars(vars);
    else
        FakeMainWindow::UpdateVarTabs(vars);
}

void FakeEngineWindow::CollectPollVars(QList<VarDef *> &allVars, QList<VarDef *> &watched)
{
    if (collect)
        collect(allVars, watched);
    else
        FakeMainWindow::CollectPollVars(allVars, watched);
}

void FakeEngineWindow::StartUiTimer()
{
    FakeMainWindow::StartUiTimer();
    m_uiTimer.start(g_globalParams.uiInterval);
}

void FakeEngineWindow::StopUiTimer()
{
    FakeMainWindow::StopUiTimer();
    m_uiTimer.stop();
}

void FakeEngineWindow::OnUiTick()
{
    if (!connected)
        return;
    CLinkAdaptor *link = LinkManager::instance()->Current();
    if (link && link->IsBusyLongerThan(stallMs)) {
        qWarning().noquote() << "Read stalled detected, trigger FailDisConnect";
        ++stallsDetected;
        FailDisConnect();
        return;
    }
    // Queued, so the GUI thread does not wait for the analysis.
    QMetaObject::invokeMethod(m_worker, &AnaWorker::doAna, Qt::QueuedConnection);
}

bool FakeEngineWindow::DoConnect()
{
    ++connectCalls;
    VarHandle *engine = VarHandle::instance();
    LinkManager *links = LinkManager::instance();
    // After a stall the old links are closed before Open() is tried, and the mark is cleared so
    // that the next connect does not repeat this.
    if (engine->IsStalled()) {
        qInfo().noquote() << "Force full link reset due to previous TimerThread stall";
        links->CloseAll();
        engine->ClearStalled();
    }
    // On failure the variables are not reloaded and no timers start.
    if (!links->Open())
        return false;
    debugLibType = links->FindViewerBlock();
    connected = true;
    engine->ReloadVars();
    engine->StartTimers();
    return true;
}

bool FakeEngineWindow::DoDisConnect()
{
    ++disconnectCalls;
    Drop();
    return true;
}

void FakeEngineWindow::FailDisConnect()
{
    ++failDrops;
    Drop();
}

void FakeEngineWindow::Drop()
{
    // Undoes DoConnect in reverse: the timers stop while the link is still open.
    VarHandle::instance()->StopTimers();
    LinkManager::instance()->CloseAll();
    connected = false;
}

void FakeEngineWindow::customEvent(QEvent *event)
{
    const int type = int(event->type());
    if (type != EVENT_ANA_DONE) {
        // The base class handles the event first, so a drop made below comes after its handling.
        FakeMainWindow::customEvent(event);
        if (type == EVENT_FAIL_DISCONNECT) {
            ++failEvents;
            if (dropOnFailEvent)
                FailDisConnect();
        }
        return;
    }
    // As the main window: a batch from before the last reload is dropped before any of its
    // records is touched.
    SampleBatch *batch = AnaWorker::CurrentBatch(event);
    if (!batch) {
        ++staleBatches;
        // A dropped batch must clear the busy state too, or DeliverRead would loop until its
        // time-out.
        m_worker->ClearBusy();
        return;
    }
    ++batches;
    if (onBatch)
        onBatch(*batch);
    for (const VarSamples *entry : qAsConst(*batch)) {
        if (keepReceived) {
            values[entry->name] << ToDoubles(entry->values);
            texts[entry->name] << entry->texts;
        }
        // Records with another generation, or without a variable, leave the flag alone.
        if (entry->var && entry->generation == 0)
            entry->var->statsChanged = false;
    }
    // Comes last, when the batch's records are no longer read here.
    m_worker->ClearBusy();
}
