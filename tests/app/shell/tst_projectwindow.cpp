// The project through the real main window: every window kind saved and loaded back, a bad
// file that leaves the open project alone, the save actions' outcomes, the recent list, the
// second instance's messages, the language switch and the file association.
#include "mainwindow.h"
#include "mainwindowfixture.h"

#include "apppaths.h"
#include "cfileassociation.h"
#include "cprojectfile.h"
#include "cprojectreader.h"
#include "cprojectwriter.h"
#include "crossingtype.h"
#include "formtype.h"
#include "projecttextdiff.h"
#include "frmcmd.h"
#include "frmmotor.h"
#include "frmtrigger.h"
#include "frmvarplot.h"
#include "frmvarset.h"
#include "frmvarview.h"
#include "frmwriter.h"
#include "pubactions.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The part of a project file that the windows, not the screen, decide. A row's address is
// looked up afresh in the debug information on every load, so it is left out.
QByteArray FormsOf(const QByteArray &text)
{
    return QString::fromUtf8(text.mid(text.indexOf("<forms>")))
        .remove(QRegularExpression(QStringLiteral(" addr=\"[^\"]*\"")))
        .toUtf8();
}

QStringList RecentList()
{
    CPubActions settings(false);
    return settings.GetStringList(QStringLiteral("RECENT"), QStringLiteral("PROJECTS"), QStringList(), GetIniFile());
}

QStringList Titles(const MainWindow *window)
{
    QStringList titles;
    for (const FrmVarView *view : window->GetViewForms())
        titles << view->windowTitle();
    for (const FrmVarPlot *plot : window->GetPlotForms())
        titles << plot->windowTitle();
    for (const FrmWriter *writer : window->GetWriterForms())
        titles << writer->windowTitle();
    return titles;
}

// A small project file of one value window with that title.
QString WriteProject(const QString &folder, const QString &name, const QString &valueTitle)
{
    ProjectData project;
    ProjectForm form;
    form.type = FORM_VALUE;
    form.title = valueTitle;
    form.page = 0;
    form.visible = true;
    project.forms << form;
    const QString path = folder + QLatin1Char('/') + name;
    return CProjectFile::Save(path, CProjectWriter::Write(project), nullptr) ? path : QString();
}

// Fills every kind of window the main window holds with rows and settings off the defaults.
void FillWindows(MainWindow *window)
{
    QVERIFY(window->NewProj());
    window->CreateDock(FORM_TRIGGER, QStringLiteral("触发0"), Qt::RightDockWidgetArea, 0);
    window->CreateDock(FORM_PARAMETER, QStringLiteral("参数0"), Qt::RightDockWidgetArea, 0);
    window->CreateDock(FORM_VALUE, QStringLiteral("数值1"), Qt::RightDockWidgetArea, 0);

    FrmVarView *view = window->GetViewForms().first();
    RttVarRow row;
    row.name = QStringLiteral("g_speed");
    row.desc = QStringLiteral("速度");
    row.unit = QStringLiteral("rpm");
    row.formula = QStringLiteral("x*2");
    view->AddVar(row);
    row.name = QStringLiteral("g_pos");
    row.desc = QStringLiteral("位置");
    view->AddVar(row);

    FrmVarPlot *plot = window->GetPlotForms().first();
    GraphParam graph;
    graph.xCount = 4321;
    graph.autoRange = false;
    graph.min = -7.5;
    graph.subCols = 2;
    plot->SetGraphParam(graph);
    XFilterParam filter;
    filter.filterType = 0;
    filter.refName = QStringLiteral("g_speed");
    filter.refValue = 3.5;
    plot->SetXFilterParam(filter);
    plot->AddGraph(QStringLiteral("g_speed"), QStringLiteral("g_speed"), 0, QStringLiteral("#ff0000"), 0);
    plot->AddGraph(QStringLiteral("g_pos"), QStringLiteral("g_pos"), 1, QStringLiteral("#0000ff"), 1);

    auto *trigger = qobject_cast<FrmTrigger *>(window->FindForm(FORM_TRIGGER, QStringLiteral("触发0")));
    QVERIFY(trigger);
    TriggerParam param;
    param.interval = 20;
    param.num = 300;
    TriggerCondition cond;
    cond.name = QStringLiteral("g_speed");
    cond.oper = CROSS_DOWN;
    cond.thres = 2.5;
    param.conds << cond;
    TriggerSampleVar sample;
    sample.name = QStringLiteral("g_pos");
    sample.color = QStringLiteral("#00ff00");
    param.vars << sample;
    trigger->SetTriggerConditions(param);

    FrmWriter *writer = window->GetWriterForms().first();
    QVERIFY(writer->AddVar(QStringLiteral("g_target"), QStringLiteral("目标"), -10, 10, 0.5, QStringLiteral("#123456")));

    ConsoleParam console;
    console.encode = QStringLiteral("UTF8");
    console.checkTStamp = true;
    window->GetFrmCmd()->SetConsoleParam(console);

    window->GetFrmMotor()->SetParamVar(QStringLiteral("g_speed"), QObject::tr("速度设定"), 0, 3000, 10);

    window->GetFrmVarSet()->AddVarItem(VarItemInfo::FromTexts(
        {QStringLiteral("g_custom"), QStringLiteral("自定义"), QStringLiteral("0x20000100"), QStringLiteral("4"),
         QStringLiteral("int"), QString(), QStringLiteral("0"), QString(), QString(), QString(), QString()}));
}

} // namespace

class TestProjectWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyWindowSurvivesSaveAndLoad();
    void badFileLeavesOpenProjectAlone();
    void firstSaveAsksForAName();
    void failedSavesAreReportedAndChangeNothing();
    void recentList();
    void recentEntryThatFailsIsOfferedForRemoval();
    void secondInstanceMessages();
    void englishProjectOpensInChinese();
    void loadedProjectDoesNotStartConsoleSyncByItself();
    void fileAssociationFiles();

private:
    QTemporaryDir m_dir;
};

void TestProjectWindow::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    QVERIFY(m_dir.isValid());
}

void TestProjectWindow::everyWindowSurvivesSaveAndLoad()
{
    MainWindowFixture fixture;
    FillWindows(fixture.window());
    const QString first = m_dir.filePath(QStringLiteral("round1.orvane"));
    const QString second = m_dir.filePath(QStringLiteral("round2.orvane"));
    QString error;
    QVERIFY2(fixture->SaveProj(first, &error), qPrintable(error));

    // Into a fresh window, as a start-up would open it.
    MainWindowFixture other;
    QVERIFY2(other->LoadProj(first, &error), qPrintable(error));
    QCOMPARE(other->GetProjPath(), first);
    QVERIFY2(other->SaveProj(second, &error), qPrintable(error));
    QVERIFY2(FirstDifference(FormsOf(FileBytes(second)), FormsOf(FileBytes(first))).isEmpty(),
             FirstDifference(FormsOf(FileBytes(second)), FormsOf(FileBytes(first))).constData());

    // Loading over an open project replaces its windows instead of adding to them.
    QVERIFY(other->LoadProj(second, &error));
    QCOMPARE(other->GetViewForms().size(), 2);
    QCOMPARE(other->GetViewForms().first()->windowTitle(), QStringLiteral("数值0"));
    QVERIFY(other->SaveProj(second, &error));
    QVERIFY2(FirstDifference(FormsOf(FileBytes(second)), FormsOf(FileBytes(first))).isEmpty(),
             FirstDifference(FormsOf(FileBytes(second)), FormsOf(FileBytes(first))).constData());

    ProjectData read;
    QVERIFY(CProjectReader::Read(FileBytes(second), GlobalParams(), read, &error));
    bool sawTrigger = false;
    for (const ProjectForm &form : read.forms) {
        if (form.type == FORM_TRIGGER) {
            sawTrigger = true;
            QCOMPARE(form.trigger.conds.size(), 1);
            QCOMPARE(form.trigger.conds.at(0).oper, int(CROSS_DOWN));
            QCOMPARE(form.trigger.num, 300);
        }
        if (form.type == FORM_CURVE) {
            QCOMPARE(form.curves.size(), 2);
            QCOMPARE(form.graph.xCount, 4321.0);
            QCOMPARE(form.filter.refValue, 3.5);
        }
    }
    QVERIFY(sawTrigger);
}

