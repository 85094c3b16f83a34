// The MCP service with a firmware of real size: the real main window with a firmware of 20,000
// globals (some hundred thousand variables with their members) in its code tab, connected to
// the simulated target program. The lists of all variables and the histories answer a bounded
// page that says whether more follows and how much there is, the rest is reached by offset or
// prefix and the pages walked to the end hold every variable once, other clients are answered
// meanwhile, and memory does not stay grown.
#include "accessarbiter.h"
#include "formtype.h"
#include "frmvarmap.h"
#include "frmvarplot.h"
#include "modelfilevars.h"
#include "vardef.h"
#include "varpathtree.h"
#include "globalparams.h"
#include "linktype.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "mcpsettings.h"
#include "mcptoolclient.h"
#include "programprocess.h"
#include "rawhttp.h"
#include "simsymbols.h"
#include "simtargetrunner.h"
#include "threadgroup.h"
#include "varhandle.h"
#include "cplotgraph.h"
#include "firmwaregen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using C = McpToolClient;

namespace {

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A tool's answer over its own raw session, with the time it took.
struct Timed
{
    QByteArray raw;
    QJsonObject response;
    qint64 ms = 0;
};

Timed CallTimed(quint16 port, const QByteArray &key, const QByteArray &session, int id,
                const QByteArray &tool, const QByteArray &arguments)
{
    QElapsedTimer clock;
    clock.start();
    Timed timed;
    timed.raw = McpExchange(port, key, session, "POST", ToolCallBody(id, tool, arguments));
    timed.ms = clock.elapsed();
    timed.response = QJsonDocument::fromJson(RawHttpBody(timed.raw)).object();
    return timed;
}

// The text items of a response, and its last item read as a cut note (empty when it is none).
QStringList TextsOf(const QJsonObject &response)
{
    return C::Texts(response);
}

QJsonObject CutNote(const QJsonObject &response)
{
    const QJsonObject note = QJsonDocument::fromJson(TextsOf(response).value(TextsOf(response).size() - 1).toUtf8()).object();
    return note.value(QStringLiteral("truncated")).toBool() ? note : QJsonObject();
}

} // namespace

class tst_McpBigFirmware : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void variableListsComeAPageAtATime();
    void walkingThePagesToTheEnd();
    void historiesAnswerTheirNewestPoints();

private:
    MainWindow *window() const { return m_fixture->window(); }
    quint16 StartMcp();
    QByteArray Key() const { return CMcpSettings(m_fixture->settingsFile()).ApiKey().toUtf8(); }

    QTemporaryDir m_firmwareDir;
    QString m_elf;
    std::unique_ptr<CSimTargetRunner> m_target;
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void tst_McpBigFirmware::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    QVERIFY(m_firmwareDir.isValid());
    QString error;
    const QStringList sources = CFirmwareGenerator(FirmwareShape()).Write(m_firmwareDir.path(), &error);
    QVERIFY2(!sources.isEmpty(), qPrintable(error));
    m_elf = m_firmwareDir.filePath(QStringLiteral("firmware.axf"));
    QVERIFY2(CFirmwareGenerator::Compile(sources, m_firmwareDir.path(), m_elf, &error), qPrintable(error));
    m_target = std::make_unique<CSimTargetRunner>();
    QVERIFY2(m_target->Start({QStringLiteral("--listen"), QStringLiteral("0")}, error), qPrintable(error));
}

void tst_McpBigFirmware::init()
{
    g_globalParams = GlobalParams();
    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.remotePort = QString::number(m_target->Port());
    m_fixture = std::make_unique<MainWindowFixture>();
    AddSimSymbols(window());
    FrmVarMap *map = window()->GetFrmVarMap();
    QVERIFY(map);
    map->SetPathText(m_elf);
    map->ReloadModelFile();
    VarHandle::instance()->ReloadVars();
}

void tst_McpBigFirmware::cleanup()
{
    if (m_fixture && window()->IsConnected())
        window()->DoDisConnect();
    m_fixture.reset();
    VarHandle::instance()->ReloadVars();
    AccessArbiter::instance().ReleaseReservations(~0u);
    AccessArbiter::instance().ClearStopping();
}

quint16 tst_McpBigFirmware::StartMcp()
{
    CMcpSettings settings(m_fixture->settingsFile());
    settings.SetEnabled(true);
    settings.SetPort(FreePort());
    window()->StartMcpFromSettings();
    return window()->GetMcpScope().ServerPort();
}

