// Dynamic RTT on the program's whole road, against the simulated board: the firmware streams
// frames of eight variables (40 payload bytes, framed with header, sequence and checksum) on up
// channel 1 as fast as its tick rate asks; the J-Link link reads the ring through the simulated
// probe in the engine's timer thread every rttInterval ms, the analysis thread decodes the
// frames, and the RTT data window receives every batch on the main window's UI tick. What
// counts is what reaches the window: samples (one per variable and frame) and the bytes of the
// frames they came from, per second.
//
// The reference is the raw rate of the same link: up channel 1 drained back to back through
// the link's own guarded read (arbiter, link mutex, ring-buffer transfer) in one thread, with
// the engine's timers stopped, from the same firmware streaming the same configuration. Raw and
// road run paired, A B A B, each on a fresh connect; the goal is a road rate of at least 0.8 of
// the raw rate. For scale: a real probe moves about 500 KB/s of RTT data; the default tick rate
// offers about 860 KB/s, and a rate of 100000 offers more than the 8 KiB ring polled every
// millisecond can hold, so that both sides run at what they can take.
//
// Run: build/bin/rttroad_bench [seconds per run, default 2] [rounds, default 3]
//      [firmware ticks per second, default 20000]
#include "rttshellwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

const double kGoal = 0.8;
const int kWarmUpMs = 300;
const int kRingSize = 8192;
const int kPollMs = 1;
const QStringList kNames = {"g_wave", "g_big", "g_counter", "g_sine", "g_pos", "g_temp", "g_volt", "g_mask"};

struct Run
{
    double bytesPerSecond = 0;
    double samplesPerSecond = 0;
    quint64 firmwareDropped = 0; // frames the ring had no room for
    int lost = 0;                // frames the decoder counted as lost
    int crc = 0;
    bool ok = false;
};

void RunEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A fresh board and window, connected, dynamic RTT applied and the firmware running.
std::unique_ptr<RttShellWindow> Start(int ticksPerSecond, int &frameSize)
{
    auto window = std::make_unique<RttShellWindow>(CSimScopeFirmware::UpBuffer{QStringLiteral("Scope"), kRingSize});
    g_globalParams.rttInterval = kPollMs;
    if (!window->DoConnect())
        return nullptr;
    window->StartFirmware(ticksPerSecond);
    DynRttApplyResult result;
    if (!window->rtt->ApplyDynamicRttQuiet(kNames, 1, 1, result) || result.config.items.size() != kNames.size())
        return nullptr;
    frameSize = result.config.FrameSize();
    return window;
}

Run RawRun(int seconds, int ticksPerSecond)
{
    Run run;
    int frameSize = 0;
    std::unique_ptr<RttShellWindow> window = Start(ticksPerSecond, frameSize);
    if (!window)
        return run;
    VarHandle::instance()->StopTimers();
    CLinkAdaptor *link = LinkManager::instance()->Current();
    QByteArray chunk;
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < kWarmUpMs)
        link->PollRead(1, 4, chunk);
    const quint64 droppedBefore = window->firmware->FramesDropped();
    qint64 bytes = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000) {
        if (link->PollRead(1, 4, chunk))
            bytes += chunk.size();
    }
    const double elapsed = timer.elapsed() / 1000.0;
    run.bytesPerSecond = bytes / elapsed;
    run.samplesPerSecond = run.bytesPerSecond / frameSize * kNames.size();
    run.firmwareDropped = window->firmware->FramesDropped() - droppedBefore;
    run.ok = true;
    return run;
}

Run RoadRun(int seconds, int ticksPerSecond)
{
    Run run;
    int frameSize = 0;
    std::unique_ptr<RttShellWindow> window = Start(ticksPerSecond, frameSize);
    if (!window)
        return run;
    qint64 frames = 0;
    bool counting = false;
    // Every frame gives one value to each variable; the counter's entry counts the frames.
    window->beforeRtt = [&](const SampleBatch &batch) {
        if (!counting)
            return;
        if (const VarSamples *entry = batch.value(QStringLiteral("g_counter")))
            if (entry->generation == window->rtt->ConfigGeneration())
                frames += entry->values.size();
    };
    RunEventLoop(kWarmUpMs);
    VarHandle *engine = VarHandle::instance();
    const int lostBefore = engine->DynRttLostFrames(1);
    const int crcBefore = engine->DynRttCrcErrors(1);
    const quint64 droppedBefore = window->firmware->FramesDropped();
    counting = true;
    QElapsedTimer timer;
    timer.start();
    RunEventLoop(seconds * 1000);
    counting = false;
    const double elapsed = timer.elapsed() / 1000.0;
    run.bytesPerSecond = frames * frameSize / elapsed;
    run.samplesPerSecond = frames * kNames.size() / elapsed;
    run.firmwareDropped = window->firmware->FramesDropped() - droppedBefore;
    run.lost = engine->DynRttLostFrames(1) - lostBefore;
    run.crc = engine->DynRttCrcErrors(1) - crcBefore;
    window->beforeRtt = nullptr;
    run.ok = true;
    return run;
}

