// The user's work through the real main window: a save that fails when the program closes is
// never silent (the user chooses save as, close without saving or stay; without a user the
// project goes to a recovery file, named at the next start), opening another project (or
// closing the project) saves the current one first and asks when that fails, and a hand-over that arrives while such a
// question is open waits for the answer.
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "findchild.h"
#include "valueproject.h"

#include "apppaths.h"
#include "cprojectfile.h"
#include "cprojectrecovery.h"
#include "cprojectwriter.h"
#include "formtype.h"
#include "frmvarview.h"
#include "pubactions.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kNewTitle = QStringLiteral("新窗口");

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList ViewTitles(const MainWindow *window)
{
    QStringList titles;
    for (const FrmVarView *view : window->GetViewForms())
        titles << view->windowTitle();
    return titles;
}

// A project opened from its own folder and then changed (a new value window) that is not on
// disk yet; gone() takes the folder away, so that the next save of the project fails.
class ChangedProject
{
public:
    explicit ChangedProject(MainWindow *window)
    {
        m_path = WriteValueProject(m_dir.filePath(QStringLiteral("work/current.orvane")), QStringLiteral("旧窗口"));
        m_ok = !m_path.isEmpty() && window->OpenProj(m_path)
               && window->CreateDock(FORM_VALUE, kNewTitle, Qt::RightDockWidgetArea, 0);
    }
    bool ok() const { return m_ok; }
    QString path() const { return m_path; }
    bool saved() const { return FileBytes(m_path).contains(kNewTitle.toUtf8()); }
    bool gone() { return QDir(m_dir.filePath(QStringLiteral("work"))).removeRecursively(); }

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_ok = false;
};

enum Entry { OpenMenu, RecentList, NewProject, HandOver, CloseProject };

// Opens the other project the way the user or a second start does (or closes the project: no
// other is opened); the answer to the question
// after a failed save, when one is given, follows the choice of the file.
void OpenOther(MainWindowFixture &fixture, Entry entry, const QString &other, QMessageBox::StandardButton answer)
{
    if (entry == OpenMenu || entry == NewProject)
        fixture.prompter().AnswerFile(other);
    if (answer != QMessageBox::NoButton)
        fixture.prompter().AnswerButton(answer);
    switch (entry) {
    case OpenMenu:
        Child<QAction>(fixture.window(), "actionopen")->trigger();
        break;
    case RecentList: {
        CPubActions settings(false);
        settings.WriteStringList(QStringLiteral("RECENT"), QStringLiteral("PROJECTS"), {other}, GetIniFile());
        fixture->updateRecentFileActions();
        fixture->RecentFileActions().at(0)->trigger();
        break;
    }
    case NewProject:
        Child<QAction>(fixture.window(), "actionnew")->trigger();
        break;
    case HandOver:
        fixture->receiveMessage(0, "path=\"" + other.toUtf8() + '"');
        break;
    case CloseProject:
        Child<QAction>(fixture.window(), "actionclose")->trigger();
        break;
    }
}

} // namespace

class TestUnsavedWork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void closeWithFailedSave_data();
    void closeWithFailedSave();
    void closeWithoutUserKeepsRecoveryFile();
    void terminationWhileUserIsAsked_data();
    void terminationWhileUserIsAsked();
    void openingAnotherSavesFirst_data();
    void openingAnotherSavesFirst();
    void handOverWaitsForOpenQuestion();

private:
    QTemporaryDir m_dir;
};

void TestUnsavedWork::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    QVERIFY(m_dir.isValid());
}

void TestUnsavedWork::closeWithFailedSave_data()
{
    QTest::addColumn<QList<int>>("answers"); // the buttons pressed at the save question, in turn
    QTest::addColumn<QString>("saveAs");     // the name given to save as ("" none, "!" one that fails)
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("savedAs");
    QTest::newRow("save as") << QList<int>{QMessageBox::Save} << QStringLiteral("elsewhere") << true << true;
    QTest::newRow("close without saving") << QList<int>{QMessageBox::Discard} << QString() << true << false;
    QTest::newRow("stay") << QList<int>{QMessageBox::Cancel} << QString() << false << false;
    QTest::newRow("save as fails, then stay")
        << QList<int>{QMessageBox::Save, QMessageBox::Cancel} << QStringLiteral("!") << false << false;
}

