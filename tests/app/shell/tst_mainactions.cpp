// The main window's menu and tool-bar actions on the real window: each action reaches its
// handler (what it asks first, a table), and the flows behind the actions: new and open
// project, the settings dialog with its timer restart and font, the buffer dialog without a
// target, the ticket entries of the sequence menu and the update check.
#include "functool.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"

#include "cflowmodel.h"
#include "cflowrunner.h"
#include "seqticket.h"
#include "frmtab.h"
#include "frmvarplot.h"
#include "globalparams.h"
#include "httpresponder.h"
#include "myflowdesign.h"
#include "traymessagedlg.h"
#include "varplotkit.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>

namespace {

QAction *Action(MainWindow *window, const char *name)
{
    QAction *action = window->findChild<QAction *>(QLatin1String(name));
    if (!action)
        qFatal("no action %s", name);
    return action;
}

void UncheckAllPages(MainWindow *window)
{
    FrmTab *tabs = window->GetFrmTab();
    for (int i = 0; i < tabs->count(); ++i)
        tabs->SetPageChecked(i, false);
}

} // namespace

class TestMainActions : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the desktop's viewer of local files.
    void openLocalFile(const QUrl &url) { m_opened << url; }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void actionsReachTheirHandlers_data();
    void actionsReachTheirHandlers();
    void manualOpensWithTheViewer_data();
    void manualOpensWithTheViewer();
    void newAndOpenProject();
    void closeActionClosesTheWindows();
    void settingsRestartTheUiTimer();
    void fontChoiceReachesThePlots();
    void bufferDialogWithoutTarget();
    void sequenceMenuNeedsAProject();
    void languageActionAsksAndSwitches();
    void ticketRunnerChoosesThroughThePrompter();
    void updateActionReports();

private:
    std::unique_ptr<MainWindowFixture> m_fixture;
    QList<QUrl> m_opened;
};

void TestMainActions::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    TrayMessageDlg::SetDuration(60000);
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openLocalFile");
}

void TestMainActions::init()
{
    // No link type: nothing here reaches for a probe.
    g_globalParams = GlobalParams();
    g_globalParams.linkType = 99;
    m_fixture = std::make_unique<MainWindowFixture>();
}

void TestMainActions::cleanup()
{
    m_fixture.reset();
    if (TrayMessageDlg *tip = TrayMessageDlg::Current())
        delete tip;
    g_globalParams = GlobalParams();
}

void TestMainActions::actionsReachTheirHandlers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("kind");   // FakePrompter::Kind, -1 for nothing asked, -2 for a tray tip
    QTest::addColumn<QString>("asked"); // dialog class, message text, file caption or input label

    const int dialog = FakePrompter::DialogKind, file = FakePrompter::FileKind;
    const int message = FakePrompter::MessageKind, text = FakePrompter::TextKind;
    QTest::newRow("skin") << "actionskin" << dialog << "skindlg";
    QTest::newRow("new") << "actionnew" << file << "新建配置文件";
    QTest::newRow("open") << "actionopen" << file << "打开配置文件";
    QTest::newRow("save without project") << "actionsave" << file << "选择配置保存的位置";
    QTest::newRow("save as") << "actionsaveas" << file << "选择配置保存的位置";
    QTest::newRow("settings") << "actionset" << dialog << "AppsetDlg";
    QTest::newRow("library") << "actionlibset" << dialog << "LibsetDlg";
    QTest::newRow("connection") << "actionconnset" << dialog << "ConnsetDlg";
    QTest::newRow("buffers") << "actionBuffer" << dialog << "BuffersetDlg";
    QTest::newRow("mcp") << "actionmcp" << dialog << "MCPSetDlg";
    QTest::newRow("sequence") << "actionseq" << int(FakePrompter::MenuKind) << "序列化编辑|序列化执行";
    QTest::newRow("language") << "actionlanguage" << text << "选择语言(Choose a language)";
    QTest::newRow("connect, no page checked") << "actionconnect" << message
                                              << "请至少勾选一个标签页，否则无数据刷新!";
    QTest::newRow("reset target without link") << "actionresettarget" << -2 << "请打开连接后，再执行复位操作!";
    QTest::newRow("value window") << "actionnewview" << text << "请输入数值窗口的名称：";
    QTest::newRow("curve window") << "actionnewplot" << text << "请输入曲线窗口的名称：";
    QTest::newRow("trigger window") << "actiontrigger" << text << "请输入Trigger窗口的名称：";
    QTest::newRow("recorder window") << "actionRecorder" << text << "请输入Recorder窗口的名称：";
    QTest::newRow("exit") << "actionexit" << message << "确认退出程序?";
    QTest::newRow("about") << "actionabout" << message << "orvane v1.5.0\n\nOrvane 开发团队 2025";
    QTest::newRow("run log") << "actionrttlog" << -1 << "";
    QTest::newRow("registers") << "actionregs" << -1 << "";
    QTest::newRow("history") << "actionnewhis" << -1 << "";
    QTest::newRow("typical") << "actiontypical" << -1 << "";
}

