// Dynamic RTT on the program's whole road, against the simulated board: the firmware streams
// frames of eight variables (40 payload bytes, framed with header, sequence and checksum) on up
// channel 1 as fast as its tick rate asks; the J-Link link reads the ring through the simulated
// probe in the engine's timer thread every rttInterval ms, the analysis thread decodes the
// frames, and the RTT data window receives every batch on the main window's UI tick. What
// counts is what reaches the window: samples (one per variable and frame) and the bytes of the
// frames they came from, per second.
//
// The reference is a ceiling that no road through this link can pass: the link's bare read
// rate, blocks of the ring's size read back to back from the board's RAM through the link's own
// guarded read (arbiter, link mutex, probe transfer) in one thread, with the engine's timers
// stopped and the same firmware streaming the same configuration. An RTT read moves no more
// than a block read of the ring's size, and the road cannot deliver more than the firmware
// offers (frames sent plus frames the ring had no room for, counted by the firmware during the
// road's run), so the road is judged against the lower of the two. Ceiling and road run
// paired, A B A B, each on a fresh connect.
//
// Goal, in every round: the road delivers at least 0.8 of its ceiling and loses no frame (none
// dropped at the ring for want of room, none broken). For scale: a real probe moves about
// 500 KB/s of RTT data; the default tick rate offers about 860 KB/s, and a rate of 100000
// offers more than the 8 KiB ring polled every millisecond can hold, so that frames are lost.
//
// Run: build/bin/rttroad_bench [seconds per run, default 2] [rounds, default 3]
//      [firmware ticks per second, default 20000]
#include "rttshellwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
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
    double offeredBytesPerSecond = 0; // what the firmware sent or tried to send
    quint64 firmwareDropped = 0;      // frames the ring had no room for
    int lost = 0;                     // frames the decoder counted as lost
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

// The link's bare read rate: ring-sized blocks of RAM read back to back through the link.
Run CeilingRun(int seconds, int ticksPerSecond)
{
    Run run;
    int frameSize = 0;
    std::unique_ptr<RttShellWindow> window = Start(ticksPerSecond, frameSize);
    if (!window)
        return run;
    VarHandle::instance()->StopTimers();
    CLinkAdaptor *link = LinkManager::instance()->Current();
    QByteArray block;
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < kWarmUpMs)
        link->PollRead(CSimScopeFirmware::RAM_BASE, kRingSize, block);
    qint64 bytes = 0;
    bool ok = true;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000) {
        ok = link->PollRead(CSimScopeFirmware::RAM_BASE, kRingSize, block) && block.size() == kRingSize && ok;
        bytes += block.size();
    }
    const double elapsed = timer.nsecsElapsed() / 1e9;
    run.bytesPerSecond = bytes / elapsed;
    run.samplesPerSecond = run.bytesPerSecond / frameSize * kNames.size();
    run.ok = ok;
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
    const quint64 sentBefore = window->firmware->FramesSent();
    counting = true;
    QElapsedTimer timer;
    timer.start();
    RunEventLoop(seconds * 1000);
    counting = false;
    const double elapsed = timer.nsecsElapsed() / 1e9;
    run.bytesPerSecond = frames * frameSize / elapsed;
    run.samplesPerSecond = frames * kNames.size() / elapsed;
    run.firmwareDropped = window->firmware->FramesDropped() - droppedBefore;
    const quint64 offered = window->firmware->FramesSent() - sentBefore + run.firmwareDropped;
    run.offeredBytesPerSecond = offered * frameSize / elapsed;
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
        << ticks << " ticks/s (" << ticks * 43 / 1000 << " KB/s asked), ring " << kRingSize
        << " bytes, poll every " << kPollMs << " ms; " << rounds << " rounds of " << seconds << " s\n";
    out.flush();

    QList<double> ceilingBytes, offeredBytes, roadBytes, roadSamples, ratios;
    quint64 dropped = 0;
    int lost = 0, crc = 0;
    bool met = true;
    for (int round = 0; round < rounds; ++round) {
        const Run ceiling = CeilingRun(seconds, ticks);
        const Run road = RoadRun(seconds, ticks);
        if (!ceiling.ok || !road.ok) {
            out << "round " << round + 1 << ": the simulated target did not start dynamic RTT or a read failed\n";
            return 1;
        }
        const double bound = qMin(ceiling.bytesPerSecond, road.offeredBytesPerSecond);
        const double ratio = bound > 0 ? road.bytesPerSecond / bound : 0;
        // The decoder's lost count is the sequence gaps the dropped frames leave (modulo the
        // 8-bit sequence), not a loss of its own: what is lost is what the ring had no room for
        // and what came broken.
        const quint64 roundLost = road.firmwareDropped + quint64(road.crc);
        ceilingBytes << ceiling.bytesPerSecond;
        offeredBytes << road.offeredBytesPerSecond;
        roadBytes << road.bytesPerSecond;
        roadSamples << road.samplesPerSecond;
        ratios << ratio;
        dropped += road.firmwareDropped;
        lost += road.lost;
        crc += road.crc;
        met = met && ratio >= kGoal && roundLost == 0;
        out << QStringLiteral("round %1: link ceiling %2 MB/s; road %3 KB/s (%4 samples/s) of %5 KB/s offered; "
                              "ratio %6; frames lost %7\n")
                   .arg(round + 1)
                   .arg(ceiling.bytesPerSecond / 1e6, 0, 'f', 1)
                   .arg(road.bytesPerSecond / 1000, 0, 'f', 1)
                   .arg(road.samplesPerSecond, 0, 'f', 0)
                   .arg(road.offeredBytesPerSecond / 1000, 0, 'f', 1)
                   .arg(ratio, 0, 'f', 3)
                   .arg(roundLost);
        out.flush();
    }
    out << Line(QStringLiteral("link ceiling, bytes"), StatsOf(ceilingBytes), QStringLiteral("MB/s"), 1e6) << "\n";
    out << Line(QStringLiteral("firmware offered"), StatsOf(offeredBytes), QStringLiteral("KB/s"), 1000) << "\n";
    out << Line(QStringLiteral("road, bytes"), StatsOf(roadBytes), QStringLiteral("KB/s"), 1000) << "\n";
    out << Line(QStringLiteral("road, samples"), StatsOf(roadSamples), QStringLiteral("k samples/s"), 1000) << "\n";
    const Stats ratio = StatsOf(ratios);
    out << QStringLiteral("ratio road / lower of ceiling and offered: min %1  median %2  max %3\n")
               .arg(ratio.min, 0, 'f', 3)
               .arg(ratio.median, 0, 'f', 3)
               .arg(ratio.max, 0, 'f', 3);
    out << "frames lost on the road: " << dropped << " the ring had no room for, " << crc
        << " with checksum errors (the decoder saw " << lost << " frames missing in its sequence)\n";
    out << QStringLiteral("goal: ratio >= %1 and no frame lost, in every round: %2\n")
               .arg(kGoal, 0, 'f', 1)
               .arg(met ? QStringLiteral("met") : QStringLiteral("NOT met"));
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    if (loadAverage.open(QIODevice::ReadOnly))
        out << "load " << loadAverage.readAll().split(' ').mid(0, 3).join(' ') << "\n";
    return 0;
}
