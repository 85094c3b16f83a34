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
// Then, in the same process, the loaded project is connected over the TCP-client link to a
// packet agent on the loopback interface that holds the firmware's variables (on a thread of
// the process), as the user's click on "启动连接" does, and disconnected again, kConnects times:
//   connect freeze  the longest the window did not answer: the connect itself (MainWindow::
//                   DoConnect, from the click), or the longest event the GUI thread handled in
//                   the kConnectWatchMs after it (the first values reaching the windows);
//                   below it the connect call alone
//   first read      from the click until the agent answered the first cyclic read
//   plain connect   a TCP connection to the same agent and one read of the block that holds
//                   every variable, in frames as large as they come: the reference, what the
//                   link itself costs
// Resident memory of the process (MiB) at idle after start-up, at idle after the last load, and
// its peak, beside the times; the page faults of the first and the later loads, with what one
// costs on this machine (fresh pages touched in the parent process), which is what a load that
// grows the process pays beside its instructions.
// Then a growth table: the load per window at each size over the load per window at the
// smallest (linear: about 1 or below).
// Goals: every load under 300 ms, every save under 200 ms, every connect freeze under 50 ms;
// the load time per window about the same at every size (linear growth).
//
// Run: build/bin/project_bench [processes per size, default 3] [loads per process, default 5]
//                              [windows: one of the sizes alone, default every size]
//      build/bin/project_bench --profile [windows, default 100]: for a profiler, which judges
//      nothing: one process of two loads and one connect of that size, run in this process;
//      under callgrind each step's instructions are dumped apart, named for the step
//      ("load, first", "load, later", "connect", "after connect" and the idle in between).
#include "mainwindow.h"
#include "mainwindowfixture.h"

#include "cprojectfile.h"
#include "cprojectreader.h"
#include "fakeagenthost.h"
#include "fakepacketagent.h"
#include "globalparams.h"
#include "linktype.h"
#include "packet.h"
#include "packetexchange.h"
#include "rawsockettransport.h"
#include "symreader.h"
#include "varinfolist.h"
#include "wideproject.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_DUMP_STATS_AT(name) (void)(name)
#endif

namespace {

constexpr double kLoadGoalMs = 300.0;
constexpr double kSaveGoalMs = 200.0;
constexpr double kFreezeGoalMs = 50.0;
constexpr int kConnects = 3;
constexpr int kConnectWatchMs = 1500;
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
    // The longest event handled (from the event loop, not within another event) since the last
    // reset.
    qint64 LongestEventNs() const { return m_longestNs; }
    void ResetLongest() { m_longestNs = 0; }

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
        // Events of other threads' objects are delivered on their threads.
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const qint64 from = m_depth == 0 && m_window ? m_clock.nsecsElapsed() : 0;
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        if (m_window) {
            m_lastNs = m_clock.nsecsElapsed();
            if (m_depth == 0)
                m_longestNs = qMax(m_longestNs, m_lastNs - from);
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
    qint64 m_longestNs = 0;
    int m_depth = 0;
    bool m_painted = false;
};

// Resident memory of this process now and at its peak, in MiB.
void ResidentMiB(double &now, double &peak)
{
    now = peak = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields.first() == "VmRSS:")
            now = fields.at(1).toDouble() / 1024;
        else if (fields.size() >= 2 && fields.first() == "VmHWM:")
            peak = fields.at(1).toDouble() / 1024;
    }
}

