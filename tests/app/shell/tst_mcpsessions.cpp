// The MCP service as agents meet it: the real main window connected to the simulated target
// program, its MCP server started from the settings file, and clients over HTTP. Each client
// opens its own session and numbers its calls from 1; every call runs, values are fresh,
// writes land in the target (read past the program on a connection of its own), a session
// reconciles only its own calls, every answer passes MCP's result schemas, the API key is
// required unless the settings say AUTH=0, and an oversized list is refused without locking
// later writes. Many clients at once: an idle agent keeps its session while one-shot clients
// come and go, 32 standard clients (an event stream beside their calls) are all served, and
// half-sent requests without the key do not lock out a client with it.
#include "accessarbiter.h"
#include "cflowrunner.h"
#include "formtype.h"
#include "frmvarplot.h"
#include "frmvarset.h"
#include "frmtab.h"
#include "frmvarview.h"
#include "globalparams.h"
#include "linkmanager.h"
#include "linktype.h"
#include "loopbackpeers.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "mcpresultschema.h"
#include "mcpserver.h"
#include "mcpsetdlg.h"
#include "mcpsettings.h"
#include "mcptoolclient.h"
#include "packet.h"
#include "pubactions.h"
#include "rawhttp.h"
#include "threadgroup.h"
#include "simsymbols.h"
#include "simtargetrunner.h"
#include "varhandle.h"
#include "vardef.h"
#include "varitem.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using C = McpToolClient;

namespace {

constexpr int kWaitMs = 10000;

// The engine's last value of a watched variable.
double EngineValue(const QString &name)
{
    QMutexLocker lock(&VarHandle::instance()->Mutex());
    const VarDef *var = VarHandle::instance()->FindViewVar(name);
    return var ? var->lastVal.ToDouble() : -1;
}

QString ValueOf(const QJsonObject &response)
{
    return C::Object(response).value(QStringLiteral("value")).toString();
}

// Messages seen while it lives, passed on to the handler before it.
class MessageLog
{
public:
    MessageLog() { s_previous = qInstallMessageHandler(&MessageLog::Collect); }
    ~MessageLog() { qInstallMessageHandler(s_previous); }
    static QStringList Lines()
    {
        QMutexLocker lock(&s_mutex);
        return s_lines;
    }

private:
    static void Collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            QMutexLocker lock(&s_mutex);
            s_lines << message;
        }
        if (s_previous)
            s_previous(type, context, message);
    }

    static QtMessageHandler s_previous;
    static QMutex s_mutex;
    static QStringList s_lines;
};

QtMessageHandler MessageLog::s_previous = nullptr;
QMutex MessageLog::s_mutex;
QStringList MessageLog::s_lines;

} // namespace

class tst_McpSessions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keyRequiredUnlessSettingsSayOtherwise_data();
    void keyRequiredUnlessSettingsSayOtherwise();
    void twoSessionsNumberingFromOne();
    void answersPassTheResultSchemas();
    void oversizedListIsRefusedAndLaterWritesLand();
    void idleAgentOutlivesOneShotClients();
    void standardClientsWithStreamsAreAllServed();
    void halfSentRequestsDoNotLockOutTheKey();
    void cancelledQueuedWriteNeverLands();
    void runningTicketSaysWhereItIs();
    void endedTicketRunSaysHowItEnded_data();
    void endedTicketRunSaysHowItEnded();
    void listedTicketsAreTheOnesTheToolsTake();
    void dynamicRttTakesTenNames();
    void curveOfAPageNeverShown();

private:
    MainWindow *window() const { return m_fixture->window(); }
    // Writes the port (and AUTH when given) into the settings file and starts the service from
    // it as the program does at start-up.
    quint16 StartMcp(const QString &auth = QString());
    QByteArray Key() const { return CMcpSettings(m_fixture->settingsFile()).ApiKey().toUtf8(); }
    void ConnectWithWindows();
    // Saves the window's set-up as a project in the fixture's folder and opens it, so that the
    // project's ticket folder is there.
    void OpenProject();
    qint32 TargetValue(const QString &name);

    std::unique_ptr<CSimTargetRunner> m_target;
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void tst_McpSessions::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    m_target = std::make_unique<CSimTargetRunner>();
    QString error;
    QVERIFY2(m_target->Start({QStringLiteral("--listen"), QStringLiteral("0")}, error), qPrintable(error));
}

void tst_McpSessions::init()
{
    g_globalParams = GlobalParams();
    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.remotePort = QString::number(m_target->Port());
    m_fixture = std::make_unique<MainWindowFixture>();
    AddSimSymbols(window());
}