void TestProjectWindow::badFileLeavesOpenProjectAlone()
{
    MainWindowFixture fixture;
    const QString good = WriteProject(m_dir.path(), QStringLiteral("good.orvane"), QStringLiteral("好的"));
    QVERIFY(fixture->OpenProj(good));
    const QStringList before = Titles(fixture.window());
    QCOMPARE(before, QStringList{QStringLiteral("好的")});

    const QString bad = m_dir.filePath(QStringLiteral("bad.orvane"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<orvane><forms><form type=\"7\" title=\"坏\"></forms>");
    file.close();
    QString error;
    QVERIFY(!fixture->LoadProj(bad, &error));
    QVERIFY2(error.contains(QStringLiteral("line=1")), qPrintable(error));
    QVERIFY(!fixture->OpenProj(bad));
    QVERIFY(!fixture->LoadProj(m_dir.filePath(QStringLiteral("missing.orvane")), &error));
    QCOMPARE(fixture->GetProjPath(), good);
    QCOMPARE(Titles(fixture.window()), before);
    QCOMPARE(RecentList().value(0), good);
}

void TestProjectWindow::firstSaveAsksForAName()
{
    MainWindowFixture fixture;
    QVERIFY(fixture->NewProj());
    const QString chosen = m_dir.filePath(QStringLiteral("named"));
    fixture.prompter().AnswerFile(chosen);
    QVERIFY(fixture->SaveCurrentProj(true));
    QCOMPARE(fixture->GetProjPath(), chosen + QStringLiteral(".orvane"));
    QVERIFY(QFile::exists(chosen + QStringLiteral(".orvane")));
    QVERIFY(fixture->windowTitle().endsWith(chosen + QStringLiteral(".orvane")));
    QCOMPARE(RecentList().value(0), chosen + QStringLiteral(".orvane"));

    // Extensions: ".vytviewer" kept, ".ORVANE" is not ".orvane".
    fixture.prompter().AnswerFile(m_dir.filePath(QStringLiteral("old.vytviewer")));
    QCOMPARE(fixture->SaveProjAs(QString()), m_dir.filePath(QStringLiteral("old.vytviewer")));
    fixture.prompter().AnswerFile(m_dir.filePath(QStringLiteral("caps.ORVANE")));
    QCOMPARE(fixture->SaveProjAs(QString()), m_dir.filePath(QStringLiteral("caps.ORVANE.orvane")));
    fixture.prompter().AnswerCancel();
    QCOMPARE(fixture->SaveProjAs(QString()), QString());
}

void TestProjectWindow::failedSavesAreReportedAndChangeNothing()
{
    MainWindowFixture fixture;
    QVERIFY(fixture->NewProj());
    const QString title = fixture->windowTitle();
    const QStringList recent = RecentList();

    // A first save into a folder that cannot exist (its parent is a file).
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    fixture.prompter().AnswerFile(blocker + QStringLiteral("/p.orvane"));
    QVERIFY(!fixture->SaveCurrentProj(true));
    QCOMPARE(fixture->GetProjPath(), QString());
    QCOMPARE(fixture->windowTitle(), title);
    QCOMPARE(RecentList(), recent);
    QVERIFY2(fixture.prompter().Messages().join('\n').contains(QStringLiteral("配置保存失败-")),
             qPrintable(fixture.prompter().Messages().join('\n')));

    // A later save whose folder went away: reported as a failure, the old file stays.
    QTemporaryDir gone;
    const QString path = gone.filePath(QStringLiteral("p.orvane"));
    fixture.prompter().AnswerFile(path);
    QVERIFY(fixture->SaveCurrentProj(true));
    QVERIFY(gone.remove());
    const int shown = fixture.prompter().Messages().size();
    QVERIFY(!fixture->SaveCurrentProj(true));
    QCOMPARE(fixture.prompter().Messages().size(), shown + 1);
    QVERIFY(fixture.prompter().Messages().last().startsWith(QStringLiteral("配置保存失败-") + path));
    // The quiet save of the close reports nothing.
    QVERIFY(!fixture->SaveCurrentProj(false));
    QCOMPARE(fixture.prompter().Messages().size(), shown + 1);
}

void TestProjectWindow::recentList()
{
    MainWindowFixture fixture;
    QStringList paths;
    for (int i = 0; i < 11; ++i)
        paths << WriteProject(m_dir.path(), QStringLiteral("recent%1.orvane").arg(i), QStringLiteral("v%1").arg(i));
    for (int i = 0; i < 3; ++i)
        QVERIFY(fixture->OpenProj(paths.at(i)));
    QCOMPARE(RecentList(), (QStringList{paths.at(2), paths.at(1), paths.at(0)}));
    QVERIFY(fixture->OpenProj(paths.at(0)));
    QCOMPARE(RecentList(), (QStringList{paths.at(0), paths.at(2), paths.at(1)}));
    for (int i = 3; i < 11; ++i)
        QVERIFY(fixture->OpenProj(paths.at(i)));
    const QStringList list = RecentList();
    QCOMPARE(list.size(), 10);
    QCOMPARE(list.first(), paths.at(10));
    QVERIFY(!list.contains(paths.at(1))); // the oldest went
    const QList<QAction *> actions = fixture->RecentFileActions();
    QCOMPARE(actions.size(), 10);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("&1 ") + paths.at(10));
    QVERIFY(actions.at(9)->isVisible());

    // An entry opens its project and moves to the front.
    actions.at(4)->trigger();
    QCOMPARE(fixture->GetProjPath(), list.at(4));
    QCOMPARE(RecentList().first(), list.at(4));

    // An empty list hides every entry.
    CPubActions settings(false);
    settings.WriteStringList(QStringLiteral("RECENT"), QStringLiteral("PROJECTS"), QStringList(), GetIniFile());
    fixture->updateRecentFileActions();
    for (QAction *action : actions)
        QVERIFY(!action->isVisible());
}

