// The program's main road with the real main window: connect to the simulated target program
// over the TCP-client link, values into a watch window and a curve window, disconnect, connect
// again; a window closed with its dock's own button; a project whose intervals no timer serves;
// a read-once of a structure in the filtered model-file tab, checked in the target's memory;
// a ticket's command step on a link without RTT; the refusals of the gate and of a link that does not open; the read-stall watchdog on a
// link whose read hangs.
#include "accessarbiter.h"
#include "agentclient.h"
#include "cflowmodel.h"
#include "cflowrunner.h"
#include "customdockwidget.h"
#include "fakecommulink.h"
#include "fakepacketagent.h"
#include "formtype.h"
#include "frmcmd.h"
#include "frmlog.h"
#include "frmnavigator.h"
#include "frmvarmap.h"
#include "frmvarplot.h"
#include "frmvarset.h"
#include "frmvarview.h"
#include "globalparams.h"
#include "joinedthread.h"
#include "linkmanager.h"
#include "linktype.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "packettransport.h"
#include "qcustomevent.h"
#include "simfirmware.h"
#include "simsymbols.h"
#include "simtargetrunner.h"
#include "traymessagedlg.h"
#include "treevarmap.h"
#include "treevarview.h"
#include "varpathmodel.h"
#include "varhandle.h"
#include "varitem.h"
#include "varviewcolumn.h"

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QWaitCondition>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Finds an action by its object name, null when there is none. The callers use the result without
// a check, so the name must match one in the window.
QAction *Action(MainWindow *window, const char *name)
{
    return window->findChild<QAction *>(QLatin1String(name));
}

const QString kCounter = QStringLiteral("g_counter");
const QString kSine = QStringLiteral("g_sine");
const QString kGain = QStringLiteral("g_gain");
constexpr int kWaitMs = 10000;

// The row of that name in a value window, -1 when none.
int RowOf(FrmVarView *view, const QString &name)
{
    QStandardItemModel *model = view->Tree()->Model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row, VIEW_COL_NAME)->text() == name)
            return row;
    }
    return -1;
}

// Empty both for a missing row and for a row without a value yet, so a wait for non-empty text
// covers both cases.
QString ValueText(FrmVarView *view, const QString &name)
{
    const int row = RowOf(view, name);
    return row < 0 ? QString() : view->Tree()->Model()->item(row, VIEW_COL_VALUE)->text();
}

// Asks the program's own list of variables to be read, not the link: a name can be in the list
// before its first value has arrived.
bool Watched(const QString &name)
{
    for (const VarDef *var : VarHandle::instance()->GetViewVars()) {
        if (var->name == name)
            return true;
    }
    return false;
}

QString ConsoleText(FrmCmd *console)
{
    QTextBrowser *view = console->findChild<QTextBrowser *>();
    return view ? view->toPlainText() : QString();
}

// Title and text joined by a bar, so that one comparison checks both; empty when no tip is up. The
// long duration set in initTestCase() keeps a tip there until it is compared.
QString TipText()
{
    TrayMessageDlg *tip = TrayMessageDlg::Current();
    return tip ? tip->Title() + QLatin1Char('|') + tip->Text() : QString();
}

// A packet link over the in-process fake agent whose reads can be made to hang, as a probe
// driver call that never returns: while the switch is on, a read waits until it is turned off.
class HangingLink : public FakeCommuLink
{
public:
    // The type is that of the slot in which the stalled-read test installs this link.
    explicit HangingLink(IPacketTransport *transport) : FakeCommuLink(transport) { SetLinkType(LINK_TCP_CLIENT); }

    // The switch changes under the mutex, so a reader cannot miss the wake-up between its check of
    // the switch and its wait. All waiters are woken, since more than one read may hang.
    void SetHang(bool hang)
    {
        QMutexLocker locker(&m_mutex);
        m_hang = hang;
        if (!hang)
            m_released.wakeAll();
    }
    // Atomic, so that the test can poll the count without taking the mutex that the reading thread
    // uses.
    int HungReads() const { return m_hungReads.load(); }

    // The wait gives up the mutex while it blocks, which lets SetHang(false) in. The inner scope
    // unlocks it before the real read, so that the switch can be thrown while a read is under way.
    bool ReadTransact(quint32 addr, int size, QByteArray &out, int timeoutMs) override
    {
        {
            QMutexLocker locker(&m_mutex);
            if (m_hang) {
                // Counted once for each read that hangs, before the wait: a count above 0 tells
                // the test that a read has reached this point.
                ++m_hungReads;
                // A loop and not a single wait, because a wait condition may wake while the switch
                // is still on.
                while (m_hang)
                    m_released.wait(&m_mutex);
            }
        }
        return FakeCommuLink::ReadTransact(addr, size, out, timeoutMs);
    }

private:
    QMutex m_mutex;
    QWaitCondition m_released;
    bool m_hang = false;
    std::atomic<int> m_hungReads{0};
};

