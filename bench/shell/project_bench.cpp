// Saving and loading projects of 10, 30 and 100 windows (value, curve, trigger and parameter
// windows in turn, four at a time on each of four tab pages, so that every page holds every
// kind; the first page in view) with 100 variables each, every one of them a variable of the
// project's model file (a firmware compiled by the host's gcc that holds every name), as in a
// user's project: the load reads the firmware and resolves every name to its record.
//
// A load is timed as the user waits for it: from the call until the shown main window has
// handled everything the load set going (queued replots, deferred deletions, layouts) and has
// painted, that is to the end of the last event it handled (the paint, at the latest) before
// the event loop found no work for kQuietMs (not counted). Each load starts a second after the
// window went idle, the user's choice of the file. Each size is loaded in fresh
// processes of this program, so that the first load after start-up (first use of the plots,
// fonts and caches included) is timed apart from the later ones.
//
// Rows of each size, measured A B A B within a process:
//   start to shown  the main window made (as main makes it), shown and first painted (to the end
//                   of that paint); to idle: until the event loop then found no work
//   load          MainWindow::LoadProj until idle and painted (first: the first in a process)
//   file read     CProjectFile::Load and CProjectReader::Read of the same file: the reference,
//                 what the load costs without building any window or reading the firmware
//   save          MainWindow::SaveProj of the loaded project
//   plain write   the same text through a plain truncating QFile write: the reference
// Then a growth table: the load per window at each size over the load per window at the
// smallest (linear: about 1 or below).
// Goals: every load under 300 ms, every save under 200 ms; the load time per window about the
// same at every size (linear growth).
//
// Run: build/bin/project_bench [processes per size, default 3] [loads per process, default 5]
//                              [windows: one of the sizes alone, default every size]
#include "mainwindow.h"
#include "mainwindowfixture.h"

#include "cprojectfile.h"
#include "cprojectreader.h"
#include "wideproject.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double kLoadGoalMs = 300.0;
constexpr double kSaveGoalMs = 200.0;
constexpr int kVariables = 100;
constexpr int kQuietMs = 50;
// A load starts this long after the window went idle: the user opening the file dialog and
// choosing the file.
constexpr int kChoosingMs = 1000;
constexpr int kIdleLimitMs = 20000;
const int kSizes[] = {10, 30, 100};

struct Figures
{
    std::vector<double> ms;
    double Min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double Max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    double Median() const
    {
        if (ms.empty())
            return 0;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const size_t mid = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2.0;
    }
};

// The application, noting when it last finished delivering an event and whether a widget of the
// watched window was painted.
class EventClock : public QApplication
{
public:
    using QApplication::QApplication;

    void Watch(QWidget *window)
    {
        m_window = window;
        m_clock.start();
    }
    qint64 LastEventNs() const { return m_lastNs; }
    qint64 NowNs() const { return m_clock.nsecsElapsed(); }
    bool Painted() const { return m_painted; }
    void ResetPainted() { m_painted = false; }

    // Works the event loop until it found nothing to do for kQuietMs; false when that never
    // happened within kIdleLimitMs.
    bool WaitIdle()
    {
        const qint64 limit = NowNs() + qint64(kIdleLimitMs) * 1000000;
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 now = NowNs();
            if (now - m_lastNs >= qint64(kQuietMs) * 1000000)
                return true;
            if (now > limit)
                return false;
        }
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        const bool result = QApplication::notify(receiver, event);
        if (m_window) {
            m_lastNs = m_clock.nsecsElapsed();
            if (event->type() == QEvent::Paint && receiver->isWidgetType()) {
                auto *widget = static_cast<QWidget *>(receiver);
                m_painted = m_painted || widget == m_window || m_window->isAncestorOf(widget);
            }
        }
        return result;
    }

private:
    QWidget *m_window = nullptr;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    bool m_painted = false;
};

