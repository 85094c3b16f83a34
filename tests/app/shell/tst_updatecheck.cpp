// The update check against a release manifest served by a local HTTP responder: what the
// start-up check and the user's check show for a current and a newer release, the escaping of
// what the server sends, and the checks that end without an outcome, whose reason the user's
// check gives in the language of its box; through the program as a process, the address comes
// from the settings file only, never from an "orvane.ini" in the folder the program starts from.
#include "fakeprompter.h"
#include "httpresponder.h"
#include "myselfupdate.h"
#include "programprocess.h"
#include "traymessagedlg.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <tuple>

#include <csignal>

#include <unistd.h>

namespace {

// Counts how each check ended.
class CountingUpdate : public MySelfUpdate
{
public:
    // Running totals over the life of the object, never reset: RunCheck() compares their sum
    // before and after a check, and the tests rely on a finished check adding to just one of them.
    int reports = 0;
    int failures = 0;
    QString lastFailure;
    QString Version() const { return m_newVersion; }
    QString Notes() const { return m_notes; }

protected:
    // Counted before the base class handles the result, so the total is already up while the base
    // class shows a box or a tip.
    void ReportResult(bool hasNew, const QString &version, const QString &notes) override
    {
        ++reports;
        MySelfUpdate::ReportResult(hasNew, version, notes);
    }
    // A call counts as a failure whatever ok says; ok is only handed on. A check that reaches a
    // verdict must therefore not come through here, which outcomes() verifies by expecting
    // failures to stay 0.
    void FinishUpdate(bool ok, const QString &text) override
    {
        ++failures;
        lastFailure = text;
        MySelfUpdate::FinishUpdate(ok, text);
    }
};

// The words of a message that are not in the language of the box (0 Chinese, 1 English), once
// the texts it quotes (addresses, paths, names of the settings file) are taken out.
QStringList ForeignWords(QString message, int language, const QStringList &quoted)
{
    // The texts go out in list order and must match whole, so a longer text has to stand before a
    // shorter one that is part of it.
    for (const QString &text : quoted)
        message.remove(text);
    // For a Chinese box, runs of two or more Latin letters are foreign, so the single "v" of
    // "v1.5.0" passes. For an English box, even one ideograph, CJK punctuation mark or full-width
    // form is, so a forgotten full-width comma is found too.
    const QRegularExpression foreign(language == 0 ? QStringLiteral("[A-Za-z]{2,}")
                                                   : QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]+"));
    QStringList words;
    for (auto it = foreign.globalMatch(message); it.hasNext();)
        words << it.next().captured();
    // These terms are allowed in both languages. removeAll() compares whole words and their case,
    // which is why "HTTP", "http" and "https" each need an entry: "HTTP 404" yields the word
    // "HTTP", which is dropped here, and the digits never match.
    words.removeAll(QStringLiteral("HTTP"));
    words.removeAll(QStringLiteral("http"));
    words.removeAll(QStringLiteral("https"));
    words.removeAll(QStringLiteral("URL"));
    words.removeAll(QStringLiteral("UPDATE"));
    return words;
}

// A local port on which nothing listens.
quint16 ClosedPort()
{
    // Without a port argument the system picks a free one. The server closes when it goes out of
    // scope on return, so the number handed back is that of a port just given up.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// The tests ask TrayMessageDlg::Current() whether a tip is up, so one left over from an earlier
// row would fail the next row that expects none.
void CloseTip()
{
    if (TrayMessageDlg *tip = TrayMessageDlg::Current())
        delete tip;
    QCoreApplication::processEvents();
}

} // namespace

// Each test function or data row gets a fresh responder from init(), so its list of requests
// starts empty, while the settings file in m_dir is shared and rewritten through SetUrl(). The
// usual path is: prepare the answer in m_http, let RunCheck() drive a CountingUpdate to its end,
// then compare the counts, the boxes caught by FakePrompter and the current tip.
class TestUpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void versionOrder_data();
    void versionOrder();
    void outcomes_data();
    void outcomes();
    void serverTextIsEscaped();
    void checksWithoutOutcome_data();
    void checksWithoutOutcome();
    void failureReasonsInTheBoxsLanguage_data();
    void failureReasonsInTheBoxsLanguage();
    void oneCheckAtATime();
    void startupCheckReadsTheSettingsFileOnly();

private:
    void SetUrl(const QString &url);
    // The update address a row names: "" the responder's, "none" no address, "refused" a port
    // on which nothing listens, else the text itself.
    QString AddressFor(const QString &url) const;
    bool RunCheck(CountingUpdate &update);

