// The FFT analysis as a user gets it, on a curve of more than 2^20 samples: the curve grows in
// a curve window's plot (VarPlotKit, shown, offscreen) batch by batch, as a live capture at
// 10 kHz fills it, to 1,100,000 points; the user opens the analysis from it (300 ms for the
// right click and the menu); the analysis dialog (FftAnalysisDlg) is built, shown, and handed
// the curve's points as the curve window hands them over, and analyses them (automatic size,
// so a transform of the last 2^20 samples, Hann window, mean removed); then the user presses
// "重新分析" again and again. Each analysis is timed from the hand-over or the click to the
// moment the dialog has painted the new result: the samples chosen, the spectrum computed, the
// settings written, the summary, the peak table, the time and frequency plots rebuilt and
// drawn. The time ends where the dialog's last paint ends, once both plots have painted and
// then nothing of the dialog for 40 ms (the peak table and the summary paint after the plots
// as well as before them). Building and showing the dialog (and copying the curve) is timed
// apart, as "opening".
//
// The reference is a plain FFTW real-to-complex transform of the same size: the samples
// copied into FFTW's input and the transform run, with its plan made by the first run
// (FFTW_ESTIMATE, as an application would make it) and reused after.
//
// The first analysis of a length also needs the transform's plan and memory touched for the
// first time, so every run is a process of its own: the dialog in one, FFTW in the next, A B
// A B. Per run: the first analysis and the repeated ones. Goal: every analysis, the first
// included, under 30 ms, in every run.
//
// Times are wall times of the GUI thread (the dialog has work done on other threads while it
// waits; the CPU time of the whole process is printed beside them). The load average is
// printed at the start and the end.
//
// Run: build/bin/fft_bench [runs of each, default 5] [repeated analyses per run, default 10]
#include "apppaths.h"
#include "fftanalysisdlg.h"
#include "globalparams.h"
#include "varplotkit.h"
#include "varsamples.h"

#include <cplotkit.h>

#include <fftw3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kSamples = 1 << 20;      // the transform's length
constexpr int kCurvePoints = 1100000;  // what the curve holds when the user opens the analysis
constexpr int kBatch = 8192;           // samples per batch as the curve grows
constexpr int kMenuMs = 300;
constexpr double kGoalMs = 30.0;
constexpr double kRate = 10000.0;

double ProcessCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '))
           + QStringLiteral(" on %1 cores").arg(QThread::idealThreadCount());
}

// The curve's values: two tones, an offset and some noise, sampled at kRate.
QVector<double> Signal(int count)
{
    const double pi = std::acos(-1.0);
    QVector<double> y(count);
    QRandomGenerator random(7);
    for (int i = 0; i < count; ++i) {
        const double t = i / kRate;
        y[i] = 0.5 + 1.5 * std::sin(2 * pi * 50 * t) + 0.3 * std::sin(2 * pi * 1234.5 * t)
               + 0.1 * (random.generateDouble() - 0.5);
    }
    return y;
}

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The application, noting when each paint of a widget of the watched window ends (wall time of
// the clock given, and the process CPU time): the table, the summary and the button paint
// after the plots as often as before them.
class PaintClock : public QApplication
{
public:
    using QApplication::QApplication;

    QWidget *watched = nullptr;
    const QElapsedTimer *clock = nullptr;
    qint64 lastPaintNs = 0;
    double lastPaintCpuMs = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const bool result = QApplication::notify(receiver, event);
        if (event->type() == QEvent::Paint && watched && clock && receiver->isWidgetType()
            && static_cast<QWidget *>(receiver)->window() == watched) {
            lastPaintNs = clock->nsecsElapsed();
            lastPaintCpuMs = ProcessCpuMs();
        }
        return result;
    }
};

// Nothing of the window painted for this long: what the analysis changed is on screen.
constexpr int kSettledMs = 40;

