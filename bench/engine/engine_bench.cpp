// The whole read road against the fake packet agent over loopback sockets: every variable
// watched at the fastest interval (1 ms) by the engine, read by the worker in the timer thread,
// decoded by the analysis thread and delivered to the main window on its UI tick. Beside it the
// raw exchange rate of the same socket without the road.
//
// The variables lie 32 bytes apart, so the worker reads each with one exchange of its own and
// every exchange yields one sample: samples per second and exchanges per second compare
// directly with the raw rate. At the end the timers stop, one last analysis takes what is left,
// and every sample the worker read must have reached a batch.
//
// Run: build/bin/engine_bench [seconds per run, default 2] [variable counts, default 100,1000]
#include "anaworker.h"
#include "fakeagenthost.h"
#include "fakeenginewindow.h"
#include "fakepacketagent.h"
#include "globalparams.h"
#include "linkcommu.h"
#include "linkmanager.h"
#include "linktype.h"
#include "loopbackagent.h"
#include "packetexchange.h"
#include "sockettransport.h"
#include "vardef.h"
#include "varhandle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTextStream>
#include <QThreadStorage>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <time.h>

namespace {

const quint32 kRamBase = 0x20000000;
const int kRamSize = 0x10000;
const int kVarSize = 4;
const int kVarStride = 32;

// A packet link whose socket belongs to the thread that uses it: each reading thread connects
// to the agent on its first exchange. It counts the read exchanges that succeeded.
class ThreadSocketLink : public CLinkCommu
{
public:
    explicit ThreadSocketLink(quint16 port) : m_port(port) { SetLinkType(LINK_TCP_CLIENT); }

    bool Open() override { m_open.store(true); return true; }
    bool Close() override { m_open.store(false); return true; }
    bool IsOpen() const override { return m_open.load(); }

    bool ReadTransact(quint32 addr, int size, QByteArray &out, int timeoutMs) override
    {
        SocketPacketTransport *transport = Transport();
        const bool ok = transport && TransactRead(transport, addr, size, out, timeoutMs);
        if (ok)
            m_reads.fetch_add(1);
        return ok;
    }
    bool WriteTransact(quint32 addr, int size, const QByteArray &data, int timeoutMs) override
    {
        SocketPacketTransport *transport = Transport();
        return transport && TransactWrite(transport, addr, size, data, timeoutMs);
    }

    qint64 Reads() const { return m_reads.load(); }

private:
    SocketPacketTransport *Transport()
    {
        if (!m_sockets.hasLocalData()) {
            auto *transport = new SocketPacketTransport;
            if (!transport->Connect(QStringLiteral("127.0.0.1"), m_port)) {
                delete transport;
                return nullptr;
            }
            m_sockets.setLocalData(transport);
        }
        return m_sockets.localData();
    }

