// The test firmware's packet agent in qemu-system-arm, over the emulated UART's loopback
// socket.
//
// Raw exchange rate: back-to-back exchanges of one client with the agent, for reads of 4 and
// 240 bytes and for writes of 240 bytes.
//
// Whole road: the firmware booted from its debug information into the engine, connected with
// the TCP-client link, every variable watched at the fastest interval (1 ms): read by the
// worker in the timer thread, decoded by the analysis thread and delivered to the main window
// on its UI tick. Variables 32 bytes apart cost one exchange each, so their rate compares
// directly with the raw 4-byte exchange rate; variables side by side are merged into block
// reads, and their data rate compares with the raw 240-byte read's. At the end of a run the
// reads stop and every sample read must reach a batch.
//
// The raw rate is the ceiling of the road's: the same exchanges with nothing around them, over a
// plain blocking socket (one write and the reads of the reply per exchange), on a thread raised
// as the engine's timer thread is. Raw and road run paired, A B A B, each after a warm-up of its
// own (kWarmUpMs), and each road run is set against the mean of the raw runs just before and
// after it; a road run that outran them is named (the ceiling did not hold there, so that ratio
// is only a comparison).
//
// Run: build/bin/firmware_bench [seconds per run, default 2] [variable counts, default 10,100]
#include "firmwareenginewindow.h"
#include "linkcommu.h"
#include "packetexchange.h"
#include "raisedrun.h"
#include "rawsockettransport.h"

#include "vardef.h"
#include "varhandle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTextStream>
#include <QTimer>

#include <functional>

namespace {

// Free RAM of the firmware, above its globals and far below its stack.
const quint32 kFreeRam = 0x20010000;
const int kMaxVariables = 1024;
const quint32 kVarSize = 4;
const quint32 kScatteredStride = 32;
const int kWarmUpMs = 300;

struct Rate
{
    qint64 exchanges = 0;
    qint64 bytes = 0;
    int failures = 0;
    double seconds = 0;

    double PerSecond() const { return seconds > 0 ? exchanges / seconds : 0.0; }
};

Rate Measure(int ms, int bytesPerExchange, const std::function<bool()> &exchange)
{
    Rate rate;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (exchange())
            rate.bytes += bytesPerExchange;
        else
            ++rate.failures;
        ++rate.exchanges;
    }
    rate.seconds = timer.elapsed() / 1000.0;
    return rate;
}

void Print(QTextStream &out, const QString &what, const Rate &rate)
{
    out << QStringLiteral("  %1  %2 exchanges/s  %3 bytes/s  (%4 exchanges, %5 failed)\n")
               .arg(what, -16)
               .arg(rate.PerSecond(), 8, 'f', 1)
               .arg(rate.bytes / rate.seconds, 10, 'f', 0)
               .arg(rate.exchanges)
               .arg(rate.failures);
}

struct RoadResult
{
    double seconds = 0;
    qint64 delivered = 0; // values that reached the main window
    quint64 dropped = 0;  // samples dropped at the history limit
    int batches = 0;
    bool drained = false; // every sample read reached a batch
};

void RunEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

qint64 Delivered(const FirmwareEngineWindow &window)
{
    qint64 delivered = 0;
    for (const QList<double> &values : qAsConst(window.values))
        delivered += values.size();
    return delivered;
}

