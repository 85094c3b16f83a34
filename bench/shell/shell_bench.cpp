// The whole program's road as a user gets it: the real main window with 1,000 variables in four
// value windows and 16 of them in a curve window, every row at the fastest interval, connected
// over the TCP-client link to the simulated target program; the timer thread reads, the
// analysis thread decodes, and the main window hands every batch to the windows, which show it.
// The reference is the engine's road of engine_bench: the same variables, the same target and
// link, read and decoded the same way, delivered to a main window that shows nothing and keeps
// nothing (it hands every batch straight back). Road and reference run paired, A B A B, each
// run for the same time, against one target program.
//
// Figures: samples delivered per second (values that reached the main window in batches), the
// ratio of the road to the reference (goal: at least 0.9 in every round, the windows do not
// throttle the engine; judged only where the reference was a ceiling, else only a comparison),
// and the GUI thread's busy share on the road (its CPU time over the wall time; goal: under 30%
// in every round).
//
// Run: build/bin/shell_bench [seconds per run, default 10] [rounds, default 2]
#include "anaworker.h"
#include "fakeenginewindow.h"
#include "formtype.h"
#include "frmvarplot.h"
#include "frmvarset.h"
#include "frmvarview.h"
#include "globalparams.h"
#include "linktype.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "qcustomevent.h"
#include "simfirmware.h"
#include "simtargetrunner.h"
#include "tickstats.h"
#include "varhandle.h"
#include "varitem.h"
#include "varsamples.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTextStream>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

constexpr int kVariables = 1000;
constexpr int kViewWindows = 4;
constexpr int kCurves = 16;
constexpr quint32 kFirstAddr = CSimFirmware::RAM_BASE + 0x2000;
constexpr int kWarmUpMs = 500;
constexpr double kRatioGoal = 0.9;
constexpr double kBusyGoal = 0.30;

QString VarName(int i)
{
    return QStringLiteral("bench%1").arg(i);
}

quint32 VarAddr(int i)
{
    return kFirstAddr + quint32(4 * i);
}

void RunEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

qint64 CountSamples(const SampleBatch &batch)
{
    qint64 n = 0;
    for (const VarSamples *entry : batch)
        n += entry->values.size();
    return n;
}

// Counts the samples of every current batch the main window receives, before it hands them on.
class BatchCounter : public QObject
{
public:
    qint64 samples = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (int(event->type()) == EVENT_ANA_DONE) {
            auto *custom = dynamic_cast<QCustomEvent *>(event);
            auto *batch = custom ? static_cast<SampleBatch *>(custom->data()) : nullptr;
            if (batch && VarHandle::instance()->IsCurrentBatch(*batch))
                samples += CountSamples(*batch);
        }
        return false;
    }
};

struct RunResult
{
    bool connected = false;
    double samplesPerSecond = 0;
    double guiBusy = 0; // share of the wall time
};

// Measures one connected run: the samples counted after the warm-up, and the GUI thread's CPU.
RunResult Measure(const std::function<bool()> &connect, const std::function<qint64()> &samples, int seconds)
{
    RunResult result;
    result.connected = connect();
    if (!result.connected)
        return result;
    RunEventLoop(kWarmUpMs);
    const qint64 before = samples();
    const qint64 cpuBefore = ThreadCpuNs();
    QElapsedTimer clock;
    clock.start();
    RunEventLoop(seconds * 1000);
    const qint64 wallNs = clock.nsecsElapsed();
    result.guiBusy = double(ThreadCpuNs() - cpuBefore) / double(wallNs);
    result.samplesPerSecond = double(samples() - before) * 1e9 / double(wallNs);
    return result;
}

RunResult RunProgramRoad(int seconds)
{
    MainWindowFixture fixture;
    MainWindow *window = fixture.window();
    for (int i = 0; i < kVariables; ++i) {
        window->GetFrmVarSet()->AddVarItem(VarItemInfo::FromTexts(
            {VarName(i), VarName(i), QString::number(VarAddr(i), 16), QStringLiteral("4"), QStringLiteral("uint32_t"),
             QString(), QStringLiteral("false"), QStringLiteral("0"), QString(), QStringLiteral("0"), QStringLiteral("0")}));
    }
    VarHandle::instance()->ReloadVars();
    const int perWindow = kVariables / kViewWindows;
    for (int w = 0; w < kViewWindows; ++w) {
        const QString title = QStringLiteral("数值%1").arg(w + 1);
        window->CreateDock(FORM_VALUE, title, Qt::RightDockWidgetArea, -1);
        auto *view = qobject_cast<FrmVarView *>(window->FindForm(FORM_VALUE, title));
        QStringList names;
        for (int i = w * perWindow; i < (w + 1) * perWindow; ++i)
            names << VarName(i);
        view->AddVars(names);
    }
    window->CreateDock(FORM_CURVE, QStringLiteral("曲线1"), Qt::RightDockWidgetArea, -1);
    auto *plot = qobject_cast<FrmVarPlot *>(window->FindForm(FORM_CURVE, QStringLiteral("曲线1")));
    for (int i = 0; i < kCurves; ++i)
        plot->AddGraph(VarName(i), VarName(i), 0, QString(), 0);
    window->resize(1600, 1000);
    window->show();

    BatchCounter counter;
    window->installEventFilter(&counter);
    const RunResult result = Measure([window] { return window->DoConnect(); },
                                     [&counter] { return counter.samples; }, seconds);
    window->DoDisConnect();
    window->removeEventFilter(&counter);
    fixture.DestroyWindow();
    VarHandle::instance()->ReloadVars();
    return result;
}

