// The shell's services as windows and tools see them through g_mainWindow.
#include "fakemainwindow.h"
#include "imainwindowhost.h"

#include <QTest>

// Checks two services through a fake main window: the tickets folder derived from the project
// path, and connecting on demand. The fake's public fields set the state and count connect
// attempts, so each test builds its own window.
class tst_ShellServices : public QObject
{
    Q_OBJECT

private slots:
    void ticketsFolderFollowsTheProject_data();
    void ticketsFolderFollowsTheProject();
    void connectIfNeededConnectsOnlyWhenDisconnected();
};

void tst_ShellServices::ticketsFolderFollowsTheProject_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("tickets");
    QTest::newRow("no project") << "" << "";
    QTest::newRow("absolute") << "/home/u/motor/demo.orvane" << "/home/u/motor/tickets/";
    // Backslashes become forward slashes before the file name is cut off; the result ends in a
    // slash.
    QTest::newRow("backslashes") << "C:\\work\\demo.vytviewer" << "C:/work/tickets/";
    QTest::newRow("root") << "/demo.orvane" << "/tickets/";
    // Without a folder in the path, the current one is used.
    QTest::newRow("bare name") << "demo.orvane" << "./tickets/";
}

void tst_ShellServices::ticketsFolderFollowsTheProject()
{
    QFETCH(QString, project);
    QFETCH(QString, tickets);
    FakeMainWindow window;
    window.projPath = project;
    QCOMPARE(window.GetTicketsDir(), tickets);
}

void tst_ShellServices::connectIfNeededConnectsOnlyWhenDisconnected()
{
    FakeMainWindow window;
    IMainWindowHost &host = window;
    window.connected = true;
    QVERIFY(host.ConnectIfNeeded());
    QCOMPARE(window.connectCalls, 0);

    window.connected = false;
    window.connectResult = false;
    QVERIFY(!host.ConnectIfNeeded());
    QCOMPARE(window.connectCalls, 1);
    window.connectResult = true;
    QVERIFY(host.ConnectIfNeeded());
    // The call before connected, so this one makes no attempt: one failed plus one successful
    // makes 2.
    QVERIFY(host.ConnectIfNeeded());
    QCOMPARE(window.connectCalls, 2);
}

QTEST_MAIN(tst_ShellServices)
#include "tst_shellservices.moc"