// The in-process agent as a transport, without the simulated clock: every exchange is answered
// at once from the agent's RAM image.
class AgentTransport : public IPacketTransport
{
public:
    // The agent is not owned and must outlive the transport.
    explicit AgentTransport(FakePacketAgent *agent) : m_agent(agent) {}

    // Joins the bytes of all answer segments into one reply and ignores the timeout. An agent that
    // answers nothing makes the exchange fail, as a silent target would.
    bool SendForAck(const QByteArray &request, QByteArray &reply, int) override
    {
        reply.clear();
        for (const FakePacketAgent::Segment &segment : m_agent->Respond(request))
            reply += segment.bytes;
        return !reply.isEmpty();
    }
    // Fails at once: in this transport, data arrives only as the direct reply to a request.
    bool ReceiveForAck(int, QByteArray &, int) override { return false; }
    int BitRate() const override { return 0; }

private:
    FakePacketAgent *m_agent;
};

} // namespace

class tst_ConnectRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connectFeedsWindowsAndDisconnectDrains();
    void hiddenWindowIsNeitherPolledNorFed();
    void windowClosedWithItsButtonIsNoLongerRead();
    void projectIntervalsNoTimerServesKeepTheWindowsRead_data();
    void projectIntervalsNoTimerServesKeepTheWindowsRead();
    void readNowPrintsWatchedDirectAndMissing();
    void readOnceUnderTheFilterReadsEveryLeaf();
    void commandStepOnALinkWithoutRttSaysWhy();
    void linkThatDoesNotOpenEndsDisconnected();
    void busyGateRefusesTheConnect();
    void disconnectInsideALeaseFailsAtOnce();
    void stalledReadDropsTheLinkAndReconnectResumes();
    void modelFileChange_data();
    void modelFileChange();

private:
    MainWindow *window() const { return m_fixture->window(); }
    // A value window and a curve window on the main window, with the variables given.
    FrmVarView *NewValueWindow(const QString &title, const QStringList &names);
    FrmVarPlot *NewCurveWindow(const QString &title, const QStringList &names);
    void AddSymbols();

    // One simulated target serves the whole run, while the window is built anew for each test.
    // Declared before the fixture, so it is destroyed after it.
    std::unique_ptr<CSimTargetRunner> m_target;
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void tst_ConnectRoad::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    // Sixty seconds, so that a tip is still up when a test compares its text, even after a slow
    // step.
    TrayMessageDlg::SetDuration(60000);
    m_target = std::make_unique<CSimTargetRunner>();
    QString error;
    // Port 0 asks the system for a free port; init() then takes the real one from Port().
    QVERIFY2(m_target->Start({QStringLiteral("--listen"), QStringLiteral("0")}, error), qPrintable(error));
}

void tst_ConnectRoad::init()
{
    // Back to the defaults first, because tests change these globals: one sets another port, one
    // the model-file check, one loads a project with its own interval. The link settings must be
    // in place before a test connects.
    g_globalParams = GlobalParams();
    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.remotePort = QString::number(m_target->Port());
    m_fixture = std::make_unique<MainWindowFixture>();
    AddSymbols();
}

// Runs after a failed test too. The link is closed while the window still exists; after that come
// the singletons, which outlive the window and would carry an adaptor, variables or a stopping
// gate into the next test.
void tst_ConnectRoad::cleanup()
{
    if (m_fixture && window()->IsConnected())
        window()->DoDisConnect();
    m_fixture.reset();
    LinkManager::instance()->InstallAdaptor(LINK_TCP_CLIENT, nullptr);
    VarHandle::instance()->ReloadVars();
    AccessArbiter::instance().ClearStopping();
}

void tst_ConnectRoad::AddSymbols()
{
    AddSimSymbols(window());
}

// The new form is looked up by type and title, so a title must be unique among the value windows
// of a test. Null when the form is not found.
FrmVarView *tst_ConnectRoad::NewValueWindow(const QString &title, const QStringList &names)
{
    window()->CreateDock(FORM_VALUE, title, Qt::RightDockWidgetArea, -1);
    auto *view = qobject_cast<FrmVarView *>(window()->FindForm(FORM_VALUE, title));
    if (view)
        view->AddVars(names);
    return view;
}

// Null when the form is not found; the callers that read from the plot check for that.
FrmVarPlot *tst_ConnectRoad::NewCurveWindow(const QString &title, const QStringList &names)
{
    window()->CreateDock(FORM_CURVE, title, Qt::RightDockWidgetArea, -1);
    auto *plot = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, title));
    if (plot) {
        for (const QString &name : names)
            plot->AddGraph(name, name, 0, QString(), 0);
    }
    return plot;
}