// Runs the event loop until both plots have painted since the counts given and then nothing of
// the window for kSettledMs; false after 5 s. The wall and CPU times are those at the end of
// the window's last paint.
bool WaitPainted(const PaintCounter &time, const PaintCounter &freq, int timePaints, int freqPaints,
                 double &wallMs, double &cpuMs)
{
    auto *app = static_cast<PaintClock *>(QCoreApplication::instance());
    QElapsedTimer limit;
    limit.start();
    while (time.paints == timePaints || freq.paints == freqPaints) {
        if (limit.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    while (app->clock->nsecsElapsed() - app->lastPaintNs < qint64(kSettledMs) * 1000000) {
        if (limit.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    wallMs = app->lastPaintNs / 1e6;
    cpuMs = app->lastPaintCpuMs;
    return true;
}

void Report(const char *what, double wallMs, double cpuMs)
{
    std::printf("%s %.3f %.3f\n", what, wallMs, cpuMs);
    std::fflush(stdout);
}

// One run of the dialog: the curve grown in its window, the dialog opened on it, the
// hand-over analysis, then repeated ones.
int RunDialog(int repeats)
{
    QTemporaryDir dir;
    SetIniFile(dir.filePath(QStringLiteral("orvane.ini")));
    g_globalParams.maxPoint = 120; // 1,200,000 points kept
    const QVector<double> samples = Signal(kCurvePoints);

    VarPlotKit plot;
    GraphParam param = plot.GetGraphParam();
    param.xTag = XTagTime;
    param.xCount = 0;
    plot.SetGraphParam(param);
    plot.SetXStep(1.0 / kRate);
    plot.resize(1000, 600);
    plot.show();
    const QString name = QStringLiteral("g_signal");
    CPlotGraph *graph = plot.AddGraph(name, QString(), 0, QString(), 0);
    for (int at = 0; at < kCurvePoints; at += kBatch) {
        SampleBatch batch;
        auto *entry = new VarSamples;
        entry->name = name;
        for (int i = at; i < std::min(at + kBatch, kCurvePoints); ++i)
            entry->values.append(samples.at(i));
        InsertSamples(batch, entry);
        plot.AppendValues(batch);
        ClearSampleBatch(batch);
        QCoreApplication::processEvents();
    }
    QElapsedTimer menu;
    menu.start();
    while (menu.elapsed() < kMenuMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, kMenuMs);

    // What the curve window does to open the analysis, with the dialog shown before the
    // hand-over rather than after it, so that the hand-over's analysis is timed by itself.
    auto *app = static_cast<PaintClock *>(QCoreApplication::instance());
    QElapsedTimer wall;
    wall.start();
    app->clock = &wall;
    double cpu = ProcessCpuMs();
    double wallMs = 0;
    double cpuMs = 0;
    const int count = graph->PointCount();
    QVector<double> x(count);
    QVector<double> y(count);
    for (int i = 0; i < count; ++i) {
        x[i] = graph->KeyAt(i);
        y[i] = graph->ValueAt(i);
    }
    FftAnalysisDlg dialog(&plot);
    PaintCounter time;
    PaintCounter freq;
    dialog.TimePlot()->installEventFilter(&time);
    dialog.FreqPlot()->installEventFilter(&freq);
    app->watched = &dialog;
    dialog.show();
    if (!WaitPainted(time, freq, 0, 0, wallMs, cpuMs))
        return 1;
    Report("open", wallMs, cpuMs - cpu);

    wall.restart();
    cpu = ProcessCpuMs();
    int timePaints = time.paints;
    int freqPaints = freq.paints;
    const QCPRange view = graph->keyAxis()->range();
    dialog.SetCurveData(name, x, y, view.lower, view.upper, true);
    if (!WaitPainted(time, freq, timePaints, freqPaints, wallMs, cpuMs) || dialog.Result().fftSize != kSamples)
        return 1;
    Report("first", wallMs, cpuMs - cpu);
    for (int i = 0; i < repeats; ++i) {
        wall.restart();
        cpu = ProcessCpuMs();
        timePaints = time.paints;
        freqPaints = freq.paints;
        dialog.AnalyzeButton()->click();
        if (!WaitPainted(time, freq, timePaints, freqPaints, wallMs, cpuMs))
            return 1;
        Report("next", wallMs, cpuMs - cpu);
    }
    return 0;
}

// One run of the plain transform: the first makes the plan.
int RunFftw(int repeats)
{
    const QVector<double> y = Signal(kSamples);
    double *in = fftw_alloc_real(kSamples);
    fftw_complex *out = fftw_alloc_complex(kSamples / 2 + 1);
    fftw_plan plan = nullptr;
    double sink = 0;
    for (int i = 0; i <= repeats; ++i) {
        QElapsedTimer wall;
        wall.start();
        const double cpu = ProcessCpuMs();
        std::memcpy(in, y.constData(), sizeof(double) * kSamples);
        if (!plan)
            plan = fftw_plan_dft_r2c_1d(kSamples, in, out, FFTW_ESTIMATE);
        fftw_execute(plan);
        Report(i == 0 ? "first" : "next", wall.nsecsElapsed() / 1e6, ProcessCpuMs() - cpu);
        sink += out[1][0];
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
    return std::isfinite(sink) ? 0 : 1;
}

struct Series
{
    QList<double> values;
    void Add(double v) { values << v; }
    double Max() const { return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end()); }
    double Min() const { return values.isEmpty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double Median() const
    {
        if (values.isEmpty())
            return 0;
        QList<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const int mid = sorted.size() / 2;
        return sorted.size() % 2 ? sorted.at(mid) : (sorted.at(mid - 1) + sorted.at(mid)) / 2;
    }
    QString Text() const
    {
        return QStringLiteral("min %1  median %2  max %3").arg(Min(), 7, 'f', 2).arg(Median(), 7, 'f', 2).arg(Max(), 7, 'f', 2);
    }
};

struct RunFigures
{
    Series open;
    Series first;
    Series firstCpu;
    Series next;
    Series nextCpu;
};

// Runs this program as a child for one run; false when it failed.
bool RunChild(const QString &mode, int repeats, RunFigures &figures, QTextStream &out)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--run"), mode, QString::number(repeats)});
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        out << mode << " run failed\n";
        return false;
    }
    Series next;
    Series nextCpu;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 3)
            continue;
        if (parts.at(0) == "open") {
            figures.open.Add(parts.at(1).toDouble());
            continue;
        }
        const bool first = parts.at(0) == "first";
        (first ? figures.first : figures.next).Add(parts.at(1).toDouble());
        (first ? figures.firstCpu : figures.nextCpu).Add(parts.at(2).toDouble());
        if (!first)
            next.Add(parts.at(1).toDouble());
    }
    out << QStringLiteral("  %1: %4first %2 ms; then %3 ms\n")
               .arg(mode, -6)
               .arg(figures.first.values.last(), 0, 'f', 2)
               .arg(next.Text())
               .arg(mode == QLatin1String("dialog")
                        ? QStringLiteral("opening %1 ms, ").arg(figures.open.values.last(), 0, 'f', 2)
                        : QString());
    out.flush();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 3 && std::strcmp(argv[1], "--run") == 0) {
        const int repeats = std::max(0, std::atoi(argv[3]));
        if (std::strcmp(argv[2], "fftw") == 0)
            return RunFftw(repeats);
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        PaintClock app(argc, argv);
        return RunDialog(repeats);
    }
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    QTextStream out(stdout);
    out << "FFT analysis of the last " << kSamples << " of " << kCurvePoints
        << " samples of a curve window's curve (automatic size, Hann window, mean removed), " << runs
        << " runs of each, A B A B, each run a process of its own: the first analysis and " << repeats
        << " repeated ones\n";
    out << "load average at the start: " << LoadAverage() << "\n";
    out.flush();

    RunFigures dialog;
    RunFigures fftw;
    for (int run = 0; run < runs; ++run) {
        out << "run " << run + 1 << ":\n";
        if (!RunChild(QStringLiteral("dialog"), repeats, dialog, out) || !RunChild(QStringLiteral("fftw"), repeats, fftw, out))
            return 1;
    }
    out << "\nwall ms, all runs:\n";
    out << "  dialog, opening:             " << dialog.open.Text() << "\n";
    out << "  dialog, first analysis:      " << dialog.first.Text() << "\n";
    out << "  dialog, repeated analyses:   " << dialog.next.Text() << "\n";
    out << "  FFTW r2c, first (plan made): " << fftw.first.Text() << "\n";
    out << "  FFTW r2c, repeated:          " << fftw.next.Text() << "\n";
    out << "process CPU ms, all runs:\n";
    out << "  dialog, first analysis:      " << dialog.firstCpu.Text() << "\n";
    out << "  dialog, repeated analyses:   " << dialog.nextCpu.Text() << "\n";
    out << QStringLiteral("ratio dialog / FFTW (medians): first %1, repeated %2\n")
               .arg(dialog.first.Median() / std::max(1e-9, fftw.first.Median()), 0, 'f', 2)
               .arg(dialog.next.Median() / std::max(1e-9, fftw.next.Median()), 0, 'f', 2);
    out << "load average at the end: " << LoadAverage() << "\n";
    const double worst = std::max(dialog.first.Max(), dialog.next.Max());
    out << QStringLiteral("goal: every analysis, the first included, under %1 ms in every run: %2 (slowest %3 ms)\n")
               .arg(kGoalMs, 0, 'f', 0)
               .arg(worst < kGoalMs ? QStringLiteral("met") : QStringLiteral("NOT met"))
               .arg(worst, 0, 'f', 2);
    return 0;
}
