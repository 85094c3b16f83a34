// Damaged and hostile project files given to the program orvane at its start, the program as
// a process: each is refused with its reason (on standard error, beside the run log) or loads,
// with a bounded memory peak; memory goes back after a refused file; a termination request ends
// the program while it reads a file or asks about one, and after the close-time save of the
// largest project that loads. (How long each took is logged.)
#include "cprojectfile.h"
#include "cprojectparser.h"
#include "mainwindow.h"
#include "programprocess.h"
#include "pubactions.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>

namespace {

constexpr qint64 kPeakLimitKb = 300 * 1024;
// What a refused file may leave behind: the program's own size and some.
constexpr qint64 kAfterRefusalKb = 160 * 1024;
constexpr int kOutcomeMs = 60000;
// A hang check: the end, the close-time save of the largest project included, takes a few
// seconds (the time is logged), many more on a busy machine.
constexpr int kEndMs = 60000;

// A form of a kind the program does not know, as a file holds it and as a save writes it back.
const QByteArray kUnknownForm = "<form type=\"99\" title=\"later\"><part x=\"1\"/></form>";
const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<orvane appVersion=\"v1.5.0\">\n";

// Value window rows with descriptions of the given length.
QByteArray ValueRows(int rows, int descLength)
{
    const QByteArray desc(descLength, 'd');
    QByteArray out;
    out.reserve(rows * (descLength + 40));
    for (int i = 0; i < rows; ++i)
        out += "<var name=\"g" + QByteArray::number(i) + "\" desc=\"" + desc + "\" interval=\"100\"/>\n";
    return out;
}

QByteArray ValueWindow(const QByteArray &rows)
{
    return "<form type=\"7\" title=\"数值0\" page=\"0\" visible=\"1\">\n" + rows + "</form>\n";
}

QByteArray Project(const QByteArray &forms, const QByteArray &params = QByteArray())
{
    return kHead + "<params>" + params + "</params>\n<forms>\n" + forms + "</forms>\n</orvane>\n";
}

// The program started on a project (or on none), its standard error collected and its peak
// memory sampled while the test waits on it.
class Program
{
public:
    explicit Program(const QString &root) : m_root(root)
    {
        m_process.setProcessEnvironment(IsolatedEnvironment(root));
        m_process.setWorkingDirectory(root);
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kEndMs);
        }
    }

    bool Start(const QStringList &arguments)
    {
        m_process.start(QStringLiteral(ORVANE_PROGRAM), arguments);
        return m_process.waitForStarted(kOutcomeMs);
    }

    // Waits until done() holds or the process ends; false on time-out.
    bool WaitFor(const std::function<bool()> &done, int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            Collect();
            if (done())
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(50);
        }
        return false;
    }
    bool WaitForLine(const QString &first, const QString &second, int ms = kOutcomeMs)
    {
        return WaitFor([&] { return !Line(first, second).isEmpty(); }, ms);
    }
    // The first line of standard error that holds both texts.
    QString Line(const QString &first, const QString &second) const
    {
        for (const QString &line : QString::fromLocal8Bit(m_errors).split(QLatin1Char('\n'))) {
            if (line.contains(first) && line.contains(second))
                return line;
        }
        return QString();
    }

    // Asks the program to end as the system does; its exit code, -1 when it did not end in
    // time or crashed.
    int Terminate(qint64 *elapsedMs = nullptr)
    {
        Collect();
        QElapsedTimer timer;
        timer.start();
        ::kill(pid_t(m_process.processId()), SIGTERM);
        WaitFor([] { return false; }, kEndMs);
        if (elapsedMs)
            *elapsedMs = timer.elapsed();
        if (m_process.state() != QProcess::NotRunning || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }

    // A second start of the program on path, which hands it over to this one and ends; its exit
    // code, -1 when it did not end in time or crashed. What it printed goes to output.
    int HandOver(const QString &path, QString &output)
    {
        QProcess second;
        second.setProcessEnvironment(m_process.processEnvironment());
        second.setWorkingDirectory(m_root);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(QStringLiteral(ORVANE_PROGRAM), {path});
        const bool ended = second.waitForFinished(kOutcomeMs);
        if (!ended) {
            second.kill();
            second.waitForFinished(kEndMs);
        }
        output = QStringLiteral("second start%1, exit status %2 code %3, printed:\n%4")
                     .arg(ended ? QString() : QStringLiteral(" still running after %1 ms").arg(kOutcomeMs))
                     .arg(second.exitStatus())
                     .arg(second.exitCode())
                     .arg(QString::fromLocal8Bit(second.readAll().right(4000)));
        if (!ended || second.exitStatus() != QProcess::NormalExit)
            return -1;
        return second.exitCode();
    }

    void Signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    qint64 PeakKb() const { return m_peakKb; }
    qint64 ResidentKb() const { return ProcessMemoryKb(m_process.processId(), "VmRSS"); }
    QString Errors() const { return QString::fromLocal8Bit(m_errors.right(2000)); }

private:
    void Collect()
    {
        m_errors += m_process.readAllStandardError();
        if (m_process.state() == QProcess::Running)
            m_peakKb = qMax(m_peakKb, ProcessMemoryKb(m_process.processId(), "VmHWM"));
    }

    QString m_root;
    QProcess m_process;
    QByteArray m_errors;
    qint64 m_peakKb = 0;
};

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestProjectStart : public QObject
{
    Q_OBJECT

private slots:
    void hostileFilesAreRefusedOrLoad_data();
    void hostileFilesAreRefusedOrLoad();
    void terminationWhileReadingEndsTheProgram();
    void terminationDuringAStartQuestionEndsTheProgram();
};

