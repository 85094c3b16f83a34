// Packet-link throughput against the fake agent over a loopback socket: a group of variables
// read cyclically through the read worker of the program's own TCP-client link (CLinkTcpC over
// netdial: arbiter, link mutex, block merging, chunked packet reads), beside the ceiling of the
// same work: the same block reads of the same agent back to back in one thread, over a plain
// blocking socket (one write and the reads of the reply per exchange, nothing else), which a
// link making one exchange at a time cannot beat. Raw and worker take turns in slices of
// kSliceMs within each round, so that a load that comes and goes on a busy machine weighs on
// both alike, and each side's rate is its exchanges over its own time in the round. A round
// whose worker outran the raw exchange is named (the ceiling did not hold there, so that
// round's ratio is only a comparison).
//
// The agent runs on the first core the benchmark may use and both raw and worker, which run in
// the main thread, on the second (see exchangeplacement.h); the agent is kept awake as a
// firmware agent's loop is: asleep, it answers a request that comes a microsecond after its
// last answer some 9 us later than one that comes at once, which only the raw exchange, doing
// nothing between its exchanges, ever does.
//
// Figures: exchanges and samples per second of each, and the ratio of the worker's exchange
// rate to the raw rate. Goal: at least 0.8 in every round (the worker adds little to each
// exchange; merging the clusters gives it several samples per exchange).
//
// Run: build/bin/link_bench [seconds per side and round, default 2] [variables, default 100]
//      [rounds, default 3]
#include "exchangeplacement.h"
#include "globalparams.h"
#include "linktcpc.h"
#include "loopbackagent.h"
#include "packetexchange.h"
#include "rawsockettransport.h"
#include "vardef.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace {

const quint32 kRamBase = 0x20000000;
const int kRamSize = 0x10000;
// Variables of 4 bytes, 8 apart, in clusters 256 bytes apart: the worker merges each cluster
// into one block read.
const int kVarSize = 4;
const int kVarStride = 8;
const int kCluster = 10;
const int kClusterStride = 256;
const int kWarmUpMs = 300;
const int kSliceMs = 50;
const double kGoal = 0.8;

struct Rate
{
    qint64 exchanges = 0;
    qint64 samples = 0;
    double seconds = 0;
    int failures = 0;

    double ExchangesPerSecond() const { return seconds > 0 ? exchanges / seconds : 0; }
    double SamplesPerSecond() const { return seconds > 0 ? samples / seconds : 0; }
    Rate &operator+=(const Rate &other)
    {
        exchanges += other.exchanges;
        samples += other.samples;
        seconds += other.seconds;
        failures += other.failures;
        return *this;
    }
};

// The blocks the worker reads: one per cluster, from its first variable to the end of its last.
struct Block
{
    quint32 addr;
    int size;
};

QList<Block> ClusterBlocks(int variables)
{
    QList<Block> blocks;
    for (int first = 0; first < variables; first += kCluster) {
        const int inCluster = qMin(kCluster, variables - first);
        blocks.append({kRamBase + quint32((first / kCluster) * kClusterStride), (inCluster - 1) * kVarStride + kVarSize});
    }
    return blocks;
}

// Back-to-back reads of those blocks, in turn, for ms milliseconds.
Rate RunRaw(RawSocketTransport &transport, const QList<Block> &blocks, int ms)
{
    Rate rate;
    QElapsedTimer timer;
    timer.start();
    static quint8 seq = 0;
    QByteArray payload;
    QString error;
    while (timer.elapsed() < ms) {
        for (const Block &block : blocks) {
            if (!CPacketExchange::Read(transport, ++seq, block.addr, block.size, payload,
                                       CLinkCommu::READ_CHUNK_TIMEOUT_MS, error))
                ++rate.failures;
            ++rate.exchanges;
            rate.samples += (block.size - kVarSize) / kVarStride + 1;
        }
    }
    rate.seconds = timer.nsecsElapsed() / 1e9;
    return rate;
}

QList<VarDef *> MakeVars(int count)
{
    QList<VarDef *> vars;
    for (int i = 0; i < count; ++i) {
        const quint32 addr = kRamBase + quint32((i / kCluster) * kClusterStride + (i % kCluster) * kVarStride);
        vars.append(new VarDef(QStringLiteral("var%1").arg(i), QString(), addr, kVarSize, true));
    }
    return vars;
}

// Cyclic reads of the whole group for ms milliseconds, as the timer thread makes them.
Rate RunWorker(CLinkTcpC &link, FakePacketAgent &agent, const QList<VarDef *> &vars, int ms)
{
    Rate rate;
    const int before = agent.RequestCount();
    QList<QByteArray> samples;
    qint64 cycles = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        link.ReadList(vars);
        ++cycles;
        for (VarDef *var : vars) {
            var->SwapHistory(samples);
            rate.samples += samples.size();
            samples.clear();
        }
    }
    rate.seconds = timer.nsecsElapsed() / 1e9;
    rate.exchanges = agent.RequestCount() - before;
    rate.failures = int(cycles * vars.size() - rate.samples);
    return rate;
}