void tst_ConnectRoad::connectFeedsWindowsAndDisconnectDrains()
{
    FrmVarView *view = NewValueWindow(QStringLiteral("数值1"), {kCounter, kSine});
    FrmVarPlot *plot = NewCurveWindow(QStringLiteral("曲线1"), {kSine});
    QVERIFY(view && plot);

    QVERIFY(window()->DoConnect());
    QVERIFY(window()->IsConnected());
    QVERIFY(window()->IsUiTimerRunning());
    QCOMPARE(Action(window(), "actionconnect")->text(), MainWindow::tr("关闭连接"));
    QVERIFY(Action(window(), "actionconnect")->isEnabled());
    QVERIFY(!Action(window(), "actionconnset")->isEnabled());
    QVERIFY(window()->StatusText().endsWith(QStringLiteral(" [") + MainWindow::tr("无") + QLatin1Char(']')));
    // g_sine is shown by both windows and read once.
    QVERIFY(Watched(kCounter) && Watched(kSine));
    QCOMPARE(VarHandle::instance()->GetViewVars().size(), 2);

    QTRY_VERIFY_WITH_TIMEOUT(!ValueText(view, kCounter).isEmpty(), kWaitMs);
    const double first = ValueText(view, kCounter).toDouble();
    // A second, larger value shows that reading goes on: a window filled once on connect would
    // pass the check above but not this one.
    QTRY_VERIFY_WITH_TIMEOUT(ValueText(view, kCounter).toDouble() > first, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(plot->GetPlot()->FindGraph(kSine)->PointCount() > 10, kWaitMs);

    // With the link already open this must succeed and leave it open.
    QVERIFY(window()->ConnectIfNeeded());
    QVERIFY(window()->IsConnected());

    QVERIFY(window()->DoDisConnect());
    QVERIFY(!window()->IsConnected());
    QVERIFY(!LinkManager::instance()->IsOpen());
    QVERIFY(!window()->IsUiTimerRunning());
    // A disconnect that drained the gate leaves it usable. Compare busyGateRefusesTheConnect,
    // where it could not drain and the gate stays stopping.
    QVERIFY(!AccessArbiter::instance().IsStopping());
    QCOMPARE(Action(window(), "actionconnect")->text(), MainWindow::tr("启动连接"));
    QVERIFY(Action(window(), "actionconnset")->isEnabled());
    // The last value stays in the window after the disconnect. Taken as the bound below, it keeps
    // that old text from passing for a new reading.
    const double last = ValueText(view, kCounter).toDouble();

    // A new connect starts the windows afresh and the values go on from where the target is.
    QVERIFY(window()->ConnectIfNeeded());
    QVERIFY(window()->IsConnected());
    QTRY_VERIFY_WITH_TIMEOUT(ValueText(view, kCounter).toDouble() > last, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(plot->GetPlot()->FindGraph(kSine)->PointCount() > 0, kWaitMs);

    // Connecting while connected reconnects.
    QVERIFY(window()->DoConnect());
    QVERIFY(window()->IsConnected());
    QTRY_VERIFY_WITH_TIMEOUT(!ValueText(view, kCounter).isEmpty(), kWaitMs);
}

void tst_ConnectRoad::hiddenWindowIsNeitherPolledNorFed()
{
    FrmVarView *shown = NewValueWindow(QStringLiteral("数值1"), {kCounter});
    // g_gain is in the hidden window alone, so it must not be read at all; g_counter is in both,
    // so it is read but must reach the shown window only.
    FrmVarView *hidden = NewValueWindow(QStringLiteral("数值2"), {kGain, kCounter});
    QVERIFY(shown && hidden);
    auto *dock = qobject_cast<CustomDockWidget *>(hidden->parentWidget());
    QVERIFY(dock);
    // The dock keeps a visibility state of its own besides that of QWidget; both are set, so that
    // the window counts as closed before the connect.
    dock->hide();
    dock->SetDockVisible(false);

    QVERIFY(window()->DoConnect());
    QVERIFY(Watched(kCounter));
    QVERIFY(!Watched(kGain));
    QTRY_VERIFY_WITH_TIMEOUT(!ValueText(shown, kCounter).isEmpty(), kWaitMs);
    // g_counter is arriving by now, so this pause gives a value time to reach the hidden window if
    // it were still fed.
    QTest::qWait(200);
    QVERIFY(ValueText(hidden, kCounter).isEmpty());
    QVERIFY(ValueText(hidden, kGain).isEmpty());
}

// A curve window closed with its dock's own button: its variables are no longer read, its pace
// no longer drives the counter that a value window shows, and the project keeps it hidden;
// raised again from the navigator, it is read again.
void tst_ConnectRoad::windowClosedWithItsButtonIsNoLongerRead()
{
    FrmVarView *view = NewValueWindow(QStringLiteral("数值1"), {kCounter});
    FrmVarPlot *plot = NewCurveWindow(QStringLiteral("曲线1"), {kCounter, kSine});
    QVERIFY(view && plot);
    // The value window reads the counter every 200 ms; the curve window would pace it faster.
    const int rowInterval = 200;
    // Set before the connect, so that the row's interval is in force when the variable list is
    // built.
    view->Tree()->Model()->item(RowOf(view, kCounter), VIEW_COL_INTERVAL)->setText(QString::number(rowInterval));
    window()->show();
    // The click further down needs a close button that is really on screen, so the window has to
    // be exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QVERIFY(window()->DoConnect());
    QVERIFY(Watched(kSine));
    // A variable shown in two windows is read at the faster of their paces, so the curve window
    // pulls the interval below the row's 200 ms.
    QVERIFY(VarHandle::instance()->FindViewVar(kCounter)->interval < rowInterval);
    QTRY_VERIFY_WITH_TIMEOUT(plot->GetPlot()->FindGraph(kSine)->PointCount() > 0, kWaitMs);

    auto *dock = qobject_cast<CustomDockWidget *>(plot->parentWidget());
    QVERIFY(dock);
    // Qt's own object name for the close button in a dock's title bar.
    auto *button = dock->findChild<QAbstractButton *>(QStringLiteral("qt_dockwidget_closebutton"));
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(dock->isHidden());
    // Waits, because the list need not be rebuilt within the click itself. Once it is, g_sine has
    // no window left and g_counter falls back to the 200 ms of its row.
    QTRY_VERIFY_WITH_TIMEOUT(!Watched(kSine), kWaitMs);
    QVERIFY(Watched(kCounter));
    QCOMPARE(VarHandle::instance()->FindViewVar(kCounter)->interval, rowInterval);

    const QString path = m_fixture->folder() + QStringLiteral("/closed.orvane");
    QString error;
    QVERIFY2(window()->SaveProj(path, &error), qPrintable(error));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    // Finds the form by type and title and captures the digit of its visible attribute; [^>]*
    // keeps the match inside that one tag.
    const QRegularExpression curveForm(QStringLiteral("<form type=\"8\" title=\"曲线1\"[^>]*visible=\"(\\d)\""));
    const QRegularExpressionMatch match = curveForm.match(text);
    QVERIFY2(match.hasMatch(), qPrintable(text));
    QCOMPARE(match.captured(1), QStringLiteral("0"));

    // Emitted from outside the navigator, which has the same effect as a choice made in it: the
    // window must come back and be read while the link stays open.
    emit window()->GetNavigator()->showWindow(FORM_CURVE, QStringLiteral("曲线1"));
    QTRY_VERIFY_WITH_TIMEOUT(Watched(kSine), kWaitMs);
}

void tst_ConnectRoad::projectIntervalsNoTimerServesKeepTheWindowsRead_data()
{
    QTest::addColumn<QString>("interval");
    QTest::newRow("zero") << QStringLiteral("0");
    QTest::newRow("negative") << QStringLiteral("-5");
    QTest::newRow("text") << QStringLiteral("fast");
    // One more than the largest 32-bit signed integer, 2147483647, so it does not fit an int.
    QTest::newRow("too large") << QStringLiteral("2147483648");
}

// A project file whose default sample interval and value-window row hold an interval that no
// timer serves (edited by hand): the row keeps being read at the default interval, and so is a
// variable added to the window afterwards, as the MCP tools add one.
void tst_ConnectRoad::projectIntervalsNoTimerServesKeepTheWindowsRead()
{
    QFETCH(QString, interval);
    QVERIFY(NewValueWindow(QStringLiteral("数值1"), {kCounter}));
    const QString path = m_fixture->folder() + QStringLiteral("/intervals.orvane");
    QString error;
    QVERIFY2(window()->SaveProj(path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    // The group ends just before the old value, so the replacement keeps the tag and changes the
    // value alone.
    const QRegularExpression sample(QStringLiteral("(<param name=\"sampleInterval\" value=\")[^\"]*\""));
    const QRegularExpression row(QStringLiteral("(<var name=\"g_counter\"[^>]* interval=\")[^\"]*\""));
    // Without this check, a changed file format would leave the text as it was, and the test would
    // pass on valid intervals.
    QVERIFY2(text.contains(sample) && text.contains(row), qPrintable(text));
    // The pattern has a single group, so "\1" followed by digits stays group 1 plus text: with
    // interval 0 the "\10" means group 1 and then "0", not group 10.
    text.replace(sample, QStringLiteral("\\1") + interval + QLatin1Char('"'));
    text.replace(row, QStringLiteral("\\1") + interval + QLatin1Char('"'));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();

    QVERIFY2(window()->LoadProj(path, &error), qPrintable(error));
    // Looked up again, because loading a project sets up its windows; the pointer from before the
    // load is not used.
    auto *view = qobject_cast<FrmVarView *>(window()->FindForm(FORM_VALUE, QStringLiteral("数值1")));
    QVERIFY(view);
    // Taken from a fresh GlobalParams, so the test follows the program's default instead of
    // repeating a number.
    const int defaultInterval = GlobalParams().sampleInterval;
    QCOMPARE(g_globalParams.sampleInterval, defaultInterval);
    view->AddVars({kGain});
    for (const QString &name : {kCounter, kGain}) {
        QCOMPARE(view->Tree()->Model()->item(RowOf(view, name), VIEW_COL_INTERVAL)->text(),
                 QString::number(defaultInterval));
    }

    QVERIFY(window()->DoConnect());
    for (const QString &name : {kCounter, kGain}) {
        QVERIFY2(Watched(name), qPrintable(name));
        QCOMPARE(VarHandle::instance()->FindViewVar(name)->interval, defaultInterval);
        QTRY_VERIFY_WITH_TIMEOUT(!ValueText(view, name).isEmpty(), kWaitMs);
    }
    const double first = ValueText(view, kCounter).toDouble();
    QTRY_VERIFY_WITH_TIMEOUT(ValueText(view, kCounter).toDouble() > first, kWaitMs);
}

void tst_ConnectRoad::readNowPrintsWatchedDirectAndMissing()
{
    NewValueWindow(QStringLiteral("数值1"), {kSine});
    FrmCmd *console = window()->GetFrmCmd();
    QVERIFY(console);

    // Without a link the request is refused in the console.
    QCoreApplication::postEvent(window(), QCustomEvent::WithOwned(EVENT_READ_NOW, new QStringList{kSine}));
    // Delivers the posted event before it returns, so the console can be checked on the next line.
    QCoreApplication::sendPostedEvents(window());
    QVERIFY(ConsoleText(console).contains(MainWindow::tr("命令执行失败，请先启动连接")));

    QVERIFY(window()->DoConnect());
    // A cyclic read must have come in first, so that g_sine is printed as a watched variable that
    // has a value.
    QTRY_VERIFY_WITH_TIMEOUT(VarHandle::instance()->FindViewVar(kSine)->count > 0, kWaitMs);
    // Removes the refusal printed above, so that the patterns below match this request's answer
    // alone.
    console->ClearOutput();
    QCoreApplication::postEvent(window(), QCustomEvent::WithOwned(
                                              EVENT_READ_NOW, new QStringList{kSine, QStringLiteral("nope"), kGain}));
    QCoreApplication::sendPostedEvents(window());
    const QString text = ConsoleText(console);
    // The value changes from read to read, so only the form of the line is checked: name, equals
    // sign, number.
    QVERIFY2(text.contains(QRegularExpression(kSine + QStringLiteral(" = -?[0-9.]+"))), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("nope = ") + MainWindow::tr("<变量不存在>")), qPrintable(text));
    // g_gain is not watched: it is read directly, in its own type.
    QVERIFY2(text.contains(QRegularExpression(kGain + QStringLiteral(" = -?[0-9.]+"))), qPrintable(text));
    QVERIFY(!text.contains(MainWindow::tr("<直接读取失败>")));
}

// "读值" on a structure in the code-variable tab while its filter shows one member of it: every
// member is read, and each line says what the target's memory holds (read past the program).
void tst_ConnectRoad::readOnceUnderTheFilterReadsEveryLeaf()
{
    QTemporaryDir dir;
    FrmVarMap *map = LoadSimModelFile(window(), QStringLiteral(SIMDEMO_ELF), dir.path());
    QVERIFY(map);
    QVERIFY(window()->DoConnect());

    // The drive at rest, and members that the firmware leaves alone set to values of their own.
    CAgentClient target;
    QString error;
    QVERIFY2(target.Connect(m_target->Port(), error, kWaitMs, m_target->Address(kCounter)), qPrintable(error));
    const SimSymbol motor = CSimFirmware::Symbol(QStringLiteral("g_motor"));
    const quint32 speed = CSimFirmware::Symbol(QStringLiteral("g_motor.speed")).addr;
    // With the setpoint at 0 the drive runs down. The wait for speed 0 matters because the program
    // and the test read memory at different moments; a moving drive would give them different
    // values.
    QVERIFY2(target.WriteValue<qint32>(m_target->Address(QStringLiteral("g_setpoint")), 0, error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        qint16 now = -1;
        return target.ReadValue<qint16>(speed, now, error) && now == 0;
    }(), kWaitMs);
    // A large negative number that needs the full 32 bits, so a lost sign, a cut size or rounded
    // digits would show in the printed line.
    QVERIFY2(target.WriteValue<qint32>(CSimFirmware::Symbol(QStringLiteral("g_motor.position")).addr, -123456789, error),
             qPrintable(error));
    QVERIFY2(target.WriteValue<quint8>(CSimFirmware::Symbol(QStringLiteral("g_motor.mode")).addr, 7, error),
             qPrintable(error));

    TreeVarMap *tree = map->Tree();
    map->findChild<QLineEdit *>(QStringLiteral("editFilter"))->setText(QStringLiteral("position"));
    QTRY_VERIFY_WITH_TIMEOUT(tree->PathModel()->IsFiltered(), kWaitMs);
    const QModelIndex row = tree->FindIndexByName(motor.name);
    QVERIFY(row.isValid());
    // Confirms that the filter leaves one child in the tree. Five members printed in spite of this
    // prove that the read does not follow the visible rows.
    QCOMPARE(tree->model()->rowCount(row), 1);

    FrmCmd *console = window()->GetFrmCmd();
    console->ClearOutput();
    tree->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The menu answer is queued first, because showContextMenu() asks for it while it runs.
    m_fixture->prompter().AnswerMenu(QStringLiteral("读值"));
    tree->showContextMenu(tree->visualRect(row).center());
    QTRY_VERIFY_WITH_TIMEOUT(ConsoleText(console).contains(QStringLiteral(" = ")), kWaitMs);
    const QString text = ConsoleText(console);

    QByteArray bytes;
    // Reads the whole structure in one piece, so the members come from the same moment; each is
    // then cut out at its offset from the structure's address.
    QVERIFY2(target.Read(motor.addr, motor.size, bytes, error), qPrintable(error));
    QStringList members;
    for (const SimSymbol &member : CSimFirmware::Symbols()) {
        // The trailing dot leaves out g_motor itself and any variable whose name merely begins the
        // same way.
        if (!member.name.startsWith(motor.name + QLatin1Char('.')))
            continue;
        members << member.name;
        const char *at = bytes.constData() + (member.addr - motor.addr);
        double held = 0;
        if (member.type == QLatin1String("float")) {
            float f = 0;
            memcpy(&f, at, sizeof(f));
            held = f;
        } else if (member.type.startsWith(QLatin1Char('u'))) {
            // The bytes are padded with zeros on the high side, so one conversion serves every
            // size up to four: a single byte 07 becomes 07 00 00 00, which is 7.
            held = double(qFromLittleEndian<quint32>(QByteArray(at, member.size).leftJustified(4, '\0').constData()));
        } else {
            quint32 raw = qFromLittleEndian<quint32>(QByteArray(at, member.size).leftJustified(4, '\0').constData());
            // Shifting up and back down copies the sign bit. For two bytes FF FF the shift is 16:
            // 0000FFFF becomes FFFF0000 and then -1. For four bytes the shift is 0 and the value
            // stays as it is.
            const int shift = 32 - 8 * member.size;
            held = double(qint32(raw << shift) >> shift);
        }
        // The name is escaped because of its dot, and it must begin a line or follow white space,
        // so that it cannot match the tail of a longer name. The second group is the value up to
        // the line's end.
        const QRegularExpression line(QStringLiteral("(^|\\s)%1 = (\\S+)$").arg(QRegularExpression::escape(member.name)),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = line.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(member.name + QStringLiteral(" not read:\n") + text));
        QCOMPARE(match.captured(2).toDouble(), held);
    }
    QCOMPARE(members.size(), 5);
    // As many assignments as members: nothing else was printed and no member twice.
    QCOMPARE(text.count(QStringLiteral(" = ")), members.size());
}

// A ticket's command step on the TCP link, which finds no RTT on the target: the step cannot
// reach the target, and the run's message and the run log say what it needs and what the link
// has. The console is left as the program sets it up.
void tst_ConnectRoad::commandStepOnALinkWithoutRttSaysWhy()
{
    m_fixture->InstallMessageHandler();
    QVERIFY(window()->DoConnect());
    // The premise of the test: the link is up but has no debug library, which the command step
    // needs.
    QCOMPARE(window()->GetDebugLibType(), int(DEBUG_LIB_NONE));

    // Ends with a slash because the file name is appended to it directly.
    const QString folder = m_fixture->folder() + QStringLiteral("/tickets/");
    QVERIFY(QDir().mkpath(folder));
    SeqTicket ticket;
    ticket.name = QStringLiteral("cmd");
    SeqStep step;
    step.no = 1;
    step.desc = QStringLiteral("ask the target");
    step.actCondition = QStringLiteral("null");
    step.actType = QStringLiteral("命令");
    step.actObj = QStringLiteral("read-var g_counter");
    ticket.steps << step;
    QVERIFY(CFlowModel::WriteTicketFile(&ticket, folder + QStringLiteral("cmd.ticket")));

    CFlowRunner *runner = window()->GetFlowRunner();
    runner->InitExec(folder);
    // The return value does not tell whether the steps succeeded: it is true here although step 1
    // fails. The failure shows in the status text checked below.
    QVERIFY(runner->RunTicket(QStringLiteral("cmd.ticket"), true));
    QVERIFY(!runner->IsRunning());
    QWidget *dialog = nullptr;
    // The run dialog is a window of its own, so it is searched for by object name among the
    // top-level widgets.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("RunDlg"))
            dialog = widget;
    }
    QVERIFY(dialog);
    const QString status = dialog->findChild<QLabel *>(QStringLiteral("labelStatus"))->text();
    // Built from the link's own description, so the text follows the port in use. The check for
    // "TCP" below makes sure that this description is not empty.
    const QString why = QStringLiteral("需要调试库为RTT或ORVANE的连接；当前连接：%1，调试库：无")
                            .arg(LinkManager::instance()->Description().trimmed());
    QVERIFY2(status.startsWith(QStringLiteral("操作流程执行失败，第1步执行失败.")), qPrintable(status));
    QVERIFY2(status.contains(why), qPrintable(status));
    QVERIFY2(why.contains(QStringLiteral("TCP")), qPrintable(why));
    // Waits, since the log window may show the line later than the run dialog does.
    QTRY_VERIFY2(window()->GetFrmLog()->View()->toPlainText().contains(why),
                 qPrintable(window()->GetFrmLog()->View()->toPlainText()));
}

void tst_ConnectRoad::linkThatDoesNotOpenEndsDisconnected()
{
    // Listening on port 0 yields a free port number; closing the server again leaves a port on
    // which nobody answers, so opening the link fails.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    g_globalParams.remotePort = QString::number(closed.serverPort());
    closed.close();

    QVERIFY(!window()->DoConnect());
    QVERIFY(!window()->IsConnected());
    QVERIFY(Action(window(), "actionconnect")->isEnabled());
    QCOMPARE(Action(window(), "actionconnect")->text(), MainWindow::tr("启动连接"));
    QCOMPARE(TipText(), MainWindow::tr("提示") + QLatin1Char('|') + MainWindow::tr("链路打开失败，请检查连接"));
    // A connect that fails at the link must not leave the gate stopping, or later reads would be
    // shut out.
    QVERIFY(!AccessArbiter::instance().IsStopping());
}

void tst_ConnectRoad::busyGateRefusesTheConnect()
{
    NewValueWindow(QStringLiteral("数值1"), {kCounter});
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    // Another thread takes the gate and keeps its lease until release is set. The second function
    // sets that flag too, so the loop can end even when a failed check leaves the test early.
    JoinedThread holder([&] {
        AccessLease lease;
        entered = AccessArbiter::instance().Enter(1, 0x1, QStringLiteral("test"), 1000, &lease)
                  == AccessArbiter::ENTER_GRANTED;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }, [&release] { release = true; });
    // The lease must be held before the connect starts, otherwise the connect could find the gate
    // idle and succeed.
    QTRY_VERIFY(entered.load());

    // The disconnect step waits for the holder; the holder lets go after the disconnect gave
    // up, so the connect fails with the drain message and the link stays as it was.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!window()->DoConnect());
    // The lower bound shows that the connect waited for the holder before it gave up, instead of
    // refusing at once.
    QVERIFY(clock.elapsed() >= 2900);
    QVERIFY(!window()->IsConnected());
    // The gate could not be drained, so it stays closed to new entries; the next successful
    // connect below opens it again.
    QVERIFY(AccessArbiter::instance().IsStopping());
    QVERIFY(Action(window(), "actionconnect")->isEnabled());
    release = true;
    holder.Join();

    // Once the gate is idle the next connect drains and succeeds.
    QVERIFY(window()->DoConnect());
    QVERIFY(window()->IsConnected());
    QVERIFY(!AccessArbiter::instance().IsStopping());
}

void tst_ConnectRoad::disconnectInsideALeaseFailsAtOnce()
{
    QVERIFY(window()->DoConnect());
    {
        AccessLease lease;
        // This thread holds the lease and is also the one that disconnects. Waiting would be
        // pointless, as the lease cannot be given back while its holder waits.
        QCOMPARE(AccessArbiter::instance().Enter(3, 0x2, QStringLiteral("tool"), 1000, &lease),
                 int(AccessArbiter::ENTER_GRANTED));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!window()->DoDisConnect());
        // Well below the wait of at least 2900 ms that busyGateRefusesTheConnect measures, so the
        // two cases cannot be confused.
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(AccessArbiter::instance().IsStopping());
        // The refused disconnect leaves the link as it was, since a holder of the gate may still
        // be using it.
        QVERIFY(window()->IsConnected());
        QVERIFY(LinkManager::instance()->IsOpen());
    }
    // The lease ended with the scope above, so this disconnect can drain the gate and clear its
    // stopping state.
    QVERIFY(window()->DoDisConnect());
    QVERIFY(!AccessArbiter::instance().IsStopping());
    QVERIFY(!window()->IsConnected());
}

void tst_ConnectRoad::stalledReadDropsTheLinkAndReconnectResumes()
{
    // The agent's RAM covers the firmware's range, so the addresses of the simulated symbols are
    // valid here too. Agent, transport and link each point to the one before, hence the order of
    // the declarations.
    FakePacketAgent agent(CSimFirmware::RAM_BASE, CSimFirmware::RAM_SIZE);
    agent.SetMemory(CSimFirmware::RAM_BASE, FakePacketAgent::Pattern(CSimFirmware::RAM_SIZE));
    AgentTransport transport(&agent);
    HangingLink link(&transport);
    // Takes the place of the TCP link: init() selected that link type, so DoConnect() uses this
    // link and does not reach the simulated target.
    LinkManager::instance()->InstallAdaptor(LINK_TCP_CLIENT, &link);
    FrmVarView *view = NewValueWindow(QStringLiteral("数值1"), {kCounter});

    QVERIFY(window()->DoConnect());
    QTRY_VERIFY_WITH_TIMEOUT(!ValueText(view, kCounter).isEmpty(), kWaitMs);

    link.SetHang(true);
    // The clock below must not start before a read is really hanging, or it would also measure the
    // wait for the next cyclic read.
    QTRY_VERIFY_WITH_TIMEOUT(link.HungReads() > 0, kWaitMs);
    // The watchdog waits for more than 3000 ms of a hanging read, then drops the link.
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(!window()->IsConnected(), 15000);
    // Less than the 3000 ms of the watchdog, because the clock starts a little after the read
    // began to hang.
    QVERIFY(clock.elapsed() >= 2500);
    QCOMPARE(TipText(), MainWindow::tr("读值超时") + QLatin1Char('|')
                            + MainWindow::tr("JLink读操作超时无响应，已自动关闭连接。\n请确认JLink及目标板工作状态是否正常。"));
    QCOMPARE(Action(window(), "actionconnect")->text(), MainWindow::tr("启动连接"));
    // The read still hangs: the gate stays stopping.
    QVERIFY(AccessArbiter::instance().IsStopping());

    // Lets the hung read return first: the gate can drain only then, and the connect below depends
    // on that.
    link.SetHang(false);
    // Empties the cells, so that the value awaited below must come from the new connection.
    view->ClearValues();
    QVERIFY(window()->DoConnect());
    QVERIFY(window()->IsConnected());
    QVERIFY(!VarHandle::instance()->IsStalled());
    QTRY_VERIFY_WITH_TIMEOUT(!ValueText(view, kCounter).isEmpty(), kWaitMs);
    QVERIFY(window()->DoDisConnect());
    // The link is a local variable, so it is taken out of the manager before it goes out of scope.
    LinkManager::instance()->InstallAdaptor(LINK_TCP_CLIENT, nullptr);
}

void tst_ConnectRoad::modelFileChange_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("checkAxf");
    // 0 no question, else the answer.
    QTest::addColumn<int>("answer");
    // When set, the test holds a lease while the event is handled, so the disconnect before a
    // reload cannot drain.
    QTest::addColumn<bool>("gateHeld");
    QTest::addColumn<bool>("reloaded");

    QTest::newRow("tip, connected: reload and reconnect") << true << true << 0 << false << true;
    QTest::newRow("question yes, disconnected: reload only") << false << false << int(QMessageBox::Yes) << false << true;
    QTest::newRow("question no: the change is recorded") << true << false << int(QMessageBox::No) << false << false;
    QTest::newRow("undrained disconnect: no reload under the read") << true << true << 0 << true << false;
}

