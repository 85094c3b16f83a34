/*
 * Checks how a command line becomes a launch record, and which spellings of a session id count as
 * canonical. Helpers build a complete embedded line or a normal one, and the table rows append or
 * remove single options to reach one outcome each. The expected results fall into two stages:
 * errors found while scanning, which apply in both modes, and checks that run after the scan in
 * embedded mode only. Separate tests cover the filled fields, the untouched record after a
 * failure, and null pointers.
 */
#include "embeddedlaunchoptions.h"

#include <QTest>

namespace {

// Lower case, hyphenated and containing letters, so that upper-casing it in the rows below really
// yields a different text.
const QString kSession = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// A complete, valid embedded command line (program path first).
QStringList embeddedArgs(const QStringList &extra = {})
{
    // Extra arguments go last, and the last occurrence of an option wins, so a row can replace one
    // value without rebuilding the line: appending --vyt_ai_native_protocol=2 overrides the 1
    // given here.
    return QStringList{QStringLiteral("/opt/orvane/orvane"),
                       QStringLiteral("--vyt_ai_embedded"),
                       QStringLiteral("--vyt_ai_native_session=") + kSession,
                       QStringLiteral("--vyt_ai_native_generation=7"),
                       QStringLiteral("--vyt_ai_native_protocol=1"),
                       QStringLiteral("--vyt_ai_data_schema_version=1"),
                       QStringLiteral("--vyt_ai_native_pipe=tavrin-host-1"),
                       QStringLiteral("--data-dir=/var/tmp/orvane-data")}
           + extra;
}

QStringList normalArgs(const QStringList &extra = {})
{
    return QStringList{QStringLiteral("orvane")} + extra;
}

// The valid embedded line without the options that begin with one of the prefixes.
QStringList embeddedWithout(const QStringList &prefixes, const QStringList &extra = {})
{
    QStringList args = embeddedArgs();
    for (const QString &prefix : prefixes) {
        // The search starts at the second element so that the program path stays whatever the
        // prefix is. Callers include the equals sign in the prefix, which keeps a longer option
        // name from matching by accident.
        args.erase(std::remove_if(args.begin() + 1, args.end(),
                                  [&prefix](const QString &a) { return a.startsWith(prefix); }),
                   args.end());
    }
    return args + extra;
}

} // namespace

class TestLaunchOptions : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void validEmbeddedFillsEveryField();
    void normalModeKeepsScannedValues();
    void failureLeavesRecordUntouched();
    void nullOutputAndNullError();
    void canonicalUuid_data();
    void canonicalUuid();
};