QString Stats(QList<double> values, int decimals)
{
    std::sort(values.begin(), values.end());
    return QStringLiteral("min %1  median %2  max %3")
        .arg(values.first(), 0, 'f', decimals)
        .arg(values.at(values.size() / 2), 0, 'f', decimals)
        .arg(values.last(), 0, 'f', decimals);
}

QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '))
                                          : QStringLiteral("unknown");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 2;
    const int variables = args.size() > 2 ? qBound(1, args.at(2).toInt(), 1000) : 100;
    const int rounds = args.size() > 3 ? qMax(1, args.at(3).toInt()) : 3;
    QTextStream out(stdout);

    const ExchangePlacement placement = ExchangePlacement::Choose();
    const std::unique_ptr<LoopbackAgent> agentOnItsCore = MakeOnCore<LoopbackAgent>(placement.agentCore, kRamBase, kRamSize);
    LoopbackAgent &loop = *agentOnItsCore;
    if (!loop.IsReady()) {
        out << "cannot reach the fake agent on the loopback interface\n";
        return 1;
    }
    loop.host.KeepAwake(true);
    OnCore asking(placement.askingCore);
    GlobalParams params;
    params.remoteIP = QStringLiteral("127.0.0.1");
    params.remotePort = QString::number(loop.port);
    CLinkTcpC link;
    link.SetParams(&params);
    if (!link.Open()) {
        out << "the TCP-client link did not connect to the fake agent\n";
        return 1;
    }
    const QList<VarDef *> vars = MakeVars(variables);
    const QList<Block> blocks = ClusterBlocks(variables);
    RawSocketTransport raw;
    if (!raw.Connect(QStringLiteral("127.0.0.1"), loop.port)) {
        out << "cannot reach the fake agent over a plain socket\n";
        return 1;
    }

    out << QStringLiteral("read worker on CLinkTcpC, %1 variables, vs the same block reads over a plain socket; "
                          "%2 s each per round in turns of %3 ms, %4 rounds; %6, the agent kept awake; load %5\n")
               .arg(variables).arg(seconds).arg(kSliceMs).arg(rounds).arg(LoadAverage(), placement.Text());
    out.flush();
    QList<double> rawRates, workerRates, workerSamples, ratios;
    QStringList outran; // rounds whose worker beat the raw exchange
    int rawFailures = 0;
    int missed = 0;
    bool met = true;
    RunRaw(raw, blocks, kWarmUpMs);
    RunWorker(link, loop.agent, vars, kWarmUpMs);
    for (int round = 1; round <= rounds; ++round) {
        Rate rawRound, worker;
        while (rawRound.seconds < seconds || worker.seconds < seconds) {
            rawRound += RunRaw(raw, blocks, kSliceMs);
            worker += RunWorker(link, loop.agent, vars, kSliceMs);
        }
        rawFailures += rawRound.failures;
        const double rawRate = rawRound.ExchangesPerSecond();
        const double ratio = rawRate > 0 ? worker.ExchangesPerSecond() / rawRate : 0;
        rawRates << rawRate;
        workerRates << worker.ExchangesPerSecond();
        workerSamples << worker.SamplesPerSecond();
        ratios << ratio;
        missed += worker.failures;
        met = met && ratio >= kGoal;
        if (ratio > 1)
            outran << QString::number(round);
        out << QStringLiteral("round %1: raw %2 exchanges/s; worker %3 exchanges/s, %4 samples/s; ratio %5\n")
                   .arg(round)
                   .arg(rawRate, 0, 'f', 0)
                   .arg(worker.ExchangesPerSecond(), 0, 'f', 0)
                   .arg(worker.SamplesPerSecond(), 0, 'f', 0)
                   .arg(ratio, 0, 'f', 3);
        out.flush();
    }
    qDeleteAll(vars);
    link.Close();

    out << QStringLiteral("raw exchange (reference):   %1 exchanges/s (%2 failed)\n")
               .arg(Stats(rawRates, 0)).arg(rawFailures);
    out << QStringLiteral("worker, %1 variables:").arg(variables).leftJustified(28)
        << QStringLiteral("%1 exchanges/s\n").arg(Stats(workerRates, 0));
    out << QStringLiteral("                            %1 samples/s (%2 samples missed)\n")
               .arg(Stats(workerSamples, 0)).arg(missed);
    out << QStringLiteral("ratio worker/raw exchanges: %1\n").arg(Stats(ratios, 3));
    out << QStringLiteral("raw exchange a ceiling in every round: %1\n")
               .arg(outran.isEmpty() ? QStringLiteral("yes")
                                     : QStringLiteral("NO, the worker outran it in round ") + outran.join(QStringLiteral(", "))
                                           + QStringLiteral(": there the ratio is only a comparison"));
    out << QStringLiteral("goal: ratio >= %1 in every round: %2\n").arg(kGoal).arg(met ? "met" : "NOT met");
    out << QStringLiteral("load %1\n").arg(LoadAverage());
    // Raw reads that timed out on a busy machine count in its figures; samples the worker lost
    // are a fault of the link.
    return missed == 0 ? 0 : 1;
}
