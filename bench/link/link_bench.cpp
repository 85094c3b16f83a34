// Packet-link throughput against the fake agent over a loopback socket: a group of variables
// read cyclically through the read worker (arbiter, link mutex, block merging, chunked
// packet reads), beside the raw exchange rate of the same kind of socket without the worker.
// Run: build/bin/link_bench [seconds per run, default 2] [variables, default 100]
#include "fakecommulink.h"
#include "globalparams.h"
#include "loopbackagent.h"
#include "packetexchange.h"
#include "rwworker.h"
#include "sockettransport.h"
#include "vardef.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

const quint32 kRamBase = 0x20000000;
const int kRamSize = 0x10000;
// Variables of 4 bytes, 8 apart, in clusters 256 bytes apart: the worker merges each cluster
// into one block read.
const int kVarSize = 4;
const int kVarStride = 8;
const int kCluster = 10;
const int kClusterStride = 256;

struct Rate
{
    qint64 exchanges = 0;
    qint64 samples = 0;
    double seconds = 0;
    int failures = 0;

    double ExchangesPerSecond() const { return seconds > 0 ? exchanges / seconds : 0; }
    double SamplesPerSecond() const { return seconds > 0 ? samples / seconds : 0; }
};

// Back-to-back reads of one variable's size.
Rate RunRaw(SocketPacketTransport &transport, int seconds)
{
    Rate rate;
    QElapsedTimer timer;
    timer.start();
    quint8 seq = 0;
    QByteArray payload;
    QString error;
    while (timer.elapsed() < seconds * 1000) {
        for (int i = 0; i < 100; ++i) {
            if (!CPacketExchange::Read(transport, ++seq, kRamBase + quint32(kVarStride * i), kVarSize,
                                       payload, CLinkCommu::READ_CHUNK_TIMEOUT_MS, error))
                ++rate.failures;
            ++rate.exchanges;
        }
    }
    rate.seconds = timer.elapsed() / 1000.0;
    rate.samples = rate.exchanges;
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

// Cyclic reads of the whole group, as the timer thread makes them.
Rate RunWorker(FakeCommuLink &link, FakePacketAgent &agent, const QList<VarDef *> &vars, int seconds)
{
    Rate rate;
    const int before = agent.RequestCount();
    QList<QByteArray> samples;
    qint64 cycles = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000) {
        link.ReadList(vars);
        ++cycles;
        for (VarDef *var : vars) {
            var->SwapHistory(samples);
            rate.samples += samples.size();
            samples.clear();
        }
    }
    rate.seconds = timer.elapsed() / 1000.0;
    rate.exchanges = agent.RequestCount() - before;
    rate.failures = int(cycles * vars.size() - rate.samples);
    return rate;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 2;
    const int variables = args.size() > 2 ? qBound(1, args.at(2).toInt(), 1000) : 100;
    QTextStream out(stdout);

    LoopbackAgent loop(kRamBase, kRamSize);
    SocketPacketTransport workerTransport;
    if (!loop.IsReady() || !workerTransport.Connect(QStringLiteral("127.0.0.1"), loop.port)) {
        out << "cannot reach the fake agent on the loopback interface\n";
        return 1;
    }
    const Rate raw = RunRaw(loop.transport, seconds);

    GlobalParams params;
    FakeCommuLink link(&workerTransport);
    link.SetParams(&params);
    link.Open();
    const QList<VarDef *> vars = MakeVars(variables);
    const Rate worker = RunWorker(link, loop.agent, vars, seconds);
    qDeleteAll(vars);

    out << QStringLiteral("raw exchange:           %1 exchanges/s (%2 failed)\n")
               .arg(raw.ExchangesPerSecond(), 0, 'f', 0)
               .arg(raw.failures);
    out << QStringLiteral("worker, %1 variables:  %2 samples/s, %3 exchanges/s (%4 samples missed)\n")
               .arg(variables)
               .arg(worker.SamplesPerSecond(), 0, 'f', 0)
               .arg(worker.ExchangesPerSecond(), 0, 'f', 0)
               .arg(worker.failures);
    const double ratio = raw.ExchangesPerSecond() > 0
                             ? worker.ExchangesPerSecond() / raw.ExchangesPerSecond()
                             : 0;
    out << QStringLiteral("worker/raw exchanges:   %1\n").arg(ratio, 0, 'f', 3);
    out << QStringLiteral("samples per exchange:   %1\n")
               .arg(worker.exchanges > 0 ? double(worker.samples) / worker.exchanges : 0.0, 0, 'f', 2);
    return raw.failures == 0 && worker.failures == 0 ? 0 : 1;
}