void TestMainActions::actionsReachTheirHandlers()
{
    QFETCH(QString, action);
    QFETCH(int, kind);
    MainWindow *window = m_fixture->window();
    UncheckAllPages(window);
    FakePrompter &prompter = m_fixture->prompter();
    Action(window, action.toLatin1().constData())->trigger();

    if (kind < 0) {
        QVERIFY(prompter.asked.isEmpty());
        if (kind == -2) {
            QTRY_VERIFY_WITH_TIMEOUT(TrayMessageDlg::Current(), 5000);
            QTEST(TrayMessageDlg::Current()->Text(), "asked");
        }
        return;
    }
    QVERIFY(!prompter.asked.isEmpty());
    const FakePrompter::Asked &first = prompter.asked.first();
    QCOMPARE(int(first.kind), kind);
    QTEST(kind == FakePrompter::MenuKind ? first.choices.join(QLatin1Char('|')) : first.text, "asked");
    // Nothing was connected or closed on the way.
    QVERIFY(!window->IsConnected());
    QVERIFY(!window->IsClosed());
}

void TestMainActions::manualOpensWithTheViewer_data()
{
    QTest::addColumn<bool>("shipped");
    QTest::newRow("manual beside the program") << true;
    QTest::newRow("no manual installed") << false;
}

// The manual lies beside the program's data folder; without one the user is told so.
void TestMainActions::manualOpensWithTheViewer()
{
    QFETCH(bool, shipped);
    QTemporaryDir install;
    QVERIFY(install.isValid());
    FuncTool::SetVYTDirOverride(install.filePath(QStringLiteral("vyt-data")));
    const QString manual = install.filePath(QStringLiteral("orvane使用说明.pdf"));
    if (shipped) {
        QFile file(manual);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    m_opened.clear();
    Action(m_fixture->window(), "actionusermanual")->trigger();
    FuncTool::SetVYTDirOverride(QString());
    if (shipped) {
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(manual)});
        QCOMPARE(m_fixture->prompter().Messages(), QStringList());
    } else {
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(m_fixture->prompter().Messages().size(), 1);
        QVERIFY2(m_fixture->prompter().Messages().first().contains(QDir::toNativeSeparators(manual)),
                 qPrintable(m_fixture->prompter().Messages().first()));
    }
}