void TestProjectStart::hostileFilesAreRefusedOrLoad_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("loads");
    // A part of the line the program writes for the file: the reason or a warning.
    QTest::addColumn<QString>("outcome");
    // A part of the file the close-time save leaves (only for files that load).
    QTest::addColumn<QByteArray>("saved");
    // Given at the start, or handed by a second start to the program that runs.
    QTest::addColumn<bool>("handedOver");
    // The program's own save would hold more than it opens: the file stays as it was, the
    // project goes to a recovery file, and the program ends saying it did not save.
    QTest::addColumn<bool>("recovered");

    struct Case
    {
        const char *name;
        QByteArray text;
        bool loads;
        QString outcome;
        QByteArray saved;
        bool recovered = false;
    };
    QList<Case> cases;
    const QByteArray unknownForm = kUnknownForm + '\n';
    cases.append({"attribute of 40 MB", Project(ValueWindow(ValueRows(1, 40 << 20))), false,
                  QStringLiteral("窗口 1 \"数值0\" var 的属性 desc 超过 %1 字节").arg(CProjectParser::MAX_TOKEN_BYTES),
                  QByteArray()});
    cases.append({"100 descriptions of 600 KB", Project(ValueWindow(ValueRows(100, 600 << 10))), false,
                  QStringLiteral("窗口 1 \"数值0\" var 的属性 desc"), QByteArray()});
    // Rows as long as allowed, 60 MB of them: beyond the text a project may hold.
    cases.append({"60 MB of long rows", Project(ValueWindow(ValueRows(3900, CProjectParser::MAX_TEXT_LENGTH - 100))),
                  false, QStringLiteral("文字超过 %1 个字符").arg(CProjectParser::MAX_TEXT_TOTAL), QByteArray()});
    cases.append({"cut short", Project(ValueWindow(ValueRows(100, 100))).left(5000), false,
                  QStringLiteral("打开工程文件失败"), QByteArray()});
    cases.append({"another XML document",
                  QByteArray("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><forms/></svg>\n"), false,
                  QStringLiteral("不是工程文件"), QByteArray()});
    cases.append({"binary", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10).repeated(1000), false,
                  QStringLiteral("line=1"), QByteArray()});
    cases.append({"numbers out of range",
                  Project(ValueWindow("<var name=\"g\" interval=\"-5\"/>\n"),
                          "<param name=\"uiInterval\" value=\"0\"/><param name=\"remotePort\" value=\"100000000000000000000\"/>"),
                  true, QStringLiteral("params uiInterval: attribute value \"0\""),
                  QByteArray("<param name=\"uiInterval\" value=\"20\"/>")});
    cases.append({"forms of unknown kinds", Project(ValueWindow(QByteArray()) + unknownForm), true,
                  QStringLiteral("unknown window kind \"99\" kept"),
                  kUnknownForm});
    // As many rows as a file may hold, in one value window: the save adds the program's own
    // forms and settings, which takes it beyond the elements a file may hold.
    QByteArray manyRows;
    for (int i = 0; i < CProjectParser::MAX_ELEMENTS - 10; ++i)
        manyRows += "<var name=\"g" + QByteArray::number(i) + "\" desc=\"d\" interval=\"100\"/>\n";
    cases.append({"50000 value rows", Project(ValueWindow(manyRows) + unknownForm), true,
                  QStringLiteral("unknown window kind"), QByteArray("<var name=\"g49989\""), true});
    cases.append({"a plot of 50000 curves",
                  Project("<form type=\"8\" title=\"曲线0\">"
                          + QByteArray("<var name=\"g\"/>\n").repeated(CProjectParser::MAX_ELEMENTS - 10) + "</form>"),
                  false, QStringLiteral("窗口 1 \"曲线0\" 有 49990 项"), QByteArray()});
    // The most a file may hold of the largest attributes, and a form that names itself.
    cases.append({"largest that loads",
                  Project(ValueWindow(ValueRows(CProjectParser::MAX_TEXT_TOTAL / CProjectParser::MAX_TEXT_LENGTH - 20,
                                                CProjectParser::MAX_TEXT_LENGTH))
                          + unknownForm),
                  true, QStringLiteral("unknown window kind"), QByteArray("title=\"数值0\"")});

    for (const Case &c : cases) {
        for (const bool handedOver : {false, true}) {
            QTest::addRow("%s, %s", c.name, handedOver ? "handed over" : "at start")
                << c.text << c.loads << c.outcome << c.saved << handedOver << c.recovered;
        }
    }
}