void TestUnsavedWork::closeWithFailedSave()
{
    QFETCH(QList<int>, answers);
    QFETCH(QString, saveAs);
    QFETCH(bool, closes);
    QFETCH(bool, savedAs);
    MainWindowFixture fixture;
    ChangedProject project(fixture.window());
    QVERIFY(project.ok());
    QVERIFY(project.gone());

    const QString elsewhere = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    QFile(blocker).open(QIODevice::WriteOnly);
    fixture.prompter().AnswerButton(QMessageBox::Yes); // 确认退出程序?
    for (int answer : answers) {
        fixture.prompter().AnswerButton(QMessageBox::StandardButton(answer));
        if (answer == QMessageBox::Save)
            fixture.prompter().AnswerFile(saveAs == QLatin1String("!") ? blocker + QStringLiteral("/x.orvane") : elsewhere);
    }
    Child<QAction>(fixture.window(), "actionexit")->trigger();

    const QStringList messages = fixture.prompter().Messages();
    QVERIFY2(messages.size() == 1 + answers.size(), qPrintable(messages.join("\n---\n")));
    // The question names the project and why its save failed.
    QVERIFY2(messages.at(1).startsWith(QStringLiteral("配置保存失败-") + project.path())
                 && messages.at(1).contains(QStringLiteral("work")),
             qPrintable(messages.at(1)));
    if (saveAs == QLatin1String("!"))
        QVERIFY2(messages.at(2).contains(blocker), qPrintable(messages.at(2)));
    QCOMPARE(fixture.prompter().Pending(), 0);
    QCOMPARE(fixture.prompter().unscripted, 0);
    QCOMPARE(fixture->IsClosed(), closes);
    QCOMPARE(fixture->ExitCode(), 0);
    if (savedAs) {
        const QString name = elsewhere + QStringLiteral(".orvane");
        QVERIFY(FileBytes(name).contains(kNewTitle.toUtf8()));
        QCOMPARE(fixture->GetProjPath(), name);
    }
    if (!closes) {
        // The window goes on working with the project as it was.
        QCOMPARE(fixture->GetProjPath(), project.path());
        QCOMPARE(ViewTitles(fixture.window()), (QStringList{QStringLiteral("旧窗口"), kNewTitle}));
        QVERIFY(fixture->IsCheckTimerRunning());
        QVERIFY(fixture->GetAnaThread()->isRunning());
    }
}