void tst_McpSessions::cleanup()
{
    if (m_fixture && window()->IsConnected())
        window()->DoDisConnect();
    m_fixture.reset();
    VarHandle::instance()->ReloadVars();
    AccessArbiter::instance().ReleaseReservations(~0u);
    AccessArbiter::instance().ClearStopping();
}

quint16 tst_McpSessions::StartMcp(const QString &auth)
{
    const quint16 port = FreePort();
    CMcpSettings settings(m_fixture->settingsFile());
    settings.SetEnabled(true);
    settings.SetPort(port);
    if (!auth.isEmpty())
        CPubActions(false).WriteInt(QStringLiteral("MCP"), QStringLiteral("AUTH"), auth.toInt(),
                                    m_fixture->settingsFile());
    window()->StartMcpFromSettings();
    return window()->GetMcpScope().ServerPort();
}

void tst_McpSessions::ConnectWithWindows()
{
    window()->CreateDock(FORM_VALUE, QStringLiteral("数值1"), Qt::RightDockWidgetArea, -1);
    window()->CreateDock(FORM_VALUE, QStringLiteral("数值2"), Qt::RightDockWidgetArea, -1);
    window()->CreateDock(FORM_CURVE, QStringLiteral("曲线1"), Qt::RightDockWidgetArea, -1);
    auto *view = qobject_cast<FrmVarView *>(window()->FindForm(FORM_VALUE, QStringLiteral("数值1")));
    auto *plot = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, QStringLiteral("曲线1")));
    QVERIFY(view && plot);
    view->AddVars({QStringLiteral("g_counter"), QStringLiteral("g_sine")});
    plot->AddGraph(QStringLiteral("g_counter"), QStringLiteral("g_counter"), 0, QString(), 0);
    plot->AddGraph(QStringLiteral("g_sine"), QStringLiteral("g_sine"), 0, QString(), 0);
    QVERIFY(window()->DoConnect());
    QTRY_VERIFY_WITH_TIMEOUT(plot->GetPlot()->FindGraph(QStringLiteral("g_counter"))->PointCount() > 5, kWaitMs);
}

void tst_McpSessions::OpenProject()
{
    m_fixture->prompter().AnswerFile(m_fixture->folder() + QStringLiteral("/p.orvane"));
    const QString path = window()->SaveProjAs(m_fixture->folder());
    QVERIFY(!path.isEmpty());
    QString error;
    QVERIFY2(window()->LoadProj(path, &error), qPrintable(error));
}

qint32 tst_McpSessions::TargetValue(const QString &name)
{
    TargetMemory memory(m_target->Port());
    qint32 value = 0;
    if (!memory.Read32(m_target->Address(name), &value))
        qWarning("no answer from the target's agent");
    return value;
}

void tst_McpSessions::keyRequiredUnlessSettingsSayOtherwise_data()
{
    QTest::addColumn<QString>("auth"); // what the settings file says; empty: nothing
    QTest::addColumn<bool>("required");
    QTest::newRow("fresh settings") << QString() << true;
    QTest::newRow("AUTH=0 kept") << QStringLiteral("0") << false;
    QTest::newRow("AUTH=1") << QStringLiteral("1") << true;
}

void tst_McpSessions::keyRequiredUnlessSettingsSayOtherwise()
{
    QFETCH(QString, auth);
    QFETCH(bool, required);
    MessageLog log;
    const quint16 port = StartMcp(auth);
    QVERIFY(port != 0);

    // The installation's key: random, kept in the settings file, which only its owner reads.
    const QByteArray key = Key();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(QString::fromLatin1(key)).hasMatch(),
             key.constData());
    struct stat file;
    QCOMPARE(::stat(QFile::encodeName(m_fixture->settingsFile()).constData(), &file), 0);
    QCOMPARE(file.st_mode & 0777, mode_t(0600));

    McpToolClient keyless;
    QCOMPARE(keyless.Open(port), !required);
    QCOMPARE(keyless.LastStatus(), required ? 401 : 202);
    McpToolClient client;
    QVERIFY(client.Open(port, key));
    QCOMPARE(C::ErrorCode(client.Call(QStringLiteral("read-var"), Args({{"name", "nope"}}))), -32602);
    McpToolClient wrong;
    QCOMPARE(wrong.Open(port, QByteArray(32, 'a')), !required);

    // The settings dialog says whether the key is needed and where it is kept, not the key.
    QString authText;
    QString keyText;
    m_fixture->prompter().AnswerDialog([&](QDialog *dialog) {
        authText = dialog->findChild<QLabel *>(QStringLiteral("lblAuth"))->text();
        keyText = dialog->findChild<QLabel *>(QStringLiteral("lblKeyFile"))->text();
        return int(QDialog::Rejected);
    });
    window()->findChild<QAction *>(QStringLiteral("actionmcp"))->trigger();
    QCOMPARE(authText, required ? MCPSetDlg::tr("已开启") : MCPSetDlg::tr("未开启"));
    QVERIFY2(keyText.contains(QDir::toNativeSeparators(m_fixture->settingsFile())), qPrintable(keyText));
    QVERIFY(keyText.contains(QStringLiteral("APIKEY")));
    QVERIFY(!keyText.contains(QString::fromLatin1(key)));

    for (const QString &line : MessageLog::Lines())
        QVERIFY2(!line.contains(QString::fromLatin1(key)), qPrintable(line));
}