// The page faults the process took so far that the system served without reading a file.
long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// What one such fault costs on this machine: the microseconds per page to touch kProbePages
// pages that were never touched, fresh from the system (the median of a few tries). A load that
// grows the process pays about this for each of its page faults.
double MicrosecondsPerFault()
{
    constexpr size_t kProbePages = 4096;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<double> tries;
    for (int i = 0; i < 5; ++i) {
        void *block = mmap(nullptr, kProbePages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            return 0;
        QElapsedTimer timer;
        timer.start();
        for (size_t at = 0; at < kProbePages * page; at += page)
            static_cast<volatile char *>(block)[at] = 1;
        tries.push_back(timer.nsecsElapsed() / 1e3 / kProbePages);
        munmap(block, kProbePages * page);
    }
    std::sort(tries.begin(), tries.end());
    return tries[tries.size() / 2];
}

// The block of target memory that holds every variable of the firmware; false when it has none.
bool VariableBlock(const QString &firmware, quint32 &base, quint32 &size, QString &error)
{
    SymReader reader;
    VarInfoList vars;
    if (!reader.DoParse(firmware, vars, nullptr, &error))
        return false;
    quint64 low = ~quint64(0);
    quint64 high = 0;
    for (const VarInfo &var : vars) {
        bool ok = false;
        const quint64 addr = var.addr.toULongLong(&ok, 0);
        if (!ok || !var.name.startsWith(QLatin1String("g_var_")))
            continue;
        low = qMin(low, addr);
        high = qMax(high, addr + var.size.toULongLong());
    }
    if (high <= low) {
        error = QStringLiteral("the firmware holds no variable of the project");
        return false;
    }
    base = quint32(low);
    size = quint32(high - low);
    return true;
}

// The reference of a connect: a plain TCP connection to the agent and one read of the block of
// every variable, in exchanges of the largest size a frame carries; milliseconds, or -1 when it
// failed.
constexpr int kPlainBlock = PacketFrame::MAX_CHUNK;
double PlainConnect(quint16 port, quint32 base, quint32 size)
{
    QElapsedTimer timer;
    timer.start();
    RawSocketTransport raw;
    if (!raw.Connect(QStringLiteral("127.0.0.1"), port))
        return -1;
    QByteArray payload;
    QString error;
    quint8 seq = 0;
    for (quint32 at = 0; at < size; at += kPlainBlock) {
        if (!CPacketExchange::Read(raw, ++seq, base + at, int(qMin<quint32>(kPlainBlock, size - at)), payload, 1000, error))
            return -1;
    }
    return timer.nsecsElapsed() / 1e6;
}

// Under callgrind, the instructions since the last dump are dumped as what that step took.
void EndOfStep(const char *name)
{
    CALLGRIND_DUMP_STATS_AT(name);
}

// One process: start-up, then loads paired with reads and saves paired with plain writes, then
// connects paired with plain connects. Prints one line per round: "round <load ms> <read ms>
// <save ms> <write ms> <page faults in the load>", one per connect: "connect <freeze ms> <first read ms> <plain ms>
// <the connect call's ms>",
// and the resident memory: "memory <idle after start> <idle after loads> <peak>".
int RunLoads(const QString &path, int rounds, quint32 base, quint32 size, int connects = kConnects)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    FakePacketAgent agent(base, int(size));
    FakeAgentHost host(&agent);
    const quint16 port = host.Listen();
    if (port == 0) {
        std::fprintf(stderr, "the agent does not listen\n");
        return 1;
    }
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
    double startedMiB = 0;
    double peakMiB = 0;
    ResidentMiB(startedMiB, peakMiB);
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
        EndOfStep("idle");
        const long faultsBefore = MinorFaults();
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
        const long faults = MinorFaults() - faultsBefore;
        EndOfStep(round == 0 ? "load, first" : "load, later");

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
        std::printf("round %.3f %.3f %.3f %.3f %ld\n", load, read, save, write, faults);
        std::fflush(stdout);
    }
    double loadedMiB = 0;
    ResidentMiB(loadedMiB, peakMiB);

    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.remotePort = QString::number(port);
    for (int round = 0; round < connects; ++round) {
        if (!watch.WaitIdle()) {
            std::fprintf(stderr, "the window never went idle before a connect\n");
            return 1;
        }
        agent.ClearRequests();
        EndOfStep("idle");
        const qint64 start = watch.NowNs();
        if (!fixture->DoConnect()) {
            std::fprintf(stderr, "the project did not connect\n");
            return 1;
        }
        const double connect = (watch.NowNs() - start) / 1e6;
        EndOfStep("connect");
        watch.ResetLongest();
        double firstRead = agent.RequestCount() > 0 ? connect : -1;
        while (watch.NowNs() - start < qint64(kConnectWatchMs) * 1000000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (firstRead < 0 && agent.RequestCount() > 0)
                firstRead = (watch.NowNs() - start) / 1e6;
        }
        const double freeze = qMax(connect, watch.LongestEventNs() / 1e6);
        EndOfStep("after connect");
        if (!fixture->DoDisConnect()) {
            std::fprintf(stderr, "the project did not disconnect\n");
            return 1;
        }
        agent.ClearRequests();
        if (firstRead < 0) {
            std::fprintf(stderr, "no read within %d ms of the connect\n", kConnectWatchMs);
            return 1;
        }
        const double plain = PlainConnect(port, base, size);
        if (plain < 0) {
            std::fprintf(stderr, "the plain connect failed\n");
            return 1;
        }
        std::printf("connect %.3f %.3f %.3f %.3f\n", freeze, firstRead, plain, connect);
        std::fflush(stdout);
    }
    double endMiB = 0;
    ResidentMiB(endMiB, peakMiB);
    std::printf("memory %.1f %.1f %.1f\n", startedMiB, loadedMiB, peakMiB);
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
    if (argc > 5 && qstrcmp(argv[1], "--loads") == 0)
        return RunLoads(QString::fromLocal8Bit(argv[2]), qMax(1, atoi(argv[3])), quint32(strtoul(argv[4], nullptr, 0)),
                        quint32(strtoul(argv[5], nullptr, 0)));

    const bool profile = argc > 1 && qstrcmp(argv[1], "--profile") == 0;
    const int processes = !profile && argc > 1 ? qMax(1, atoi(argv[1])) : 3;
    const int rounds = !profile && argc > 2 ? qMax(2, atoi(argv[2])) : 5;
    const int only = profile ? (argc > 2 ? atoi(argv[2]) : kSizes[2]) : argc > 3 ? atoi(argv[3]) : 0;
    if (only && std::find(std::begin(kSizes), std::end(kSizes), only) == std::end(kSizes)) {
        std::fprintf(stderr, "no size of %d windows\n", only);
        return 1;
    }
    QTemporaryDir dir;
    const int largest = only ? only : kSizes[sizeof kSizes / sizeof kSizes[0] - 1];
    QString error;
    const QString firmware = WideProject::CompileModelFile(dir.path(), QStringLiteral("firmware.elf"), largest,
                                                           kVariables, &error);
    quint32 base = 0;
    quint32 size = 0;
    if (firmware.isEmpty() || !VariableBlock(firmware, base, size, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QStringList growth;
    bool loadMet = true;
    bool saveMet = true;
    bool freezeMet = true;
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
        if (profile) {
            EndOfStep("project made");
            return RunLoads(path, 2, base, size, 1);
        }
        Figures shown, idle, first, later, read, save, write, freeze, connectCall, firstRead, plainConnect, idleMiB,
            loadedMiB, peakMiB, firstFaults, laterFaults;
        for (int p = 0; p < processes; ++p) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--loads"), path, QString::number(rounds), QString::number(base),
                         QString::number(size)});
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
                if (fields.size() == 5 && fields.first() == "connect") {
                    freeze.ms.push_back(fields.at(1).toDouble());
                    firstRead.ms.push_back(fields.at(2).toDouble());
                    plainConnect.ms.push_back(fields.at(3).toDouble());
                    connectCall.ms.push_back(fields.at(4).toDouble());
                    continue;
                }
                if (fields.size() == 4 && fields.first() == "memory") {
                    idleMiB.ms.push_back(fields.at(1).toDouble());
                    loadedMiB.ms.push_back(fields.at(2).toDouble());
                    peakMiB.ms.push_back(fields.at(3).toDouble());
                    continue;
                }
                if (fields.size() != 6 || fields.first() != "round")
                    continue;
                (round == 0 ? firstFaults : laterFaults).ms.push_back(fields.at(5).toDouble());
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
        PrintRow("connect freeze", freeze);
        PrintRow("  of it the call", connectCall);
        PrintRow("connect, first read", firstRead);
        PrintRow("plain connect (ref.)", plainConnect);
        std::printf("  ratio load (later) / file read: %.1f; save / plain write: %.1f; connect freeze / plain connect: "
                    "%.1f; load per window: %.2f ms\n",
                    later.Median() / read.Median(), save.Median() / write.Median(),
                    freeze.Median() / qMax(1e-3, plainConnect.Median()), later.Median() / windows);
        const double faultUs = MicrosecondsPerFault();
        std::printf("  page faults in a load (median, max): first %.0f, %.0f; later %.0f, %.0f; one costs %.1f us here, "
                    "so about %.0f ms and %.0f ms of the loads' medians\n",
                    firstFaults.Median(), firstFaults.Max(), laterFaults.Median(), laterFaults.Max(), faultUs,
                    firstFaults.Median() * faultUs / 1e3, laterFaults.Median() * faultUs / 1e3);
        std::printf("  resident MiB: idle after start %.1f .. %.1f, idle after the loads %.1f .. %.1f, peak %.1f .. %.1f\n",
                    idleMiB.Min(), idleMiB.Max(), loadedMiB.Min(), loadedMiB.Max(), peakMiB.Min(), peakMiB.Max());
        const bool loads = first.Max() < kLoadGoalMs && later.Max() < kLoadGoalMs;
        const bool saves = save.Max() < kSaveGoalMs;
        const bool freezes = freeze.Max() < kFreezeGoalMs;
        std::printf("  goal: every load under %.0f ms %s (slowest %.1f); every save under %.0f ms %s (slowest %.1f); "
                    "every connect freeze under %.0f ms %s (longest %.1f)\n",
                    kLoadGoalMs, loads ? "met" : "MISSED", qMax(first.Max(), later.Max()), kSaveGoalMs,
                    saves ? "met" : "MISSED", save.Max(), kFreezeGoalMs, freezes ? "met" : "MISSED", freeze.Max());
        loadMet = loadMet && loads;
        saveMet = saveMet && saves;
        freezeMet = freezeMet && freezes;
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
    std::printf("goal overall: loads %s, saves %s, connect freezes %s\n", loadMet ? "met" : "MISSED",
                saveMet ? "met" : "MISSED", freezeMet ? "met" : "MISSED");
    return 0;
}
