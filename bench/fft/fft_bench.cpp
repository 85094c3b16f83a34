// The FFT analysis as a user gets it, on a curve of more than 2^20 samples in a curve window's
// plot (VarPlotKit, shown, offscreen), timed from the click that opens it. Two roads, each a
// curve of 1,100,000 points of the same signal:
//   imported  the curve comes from a CSV file the user imports (CPlotKit::ImportDataFile; the
//             import is timed apart), as a recording of earlier is looked at;
//   live      the curve grows batch by batch, as a live capture at 10 kHz fills it.
// Then 300 ms pass (the right click and the menu), and the user chooses the analysis: the curve
// window's own OpenFft builds the dialog (FftAnalysisDlg), hands it the curve's points, which it
// analyses (automatic size, so a transform of the last 2^20 samples, Hann window, mean removed),
// and shows it. "Opening" is timed from the click to the moment the dialog has painted its first
// result, all the user waits for; then the user presses "重新分析" again and again, each
// analysis timed from the click to the painted result: the samples chosen, the spectrum
// computed, the settings written, the summary, the peak table, the time and frequency plots
// drawn anew (the time plot only when the samples it shows changed). A time ends where the
// dialog's last paint ends, once the spectrum (and, at the opening, the time plot) has painted
// and then nothing of the dialog for 40 ms (the peak table and the summary paint after the
// plots as well as before them).
//
// The reference is a plain FFTW real-to-complex transform of the same size: the samples
// copied into FFTW's input and the transform run, with its plan made by the first run
// (FFTW_ESTIMATE, as an application would make it) and reused after.
//
// The first analysis of a length also needs the transform's plan and memory touched for the
// first time, so every run is a process of its own: the imported road in one, the live road in
// the next, FFTW in the third, A B C A B C. Goals: every repeated analysis under 30 ms, in every
// run, and the repeated analyses within twice the plain transform's time (medians). The opening has no goal of its own: it is shown beside the repeated analyses, the same
// work and the dialog's build and first paint.
//
// Times are wall times of the GUI thread (the dialog has work done on other threads while it
// waits; the CPU time of the whole process is printed beside them). The load average is
// printed at the start and the end.
//
// Run: build/bin/fft_bench [runs of each, default 5] [repeated analyses per run, default 10]
#include "apppaths.h"
#include "fakeprompter.h"
#include "fftanalysisdlg.h"
#include "globalparams.h"
#include "varplotkit.h"
#include "varsamples.h"

#include <cplotcsv.h>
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
constexpr double kGoalRatio = 2.0;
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
    double startCpuMs = 0;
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

