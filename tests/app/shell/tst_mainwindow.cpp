// The real main window in-process: what it is built of in both modes, the fold button, the
// title after a language change, and the close in its accepted, refused and system forms.
#include "mainwindow.h"
#include "mainwindowfixture.h"

#include "accessarbiter.h"
#include "customdockwidget.h"
#include "frmsvd.h"

#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QToolBar>

namespace {

template <class T = QAction>
T *Child(QObject *window, const char *name)
{
    T *child = window->findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}

QStringList ActionNames(const QWidget *widget)
{
    QStringList names;
    for (QAction *action : widget->actions())
        names << (action->isSeparator()              ? QStringLiteral("|")
                  : !action->objectName().isEmpty() ? action->objectName()
                  : action->menu()                  ? action->menu()->objectName()
                                                    : QString());
    return names;
}

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void buildsWithFixedForms();
    void menusAndToolBars();
    void embeddedHidesEntriesAndAsksHostToClose();
    void foldButtonFoldsLeftPanel();
    void languageChangeDropsProjectFromTitle();
    void refusedCloseKeepsWorking();
    void systemCloseAsksNothing();
    void confirmedCloseStopsWork();
};

void TestMainWindow::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
}

void TestMainWindow::buildsWithFixedForms()
{
    MainWindowFixture fixture;
    MainWindow *window = fixture.window();
    QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window->windowTitle(), QStringLiteral("orvane v1.5.0"));
    QCOMPARE(window->dockOptions(),
             QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::GroupedDragging);

    const QStringList singles{QStringLiteral("RTT命令行"), QStringLiteral("RTT数据"), QStringLiteral("电机控制"),
                              QStringLiteral("运行日志")};
    for (const QString &title : singles) {
        auto *dock = window->findChild<CustomDockWidget *>(title);
        QVERIFY2(dock, qPrintable(title));
        QCOMPARE(window->dockWidgetArea(dock), Qt::RightDockWidgetArea);
        QVERIFY(!dock->DockVisible());
        QVERIFY(dock->isHidden());
    }
    QVERIFY(window->GetFrmSvd());
    QVERIFY(window->GetFrmSvd()->isWindow());

    QTabWidget *vars = window->GetVarTabs();
    QCOMPARE(vars->objectName(), QStringLiteral("TabVar"));
    QCOMPARE(vars->tabPosition(), QTabWidget::South);
    QStringList tabs;
    for (int i = 0; i < vars->count(); ++i)
        tabs << vars->tabText(i) + QLatin1Char('/') + vars->widget(i)->objectName();
    QCOMPARE(tabs, (QStringList{QStringLiteral("代码变量/FrmVarMap"), QStringLiteral("寄存器变量/FrmVarReg"),
                                QStringLiteral("自定义变量/FrmVarSet")}));
    QCOMPARE(window->GetNavigator()->parentWidget(), vars->parentWidget());
    QCOMPARE(window->GetFrmTab()->count(), 0);
    QVERIFY(window->GetAnaThread()->isRunning());
    QVERIFY(window->IsCheckTimerRunning());
    QVERIFY(!window->IsUiTimerRunning());
}

void TestMainWindow::menusAndToolBars()
{
    MainWindowFixture fixture;
    QObject *w = fixture.window();
    QStringList menus;
    for (QAction *action : Child<QMenuBar>(w, "menubar")->actions())
        menus << action->text();
    QCOMPARE(menus, (QStringList{QStringLiteral("文件"), QStringLiteral("连接管理"), QStringLiteral("设置"),
                                 QStringLiteral("数据查看"), QStringLiteral("帮助")}));
    QCOMPARE(ActionNames(Child<QMenu>(w, "menufile")).mid(0, 10),
             (QStringList{"actionlanguage", "actionnew", "actionopen", "actionsave", "actionsaveas", "actionclose", "|",
                          "actionskin", "actionexit", "|"}));
    QCOMPARE(ActionNames(Child<QMenu>(w, "menufile")).size(), 20);
    QCOMPARE(ActionNames(Child<QMenu>(w, "menu_2")), (QStringList{"actionconnect", "actiondisconnect", "actionresettarget"}));
    QCOMPARE(ActionNames(Child<QMenu>(w, "menu_3")),
             (QStringList{"actionset", "actionlibset", "actionconnset", "|", "actionBuffer", "actionmcp"}));
    QCOMPARE(ActionNames(Child<QMenu>(w, "menuView")), (QStringList{"menunewform", "actionseq"}));
    QCOMPARE(ActionNames(Child<QMenu>(w, "menunewform")),
             (QStringList{"actionnewview", "actionnewplot", "actiontrigger", "actionRecorder"}));
    QCOMPARE(ActionNames(Child<QMenu>(w, "menu")), (QStringList{"actionabout", "actionusermanual", "actionupdate"}));
    QCOMPARE(ActionNames(Child<QToolBar>(w, "toolBar")), (QStringList{"actionsave", "actionusermanual", "actionabout", "actionexit"}));
    QCOMPARE(ActionNames(Child<QToolBar>(w, "toolBarDyn")).mid(0, 9),
             (QStringList{"actionset", "actionconnset", "actionlibset", "actionBuffer", "|", "actionconnect",
                          "actionresettarget", "actionseq", "actionmcp"}));

    const QList<QAction *> actions = fixture->findChildren<QAction *>(QRegularExpression(QStringLiteral("^action")));
    QCOMPARE(actions.size(), 30);
    for (QAction *action : actions) {
        QVERIFY2(!action->isCheckable() && action->shortcut().isEmpty(), qPrintable(action->objectName()));
        QVERIFY2(!action->text().isEmpty(), qPrintable(action->objectName()));
        // The buffer entry is not offered; the disconnect entry would double the connect
        // action, which reads "关闭连接" while connected.
        QCOMPARE(action->isVisible(), action != Child(w, "actionBuffer") && action != Child(w, "actiondisconnect"));
    }
    QCOMPARE(Child(w, "actionconnect")->text(), QStringLiteral("启动连接"));
    QCOMPARE(Child(w, "actionnewview")->toolTip(), QStringLiteral("新建数值窗口"));
    QVERIFY(!Child<QToolBar>(w, "toolBarLogo")->isMovable());
    QVERIFY(!Child<QToolBar>(w, "toolBarLogo")->toggleViewAction()->isEnabled());
    QCOMPARE(Child(w, "actionseq")->menu(), fixture->SequenceMenu());
    QCOMPARE(fixture->RecentFileActions().size(), 10);
}