void TestProjectWindow::recentEntryThatFailsIsOfferedForRemoval()
{
    MainWindowFixture fixture;
    const QString good = WriteProject(m_dir.path(), QStringLiteral("stays.orvane"), QStringLiteral("s"));
    const QString lost = WriteProject(m_dir.path(), QStringLiteral("lost.orvane"), QStringLiteral("l"));
    QVERIFY(fixture->OpenProj(good));
    QVERIFY(fixture->OpenProj(lost));
    QVERIFY(QFile::remove(lost));

    fixture.prompter().AnswerButton(QMessageBox::No);
    fixture->RecentFileActions().at(0)->trigger();
    QCOMPARE(fixture.prompter().Messages().last(), QStringLiteral("配置加载失败，是否从最近工程中删除?"));
    QCOMPARE(RecentList().first(), lost);

    fixture.prompter().AnswerButton(QMessageBox::Yes);
    fixture->RecentFileActions().at(0)->trigger();
    QCOMPARE(RecentList(), QStringList{good});
    QVERIFY(!fixture->RecentFileActions().at(1)->isVisible());
    QCOMPARE(fixture->GetProjPath(), lost); // the failed load changed nothing
}

void TestProjectWindow::secondInstanceMessages()
{
    MainWindowFixture fixture;
    const QString path = WriteProject(m_dir.path(), QStringLiteral("handed over.orvane"), QStringLiteral("h"));
    fixture->receiveMessage(0, "path=\"" + path.toUtf8() + '"');
    QCOMPARE(fixture->GetProjPath(), path);
    QCOMPARE(Titles(fixture.window()), QStringList{QStringLiteral("h")});

    // The same path again does not reload (a reload would rebuild the windows).
    FrmVarView *view = fixture->GetViewForms().first();
    fixture->receiveMessage(0, "path=" + path.toUtf8());
    QCOMPARE(fixture->GetViewForms().first(), view);
    // No "=": only the tip.
    fixture->receiveMessage(0, "nothing here");
    QCOMPARE(fixture->GetProjPath(), path);
    // "start=1" with a project and no target: a connect is tried (there is no target, so it
    // stays disconnected) and the window comes up.
    fixture->receiveMessage(0, "start=1");
    QVERIFY(!fixture->IsConnected());
    QVERIFY(fixture->isVisible());
}

