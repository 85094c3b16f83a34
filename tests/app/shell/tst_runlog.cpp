// The run log and the program's message handler: levels and colours, text shown as text, the
// line limit, lines from other threads, and what reaches the run log and the embedded log.
#include "mainwindow.h"
#include "mainwindowfixture.h"

#include "appmessagehandler.h"
#include "embeddedlog.h"
#include "frmlog.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThread>

namespace {

// Reads the log back as one string for each text block of the view's document, oldest first, so
// the tests see what is shown rather than what was passed in.
QStringList Lines(const FrmLog &log)
{
    QStringList lines;
    for (QTextBlock block = log.View()->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    // An empty QTextDocument still holds one empty block; without this an empty log would count as
    // one line.
    if (lines == QStringList{QString()})
        lines.clear();
    return lines;
}

// Colour of the first fragment of a line counted from 0. The line must exist and have text, as the
// colour belongs to a fragment and not to the block.
QColor LineColor(const FrmLog &log, int line)
{
    const QTextBlock block = log.View()->document()->findBlockByNumber(line);
    return block.begin().fragment().charFormat().foreground().color();
}

// Drops the time stamp but keeps the level: "[...] [warning] text" becomes "warning] text",
// because the cut comes after the three characters "] [". The first match is used, so brackets in
// the text do not move it.
QString Message(const QString &line)
{
    // "[yyyy-MM-dd hh:mm:ss.zzz] [level] text"
    return line.mid(line.indexOf(QLatin1String("] ["), 0) + 3);
}

// A file that cannot be opened gives an empty list, the same as an empty file, and the line break
// at the end of the file adds no empty entry.
QStringList EmbeddedLogLines(const QString &folder)
{
    QFile file(folder + QStringLiteral("/logs/orvane-embedded.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestRunLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void levelsAndColours_data();
    void levelsAndColours();
    void markupShownAsText();
    void keepsLastThousandLines();
    void linesFromOtherThreadsArriveInOrder();
    void handlerRoutesMessages();
    void embeddedLogLineShape();
    void noForwardingAfterWindowIsGone();
};

void TestRunLog::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
}

// Types travel as int so that a value outside QtMsgType can be a row: 42 must read as debug and be
// black.
void TestRunLog::levelsAndColours_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("warning") << int(QtWarningMsg) << "warning" << QColor(233, 168, 30);
    QTest::newRow("critical") << int(QtCriticalMsg) << "critical" << QColor(255, 0, 0);
    QTest::newRow("fatal") << int(QtFatalMsg) << "fatal" << QColor(255, 0, 0);
    QTest::newRow("info") << int(QtInfoMsg) << "info" << QColor(0, 0, 0);
    QTest::newRow("debug") << int(QtDebugMsg) << "debug" << QColor(0, 0, 0);
    QTest::newRow("unknown") << 42 << "debug" << QColor(0, 0, 0);
}

void TestRunLog::levelsAndColours()
{
    QFETCH(int, type);
    QFETCH(QString, level);
    QFETCH(QColor, colour);
    FrmLog log;
    log.AppendLog(type, QStringLiteral("text"));
    const QStringList lines = Lines(log);
    QCOMPARE(lines.size(), 1);
    // Anchored at both ends, so nothing may stand before the time stamp or after the text.
    // Critical and fatal share red, and info and debug share black, so only the level name tells
    // those apart.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] \\[%1\\] text$")
                                    .arg(level))
                 .match(lines.first())
                 .hasMatch(),
             qPrintable(lines.first()));
    QCOMPARE(LineColor(log, 0), colour);
    QCOMPARE(log.GetType(), int(FORM_RUN_LOG));
}

void TestRunLog::markupShownAsText()
{
    FrmLog log;
    const QString html = QStringLiteral("<b>bold</b> <a href=\"x\">link</a> &amp; <img src=\":/images/logo.png\">");
    log.AppendLog(QtWarningMsg, html);
    // Had the view parsed the markup, the tags would be gone and "&amp;" would read "&"; only
    // plain text compares equal.
    QCOMPARE(Message(Lines(log).first()), QStringLiteral("warning] ") + html);
}

void TestRunLog::keepsLastThousandLines()
{
    FrmLog log;
    for (int i = 0; i < FrmLog::MAX_LINES + 1; ++i)
        log.AppendLog(QtInfoMsg, QStringLiteral("line %1").arg(i));
    const QStringList lines = Lines(log);
    QCOMPARE(lines.size(), FrmLog::MAX_LINES);
    QVERIFY(lines.first().endsWith(QLatin1String("] line 1")));
    QVERIFY(lines.last().endsWith(QLatin1String("] line 1000")));
}

