// Sends N tool calls from C concurrent loopback clients to a real McpServer whose handler
// answers from another thread, then checks that every request was answered exactly once, that
// no connection is left open and that memory is back to its starting level. Each client plays a
// standard MCP client: a session of its own, and beside its calls it keeps asking for the event
// stream (GET, answered 405 at once; asked again 20 ms later, as the SDKs retry), so the server
// sees two connections per client. Prints calls per second and latencies, next to the same load
// against a bare loopback HTTP responder as the reference; the two run in alternating rounds
// (A B A B), both servers up all along.
//
// Goal, in every round: every call answered exactly once and no stream request refused for want
// of room (none lost), no connection left open, and the heap in use back within 512 KiB of its
// level before the round.
//
// Run: build/bin/agentlink_load [requests per round, default 20000] [clients, default 32]
//      [rounds, default 2]

#include "agentlinkcallevent.h"
#include "agentlinkcancellationstate.h"
#include "itoolhandler.h"
#include "mcpserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

// Answers every call at once from its own thread.
class CEchoHandler : public QObject, public IToolHandler
{
public:
    explicit CEchoHandler(McpServer *server)
        : m_server(server)
    {
    }

    std::atomic<int> calls{0};

    void onToolCallAsync(const QJsonValue &id, const QString &toolName, const QJsonObject &,
                         const bool &, const QSharedPointer<AgentLinkCancellationState> &state,
                         const QString &session) override
    {
        ++calls;
        if (state->TryStartExecution())
            state->FinishExecution();
        QJsonObject text{{"type", "text"}, {"text", toolName}};
        m_server->PostToolResult(session, QJsonObject{{"jsonrpc", "2.0"}, {"id", id},
                                                      {"result", QJsonObject{{"content", QJsonArray{text}}}}});
    }

protected:
    void customEvent(QEvent *event) override
    {
        if (auto *call = dynamic_cast<AgentLinkCallEvent *>(event))
            onToolCallAsync(call->Id(), call->ToolName(), call->Arguments(), call->IsReconcileOnly(),
                            call->State(), call->Session());
    }

private:
    McpServer *m_server;
};

// The reference: reads one request per connection and writes a fixed answer, nothing else.
class CBareResponder : public QTcpServer
{
public:
    CBareResponder()
    {
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [socket]() {
                    QByteArray &buffer = *reinterpret_cast<QByteArray *>(socket->property("b").value<void *>());
                    buffer += socket->readAll();
                    const int end = buffer.indexOf("\r\n\r\n");
                    const int lengthAt = buffer.indexOf("Content-Length: ");
                    if (end < 0 || lengthAt < 0)
                        return;
                    const int length = buffer.mid(lengthAt + 16, buffer.indexOf("\r\n", lengthAt) - lengthAt - 16).toInt();
                    if (buffer.size() < end + 4 + length)
                        return;
                    static const QByteArray body = R"({"id":0,"jsonrpc":"2.0","result":{}})";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                auto *buffer = new QByteArray;
                socket->setProperty("b", QVariant::fromValue(static_cast<void *>(buffer)));
                connect(socket, &QObject::destroyed, [buffer]() { delete buffer; });
            }
        });
    }
};

template <typename Function>
void RunIn(QObject *object, Function function)
{
    QMetaObject::invokeMethod(object, function, Qt::BlockingQueuedConnection);
}

long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct LoadResult
{
    double seconds = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double maxMs = 0;
    int answered = 0;
    int wrong = 0;
    int streams = 0;        // stream requests answered as the server answers them
    int streamsLost = 0;    // stream requests refused (503) or not answered
};

double PercentileMs(const std::vector<qint64> &sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    const size_t index = std::min(sorted.size() - 1, static_cast<size_t>(fraction * sorted.size()));
    return sorted[index] / 1000.0;
}

// One raw request and the whole answer (the server closes after it).
QByteArray Exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray response;
    if (socket.waitForConnected(10000)) {
        socket.write(request);
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
            response += socket.readAll();
        response += socket.readAll();
    }
    return response;
}

// The length line lets the reference responder, which reads a body by its length, answer it.
QByteArray StreamRequest(quint16 port, const QByteArray &session)
{
    return "GET /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
           + "\r\nAccept: text/event-stream\r\nContent-Length: 0"
           + (session.isEmpty() ? QByteArray() : "\r\nmcp-session-id: " + session) + "\r\n\r\n";
}

QByteArray PostRequest(quint16 port, const QByteArray &session, const QByteArray &body)
{
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
           + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
           + (session.isEmpty() ? QByteArray() : "\r\nmcp-session-id: " + session) + "\r\n\r\n" + body;
}

// The session that an "initialize" opens; empty when none came.
QByteArray OpenSession(quint16 port)
{
    const QByteArray response =
        Exchange(port, PostRequest(port, {}, R"({"jsonrpc":"2.0","id":0,"method":"initialize"})"));
    const QByteArray marker = "\r\nMcp-Session-Id: ";
    const int at = response.indexOf(marker);
    return at < 0 ? QByteArray() : response.mid(at + marker.size(), 32);
}