// Runs the event loop until the spectrum plot (and the time plot, when timePaints is given) has
// painted since the counts given and then nothing of the window for kSettledMs; false after
// 5 s. The wall and CPU times are those at the end of the window's last paint.
bool WaitPainted(const PaintCounter &time, const PaintCounter &freq, int timePaints, int freqPaints,
                 double &wallMs, double &cpuMs)
{
    auto *app = static_cast<PaintClock *>(QCoreApplication::instance());
    QElapsedTimer limit;
    limit.start();
    while ((timePaints >= 0 && time.paints == timePaints) || freq.paints == freqPaints) {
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

// The curve window's plot, shown, with a time axis at kRate.
void SetUpPlot(VarPlotKit &plot)
{
    GraphParam param = plot.GetGraphParam();
    param.xTag = XTagTime;
    param.xCount = 0;
    plot.SetGraphParam(param);
    plot.SetXStep(1.0 / kRate);
    plot.resize(1000, 600);
    plot.show();
}

// Writes the curve's file for the imported road; false when it cannot.
bool WriteCurveFile(const QString &path)
{
    const QVector<double> samples = Signal(kCurvePoints);
    QCPGraphDataContainer data;
    QVector<QCPGraphData> points(kCurvePoints);
    for (int i = 0; i < kCurvePoints; ++i)
        points[i] = QCPGraphData(i / kRate, samples.at(i));
    data.set(points, true);
    QFile file(path);
    QString error;
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && CPlotCsv::Write(file, {{QStringLiteral("g_signal"), &data}}, error);
}

// One run of the dialog on one road: the curve made, the click, the opening until the first
// result is painted, then repeated analyses.
int RunDialog(bool imported, const QString &csv, int repeats)
{
    QTemporaryDir dir;
    SetIniFile(dir.filePath(QStringLiteral("orvane.ini")));
    g_globalParams.maxPoint = 120; // 1,200,000 points kept
    FakePrompter prompter;

    VarPlotKit plot;
    SetUpPlot(plot);
    const QString name = QStringLiteral("g_signal");
    CPlotGraph *graph = nullptr;
    if (imported) {
        QElapsedTimer import;
        import.start();
        const double cpu = ProcessCpuMs();
        QString error;
        if (!plot.ImportDataFile(csv, error) || !(graph = plot.FindGraph(name))) {
            std::fprintf(stderr, "import failed: %s\n", qPrintable(error));
            return 1;
        }
        Report("import", import.nsecsElapsed() / 1e6, ProcessCpuMs() - cpu);
    } else {
        const QVector<double> samples = Signal(kCurvePoints);
        graph = plot.AddGraph(name, QString(), 0, QString(), 0);
        for (int at = 0; at < kCurvePoints; at += kBatch) {
            SampleBatch batch;
            auto *entry = new VarSamples;
            entry->name = name;
            for (int i = at; i < std::min(at + kBatch, kCurvePoints); ++i)
                entry->values.append(VarValue::FromDouble(samples.at(i)));
            InsertSamples(batch, entry);
            plot.AppendValues(batch);
            ClearSampleBatch(batch);
            QCoreApplication::processEvents();
        }
    }
    if (graph->PointCount() != kCurvePoints) {
        std::fprintf(stderr, "the curve holds %d points\n", graph->PointCount());
        return 1;
    }
    QElapsedTimer menu;
    menu.start();
    while (menu.elapsed() < kMenuMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, kMenuMs);

    auto *app = static_cast<PaintClock *>(QCoreApplication::instance());
    QElapsedTimer wall;
    app->clock = &wall;
    int result = 1;
    // The dialog runs modally through the prompter, which hands it here: what the user sees
    // while it is open.
    prompter.AnswerDialog([&](QDialog *shown) {
        auto *dialog = qobject_cast<FftAnalysisDlg *>(shown);
        if (!dialog)
            return int(QDialog::Rejected);
        PaintCounter time;
        PaintCounter freq;
        dialog->TimePlot()->installEventFilter(&time);
        dialog->FreqPlot()->installEventFilter(&freq);
        app->watched = dialog;
        dialog->show();
        double wallMs = 0;
        double cpuMs = 0;
        if (!WaitPainted(time, freq, 0, 0, wallMs, cpuMs) || dialog->Result().fftSize != kSamples)
            return int(QDialog::Rejected);
        Report("open", wallMs, cpuMs - app->startCpuMs);
        for (int i = 0; i < repeats; ++i) {
            wall.restart();
            const double cpu = ProcessCpuMs();
            const int freqPaints = freq.paints;
            dialog->AnalyzeButton()->click();
            if (!WaitPainted(time, freq, -1, freqPaints, wallMs, cpuMs))
                return int(QDialog::Rejected);
            Report("next", wallMs, cpuMs - cpu);
        }
        app->watched = nullptr;
        result = 0;
        return int(QDialog::Rejected);
    });
    // The click on the menu entry.
    wall.start();
    app->startCpuMs = ProcessCpuMs();
    plot.OpenFft(graph);
    return result;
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
    Series import;
    Series open;
    Series openCpu;
    Series first;
    Series firstCpu;
    Series next;
    Series nextCpu;
};

// Runs this program as a child for one run; false when it failed.
bool RunChild(const QString &mode, const QString &csv, int repeats, RunFigures &figures, QTextStream &out)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--run"), mode, QString::number(repeats), csv});
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        out << mode << " run failed\n";
        return false;
    }
    Series next;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 3)
            continue;
        const double wall = parts.at(1).toDouble();
        const double cpu = parts.at(2).toDouble();
        if (parts.at(0) == "import") {
            figures.import.Add(wall);
        } else if (parts.at(0) == "open") {
            figures.open.Add(wall);
            figures.openCpu.Add(cpu);
        } else if (parts.at(0) == "first") {
            figures.first.Add(wall);
            figures.firstCpu.Add(cpu);
        } else {
            figures.next.Add(wall);
            figures.nextCpu.Add(cpu);
            next.Add(wall);
        }
    }
    const bool fftw = mode == QLatin1String("fftw");
    out << QStringLiteral("  %1: %2 ms; then %3 ms\n")
               .arg(mode, -8)
               .arg(fftw ? QStringLiteral("first %1").arg(figures.first.values.last(), 0, 'f', 2)
                         : QStringLiteral("%1from the click to the painted result %2")
                               .arg(figures.import.values.isEmpty()
                                        ? QString()
                                        : QStringLiteral("import %1 ms, ").arg(figures.import.values.last(), 0, 'f', 1))
                               .arg(figures.open.values.last(), 0, 'f', 2))
               .arg(next.Text());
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
        const bool imported = std::strcmp(argv[2], "imported") == 0;
        return RunDialog(imported, argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString(), repeats);
    }
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("curve.csv"));
    if (!WriteCurveFile(csv)) {
        out << "cannot write " << csv << "\n";
        return 1;
    }
    out << "FFT analysis of the last " << kSamples << " of " << kCurvePoints
        << " samples of a curve window's curve (automatic size, Hann window, mean removed), from the click; " << runs
        << " runs of each road, A B C A B C, each run a process of its own: the opening and " << repeats
        << " repeated analyses\n";
    out << "load average at the start: " << LoadAverage() << "\n";
    out.flush();

    RunFigures imported;
    RunFigures live;
    RunFigures fftw;
    for (int run = 0; run < runs; ++run) {
        out << "run " << run + 1 << ":\n";
        if (!RunChild(QStringLiteral("imported"), csv, repeats, imported, out)
            || !RunChild(QStringLiteral("live"), csv, repeats, live, out)
            || !RunChild(QStringLiteral("fftw"), csv, repeats, fftw, out))
            return 1;
    }
    out << "\nwall ms, all runs:\n";
    out << "  imported, the import:                " << imported.import.Text() << "\n";
    out << "  imported, click to painted result:   " << imported.open.Text() << "\n";
    out << "  imported, repeated analyses:         " << imported.next.Text() << "\n";
    out << "  live, click to painted result:       " << live.open.Text() << "\n";
    out << "  live, repeated analyses:             " << live.next.Text() << "\n";
    out << "  FFTW r2c, first (plan made):         " << fftw.first.Text() << "\n";
    out << "  FFTW r2c, repeated:                  " << fftw.next.Text() << "\n";
    out << "process CPU ms, all runs:\n";
    out << "  imported, click to painted result:   " << imported.openCpu.Text() << "\n";
    out << "  imported, repeated analyses:         " << imported.nextCpu.Text() << "\n";
    out << "  live, click to painted result:       " << live.openCpu.Text() << "\n";
    out << "  live, repeated analyses:             " << live.nextCpu.Text() << "\n";
    out << QStringLiteral("ratio to FFTW (medians): imported, opening %1, repeated %2; live, opening %3, repeated %4\n")
               .arg(imported.open.Median() / std::max(1e-9, fftw.first.Median()), 0, 'f', 2)
               .arg(imported.next.Median() / std::max(1e-9, fftw.next.Median()), 0, 'f', 2)
               .arg(live.open.Median() / std::max(1e-9, fftw.first.Median()), 0, 'f', 2)
               .arg(live.next.Median() / std::max(1e-9, fftw.next.Median()), 0, 'f', 2);
    out << "load average at the end: " << LoadAverage() << "\n";
    const double worst = std::max(imported.next.Max(), live.next.Max());
    const double ratio = std::max(imported.next.Median(), live.next.Median()) / std::max(1e-9, fftw.next.Median());
    out << QStringLiteral("goal: every repeated analysis under %1 ms in every run: %2 (slowest %3 ms); the repeated "
                          "analyses within %4 x FFTW's (medians): %5 (%6)\n")
               .arg(kGoalMs, 0, 'f', 0)
               .arg(worst < kGoalMs ? QStringLiteral("met") : QStringLiteral("NOT met"))
               .arg(worst, 0, 'f', 2)
               .arg(kGoalRatio, 0, 'f', 0)
               .arg(ratio <= kGoalRatio ? QStringLiteral("met") : QStringLiteral("NOT met"))
               .arg(ratio, 0, 'f', 2);
    return 0;
}