// Two agents, each numbering its calls from 1 in a session of its own, on the same target.
void tst_McpSessions::twoSessionsNumberingFromOne()
{
    ConnectWithWindows();
    const quint16 port = StartMcp();
    McpToolClient a;
    McpToolClient b;
    QVERIFY(a.Open(port, Key()));
    QVERIFY(b.Open(port, Key()));
    QVERIFY(a.Session() != b.Session());

    // Call 1 of each: b's read of the moving counter is fresh, not a's answer again.
    const QJsonObject readA = a.Call(QStringLiteral("read-var"), Args({{"name", "g_counter"}}));
    const qint64 first = ValueOf(readA).toLongLong();
    QTRY_VERIFY_WITH_TIMEOUT(TargetValue(QStringLiteral("g_counter")) > first, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(EngineValue(QStringLiteral("g_counter")) > first, kWaitMs);
    const QJsonObject readB = b.Call(QStringLiteral("read-var"), Args({{"name", "g_counter"}}));
    QVERIFY2(ValueOf(readB).toLongLong() > first,
             qPrintable(ValueOf(readB) + QStringLiteral(" after ") + QString::number(first)));

    // Call 2 of each writes; each write lands in the target.
    QCOMPARE(C::Text(a.Call(QStringLiteral("write-var"), Args({{"name", "g_setpoint"}, {"value", "1111"}}))),
             QStringLiteral("写入成功: g_setpoint = 1111"));
    QCOMPARE(TargetValue(QStringLiteral("g_setpoint")), 1111);
    QCOMPARE(C::Text(b.Call(QStringLiteral("write-var"), Args({{"name", "g_setpoint"}, {"value", "2222"}}))),
             QStringLiteral("写入成功: g_setpoint = 2222"));
    QCOMPARE(TargetValue(QStringLiteral("g_setpoint")), 2222);

    // Call 3: a writes, another path changes the value, and b's call 3 with the same arguments
    // writes again instead of answering a's success.
    QVERIFY(C::ErrorText(a.Call(QStringLiteral("write-var"), Args({{"name", "g_setpoint"}, {"value", "3333"}})))
                .isEmpty());
    QVERIFY(TargetMemory(m_target->Port()).Write32(m_target->Address(QStringLiteral("g_setpoint")), 77));
    QCOMPARE(TargetValue(QStringLiteral("g_setpoint")), 77);
    QCOMPARE(C::Text(b.Call(QStringLiteral("write-var"), Args({{"name", "g_setpoint"}, {"value", "3333"}}))),
             QStringLiteral("写入成功: g_setpoint = 3333"));
    QCOMPARE(TargetValue(QStringLiteral("g_setpoint")), 3333);

    // A reconcile-only request sees only its own session's calls.
    const QJsonObject sine = a.CallWithId(4, QStringLiteral("read-var"), Args({{"name", "g_sine"}}));
    QVERIFY(sine.contains(QStringLiteral("result")));
    const QJsonObject foreign = b.CallWithId(4, QStringLiteral("read-var"), Args({{"name", "g_sine"}}), true);
    QCOMPARE(C::ErrorCode(foreign), -32047);
    QCOMPARE(C::ErrorText(foreign), QStringLiteral("MCP_RECONCILIATION_CACHE_MISS"));
    const QJsonObject own = a.CallWithId(4, QStringLiteral("read-var"), Args({{"name", "g_sine"}}), true);
    QCOMPARE(own.value(QStringLiteral("result")).toObject().value(QStringLiteral("vyt_aiReconciliation"))
                 .toObject().value(QStringLiteral("response")).toObject(),
             sine);
    QVERIFY2(a.SchemaProblems().isEmpty() && b.SchemaProblems().isEmpty(),
             qPrintable((a.SchemaProblems() + b.SchemaProblems()).join(QLatin1Char('\n'))));
}

// What a standard client checks: initialize, tools/list, ping, and every tool whose result can
// hold two or more items, with two or more.
void tst_McpSessions::answersPassTheResultSchemas()
{
    ConnectWithWindows();
    const quint16 port = StartMcp();
    McpToolClient c;
    QVERIFY(c.Open(port, Key()));
    QCOMPARE(InitializeResultProblem(c.InitializeResponse()), QString());
    QCOMPARE(ListToolsResultProblem(c.Request(QStringLiteral("tools/list"))), QString());
    const QJsonObject ping = c.Request(QStringLiteral("ping"));
    QCOMPARE(EmptyResultProblem(ping), QString());
    QVERIFY(ping.value(QStringLiteral("result")).toObject().isEmpty());

    const QJsonArray pair{QStringLiteral("g_counter"), QStringLiteral("g_sine")};
    const QJsonArray writes{QJsonObject{{"name", "g_setpoint"}, {"value", "5"}},
                            QJsonObject{{"name", "g_gain"}, {"value", "2"}}};
    struct Case
    {
        const char *tool;
        QJsonObject arguments;
        int jsonItems; // items whose text is JSON, hence under structuredContent "items"
    };
    // -1: every item; kPage: a page, whose entries are all items but the last, the page note.
    constexpr int kPage = -2;
    const QList<Case> cases{
        {"get-forms", {}, -1},
        {"read-var-list", Args({{"names", pair}}), 2},
        {"get-var-table", {}, kPage},
        {"read-var-history", Args({{"name", "g_counter"}, {"n", 3}}), 3},
        {"read-var-list-history", Args({{"names", pair}, {"n", 2}}), 4},
        {"get-show-types", {}, 7},
        {"get-motor-info", {}, -1},
        {"get-var-names", {}, kPage},
        {"write-var-list", Args({{"vars", writes}}), 0},
    };
    for (const Case &one : cases) {
        const QString tool = QString::fromLatin1(one.tool);
        const QJsonObject response = c.Call(tool, one.arguments);
        QVERIFY2(response.contains(QStringLiteral("result")),
                 qPrintable(tool + QLatin1Char(' ') + QJsonDocument(response).toJson(QJsonDocument::Compact)));
        QCOMPARE(CallToolResultProblem(response), QString());
        const QJsonValue structured = C::Structured(response);
        if (one.jsonItems == 0) {
            QVERIFY2(C::Content(response).size() >= 2, qPrintable(tool));
            QVERIFY2(structured.isUndefined(), qPrintable(tool));
            continue;
        }
        // Two or more items, in the content or in one JSON list.
        const QJsonArray items = structured.toObject().value(QStringLiteral("items")).toArray();
        QVERIFY2(items.size() >= 2, qPrintable(tool));
        if (one.jsonItems > 0)
            QCOMPARE(items.size(), one.jsonItems);
        else if (one.jsonItems == kPage)
            QCOMPARE(items.size(), C::Content(response).size() - 1);
        else
            QCOMPARE(items.size(), C::Content(response).size());
    }
    QVERIFY2(c.SchemaProblems().isEmpty(), qPrintable(c.SchemaProblems().join(QLatin1Char('\n'))));
}

// A list beyond its limit is refused at once, naming the limit; before, 5,000 writes ran for
// seconds, their answer was too large to keep, and every later write was refused.
void tst_McpSessions::oversizedListIsRefusedAndLaterWritesLand()
{
    QVERIFY(window()->DoConnect());
    const quint16 port = StartMcp();
    McpToolClient c;
    QVERIFY(c.Open(port, Key()));
    QJsonArray vars;
    for (int i = 0; i < 5000; ++i)
        vars.append(QJsonObject{{"name", "g_setpoint"}, {"value", QString::number(i)}});
    QElapsedTimer clock;
    clock.start();
    const QJsonObject refused = c.Call(QStringLiteral("write-var-list"), Args({{"vars", vars}}));
    QCOMPARE(C::ErrorCode(refused), -32602);
    QCOMPARE(C::ErrorText(refused), QStringLiteral("参数 vars 最多 32 项，收到 5000 项"));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));

    QCOMPARE(C::Text(c.Call(QStringLiteral("write-var"), Args({{"name", "g_setpoint"}, {"value", "4242"}}))),
             QStringLiteral("写入成功: g_setpoint = 4242"));
    QCOMPARE(TargetValue(QStringLiteral("g_setpoint")), 4242);
    QVERIFY(AccessArbiter::instance().Reservations().isEmpty());
}

