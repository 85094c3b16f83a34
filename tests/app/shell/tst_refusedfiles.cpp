// Files the program refuses, through the real main window: a project that does not load shows
// its reason in a box and the run log on every way it is opened, and a named pipe (or anything
// else that is not a regular file) is refused at every opening point at once, with a text that
// says what it is, instead of blocking for ever in open(), also when the path turns into one
// between a look at it and its opening. The exports refuse to write onto what is not a
// file, saying why.
#include "mainwindow.h"
#include "mainwindowfixture.h"

#include "apppaths.h"
#include "cflowmodel.h"
#include "cplotcsv.h"
#include "frmcmd.h"
#include "frmlog.h"
#include "frmvarmap.h"
#include "frmvarplot.h"
#include "frmvarset.h"
#include "functool.h"
#include "fifoguard.h"
#include "pubactions.h"
#include "sdevice.h"
#include "treevarset.h"
#include "valueproject.h"
#include "varitem.h"
#include "varplotkit.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A blocked open() is let go after this; everything here must be refused well before.
constexpr int kGraceMs = 5000;
constexpr int kPromptMs = 2000;
const QString kPipe = QStringLiteral("命名管道");

enum Entry { StartArgument, LastProject, HandOver, OpenMenu, RecentEntry };

QString RunLog(const MainWindow *window)
{
    return window->GetFrmLog()->View()->toPlainText();
}

void SetRecent(const QString &path)
{
    CPubActions settings(false);
    settings.WriteStringList(QStringLiteral("RECENT"), QStringLiteral("PROJECTS"), {path}, GetIniFile());
}

} // namespace

class TestRefusedFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedProjectShowsItsReason_data();
    void refusedProjectShowsItsReason();
    void namedPipeRefusedAtEachOpeningPoint_data();
    void namedPipeRefusedAtEachOpeningPoint();
    void pathSwappedWithNamedPipeNeverBlocks();
    void exportOntoWhatIsNotAFile_data();
    void exportOntoWhatIsNotAFile();

private:
    QTemporaryDir m_dir;
};

void TestRefusedFiles::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    QVERIFY(m_dir.isValid());
    // A writer that a guard lets through must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
}

void TestRefusedFiles::refusedProjectShowsItsReason_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("kind");
    const QList<QPair<const char *, Entry>> entries{{"start-up argument", StartArgument},
                                                    {"last project at start-up", LastProject},
                                                    {"hand-over", HandOver},
                                                    {"open menu", OpenMenu},
                                                    {"recent list", RecentEntry}};
    for (const auto &entry : entries) {
        for (const char *kind : {"named pipe", "damaged"})
            QTest::addRow("%s, %s", entry.first, kind) << int(entry.second) << QString::fromLatin1(kind);
    }
}

void TestRefusedFiles::refusedProjectShowsItsReason()
{
    QFETCH(int, entry);
    QFETCH(QString, kind);
    MainWindowFixture fixture;
    fixture.InstallMessageHandler();
    const QString path = m_dir.filePath(QStringLiteral("refused %1.orvane").arg(QTest::currentDataTag()));
    std::unique_ptr<FifoGuard> pipe;
    QString reason;
    if (kind == QLatin1String("named pipe")) {
        pipe.reset(new FifoGuard(path, kGraceMs));
        QVERIFY(pipe->made());
        reason = kPipe;
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<orvane><forms><form type=\"7\" title=\"坏\"></forms>");
        file.close();
        QVERIFY(!fixture->LoadProj(path, &reason));
        QVERIFY(!reason.isEmpty());
    }

    QElapsedTimer clock;
    clock.start();
    switch (Entry(entry)) {
    case StartArgument:
        QVERIFY(!fixture->OpenProj(path));
        break;
    case LastProject:
        SetRecent(path);
        fixture->updateRecentFileActions();
        fixture.prompter().AnswerButton(QMessageBox::No); // keep it in the list
        QVERIFY(!fixture->OpenLastProj());
        break;
    case HandOver:
        fixture->receiveMessage(0, "path=\"" + path.toUtf8() + '"');
        break;
    case OpenMenu:
        fixture.prompter().AnswerFile(path);
        fixture->findChild<QAction *>(QStringLiteral("actionopen"))->trigger();
        break;
    case RecentEntry:
        SetRecent(path);
        fixture->updateRecentFileActions();
        fixture.prompter().AnswerButton(QMessageBox::No);
        fixture->RecentFileActions().at(0)->trigger();
        break;
    }
    QVERIFY2(clock.elapsed() < kPromptMs, qPrintable(QString::number(clock.elapsed())));

    const QStringList boxes = fixture.prompter().Messages();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains(path) && boxes.first().contains(reason), qPrintable(boxes.first()));
    QTRY_VERIFY2(RunLog(fixture.window()).contains(reason), qPrintable(RunLog(fixture.window())));
    QCOMPARE(fixture.prompter().Pending(), 0);
    QCOMPARE(fixture->GetProjPath(), QString());
}