void TestRunLog::linesFromOtherThreadsArriveInOrder()
{
    FrmLog log;
    constexpr int kLines = 300;
    // The thread uses the log by reference, so it has to be over before the log goes out of scope.
    QThread *writer = QThread::create([&log] {
        for (int i = 0; i < kLines; ++i)
            log.AppendLog(QtWarningMsg, QStringLiteral("t%1").arg(i));
    });
    writer->start();
    // This blocks the window's own thread, so no events are handled meanwhile; an AppendLog that
    // waited for this thread would run into the timeout.
    QVERIFY(writer->wait(30000));
    delete writer;
    // The retries run the event loop, which lets lines still queued for the view's thread arrive.
    QTRY_COMPARE_WITH_TIMEOUT(Lines(log).size(), kLines, 30000);
    const QStringList lines = Lines(log);
    for (int i = 0; i < kLines; ++i)
        QVERIFY(lines.at(i).endsWith(QStringLiteral("] t%1").arg(i)));
}

void TestRunLog::handlerRoutesMessages()
{
    MainWindowFixture fixture;
    fixture.InstallMessageHandler();
    FrmLog *log = fixture->GetFrmLog();
    // Lines already logged while the window started are left out of the count.
    const int before = Lines(*log).size();
    qWarning("plain warning");
    qWarning("QWindowsWindow::setGeometry: dropped");
    // Debug messages are handed to the handler directly: the test run's logging rules may
    // filter them out before any handler sees them.
    appMessageHandler(QtDebugMsg, QMessageLogContext(), QStringLiteral("debug dropped"));
    appMessageHandler(QtDebugMsg, QMessageLogContext(), QStringLiteral("ORVANE_EMBEDDED_DIAGNOSTIC from debug"));
    qCritical("critical one");
    const QStringList added = Lines(*log).mid(before);
    // Of the five messages only the plain warning and the critical one may show here; the marked
    // debug message belongs to the embedded log alone.
    QCOMPARE(added.size(), 2);
    QVERIFY(added.at(0).endsWith(QLatin1String("[warning] plain warning")));
    QVERIFY(added.at(1).endsWith(QLatin1String("[critical] critical one")));
    const QStringList embedded = EmbeddedLogLines(fixture.folder());
    QCOMPARE(embedded.size(), 1);
    // The level written is INFO although the message came in as debug.
    QVERIFY(embedded.first().startsWith(QLatin1String("[INFO] - ")));
    QVERIFY(embedded.first().endsWith(QLatin1String(" ORVANE_EMBEDDED_DIAGNOSTIC from debug")));
}

void TestRunLog::embeddedLogLineShape()
{
    QTemporaryDir dir;
    SetEmbeddedDataDir(dir.path());
    writeEmbeddedLog("ERROR", QStringLiteral("first\r\nsecond\nthird"));
    writeEmbeddedLog("INFO", QString(600, QLatin1Char('x')));
    // Set back before the checks, since a failing check returns at once and would leave the
    // temporary folder in place for later tests.
    SetEmbeddedDataDir(QString());
    const QStringList lines = EmbeddedLogLines(dir.path());
    QCOMPARE(lines.size(), 2);
    // The carriage return and the line feed each become a space, hence two spaces after "first"
    // and one after "second".
    QVERIFY2(QRegularExpression(QStringLiteral("^\\[ERROR\\] - \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z "
                                               "first  second third$"))
                 .match(lines.at(0))
                 .hasMatch(),
             qPrintable(lines.at(0)));
    // The text is cut from 600 to 512 characters. The space in front proves the cut: with 513
    // left, an x would stand there.
    QVERIFY(lines.at(1).endsWith(QLatin1Char(' ') + QString(512, QLatin1Char('x'))));
    QCOMPARE(QFile::permissions(dir.path() + QStringLiteral("/logs/orvane-embedded.log"))
                 & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
}

// Both messages come after the window's destruction with the handler still installed; the test
// holds if they return without touching the window.
void TestRunLog::noForwardingAfterWindowIsGone()
{
    MainWindowFixture fixture;
    fixture.InstallMessageHandler();
    fixture.DestroyWindow();
    QVERIFY(!g_mainWindow.get());
    qWarning("after the window");
    qCritical("still nothing to reach");
}

QTEST_MAIN(TestRunLog)
#include "tst_runlog.moc"
