// The whole read road as a user gets it, against the fake packet agent over loopback: every
// variable watched at the fastest interval (1 ms) by the engine, read by the worker in the
// timer thread through the program's own TCP-client link (CLinkTcpC over netdial), decoded by
// the analysis thread and delivered to the main window on its UI tick. The reference is the
// ceiling of the same work: reads of the same size from the same agent back to back in one
// thread, raised as the engine's timer thread is, over a plain blocking socket (one write and
// the reads of the reply per exchange, nothing else), which a road making one exchange at a time
// cannot beat. Road and raw take turns of kSliceMs within each run, after a warm-up of each
// (kWarmUpMs): the engine's timers run for a turn (their start and stop counted in it), then
// stop while the raw exchange has its turn, so that a load that comes and goes on a busy machine
// weighs on both alike; each side's rate is its exchanges over its own time. A round whose road
// outran the raw exchange is named (the ceiling did not hold there, so that round's ratio is
// only a comparison). Goal: the road's rate at least 0.8 of the raw rate, in every round.
//
// The agent runs on the first core the benchmark may use and the asking side, road and raw
// alike, on the second (see exchangeplacement.h), and the agent is kept awake as a firmware
// agent's loop is: asleep, it answers a request that comes a microsecond after its last answer
// some 9 us (a quarter) later than one that comes at once, which only the raw exchange, doing
// nothing between its exchanges, ever does.
//
// A second row runs the same road over a stand-in link whose socket belongs to the reading
// thread (no transport layer of the program's own); it is labelled as such and only shows what
// the road itself costs.
//
// The variables lie 32 bytes apart, so the worker reads each with one exchange of its own and
// every exchange yields one sample. At the end of each run the timers stop, the last analyses
// take what is left, and every answer the link took must have reached a batch; an answer that
// came after the link gave up waiting for it (and asked again) is counted as late, not as
// lost. Each answer carries its request's number, so the check follows every one. At least two
// variables.
//
// With "tcps" as the link the road runs through the program's TCP-server link (CLinkTcpS over
// netlisten) instead, the agent connecting to it; the reference stays the same raw exchange.
//
// Run: build/bin/engine_bench [seconds of each side per run, default 2] [variables, default 1000]
//      [rounds, default 3] [busy processes to load the machine with, default 0] [tcpc|tcps]
#include "exchangeplacement.h"
#include "fakeagenthost.h"
#include "fakeenginewindow.h"
#include "fakepacketagent.h"
#include "globalparams.h"
#include "linkcommu.h"
#include "linkmanager.h"
#include "linktype.h"
#include "loopbackagent.h"
#include "packet.h"
#include "packetexchange.h"
#include "raisedrun.h"
#include "rawsockettransport.h"
#include "sockettransport.h"
#include "tickstats.h"
#include "vardef.h"
#include "varhandle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QLoggingCategory>
#include <QProcess>
#include <QSet>
#include <QTextStream>
#include <QThreadStorage>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace {

const quint32 kRamBase = 0x20000000;
const int kRamSize = 0x10000;
const int kVarSize = 4;
const int kVarStride = 32;
const int kWarmUpMs = 300;
const int kSliceMs = 250;
// The raw reads lie between the variables, so that the agent's record tells them from the road's.
const int kRawOffset = kVarStride / 2;
const double kGoal = 0.8;

// The stand-in: a packet link whose socket belongs to the thread that uses it; each reading
// thread connects to the agent on its first exchange.
class ThreadSocketLink : public CLinkCommu
{
public:
    explicit ThreadSocketLink(quint16 port) : m_port(port) { SetLinkType(LINK_TCP_CLIENT); }
    ~ThreadSocketLink() override = default;

    bool Open() override { m_open.store(true); return true; }
    bool Close() override { m_open.store(false); return true; }
    bool IsOpen() const override { return m_open.load(); }

    bool ReadTransact(quint32 addr, int size, QByteArray &out, int timeoutMs) override
    {
        SocketPacketTransport *transport = Transport();
        return transport && TransactRead(transport, addr, size, out, timeoutMs);
    }
    bool WriteTransact(quint32 addr, int size, const QByteArray &data, int timeoutMs) override
    {
        SocketPacketTransport *transport = Transport();
        return transport && TransactWrite(transport, addr, size, data, timeoutMs);
    }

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
    std::atomic<bool> m_open{false};
};