void TestRefusedFiles::namedPipeRefusedAtEachOpeningPoint_data()
{
    QTest::addColumn<QString>("point");
    for (const char *point : {"model file", "register description", "ticket", "custom variable import",
                              "curve import", "console sync file"})
        QTest::newRow(point) << QString::fromLatin1(point);
}

void TestRefusedFiles::namedPipeRefusedAtEachOpeningPoint()
{
    QFETCH(QString, point);
    MainWindowFixture fixture;
    fixture.InstallMessageHandler();
    FifoGuard pipe(m_dir.filePath(QStringLiteral("pipe %1").arg(point)), kGraceMs);
    QVERIFY(pipe.made());

    QElapsedTimer clock;
    clock.start();
    QString reason;
    if (point == QLatin1String("model file")) {
        fixture->GetFrmVarMap()->SetPathText(pipe.path());
        fixture->GetFrmVarMap()->ReloadModelFile();
        reason = fixture->GetFrmVarMap()->LastError();
    } else if (point == QLatin1String("register description")) {
        SDevice device;
        QVERIFY(!device.LoadSvd(pipe.path(), &reason));
    } else if (point == QLatin1String("ticket")) {
        SeqTicket ticket;
        QVERIFY(!CFlowModel::ReadTicketFile(&ticket, pipe.path()));
    } else if (point == QLatin1String("custom variable import")) {
        QVERIFY(!fixture->GetFrmVarSet()->Tree()->ImportVars(pipe.path()));
    } else if (point == QLatin1String("curve import")) {
        QList<CPlotData> curves;
        QVERIFY(!CPlotCsv::ReadFile(pipe.path(), curves, reason));
    } else {
        // The user names the file and switches the sync on; the file opens on the writer's thread.
        FrmCmd *console = fixture->GetFrmCmd();
        console->findChild<QLineEdit *>(QStringLiteral("editSyncFile"))->setText(pipe.path());
        console->findChild<QCheckBox *>(QStringLiteral("checkSync2File"))->setChecked(true);
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.prompter().Messages().isEmpty(), kPromptMs);
        reason = fixture.prompter().Messages().first();
    }
    QVERIFY2(clock.elapsed() < kPromptMs, qPrintable(QString::number(clock.elapsed())));
    if (reason.isEmpty()) {
        // Refused with a line in the run log.
        QTRY_VERIFY_WITH_TIMEOUT(RunLog(fixture.window()).contains(kPipe), kPromptMs);
        reason = RunLog(fixture.window());
    }
    QVERIFY2(reason.contains(kPipe) && reason.contains(pipe.path()), qPrintable(reason));
}