void TestLaunchOptions::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error"); // empty: the parse succeeds
    QTest::addColumn<bool>("embedded");

    const QString generation = QStringLiteral("Embedded generation is invalid");
    const QString protocol = QStringLiteral("Embedded protocol version is invalid");
    const QString schema = QStringLiteral("Embedded data schema version is invalid");
    const QString unsupported = QStringLiteral("Embedded launch contains an unsupported native option");
    const QString session = QStringLiteral("Embedded session id is invalid");
    const QString identity = QStringLiteral("Embedded protocol identity is invalid");
    const QString pipe = QStringLiteral("Embedded pipe name is invalid");
    const QString dataDir = QStringLiteral("Embedded data directory must be absolute");

    QTest::newRow("program only") << normalArgs() << QString() << false;
    QTest::newRow("project path and connect flag")
        << normalArgs({"/home/u/motor.orvane", "1"}) << QString() << false;
    QTest::newRow("valid embedded") << embeddedArgs() << QString() << true;

    // Numbers are checked while scanning, in both modes.
    QTest::newRow("generation 0, normal") << normalArgs({"--vyt_ai_native_generation=0"}) << generation << false;
    // The valid 7 comes earlier in this line, yet the bad later value still fails: each occurrence
    // is checked as it is scanned, not just the one that wins.
    QTest::newRow("generation text, embedded")
        << embeddedArgs({"--vyt_ai_native_generation=abc"}) << generation << false;
    QTest::newRow("generation empty") << normalArgs({"--vyt_ai_native_generation="}) << generation << false;
    QTest::newRow("generation negative") << normalArgs({"--vyt_ai_native_generation=-1"}) << generation << false;
    // 2^64 - 1, the top of the unsigned 64-bit range; the next row is one higher and must be
    // refused rather than wrap to 0.
    QTest::newRow("generation largest")
        << embeddedArgs({"--vyt_ai_native_generation=18446744073709551615"}) << QString() << true;
    QTest::newRow("generation overflow")
        << normalArgs({"--vyt_ai_native_generation=18446744073709551616"}) << generation << false;
    // 2^32, one more than an unsigned 32-bit field can hold; cut down to 32 bits it would become
    // 0.
    QTest::newRow("protocol above 32 bits")
        << normalArgs({"--vyt_ai_native_protocol=4294967296"}) << protocol << false;
    QTest::newRow("protocol 0") << normalArgs({"--vyt_ai_native_protocol=0"}) << protocol << false;
    // Any positive version in range passes the scan. Only embedded mode insists on a particular
    // one, so the same 2 fails in the next row, and with the identity message instead of the scan
    // message.
    QTest::newRow("protocol 2, normal") << normalArgs({"--vyt_ai_native_protocol=2"}) << QString() << false;
    QTest::newRow("protocol 2, embedded") << embeddedArgs({"--vyt_ai_native_protocol=2"}) << identity << false;
    // 2^31 - 1: the upper limit is that of a signed 32-bit number although the field is compared
    // as quint32. The row also shows that embedded mode accepts schema versions other than 1.
    QTest::newRow("schema largest")
        << embeddedArgs({"--vyt_ai_data_schema_version=2147483647"}) << QString() << true;
    QTest::newRow("schema above signed 32 bits")
        << normalArgs({"--vyt_ai_data_schema_version=2147483648"}) << schema << false;
    QTest::newRow("schema 0") << embeddedArgs({"--vyt_ai_data_schema_version=0"}) << schema << false;

    // Refused options.
    QTest::newRow("mcp port, normal") << normalArgs({"--mcp-port=9124"}) << unsupported << false;
    QTest::newRow("mcp port empty, embedded") << embeddedArgs({"--mcp-port="}) << unsupported << false;
    QTest::newRow("unknown native option") << normalArgs({"--vyt_ai_native_token=x"}) << unsupported << false;
    // Option names match by exact case, so these three are treated as unrelated arguments: the
    // switch does not turn on embedded mode and the other two are not refused.
    QTest::newRow("other letter case is ignored")
        << normalArgs({"--VYT_AI_EMBEDDED", "--VYT_AI_NATIVE_TOKEN=x", "--Mcp-Port=1"}) << QString() << false;
    // Both appended options are bad; the message must be that of the first one in the line.
    QTest::newRow("scan stops at the first failure")
        << embeddedArgs({"--vyt_ai_native_generation=0", "--mcp-port=1"}) << generation << false;
    // The refused option comes before the switch, so its error cannot depend on the mode being
    // known.
    QTest::newRow("scan failure before the switch")
        << QStringList{"orvane", "--mcp-port=1", "--vyt_ai_embedded"} << unsupported << false;

    // Checks after the scan, embedded mode only, in their order.
    QTest::newRow("switch alone") << normalArgs({"--vyt_ai_embedded"}) << session << false;
    QTest::newRow("session upper case")
        << embeddedArgs({"--vyt_ai_native_session=" + kSession.toUpper()}) << session << false;
    QTest::newRow("session in braces")
        << embeddedArgs({"--vyt_ai_native_session={" + kSession + "}"}) << session << false;
    // Works on a copy because remove() edits the string in place and kSession is const.
    QTest::newRow("session without hyphens")
        << embeddedArgs({"--vyt_ai_native_session=" + QString(kSession).remove('-')}) << session << false;
    // Well formed, but the all-zero id is refused as a session.
    QTest::newRow("session nil")
        << embeddedArgs({"--vyt_ai_native_session=00000000-0000-0000-0000-000000000000"}) << session << false;
    // A missing number passes the scan, as there is nothing to check, and is caught later as an
    // identity error. An explicit 0 fails earlier with the message for that number.
    QTest::newRow("generation missing")
        << embeddedWithout({"--vyt_ai_native_generation="}) << identity << false;
    QTest::newRow("protocol missing") << embeddedWithout({"--vyt_ai_native_protocol="}) << identity << false;
    QTest::newRow("schema missing") << embeddedWithout({"--vyt_ai_data_schema_version="}) << identity << false;
    // The accepted length runs from 1 to 128 characters: 129 and an empty name fail in the rows
    // below.
    QTest::newRow("pipe of 128") << embeddedArgs({"--vyt_ai_native_pipe=" + QString(128, 'p')}) << QString() << true;
    QTest::newRow("pipe of 129") << embeddedArgs({"--vyt_ai_native_pipe=" + QString(129, 'p')}) << pipe << false;
    QTest::newRow("pipe empty") << embeddedArgs({"--vyt_ai_native_pipe="}) << pipe << false;
    QTest::newRow("pipe missing") << embeddedWithout({"--vyt_ai_native_pipe="}) << pipe << false;
    QTest::newRow("pipe with slash") << embeddedArgs({"--vyt_ai_native_pipe=a/b"}) << pipe << false;
    QTest::newRow("pipe with backslash") << embeddedArgs({"--vyt_ai_native_pipe=a\\b"}) << pipe << false;
    QTest::newRow("data dir relative") << embeddedArgs({"--data-dir=data/orvane"}) << dataDir << false;
    QTest::newRow("data dir missing") << embeddedWithout({"--data-dir="}) << dataDir << false;
}

