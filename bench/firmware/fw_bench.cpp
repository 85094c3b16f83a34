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
// Run: build/bin/firmware_bench [seconds per run, default 2] [variable counts, default 10,100]
#include "agentclient.h"
#include "firmwareenginewindow.h"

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

struct Rate
{
    qint64 exchanges = 0;
    qint64 bytes = 0;
    int failures = 0;
    double seconds = 0;

    double PerSecond() const { return seconds > 0 ? exchanges / seconds : 0.0; }
};

Rate Measure(int seconds, int bytesPerExchange, const std::function<bool()> &exchange)
{
    Rate rate;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000) {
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
    QElapsedTimer timer;
    timer.start();
    window.Watch(picks);
    RunEventLoop(seconds * 1000);
    result.drained = window.Quiesce();
    result.seconds = timer.elapsed() / 1000.0;
    for (const QList<double> &values : qAsConst(window.values))
        result.delivered += values.size();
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

    // The emulated UART takes one client at a time: the link steps aside for the raw client.
    window.DoDisConnect();
    CAgentClient agent;
    if (!agent.Connect(window.Port(), error)) {
        out << "firmware_bench: " << error << "\n";
        return 1;
    }
    const quint32 counter = window.SymbolAddr(QStringLiteral("g_cnt32"));
    const quint32 scratch = window.SymbolAddr(QStringLiteral("g_scratch"));
    const QByteArray block(240, '\x5A');
    QByteArray payload;
    out << "raw exchange with the agent:\n";
    const Rate raw = Measure(seconds, 4, [&] {
        return agent.ReadChunk(counter, 4, payload, error) && payload.size() == 4;
    });
    Print(out, QStringLiteral("read 4 bytes"), raw);
    const Rate rawBlock = Measure(seconds, 240, [&] {
        return agent.ReadChunk(scratch, 240, payload, error) && payload.size() == 240;
    });
    Print(out, QStringLiteral("read 240 bytes"), rawBlock);
    Print(out, QStringLiteral("write 240 bytes"), Measure(seconds, 240, [&] {
              return agent.WriteChunk(scratch, block, error);
          }));
    agent.Close();
    out.flush();

    if (!window.DoConnect()) {
        out << "firmware_bench: the TCP-client link did not connect again\n";
        return 1;
    }
    out << "whole road over the TCP-client link, every variable at 1 ms:\n";
    bool lossless = true;
    // Ratios compare like with like: variables 32 bytes apart cost one exchange each, so their
    // rate is an exchange rate, set against the raw 4-byte exchange rate; variables side by
    // side are read in blocks, so their data rate in bytes per second is set against the raw
    // 240-byte read's.
    const auto report = [&](int variables, quint32 stride, const QString &layout) {
        const RoadResult road = RunRoad(window, variables, stride, seconds);
        const double perSecond = road.delivered / road.seconds;
        const bool scattered = stride >= kScatteredStride;
        out << QStringLiteral("  %1 variables, %2: %3 variables/s in %4 batches; ")
                   .arg(variables, 4)
                   .arg(layout)
                   .arg(perSecond, 8, 'f', 0)
                   .arg(road.batches);
        if (scattered) {
            out << QStringLiteral("%1 exchanges/s = %2 x the raw 4-byte exchange rate")
                       .arg(perSecond, 0, 'f', 0)
                       .arg(raw.PerSecond() > 0 ? perSecond / raw.PerSecond() : 0.0, 0, 'f', 3);
        } else {
            const double bytesPerSecond = perSecond * kVarSize;
            const double rawBytesPerSecond = rawBlock.seconds > 0 ? rawBlock.bytes / rawBlock.seconds : 0.0;
            out << QStringLiteral("%1 bytes/s of variables = %2 x the raw 240-byte read's bytes/s")
                       .arg(bytesPerSecond, 0, 'f', 0)
                       .arg(rawBytesPerSecond > 0 ? bytesPerSecond / rawBytesPerSecond : 0.0, 0, 'f', 3);
        }
        if (!road.drained || road.dropped > 0)
            out << QStringLiteral(" (%1 samples dropped, %2)").arg(road.dropped).arg(road.drained ? "drained" : "not drained");
        out << "\n";
        out.flush();
        lossless = lossless && road.drained && road.dropped == 0;
    };
    for (int variables : qAsConst(counts))
        report(variables, kScatteredStride, QStringLiteral("32 bytes apart"));
    report(counts.last(), kVarSize, QStringLiteral("side by side"));
    return lossless ? 0 : 1;
}