void TestProjectStart::hostileFilesAreRefusedOrLoad()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, loads);
    QFETCH(QString, outcome);
    QFETCH(QByteArray, saved);
    QFETCH(bool, handedOver);
    QFETCH(bool, recovered);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString path = root.filePath(QStringLiteral("hostile.orvane"));
    QVERIFY(WriteFile(path, text));
    const QByteArray original = loads ? text : QByteArray();
    text.clear();
    text.squeeze();

    Program program(root.path());
    QElapsedTimer timer;
    if (handedOver) {
        // The running program has a project of its own, which a refused file leaves open.
        const QString own = root.filePath(QStringLiteral("own.orvane"));
        QVERIFY(WriteFile(own, Project(ValueWindow(QByteArray()))));
        QVERIFY(program.Start({own}));
        QVERIFY2(program.WaitFor([&] { return FirstRecent(root.path()) == own; }, kOutcomeMs), qPrintable(program.Errors()));
        timer.start();
        QString second;
        const int status = program.HandOver(path, second);
        QVERIFY2(status == 0, qPrintable(second + QStringLiteral("\nthe first start printed:\n") + program.Errors()));
    } else {
        QVERIFY(program.Start({path}));
        timer.start();
    }
    QVERIFY2(program.WaitForLine(QStringLiteral("MainWindow::LoadProj"), outcome), qPrintable(program.Errors()));
    const qint64 outcomeMs = timer.elapsed();
    const QString line = program.Line(QStringLiteral("MainWindow::LoadProj"), outcome);
    QVERIFY2(line.contains(path), qPrintable(line));
    if (!loads) {
        // Memory goes back once the file is refused.
        qint64 resident = 0;
        program.WaitFor([&] { return (resident = program.ResidentKb()) < kAfterRefusalKb; }, kOutcomeMs);
        QVERIFY2(resident < kAfterRefusalKb, qPrintable(QStringLiteral("%1 kB resident after the refusal").arg(resident)));
    }
    qint64 endMs = 0;
    QCOMPARE(program.Terminate(&endMs), recovered ? int(MainWindow::EXIT_NOT_SAVED) : 0);
    qInfo("%s: outcome after %lld ms, ended %lld ms after the request, peak %lld kB", QTest::currentDataTag(),
          outcomeMs, endMs, program.PeakKb());
    QVERIFY2(program.PeakKb() > 0 && program.PeakKb() < kPeakLimitKb, qPrintable(QString::number(program.PeakKb())));
    if (recovered) {
        // Nothing is lost: the file is as it was, and the recovery file holds every row and the
        // form of unknown kind as it was read.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.readAll() == original, "the refused save changed the file");
        const QString folder = root.filePath(QStringLiteral("xdg_data_home/orvane/recovery"));
        const QStringList kept = QDir(folder).entryList({QStringLiteral("hostile-*.orvane")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QFile recovery(folder + QLatin1Char('/') + kept.first());
        QVERIFY(recovery.open(QIODevice::ReadOnly));
        const QByteArray recoveredText = recovery.readAll();
        QVERIFY2(recoveredText.contains(saved), "the recovery file holds the rows");
        QVERIFY2(recoveredText.contains(kUnknownForm), "the recovery file holds the form of unknown kind");
    } else if (loads) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY2(written != original && written.contains(saved), "the close-time save wrote the project");
    } else if (handedOver) {
        QCOMPARE(FirstRecent(root.path()), root.filePath(QStringLiteral("own.orvane")));
    }
}