// Each client opens one connection per request and reads until the server closes it, in a
// session of its own (sessions[c]); a second thread of the client asks for the event stream all
// the while.
LoadResult RunLoad(quint16 port, const std::vector<QByteArray> &sessions, int requests, int clients,
                   bool checkIds)
{
    LoadResult result;
    std::atomic<int> next{0};
    std::atomic<int> answered{0};
    std::atomic<int> wrong{0};
    std::atomic<int> streams{0};
    std::atomic<int> streamsLost{0};
    std::atomic<int> callersDone{0};
    std::vector<std::vector<qint64>> latencies(clients);
    std::vector<std::thread> threads;
    QElapsedTimer wall;
    wall.start();
    for (int c = 0; c < clients; ++c) {
        const QByteArray session = sessions.at(size_t(c) % sessions.size());
        threads.emplace_back([&, c, session]() {
            for (int id = next++; id < requests; id = next++) {
                const QByteArray body = R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id)
                                        + R"(,"method":"tools/call","params":{"name":"echo"}})";
                const QByteArray request = PostRequest(port, session, body);
                QElapsedTimer timer;
                timer.start();
                const QByteArray response = Exchange(port, request);
                latencies[c].push_back(timer.nsecsElapsed() / 1000);
                const int bodyAt = response.indexOf("\r\n\r\n");
                bool ok = response.startsWith("HTTP/1.1 200 OK\r\n") && bodyAt > 0
                          && response.count("HTTP/1.1 ") == 1;
                if (ok && checkIds) {
                    const QJsonObject answer = QJsonDocument::fromJson(response.mid(bodyAt + 4)).object();
                    ok = answer.value("id").toInt(-1) == id && answer.contains("result");
                }
                ++(ok ? answered : wrong);
            }
            ++callersDone;
        });
        threads.emplace_back([&, session]() {
            const QByteArray request = StreamRequest(port, session);
            while (callersDone < clients) {
                const QByteArray response = Exchange(port, request);
                const bool answeredAsServed = checkIds ? response.startsWith("HTTP/1.1 405 ")
                                                       : response.startsWith("HTTP/1.1 200 ");
                ++(answeredAsServed ? streams : streamsLost);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    result.seconds = wall.nsecsElapsed() / 1e9;
    result.answered = answered;
    result.wrong = wrong;
    result.streams = streams;
    result.streamsLost = streamsLost;
    std::vector<qint64> all;
    for (const auto &list : latencies)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    result.p50Ms = PercentileMs(all, 0.50);
    result.p99Ms = PercentileMs(all, 0.99);
    result.maxMs = PercentileMs(all, 1.0);
    return result;
}

// Waits until the server's deferred deletions have run and returns how many sockets remain.
int OpenSockets(QObject *server)
{
    int remaining = -1;
    for (int attempt = 0; attempt < 500 && remaining != 0; ++attempt) {
        RunIn(server, [&]() {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            remaining = server->findChildren<QTcpSocket *>().size();
        });
        if (remaining != 0)
            QThread::msleep(10);
    }
    return remaining;
}

} // namespace

QByteArray LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return QByteArray::fromStdString(one + ' ' + five + ' ' + fifteen);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int requests = args.size() > 1 ? args.at(1).toInt() : 20000;
    const int clients = args.size() > 2 ? args.at(2).toInt() : 32;
    const int rounds = args.size() > 3 ? args.at(3).toInt() : 2;
    // Two connections per client.
    if (requests <= 0 || clients <= 0 || clients > McpServer::kMaxConnections / 2 || rounds <= 0) {
        std::fprintf(stderr, "usage: agentlink_load [requests>0] [clients 1..%d] [rounds>0]\n",
                     McpServer::kMaxConnections / 2);
        return 2;
    }

    QThread serverThread;
    QThread handlerThread;
    auto *server = new McpServer;
    CEchoHandler handler(server);
    server->SetToolHandler(&handler, &handler);
    server->moveToThread(&serverThread);
    handler.moveToThread(&handlerThread);
    QObject::connect(&serverThread, &QThread::finished, server, &QObject::deleteLater);
    serverThread.start();
    handlerThread.start();
    bool started = false;
    quint16 port = 0;
    RunIn(server, [&]() {
        started = server->Start(0);
        port = server->serverPort();
    });
    if (!started) {
        std::fprintf(stderr, "agentlink_load: the server did not start\n");
        return 1;
    }

    QThread referenceThread;
    auto *reference = new CBareResponder;
    reference->moveToThread(&referenceThread);
    QObject::connect(&referenceThread, &QThread::finished, reference, &QObject::deleteLater);
    referenceThread.start();
    quint16 referencePort = 0;
    RunIn(reference, [&]() {
        reference->listen(QHostAddress::LocalHost, 0);
        referencePort = reference->serverPort();
    });

    std::vector<QByteArray> sessions;
    for (int c = 0; c < clients; ++c) {
        sessions.push_back(OpenSession(port));
        if (sessions.back().isEmpty()) {
            std::fprintf(stderr, "agentlink_load: no session\n");
            return 1;
        }
    }
    // Warm-up of both, so that allocator pools and Qt's lazily built state count as the
    // starting level.
    RunLoad(port, sessions, std::min(2000, requests), clients, true);
    RunLoad(referencePort, sessions, std::min(2000, requests), clients, false);
    OpenSockets(server);

    std::printf("agentlink load: %d tool calls per round from %d concurrent loopback clients, each with its "
                "session and an event-stream request beside its calls, %d rounds "
                "(McpServer, reference, ...); load %s\n",
                requests, clients, rounds, LoadAverage().constData());
    std::fflush(stdout);
    bool pass = true;
    std::vector<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        OpenSockets(server);
        malloc_trim(0);
        const long before = ResidentKiB();
        const size_t heapBefore = mallinfo2().uordblks;
        const int callsBefore = handler.calls;
        const LoadResult mcp = RunLoad(port, sessions, requests, clients, true);
        const int leftOpen = OpenSockets(server);
        const int calls = handler.calls - callsBefore;
        malloc_trim(0);
        const long after = ResidentKiB();
        const size_t heapAfter = mallinfo2().uordblks;

        const LoadResult bare = RunLoad(referencePort, sessions, requests, clients, false);

        const double mcpRate = requests / mcp.seconds;
        const double bareRate = requests / bare.seconds;
        ratios.push_back(mcpRate / bareRate);
        // Heap bytes in use is the measure; resident size also counts pages the allocator keeps.
        const long heapGrowthKiB = (static_cast<long>(heapAfter) - static_cast<long>(heapBefore)) / 1024;
        const bool met = mcp.answered == requests && mcp.wrong == 0 && calls == requests && leftOpen == 0
                         && mcp.streamsLost == 0 && heapGrowthKiB < 512;
        pass = pass && met;
        std::printf("round %d:\n", round);
        std::printf("  McpServer:  %9.0f requests/s   p50 %7.3f ms   p99 %7.3f ms   max %7.3f ms\n", mcpRate,
                    mcp.p50Ms, mcp.p99Ms, mcp.maxMs);
        std::printf("  reference (bare loopback HTTP responder, no checks, no handler thread):\n");
        std::printf("              %9.0f requests/s   p50 %7.3f ms   p99 %7.3f ms\n", bareRate, bare.p50Ms,
                    bare.p99Ms);
        // The reference must have answered every request to be one, and be the faster to be a
        // ceiling; otherwise the ratio is only a comparison.
        const bool referenceHeld = bare.answered == requests && bare.wrong == 0 && bare.streamsLost == 0;
        const bool ceiling = bareRate >= mcpRate;
        std::printf("  reference answered %d of %d (wrong or missing %d, event-stream requests unanswered %d): %s\n",
                    bare.answered, requests, bare.wrong, bare.streamsLost,
                    referenceHeld ? (ceiling ? "held, a ceiling" : "held, but McpServer outran it")
                                  : "did NOT hold");
        std::printf("  ratio McpServer/reference: throughput %.2f, p99 latency %.2f%s\n", mcpRate / bareRate,
                    mcp.p99Ms / std::max(0.001, bare.p99Ms),
                    referenceHeld && ceiling ? "" : " (only a comparison)");
        std::printf("  answered exactly once: %d of %d (wrong or missing %d), handler calls %d\n", mcp.answered,
                    requests, mcp.wrong, calls);
        std::printf("  event-stream requests: %d answered 405, %d refused or unanswered (reference: %d answered, %d not)\n",
                    mcp.streams, mcp.streamsLost, bare.streams, bare.streamsLost);
        std::printf("  connections left open: %d\n", leftOpen);
        std::printf("  heap in use: %zu KiB before, %zu KiB after (%+ld KiB); resident %ld KiB -> %ld KiB: %s\n",
                    heapBefore / 1024, heapAfter / 1024, heapGrowthKiB, before, after, met ? "met" : "NOT met");
        std::fflush(stdout);
    }
    RunIn(server, [&]() { server->Stop(); });
    serverThread.quit();
    serverThread.wait();
    handlerThread.quit();
    handlerThread.wait();
    referenceThread.quit();
    referenceThread.wait();

    std::sort(ratios.begin(), ratios.end());
    std::printf("throughput ratio McpServer/reference: min %.2f, max %.2f\n", ratios.front(), ratios.back());
    std::printf("goal: every call answered exactly once and no stream request refused, no connection left open, "
                "heap back within 512 KiB, "
                "in every round: %s\n",
                pass ? "met" : "NOT met");
    std::printf("load %s\n", LoadAverage().constData());
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