// Where each end of an exchange runs.
ExchangePlacement g_placement;

void RunEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Exchanges and the time they took.
struct Turns
{
    qint64 exchanges = 0;
    qint64 ns = 0;

    double PerSecond() const { return ns > 0 ? exchanges * 1e9 / ns : 0; }
};

// Back-to-back reads of one variable's size for ms milliseconds, on a thread raised as the
// road's reading thread is.
Turns RawExchanges(RawSocketTransport &transport, int ms, int &failures)
{
    Turns turns;
    OnCore asking(g_placement.askingCore);
    RunRaised([&] {
        QElapsedTimer timer;
        timer.start();
        static quint8 seq = 0;
        QByteArray payload;
        QString error;
        while (timer.elapsed() < ms) {
            for (int i = 0; i < 100; ++i, ++turns.exchanges) {
                if (!CPacketExchange::Read(transport, ++seq, kRamBase + quint32(kVarStride * i + kRawOffset),
                                           kVarSize, payload, CLinkCommu::READ_CHUNK_TIMEOUT_MS, error))
                    ++failures;
            }
        }
        turns.ns = timer.nsecsElapsed();
    });
    return turns;
}

struct RoadResult
{
    double exchangesPerSecond = 0; // after the warm-up
    double rawPerSecond = 0;       // the raw exchange in the turns between
    qint64 answered = 0;           // variable reads the agent answered in the whole run
    qint64 delivered = 0;          // values that reached the main window
    qint64 late = 0;               // answers the link had given up waiting for (see Account)
    qint64 lost = 0;               // answers taken by the link that reached no batch
    quint64 dropped = 0;           // samples dropped at the history limit
    bool connected = false;
};

// Sorts out the run's answers to variable reads, each of which carries its request's number
// (stamped reads): a value delivered names the answer that brought it. An answer not delivered
// was late when the link had given up waiting for it: the link then asked the same chunk again
// at once (the next request, with the next sequence number), or it was that second asking and
// the read failed. Any other answer not delivered was taken by the link and lost on the way to
// the windows. Needs two variables or more: with one, asking again looks like the next read.
void Account(const QList<FakePacketAgent::Request> &requests, const QHash<QString, QList<double>> &values,
             RoadResult &result)
{
    QSet<quint32> delivered;
    for (const QList<double> &list : values) {
        for (double v : list)
            delivered.insert(quint32(v));
    }
    auto sameRead = [&requests](int a, int b) {
        const FakePacketAgent::Request &x = requests.at(a);
        const FakePacketAgent::Request &y = requests.at(b);
        return x.command == y.command && x.addr == y.addr && x.size == y.size && quint8(x.seq + 1) == y.seq;
    };
    bool previousLate = false;
    for (int i = 0; i < requests.size(); ++i) {
        const FakePacketAgent::Request &r = requests.at(i);
        const bool variable = r.command == PacketFrame::CMD_READ && r.size == kVarSize
                              && (r.addr - kRamBase) % kVarStride == 0;
        if (!variable) {
            previousLate = false;
            continue;
        }
        ++result.answered;
        const bool taken = delivered.contains(quint32(i));
        const bool late = !taken
                          && ((i + 1 < requests.size() && sameRead(i, i + 1)) || (previousLate && sameRead(i - 1, i)));
        result.delivered += taken ? 1 : 0;
        result.late += late ? 1 : 0;
        result.lost += !taken && !late ? 1 : 0;
        previousLate = late;
    }
}

