// The data windows of the real main window: creation and naming, docks on tab pages, moving,
// hiding and raising through the navigator or the dock's own close button, renaming, closing,
// page removal and the notices the engine and the RTT machinery get.
#include "mainwindow.h"
#include "mainwindowfixture.h"

#include "customdockwidget.h"
#include "formtype.h"
#include "frmcmd.h"
#include "frmnavigator.h"
#include "frmtab.h"
#include "frmvarplot.h"
#include "frmvarview.h"
#include "frmwriter.h"
#include "mwindow.h"
#include "navitreewidget.h"
#include "qcustomevent.h"
#include "varhandle.h"

#include <QAbstractButton>
#include <QPointer>
#include <QToolBar>
#include <QTest>
#include <QTreeWidgetItem>

namespace {

// Counts the custom events of one type delivered to an object.
class EventCounter : public QObject
{
public:
    // Events of the type already queued (by earlier cases) are delivered first, uncounted.
    EventCounter(QObject *target, int type) : m_target(target), m_type(type)
    {
        QCoreApplication::sendPostedEvents(target, type);
        // From here on every event sent to the target passes through eventFilter(). Installing the
        // filter before the flush above would add leftovers to the first count.
        target->installEventFilter(this);
    }
    ~EventCounter() override
    {
        // The target may be destroyed before the counter; the QPointer is then null and there is
        // no filter left to remove.
        if (m_target)
            m_target->removeEventFilter(this);
    }
    // Posted events wait in the queue until an event loop runs, so this delivers them itself and a
    // case can ask right after the call under test. The total is never reset: successive checks in
    // one case read 1, 2, 3 and so on.
    int Count()
    {
        QCoreApplication::sendPostedEvents(m_target, m_type);
        return m_count;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_target && int(event->type()) == m_type)
            ++m_count;
        // Returning false lets the target handle the event as usual, so counting does not change
        // what is tested.
        return false;
    }

private:
    QPointer<QObject> m_target;
    int m_type;
    int m_count = 0;
};

// Relies on QDockWidget::setWidget() making the form a direct child of its dock. Gives null for a
// null form, a form without a parent, or a parent of another class. Ask again after a move to
// another page, since the form then sits in a new dock.
CustomDockWidget *DockOf(QWidget *form)
{
    return form ? qobject_cast<CustomDockWidget *>(form->parentWidget()) : nullptr;
}

// Reads column 0 of the group's direct children in tree order, so comparing with a list checks the
// order of the rows too. The type must be one the navigator has a group for.
QStringList RowTitles(FrmNavigator *navigator, int type)
{
    QStringList titles;
    QTreeWidgetItem *group = navigator->GroupOf(type);
    for (int i = 0; i < group->childCount(); ++i)
        titles << group->child(i)->text(0);
    return titles;
}

} // namespace

// Qt Test runs init() before and cleanup() after every test function, and for each data row as
// well, so each starts with a new fixture. What lives in the process as a whole, such as
// VarHandle::instance(), carries over, which is why the cases count events from a flushed queue.
class TestDataWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fixedWindowsAndAccessors();
    void newWindowOfEachKind_data();
    void newWindowOfEachKind();
    void proposalCountsWindowsAndNamesStayUnique();
    void moveBetweenPagesRecreatesDock();
    void hideAndRaiseThroughNavigator();
    void closeButtonHidesAsTheNavigatorDoes();
    void renameThroughNavigator();
    void closeThroughNavigator();
    void closedPageSendsItsWindowsHome();
    void pageCheckNotifiesEngine();
    void rttShowAtMostOncePerSecond();

private:
    // The only one of the three deleted here. The window and the tab are fetched anew in init()
    // and must not be used between cleanup() and the next init().
    MainWindowFixture *m_fixture = nullptr;
    MainWindow *m_window = nullptr;
    FrmTab *m_tab = nullptr;
};

// Runs once, before the first fixture and its window are built.
void TestDataWindows::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
}

void TestDataWindows::init()
{
    m_fixture = new MainWindowFixture;
    m_window = m_fixture->window();
    m_tab = m_window->GetFrmTab();
    // What a fresh project gives: page 0, checked.
    m_tab->InitPage(0, QStringLiteral("标签页0"));
    m_tab->SetPageChecked(0, true);
}

