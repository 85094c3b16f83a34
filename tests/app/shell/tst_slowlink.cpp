// The program as a process on a slow but healthy link: a proxy holds every reply of the
// simulated target back 100-300 ms (a serial line at low speed, a busy probe) and loses
// acknowledgements or write requests on command. The link is kept and its values keep coming
// fresh; a write is answered by what the target holds, read past the program: done when it
// landed (its acknowledgement late or lost), failed only when the target does not hold it, and
// sent once when the target answers, however late.
#include "cprojectfile.h"
#include "cprojectwriter.h"
#include "faultproxy.h"
#include "formtype.h"
#include "linktype.h"
#include "loopbackpeers.h"
#include "mcpsettings.h"
#include "mcptoolclient.h"
#include "programprocess.h"
#include "simsymbols.h"
#include "simtargetrunner.h"

#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using C = McpToolClient;

namespace {

constexpr int kStartMs = 60000;
constexpr int kWaitMs = 60000;
// Fresh values of the counter to see on the slow link before it counts as kept.
constexpr int kFreshValues = 8;
const QString kCounter = QStringLiteral("g_counter");
const QString kGain = QStringLiteral("g_gain");
const QString kSetpoint = QStringLiteral("g_setpoint");

// The simulated target's variables in the custom-variable tab, on the TCP-client link to port;
// with watched, a value window that watches the counter and the gain.
bool WriteProject(const QString &path, quint16 port, bool watched)
{
    ProjectData project;
    project.params.linkType = LINK_TCP_CLIENT;
    project.params.remoteIP = QStringLiteral("127.0.0.1");
    project.params.remotePort = QString::number(port);
    ProjectForm custom;
    custom.type = FORM_CUSTOM_VARS;
    custom.title = QStringLiteral("自定义变量");
    for (const SimSymbol &symbol : CSimFirmware::Symbols()) {
        if (!symbol.name.contains(QLatin1Char('.')))
            custom.customVars << SimSymbolItem(symbol);
    }
    project.forms << custom;
    if (!watched)
        return CProjectFile::Save(path, CProjectWriter::Write(project), nullptr);
    ProjectForm values;
    values.type = FORM_VALUE;
    values.title = QStringLiteral("数值1");
    values.page = 0;
    values.visible = true;
    for (const auto &watched : {qMakePair(kCounter, QStringLiteral("100")), qMakePair(kGain, QStringLiteral("200"))}) {
        RttVarRow row;
        row.name = watched.first;
        row.desc = watched.first;
        row.interval = watched.second;
        values.rows << row;
    }
    project.forms << values;
    return CProjectFile::Save(path, CProjectWriter::Write(project), nullptr);
}

bool IsError(const QJsonObject &response)
{
    return response.contains(QStringLiteral("error"));
}

} // namespace

class tst_SlowLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void slowRepliesKeepTheLink_data();
    void slowRepliesKeepTheLink();
    void writesAreAnsweredByWhatTheTargetHolds_data();
    void writesAreAnsweredByWhatTheTargetHolds();

private:
    // The program with the project (see WriteProject), connected at start, and its MCP session.
    void StartProgram(bool watched);
    bool Connected();
    // read-var's value object of a watched variable; empty on an error answer.
    QJsonObject ReadVar(const QString &name);
    // Waits until count more fresh values of the counter came through the link, the link
    // staying connected all along.
    void SeeFreshValues(int count);
    qint32 TargetValue(const QString &name);

    CSimTargetRunner m_target;
    std::unique_ptr<CFaultProxy> m_proxy;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<QProcess> m_program;
    C m_client;
};

void tst_SlowLink::initTestCase()
{
    QString error;
    QVERIFY2(m_target.Start({QStringLiteral("--listen"), QStringLiteral("0")}, error), qPrintable(error));
    m_proxy = std::make_unique<CFaultProxy>();
    QVERIFY2(m_proxy->Start(QStringLiteral("127.0.0.1"), m_target.Port(), error), qPrintable(error));
}

void tst_SlowLink::init()
{
    m_proxy->SetReplyDelay(0, 0);
    m_proxy->SetFault(CFaultProxy::PASS);
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
}

void tst_SlowLink::StartProgram(bool watched)
{
    const QString root = m_root->path();
    const QString project = root + QStringLiteral("/slow.orvane");
    QVERIFY(WriteProject(project, m_proxy->Port(), watched));

    const QProcessEnvironment env = IsolatedEnvironment(root);
    QDir().mkpath(QFileInfo(SettingsFile(root)).absolutePath());
    CMcpSettings settings(SettingsFile(root));
    settings.SetEnabled(true);
    const quint16 port = FreePort();
    settings.SetPort(port);
    const QByteArray key = settings.ApiKey().toUtf8();

    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(env);
    m_program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program->setStandardOutputFile(QProcess::nullDevice());
    m_program->start(QStringLiteral(ORVANE_PROGRAM), {project, QStringLiteral("1")});
    QVERIFY(m_program->waitForStarted(kStartMs));
    QTRY_VERIFY_WITH_TIMEOUT(m_program->state() != QProcess::Running || m_client.Open(port, key), kStartMs);
    QCOMPARE(m_program->state(), QProcess::Running);
    QTRY_VERIFY_WITH_TIMEOUT(Connected() && (!watched || !ReadVar(kCounter).isEmpty()), kWaitMs);
}

void tst_SlowLink::cleanup()
{
    m_proxy->SetReplyDelay(0, 0);
    m_proxy->SetFault(CFaultProxy::PASS);
    if (m_program && m_program->state() == QProcess::Running) {
        m_program->terminate();
        if (!m_program->waitForFinished(30000)) {
            m_program->kill();
            m_program->waitForFinished(10000);
        }
    }
    m_program.reset();
    m_proxy->DropConnections();
    m_root.reset();
}

