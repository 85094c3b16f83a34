// The plotting component against a plain QCustomPlot doing the same, in one process, runs
// paired A B A B:
// (a) the time of one replot of 16 curves x 1,000,000 points, all in view, in one plot and
//     spread over 4 sub-plots;
// (b) a live run: 16 curves each receiving 20 points per 20 ms tick for 10 s while the X axis
//     scrolls over a window of 100,000 points (each curve holds 100,000 points before the run,
//     so the window is full from the first tick): per tick, the GUI thread's time for the
//     append, the scroll, the replot it asks for and the paint, median and 99th percentile,
//     and the peak memory of the run; once plain, once with the automatic Y range of each side.
// The plain QCustomPlot draws with the same pens, grid, legends and plotting hints, so the
// ratio is what the component's own layer costs or saves.
//
// Times: wall time from the start of the work to the painted frame, and the GUI thread's own
// CPU time, which other programs on a busy machine do not inflate by taking the processor away
// (they still share its caches and memory bandwidth); the goals are judged on each. The
// component computes the columns of its dense curves on worker threads while the GUI thread
// waits, so the CPU time of the whole process is printed beside them.
//
// The ticks come like the program's UI timer: every 20 ms, and a tick that overran lets the
// ticks it missed go rather than running them back to back. While a frame is awaited the GUI
// thread sleeps in its event loop. (Running missed ticks back to back made the component's
// replot wait for its frame spacing, kMinFrameMs, with the event loop spinning, and that
// spinning counted as GUI time: on a busy machine, where ticks overrun, the component measured
// 16-21 ms a tick against the 6-7 of a quiet one, while the plain plot, which has no spacing,
// measured the same on both.) The load average is printed at the start and the end.
//
// Run: build/bin/plot_bench [--quick] [--live] [--profile]   (--quick: short runs of small
//      curves, for a smoke test, whose figures say nothing; --live: the live runs (b) only;
//      --profile: one live run of the component alone with the automatic Y range, 100 ticks,
//      for a profiler, which judges nothing)
#include <cplotkit.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QEventLoop>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kCurves = 16;
// The sizes of the measuring runs; --quick makes them small.
int g_bigPoints = 1000000;
int g_window = 100000;
constexpr int kTickMs = 20;
constexpr int kTickPoints = 20;
int g_replots = 15;
constexpr double kGoalReplotMs = 50.0;
constexpr double kGoalTickMedianMs = 5.0;
constexpr double kGoalTickP99Ms = 10.0;
constexpr double kGoalRatio = 0.5;
const QSize kSize(1600, 900);

int g_liveTicks = 500; // 10 s

struct Stats
{
    QVector<double> values;
    void Add(double value) { values.append(value); }
    void Add(const Stats &other) { values += other.values; }
    double At(double fraction) const
    {
        if (values.isEmpty())
            return 0;
        QVector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const int index = std::min(int(sorted.size()) - 1, int(std::ceil(fraction * sorted.size())) - 1);
        return sorted.at(std::max(0, index));
    }
    double Min() const { return values.isEmpty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double Max() const { return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end()); }
    double Median() const { return At(0.5); }
    double P99() const { return At(0.99); }
};

// Paint events timed, for both widgets alike.
template <typename Base>
class Timed : public Base
{
public:
    int paints = 0;
    double paintMs = 0;
    QEventLoop *waiting = nullptr; // quit after the next paint

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QElapsedTimer timer;
        timer.start();
        Base::paintEvent(event);
        paintMs += timer.nsecsElapsed() / 1e6;
        ++paints;
        if (waiting)
            waiting->quit();
    }
};
using OurPlot = Timed<CPlotKit>;
using PlainPlot = Timed<QCustomPlot>;

// A signal with some noise, so the adaptive sampling has real work in each pixel column.
double Sample(int curve, qint64 i)
{
    const double period = 2000.0 + 397.0 * curve;
    quint32 noise = quint32(i * 2654435761u) ^ quint32(curve * 40503u);
    noise ^= noise >> 13;
    return 100.0 * std::sin(2 * M_PI * double(i) / period) + 20.0 * curve + double(noise % 1000) / 100.0;
}

QVector<double> Samples(int curve, qint64 from, int count)
{
    QVector<double> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = Sample(curve, from + i);
    return values;
}

QVector<double> Keys(qint64 from, int count)
{
    QVector<double> keys(count);
    for (int i = 0; i < count; ++i)
        keys[i] = double(from + i);
    return keys;
}