void TestProjectStart::terminationWhileReadingEndsTheProgram()
{
    // A valid file that takes a while to read: 60 MB of comments.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString path = root.filePath(QStringLiteral("long.orvane"));
    const QByteArray comment = "<!--" + QByteArray((1 << 20) - 8, 'c') + "-->\n";
    const QByteArray text = Project(ValueWindow(comment.repeated(60)));
    QVERIFY(WriteFile(path, text));

    Program program(root.path());
    QVERIFY(program.Start({path}));
    // Held still once the file is in memory and being read; the request arrives meanwhile.
    QVERIFY2(program.WaitFor([&] { return program.ResidentKb() > 100 * 1024; }, kOutcomeMs), qPrintable(program.Errors()));
    program.Signal(SIGSTOP);
    program.Signal(SIGTERM);
    program.Signal(SIGCONT);
    qint64 endMs = 0;
    QCOMPARE(program.Terminate(&endMs), 0);
    qInfo("ended %lld ms after the request", endMs);
    QVERIFY2(!program.Line(QStringLiteral("MainWindow::LoadProj"), QStringLiteral("中止")).isEmpty(), qPrintable(program.Errors()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == text);
}

void TestProjectStart::terminationDuringAStartQuestionEndsTheProgram()
{
    // The most recent project is damaged: the start asks whether to drop it from the list.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString path = root.filePath(QStringLiteral("damaged.orvane"));
    QVERIFY(WriteFile(path, Project(ValueWindow(QByteArray())).left(60)));
    {
        // A first run makes the settings file; the list goes into it.
        Program first(root.path());
        QVERIFY(first.Start({}));
        QVERIFY2(first.WaitForLine(QStringLiteral("MainWindow::LoadProj"), QStringLiteral("template.orvane")),
                 qPrintable(first.Errors()));
        QCOMPARE(first.Terminate(), 0);
    }
    QDirIterator found(root.path(), {QStringLiteral("orvane.ini")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(found.hasNext());
    {
        CPubActions settings(false); // writes the file when it ends
        settings.WriteStringList(QStringLiteral("RECENT"), QStringLiteral("PROJECTS"), {path}, found.next());
    }

    Program program(root.path());
    QVERIFY(program.Start({}));
    // The line that comes right before the question.
    QVERIFY2(program.WaitForLine(QStringLiteral("配置加载失败: "), path), qPrintable(program.Errors()));
    qint64 endMs = 0;
    QCOMPARE(program.Terminate(&endMs), 0);
    qInfo("ended %lld ms after the request", endMs);
}

QTEST_GUILESS_MAIN(TestProjectStart)

#include "tst_projectstart.moc"