RoadResult RunRoad(FakePacketAgent &agent, RawSocketTransport &raw, int &rawFailures, int variables, int seconds,
                   FakeAgentHost *dialBack = nullptr)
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
    agent.ClearRequests();
    // A TCP-server link waits in its open for the agent to connect.
    std::thread dialer;
    std::atomic<bool> opened{false};
    if (dialBack) {
        dialer = std::thread([dialBack, &opened] {
            const quint16 port = quint16(g_globalParams.localPort.toInt());
            while (!opened.load() && !dialBack->ConnectTo(QStringLiteral("127.0.0.1"), port, 500))
                QThread::msleep(10);
        });
    }
    {
        OnCore asking(g_placement.askingCore);
        result.connected = window.DoConnect();
    }
    opened = true;
    if (dialer.joinable())
        dialer.join();
    if (!result.connected)
        return result;
    VarHandle *engine = VarHandle::instance();
    RunEventLoop(kWarmUpMs);
    engine->StopTimers();
    RawExchanges(raw, kWarmUpMs, rawFailures);
    Turns road, rawTurns;
    while (road.ns < seconds * 1000000000LL || rawTurns.ns < seconds * 1000000000LL) {
        // Nothing but the road asks the agent during its turn.
        const qint64 before = agent.RequestCount();
        QElapsedTimer timer;
        timer.start();
        {
            OnCore asking(g_placement.askingCore); // the timer thread starts on it
            engine->StartTimers();
        }
        RunEventLoop(kSliceMs);
        engine->StopTimers();
        road.ns += timer.nsecsElapsed();
        road.exchanges += agent.RequestCount() - before;
        const Turns turn = RawExchanges(raw, kSliceMs, rawFailures);
        rawTurns.exchanges += turn.exchanges;
        rawTurns.ns += turn.ns;
    }
    result.exchangesPerSecond = road.PerSecond();
    result.rawPerSecond = rawTurns.PerSecond();

    // The last analyses take the samples read since the last UI tick (a batch may still be on
    // its way, then the worker waits for it).
    const QList<VarDef *> watched = engine->GetViewVars();
    window.DeliverRead(watched);
    Account(agent.Requests(), window.values, result);
    for (VarDef *var : watched)
        result.dropped += var->DroppedSamples();

    window.DoDisConnect();
    window.makeVars = [](QList<VarDef *> &) {};
    window.collect = nullptr;
    engine->ReloadVars();
    return result;
}

struct Series
{
    QList<double> values;