// An agent that opened its session and then sat idle while one-shot clients came and went,
// many more than 32, keeps its session: those that end theirs with DELETE free it at once, and
// those that just leave are far below the count that would end an idle one.
void tst_McpSessions::idleAgentOutlivesOneShotClients()
{
    QVERIFY(window()->DoConnect());
    const quint16 port = StartMcp();
    McpToolClient agent;
    QVERIFY(agent.Open(port, Key()));
    QCOMPARE(C::Object(agent.Call(QStringLiteral("get-connection-status"))).value(QStringLiteral("connected")).toBool(), true);

    // The clients run beside the event loop, which carries out their calls.
    const QByteArray key = Key();
    QByteArray firstEnded;
    QStringList failures;
    std::atomic<bool> done{false};
    {
        ThreadGroup threads;
        threads.Start([&]() {
            for (bool ends : {true, false}) {
                for (int client = 0; client < 40; ++client) {
                    const QByteArray session = OpenRawSession(port, key);
                    const QByteArray answer = McpExchange(port, key, session, "POST", ToolCallBody(1, "get-connection-status"));
                    if (session.isEmpty() || RawHttpStatus(answer) != 200)
                        failures << QString::fromUtf8(answer.left(200));
                    if (!ends)
                        continue;
                    const int ended = RawHttpStatus(McpExchange(port, key, session, "DELETE"));
                    if (ended != 200)
                        failures << QStringLiteral("DELETE: %1").arg(ended);
                    if (firstEnded.isEmpty())
                        firstEnded = session;
                }
            }
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 120000);
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    // An ended session is gone for good.
    QCOMPARE(RawHttpStatus(McpExchange(port, Key(), firstEnded, "POST", ToolCallBody(2, "get-connection-status"))), 404);
    QCOMPARE(RawHttpStatus(McpExchange(port, {}, firstEnded, "DELETE")), 401);

    const QJsonObject later = agent.Call(QStringLiteral("get-connection-status"));
    QCOMPARE(agent.LastStatus(), 200);
    QCOMPARE(C::Object(later).value(QStringLiteral("connected")).toBool(), true);
}

// 32 clients as the standard SDKs are built: each keeps asking for its event stream (answered
// 405 at once, asked again after a short pause) beside a steady run of tool calls, for 20 s.
// No request is refused for want of room, and every call is answered with its result.
void tst_McpSessions::standardClientsWithStreamsAreAllServed()
{
    ConnectWithWindows();
    const quint16 port = StartMcp();
    const QByteArray key = Key();
    constexpr int kClients = 32;
    std::atomic<int> calls{0};
    std::atomic<int> streams{0};
    std::atomic<int> finished{0};
    QMutex failuresMutex;
    QStringList failures;
    auto fail = [&](const QString &what) {
        QMutexLocker lock(&failuresMutex);
        if (failures.size() < 20)
            failures << what;
    };
    {
        ThreadGroup threads;
        for (int client = 0; client < kClients; ++client) {
            threads.Start([&, client]() {
                const QByteArray session = OpenRawSession(port, key);
                if (session.isEmpty()) {
                    fail(QStringLiteral("client %1: no session").arg(client));
                    finished += 2;
                    return;
                }
                std::atomic<bool> done{false};
                std::thread stream([&]() {
                    while (!done) {
                        const int status = RawHttpStatus(McpExchange(port, key, session, "GET"));
                        if (status != 405)
                            fail(QStringLiteral("client %1: event stream answered %2").arg(client).arg(status));
                        ++streams;
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                    ++finished;
                });
                QElapsedTimer clock;
                clock.start();
                for (int id = 1; clock.elapsed() < 20000; ++id) {
                    const QByteArray answer = McpExchange(port, key, session, "POST",
                                                          ToolCallBody(id, "read-var", R"({"name":"g_counter"})"));
                    const QJsonObject response = QJsonDocument::fromJson(RawHttpBody(answer)).object();
                    if (RawHttpStatus(answer) != 200 || !response.contains(QStringLiteral("result"))
                        || response.value(QStringLiteral("id")).toInt() != id)
                        fail(QStringLiteral("client %1 call %2: %3 %4")
                                 .arg(client)
                                 .arg(id)
                                 .arg(RawHttpStatus(answer))
                                 .arg(QString::fromUtf8(RawHttpBody(answer).left(300))));
                    ++calls;
                }
                done = true;
                stream.join();
                ++finished;
            });
        }
        QTRY_VERIFY_WITH_TIMEOUT(finished == 2 * kClients, 120000);
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QVERIFY2(calls > kClients && streams > kClients, qPrintable(QStringLiteral("%1 calls, %2 streams").arg(calls).arg(streams)));
}

// 16 connections that send half a request, renewed as soon as they are dropped, beside a client
// with the key that keeps calling for longer than they could hold a place: every call of that
// client is answered.
void tst_McpSessions::halfSentRequestsDoNotLockOutTheKey()
{
    QVERIFY(window()->DoConnect());
    const quint16 port = StartMcp();
    McpToolClient c;
    QVERIFY(c.Open(port, Key()));
    const QByteArray half = McpHttpRequest("POST", port, {}, {}, "{}").left(40);
    std::atomic<bool> done{false};
    std::atomic<int> renewed{0};
    {
        ThreadGroup threads(&done);
        threads.Start([&]() {
            std::vector<int> held(16, -1);
            auto open = [&](int &fd) {
                fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(port);
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
                    ::send(fd, half.constData(), size_t(half.size()), MSG_NOSIGNAL);
            };
            for (int &fd : held)
                open(fd);
            while (!done) {
                for (int &fd : held) {
                    char byte = 0;
                    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
                    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || n > 0) {
                        ::close(fd);
                        open(fd);
                        ++renewed;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            for (int fd : held)
                ::close(fd);
        });
        QElapsedTimer clock;
        clock.start();
        int answered = 0;
        while (clock.elapsed() < 2 * McpServer::kRequestTimeoutMs) {
            const QJsonObject status = c.Call(QStringLiteral("get-connection-status"));
            QVERIFY2(C::Object(status).value(QStringLiteral("connected")).toBool(),
                     qPrintable(QStringLiteral("call %1: HTTP %2 %3").arg(answered + 1).arg(c.LastStatus())
                                    .arg(QString::fromUtf8(QJsonDocument(status).toJson(QJsonDocument::Compact)))));
            ++answered;
        }
        done = true;
        QVERIFY(answered > 0);
    }
    // The half-sent connections were dropped and sent again meanwhile.
    QVERIFY(renewed >= 16);
}

// A write that waits for the target when its client cancels it (MCP's notifications/cancelled)
// is answered as cancelled at once and never reaches the target; the notification is answered
// 202 without a body, and the next write lands. Before, the notification was answered -32601
// and the cancelled write landed.
void tst_McpSessions::cancelledQueuedWriteNeverLands()
{
    QVERIFY(window()->DoConnect());
    const quint16 port = StartMcp();
    const QByteArray key = Key();
    const QByteArray session = OpenRawSession(port, key);
    QVERIFY(!session.isEmpty());
    const auto write = [&](int id, int value) {
        const QByteArray arguments = R"({"name":"g_setpoint","value":")" + QByteArray::number(value) + R"("})";
        return McpExchange(port, key, session, "POST", ToolCallBody(id, "write-var", arguments));
    };
    const auto error = [](const QByteArray &answer) {
        return QJsonDocument::fromJson(RawHttpBody(answer)).object().value(QStringLiteral("error")).toObject();
    };
    QCOMPARE(RawHttpStatus(write(1, 11)), 200);
    QCOMPARE(TargetValue(QStringLiteral("g_setpoint")), 11);

    AccessArbiter &gate = AccessArbiter::instance();
    QByteArray cancelled;
    {
        // Another target operation holds the gate, so the write waits.
        QSemaphore held;
        QSemaphore release;
        std::thread holder([&]() {
            AccessLease lease;
            gate.Enter(4, AccessArbiter::LINK_MASK, QStringLiteral("holder"), 5000, &lease);
            held.release();
            release.acquire();
        });
        held.acquire();
        std::thread client([&]() { cancelled = write(2, 99); });
        QTRY_COMPARE(gate.WaiterCount(), 1);
        const QByteArray notified = McpExchange(port, key, session, "POST",
            R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2,"reason":"user"}})");
        QCOMPARE(RawHttpStatus(notified), 202);
        QCOMPARE(RawHttpBody(notified), QByteArray());
        client.join();
        release.release();
        holder.join();
    }
    QCOMPARE(RawHttpStatus(cancelled), 200);
    QCOMPARE(error(cancelled).value(QStringLiteral("code")).toInt(), -32049);
    QCOMPARE(error(cancelled).value(QStringLiteral("message")).toString(), QStringLiteral("MCP_TOOL_CALL_CANCELLED"));
    QTRY_COMPARE(gate.WaiterCount(), 0);
    QVERIFY(gate.WaitIdle(kWaitMs));
    QCOMPARE(TargetValue(QStringLiteral("g_setpoint")), 11);
    QCOMPARE(RawHttpStatus(write(3, 12)), 200);
    QCOMPARE(TargetValue(QStringLiteral("g_setpoint")), 12);
}

// While a ticket runs, its status names a step of the ticket and a round of the run, also
// between the rounds, when the runner stands past the last step; before, that read step 3 of 2.
void tst_McpSessions::runningTicketSaysWhereItIs()
{
    OpenProject();
    QVERIFY(window()->DoConnect());
    const quint16 port = StartMcp();
    McpToolClient c;
    QVERIFY(c.Open(port, Key()));
    // Steps without a delay: the run stands mostly between its rounds.
    const QJsonArray steps{QJsonObject{{"desc", "one"}, {"actType", "描述"}, {"actObj", "a"}, {"timeDelay", 0}},
                           QJsonObject{{"desc", "two"}, {"actType", "描述"}, {"actObj", "b"}, {"timeDelay", 0}}};
    const QString saved = C::ErrorText(c.Call(QStringLiteral("save-seq-ticket"), Args({{"name", "t"}, {"steps", steps}})));
    QVERIFY2(saved.isEmpty(), qPrintable(saved));
    QVERIFY(C::Object(c.Call(QStringLiteral("run-seq-ticket"), Args({{"name", "t"}, {"rounds", 3}, {"delay", 1}})))
                .value(QStringLiteral("running")).toBool());
    QSet<QString> seen;
    QJsonObject status;
    QElapsedTimer clock;
    clock.start();
    while ((status = C::Object(c.Call(QStringLiteral("get-seq-exec-status")))).value(QStringLiteral("running")).toBool()) {
        const int step = status.value(QStringLiteral("stepNo")).toInt();
        const int round = status.value(QStringLiteral("round")).toInt();
        QVERIFY2(step >= 1 && step <= status.value(QStringLiteral("stepCount")).toInt() && round >= 1
                     && round <= status.value(QStringLiteral("totalRounds")).toInt(),
                 QJsonDocument(status).toJson(QJsonDocument::Compact).constData());
        seen.insert(QStringLiteral("%1/%2").arg(round).arg(step));
        QVERIFY(clock.elapsed() < 60000);
    }
    QCOMPARE(status.value(QStringLiteral("lastRun")).toObject().value(QStringLiteral("result")).toString(),
             QStringLiteral("completed"));
    QVERIFY(!seen.isEmpty());
}

void tst_McpSessions::endedTicketRunSaysHowItEnded_data()
{
    QTest::addColumn<QJsonArray>("steps");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("stepNo");
    QTest::addColumn<QString>("message"); // how the run window's text begins
    QTest::addColumn<bool>("withReason");  // a second line tells why the hook refused
    const QJsonObject say{{"actType", "描述"}, {"actObj", "go"}};
    const QJsonObject falseCondition{{"actCondition", "g_setpoint>2000000000"}, {"actType", "描述"}, {"actObj", "x"}};
    const QJsonObject command{{"actType", "命令"}, {"actObj", "ping"}};
    QTest::newRow("false condition") << QJsonArray{falseCondition} << "failed" << 1
                                     << "操作流程执行失败，第1步执行条件不满足." << false;
    QTest::newRow("command on a link without a console") << QJsonArray{command} << "failed" << 1
                                                         << "操作流程执行失败，第1步执行失败." << true;
    QTest::newRow("second step") << QJsonArray{say, falseCondition} << "failed" << 2
                                 << "操作流程执行失败，第2步执行条件不满足." << false;
    QTest::newRow("completed") << QJsonArray{say} << "completed" << 1 << "操作全部完成" << false;
}

// A run that ended tells the agent whether it completed or failed, at which step, and what the
// run window shows; before, a run that failed at its first step read {"running":false} like a
// finished one.
void tst_McpSessions::endedTicketRunSaysHowItEnded()
{
    QFETCH(QJsonArray, steps);
    QFETCH(QString, result);
    QFETCH(int, stepNo);
    QFETCH(QString, message);
    QFETCH(bool, withReason);
    OpenProject();
    QVERIFY(window()->DoConnect());
    const quint16 port = StartMcp();
    McpToolClient c;
    QVERIFY(c.Open(port, Key()));
    const QString saved = C::ErrorText(c.Call(QStringLiteral("save-seq-ticket"), Args({{"name", "t"}, {"steps", steps}})));
    QVERIFY2(saved.isEmpty(), qPrintable(saved));
    QCOMPARE(C::Object(c.Call(QStringLiteral("get-seq-exec-status"))), (QJsonObject{{"running", false}}));

    QVERIFY(C::Object(c.Call(QStringLiteral("run-seq-ticket"), Args({{"name", "t"}}))).value(QStringLiteral("running")).toBool());
    QJsonObject status;
    QTRY_VERIFY_WITH_TIMEOUT(!(status = C::Object(c.Call(QStringLiteral("get-seq-exec-status"))))
                                  .value(QStringLiteral("running")).toBool(),
                             20000);
    const QJsonObject last = status.value(QStringLiteral("lastRun")).toObject();
    QCOMPARE(last.value(QStringLiteral("result")).toString(), result);
    QCOMPARE(last.value(QStringLiteral("ticketName")).toString(), QStringLiteral("t"));
    QCOMPARE(last.value(QStringLiteral("stepNo")).toInt(), stepNo);
    QCOMPARE(last.value(QStringLiteral("stepCount")).toInt(), steps.size());
    QCOMPARE(last.value(QStringLiteral("round")).toInt(), 1);
    QCOMPARE(last.value(QStringLiteral("totalRounds")).toInt(), 1);
    const QStringList lines = last.value(QStringLiteral("message")).toString().split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), message);
    QCOMPARE(lines.size() > 1 && !lines.at(1).trimmed().isEmpty(), withReason);
}

// Names with dots are ticket names like any other: listed, read, run and deleted. A file whose
// name the tools refuse (blank) is not listed.
void tst_McpSessions::listedTicketsAreTheOnesTheToolsTake()
{
    OpenProject();
    const quint16 port = StartMcp();
    McpToolClient c;
    QVERIFY(c.Open(port, Key()));
    const QJsonArray steps{QJsonObject{{"desc", "one"}}};
    for (const char *name : {"a.b", "v1.2.3", "plain"}) {
        const QString saved = C::ErrorText(c.Call(QStringLiteral("save-seq-ticket"), Args({{"name", name}, {"steps", steps}})));
        QVERIFY2(saved.isEmpty(), qPrintable(saved));
    }
    const QString folder = m_fixture->folder() + QStringLiteral("/tickets/");
    QVERIFY(QFile::copy(folder + QStringLiteral("plain.ticket"), folder + QStringLiteral("  .ticket")));

    const QStringList listed = C::Texts(c.Call(QStringLiteral("get-seq-tickets")));
    QCOMPARE(QSet<QString>(listed.begin(), listed.end()),
             (QSet<QString>{QStringLiteral("a.b"), QStringLiteral("v1.2.3"), QStringLiteral("plain")}));
    for (const QString &name : listed) {
        const QJsonObject ticket = C::Object(c.Call(QStringLiteral("get-seq-ticket"), Args({{"name", name}})));
        QCOMPARE(ticket.value(QStringLiteral("stepCount")).toInt(), 1);
    }
    QCOMPARE(C::Text(c.Call(QStringLiteral("delete-seq-ticket"), Args({{"name", "a.b"}}))), QStringLiteral("删除成功: a.b"));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("a.b.ticket")));
}