void TestMainWindow::embeddedHidesEntriesAndAsksHostToClose()
{
    MainWindowFixture fixture(true);
    QObject *w = fixture.window();
    for (QAction *action : {Child(w, "actionexit"), Child(w, "actionupdate"), Child(w, "actionmcp"), Child(w, "actionlanguage"), Child(w, "actionskin"),
                            Child(w, "actionBuffer")})
        QVERIFY2(!action->isVisible(), qPrintable(action->objectName()));
    QVERIFY(Child(w, "actionconnect")->isVisible());
    QCOMPARE(fixture->dockOptions(), QMainWindow::AllowNestedDocks);
    auto *dock = fixture->findChild<CustomDockWidget *>(QStringLiteral("运行日志"));
    QVERIFY(!(dock->features() & QDockWidget::DockWidgetFloatable));

    QSignalSpy closeRequests(fixture.window(), &MainWindow::embeddedCloseRequested);
    QVERIFY(!fixture->close());
    QVERIFY(!fixture->close());
    QCOMPARE(closeRequests.count(), 1);
    QVERIFY(!fixture->IsClosed());
    QVERIFY(fixture.prompter().asked.isEmpty());
}

void TestMainWindow::foldButtonFoldsLeftPanel()
{
    MainWindowFixture fixture;
    fixture->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window()));
    QPushButton *fold = fixture->statusBar()->findChild<QPushButton *>();
    QVERIFY(fold);
    QCOMPARE(fold->toolTip(), QStringLiteral("折叠导航栏"));
    QWidget *group = Child<QGroupBox>(fixture.window(), "mainGroup");
    QVERIFY(group->isVisible());
    fold->click();
    QVERIFY(!group->isVisible());
    QVERIFY(!fixture->GetNavigator()->isVisible() && !fixture->GetVarTabs()->isVisible());
    fold->click();
    QVERIFY(group->isVisible());
    QVERIFY(fixture->GetNavigator()->isVisible());
}

void TestMainWindow::languageChangeDropsProjectFromTitle()
{
    MainWindowFixture fixture;
    fixture->setWindowTitle(QStringLiteral("orvane v1.5.0 /tmp/p.orvane"));
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(fixture.window(), &change);
    QCOMPARE(fixture->windowTitle(), QStringLiteral("orvane v1.5.0"));
    QCOMPARE(Child(fixture.window(), "actionconnect")->text(), QStringLiteral("启动连接"));
}

void TestMainWindow::refusedCloseKeepsWorking()
{
    MainWindowFixture fixture;
    const quint16 port = FreePort();
    QVERIFY(fixture->GetMcpScope().Start(port));
    QVERIFY(fixture->GetMcpScope().IsListening());

    // Holding the gate on this thread makes the drain fail at once.
    AccessLease lease;
    QCOMPARE(AccessArbiter::instance().Enter(1, 0x1, QStringLiteral("test"), 1000, &lease), 0);
    fixture.prompter().AnswerButton(QMessageBox::No);
    QVERIFY(!fixture->close());
    QCOMPARE(fixture.prompter().Messages(), QStringList{QStringLiteral("确认退出程序?")});

    fixture.prompter().AnswerButton(QMessageBox::Yes);
    QVERIFY(!fixture->close());
    QCOMPARE(fixture.prompter().Messages().last(), QStringLiteral("设备操作仍在排空，暂时无法安全退出。请稍后重试。"));
    QVERIFY(!fixture->IsClosed());
    QVERIFY(fixture->IsCheckTimerRunning());
    QVERIFY(fixture->GetAnaThread()->isRunning());
    QVERIFY(fixture->GetMcpScope().IsListening());
    QCOMPARE(fixture->GetMcpScope().ServerPort(), port);

    // Refused again by the system: no box, the window stays.
    const int boxes = fixture.prompter().asked.size();
    fixture->SystemCloseRequest();
    QVERIFY(!fixture->IsClosed());
    QCOMPARE(fixture.prompter().asked.size(), boxes);
    lease.Release();
    AccessArbiter::instance().ClearStopping();
}

void TestMainWindow::systemCloseAsksNothing()
{
    MainWindowFixture fixture;
    fixture->SystemCloseRequest();
    QVERIFY(fixture->IsClosed());
    QVERIFY(fixture.prompter().asked.isEmpty());
    QVERIFY(!fixture->IsCheckTimerRunning());
}

void TestMainWindow::confirmedCloseStopsWork()
{
    MainWindowFixture fixture;
    fixture.prompter().AnswerButton(QMessageBox::Yes);
    QVERIFY(fixture->close());
    QVERIFY(fixture->IsClosed());
    QVERIFY(!fixture->IsCheckTimerRunning());
    QVERIFY(!fixture->GetAnaThread()->isRunning());
    QVERIFY(!fixture->GetMcpScope().IsListening());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