void tst_ConnectRoad::modelFileChange()
{
    QFETCH(bool, connected);
    QFETCH(bool, checkAxf);
    QFETCH(int, answer);
    QFETCH(bool, gateHeld);
    QFETCH(bool, reloaded);

    QTemporaryDir dir;
    FrmVarMap *map = LoadSimModelFile(window(), QStringLiteral(SIMDEMO_ELF), dir.path());
    QVERIFY(map);
    const QString elf = map->GetModelFilePath();
    // The baseline: the copy just loaded counts as unchanged, so the later check can be put down
    // to the appended bytes.
    QVERIFY(!map->IsModelFileChanged());
    NewValueWindow(QStringLiteral("数值1"), {kCounter});
    if (connected)
        QVERIFY(window()->DoConnect());

    {
        QFile file(elf);
        QVERIFY(file.open(QIODevice::Append));
        // Zeros after the end change the file but leave its headers and sections in place, so it
        // can still be loaded. The scope closes the file before the change is looked for.
        file.write(QByteArray(64, '\0'));
    }
    QVERIFY(map->IsModelFileChanged());

    // With the check on, the program shows a tip and reloads by itself; with it off, it asks
    // first.
    g_globalParams.checkAxf = checkAxf;
    if (answer != 0)
        m_fixture->prompter().AnswerButton(QMessageBox::StandardButton(answer));
    // Declared outside the condition, so that the lease lasts until the event has been handled.
    AccessLease lease;
    if (gateHeld)
        QCOMPARE(AccessArbiter::instance().Enter(3, 0x2, QStringLiteral("tool"), 1000, &lease),
                 int(AccessArbiter::ENTER_GRANTED));
    QCoreApplication::postEvent(window(), new QCustomEvent(EVENT_VAR_FILE_CHANGED));
    QCoreApplication::sendPostedEvents(window());
    // Given back before the checks, so that the disconnect in cleanup() can drain the gate. In the
    // other rows no lease was taken.
    lease.Release();

    if (answer != 0) {
        QCOMPARE(m_fixture->prompter().asked.size(), 1);
        QCOMPARE(m_fixture->prompter().asked.first().text,
                 MainWindow::tr("[%1]文件已改变，是否重新加载?").arg(QStringLiteral("simdemo.elf")));
    } else {
        QCOMPARE(m_fixture->prompter().asked.size(), 0);
        QCOMPARE(TipText(), MainWindow::tr("变量重加载") + QLatin1Char('|') + MainWindow::tr("变量文件已更新，将重新加载变量列表"));
    }
    // A reload records the new file; "No" records it too, so the same change is not asked again.
    QCOMPARE(map->IsModelFileChanged(), !reloaded && answer == 0);
    // Holds for each row in its own way: a reload connects again, "No" leaves the link alone, a
    // refused disconnect keeps it open, and a reload without a link does not open one.
    QCOMPARE(window()->IsConnected(), connected);
    if (connected && !gateHeld)
        QVERIFY(Watched(kCounter));
}

QTEST_MAIN(tst_ConnectRoad)
#include "tst_connectroad.moc"