    QTemporaryDir m_dir;
    QString m_ini;
    std::unique_ptr<HttpResponder> m_http;
};

void TestUpdateCheck::initTestCase()
{
    m_ini = m_dir.filePath(QStringLiteral("orvane.ini"));
    // outcomes() reads title, text and kind from Current() in separate steps, so the tip must
    // outlive them all; cleanup() takes it down instead of its timer.
    TrayMessageDlg::SetDuration(60000);
}

void TestUpdateCheck::init()
{
    m_http = std::make_unique<HttpResponder>();
    // The default address; a test that needs another one calls SetUrl() again before its check.
    SetUrl(m_http->Url(QStringLiteral("/orvane/latest.json")));
}

void TestUpdateCheck::cleanup()
{
    CloseTip();
    m_http.reset();
}

void TestUpdateCheck::SetUrl(const QString &url)
{
    // The object lives only for this call, so the change is written out before a check reads the
    // file. The key "UPDATE/URL" becomes the entry URL in the section [UPDATE].
    QSettings settings(m_ini, QSettings::IniFormat);
    settings.setValue(QStringLiteral("UPDATE/URL"), url);
}

// Needs the responder, so it is valid only between init() and cleanup(). "refused" picks a new
// port on each call, so a caller that needs the address twice must keep the result.
QString TestUpdateCheck::AddressFor(const QString &url) const
{
    if (url.isEmpty())
        return m_http->Url(QStringLiteral("/orvane/latest.json"));
    if (url == QLatin1String("none"))
        return QString();
    if (url == QLatin1String("refused"))
        return QStringLiteral("http://127.0.0.1:%1/orvane/latest.json").arg(ClosedPort());
    return url;
}

bool TestUpdateCheck::RunCheck(CountingUpdate &update)
{
    // Read before the check starts: a check that ends inside CheckUpdate() itself would otherwise
    // already be in the sum, and the wait would run to its timeout. Taking the difference also
    // lets one object be used for several checks.
    const int before = update.reports + update.failures;
    // The running version is fixed at v1.5.0, so a manifest with v1.5.0 is current and one with
    // v1.6.0 is newer. False means that the check was not accepted or, below, that it did not end
    // within 15 seconds.
    if (!update.CheckUpdate(QStringLiteral("orvane"), m_ini, QStringLiteral("v1.5.0"), false, QString()))
        return false;
    return QTest::qWaitFor([&update, before] { return update.reports + update.failures > before; },
                           15000);
}

void TestUpdateCheck::versionOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("ok");

    // order is the sign of a against b: 1 when a is newer. A missing part counts as 0, so "1.5"
    // equals "v1.5.0", and parts compare as numbers, so 10 beats 9 although the text "10" sorts
    // before "9". "latest" also gives 0, but with ok false, so 0 means equal only when ok is true.
    QTest::newRow("equal") << "v1.5.0" << "v1.5.0" << 0 << true;
    QTest::newRow("missing part") << "1.5" << "v1.5.0" << 0 << true;
    QTest::newRow("patch newer") << "v1.5.1" << "v1.5.0" << 1 << true;
    QTest::newRow("numeric not text") << "v1.10.0" << "v1.9.9" << 1 << true;
    QTest::newRow("older") << "v1.4.9" << "v1.5.0" << -1 << true;
    QTest::newRow("suffix ignored") << "1.5.0.beta6" << "v1.5.0" << 0 << true;
    QTest::newRow("extra part") << "v1.5.0.1" << "v1.5.0" << 1 << true;
    QTest::newRow("no number") << "latest" << "v1.5.0" << 0 << false;
}

void TestUpdateCheck::versionOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    bool ok = false;
    QTEST(CSelfUpdate::CompareVersions(a, b, &ok), "order");
    QTEST(ok, "ok");
}