void TestLaunchOptions::parse()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QFETCH(bool, embedded);

    EmbeddedLaunchOptions options;
    QString text;
    // A fresh record starts with embedded false and a failed parse does not fill it, which is why
    // the failing rows expect false even when their line holds the switch.
    QCOMPARE(parseLaunchOptions(args, &options, &text), error.isEmpty());
    QCOMPARE(text, error);
    QCOMPARE(options.embedded, embedded);
}

void TestLaunchOptions::validEmbeddedFillsEveryField()
{
    EmbeddedLaunchOptions options;
    // The appended data directory needs cleaning: the double slash collapses, x/.. cancels out and
    // the final slash goes, leaving /var/tmp/orvane-data. Repeating the switch is harmless.
    const QStringList args = embeddedArgs({"--data-dir=/var//tmp/x/../orvane-data/",
                                           "--vyt_ai_native_pipe=second", "--vyt_ai_embedded"});
    QVERIFY(parseLaunchOptions(args, &options, nullptr));
    QVERIFY(options.embedded);
    QCOMPARE(options.sessionId, kSession);
    QCOMPARE(options.generation, quint64(7));
    QCOMPARE(options.protocolVersion, quint32(1));
    QCOMPARE(options.dataSchemaVersion, quint32(1));
    QCOMPARE(options.pipeName, QStringLiteral("second")); // the later occurrence wins
    QCOMPARE(options.dataDir, QStringLiteral("/var/tmp/orvane-data"));
}

void TestLaunchOptions::normalModeKeepsScannedValues()
{
    EmbeddedLaunchOptions options;
    // The session id and the relative directory would both be refused in embedded mode; without
    // the switch they are stored as given.
    QVERIFY(parseLaunchOptions(normalArgs({"--vyt_ai_native_session=not-a-uuid", "--data-dir=rel//x",
                                           "--vyt_ai_native_protocol=3"}),
                               &options, nullptr));
    QVERIFY(!options.embedded);
    QCOMPARE(options.sessionId, QStringLiteral("not-a-uuid"));
    QCOMPARE(options.dataDir, QStringLiteral("rel//x")); // cleaned only in embedded mode
    QCOMPARE(options.protocolVersion, quint32(3));
    // An option that was not given leaves its number at 0, a value the scan refuses when it is
    // written out.
    QCOMPARE(options.generation, quint64(0));
    QVERIFY(options.pipeName.isEmpty());
}

void TestLaunchOptions::failureLeavesRecordUntouched()
{
    EmbeddedLaunchOptions options;
    QVERIFY(parseLaunchOptions(embeddedArgs(), &options, nullptr));
    const EmbeddedLaunchOptions before = options;
    QString error = QStringLiteral("unchanged");
    // The pipe option is valid and scanned before the refused port option, so a parser that wrote
    // straight into the caller's record would leave "other" in pipeName.
    QVERIFY(!parseLaunchOptions(normalArgs({"--vyt_ai_native_pipe=other", "--mcp-port=1"}), &options, &error));
    QCOMPARE(options.pipeName, before.pipeName);
    QCOMPARE(options.dataDir, before.dataDir);
    QVERIFY(options.embedded);
}

void TestLaunchOptions::nullOutputAndNullError()
{
    QString error;
    // The line itself is valid, so the null output is the sole cause of failure and must be
    // reported through the error text.
    QVERIFY(!parseLaunchOptions(embeddedArgs(), nullptr, &error));
    QCOMPARE(error, QStringLiteral("Embedded options output is null"));
    EmbeddedLaunchOptions options;
    // A failing parse with nowhere to put its message must still return false.
    QVERIFY(!parseLaunchOptions(normalArgs({"--mcp-port=1"}), &options, nullptr));
}

void TestLaunchOptions::canonicalUuid_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("canonical");
    QTest::newRow("canonical") << kSession << true;
    QTest::newRow("upper case") << kSession.toUpper() << false;
    QTest::newRow("braces") << "{" + kSession + "}" << false;
    QTest::newRow("nil") << QStringLiteral("00000000-0000-0000-0000-000000000000") << false;
    // Still 36 characters with four hyphens, but the first one sits one place too far right, so
    // checking length and hyphen count alone would not catch it.
    QTest::newRow("hyphen misplaced") << QStringLiteral("0f8fad5bd-9cb-469f-a165-70867728950e") << false;
    QTest::newRow("not hex") << QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950g") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestLaunchOptions::canonicalUuid()
{
    QFETCH(QString, text);
    QFETCH(bool, canonical);
    QCOMPARE(isCanonicalUuid(text), canonical);
}

// Runs without an application object, which works because the parser receives its arguments as a
// list; a test that needs QCoreApplication would require another main macro.
QTEST_APPLESS_MAIN(TestLaunchOptions)
#include "tst_launchoptions.moc"