void TestMainActions::newAndOpenProject()
{
    MainWindow *window = m_fixture->window();
    FakePrompter &prompter = m_fixture->prompter();
    const QString base = QDir(m_fixture->folder()).filePath(QStringLiteral("proj/first"));
    QDir().mkpath(QFileInfo(base).path());

    // The suffix is added, the project is saved at once and becomes the current one.
    prompter.AnswerFile(base);
    Action(window, "actionnew")->trigger();
    const QString path = base + QStringLiteral(".orvane");
    QCOMPARE(window->GetProjPath(), path);
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(window->windowTitle().contains(path));
    QCOMPARE(window->RecentFileActions().first()->data().toString(), path);
    QCOMPARE(prompter.Messages(), QStringList());

    // A file that is not a project does not load; the box names it and the reader's reason.
    const QString broken = QDir(m_fixture->folder()).filePath(QStringLiteral("broken.orvane"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a project");
    file.close();
    prompter.AnswerFile(broken);
    Action(window, "actionopen")->trigger();
    QCOMPARE(prompter.Messages().size(), 1);
    const QString refusal = prompter.Messages().first();
    QString reason;
    QVERIFY(!window->LoadProj(broken, &reason));
    QVERIFY2(refusal.startsWith(QStringLiteral("配置加载失败!")) && refusal.contains(broken) && !reason.isEmpty()
                 && refusal.contains(reason),
             qPrintable(refusal));
    QCOMPARE(window->GetProjPath(), path);

    // Cancelling the file dialog of a new project leaves the project open.
    Action(window, "actionnew")->trigger();
    QCOMPARE(window->GetProjPath(), path);

    // Another project, then the first one opened again.
    const QString second = QDir(m_fixture->folder()).filePath(QStringLiteral("proj/second.orvane"));
    prompter.AnswerFile(second);
    Action(window, "actionnew")->trigger();
    QCOMPARE(window->GetProjPath(), second);
    prompter.AnswerFile(path);
    Action(window, "actionopen")->trigger();
    QCOMPARE(window->GetProjPath(), path);
    QVERIFY(window->windowTitle().contains(path));
    QCOMPARE(window->RecentFileActions().first()->data().toString(), path);
}

void TestMainActions::closeActionClosesTheWindows()
{
    MainWindow *window = m_fixture->window();
    FakePrompter &prompter = m_fixture->prompter();
    prompter.AnswerText(QStringLiteral("speeds"));
    Action(window, "actionnewview")->trigger();
    QVERIFY(window->FindViewForm(QStringLiteral("speeds")));
    Action(window, "actionclose")->trigger();
    QVERIFY(!window->FindViewForm(QStringLiteral("speeds")));
    QVERIFY(window->GetProjPath().isEmpty());
}

void TestMainActions::settingsRestartTheUiTimer()
{
    MainWindow *window = m_fixture->window();
    FakePrompter &prompter = m_fixture->prompter();
    window->StartUiTimer();
    QVERIFY(window->IsUiTimerRunning());
    prompter.AnswerDialog([](QDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("editRefresh"))->setText(QStringLiteral("55"));
        dialog->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        return dialog->result();
    });
    QTest::ignoreMessage(QtInfoMsg, "restart refresh timer");
    Action(window, "actionset")->trigger();
    QCOMPARE(g_globalParams.uiInterval, 55);
    QVERIFY(window->IsUiTimerRunning());

    // Without a running timer nothing is restarted.
    window->StopUiTimer();
    prompter.AnswerDialog([](QDialog *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        return dialog->result();
    });
    Action(window, "actionset")->trigger();
    QVERIFY(!window->IsUiTimerRunning());
}

void TestMainActions::fontChoiceReachesThePlots()
{
    MainWindow *window = m_fixture->window();
    FakePrompter &prompter = m_fixture->prompter();
    prompter.AnswerText(QStringLiteral("curves"));
    Action(window, "actionnewplot")->trigger();
    FrmVarPlot *plot = window->FindPlotForm(QStringLiteral("curves"));
    QVERIFY(plot);

    const QFont original = QApplication::font();
    QFont chosen = original;
    chosen.setPointSize(original.pointSize() + 5);
    // The font is chosen, then the dialog is cancelled: the font stays and the plot follows.
    prompter.AnswerDialog([](QDialog *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("btnFont"))->click();
        return int(QDialog::Rejected);
    });
    prompter.AnswerFont(chosen);
    Action(window, "actionset")->trigger();
    QCOMPARE(QApplication::font(), chosen);
    QCOMPARE(plot->GetPlot()->xAxis->tickLabelFont(), chosen);
    QApplication::setFont(original);
}