void TestUpdateCheck::outcomes_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("box");     // information box text, "" for none
    QTest::addColumn<QString>("tipTitle"); // "" for no tip
    QTest::addColumn<QString>("tipText");
    QTest::addColumn<int>("tipKind");

    const QByteArray current = R"({"version":"v1.5.0","notes":"n"})";
    const QByteArray newer = R"({"version":"v1.6.0","page":"https://example.org/get","notes":"fixes"})";
    const QString message = QStringLiteral("发现新版本 v1.6.0，请前往官网下载页面下载更新。"
                                           "<br><a href=\"https://example.org/get\">https://example.org/get</a>");
    // Where tipTitle is empty, outcomes() returns before it looks at the text and kind of the tip,
    // so the last two values of such a row are fillers.
    QTest::newRow("start-up, current") << false << current << "" << "" << "" << 0;
    QTest::newRow("start-up, newer") << false << newer << "" << "在线更新" << message << 8;
    QTest::newRow("user, current") << true << current << "" << "orvane 在线更新"
                                   << "当前已使用最新版本：v1.5.0" << 5;
    QTest::newRow("user, newer") << true << newer << message << "" << "" << 0;
}

void TestUpdateCheck::outcomes()
{
    QFETCH(bool, manual);
    QFETCH(QByteArray, manifest);
    QFETCH(QString, box);
    QFETCH(QString, tipTitle);
    FakePrompter prompter;
    m_http->body = manifest;
    CountingUpdate update;
    update.SetManual(manual);
    QVERIFY(RunCheck(update));
    QCOMPARE(update.reports, 1);
    QCOMPARE(update.failures, 0);
    // The full list is compared, so a second request or a changed path fails as well.
    QCOMPARE(m_http->requests, QStringList{QStringLiteral("GET /orvane/latest.json HTTP/1.1")});

    QCOMPARE(prompter.Messages(), box.isEmpty() ? QStringList() : QStringList{box});
    if (!box.isEmpty())
        QCOMPARE(prompter.asked.first().title, QStringLiteral("在线更新"));
    // Pending events run first, so that a tip still waiting in the event queue shows up here
    // instead of going unnoticed.
    if (tipTitle.isEmpty()) {
        QCoreApplication::processEvents();
        QVERIFY(!TrayMessageDlg::Current());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(TrayMessageDlg::Current(), 5000);
    QCOMPARE(TrayMessageDlg::Current()->Title(), tipTitle);
    QTEST(TrayMessageDlg::Current()->Text(), "tipText");
    QTEST(TrayMessageDlg::Current()->Kind(), "tipKind");
}

void TestUpdateCheck::serverTextIsEscaped()
{
    FakePrompter prompter;
    // The version must still rank above v1.5.0, as the user's check shows a box only for a newer
    // release: 9 against 1 decides, and the tag behind the number is ignored. The raw string needs
    // its own delimiter because alert(1)" contains the sequence that would end a plain one.
    m_http->body = R"json({"version":"v9.0<img src=x onerror=alert(1)>","page":"javascript:alert(1)","notes":"<b>x</b>"})json";
    CountingUpdate update;
    update.SetManual(true);
    QVERIFY(RunCheck(update));
    QCOMPARE(update.reports, 1);
    QCOMPARE(prompter.Messages().size(), 1);
    const QString text = prompter.Messages().first();
    QVERIFY2(!text.contains(QStringLiteral("<img")), qPrintable(text));
    // Together with the check above: the tag must be shown as text, not merely be missing.
    QVERIFY2(text.contains(QStringLiteral("v9.0&lt;img src=x onerror=alert(1)&gt;")), qPrintable(text));
    // A page that is not a web address is not linked; the maker's page stands in.
    QVERIFY2(!text.contains(QStringLiteral("javascript")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("<a href=\"https://")), qPrintable(text));
    // The texts go back into the object as they came.
    QCOMPARE(update.Version(), QStringLiteral("v9.0<img src=x onerror=alert(1)>"));
    // Escaping belongs to the display only; the stored texts stay raw, so whoever shows them
    // elsewhere has to escape them again.
    QCOMPARE(update.Notes(), QStringLiteral("<b>x</b>"));
}

void TestUpdateCheck::checksWithoutOutcome_data()
{
    QTest::addColumn<QString>("url"); // "" keeps the responder's address
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("requests");

    // requests counts what reaches the responder: 0 where the address is turned down beforehand,
    // and also for "refused", which goes to another port.
    QTest::newRow("no address") << "none" << 200 << QByteArray() << 0;
    QTest::newRow("not a web address") << "file:///etc/passwd" << 200 << QByteArray() << 0;
    QTest::newRow("not found") << "" << 404 << QByteArray("{}") << 1;
    QTest::newRow("refused") << "refused" << 200 << QByteArray() << 0;
    // The body contains a version-like text, so a search for a number in place of JSON parsing
    // would wrongly report v2.0.0.
    QTest::newRow("not JSON") << "" << 200 << QByteArray("<html>v2.0.0</html>") << 1;
    QTest::newRow("no version") << "" << 200 << QByteArray(R"({"version":"latest"})") << 1;
    // The 29 bytes before and 2 bytes after the filler put the body 31 bytes above MAX_MANIFEST.
    // It is otherwise a valid manifest with a newer version, so only the size can make it fail.
    QTest::newRow("too large") << "" << 200
                               << QByteArray(R"({"version":"v2.0.0","notes":")")
                                      + QByteArray(int(CSelfUpdate::MAX_MANIFEST), 'x') + "\"}"
                               << 1;
}

void TestUpdateCheck::checksWithoutOutcome()
{
    QFETCH(QString, url);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    SetUrl(AddressFor(url));
    m_http->status = status;
    m_http->body = body;
    // The start-up check keeps quiet; the user's check says why it could not be made.
    for (bool manual : {false, true}) {
        // Both passes share the row's responder, so the list is emptied to count the requests of
        // one check.
        m_http->requests.clear();
        FakePrompter prompter;
        CountingUpdate update;
        update.SetManual(manual);
        QVERIFY(RunCheck(update));
        QCOMPARE(update.reports, 0);
        QCOMPARE(update.failures, 1);
        QVERIFY(!update.lastFailure.isEmpty());
        QTEST(int(m_http->requests.size()), "requests");
        QVERIFY(!TrayMessageDlg::Current());
        QVERIFY(!update.IsChecking());
        if (!manual) {
            QVERIFY(prompter.asked.isEmpty());
            continue;
        }
        QCOMPARE(prompter.Messages().size(), 1);
        const QString message = prompter.Messages().first();
        // Without an address the box names the section and the file to edit, in place of the
        // reason handed to FinishUpdate().
        if (url == QLatin1String("none"))
            QVERIFY2(message.contains(QStringLiteral("[UPDATE]")) && message.contains(QDir::toNativeSeparators(m_ini)),
                     qPrintable(message));
        else
            QVERIFY2(message.contains(update.lastFailure), qPrintable(message));
    }
}

void TestUpdateCheck::failureReasonsInTheBoxsLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    const QList<std::tuple<const char *, QString, int, QByteArray>> rows{
        {"no address", QStringLiteral("none"), 200, QByteArray()},
        {"not a web address", QStringLiteral("file:///etc/passwd"), 200, QByteArray()},
        {"refused", QStringLiteral("refused"), 200, QByteArray()},
        {"not found", QString(), 404, QByteArray("{}")},
        {"no version", QString(), 200, QByteArray(R"({"version":"latest"})")},
    };
    // Five cases in two languages make ten rows, with names such as "English refused".
    for (int language : {0, 1}) {
        for (const auto &row : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(language ? QStringLiteral("English") : QStringLiteral("Chinese"),
                                                                 QLatin1String(std::get<0>(row)))))
                << language << std::get<1>(row) << std::get<2>(row) << std::get<3>(row);
    }
}

