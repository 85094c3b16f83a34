// read-var round trips over HTTP on 127.0.0.1 as an agent makes them against the program: the
// real main window connected over the TCP-client link to the simulated target program, a value
// window watching g_counter as a user has it, and the MCP service started from the settings
// file with the installation's key. Concurrent clients ask for g_sine, which no window watches,
// so every call reads the target through the main window's link (arbiter, link mutex, packet
// exchange) while the engine polls beside it. Each call is timed from connect to the closed
// answer; an answer that is not "200", carries no result or whose result is a tool error
// ("isError") counts as lost. The GUI thread runs its event loop meanwhile, asleep between
// events as in the program.
//
// The reference, run in alternating rounds (A B A B) in the same process against the same
// window, is the same load on get-show-types, a tool that reads nothing, so the ratio shows
// what reading the target adds to the endpoint and the guarded execution.
//
// Run: build/bin/mcptools_bench [seconds per round, default 5] [clients, default 16]
//      [rounds, default 2]
#include "formtype.h"
#include "frmvarview.h"
#include "globalparams.h"
#include "linktype.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "mcpscope.h"
#include "mcpsettings.h"
#include "simsymbols.h"
#include "simtargetrunner.h"
#include "varhandle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const char *const kReadVar = "g_sine";
const char *const kWatched = "g_counter";
const double kGoalP99Ms = 10.0;

QByteArray Request(quint16 port, const QByteArray &key, const QByteArray &session, const QByteArray &body)
{
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
           + "\r\nContent-Type: application/json\r\nAuthorization: Bearer " + key
           + "\r\nContent-Length: " + QByteArray::number(body.size())
           + (session.isEmpty() ? QByteArray() : "\r\nmcp-session-id: " + session) + "\r\n\r\n" + body;
}

// The whole answer (the server closes after it); empty on failure.
QByteArray Exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return QByteArray();
    socket.write(request);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer += socket.readAll();
    return answer;
}

// A "200" answer whose body holds a result that is not a tool error.
bool Answered(const QByteArray &answer)
{
    const int body = answer.indexOf("\r\n\r\n");
    if (!answer.startsWith("HTTP/1.1 200") || body < 0)
        return false;
    const QJsonObject response = QJsonDocument::fromJson(answer.mid(body + 4)).object();
    const QJsonValue result = response.value(QStringLiteral("result"));
    return result.isObject() && !result.toObject().value(QStringLiteral("isError")).toBool();
}

struct Round
{
    double callsPerSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    int calls = 0;
    int lost = 0;
};

Round Run(quint16 port, const QByteArray &key, const QByteArray &session, const QByteArray &tool,
          const QByteArray &arguments, int clients, int seconds)
{
    std::atomic<bool> stop{false};
    std::atomic<int> lost{0};
    std::atomic<int> done{0};
    std::mutex lock;
    std::vector<double> latencies;
    std::vector<std::thread> threads;
    // The GUI thread runs its event loop as the program's does (asleep between events): the
    // round's end and the last client's end each stop the loop.
    QEventLoop loop;
    QElapsedTimer wall;
    wall.start();
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            std::vector<double> mine;
            for (int i = 0; !stop; ++i) {
                const QByteArray body = "{\"jsonrpc\":\"2.0\",\"id\":\"c" + QByteArray::number(c) + "-" + tool + "-"
                                        + QByteArray::number(i) + "\",\"method\":\"tools/call\",\"params\":{\"name\":\""
                                        + tool + "\",\"arguments\":" + arguments + "}}";
                QElapsedTimer timer;
                timer.start();
                const QByteArray answer = Exchange(port, Request(port, key, session, body));
                mine.push_back(timer.nsecsElapsed() / 1e6);
                if (!Answered(answer))
                    ++lost;
            }
            std::lock_guard<std::mutex> guard(lock);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
            if (++done == clients)
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    }
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    stop = true;
    // The clients need the GUI thread to answer their last calls.
    if (done < clients)
        loop.exec();
    for (std::thread &t : threads)
        t.join();
    const double elapsed = wall.nsecsElapsed() / 1e9;
    std::sort(latencies.begin(), latencies.end());
    Round round;
    round.lost = lost;
    round.calls = int(latencies.size());
    if (!latencies.empty()) {
        round.callsPerSecond = latencies.size() / elapsed;
        round.p50Ms = latencies[latencies.size() / 2];
        round.p99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    return round;
}

void Print(const char *name, const std::vector<Round> &rounds)
{
    auto stat = [&](double Round::*field) {
        std::vector<double> v;
        for (const Round &r : rounds)
            v.push_back(r.*field);
        std::sort(v.begin(), v.end());
        return std::vector<double>{v.front(), v[v.size() / 2], v.back()};
    };
    int lost = 0;
    int calls = 0;
    for (const Round &r : rounds) {
        lost += r.lost;
        calls += r.calls;
    }
    const auto cps = stat(&Round::callsPerSecond);
    const auto p50 = stat(&Round::p50Ms);
    const auto p99 = stat(&Round::p99Ms);
    std::printf("%-16s calls/s min/med/max %.0f/%.0f/%.0f  p50 ms %.2f/%.2f/%.2f  p99 ms %.2f/%.2f/%.2f  "
                "lost %d of %d\n",
                name, cps[0], cps[1], cps[2], p50[0], p50[1], p50[2], p99[0], p99[1], p99[2], lost, calls);
}

QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '))
                                          : QStringLiteral("unknown");
}

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int clients = argc > 2 ? std::max(1, atoi(argv[2])) : 16;
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 2;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    MainWindowFixture::EnableTestPaths();

    CSimTargetRunner target;
    QString error;
    if (!target.Start({QStringLiteral("--listen"), QStringLiteral("0")}, error)) {
        std::fprintf(stderr, "cannot start the simulated target: %s\n", qPrintable(error));
        return 1;
    }
    g_globalParams = GlobalParams();
    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.remotePort = QString::number(target.Port());

    MainWindowFixture fixture;
    MainWindow *window = fixture.window();
    AddSimSymbols(window);
    window->CreateDock(FORM_VALUE, QStringLiteral("数值1"), Qt::RightDockWidgetArea, -1);
    auto *view = qobject_cast<FrmVarView *>(window->FindForm(FORM_VALUE, QStringLiteral("数值1")));
    view->AddVars({QString::fromLatin1(kWatched)});
    window->resize(1200, 800);
    window->show();
    if (!window->DoConnect()) {
        std::fprintf(stderr, "no connection to the simulated target\n");
        return 1;
    }
    if (VarHandle::instance()->FindViewVar(QString::fromLatin1(kReadVar))) {
        std::fprintf(stderr, "%s is watched: read-var would not read the target\n", kReadVar);
        return 1;
    }
    CMcpSettings settings(fixture.settingsFile());
    settings.SetEnabled(true);
    settings.SetPort(FreePort());
    window->StartMcpFromSettings();
    const quint16 port = window->GetMcpScope().ServerPort();
    const QByteArray key = CMcpSettings(fixture.settingsFile()).ApiKey().toUtf8();
    if (port == 0) {
        std::fprintf(stderr, "the MCP service does not listen\n");
        return 1;
    }
    QByteArray session;
    {
        QEventLoop loop;
        std::thread init([&] {
            const QByteArray answer = Exchange(port, Request(port, key, QByteArray(),
                R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"));
            const int at = answer.toLower().indexOf("mcp-session-id: ");
            if (at >= 0)
                session = answer.mid(at + 16, 32);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        init.join();
    }
    if (session.isEmpty()) {
        std::fprintf(stderr, "no MCP session\n");
        return 1;
    }

    std::printf("read-var of %s (unwatched, read from the target) through the real main window, %s watched; "
                "%d clients, %d rounds of %d s each, A B A B; load %s\n",
                kReadVar, kWatched, clients, rounds, seconds, qPrintable(LoadAverage()));
    std::fflush(stdout);
    const QByteArray readArguments = QByteArray("{\"name\":\"") + kReadVar + "\"}";
    std::vector<Round> readVar;
    std::vector<Round> reference;
    for (int i = 0; i < rounds; ++i) {
        readVar.push_back(Run(port, key, session, "read-var", readArguments, clients, seconds));
        reference.push_back(Run(port, key, session, "get-show-types", "{}", clients, seconds));
        std::printf("round %d: read-var p99 %.2f ms (%d lost), get-show-types p99 %.2f ms (%d lost)\n", i + 1,
                    readVar.back().p99Ms, readVar.back().lost, reference.back().p99Ms, reference.back().lost);
        std::fflush(stdout);
    }
    Print("read-var", readVar);
    Print("get-show-types", reference);
    bool met = true;
    double worstRatio = 0;
    // The reference holds where every one of its calls was answered and it was the quicker:
    // there the ratio is what reading the target adds; elsewhere it is only a comparison.
    QStringList notHeld;
    for (size_t i = 0; i < readVar.size(); ++i) {
        met = met && readVar[i].p99Ms < kGoalP99Ms && readVar[i].lost == 0 && readVar[i].calls > 0;
        worstRatio = std::max(worstRatio, readVar[i].p99Ms / std::max(0.001, reference[i].p99Ms));
        if (reference[i].lost != 0 || reference[i].calls == 0 || reference[i].p99Ms > readVar[i].p99Ms)
            notHeld << QString::number(i + 1);
    }
    double worstP99 = 0;
    int lost = 0;
    for (const Round &r : readVar) {
        worstP99 = std::max(worstP99, r.p99Ms);
        lost += r.lost;
    }
    std::printf("reference held (every call answered, p99 not above read-var's) in every round: %s\n",
                notHeld.isEmpty() ? "yes"
                                  : qPrintable(QStringLiteral("NO, not in round ") + notHeld.join(QStringLiteral(", "))));
    std::printf("ratio p99 read-var / reference, worst round: %.2f%s\n", worstRatio,
                notHeld.isEmpty() ? "" : " (only a comparison)");
    std::printf("goal: p99 < %.0f ms and no call lost, in every round: %s (worst p99 %.2f ms, lost %d)\n",
                kGoalP99Ms, met ? "met" : "NOT met", worstP99, lost);
    std::printf("load %s\n", qPrintable(LoadAverage()));
    window->DoDisConnect();
    return 0;
}