RunResult RunEngineRoad(int seconds)
{
    FakeEngineWindow window;
    window.keepReceived = false;
    window.Install();
    window.makeVars = [](QList<VarDef *> &vars) {
        for (int i = 0; i < kVariables; ++i)
            vars << MakeVar(VarName(i), VarAddr(i), 4, QStringLiteral("uint32_t"), QStringLiteral("Unsigned"));
    };
    PollPicks picks;
    for (int i = 0; i < kVariables; ++i)
        picks << qMakePair(VarName(i), g_globalParams.sampleInterval);
    window.collect = CollectPicks(picks);
    qint64 samples = 0;
    window.onBatch = [&samples](const SampleBatch &batch) { samples += CountSamples(batch); };
    const RunResult result = Measure([&window] { return window.DoConnect(); }, [&samples] { return samples; }, seconds);
    window.onBatch = nullptr;
    window.DoDisConnect();
    window.makeVars = [](QList<VarDef *> &) {};
    window.collect = nullptr;
    VarHandle::instance()->ReloadVars();
    g_mainWindow = nullptr;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    MainWindowFixture::EnableTestPaths();
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 10;
    const int rounds = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 2;
    QTextStream out(stdout);

    CSimTargetRunner target;
    QString error;
    if (!target.Start({QStringLiteral("--listen"), QStringLiteral("0")}, error)) {
        out << "cannot start the simulated target: " << error << '\n';
        return 1;
    }
    g_globalParams = GlobalParams();
    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.remotePort = QString::number(target.Port());

    out << QStringLiteral("program road: %1 variables in %2 value windows, %3 in a curve window, every %4 ms; "
                          "%5 s per run, %6 rounds; load %7\n")
               .arg(kVariables).arg(kViewWindows).arg(kCurves).arg(g_globalParams.sampleInterval)
               .arg(seconds).arg(rounds).arg(LoadAverage());
    out.flush();

    TickStats program, engine, ratio, busy;
    QStringList outran;
    for (int round = 0; round < rounds; ++round) {
        const RunResult a = RunProgramRoad(seconds);
        const RunResult b = RunEngineRoad(seconds);
        if (!a.connected || !b.connected) {
            out << "a run did not connect\n";
            return 1;
        }
        program.Add(a.samplesPerSecond);
        engine.Add(b.samplesPerSecond);
        ratio.Add(b.samplesPerSecond > 0 ? a.samplesPerSecond / b.samplesPerSecond : 0);
        if (a.samplesPerSecond > b.samplesPerSecond)
            outran << QString::number(round + 1);
        busy.Add(100 * a.guiBusy);
        out << QStringLiteral("round %1: program %2/s (GUI busy %3%), engine %4/s (GUI busy %5%)\n")
                   .arg(round + 1)
                   .arg(a.samplesPerSecond, 0, 'f', 0)
                   .arg(100 * a.guiBusy, 0, 'f', 1)
                   .arg(b.samplesPerSecond, 0, 'f', 0)
                   .arg(100 * b.guiBusy, 0, 'f', 1);
        out.flush();
    }
    out << QStringLiteral("samples/s, program road : %1\n").arg(program.Text(0));
    out << QStringLiteral("samples/s, engine road  : %1\n").arg(engine.Text(0));
    // The engine road is the ceiling the goal is measured against; where the program road
    // outran it, the ratio says nothing about what the windows cost.
    out << QStringLiteral("engine road a ceiling in every round: %1\n")
               .arg(outran.isEmpty() ? QStringLiteral("yes")
                                     : QStringLiteral("NO, the program road outran it in round ") + outran.join(QStringLiteral(", "))
                                           + QStringLiteral(": there the ratio is only a comparison"));
    out << QStringLiteral("ratio program/engine    : %1 (goal >= %2) %3\n")
               .arg(ratio.Text(3)).arg(kRatioGoal)
               .arg(!outran.isEmpty()            ? QStringLiteral("not judged, only a comparison")
                    : ratio.At(0) >= kRatioGoal ? QStringLiteral("met in every round")
                                                : QStringLiteral("NOT met"));
    out << QStringLiteral("GUI busy %, program road: %1 (goal < %2) %3\n")
               .arg(busy.Text(1)).arg(100 * kBusyGoal)
               .arg(busy.At(1) < 100 * kBusyGoal ? QStringLiteral("met in every round") : QStringLiteral("NOT met"));
    out << QStringLiteral("load %1\n").arg(LoadAverage());
    return 0;
}
