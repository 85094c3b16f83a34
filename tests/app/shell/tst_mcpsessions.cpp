// The MCP service as agents meet it: the real main window connected to the simulated target
// program, its MCP server started from the settings file, and clients over HTTP. Each client
// opens its own session and numbers its calls from 1; every call runs, values are fresh,
// writes land in the target (read past the program on a connection of its own), a session
// reconciles only its own calls, every answer passes MCP's result schemas, the API key is
// required unless the settings say AUTH=0, and an oversized list is refused without locking
// later writes.
#include "accessarbiter.h"
#include "formtype.h"
#include "frmvarplot.h"
#include "frmvarset.h"
#include "frmvarview.h"
#include "globalparams.h"
#include "linkmanager.h"
#include "linktype.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "mcpresultschema.h"
#include "mcpsetdlg.h"
#include "mcpsettings.h"
#include "mcptoolclient.h"
#include "packet.h"
#include "pubactions.h"
#include "simsymbols.h"
#include "simtargetrunner.h"
#include "varhandle.h"
#include "vardef.h"
#include "varitem.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QMutex>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using C = McpToolClient;

namespace {

constexpr int kWaitMs = 10000;

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The simulated target's memory over a connection of its own to its agent, past the program.
class TargetMemory
{
public:
    explicit TargetMemory(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(5000);
    }

    // The little-endian 32-bit value at the address; false when the agent did not answer.
    bool Read32(quint32 addr, qint32 *value)
    {
        ReadReqPacket request;
        request.Set(addr, 4);
        QByteArray reply;
        QByteArray bytes;
        if (!Exchange(request.Encode(++m_seq), &reply) || !ReadRespPacket().Decode(m_seq, reply, bytes)
            || bytes.size() != 4)
            return false;
        *value = qFromLittleEndian<qint32>(bytes.constData());
        return true;
    }

    bool Write32(quint32 addr, qint32 value)
    {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        WriteReqPacket request;
        request.Set(addr, 4, bytes);
        QByteArray reply;
        return Exchange(request.Encode(++m_seq), &reply) && WriteRespPacket().Decode(m_seq, reply);
    }

private:
    bool Exchange(const QByteArray &frame, QByteArray *reply)
    {
        m_socket.write(frame);
        QElapsedTimer clock;
        clock.start();
        while (!IsFrameComplete(*reply) && clock.elapsed() < 5000) {
            if (m_socket.waitForReadyRead(100))
                *reply += m_socket.readAll();
        }
        return IsFrameComplete(*reply);
    }

    QTcpSocket m_socket;
    quint8 m_seq = 0;
};

// The engine's last value of a watched variable.
double EngineValue(const QString &name)
{
    QMutexLocker lock(&VarHandle::instance()->Mutex());
    const VarDef *var = VarHandle::instance()->FindViewVar(name);
    return var ? var->lastVal : -1;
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

private:
    MainWindow *window() const { return m_fixture->window(); }
    // Writes the port (and AUTH when given) into the settings file and starts the service from
    // it as the program does at start-up.
    quint16 StartMcp(const QString &auth = QString());
    QByteArray Key() const { return CMcpSettings(m_fixture->settingsFile()).ApiKey().toUtf8(); }
    void ConnectWithWindows();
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
    const QList<Case> cases{
        {"get-forms", {}, -1},
        {"read-var-list", Args({{"names", pair}}), 2},
        {"get-var-table", {}, -1},
        {"read-var-history", Args({{"name", "g_counter"}, {"n", 3}}), 3},
        {"read-var-list-history", Args({{"names", pair}, {"n", 2}}), 4},
        {"get-show-types", {}, 7},
        {"get-motor-info", {}, -1},
        {"get-var-names", {}, 0},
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

QTEST_MAIN(tst_McpSessions)
#include "tst_mcpsessions.moc"