struct Stats
{
    double min = 0, median = 0, max = 0;
};

Stats StatsOf(QList<double> v)
{
    Stats s;
    if (v.isEmpty())
        return s;
    std::sort(v.begin(), v.end());
    s.min = v.first();
    s.max = v.last();
    s.median = v.size() % 2 ? v.at(v.size() / 2) : (v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2;
    return s;
}

QString Line(const QString &label, const Stats &s, const QString &unit, double scale)
{
    return QStringLiteral("%1 min %2  median %3  max %4 %5")
        .arg(label, -22)
        .arg(s.min / scale, 10, 'f', 1)
        .arg(s.median / scale, 10, 'f', 1)
        .arg(s.max / scale, 10, 'f', 1)
        .arg(unit);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 2;
    const int rounds = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 3;
    const int ticks = args.size() > 3 ? qMax(1000, args.at(3).toInt()) : 20000;
    QTextStream out(stdout);
    out << "Dynamic RTT road: 8 variables, 40 payload bytes, framed (43 bytes a frame); firmware "
        << ticks << " ticks/s (" << ticks * 43 / 1000 << " KB/s offered), ring " << kRingSize
        << " bytes, poll every " << kPollMs << " ms; " << rounds << " rounds of " << seconds << " s\n";
    out.flush();

    QList<double> rawBytes, roadBytes, rawSamples, roadSamples, ratios;
    quint64 rawDropped = 0, roadDropped = 0;
    int lost = 0, crc = 0;
    for (int round = 0; round < rounds; ++round) {
        const Run raw = RawRun(seconds, ticks);
        const Run road = RoadRun(seconds, ticks);
        if (!raw.ok || !road.ok) {
            out << "round " << round + 1 << ": the simulated target did not start dynamic RTT\n";
            return 1;
        }
        rawBytes << raw.bytesPerSecond;
        roadBytes << road.bytesPerSecond;
        rawSamples << raw.samplesPerSecond;
        roadSamples << road.samplesPerSecond;
        ratios << road.bytesPerSecond / raw.bytesPerSecond;
        rawDropped += raw.firmwareDropped;
        roadDropped += road.firmwareDropped;
        lost += road.lost;
        crc += road.crc;
        out << QStringLiteral("round %1: raw %2 KB/s, road %3 KB/s (%4 samples/s), ratio %5\n")
                   .arg(round + 1)
                   .arg(raw.bytesPerSecond / 1000, 0, 'f', 1)
                   .arg(road.bytesPerSecond / 1000, 0, 'f', 1)
                   .arg(road.samplesPerSecond, 0, 'f', 0)
                   .arg(ratios.last(), 0, 'f', 3);
        out.flush();
    }
    out << Line(QStringLiteral("raw link, bytes"), StatsOf(rawBytes), QStringLiteral("KB/s"), 1000) << "\n";
    out << Line(QStringLiteral("road, bytes"), StatsOf(roadBytes), QStringLiteral("KB/s"), 1000) << "\n";
    out << Line(QStringLiteral("raw link, samples"), StatsOf(rawSamples), QStringLiteral("k samples/s"), 1000) << "\n";
    out << Line(QStringLiteral("road, samples"), StatsOf(roadSamples), QStringLiteral("k samples/s"), 1000) << "\n";
    const Stats ratio = StatsOf(ratios);
    out << QStringLiteral("ratio road/raw: min %1  median %2  max %3  (goal >= %4): %5\n")
               .arg(ratio.min, 0, 'f', 3)
               .arg(ratio.median, 0, 'f', 3)
               .arg(ratio.max, 0, 'f', 3)
               .arg(kGoal, 0, 'f', 1)
               .arg(ratio.median >= kGoal ? QStringLiteral("met") : QStringLiteral("NOT met"));
    out << "frames the ring had no room for: raw " << rawDropped << ", road " << roadDropped
        << "; decoder: " << lost << " lost, " << crc << " checksum errors\n";
    return 0;
}