void TestUnsavedWork::closeWithoutUserKeepsRecoveryFile()
{
    QDir(CProjectRecovery::Folder()).removeRecursively();
    QString recovery;
    {
        MainWindowFixture fixture;
        fixture.InstallMessageHandler();
        ChangedProject project(fixture.window());
        QVERIFY(project.ok());
        QVERIFY(project.gone());
        fixture->SystemCloseRequest();
        QVERIFY(fixture->IsClosed());
        QCOMPARE(fixture->ExitCode(), int(MainWindow::EXIT_NOT_SAVED));
        QVERIFY(fixture.prompter().asked.isEmpty());

        const QStringList files = QDir(CProjectRecovery::Folder()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        recovery = CProjectRecovery::Folder() + files.first();
        QVERIFY2(recovery.contains(QStringLiteral("current-")), qPrintable(recovery));
        QVERIFY(FileBytes(recovery).contains(kNewTitle.toUtf8()));
        QCOMPARE(QFile::permissions(recovery) & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(QFile::permissions(CProjectRecovery::Folder()) & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                 QFile::Permissions());
    }

    // The next start names it once, in a box and the run log.
    MainWindowFixture next;
    next->AnnounceRecoveryFiles();
    QCOMPARE(next.prompter().Messages().size(), 1);
    QVERIFY2(next.prompter().Messages().first().contains(recovery), qPrintable(next.prompter().Messages().first()));
    next->AnnounceRecoveryFiles();
    QCOMPARE(next.prompter().Messages().size(), 1);
}

void TestUnsavedWork::terminationWhileUserIsAsked_data()
{
    // The user's close is asking; a termination request arrives while the question is up and
    // the question ends unanswered (its escape button).
    QTest::addColumn<int>("atQuestion"); // 0 确认退出程序?, 1 the question after the failed save
    QTest::newRow("confirm exit") << 0;
    QTest::newRow("failed save") << 1;
}

void TestUnsavedWork::terminationWhileUserIsAsked()
{
    QFETCH(int, atQuestion);
    QDir(CProjectRecovery::Folder()).removeRecursively();
    MainWindowFixture fixture;
    ChangedProject project(fixture.window());
    QVERIFY(project.ok());
    QVERIFY(project.gone());

    const auto terminate = [&] { fixture->SystemCloseRequest(); };
    if (atQuestion == 0) {
        fixture.prompter().AnswerButton(QMessageBox::No, terminate);
    } else {
        fixture.prompter().AnswerButton(QMessageBox::Yes);
        fixture.prompter().AnswerButton(QMessageBox::Cancel, terminate);
    }
    Child<QAction>(fixture.window(), "actionexit")->trigger();

    // Nothing more is asked; the project is kept in a recovery file and the status says so.
    QCOMPARE(fixture.prompter().Messages().size(), atQuestion + 1);
    QCOMPARE(fixture.prompter().Pending(), 0);
    QVERIFY(fixture->IsClosed());
    QCOMPARE(fixture->ExitCode(), int(MainWindow::EXIT_NOT_SAVED));
    const QStringList files = QDir(CProjectRecovery::Folder()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY(FileBytes(CProjectRecovery::Folder() + files.first()).contains(kNewTitle.toUtf8()));
}

void TestUnsavedWork::openingAnotherSavesFirst_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<int>("answer"); // at the question after a failed save
    const QList<QPair<const char *, Entry>> entries{
        {"open menu", OpenMenu}, {"recent list", RecentList}, {"new", NewProject}, {"hand-over", HandOver},
        {"close project", CloseProject}};
    for (const auto &entry : entries) {
        QTest::addRow("%s, saved", entry.first) << int(entry.second) << false << int(QMessageBox::NoButton);
        QTest::addRow("%s, save fails, go on", entry.first) << int(entry.second) << true << int(QMessageBox::Discard);
        QTest::addRow("%s, save fails, stay", entry.first) << int(entry.second) << true << int(QMessageBox::Cancel);
    }
}

void TestUnsavedWork::openingAnotherSavesFirst()
{
    QFETCH(int, entry);
    QFETCH(bool, saveFails);
    QFETCH(int, answer);
    MainWindowFixture fixture;
    ChangedProject project(fixture.window());
    QVERIFY(project.ok());
    static int row = 0;
    // Closing the project leaves none open.
    const QString other = entry == CloseProject ? QString()
                          : entry == NewProject
                              ? m_dir.filePath(QStringLiteral("new%1.orvane").arg(++row))
                              : WriteValueProject(m_dir.filePath(QStringLiteral("other.orvane")), QStringLiteral("其他"));
    if (saveFails)
        QVERIFY(project.gone());

    OpenOther(fixture, Entry(entry), other, QMessageBox::StandardButton(answer));

    QCOMPARE(fixture.prompter().Pending(), 0);
    if (!saveFails) {
        QVERIFY(project.saved());
        QVERIFY(fixture.prompter().Messages().isEmpty());
    } else {
        QCOMPARE(fixture.prompter().Messages().size(), 1);
        QVERIFY2(fixture.prompter().Messages().first().startsWith(QStringLiteral("配置保存失败-") + project.path()),
                 qPrintable(fixture.prompter().Messages().first()));
    }
    const bool opened = !saveFails || answer == QMessageBox::Discard;
    QCOMPARE(fixture->GetProjPath(), opened ? other : project.path());
    if (!opened)
        QCOMPARE(ViewTitles(fixture.window()), (QStringList{QStringLiteral("旧窗口"), kNewTitle}));
}

void TestUnsavedWork::handOverWaitsForOpenQuestion()
{
    MainWindowFixture fixture;
    ChangedProject project(fixture.window());
    QVERIFY(project.ok());
    const QString second = WriteValueProject(m_dir.filePath(QStringLiteral("second.orvane")), QStringLiteral("第二"));
    const QString third = WriteValueProject(m_dir.filePath(QStringLiteral("third.orvane")), QStringLiteral("第三"));
    QVERIFY(project.gone());

    // While the question about the failed save is open, another hand-over and a connect request
    // arrive: they wait, and run in their order once it is answered.
    QString pathWhileOpen;
    fixture.prompter().AnswerButton(QMessageBox::Discard, [&] {
        fixture->receiveMessage(0, "path=\"" + third.toUtf8() + '"');
        fixture->receiveMessage(0, "start=0");
        pathWhileOpen = fixture->GetProjPath();
    });
    fixture->receiveMessage(0, "path=\"" + second.toUtf8() + '"');
    QCOMPARE(pathWhileOpen, project.path());
    QTRY_COMPARE(fixture->GetProjPath(), third);
    QCOMPARE(ViewTitles(fixture.window()), QStringList{QStringLiteral("第三")});
    // The second project was saved before the third opened; only one question was asked.
    QVERIFY(FileBytes(second).contains("第二"));
    QCOMPARE(fixture.prompter().Messages().size(), 1);
    QTRY_VERIFY(fixture->isVisible()); // "start=0" raised the window
}

QTEST_MAIN(TestUnsavedWork)
#include "tst_unsavedwork.moc"