// CPU time of the calling thread: what the GUI thread itself spent, whatever else the machine
// runs at the same time.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// CPU time of every thread of the process: the GUI thread and the plot's workers.
double ProcessCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

qint64 StatusKiB(const char *field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').first().toLongLong();
    return 0;
}

QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' ')) + QStringLiteral(" on %1 cores")
        .arg(QThread::idealThreadCount());
}

// Frees what the previous run left and starts a new peak.
void ResetPeak()
{
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The look of CPlotKit, given to the plain plot by hand.
void StylePlain(QCustomPlot &plot, int subs)
{
    plot.setBackground(Qt::white);
    plot.setNoAntialiasingOnDrag(true);
    plot.setPlottingHint(QCP::phFastPolylines, true);
    plot.setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables | QCP::iSelectLegend);
    QList<QCPAxisRect *> rects{plot.axisRect()};
    for (int i = 1; i < subs; ++i) {
        auto *rect = new QCPAxisRect(&plot);
        plot.plotLayout()->addElement(i, 0, rect);
        auto *legend = new QCPLegend;
        rect->insetLayout()->addElement(legend, Qt::AlignRight | Qt::AlignTop);
        legend->setLayer(QStringLiteral("legend"));
        rects.append(rect);
        QObject::connect(rect->axis(QCPAxis::atBottom), QOverload<const QCPRange &>::of(&QCPAxis::rangeChanged),
                         plot.xAxis, QOverload<const QCPRange &>::of(&QCPAxis::setRange));
        QObject::connect(plot.xAxis, QOverload<const QCPRange &>::of(&QCPAxis::rangeChanged),
                         rect->axis(QCPAxis::atBottom), QOverload<const QCPRange &>::of(&QCPAxis::setRange));
    }
    auto *group = new QCPMarginGroup(&plot);
    for (QCPAxisRect *rect : rects) {
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, group);
        for (QCPAxis *axis : rect->axes())
            axis->grid()->setPen(QPen(QColor(0xdd, 0xdd, 0xdd), 0, Qt::DotLine));
    }
    plot.legend->setVisible(true);
    for (int c = 0; c < kCurves; ++c) {
        QCPAxisRect *rect = rects.at(c % subs);
        QCPGraph *graph = plot.addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        graph->setName(QStringLiteral("curve%1").arg(c));
        graph->setPen(QPen(ColorPool::GetColor(c), 1));
        if (rect != plot.axisRect()) {
            graph->removeFromLegend();
            for (QCPLayoutElement *element : rect->insetLayout()->elements(false))
                if (auto *legend = qobject_cast<QCPLegend *>(element)) {
                    legend->setVisible(true);
                    graph->addToLegend(legend);
                }
        }
    }
}

void AddOurCurves(CPlotKit &plot, int subs)
{
    for (int c = 0; c < kCurves; ++c)
        plot.AddGraph(QStringLiteral("curve%1").arg(c), QString(), c % subs, QString(), 0);
}