// One process: start-up, then loads paired with reads and saves paired with plain writes.
// Prints one line per round: "round <load ms> <read ms> <save ms> <write ms>".
int RunLoads(const QString &path, int rounds)
{
    QElapsedTimer started;
    started.start();
    MainWindowFixture fixture;
    // Messages go where the program sends them (its debug messages nowhere), not each as a
    // line written to the standard error.
    fixture.InstallMessageHandler();
    auto &watch = *static_cast<EventClock *>(qApp);
    const qint64 watchFrom = started.nsecsElapsed();
    watch.Watch(fixture.window());
    fixture.window()->show();
    while (!watch.Painted() && started.elapsed() < kIdleLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double shown = (watchFrom + watch.LastEventNs()) / 1e6;
    if (!watch.WaitIdle()) {
        std::fprintf(stderr, "the started window never went idle\n");
        return 1;
    }
    const double idle = (watchFrom + watch.LastEventNs()) / 1e6;
    std::printf("start %.3f %.3f\n", shown, idle);
    const QString plain = path + QStringLiteral(".plain");
    QString error;
    for (int round = 0; round < rounds; ++round) {
        // The user chooses the file; what the program does meanwhile is not waited for.
        QElapsedTimer choosing;
        choosing.start();
        while (choosing.elapsed() < kChoosingMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, kChoosingMs);
        if (!watch.WaitIdle()) {
            std::fprintf(stderr, "the window never went idle before a load\n");
            return 1;
        }
        watch.ResetPainted();
        const qint64 start = watch.NowNs();
        if (!fixture->LoadProj(path, &error)) {
            std::fprintf(stderr, "load failed: %s\n", qPrintable(error));
            return 1;
        }
        if (!watch.WaitIdle() || !watch.Painted()) {
            std::fprintf(stderr, "the loaded window never went idle and painted\n");
            return 1;
        }
        const double load = (qMax(watch.LastEventNs(), start) - start) / 1e6;

        QElapsedTimer timer;
        timer.start();
        QByteArray bytes;
        ProjectData project;
        if (!CProjectFile::Load(path, bytes, &error) || !CProjectReader::Read(bytes, GlobalParams(), project, &error)) {
            std::fprintf(stderr, "read failed: %s\n", qPrintable(error));
            return 1;
        }
        const double read = timer.nsecsElapsed() / 1e6;

        timer.restart();
        if (!fixture->SaveProj(path + QStringLiteral(".saved"), &error)) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(error));
            return 1;
        }
        const double save = timer.nsecsElapsed() / 1e6;

        timer.restart();
        QFile file(plain);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "plain write failed\n");
            return 1;
        }
        file.close();
        const double write = timer.nsecsElapsed() / 1e6;
        std::printf("round %.3f %.3f %.3f %.3f\n", load, read, save, write);
        std::fflush(stdout);
    }
    return 0;
}