void TestDataWindows::cleanup()
{
    delete m_fixture;
    m_fixture = nullptr;
    // Objects released with deleteLater() go only when their deferred delete event is delivered. A
    // null receiver means all objects, so none of them lives on into the next case.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestDataWindows::fixedWindowsAndAccessors()
{
    FrmNavigator *navigator = m_window->GetNavigator();
    QCOMPARE(navigator->objectName(), QStringLiteral("FrmNavi"));
    QCOMPARE(RowTitles(navigator, FORM_RUN_LOG),
             (QStringList{QStringLiteral("RTT命令行"), QStringLiteral("RTT数据"), QStringLiteral("电机控制"),
                          QStringLiteral("寄存器"), QStringLiteral("运行日志")}));
    // The title plays no part for these types: each is found by type alone. They start out owned
    // by the main window, not marked visible, and with page -1, which stands for no page.
    for (int type : {FORM_RUN_LOG, FORM_RTT_TERMINAL, FORM_RTT_DATA, FORM_MOTOR}) {
        MyWidget *form = m_window->FindForm(type, QStringLiteral("any title"));
        QVERIFY2(form, qPrintable(QString::number(type)));
        QCOMPARE(form->GetType(), type);
        CustomDockWidget *dock = DockOf(form);
        QVERIFY(dock);
        QCOMPARE(dock->parentWidget(), m_window);
        QVERIFY(!dock->DockVisible());
        QCOMPARE(dock->objectName(), form->windowTitle());
        QCOMPARE(form->GetPage(), -1);
        // A single window is created once.
        QCOMPARE(m_window->CreateDock(type, QStringLiteral("again"), Qt::RightDockWidgetArea, 0), dock);
    }
    QVERIFY(m_window->GetFrmRTT());
    // The navigator lists five fixed rows but only four have a form from the start; the 寄存器 row
    // has none yet.
    QVERIFY(!m_window->FindForm(FORM_REGISTERS, QStringLiteral("寄存器")));
    QVERIFY(!m_window->CreateDock(14, QStringLiteral("x"), Qt::RightDockWidgetArea, -1));
    // An unknown variable name yields address 0.
    QCOMPARE(m_window->GetVarAddr(QStringLiteral("no_such_variable")), 0u);
}

void TestDataWindows::newWindowOfEachKind_data()
{
    // The column type has to match both the streamed value and the QFETCH, hence the int casts on
    // the enum values in the rows.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("dialogTitle");
    QTest::addColumn<QString>("proposal");
    // Every row runs in a new window with no form of the kind, so each proposal ends in 0.
    QTest::newRow("value") << int(FORM_VALUE) << QStringLiteral("新建数值窗口") << QStringLiteral("数值0");
    QTest::newRow("curve") << int(FORM_CURVE) << QStringLiteral("新建曲线窗口") << QStringLiteral("曲线0");
    QTest::newRow("trigger") << int(FORM_TRIGGER) << QStringLiteral("新建Trigger窗口") << QStringLiteral("Trigger0");
    QTest::newRow("parameter") << int(FORM_PARAMETER) << QStringLiteral("新建参数调整窗口") << QStringLiteral("参数0");
}

void TestDataWindows::newWindowOfEachKind()
{
    QFETCH(int, type);
    QFETCH(QString, dialogTitle);
    QFETCH(QString, proposal);
    FakePrompter &prompter = m_fixture->prompter();
    EventCounter viewChanges(VarHandle::instance(), EVENT_VIEW_CHANGE);
    // Answers are queued before the call that asks. After a cancel the dialog has been recorded,
    // but no window exists under the proposed name.
    prompter.AnswerCancel();
    m_window->NewWindow(type);
    QCOMPARE(prompter.asked.last().title, dialogTitle);
    QVERIFY(!m_window->FindForm(type, proposal));

    m_tab->InitPage(1, QString());
    // Page 1 is made current so that the checks below show the new window landing on the current
    // page and not simply on page 0.
    m_tab->setCurrentIndex(1);
    prompter.AnswerText(QStringLiteral("mine"));
    m_window->NewWindow(type);
    MyWidget *form = m_window->FindForm(type, QStringLiteral("mine"));
    QVERIFY(form);
    QCOMPARE(form->GetType(), type);
    QCOMPARE(form->GetPage(), 1);
    CustomDockWidget *dock = DockOf(form);
    QVERIFY(dock);
    QCOMPARE(dock->parentWidget(), m_tab->GetPage(1));
    QCOMPARE(dock->objectName(), QStringLiteral("mine"));
    QCOMPARE(dock->GetTitle(), QStringLiteral("mine"));
    QCOMPARE(form->objectName(), QStringLiteral("mine"));
    QVERIFY(dock->DockVisible());
    QCOMPARE(RowTitles(m_window->GetNavigator(), type), QStringList{QStringLiteral("mine")});
    // The total covers everything since the counter was made: the cancelled attempt, the page
    // switch and the creation.
    QCOMPARE(viewChanges.Count(), 2);
}

void TestDataWindows::proposalCountsWindowsAndNamesStayUnique()
{
    FakePrompter &prompter = m_fixture->prompter();
    prompter.AnswerText(QStringLiteral("数值0"));
    m_window->NewWindow(FORM_VALUE);
    prompter.AnswerText(QStringLiteral("数值1"));
    m_window->NewWindow(FORM_VALUE);
    prompter.AnswerText(QStringLiteral("曲线0"));
    m_window->NewWindow(FORM_CURVE);

    // The proposal counts the windows of the kind; a taken name (of any kind) is refused and
    // the same proposal offered again.
    prompter.asked.clear();
    prompter.AnswerText(QStringLiteral("曲线0"));
    prompter.AnswerButton(QMessageBox::Ok);
    prompter.AnswerCancel();
    // The three answers are used in turn: the taken name, Ok for the message, then cancel at the
    // second prompt, which ends the attempt without a window. Two value windows exist, so both
    // prompts offer 数值2; the curve is not counted.
    QVERIFY(!m_window->CreateNewWindow(FORM_VALUE));
    QCOMPARE(prompter.Messages(), QStringList{QStringLiteral("窗口名称已使用，请输入新的名称!")});
    QCOMPARE(prompter.asked.first().offered, QStringLiteral("数值2"));
    QCOMPARE(prompter.asked.last().offered, QStringLiteral("数值2"));
    // Two value windows and one curve are open, so this list leaves the curve out.
    QCOMPARE(m_window->GetViewForms().size(), 2);

    m_window->CloseWindow(FORM_VALUE, QStringLiteral("数值0"));
    QCOMPARE(m_window->GetViewForms().size(), 1);
    prompter.asked.clear();
    // With 数值0 closed one value window remains and the proposal becomes 数值1, the very name that
    // window holds. A proposal is therefore not always free, and accepting it leads to the same
    // refusal as any taken name.
    prompter.AnswerText(QStringLiteral("数值1"));
    prompter.AnswerButton(QMessageBox::Ok);
    prompter.AnswerText(QStringLiteral("数值9"));
    QVERIFY(m_window->CreateNewWindow(FORM_VALUE));
    QCOMPARE(prompter.asked.first().offered, QStringLiteral("数值1"));
    QCOMPARE(prompter.Messages(), QStringList{QStringLiteral("窗口名称已使用，请输入新的名称!")});
    QVERIFY(m_window->FindViewForm(QStringLiteral("数值9")));
    QVERIFY(m_window->IsWindowTitleUsed(QStringLiteral("曲线0")));
}

void TestDataWindows::moveBetweenPagesRecreatesDock()
{
    m_tab->InitPage(2, QString());
    CustomDockWidget *first = m_window->CreateDock(FORM_CURVE, QStringLiteral("plot"), Qt::RightDockWidgetArea, 0);
    QVERIFY(first);
    // The move deletes the old dock, so it is watched through a QPointer; the raw pointer must not
    // be used after the move.
    QPointer<CustomDockWidget> oldDock = first;
    MyWidget *form = m_window->FindForm(FORM_CURVE, QStringLiteral("plot"));
    m_window->MoveFormToPage(form, true, false, 2);
    // Checked without running the event loop: the old dock is gone by the time the move returns,
    // while the form itself survives in the new one.
    QVERIFY(oldDock.isNull());
    CustomDockWidget *moved = DockOf(form);
    QVERIFY(moved);
    QCOMPARE(moved->parentWidget(), m_tab->GetPage(2));
    QCOMPARE(moved->objectName(), QStringLiteral("plot"));
    QCOMPARE(moved->GetTitle(), QStringLiteral("plot"));
    QCOMPARE(form->GetPage(), 2);
    QVERIFY(moved->DockVisible());
    QCOMPARE(m_tab->GetPage(0)->findChildren<QDockWidget *>().size(), 0);

    // The same page: the dock stays, only its visibility changes.
    m_window->MoveFormToPage(form, false, false, 2);
    QCOMPARE(DockOf(form), moved);
    QVERIFY(!moved->DockVisible());

    // The run log keeps its tool-bar button when it moves.
    MyWidget *log = m_window->FindForm(FORM_RUN_LOG, QString());
    m_window->MoveFormToPage(log, true, false, 0);
    QCOMPARE(DockOf(log)->parentWidget(), m_tab->GetPage(0));
    // The button has to belong to the dock that holds the log now. A toggle action is owned by its
    // dock and goes with it, so a move must put the new dock's action on the tool bar.
    QVERIFY(m_window->findChild<QToolBar *>(QStringLiteral("toolBarDyn"))->actions().contains(DockOf(log)->toggleViewAction()));
}

void TestDataWindows::hideAndRaiseThroughNavigator()
{
    m_tab->InitPage(1, QString());
    m_tab->SetPageChecked(1, true);
    m_window->CreateDock(FORM_VALUE, QStringLiteral("vals"), Qt::RightDockWidgetArea, 0);
    MyWidget *form = m_window->FindForm(FORM_VALUE, QStringLiteral("vals"));
    FrmNavigator *navigator = m_window->GetNavigator();
    EventCounter viewChanges(VarHandle::instance(), EVENT_VIEW_CHANGE);

    // Emitting the signal directly stands in for the user's action and also tests the connection
    // to the main window.
    emit navigator->hideWindow(FORM_VALUE, QStringLiteral("vals"));
    QVERIFY(!DockOf(form)->DockVisible());
    // DockVisible() is the dock's own mark, isHidden() the widget's state. Unlike isVisible(),
    // isHidden() does not depend on the main window being on screen.
    QVERIFY(DockOf(form)->isHidden());
    QCOMPARE(viewChanges.Count(), 1);

    // Raising a hidden window brings it to the current page.
    m_tab->setCurrentIndex(1);
    // The form was on page 0 and page 1 is current, so raising it moves it. The dock is looked up
    // again in each check because of that.
    emit navigator->showWindow(FORM_VALUE, QStringLiteral("vals"));
    QCOMPARE(form->GetPage(), 1);
    QCOMPARE(DockOf(form)->parentWidget(), m_tab->GetPage(1));
    QVERIFY(DockOf(form)->DockVisible());
    QCOMPARE(viewChanges.Count(), 2);

    // Raising a window marked visible only switches to its page.
    m_tab->setCurrentIndex(0);
    // Taken after the move, so the comparison below proves that raising a marked window leaves its
    // dock in place.
    CustomDockWidget *dock = DockOf(form);
    emit navigator->showWindow(FORM_VALUE, QStringLiteral("vals"));
    QCOMPARE(m_tab->currentIndex(), 1);
    QCOMPARE(DockOf(form), dock);

    // Unknown titles are ignored.
    emit navigator->showWindow(FORM_VALUE, QStringLiteral("none"));
    emit navigator->hideWindow(FORM_CURVE, QStringLiteral("none"));
}

// The dock's own close button (and its toggle action, which the dock area's menu offers)
// hides a window as the navigator's hide does: the mark goes, the engine and the RTT machinery
// hear it once; shown again that way, the window is marked and read again.
void TestDataWindows::closeButtonHidesAsTheNavigatorDoes()
{
    m_window->show();
    // The close button can be visible and take a real click only once the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->CreateDock(FORM_VALUE, QStringLiteral("vals"), Qt::RightDockWidgetArea, 0);
    MyWidget *form = m_window->FindForm(FORM_VALUE, QStringLiteral("vals"));
    CustomDockWidget *dock = DockOf(form);
    QTRY_VERIFY(dock->isVisible());
    EventCounter viewChanges(VarHandle::instance(), EVENT_VIEW_CHANGE);

    // This is the object name Qt itself gives the close button in a dock's title bar.
    auto *button = dock->findChild<QAbstractButton *>(QStringLiteral("qt_dockwidget_closebutton"));
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(dock->isHidden());
    // The widget is hidden as soon as the click returns, but the mark may follow through the event
    // loop, so it is polled.
    QTRY_VERIFY(!form->IsDockVisible());
    QCOMPARE(viewChanges.Count(), 1);

    dock->toggleViewAction()->trigger();
    QTRY_VERIFY(form->IsDockVisible());
    QCOMPARE(viewChanges.Count(), 2);

    // Closed again, the navigator's show brings it back as any hidden window.
    dock->close();
    QTRY_VERIFY(!form->IsDockVisible());
    QCOMPARE(viewChanges.Count(), 3);
    emit m_window->GetNavigator()->showWindow(FORM_VALUE, QStringLiteral("vals"));
    QVERIFY(form->IsDockVisible());
    QVERIFY(!DockOf(form)->isHidden());
    QCOMPARE(viewChanges.Count(), 4);

    // The console closed with its button is the last RTT window shown: RTT is stopped.
    m_window->RaiseWindow(FORM_RTT_TERMINAL, QString());
    // Looked up only after the raise, which takes the console from the main window to a page and
    // so into another dock.
    CustomDockWidget *consoleDock = DockOf(m_window->GetFrmCmd());
    QTRY_VERIFY(consoleDock->isVisible());
    // Made after the console is up, so closing notices queued earlier are flushed and only the
    // close below counts.
    EventCounter rttClosed(m_window, EVENT_RTT_CLOSED);
    consoleDock->close();
    QTRY_VERIFY(!consoleDock->DockVisible());
    QCOMPARE(rttClosed.Count(), 1);
}

void TestDataWindows::renameThroughNavigator()
{
    m_window->CreateDock(FORM_PARAMETER, QStringLiteral("p"), Qt::RightDockWidgetArea, 0);
    m_window->CreateDock(FORM_VALUE, QStringLiteral("v"), Qt::RightDockWidgetArea, 0);
    FrmNavigator *navigator = m_window->GetNavigator();
    QTreeWidgetItem *row = navigator->GroupOf(FORM_PARAMETER)->child(0);
    FakePrompter &prompter = m_fixture->prompter();

    // A title of another kind of window is refused.
    prompter.AnswerText(QStringLiteral("v"));
    // The refusal must leave the old title in force: the form is still found as "p" and one
    // message has been shown.
    navigator->RenameWindowItem(row, QStringLiteral("p"), FORM_PARAMETER);
    QVERIFY(m_window->FindWriterForm(QStringLiteral("p")));
    QCOMPARE(prompter.Messages().size(), 1);

    prompter.AnswerText(QStringLiteral("params"));
    navigator->RenameWindowItem(row, QStringLiteral("p"), FORM_PARAMETER);
    // A successful rename has to reach the form lookup, the dock's object name, the dock's title
    // and the navigator row, or later lookups by title would disagree.
    MyWidget *form = m_window->FindWriterForm(QStringLiteral("params"));
    QVERIFY(form);
    QCOMPARE(DockOf(form)->objectName(), QStringLiteral("params"));
    QCOMPARE(DockOf(form)->GetTitle(), QStringLiteral("params"));
    QCOMPARE(row->text(0), QStringLiteral("params"));
}

void TestDataWindows::closeThroughNavigator()
{
    m_window->CreateDock(FORM_VALUE, QStringLiteral("gone"), Qt::RightDockWidgetArea, 0);
    QPointer<MyWidget> form = m_window->FindForm(FORM_VALUE, QStringLiteral("gone"));
    QPointer<CustomDockWidget> dock = DockOf(form);
    EventCounter viewChanges(VarHandle::instance(), EVENT_VIEW_CHANGE);
    emit m_window->GetNavigator()->closeWindow(FORM_VALUE, QStringLiteral("gone"));
    // The form list and the navigator row are updated at once, whereas the form and its dock are
    // destroyed later from the event loop. That is why the last check polls and the pointers are
    // QPointers.
    QVERIFY(m_window->GetViewForms().isEmpty());
    QVERIFY(RowTitles(m_window->GetNavigator(), FORM_VALUE).isEmpty());
    QCOMPARE(viewChanges.Count(), 1);
    QTRY_VERIFY(form.isNull() && dock.isNull());

    // Single windows are never closed.
    m_window->CloseWindow(FORM_RUN_LOG, QString());
    QVERIFY(m_window->GetFrmLog());
}

void TestDataWindows::closedPageSendsItsWindowsHome()
{
    // Asking for page 2 when only page 0 exists also fills in page 1, giving three pages. The next
    // lines use page 1, and the count of 2 after the close confirms it.
    m_tab->InitPage(2, QString());
    m_window->CreateDock(FORM_CURVE, QStringLiteral("curve"), Qt::RightDockWidgetArea, 1);
    m_window->MoveFormToPage(m_window->GetFrmCmd(), true, false, 1);
    m_window->CreateDock(FORM_VALUE, QStringLiteral("later"), Qt::RightDockWidgetArea, 2);
    MyWidget *curve = m_window->FindForm(FORM_CURVE, QStringLiteral("curve"));
    MyWidget *later = m_window->FindForm(FORM_VALUE, QStringLiteral("later"));

    FakePrompter &prompter = m_fixture->prompter();
    // Answers the question closeReq() asks before it removes the page.
    prompter.AnswerButton(QMessageBox::Yes);
    m_tab->closeReq(1);
    QCOMPARE(m_tab->count(), 2);
    // The cast gives both list elements one type, which a braced list in a range-for needs. The
    // pair covers a window the user can create and a single one; both are kept and go back to the
    // main window unmarked.
    for (MyWidget *form : {curve, static_cast<MyWidget *>(m_window->GetFrmCmd())}) {
        QCOMPARE(form->GetPage(), -1);
        QCOMPARE(DockOf(form)->parentWidget(), m_window);
        QVERIFY(!DockOf(form)->DockVisible());
    }
    // Pages after the removed one shift down, so the form on page 2 must now report page 1. It
    // stays visible throughout.
    QCOMPARE(later->GetPage(), 1);
    QCOMPARE(DockOf(later)->parentWidget(), m_tab->GetPage(1));
    QVERIFY(DockOf(later)->DockVisible());
}

void TestDataWindows::pageCheckNotifiesEngine()
{
    m_tab->InitPage(1, QString());
    m_window->CreateDock(FORM_VALUE, QStringLiteral("watched"), Qt::RightDockWidgetArea, 1);
    // Made after the dock, so notices from its creation are not counted. Page 1 has not been
    // checked yet, so the first call below is a real change.
    EventCounter viewChanges(VarHandle::instance(), EVENT_VIEW_CHANGE);
    m_tab->SetPageChecked(1, true);
    QCOMPARE(viewChanges.Count(), 1);
    m_tab->SetPageChecked(1, false);
    QCOMPARE(viewChanges.Count(), 2);
    // A page without a visible watched window changes nothing.
    m_tab->SetPageChecked(0, false);
    QCOMPARE(viewChanges.Count(), 2);
}

void TestDataWindows::rttShowAtMostOncePerSecond()
{
    EventCounter shows(m_window, EVENT_RTT_SHOW);
    // Let an earlier notice of this process pass out of its second.
    QTest::qWait(1100);
    m_window->NotifyRTTShow();
    m_window->NotifyRTTShow();
    m_window->RaiseWindow(FORM_RTT_TERMINAL, QString());
    // Two direct requests and whatever raising the console adds fall within one second and give a
    // single event.
    QCOMPARE(shows.Count(), 1);
    // 1100 ms is just over the one-second limit, so the next request passes and the total becomes
    // 2.
    QTest::qWait(1100);
    m_window->NotifyRTTShow();
    QCOMPARE(shows.Count(), 2);
}

// Q_OBJECT is used in a .cpp file here, so the generated .moc has to be included at the end, after
// the class.
QTEST_MAIN(TestDataWindows)
#include "tst_datawindows.moc"