// The box the user's check shows says why it failed in the box's own language, whatever the
// network or the server answered.
void TestUpdateCheck::failureReasonsInTheBoxsLanguage()
{
    QFETCH(int, language);
    QFETCH(QString, url);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    // A QTranslator takes itself off the application when destroyed, so a check that returns early
    // does not leave English on for later rows. The source texts are Chinese, so language 0 needs
    // none.
    QTranslator english;
    if (language == 1) {
        QVERIFY(english.load(QStringLiteral(":/orvane_en")));
        QCoreApplication::installTranslator(&english);
    }
    const QString address = AddressFor(url);
    SetUrl(address);
    m_http->status = status;
    m_http->body = body;
    FakePrompter prompter;
    CountingUpdate update;
    update.SetManual(true);
    QVERIFY(RunCheck(update));
    QCOMPARE(update.failures, 1);
    QCOMPARE(prompter.Messages().size(), 1);
    const QString message = prompter.Messages().first();
    const QStringList quoted{address, QDir::toNativeSeparators(m_ini), QStringLiteral("127.0.0.1")};
    const QStringList foreign = ForeignWords(message, language, quoted);
    QVERIFY2(foreign.isEmpty(), qPrintable(message));
}

void TestUpdateCheck::oneCheckAtATime()
{
    m_http->body = R"({"version":"v1.5.0"})";
    CountingUpdate update;
    QVERIFY(update.CheckUpdate(QStringLiteral("orvane"), m_ini, QStringLiteral("v1.5.0"), false, QString()));
    QVERIFY(update.IsChecking());
    // No event loop runs between the two calls, so the first check cannot have ended yet. The
    // refused call must leave no trace: reports reaches exactly 1 below.
    QVERIFY(!update.CheckUpdate(QStringLiteral("orvane"), m_ini, QStringLiteral("v1.5.0"), false, QString()));
    QTRY_COMPARE_WITH_TIMEOUT(update.reports, 1, 15000);
    QVERIFY(!update.IsChecking());
    // A later check runs again.
    QVERIFY(RunCheck(update));
    QCOMPARE(update.reports, 2);
}