// start-dynamic-rtt takes as many names as the firmware's block holds and refuses more with the
// limit, before anything is saved; before, 32 were promised and the names past the tenth were
// dropped without a word.
void tst_McpSessions::dynamicRttTakesTenNames()
{
    const quint16 port = StartMcp();
    McpToolClient c;
    QVERIFY(c.Open(port, Key()));
    QJsonObject schema;
    for (const QJsonValue &tool : c.Request(QStringLiteral("tools/list")).value(QStringLiteral("result")).toObject()
                                      .value(QStringLiteral("tools")).toArray()) {
        if (tool.toObject().value(QStringLiteral("name")).toString() == QLatin1String("start-dynamic-rtt"))
            schema = tool.toObject().value(QStringLiteral("inputSchema")).toObject();
    }
    QCOMPARE(schema.value(QStringLiteral("properties")).toObject().value(QStringLiteral("names")).toObject()
                 .value(QStringLiteral("maxItems")).toInt(),
             10);
    QJsonArray names;
    for (int i = 0; i < 11; ++i)
        names.append(QStringLiteral("g_counter"));
    const QJsonObject refused = c.Call(QStringLiteral("start-dynamic-rtt"), Args({{"names", names}}));
    QCOMPARE(C::ErrorCode(refused), -32602);
    QCOMPARE(C::ErrorText(refused), QStringLiteral("参数 names 最多 10 项，收到 11 项"));
}