RoadResult RunRoad(FirmwareEngineWindow &window, int variables, quint32 stride, int seconds)
{
    window.makeVars = [variables, stride](QList<VarDef *> &vars) {
        for (int i = 0; i < variables; ++i)
            vars << MakeVar(QStringLiteral("var%1").arg(i), kFreeRam + stride * quint32(i), kVarSize,
                            QStringLiteral("uint32_t"));
    };
    PollPicks picks;
    for (int i = 0; i < variables; ++i)
        picks << qMakePair(QStringLiteral("var%1").arg(i), 1);

    RoadResult result;
    window.Watch(picks);
    RunEventLoop(kWarmUpMs);
    const qint64 warm = Delivered(window);
    QElapsedTimer timer;
    timer.start();
    RunEventLoop(seconds * 1000);
    result.seconds = timer.elapsed() / 1000.0;
    result.drained = window.Quiesce();
    result.delivered = Delivered(window) - warm;
    for (VarDef *var : VarHandle::instance()->GetViewVars())
        result.dropped += var->DroppedSamples();
    result.batches = window.batches;
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 2;
    QList<int> counts;
    for (const QString &n : (args.size() > 2 ? args.at(2) : QStringLiteral("10,100")).split(QLatin1Char(',')))
        counts << qBound(1, n.toInt(), kMaxVariables);
    QTextStream out(stdout);

    const QString missing = FirmwareEngineWindow::SkipReason();
    if (!missing.isEmpty()) {
        out << "firmware_bench: " << missing << "\n";
        return 1;
    }
    FirmwareEngineWindow window;
    QString error;
    if (!window.Boot(error)) {
        out << "firmware_bench: " << error << "\n";
        return 1;
    }
    out << "Packet agent in qemu-system-arm (mps2-an385), UART0 on 127.0.0.1:" << window.Port() << ", "
        << seconds << " s per run\n";
    RawSocketTransport agent;
    quint8 seq = 0;

    const quint32 counter = window.SymbolAddr(QStringLiteral("g_cnt32"));
    const quint32 scratch = window.SymbolAddr(QStringLiteral("g_scratch"));
    const QByteArray block(240, '\x5A');
    QByteArray payload;
    const std::function<bool()> read4 = [&] {
        return CPacketExchange::Read(agent, ++seq, counter, 4, payload, CLinkCommu::READ_CHUNK_TIMEOUT_MS, error)
            && payload.size() == 4;
    };
    const std::function<bool()> read240 = [&] {
        return CPacketExchange::Read(agent, ++seq, scratch, 240, payload, CLinkCommu::READ_CHUNK_TIMEOUT_MS, error)
            && payload.size() == 240;
    };
    const std::function<bool()> write240 = [&] {
        return CPacketExchange::Write(agent, ++seq, scratch, block, CLinkCommu::READ_CHUNK_TIMEOUT_MS, error);
    };
    // A raw run, after a warm-up. The emulated UART takes one client at a time: the link steps
    // aside for the raw client and connects again after it.
    bool reconnected = true;
    ThreadPriority::Raise raised = ThreadPriority::UNCHANGED;
    const auto raw = [&](int bytes, const std::function<bool()> &exchange) {
        window.DoDisConnect();
        Rate rate;
        if (agent.Connect(QStringLiteral("127.0.0.1"), window.Port())) {
            RunRaised(
                [&] {
                    // The first exchange waits for the firmware to answer on a new connection.
                    QElapsedTimer boot;
                    boot.start();
                    while (!exchange() && boot.elapsed() < FirmwareEngineWindow::WAIT_MS) {
                    }
                    Measure(kWarmUpMs, bytes, exchange);
                    rate = Measure(seconds * 1000, bytes, exchange);
                },
                &raised);
            agent.Close();
        } else {
            out << "firmware_bench: the agent's port did not take a plain connection\n";
        }
        reconnected = reconnected && window.DoConnect();
        return rate;
    };

    out << "raw exchange with the agent:\n";
    Rate raw4 = raw(4, read4);
    out << "  (read on a thread raised by " << RaiseText(raised) << ")\n";
    Print(out, QStringLiteral("read 4 bytes"), raw4);
    Rate rawBlock = raw(240, read240);
    Print(out, QStringLiteral("read 240 bytes"), rawBlock);
    Print(out, QStringLiteral("write 240 bytes"), raw(240, write240));
    out.flush();
    if (!reconnected) {
        out << "firmware_bench: the TCP-client link did not connect again\n";
        return 1;
    }

    out << "whole road over the TCP-client link, every variable at 1 ms, each run between two raw runs:\n";
    bool lossless = true;
    QStringList outran;
    // Ratios compare like with like: variables 32 bytes apart cost one exchange each, so their
    // rate is an exchange rate, set against the raw 4-byte exchange rate; variables side by
    // side are read in blocks, so their data rate in bytes per second is set against the raw
    // 240-byte read's.
    const auto report = [&](int variables, quint32 stride, const QString &layout) {
        const bool scattered = stride >= kScatteredStride;
        const RoadResult road = RunRoad(window, variables, stride, seconds);
        Rate &before = scattered ? raw4 : rawBlock;
        const Rate after = raw(scattered ? 4 : 240, scattered ? read4 : read240);
        const double perSecond = road.delivered / road.seconds;
        out << QStringLiteral("  %1 variables, %2: %3 variables/s in %4 batches; ")
                   .arg(variables, 4)
                   .arg(layout)
                   .arg(perSecond, 8, 'f', 0)
                   .arg(road.batches);
        double ratio = 0;
        if (scattered) {
            const double rawRate = (before.PerSecond() + after.PerSecond()) / 2;
            ratio = rawRate > 0 ? perSecond / rawRate : 0.0;
            out << QStringLiteral("%1 exchanges/s = %2 x the raw 4-byte exchange rate (%3/s, %4/s around it)")
                       .arg(perSecond, 0, 'f', 0)
                       .arg(ratio, 0, 'f', 3)
                       .arg(before.PerSecond(), 0, 'f', 0)
                       .arg(after.PerSecond(), 0, 'f', 0);
        } else {
            const double bytesPerSecond = perSecond * kVarSize;
            const auto bytesRate = [](const Rate &r) { return r.seconds > 0 ? r.bytes / r.seconds : 0.0; };
            const double rawBytesPerSecond = (bytesRate(before) + bytesRate(after)) / 2;
            ratio = rawBytesPerSecond > 0 ? bytesPerSecond / rawBytesPerSecond : 0.0;
            out << QStringLiteral("%1 bytes/s of variables = %2 x the raw 240-byte read's bytes/s (%3, %4 around it)")
                       .arg(bytesPerSecond, 0, 'f', 0)
                       .arg(ratio, 0, 'f', 3)
                       .arg(bytesRate(before), 0, 'f', 0)
                       .arg(bytesRate(after), 0, 'f', 0);
        }
        if (ratio > 1)
            outran << QStringLiteral("%1 variables %2").arg(variables).arg(layout);
        if (!road.drained || road.dropped > 0)
            out << QStringLiteral(" (%1 samples dropped, %2)").arg(road.dropped).arg(road.drained ? "drained" : "not drained");
        out << "\n";
        out.flush();
        before = after;
        lossless = lossless && road.drained && road.dropped == 0;
    };
    for (int variables : qAsConst(counts))
        report(variables, kScatteredStride, QStringLiteral("32 bytes apart"));
    report(counts.last(), kVarSize, QStringLiteral("side by side"));
    out << QStringLiteral("raw exchange a ceiling in every run: %1\n")
               .arg(outran.isEmpty() ? QStringLiteral("yes")
                                     : QStringLiteral("NO, the road outran it with ") + outran.join(QStringLiteral(", "))
                                           + QStringLiteral(": there the ratio is only a comparison"));
    lossless = lossless && reconnected;
    return lossless ? 0 : 1;
}