bool tst_SlowLink::Connected()
{
    return C::Object(m_client.Call(QStringLiteral("get-connection-status"))).value(QStringLiteral("connected")).toBool();
}

QJsonObject tst_SlowLink::ReadVar(const QString &name)
{
    const QJsonObject response = m_client.Call(QStringLiteral("read-var"), Args({{QStringLiteral("name"), name}}));
    return IsError(response) ? QJsonObject() : C::Object(response);
}

void tst_SlowLink::SeeFreshValues(int count)
{
    QElapsedTimer hang;
    hang.start();
    qint64 last = -1;
    int fresh = 0;
    while (fresh < count) {
        QVERIFY2(hang.elapsed() < kWaitMs, qPrintable(QStringLiteral("%1 fresh values in %2 ms").arg(fresh).arg(hang.elapsed())));
        QVERIFY2(Connected(), qPrintable(QStringLiteral("dropped after %1 fresh values").arg(fresh)));
        const QJsonObject value = ReadVar(kCounter);
        QVERIFY2(!value.isEmpty(), "read-var failed on a connected link");
        const qint64 counter = value.value(QStringLiteral("value")).toString().toLongLong();
        if (!value.contains(QStringLiteral("stale")) && counter != last) {
            // Past the program: the target's counter has got at least as far.
            QVERIFY2(counter > last && counter <= TargetValue(kCounter), qPrintable(QString::number(counter)));
            last = counter;
            ++fresh;
        }
        QTest::qWait(50);
    }
}

qint32 tst_SlowLink::TargetValue(const QString &name)
{
    qint32 value = 0;
    TargetMemory memory(m_target.Port());
    if (!memory.Read32(m_target.Address(name), &value))
        qWarning("the target's agent did not answer");
    return value;
}

void tst_SlowLink::slowRepliesKeepTheLink_data()
{
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    QTest::newRow("200 ms") << 200 << 200;
    QTest::newRow("300 ms") << 300 << 300;
    QTest::newRow("200-300 ms") << 200 << 300;
}

// Replies held back 200-300 ms: the link learns its pace from the late replies and is never
// taken for broken; the values keep coming fresh through it.
void tst_SlowLink::slowRepliesKeepTheLink()
{
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    StartProgram(true);
    m_proxy->SetReplyDelay(minMs, maxMs);
    SeeFreshValues(kFreshValues);
    const QJsonObject gain = ReadVar(kGain);
    QVERIFY(!gain.isEmpty());
}

void tst_SlowLink::writesAreAnsweredByWhatTheTargetHolds_data()
{
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("landed");
    QTest::addColumn<int>("sent"); // write requests that reached the target; -1: not counted

    const int pass = int(CFaultProxy::PASS);
    QTest::newRow("100 ms replies") << 100 << 100 << pass << 0 << 101 << true << -1;
    QTest::newRow("150 ms replies") << 150 << 150 << pass << 0 << 102 << true << -1;
    QTest::newRow("300 ms replies") << 300 << 300 << pass << 0 << 103 << true << -1;
    QTest::newRow("acknowledgement lost") << 0 << 0 << int(CFaultProxy::DROP_REPLY) << 1 << 104 << true << 1;
    QTest::newRow("acknowledgement lost, 200-300 ms replies")
        << 200 << 300 << int(CFaultProxy::DROP_REPLY) << 1 << 105 << true << -1;
    QTest::newRow("write request lost once") << 0 << 0 << int(CFaultProxy::DROP_REQUEST) << 1 << 106 << true << 1;
    QTest::newRow("every write request lost") << 0 << 0 << int(CFaultProxy::DROP_REQUEST) << -1 << 107 << false << 0;
}

// Writes on a link that nothing else uses, so that the first one meets the link at the pace of
// a quick one: its answer is the target's, however late or lost its acknowledgement, and once
// the link has shown its pace the next write goes out once.
void tst_SlowLink::writesAreAnsweredByWhatTheTargetHolds()
{
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    QFETCH(int, fault);
    QFETCH(int, frames);
    QFETCH(int, value);
    QFETCH(bool, landed);
    QFETCH(int, sent);

    StartProgram(false);
    const qint32 before = -value;
    QVERIFY(TargetMemory(m_target.Port()).Write32(m_target.Address(kSetpoint), before));
    m_proxy->SetReplyDelay(minMs, maxMs);
    const auto write = [this](int written) {
        return m_client.Call(QStringLiteral("write-var"), Args({{QStringLiteral("name"), kSetpoint},
                                                                {QStringLiteral("value"), QString::number(written)}}));
    };

    m_proxy->SetFault(CFaultProxy::Fault(fault), frames, CFaultProxy::WRITES);
    const QJsonObject answer = write(value);
    const int forwarded = m_proxy->WritesForwarded();
    m_proxy->SetFault(CFaultProxy::PASS);
    QCOMPARE(TargetValue(kSetpoint), landed ? value : before);
    QVERIFY2(IsError(answer) != landed, qPrintable(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
    if (!landed)
        QCOMPARE(C::ErrorCode(answer), -32603);
    if (sent >= 0)
        QCOMPARE(forwarded, sent);
    QVERIFY(Connected());

    const QJsonObject next = write(value + 1000);
    QVERIFY2(!IsError(next), qPrintable(QJsonDocument(next).toJson(QJsonDocument::Compact)));
    QCOMPARE(TargetValue(kSetpoint), value + 1000);
    QCOMPARE(m_proxy->WritesForwarded(), 1);
}

QTEST_MAIN(tst_SlowLink)
#include "tst_slowlink.moc"