void ShowAndSettle(QWidget &widget)
{
    widget.resize(kSize);
    widget.show();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

struct Replots
{
    Stats wall;
    Stats cpu;
    Stats processCpu;
    void Add(const Replots &other)
    {
        wall.Add(other.wall);
        cpu.Add(other.cpu);
        processCpu.Add(other.processCpu);
    }
};

// Replot and paint, at once.
template <typename Plot>
Replots TimeReplots(Plot &plot)
{
    plot.replot(QCustomPlot::rpImmediateRefresh); // warm-up: buffers, label caches
    Replots replots;
    for (int i = 0; i < g_replots; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = ThreadCpuMs();
        const double processCpu = ProcessCpuMs();
        plot.replot(QCustomPlot::rpImmediateRefresh);
        replots.wall.Add(timer.nsecsElapsed() / 1e6);
        replots.cpu.Add(ThreadCpuMs() - cpu);
        replots.processCpu.Add(ProcessCpuMs() - processCpu);
    }
    return replots;
}

Replots ReplotOurs(int subs, const QVector<QVector<double>> &data)
{
    OurPlot plot;
    AddOurCurves(plot, subs);
    for (int c = 0; c < kCurves; ++c)
        plot.GraphAt(c)->AppendSamples(data.at(c), -1, 1);
    plot.RescaleAll();
    ShowAndSettle(plot);
    return TimeReplots(plot);
}

Replots ReplotPlain(int subs, const QVector<QVector<double>> &data)
{
    PlainPlot plot;
    StylePlain(plot, subs);
    const QVector<double> keys = Keys(0, g_bigPoints);
    for (int c = 0; c < kCurves; ++c)
        plot.graph(c)->addData(keys, data.at(c), true);
    plot.rescaleAxes();
    ShowAndSettle(plot);
    return TimeReplots(plot);
}

struct LiveRun
{
    Stats tickMs;
    Stats cpuMs;
    Stats processCpuMs;
    Stats handlerMs;
    double peakMiB = 0;
    double startMiB = 0;
    int overruns = 0;
    int missedPaints = 0;
};

// One paced live run: each tick runs the producer's work, then the event loop (sleeping while
// idle) until the plot has painted; the tick's time runs from the start of the work to the
// end of the paint.
template <typename Plot>
LiveRun RunLive(Plot &plot, const std::function<void(qint64)> &tick)
{
    LiveRun run;
    QElapsedTimer clock;
    clock.start();
    qint64 next = 0;
    qint64 produced = g_window;
    for (int t = 0; t < g_liveTicks; ++t) {
        // The UI timer's next tick; one that overran lets the ticks it missed go.
        const qint64 now = clock.elapsed();
        if (next > now)
            QThread::msleep(ulong(next - now));
        next = std::max(next, now - now % kTickMs) + kTickMs;
        QElapsedTimer busy;
        busy.start();
        const double cpu = ThreadCpuMs();
        const double processCpu = ProcessCpuMs();
        const int paints = plot.paints;
        tick(produced);
        run.handlerMs.Add(busy.nsecsElapsed() / 1e6);
        produced += kTickPoints;
        if (plot.paints == paints) {
            QEventLoop loop;
            plot.waiting = &loop;
            QTimer::singleShot(1000, &loop, &QEventLoop::quit);
            loop.exec();
            plot.waiting = nullptr;
        }
        if (plot.paints == paints)
            ++run.missedPaints;
        const double ms = busy.nsecsElapsed() / 1e6;
        run.tickMs.Add(ms);
        run.cpuMs.Add(ThreadCpuMs() - cpu);
        run.processCpuMs.Add(ProcessCpuMs() - processCpu);
        if (ms > kTickMs)
            ++run.overruns;
    }
    run.peakMiB = StatusKiB("VmHWM:") / 1024.0;
    return run;
}

LiveRun LiveOurs(bool autoRange)
{
    ResetPeak();
    const double start = StatusKiB("VmRSS:") / 1024.0;
    OurPlot plot;
    GraphParam param = plot.GetGraphParam();
    param.xCount = g_window;
    param.autoRange = autoRange;
    plot.SetGraphParam(param);
    AddOurCurves(plot, 1);
    for (int c = 0; c < kCurves; ++c)
        plot.GraphAt(c)->AppendSamples(Samples(c, 0, g_window), -1, 1);
    plot.SetKeyRange(0, g_window - 1);
    plot.yAxis->setRange(-150, 450);
    ShowAndSettle(plot);
    const QList<CPlotGraph *> graphs = plot.Graphs();
    LiveRun run = RunLive(plot, [&](qint64 from) {
        for (int c = 0; c < kCurves; ++c) {
            CPlotGraph *graph = graphs.at(c);
            graph->AppendSamples(Samples(c, from, kTickPoints), graph->LastKey(), 1.0);
            if (autoRange)
                plot.FitValueAxis(graph, true);
        }
        const double last = graphs.first()->LastKey();
        plot.SetKeyRange(last - g_window + 1, last);
        plot.QueueReplot();
    });
    run.startMiB = start;
    return run;
}

LiveRun LivePlain(bool autoRange)
{
    ResetPeak();
    const double start = StatusKiB("VmRSS:") / 1024.0;
    PlainPlot plot;
    StylePlain(plot, 1);
    const QVector<double> keys = Keys(0, g_window);
    for (int c = 0; c < kCurves; ++c)
        plot.graph(c)->addData(keys, Samples(c, 0, g_window), true);
    plot.xAxis->setRange(0, g_window - 1);
    plot.yAxis->setRange(-150, 450);
    ShowAndSettle(plot);
    LiveRun run = RunLive(plot, [&](qint64 from) {
        const QVector<double> tickKeys = Keys(from, kTickPoints);
        for (int c = 0; c < kCurves; ++c) {
            plot.graph(c)->addData(tickKeys, Samples(c, from, kTickPoints), true);
            if (autoRange)
                plot.graph(c)->rescaleValueAxis(true, true);
        }
        const double last = tickKeys.last();
        plot.xAxis->setRange(last - g_window + 1, last);
        plot.replot(QCustomPlot::rpQueuedReplot);
    });
    run.startMiB = start;
    return run;
}

QString Row(const Stats &stats)
{
    return QStringLiteral("%1 / %2 / %3")
        .arg(stats.Min(), 0, 'f', 2)
        .arg(stats.Median(), 0, 'f', 2)
        .arg(stats.Max(), 0, 'f', 2);
}

void Print(const QString &text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    if (app.arguments().contains(QStringLiteral("--profile"))) {
        g_liveTicks = 100;
        const LiveRun run = LiveOurs(true);
        Print(QStringLiteral("profile run: thread CPU median %1 ms, wall median %2 ms")
                  .arg(run.cpuMs.Median(), 0, 'f', 2)
                  .arg(run.tickMs.Median(), 0, 'f', 2));
        return 0;
    }
    if (quick) {
        g_liveTicks = 50;
        g_bigPoints = 20000;
        g_window = 2000;
        g_replots = 3;
    }

    Print(QStringLiteral("plot benchmark: %1 curves, widget %2x%3, platform %4, Qt %5, QCustomPlot %6")
              .arg(kCurves)
              .arg(kSize.width())
              .arg(kSize.height())
              .arg(QGuiApplication::platformName(), QString::fromLatin1(qVersion()),
                   QStringLiteral(QCUSTOMPLOT_VERSION_STR)));

    Print(QStringLiteral("load average at the start: %1").arg(LoadAverage()));
    bool met = true;
    if (!app.arguments().contains(QStringLiteral("--live"))) {
        QVector<QVector<double>> data;
        for (int c = 0; c < kCurves; ++c)
            data.append(Samples(c, 0, g_bigPoints));
        Print(QStringLiteral("\n(a) one replot of %1 curves x %2 points, all in view, ms (min / median / max of "
                             "%3 replots per run, runs A B A B)")
                  .arg(kCurves)
                  .arg(g_bigPoints)
                  .arg(g_replots));
        for (int subs : {1, 4}) {
            Replots ours;
            Replots plain;
            for (int round = 0; round < 2; ++round) {
                ours.Add(ReplotOurs(subs, data));
                plain.Add(ReplotPlain(subs, data));
            }
            const bool ok = ours.cpu.Median() < kGoalReplotMs;
            const bool wallOk = ours.wall.Median() < kGoalReplotMs;
            met = met && ok;
            Print(QStringLiteral("  %1").arg(subs == 1 ? QStringLiteral("one plot:") : QStringLiteral("4 sub-plots:")));
            Print(QStringLiteral("    CPlotKit:          wall %1 | thread CPU %2 | process CPU %3")
                      .arg(Row(ours.wall), Row(ours.cpu), Row(ours.processCpu)));
            Print(QStringLiteral("    plain QCustomPlot: wall %1 | thread CPU %2 | process CPU %3")
                      .arg(Row(plain.wall), Row(plain.cpu), Row(plain.processCpu)));
            Print(QStringLiteral("    ratio (median): wall %1, thread CPU %2   goal: median < %3 ms: thread CPU %4, wall %5")
                      .arg(ours.wall.Median() / plain.wall.Median(), 0, 'f', 2)
                      .arg(ours.cpu.Median() / plain.cpu.Median(), 0, 'f', 2)
                      .arg(kGoalReplotMs)
                      .arg(ok ? QStringLiteral("met") : QStringLiteral("missed"))
                      .arg(wallOk ? QStringLiteral("met") : QStringLiteral("missed")));
        }
    }

    Print(QStringLiteral("\n(b) live: %1 curves x %2 points per %3 ms tick, %4 points in view, %5 s per run, "
                         "runs A B A B; GUI time per tick in ms")
              .arg(kCurves)
              .arg(kTickPoints)
              .arg(kTickMs)
              .arg(g_window)
              .arg(g_liveTicks * kTickMs / 1000.0));
    for (bool autoRange : {false, true}) {
        LiveRun ours;
        LiveRun plain;
        for (int round = 0; round < 2; ++round) {
            const LiveRun a = LiveOurs(autoRange);
            const LiveRun b = LivePlain(autoRange);
            ours.tickMs.Add(a.tickMs);
            plain.tickMs.Add(b.tickMs);
            ours.cpuMs.Add(a.cpuMs);
            plain.cpuMs.Add(b.cpuMs);
            ours.processCpuMs.Add(a.processCpuMs);
            plain.processCpuMs.Add(b.processCpuMs);
            ours.handlerMs.Add(a.handlerMs);
            plain.handlerMs.Add(b.handlerMs);
            ours.peakMiB = std::max(ours.peakMiB, a.peakMiB);
            plain.peakMiB = std::max(plain.peakMiB, b.peakMiB);
            ours.startMiB = a.startMiB;
            plain.startMiB = b.startMiB;
            ours.overruns += a.overruns;
            plain.overruns += b.overruns;
            ours.missedPaints += a.missedPaints;
            plain.missedPaints += b.missedPaints;
        }
        Print(QStringLiteral("  %1").arg(autoRange ? QStringLiteral("with automatic Y range, a curve window's default "
                                                                    "(CPlotKit::FitValueAxis only enlarging; plain: "
                                                                    "rescaleValueAxis(true, true))")
                                                   : QStringLiteral("fixed Y range")));
        for (int which = 0; which < 2; ++which) {
            const LiveRun &run = which == 0 ? ours : plain;
            Print(QStringLiteral("    %1 wall median %2 p99 %3 max %4 | thread CPU median %5 p99 %6 | process CPU "
                                 "median %13 p99 %14 | of it appending "
                                 "%7 | over %8 ms: %9 of %10 ticks | peak memory %11 MiB (%12 at the start)")
                      .arg(which == 0 ? QStringLiteral("CPlotKit:         ") : QStringLiteral("plain QCustomPlot:"))
                      .arg(run.tickMs.Median(), 0, 'f', 2)
                      .arg(run.tickMs.P99(), 0, 'f', 2)
                      .arg(run.tickMs.Max(), 0, 'f', 2)
                      .arg(run.cpuMs.Median(), 0, 'f', 2)
                      .arg(run.cpuMs.P99(), 0, 'f', 2)
                      .arg(run.handlerMs.Median(), 0, 'f', 2)
                      .arg(kTickMs)
                      .arg(run.overruns)
                      .arg(run.tickMs.values.size())
                      .arg(run.peakMiB, 0, 'f', 0)
                      .arg(run.startMiB, 0, 'f', 0)
                      .arg(run.processCpuMs.Median(), 0, 'f', 2)
                      .arg(run.processCpuMs.P99(), 0, 'f', 2));
            if (run.missedPaints > 0)
                Print(QStringLiteral("      %1 ticks ended without a paint").arg(run.missedPaints));
        }
        const double wallMedian = ours.tickMs.Median() / plain.tickMs.Median();
        const double wallP99 = ours.tickMs.P99() / plain.tickMs.P99();
        const double cpuMedian = ours.cpuMs.Median() / plain.cpuMs.Median();
        const double cpuP99 = ours.cpuMs.P99() / plain.cpuMs.P99();
        auto verdict = [](bool ok) { return ok ? QStringLiteral("met") : QStringLiteral("missed"); };
        const bool timeOk = ours.cpuMs.Median() < kGoalTickMedianMs && ours.cpuMs.P99() < kGoalTickP99Ms;
        const bool wallTimeOk = ours.tickMs.Median() < kGoalTickMedianMs && ours.tickMs.P99() < kGoalTickP99Ms;
        const bool ratioOk = cpuMedian <= kGoalRatio && cpuP99 <= kGoalRatio;
        const bool wallRatioOk = wallMedian <= kGoalRatio && wallP99 <= kGoalRatio;
        met = met && timeOk && ratioOk && wallTimeOk && wallRatioOk;
        Print(QStringLiteral("    ratio CPlotKit / plain: wall median %1 p99 %2, thread CPU median %3 p99 %4")
                  .arg(wallMedian, 0, 'f', 2)
                  .arg(wallP99, 0, 'f', 2)
                  .arg(cpuMedian, 0, 'f', 2)
                  .arg(cpuP99, 0, 'f', 2));
        Print(QStringLiteral("    goal: median < %1 ms and p99 < %7 ms per tick: thread CPU %2, wall %3; ratio (median "
                             "and p99) <= %4: thread CPU %5, wall %6")
                  .arg(kGoalTickMedianMs)
                  .arg(verdict(timeOk), verdict(wallTimeOk))
                  .arg(kGoalRatio)
                  .arg(verdict(ratioOk), verdict(wallRatioOk))
                  .arg(kGoalTickP99Ms));
    }
    Print(QStringLiteral("load average at the end: %1").arg(LoadAverage()));
    Print(QStringLiteral("\nverdict (replot: thread CPU; live, fixed and automatic Y range: thread CPU and wall): %1")
              .arg(quick ? QStringLiteral("none, the goals are for the full sizes")
                         : met ? QStringLiteral("goals met") : QStringLiteral("goals missed")));
    return 0;
}