void TestMainActions::bufferDialogWithoutTarget()
{
    MainWindow *window = m_fixture->window();
    FakePrompter &prompter = m_fixture->prompter();
    QDialog *seen = nullptr;
    prompter.AnswerDialog([&seen](QDialog *dialog) {
        seen = dialog;
        return int(QDialog::Accepted);
    });
    Action(window, "actionBuffer")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(TrayMessageDlg::Current(), 5000);
    QCOMPARE(TrayMessageDlg::Current()->Text(), QStringLiteral("读取ORVANE_CB数据块失败，需要下位机支持."));
    QCOMPARE(TrayMessageDlg::Current()->Kind(), 2);
    QVERIFY(!window->IsConnected());

    // The same dialog comes again.
    QDialog *first = seen;
    prompter.AnswerDialog([&seen](QDialog *dialog) {
        seen = dialog;
        return int(QDialog::Rejected);
    });
    Action(window, "actionBuffer")->trigger();
    QCOMPARE(seen, first);
    QVERIFY(!window->IsConnected());
}

void TestMainActions::sequenceMenuNeedsAProject()
{
    MainWindow *window = m_fixture->window();
    FakePrompter &prompter = m_fixture->prompter();
    prompter.AnswerMenu(QStringLiteral("序列化编辑"));
    Action(window, "actionseq")->trigger();
    prompter.AnswerMenu(QStringLiteral("序列化执行"));
    Action(window, "actionseq")->trigger();
    QCOMPARE(prompter.Messages(), (QStringList{QStringLiteral("请先打开或创建配置工程!"),
                                               QStringLiteral("请先打开或创建配置工程!")}));

    // With a project the editor opens on the project's ticket folder.
    const QString path = QDir(m_fixture->folder()).filePath(QStringLiteral("work/p.orvane"));
    QDir().mkpath(QFileInfo(path).path());
    prompter.AnswerFile(path);
    Action(window, "actionnew")->trigger();
    QCOMPARE(window->GetTicketsDir(), QFileInfo(path).path() + QStringLiteral("/tickets/"));
    prompter.AnswerMenu(QStringLiteral("序列化编辑"));
    Action(window, "actionseq")->trigger();
    QVERIFY(window->FlowDesign()->isVisible());
    QVERIFY(QFileInfo(window->GetTicketsDir()).isDir());
    QCOMPARE(prompter.Messages().size(), 2);
}