    void Add(double v) { values << v; }
    QString Text(int decimals) const
    {
        if (values.isEmpty())
            return QStringLiteral("-");
        return QStringLiteral("min %1  median %2  max %3")
            .arg(*std::min_element(values.cbegin(), values.cend()), 0, 'f', decimals)
            .arg(Median(), 0, 'f', decimals)
            .arg(*std::max_element(values.cbegin(), values.cend()), 0, 'f', decimals);
    }
    double Median() const
    {
        QList<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        if (sorted.isEmpty())
            return 0;
        return sorted.size() % 2 ? sorted.at(sorted.size() / 2)
                                 : (sorted.at(sorted.size() / 2 - 1) + sorted.at(sorted.size() / 2)) / 2;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 2;
    const int variables = args.size() > 2 ? qBound(2, args.at(2).toInt(), kRamSize / kVarStride) : 1000;
    const int rounds = args.size() > 3 ? qMax(1, args.at(3).toInt()) : 3;
    const int busy = args.size() > 4 ? qBound(0, args.at(4).toInt(), 64) : 0;
    const bool server = args.size() > 5 && args.at(5) == QLatin1String("tcps");
    QTextStream out(stdout);

    // Busy processes of our own, ended by their ids at the end.
    std::vector<std::unique_ptr<QProcess>> load;
    for (int i = 0; i < busy; ++i) {
        load.push_back(std::make_unique<QProcess>());
        load.back()->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        load.back()->waitForStarted(3000);
    }

    g_placement = ExchangePlacement::Choose();
    const std::unique_ptr<LoopbackAgent> agentOnItsCore = MakeOnCore<LoopbackAgent>(g_placement.agentCore, kRamBase, kRamSize);
    LoopbackAgent &loop = *agentOnItsCore;
    if (!loop.IsReady()) {
        out << "cannot reach the fake agent on the loopback interface\n";
        return 1;
    }
    loop.host.KeepAwake(true);
    RawSocketTransport rawTransport;
    if (!rawTransport.Connect(QStringLiteral("127.0.0.1"), loop.port)) {
        out << "cannot reach the fake agent over a plain socket\n";
        return 1;
    }
    loop.agent.SetStampedReads(true);
    VarHandle::instance();
    g_globalParams.linkType = server ? LINK_TCP_SERVER : LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.remotePort = QString::number(loop.port);
    g_globalParams.localIP = QStringLiteral("127.0.0.1");
    {
        QTcpServer probe; // a free port for the TCP-server link
        probe.listen(QHostAddress::LocalHost, 0);
        g_globalParams.localPort = QString::number(probe.serverPort());
    }
    const QString ownLinkName = server ? QStringLiteral("CLinkTcpS") : QStringLiteral("CLinkTcpC");
    ThreadSocketLink standIn(loop.port);

    ThreadPriority::Raise raised = ThreadPriority::UNCHANGED;
    RunRaised([] {}, &raised);
    out << QStringLiteral("engine road, %1 variables at 1 ms, %2 s of each side per run in turns of %7 ms, %3 rounds, "
                          "%4 busy processes; load %5; "
                          "reads raised by %6; %8\n")
               .arg(variables).arg(seconds).arg(rounds).arg(busy).arg(LoadAverage(), RaiseText(raised)).arg(kSliceMs)
               .arg(g_placement.Text() + QStringLiteral(", the agent kept awake"));
    out.flush();

    Series raw, real, realRatio, stand, standRatio;
    QStringList outran; // rounds whose road beat the raw exchange
    bool lossless = true;
    int rawFailures = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const bool ownLink : {true, false}) {
            g_globalParams.linkType = ownLink && server ? LINK_TCP_SERVER : LINK_TCP_CLIENT;
            LinkManager::instance()->InstallAdaptor(LINK_TCP_CLIENT, ownLink ? nullptr : &standIn);
            const RoadResult road = RunRoad(loop.agent, rawTransport, rawFailures, variables, seconds,
                                            ownLink && server ? &loop.host : nullptr);
            LinkManager::instance()->InstallAdaptor(LINK_TCP_CLIENT, nullptr);
            raw.Add(road.rawPerSecond);
            const double ratio = road.rawPerSecond > 0 ? road.exchangesPerSecond / road.rawPerSecond : 0;
            (ownLink ? real : stand).Add(road.exchangesPerSecond);
            (ownLink ? realRatio : standRatio).Add(ratio);
            if (ratio > 1)
                outran << QStringLiteral("%1 (%2)").arg(round + 1).arg(ownLink ? ownLinkName : QStringLiteral("stand-in"));
            out << QStringLiteral("round %1, %2: raw %3/s, road %4/s: ratio %5; answers %6, delivered %7, "
                                  "late (given up by the link) %8, lost %9, at the history limit %10\n")
                       .arg(round + 1)
                       .arg(ownLink ? ownLinkName : QStringLiteral("stand-in"))
                       .arg(road.rawPerSecond, 0, 'f', 0)
                       .arg(road.exchangesPerSecond, 0, 'f', 0)
                       .arg(ratio, 0, 'f', 3)
                       .arg(road.answered)
                       .arg(road.delivered)
                       .arg(road.late)
                       .arg(road.lost)
                       .arg(road.dropped);
            out.flush();
            lossless = lossless && road.connected && road.lost == 0 && road.dropped == 0;
        }
    }

    out << QStringLiteral("raw exchange (reference):      %1 exchanges/s\n").arg(raw.Text(0));
    out << QStringLiteral("road through %1:        %2 exchanges/s\n").arg(ownLinkName, real.Text(0));
    out << QStringLiteral("  ratio to raw:                %1 (goal >= %2)\n").arg(realRatio.Text(3)).arg(kGoal);
    out << QStringLiteral("road through the stand-in link (not the program's transport):\n");
    out << QStringLiteral("                               %1 exchanges/s\n").arg(stand.Text(0));
    out << QStringLiteral("  ratio to raw:                %1\n").arg(standRatio.Text(3));
    out << QStringLiteral("raw exchanges that failed:     %1\n").arg(rawFailures);
    out << QStringLiteral("raw exchange a ceiling in every round: %1\n")
               .arg(outran.isEmpty() ? QStringLiteral("yes")
                                     : QStringLiteral("NO, the road outran it in round ") + outran.join(QStringLiteral(", "))
                                           + QStringLiteral(": there the ratio is only a comparison"));
    const bool met = !realRatio.values.isEmpty()
                     && *std::min_element(realRatio.values.cbegin(), realRatio.values.cend()) >= kGoal;
    out << QStringLiteral("goal: ratio >= %1 in every round: %2\n").arg(kGoal).arg(met ? "met" : "NOT met");
    out << QStringLiteral("load %1\n").arg(LoadAverage());

    for (auto &process : load) {
        process->kill();
        process->waitForFinished(3000);
    }
    return lossless ? 0 : 1;
}