void PrintRow(const char *name, const Figures &figures)
{
    std::printf("  %-22s %9.1f %9.1f %9.1f   (%zu)\n", name, figures.Min(), figures.Median(), figures.Max(),
                figures.ms.size());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    EventClock app(argc, argv);
    MainWindowFixture::EnableTestPaths();
    if (argc > 3 && qstrcmp(argv[1], "--loads") == 0)
        return RunLoads(QString::fromLocal8Bit(argv[2]), qMax(1, atoi(argv[3])));

    const int processes = argc > 1 ? qMax(1, atoi(argv[1])) : 3;
    const int rounds = argc > 2 ? qMax(2, atoi(argv[2])) : 5;
    const int only = argc > 3 ? atoi(argv[3]) : 0;
    if (only && std::find(std::begin(kSizes), std::end(kSizes), only) == std::end(kSizes)) {
        std::fprintf(stderr, "no size of %d windows\n", only);
        return 1;
    }
    QTemporaryDir dir;
    const int largest = only ? only : kSizes[sizeof kSizes / sizeof kSizes[0] - 1];
    QString error;
    const QString firmware = WideProject::CompileModelFile(dir.path(), QStringLiteral("firmware.elf"), largest,
                                                           kVariables, &error);
    if (firmware.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QStringList growth;
    bool loadMet = true;
    bool saveMet = true;
    double perWindowSmallest = 0;
    double perWindowLargest = 0;
    for (const int windows : kSizes) {
        if (only && windows != only)
            continue;
        const QString path = dir.filePath(QStringLiteral("bench%1.orvane").arg(windows));
        {
            MainWindowFixture fixture;
            WideProject::Fill(fixture.window(), windows, kVariables, firmware);
            if (!fixture->SaveProj(path, &error)) {
                std::fprintf(stderr, "save failed: %s\n", qPrintable(error));
                return 1;
            }
        }
        Figures shown, idle, first, later, read, save, write;
        for (int p = 0; p < processes; ++p) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--loads"), path, QString::number(rounds)});
            if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
                std::fprintf(stderr, "load process failed\n");
                return 1;
            }
            int round = 0;
            for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> fields = line.split(' ');
                if (fields.size() == 3 && fields.first() == "start") {
                    shown.ms.push_back(fields.at(1).toDouble());
                    idle.ms.push_back(fields.at(2).toDouble());
                    continue;
                }
                if (fields.size() != 5 || fields.first() != "round")
                    continue;
                (round++ == 0 ? first : later).ms.push_back(fields.at(1).toDouble());
                read.ms.push_back(fields.at(2).toDouble());
                save.ms.push_back(fields.at(3).toDouble());
                write.ms.push_back(fields.at(4).toDouble());
            }
        }
        const qint64 bytes = QFile(path).size();
        std::printf("%d windows x %d variables on %d pages, %lld bytes; ms: min median max (count)\n", windows,
                    kVariables, WideProject::kPages, static_cast<long long>(bytes));
        PrintRow("start to shown", shown);
        PrintRow("start to idle", idle);
        PrintRow("load, first", first);
        PrintRow("load, later", later);
        PrintRow("file read (reference)", read);
        PrintRow("save", save);
        PrintRow("plain write (reference)", write);
        std::printf("  ratio load (later) / file read: %.1f; save / plain write: %.1f; load per window: %.2f ms\n",
                    later.Median() / read.Median(), save.Median() / write.Median(), later.Median() / windows);
        const bool loads = first.Max() < kLoadGoalMs && later.Max() < kLoadGoalMs;
        const bool saves = save.Max() < kSaveGoalMs;
        std::printf("  goal: every load under %.0f ms %s (slowest %.1f); every save under %.0f ms %s (slowest %.1f)\n",
                    kLoadGoalMs, loads ? "met" : "MISSED", qMax(first.Max(), later.Max()), kSaveGoalMs,
                    saves ? "met" : "MISSED", save.Max());
        loadMet = loadMet && loads;
        saveMet = saveMet && saves;
        const double perWindow = qMax(first.Median(), later.Median()) / windows;
        if (perWindowSmallest == 0)
            perWindowSmallest = perWindow;
        perWindowLargest = perWindow;
        growth << QStringLiteral("  %1 windows: %2 ms per window, %3 of the smallest size's")
                      .arg(windows, 4)
                      .arg(perWindow, 6, 'f', 2)
                      .arg(perWindow / perWindowSmallest, 0, 'f', 2);
    }
    if (!only) {
        std::printf("growth (load per window, the median of first and later loads, whichever is larger):\n");
        for (const QString &row : qAsConst(growth))
            std::printf("%s\n", qPrintable(row));
        std::printf("  at %d windows over at %d windows: %.2f (linear: about 1 or below)\n", kSizes[2], kSizes[0],
                    perWindowLargest / perWindowSmallest);
    }
    std::printf("goal overall: loads %s, saves %s\n", loadMet ? "met" : "MISSED", saveMet ? "met" : "MISSED");
    return 0;
}