void TestMainActions::languageActionAsksAndSwitches()
{
    MainWindow *window = m_fixture->window();
    FakePrompter &prompter = m_fixture->prompter();
    const auto stored = [this] {
        return QSettings(m_fixture->settingsFile(), QSettings::IniFormat).value(QStringLiteral("UI/LANGUAGE"));
    };
    QAction *connect = Action(window, "actionconnect");
    QCOMPARE(connect->text(), QStringLiteral("启动连接"));

    prompter.AnswerText(QStringLiteral("en"));
    Action(window, "actionlanguage")->trigger();
    QCOMPARE(prompter.asked.size(), 1);
    QCOMPARE(prompter.asked.first().title, QStringLiteral("语言/language"));
    QCOMPARE(prompter.asked.first().choices, (QStringList{QStringLiteral("cn"), QStringLiteral("en")}));
    QCOMPARE(prompter.asked.first().offered, QStringLiteral("cn"));
    QCOMPARE(stored().toInt(), 1);
    QCOMPARE(window->Language(), 1);
    QCOMPARE(QCoreApplication::translate("LimitState", "正向越限"), QStringLiteral("Rising crossing"));
    QTRY_COMPARE(connect->text(), QStringLiteral("Connect")); // the windows hear of it by a posted event

    // Cancelled: the language, the setting and the texts stay; the chooser offered English.
    prompter.AnswerCancel();
    Action(window, "actionlanguage")->trigger();
    QCOMPARE(prompter.asked.size(), 2);
    QCOMPARE(prompter.asked.last().offered, QStringLiteral("en"));
    QCOMPARE(stored().toInt(), 1);
    QCOMPARE(window->Language(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(connect->text(), QStringLiteral("Connect"));

    prompter.AnswerText(QStringLiteral("cn"));
    Action(window, "actionlanguage")->trigger();
    QCOMPARE(stored().toInt(), 0);
    QCOMPARE(window->Language(), 0);
    QTRY_COMPARE(connect->text(), QStringLiteral("启动连接"));
    QCOMPARE(QCoreApplication::translate("LimitState", "正向越限"), QStringLiteral("正向越限"));
    QCOMPARE(prompter.unscripted, 0);
}

void TestMainActions::ticketRunnerChoosesThroughThePrompter()
{
    MainWindow *window = m_fixture->window();
    FakePrompter &prompter = m_fixture->prompter();
    const QString path = QDir(m_fixture->folder()).filePath(QStringLiteral("run/p.orvane"));
    QDir().mkpath(QFileInfo(path).path());
    prompter.AnswerFile(path);
    Action(window, "actionnew")->trigger();
    QVERIFY(QDir().mkpath(window->GetTicketsDir()));
    for (const QString &name : {QStringLiteral("alpha"), QStringLiteral("beta")}) {
        SeqTicket ticket;
        ticket.name = name;
        ticket.desc = name + QStringLiteral(" 描述");
        SeqStep step;
        step.no = 1;
        step.desc = QStringLiteral("第一步");
        ticket.steps << step;
        QVERIFY(CFlowModel::WriteTicketFile(&ticket, window->GetTicketsDir() + name + QStringLiteral(".ticket")));
    }
    const auto runDialog = [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("RunDlg"))
                return widget;
        }
        return static_cast<QWidget *>(nullptr);
    };

    // Cancelled: no ticket is loaded or shown.
    prompter.AnswerMenu(QStringLiteral("序列化执行"));
    prompter.AnswerCancel();
    Action(window, "actionseq")->trigger();
    QCOMPARE(prompter.asked.last().kind, FakePrompter::DialogKind);
    QCOMPARE(prompter.asked.last().title, QStringLiteral("序列化流程选择"));
    QVERIFY(!runDialog() || !runDialog()->isVisible());

    // A ticket chosen in the chooser is loaded into the run dialog, which waits for its start.
    QStringList listed;
    prompter.AnswerMenu(QStringLiteral("序列化执行"));
    prompter.AnswerDialog([&listed](QDialog *dialog) {
        auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("treeTicket"));
        for (int row = 0; row < tree->topLevelItemCount(); ++row)
            listed << tree->topLevelItem(row)->text(0);
        tree->setCurrentItem(tree->topLevelItem(1));
        dialog->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        return dialog->result();
    });
    Action(window, "actionseq")->trigger();
    QCOMPARE(listed, (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    QWidget *run = runDialog();
    QVERIFY(run && run->isVisible());
    QCOMPARE(run->findChild<QLineEdit *>(QStringLiteral("editName"))->text(), QStringLiteral("beta"));
    QCOMPARE(run->findChild<QTreeWidget *>(QStringLiteral("treeStep"))->topLevelItemCount(), 1);
    QVERIFY(!window->GetFlowRunner()->IsRunning());
    QCOMPARE(prompter.Messages(), QStringList());
    QCOMPARE(prompter.unscripted, 0);
    run->hide();
}

void TestMainActions::updateActionReports()
{
    HttpResponder http;
    http.body = R"({"version":"v1.5.0"})";
    QSettings settings(m_fixture->settingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("UPDATE/URL"), http.Url(QStringLiteral("/latest")));
    settings.sync();
    Action(m_fixture->window(), "actionupdate")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(TrayMessageDlg::Current(), 15000);
    QCOMPARE(TrayMessageDlg::Current()->Title(), QStringLiteral("orvane 在线更新"));
    QCOMPARE(TrayMessageDlg::Current()->Text(), QStringLiteral("当前已使用最新版本：v1.5.0"));
    QCOMPARE(http.requests.size(), 1);
}

QTEST_MAIN(TestMainActions)
#include "tst_mainactions.moc"