void TestRefusedFiles::pathSwappedWithNamedPipeNeverBlocks()
{
    MainWindowFixture fixture;
    const QString path = WriteValueProject(m_dir.filePath(QStringLiteral("swapped.orvane")), QStringLiteral("换"));
    QVERIFY(!path.isEmpty());
    const QString other = m_dir.filePath(QStringLiteral("swapped pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(other).constData(), 0600), 0);

    // Another process exchanges the project and a named pipe without pause, while the window
    // opens the project again and again. Were an open to block, a rescuer lets it go after a
    // while (opening the pipe's other end, wherever it is), and that load counts as blocked.
    std::atomic<bool> stop{false};
    std::atomic<qint64> loadStarted{0};
    std::atomic<int> rescues{0};
    QElapsedTimer clock;
    clock.start();
    std::thread swapper([&] {
        const QByteArray a = QFile::encodeName(path);
        const QByteArray b = QFile::encodeName(other);
        while (!stop) {
            ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE);
            if (clock.elapsed() - loadStarted > kGraceMs) {
                for (const QByteArray &name : {a, b}) {
                    const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        ::close(fd);
                        ++rescues;
                    }
                }
            }
        }
    });
    struct Joiner
    {
        std::atomic<bool> &stop;
        std::thread &thread;
        ~Joiner()
        {
            stop = true;
            thread.join();
        }
    } joiner{stop, swapper};

    int loaded = 0;
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        loadStarted = clock.elapsed();
        QString error;
        if (fixture->LoadProj(path, &error))
            ++loaded;
        else if (error.contains(kPipe))
            ++refused;
        QCOMPARE(rescues.load(), 0);
    }
    // Both kinds were met: the race ran.
    QVERIFY2(loaded > 0 && refused > 0, qPrintable(QStringLiteral("%1 loaded, %2 refused").arg(loaded).arg(refused)));
}

void TestRefusedFiles::exportOntoWhatIsNotAFile_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("target");
    for (const char *writer : {"custom variables", "console", "curve data"}) {
        for (const char *target : {"link to /dev/null", "named pipe"})
            QTest::addRow("%s onto a %s", writer, target) << QString::fromLatin1(writer) << QString::fromLatin1(target);
    }
}

void TestRefusedFiles::exportOntoWhatIsNotAFile()
{
    // The user chose a path that is not a file: the export says why and leaves it as it was.
    QFETCH(QString, writer);
    QFETCH(QString, target);
    MainWindowFixture fixture;
    const QString path = m_dir.filePath(QString(QStringLiteral("export %1 %2.csv").arg(writer, target)).replace(QLatin1Char('/'), QLatin1Char('_')));
    QFile::remove(path);
    mode_t kind;
    if (target == QLatin1String("named pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        kind = S_IFIFO;
    } else {
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
        kind = S_IFLNK;
    }
    fixture.prompter().AnswerFile(path);
    QElapsedTimer clock;
    clock.start();
    if (writer == QLatin1String("custom variables")) {
        fixture->GetFrmVarSet()->AddVarItem(VarItemInfo::FromTexts({QStringLiteral("g_x"), QStringLiteral("x")}));
        fixture->GetFrmVarSet()->Tree()->slotExport();
    } else if (writer == QLatin1String("console")) {
        fixture->GetFrmCmd()->ExportOutput();
    } else {
        QVERIFY(!fixture->GetPlotForms().isEmpty() || fixture->NewProj());
        QVERIFY(!fixture->GetPlotForms().isEmpty());
        fixture->GetPlotForms().first()->GetPlot()->ExportData();
    }
    QVERIFY2(clock.elapsed() < kPromptMs, qPrintable(QString::number(clock.elapsed())));
    const QStringList boxes = fixture.prompter().Messages();
    QCOMPARE(boxes.size(), 1);
    const QString said = FuncTool::FileKindText(target == QLatin1String("named pipe") ? S_IFIFO : S_IFCHR);
    QVERIFY2(boxes.first().contains(said) && boxes.first().contains(path), qPrintable(boxes.first()));
    struct stat info = {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(info.st_mode & S_IFMT, kind);
    QCOMPARE(::stat("/dev/null", &info), 0);
    QVERIFY(S_ISCHR(info.st_mode));
}

QTEST_MAIN(TestRefusedFiles)
#include "tst_refusedfiles.moc"
