// read-var round trips over HTTP on 127.0.0.1: concurrent clients call the tool for a watched
// variable of a connected simulated target (scope firmware behind the simulated probe) and
// time each call from connect to the closed answer. The reference, run in alternating rounds
// in the same process, is the same load on get-show-types, a tool that reads nothing, so the
// ratio shows what reading the variable adds to the endpoint and the guarded execution.
#include "mcpscope.h"
#include "rttshellwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QByteArray Request(quint16 port, const QByteArray &session, const QByteArray &body)
{
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
           + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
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

struct Round
{
    double callsPerSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    int lost = 0;
};

Round Run(quint16 port, const QByteArray &session, const QByteArray &tool, const QByteArray &arguments,
          int clients, int seconds)
{
    std::atomic<bool> stop{false};
    std::atomic<int> lost{0};
    std::atomic<int> done{0};
    std::mutex lock;
    std::vector<double> latencies;
    std::vector<std::thread> threads;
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
                const QByteArray answer = Exchange(port, Request(port, session, body));
                mine.push_back(timer.nsecsElapsed() / 1e6);
                if (!answer.startsWith("HTTP/1.1 200") || !answer.contains("\"result\""))
                    ++lost;
            }
            std::lock_guard<std::mutex> guard(lock);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
            ++done;
        });
    }
    while (wall.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    stop = true;
    // The clients need the GUI thread to answer their last calls.
    while (done < clients)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (std::thread &t : threads)
        t.join();
    const double elapsed = wall.nsecsElapsed() / 1e9;
    std::sort(latencies.begin(), latencies.end());
    Round round;
    round.lost = lost;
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
    for (const Round &r : rounds)
        lost += r.lost;
    const auto cps = stat(&Round::callsPerSecond);
    const auto p50 = stat(&Round::p50Ms);
    const auto p99 = stat(&Round::p99Ms);
    std::printf("%-16s calls/s min/med/max %.0f/%.0f/%.0f  p50 ms %.2f/%.2f/%.2f  p99 ms %.2f/%.2f/%.2f  lost %d\n",
                name, cps[0], cps[1], cps[2], p50[0], p50[1], p50[2], p99[0], p99[1], p99[2], lost);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int clients = argc > 2 ? std::max(1, atoi(argv[2])) : 16;
    qSetMessagePattern(QStringLiteral("%{if-critical}%{message}%{endif}"));

    VarHandle::instance();
    RttShellWindow window(CSimScopeFirmware::UpBuffer{QStringLiteral("Scope"), 4096});
    window.alsoPoll = [](QList<VarDef *> &all, QList<VarDef *> &watched) {
        if (VarDef *var = VarHandle::PickVar(all, QStringLiteral("g_counter"))) {
            var->SetInterval(10);
            watched << var;
        }
    };
    if (!window.DoConnect()) {
        std::fprintf(stderr, "no connection to the simulated target\n");
        return 1;
    }
    window.StartFirmware();
    McpScope scope;
    if (!scope.Start(0)) {
        std::fprintf(stderr, "the MCP service does not listen\n");
        return 1;
    }
    const quint16 port = scope.ServerPort();
    QByteArray session;
    {
        std::thread init([&] {
            const QByteArray answer = Exchange(port, Request(port, QByteArray(),
                R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"));
            const int at = answer.toLower().indexOf("mcp-session-id: ");
            if (at >= 0)
                session = answer.mid(at + 16, 32);
        });
        while (session.isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        init.join();
    }

    std::vector<Round> readVar;
    std::vector<Round> reference;
    for (int i = 0; i < 2; ++i) {
        readVar.push_back(Run(port, session, "read-var", R"({"name":"g_counter"})", clients, seconds));
        reference.push_back(Run(port, session, "get-show-types", "{}", clients, seconds));
    }
    std::printf("%d clients, %d rounds of %d s each, A B A B\n", clients, 2, seconds);
    Print("read-var", readVar);
    Print("get-show-types", reference);
    std::sort(readVar.begin(), readVar.end(), [](const Round &a, const Round &b) { return a.p99Ms < b.p99Ms; });
    std::sort(reference.begin(), reference.end(), [](const Round &a, const Round &b) { return a.p99Ms < b.p99Ms; });
    const double worstP99 = readVar.back().p99Ms;
    int lost = 0;
    for (const Round &r : readVar)
        lost += r.lost;
    std::printf("ratio p99 read-var / reference: %.2f\n", worstP99 / std::max(0.001, reference.back().p99Ms));
    std::printf("goal: p99 < 10 ms and no call lost: %s (p99 %.2f ms, lost %d)\n",
                worstP99 < 10.0 && lost == 0 ? "met" : "NOT met", worstP99, lost);
    window.StopFirmware();
    return 0;
}