    quint16 m_port;
    QThreadStorage<SocketPacketTransport *> m_sockets;
    std::atomic<qint64> m_reads{0};
};

qint64 ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// CPU time of the analysis thread so far, read inside that thread.
qint64 AnalysisCpuNs(FakeEngineWindow &window)
{
    qint64 ns = 0;
    QMetaObject::invokeMethod(
        window.Worker(), [&ns] { ns = ThreadCpuNs(); }, Qt::BlockingQueuedConnection);
    return ns;
}

void RunEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Back-to-back reads of one variable's size.
double RawExchangesPerSecond(SocketPacketTransport &transport, int seconds, int &failures)
{
    QElapsedTimer timer;
    timer.start();
    qint64 exchanges = 0;
    quint8 seq = 0;
    QByteArray payload;
    QString error;
    while (timer.elapsed() < seconds * 1000) {
        for (int i = 0; i < 100; ++i, ++exchanges) {
            if (!CPacketExchange::Read(transport, ++seq, kRamBase + quint32(kVarStride * i), kVarSize,
                                       payload, CLinkCommu::READ_CHUNK_TIMEOUT_MS, error))
                ++failures;
        }
    }
    return exchanges * 1000.0 / timer.elapsed();
}

struct RoadResult
{
    double seconds = 0;
    qint64 reads = 0;       // successful read exchanges, one sample each
    qint64 delivered = 0;   // values that reached the main window
    quint64 dropped = 0;    // samples dropped at the history limit
    qint64 cpuNs = 0;       // analysis thread
    int batches = 0;
};

RoadResult RunRoad(ThreadSocketLink &link, int variables, int seconds)
{
    FakeEngineWindow window;
    window.Install();
    window.makeVars = [variables](QList<VarDef *> &vars) {
        for (int i = 0; i < variables; ++i)
            vars << MakeVar(QStringLiteral("var%1").arg(i), kRamBase + quint32(kVarStride * i), kVarSize,
                            QStringLiteral("uint32_t"), QStringLiteral("Unsigned"));
    };
    PollPicks picks;
    for (int i = 0; i < variables; ++i)
        picks << qMakePair(QStringLiteral("var%1").arg(i), 1);
    window.collect = CollectPicks(picks);

    RoadResult result;
    const qint64 readsBefore = link.Reads();
    const qint64 cpuBefore = AnalysisCpuNs(window);
    QElapsedTimer timer;
    timer.start();
    window.DoConnect();
    RunEventLoop(seconds * 1000);
    VarHandle *engine = VarHandle::instance();
    engine->StopTimers();
    result.seconds = timer.elapsed() / 1000.0;

    // The last analyses take the samples read since the last UI tick (a batch may still be on
    // its way, then the worker waits for it).
    const QList<VarDef *> watched = engine->GetViewVars();
    const auto pending = [&watched] {
        return std::any_of(watched.cbegin(), watched.cend(), [](const VarDef *v) { return v->HasNewData(); });
    };
    do {
        QCoreApplication::sendPostedEvents(&window);
        QMetaObject::invokeMethod(window.Worker(), &AnaWorker::doAna, Qt::BlockingQueuedConnection);
        QCoreApplication::sendPostedEvents(&window);
    } while (pending() || window.Worker()->IsBusy());
    result.cpuNs = AnalysisCpuNs(window) - cpuBefore;
    result.reads = link.Reads() - readsBefore;
    for (const QList<double> &values : qAsConst(window.values))
        result.delivered += values.size();
    for (VarDef *var : watched)
        result.dropped += var->DroppedSamples();
    result.batches = window.batches;

    window.DoDisConnect();
    window.makeVars = [](QList<VarDef *> &) {};
    window.collect = nullptr;
    engine->ReloadVars();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 2;
    QList<int> counts;
    for (const QString &n : (args.size() > 2 ? args.at(2) : QStringLiteral("100,1000")).split(QLatin1Char(',')))
        counts << qBound(1, n.toInt(), kRamSize / kVarStride);
    QTextStream out(stdout);

    LoopbackAgent loop(kRamBase, kRamSize);
    if (!loop.IsReady()) {
        out << "cannot reach the fake agent on the loopback interface\n";
        return 1;
    }
    loop.agent.SetMemory(kRamBase, FakePacketAgent::Pattern(kRamSize));
    VarHandle::instance();
    ThreadSocketLink link(loop.port);
    LinkManager::instance()->InstallAdaptor(LINK_TCP_CLIENT, &link);
    g_globalParams.linkType = LINK_TCP_CLIENT;

    int rawFailures = 0;
    const double raw = RawExchangesPerSecond(loop.transport, seconds, rawFailures);
    out << QStringLiteral("raw exchange:               %1 exchanges/s (%2 failed)\n")
               .arg(raw, 0, 'f', 0)
               .arg(rawFailures);

    bool lossless = rawFailures == 0;
    for (int variables : qAsConst(counts)) {
        const RoadResult road = RunRoad(link, variables, seconds);
        const double samplesPerSecond = road.delivered / road.seconds;
        const double exchangesPerSecond = road.reads / road.seconds;
        const qint64 lost = road.reads - road.delivered;
        out << QStringLiteral("road, %1 variables at 1 ms:\n").arg(variables);
        out << QStringLiteral("  samples delivered:        %1 samples/s in %2 batches\n")
                   .arg(samplesPerSecond, 0, 'f', 0)
                   .arg(road.batches);
        out << QStringLiteral("  share of raw exchanges:   %1 (%2 exchanges/s)\n")
                   .arg(raw > 0 ? exchangesPerSecond / raw : 0.0, 0, 'f', 3)
                   .arg(exchangesPerSecond, 0, 'f', 0);
        out << QStringLiteral("  analysis CPU per sample:  %1 us\n")
                   .arg(road.delivered > 0 ? road.cpuNs / 1000.0 / road.delivered : 0.0, 0, 'f', 3);
        out << QStringLiteral("  samples lost:             %1 between worker and batch, %2 at the history limit\n")
                   .arg(lost)
                   .arg(road.dropped);
        out.flush();
        lossless = lossless && lost == 0 && road.dropped == 0;
    }
    LinkManager::instance()->InstallAdaptor(LINK_TCP_CLIENT, nullptr);
    return lossless ? 0 : 1;
}