void TestProjectWindow::englishProjectOpensInChinese()
{
    MainWindowFixture fixture;
    fixture->LoadLanguage(1);
    QCOMPARE(LimitStateText(CROSS_UP), QStringLiteral("Rising crossing"));
    FillWindows(fixture.window());
    auto *view = fixture->GetViewForms().first();
    view->SetHiddenColumns(QStringLiteral("2,4"));
    const QString hidden = view->GetHiddenColumns();
    const QString path = m_dir.filePath(QStringLiteral("english.orvane"));
    QString error;
    QVERIFY(fixture->SaveProj(path, &error));
    QVERIFY(FileBytes(path).contains("oper=\"Falling crossing\""));

    fixture->LoadLanguage(0);
    QCOMPARE(LimitStateText(CROSS_UP), QStringLiteral("正向越限"));
    QVERIFY2(fixture->LoadProj(path, &error), qPrintable(error));
    auto *trigger = qobject_cast<FrmTrigger *>(fixture->FindForm(FORM_TRIGGER, QStringLiteral("触发0")));
    QVERIFY(trigger);
    QCOMPARE(trigger->TriggerSettings().conds.value(0).oper, int(CROSS_DOWN));
    QCOMPARE(fixture->GetViewForms().first()->GetHiddenColumns(), hidden);
}

void TestProjectWindow::loadedProjectDoesNotStartConsoleSyncByItself()
{
    MainWindowFixture fixture;
    QTemporaryDir elsewhere;
    ProjectData project;
    ProjectForm console;
    console.type = FORM_RTT_TERMINAL;
    console.title = QStringLiteral("RTT命令行");
    console.console.sync2File = true;
    console.console.syncFilePath = elsewhere.filePath(QStringLiteral("mirror.txt"));
    project.forms << console;
    const QString path = m_dir.filePath(QStringLiteral("sync.orvane"));
    QVERIFY(CProjectFile::Save(path, CProjectWriter::Write(project), nullptr));

    fixture.prompter().AnswerButton(QMessageBox::No);
    QVERIFY(fixture->LoadProj(path));
    QCOMPARE(fixture.prompter().Pending(), 0); // the user was asked
    ConsoleParam param;
    fixture->GetFrmCmd()->GetConsoleParam(param);
    QVERIFY(!param.sync2File);
    QVERIFY(!QFile::exists(console.console.syncFilePath));
}

void TestProjectWindow::fileAssociationFiles()
{
    QTemporaryDir data;
    const QString program = QStringLiteral("/opt/my tools/orvane$1 \"x\"");
    QString error;
    QCOMPARE(CFileAssociation::Install(data.path(), data.path(), program, false, &error), CFileAssociation::Written);
    const QString desktopPath = data.filePath(QStringLiteral("applications/orvane.desktop"));
    const QString mimePath = data.filePath(QStringLiteral("mime/packages/orvane.xml"));
    const QByteArray desktop = FileBytes(desktopPath);
    QVERIFY(desktop.startsWith("[Desktop Entry]\n"));
    QVERIFY(desktop.contains("\nExec=\"/opt/my tools/orvane\\\\$1 \\\\\"x\\\\\"\" %f\n"));
    QVERIFY(desktop.contains("\nMimeType=application/x-orvane-project;\n"));
    QVERIFY(FileBytes(mimePath).contains("<glob pattern=\"*.orvane\"/>"));
    const QDateTime written = QFileInfo(desktopPath).lastModified();

    // The same association again writes nothing.
    QCOMPARE(CFileAssociation::Install(data.path(), data.path(), program, false, &error), CFileAssociation::Unchanged);
    QCOMPARE(QFileInfo(desktopPath).lastModified(), written);
    QCOMPARE(CFileAssociation::Install(data.path(), data.path(), QStringLiteral("/usr/bin/orvane"), false, &error),
             CFileAssociation::Written);

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        QProcess check;
        check.start(validator, {desktopPath});
        QVERIFY(check.waitForFinished(30000));
        QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
    }
    const QString mimeDb = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (!mimeDb.isEmpty()) {
        QProcess update;
        update.start(mimeDb, {data.filePath(QStringLiteral("mime"))});
        QVERIFY(update.waitForFinished(60000));
        QCOMPARE(update.exitCode(), 0);
        QVERIFY(FileBytes(data.filePath(QStringLiteral("mime/globs2"))).contains("application/x-orvane-project:*.orvane"));
    }

    // A data folder that cannot be created is a failure, not a crash.
    QCOMPARE(CFileAssociation::Install(desktopPath, desktopPath, program, false, &error), CFileAssociation::Failed);
    QVERIFY(!error.isEmpty());
}

QTEST_MAIN(TestProjectWindow)
#include "tst_projectwindow.moc"