void TestUpdateCheck::startupCheckReadsTheSettingsFileOnly()
{
    if (::geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("running as root: setpriv is needed to run the program without root's capabilities");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    HttpResponder stray;
    stray.body = m_http->body = R"({"version":"v1.5.0"})";
    const QProcessEnvironment env = IsolatedEnvironment(root.path());
    // Two files with different addresses, each leading to its own responder, so the requests show
    // which file the program has read.
    for (const auto &file : {qMakePair(SettingsFile(root.path()), m_http->Url(QStringLiteral("/settings.json"))),
                             qMakePair(root.filePath(QStringLiteral("orvane.ini")), stray.Url(QStringLiteral("/stray.json")))}) {
        // Opening a file for writing does not create its folder, and the one for the settings file
        // may not exist yet.
        QDir().mkpath(QFileInfo(file.first).absolutePath());
        QFile ini(file.first);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[UPDATE]\nURL=" + file.second.toUtf8() + "\n");
    }

    QProcess process;
    process.setProcessEnvironment(env);
    // Puts the second orvane.ini in the program's current folder; without this the stray file
    // would not be tested at all.
    process.setWorkingDirectory(root.path());
    QStringList command = ProgramCommand({});
    // start() takes the list by reference, so it sees the arguments without the program name,
    // whichever parameter is evaluated first.
    process.start(command.takeFirst(), command);
    QVERIFY2(process.waitForStarted(30000), qPrintable(process.errorString()));
    // The silent check at the start asks the settings file's address.
    QTRY_VERIFY_WITH_TIMEOUT(!m_http->requests.isEmpty() || process.state() != QProcess::Running, 30000);
    // The wait above also ends when the program exits early; value(0) then gives an empty string
    // and the check fails instead of reading past the end of the list.
    QVERIFY2(m_http->requests.value(0).contains(QStringLiteral("/settings.json")), qPrintable(m_http->requests.join('\n')));
    ::kill(pid_t(process.processId()), SIGTERM);
    // The program must also end within 10 seconds of SIGTERM; the stray responder is judged after
    // that, over the whole run.
    QVERIFY(process.waitForFinished(10000));
    QVERIFY2(stray.requests.isEmpty(), qPrintable(stray.requests.join('\n')));
}

QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