// get-var-names and get-var-table answer a page of at most 1,000 names and 500 rows within the
// guard's cache limit, with a note of the total and the next offset; the pages together are
// every variable once; a prefix narrows them; another client's ping and a call of the GUI
// thread are answered meanwhile; and the process's memory is not left grown. Before, the two
// answered 17.6 MB and 114 MB in seconds, every other client waited, and 600 MiB stayed.
void tst_McpBigFirmware::variableListsComeAPageAtATime()
{
    QVERIFY(window()->DoConnect());
    const quint16 port = StartMcp();
    const QByteArray key = Key();
    const qint64 rssBefore = ProcessMemoryKb(QCoreApplication::applicationPid(), "VmRSS");

    std::atomic<bool> done{false};
    std::atomic<qint64> slowestPing{0};
    std::atomic<int> pings{0};
    QList<Timed> answers;
    QStringList failures;
    {
        ThreadGroup threads(&done);
        threads.Start([&]() {
            const QByteArray session = OpenRawSession(port, key);
            while (!done) {
                QElapsedTimer clock;
                clock.start();
                const QByteArray ping = McpExchange(port, key, session, "POST", R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
                if (RawHttpStatus(ping) != 200)
                    failures << QStringLiteral("ping: ") + QString::fromUtf8(ping.left(100));
                slowestPing = qMax<qint64>(slowestPing, clock.elapsed());
                ++pings;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        std::atomic<bool> listed{false};
        threads.Start([&]() {
            const QByteArray session = OpenRawSession(port, key);
            int id = 0;
            for (const QByteArray &tool : {QByteArray("get-var-names"), QByteArray("get-var-table")}) {
                answers << CallTimed(port, key, session, ++id, tool, "{}");
                answers << CallTimed(port, key, session, ++id, "get-connection-status", "{}");
            }
            listed = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(listed, 120000);
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QCOMPARE(answers.size(), 4);
    qInfo("answered in %lld, %lld, %lld, %lld ms; slowest ping %lld ms of %d", answers.at(0).ms, answers.at(1).ms,
          answers.at(2).ms, answers.at(3).ms, qint64(slowestPing), int(pings));
    for (const Timed &answer : answers) {
        QVERIFY2(answer.response.contains(QStringLiteral("result")), answer.raw.left(300).constData());
        // Hang checks far above the goals of the benchmark (the answer itself well under 100 ms).
        QVERIFY2(answer.ms < 10000, qPrintable(QString::number(answer.ms)));
        QVERIFY2(answer.raw.size() < 0x40000, qPrintable(QString::number(answer.raw.size())));
    }
    QVERIFY2(slowestPing < 2000, qPrintable(QString::number(slowestPing)));
    QVERIFY(pings > 0);

    const QJsonObject names = answers.at(0).response;
    const QJsonObject namesNote = CutNote(names);
    const qint64 total = namesNote.value(QStringLiteral("total")).toVariant().toLongLong();
    QVERIFY2(total > 20000, qPrintable(QString::number(total)));
    QCOMPARE(namesNote.value(QStringLiteral("nextOffset")).toInt(), 1000);
    QCOMPARE(TextsOf(names).size(), 1001);
    const QJsonObject tableNote = CutNote(answers.at(2).response);
    QCOMPARE(tableNote.value(QStringLiteral("returned")).toInt(), 500);
    QVERIFY(tableNote.value(QStringLiteral("total")).toVariant().toLongLong() >= total);
    QCOMPARE(C::Object(answers.at(1).response).value(QStringLiteral("connected")).toBool(), true);

    McpToolClient c;
    QVERIFY(c.Open(port, key));
    // A prefix: every name begins with it, each is a variable the engine knows, and its row in
    // the table has the address get-var-info gives.
    const QJsonObject g1234 = c.Call(QStringLiteral("get-var-names"), Args({{"prefix", "g1234"}}));
    // The names, then the page note.
    QStringList prefixed = TextsOf(g1234);
    prefixed.removeLast();
    QVERIFY2(prefixed.size() >= 11, qPrintable(prefixed.join(QLatin1Char(' '))));
    for (const QString &name : prefixed)
        QVERIFY2(name.startsWith(QStringLiteral("g1234")), qPrintable(name));
    const QJsonObject rows = c.Call(QStringLiteral("get-var-table"), Args({{"prefix", "g1234"}, {"limit", 3}}));
    const QJsonObject row = C::Object(rows, 0);
    QCOMPARE(row.value(QStringLiteral("category")).toString(), QStringLiteral("code"));
    const QJsonObject info = C::Object(c.Call(QStringLiteral("get-var-info"), Args({{"name", row.value(QStringLiteral("name"))}})));
    QCOMPARE(info.value(QStringLiteral("addr")).toString(), row.value(QStringLiteral("addr")).toString());
    QCOMPARE(info.value(QStringLiteral("length")).toInt(), row.value(QStringLiteral("length")).toInt());

    // Memory back after the answers (the engine kept a record of every variable before).
    const qint64 rssAfter = ProcessMemoryKb(QCoreApplication::applicationPid(), "VmRSS");
    QVERIFY2(rssAfter - rssBefore < 100 * 1024, qPrintable(QStringLiteral("%1 -> %2 kB").arg(rssBefore).arg(rssAfter)));
}

// Paging to the end as an agent does, from offset 0 by nextOffset while the page says more
// follows: the pages hold every variable of the three tabs exactly once, the last says the
// end, a page costs its own entries (the whole walk stays far within its hang bound; before,
// each page walked the whole list), and the process's memory is not left grown. The same for
// the table.
void tst_McpBigFirmware::walkingThePagesToTheEnd()
{
    QVERIFY(window()->DoConnect());
    const quint16 port = StartMcp();
    const QByteArray key = Key();
    // Every name as a 64-bit digest, so that the test's own lists of some hundred thousand
    // names do not stand in the memory it measures.
    const auto digest = [](const QString &name) {
        quint64 hash = 14695981039346656037ULL; // FNV-1a
        for (const QChar unit : name) {
            hash = (hash ^ unit.unicode()) * 1099511628211ULL;
        }
        return hash;
    };
    // What the tabs hold: the engine's custom and register records, and the loaded file's
    // variables (a valid record whose parents are valid).
    std::vector<quint64> expected;
    {
        QList<VarDef *> custom;
        QList<VarDef *> registers;
        window()->CollectVarTabs(custom, registers);
        for (const VarDef *var : custom + registers)
            expected.push_back(digest(var->name));
        qDeleteAll(custom);
        qDeleteAll(registers);
        const QSharedPointer<const CModelFileVars> vars = window()->GetFrmVarMap()->PathTree()->SharedVars();
        QVector<bool> valid(vars->Vars().size());
        for (int record = 0; record < valid.size(); ++record) {
            const int parent = vars->Vars().Parent(record);
            valid[record] = vars->IsValid(record) && (parent < 0 || (parent < record ? valid.at(parent) : vars->IsValid(parent)));
            if (valid.at(record))
                expected.push_back(digest(vars->Vars().Name(record)));
        }
    }
    std::sort(expected.begin(), expected.end());
    QVERIFY2(expected.size() > 20000, qPrintable(QString::number(expected.size())));
    QVERIFY2(std::adjacent_find(expected.begin(), expected.end()) == expected.end(), "two variables of one name");

    struct Walk
    {
        std::vector<quint64> names;
        int pages = 0;
        qint64 total = -1;
        qint64 ms = 0;
        QString fault;
    };
    // An agent's walk on its own session: from offset 0 by nextOffset while the page says
    // more follows.
    const auto walk = [&](Walk &done, const QByteArray &tool, int pageSize, bool rows) {
        const QByteArray session = OpenRawSession(port, key);
        QElapsedTimer clock;
        clock.start();
        for (qint64 offset = 0; done.fault.isEmpty();) {
            const Timed page = CallTimed(port, key, session, done.pages + 1, tool,
                                         "{\"offset\":" + QByteArray::number(offset) + "}");
            const QJsonObject note = page.response.value(QStringLiteral("result")).toObject()
                                         .value(QStringLiteral("structuredContent")).toObject();
            const QJsonArray items = note.value(QStringLiteral("items")).toArray();
            if (done.total < 0)
                done.total = note.value(QStringLiteral("total")).toVariant().toLongLong();
            if (note.value(QStringLiteral("offset")).toVariant().toLongLong() != offset
                || note.value(QStringLiteral("total")).toVariant().toLongLong() != done.total
                || items.isEmpty() || items.size() > pageSize || TextsOf(page.response).size() != items.size() + 1)
                done.fault = QStringLiteral("page at %1: %2").arg(offset).arg(QString::fromUtf8(page.raw.left(300)));
            for (const QJsonValue &item : items)
                done.names.push_back(digest(rows ? item.toObject().value(QStringLiteral("name")).toString() : item.toString()));
            ++done.pages;
            if (!note.value(QStringLiteral("truncated")).toBool()) {
                if (note.contains(QStringLiteral("nextOffset")) || offset + items.size() != done.total)
                    done.fault = QStringLiteral("the last page: %1").arg(QString::fromUtf8(page.raw.left(300)));
                break;
            }
            offset = note.value(QStringLiteral("nextOffset")).toVariant().toLongLong();
            if (offset != qint64(done.names.size()))
                done.fault = QStringLiteral("next offset %1 after %2").arg(offset).arg(done.names.size());
            if (clock.elapsed() > 300000)
                done.fault = QStringLiteral("no end after %1 pages").arg(done.pages);
        }
        done.ms = clock.elapsed();
    };
    const auto check = [&](Walk &done, int pageSize) {
        QVERIFY2(done.fault.isEmpty(), qPrintable(done.fault));
        QCOMPARE(done.total, qint64(expected.size()));
        QCOMPARE(done.pages, int((done.total + pageSize - 1) / pageSize));
        std::sort(done.names.begin(), done.names.end());
        QVERIFY(done.names == expected);
    };

    Walk names;
    Walk rows;
    Walk again;
    names.names.reserve(expected.size());
    rows.names.reserve(expected.size());
    again.names.reserve(expected.size());
    const qint64 rssBefore = ProcessMemoryKb(QCoreApplication::applicationPid(), "VmRSS");
    qint64 rssWalked = 0;
    {
        std::atomic<bool> done{false};
        ThreadGroup threads;
        threads.Start([&]() {
            walk(names, "get-var-names", 1000, false);
            walk(rows, "get-var-table", 500, true);
            rssWalked = ProcessMemoryKb(QCoreApplication::applicationPid(), "VmRSS");
            walk(again, "get-var-names", 1000, false);
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 600000);
    }
    const qint64 rssAfter = ProcessMemoryKb(QCoreApplication::applicationPid(), "VmRSS");
    qInfo("get-var-names: %d names in %d pages, %lld ms; get-var-table: %d rows in %d pages, %lld ms; "
          "resident %lld, %lld after the walks, %lld after one more",
          int(names.names.size()), names.pages, names.ms, int(rows.names.size()), rows.pages, rows.ms, rssBefore,
          rssWalked, rssAfter);
    check(names, 1000);
    check(rows, 500);
    check(again, 1000);

    // Past the end: an empty page that says the end.
    McpToolClient c;
    QVERIFY(c.Open(port, key));
    const QJsonObject past = C::Structured(c.Call(QStringLiteral("get-var-names"), Args({{"offset", names.total + 5}}))).toObject();
    QCOMPARE(past.value(QStringLiteral("items")).toArray().size(), 0);
    QCOMPARE(past.value(QStringLiteral("truncated")).toBool(), false);
    // Done: the client ends its session, which is gone from then on.
    const QByteArray ended = c.Session();
    QCOMPARE(c.Close(), 200);
    QCOMPARE(RawHttpStatus(McpExchange(port, key, ended, "POST", ToolCallBody(1, "get-show-types"))), 404);

    // What stays is bounded: the tool-call guard's record of the last 128 answers (a page of
    // rows is about 0.1 MB, 0.25 MB at most) and the index of the file's variables; one more walk
    // adds nothing to it.
    QVERIFY2(rssWalked - rssBefore < 48 * 1024, qPrintable(QStringLiteral("%1 -> %2 KiB").arg(rssBefore).arg(rssWalked)));
    QVERIFY2(rssAfter - rssWalked < 8 * 1024, qPrintable(QStringLiteral("%1 -> %2 KiB").arg(rssWalked).arg(rssAfter)));
}

// A curve that grew with the uptime: read-var-history with n of a million answers the newest
// 1,000 points, the newest last, and says how many there were; the list tool shares one bound
// over its names, each name its share, each point named.
void tst_McpBigFirmware::historiesAnswerTheirNewestPoints()
{
    window()->CreateDock(FORM_CURVE, QStringLiteral("曲线1"), Qt::RightDockWidgetArea, -1);
    auto *plot = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, QStringLiteral("曲线1")));
    QVERIFY(plot);
    plot->AddGraph(QStringLiteral("g_counter"), QStringLiteral("g_counter"), 0, QString(), 0);
    plot->AddGraph(QStringLiteral("g_sine"), QStringLiteral("g_sine"), 0, QString(), 0);
    QVERIFY(window()->DoConnect());
    const quint16 port = StartMcp();
    QTRY_VERIFY_WITH_TIMEOUT(plot->GetPlot()->FindGraph(QStringLiteral("g_counter"))->PointCount() > 0, 10000);
    // Hours of samples, as many as the curve keeps; disconnected, so that none is added after.
    QVERIFY(window()->DoDisConnect());
    constexpr int kPoints = 150000;
    QVector<double> keys(kPoints);
    QVector<double> values(kPoints);
    CPlotGraph *curve = plot->GetPlot()->FindGraph(QStringLiteral("g_counter"));
    const double start = curve->LastKey() + 1;
    for (int i = 0; i < kPoints; ++i) {
        keys[i] = start + i;
        values[i] = i;
    }
    curve->AppendPoints(keys, values);
    plot->GetPlot()->FindGraph(QStringLiteral("g_sine"))->AppendPoints(keys, values);

    McpToolClient c;
    QVERIFY(c.Open(port, Key()));
    const QJsonObject history = c.Call(QStringLiteral("read-var-history"), Args({{"name", "g_counter"}, {"n", 1000000}}));
    const QStringList texts = TextsOf(history);
    QCOMPARE(texts.size(), 1001);
    // Samples read before the disconnect may still be drawn after the points put in here: the
    // answer is checked against the curve as it holds them.
    const QJsonObject note = CutNote(history);
    const int count = note.value(QStringLiteral("total")).toInt();
    QVERIFY2(count > kPoints, qPrintable(QString::number(count)));
    QCOMPARE(note.value(QStringLiteral("returned")).toInt(), 1000);
    const QJsonObject newest = C::Object(history, 999);
    QCOMPARE(newest.value(QStringLiteral("index")).toInt(), count - 1);
    QCOMPARE(newest.value(QStringLiteral("timestamp")).toDouble(), curve->KeyAt(count - 1));
    QCOMPARE(newest.value(QStringLiteral("value")).toString().toDouble(), curve->ValueAt(count - 1));
    QCOMPARE(C::Object(history, 0).value(QStringLiteral("index")).toInt(), count - 1000);
    // Fewer than the bound, as asked: no note.
    QCOMPARE(TextsOf(c.Call(QStringLiteral("read-var-history"), Args({{"name", "g_counter"}, {"n", 5}}))).size(), 5);

    // Two names that want more than the room: each has half of it, its newest points, named.
    // Before, the first took the room and the second was missing.
    const QJsonObject list = c.Call(QStringLiteral("read-var-list-history"),
                                    Args({{"names", QJsonArray{"g_counter", "g_sine"}}, {"n", 800}}));
    QVERIFY2(TextsOf(list).size() == 1001, qPrintable(TextsOf(list).mid(995).join(QLatin1Char('|'))));
    const QJsonObject listNote = CutNote(list);
    QCOMPARE(listNote.value(QStringLiteral("total")).toInt(), 1600);
    QCOMPARE(listNote.value(QStringLiteral("returned")).toInt(), 1000);
    QCOMPARE(listNote.value(QStringLiteral("names")).toArray(),
             (QJsonArray{QJsonObject{{"name", "g_counter"}, {"total", 800}, {"returned", 500}},
                         QJsonObject{{"name", "g_sine"}, {"total", 800}, {"returned", 500}}}));
    const CPlotGraph *sine = plot->GetPlot()->FindGraph(QStringLiteral("g_sine"));
    for (int i = 0; i < 1000; ++i) {
        const QJsonObject point = C::Object(list, i);
        const bool first = i < 500;
        const CPlotGraph *of = first ? curve : sine;
        QCOMPARE(point.value(QStringLiteral("name")).toString(), first ? QStringLiteral("g_counter") : QStringLiteral("g_sine"));
        QCOMPARE(point.value(QStringLiteral("index")).toInt(), of->PointCount() - 500 + (i % 500));
    }
}

QTEST_MAIN(tst_McpBigFirmware)
#include "tst_mcpbigfirmware.moc"