// A curve window on a page that was never shown: read-curve lays its plot out at a curve
// window's usual size for the picture; before, it answered "导出成功" with a picture of a plot
// never laid out, 150 by 90.
void tst_McpSessions::curveOfAPageNeverShown()
{
    window()->GetFrmTab()->InitPage(1, QString());
    window()->CreateDock(FORM_CURVE, QStringLiteral("曲线9"), Qt::RightDockWidgetArea, 1);
    auto *plot = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, QStringLiteral("曲线9")));
    QVERIFY(plot);
    QVERIFY(!plot->GetPlot()->isVisible());
    plot->AddGraph(QStringLiteral("g_counter"), QStringLiteral("g_counter"), 0, QString(), 0);
    const quint16 port = StartMcp();
    McpToolClient c;
    QVERIFY(c.Open(port, Key()));
    const QString text = C::Text(c.Call(QStringLiteral("read-curve"), Args({{"name", "g_counter"}})));
    QVERIFY2(text.startsWith(QStringLiteral("导出成功: ")), qPrintable(text));
    const QImage picture(text.mid(QStringLiteral("导出成功: ").size()));
    QVERIFY2(picture.width() >= 3 * 800 && picture.height() >= 3 * 500,
             qPrintable(QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height())));
    // Axes, ticks and labels: more than a background.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7)
            colours.insert(picture.pixel(x, y));
    QVERIFY2(colours.size() > 3, qPrintable(QString::number(colours.size())));
    QVERIFY(!plot->GetPlot()->isVisible());
}

QTEST_MAIN(tst_McpSessions)
#include "tst_mcpsessions.moc"
