// The window kit: the dock's title and visibility mark, the notification tip, the flat
// slider style and the kit's language switch.
#include "customdockwidget.h"
#include "dockiconstyle.h"
#include "flatui.h"
#include "traymessagedlg.h"
#include "velawidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOptionDockWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <thread>

// Drives the kit's docks, tips, slider style sheet and language switch through real windows and
// checks what they report, draw and leave behind. The dock tests compare the dock's own visibility
// mark with Qt's visibility and count the change signals with a spy attached only after the window
// is up. The tip tests reach the current tip through static calls and run the event loop until it
// has appeared or gone. Tip, duration and language outlive a single test, so cleanup puts them
// back each time and the tests rely on starting from that state.
class tst_WindowKit : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void dockKeepsItsTitle();
    void dockMarkIsApartFromQtVisibility();
    void dockMarkFollowsHideAndShow_data();
    void dockMarkFollowsHideAndShow();
    void dockFloatsOnlyWhenFloatable();
    void dockIconStyleDrawsAsItsBase_data();
    void dockIconStyleDrawsAsItsBase();
    void dockIconStyleAnimatesOnlyWhatIsSeen_data();
    void dockIconStyleAnimatesOnlyWhatIsSeen();

    void tipShowsWithoutBlocking();
    void tipClosesItself();
    void tipWithoutAutoCloseStays();
    void newTipReplacesTheShownOne();
    void tipFromAnotherThreadAppearsOnTheGuiThread();

    void flatSliderStyle();
    void languageSwitchRetranslatesTheKit();
};

// Qt Test calls this after each test function and after each data row, also when one has failed
// halfway, so a leftover tip or English texts cannot reach the next one.
void tst_WindowKit::cleanup()
{
    if (TrayMessageDlg *tip = TrayMessageDlg::Current())
        tip->close();
    // Closing may finish only in the event loop, which this macro keeps running while it waits.
    QTRY_VERIFY(!TrayMessageDlg::Current());
    // Zero has to bring back the default duration: tipShowsWithoutBlocking runs after this call
    // and expects a remaining time near DEFAULT_DURATION_MS.
    TrayMessageDlg::SetDuration(0);
    VelaWidget::loadLanguage(0);
}

void tst_WindowKit::dockKeepsItsTitle()
{
    QMainWindow window;
    auto *dock = new CustomDockWidget(QStringLiteral("数值1"), &window);
    QVERIFY(dock->inherits("QDockWidget"));
    QCOMPARE(dock->GetTitle(), QStringLiteral("数值1"));
    QCOMPARE(dock->windowTitle(), QStringLiteral("数值1"));

    dock->SetTitle(QStringLiteral("曲线2"));
    QCOMPARE(dock->GetTitle(), QStringLiteral("曲线2"));
    QCOMPARE(dock->windowTitle(), QStringLiteral("曲线2"));
    // A title changed behind the kit's back is not what GetTitle reports.
    dock->setWindowTitle(QStringLiteral("other"));
    QCOMPARE(dock->GetTitle(), QStringLiteral("曲线2"));
}

void tst_WindowKit::dockMarkIsApartFromQtVisibility()
{
    QMainWindow window;
    auto *page = new QWidget;
    // Created without a parent; adding it to the page's layout reparents it, which turns it from a
    // window into an embedded widget that is hidden and shown with the page.
    auto *host = new QMainWindow;
    (new QVBoxLayout(page))->addWidget(host);   // a page in a tab widget holds its docks so
    auto *dock = new CustomDockWidget(QStringLiteral("dock"), host);
    dock->setWidget(new QLabel(QStringLiteral("form")));
    host->addDockWidget(Qt::BottomDockWidgetArea, dock);
    // The window takes ownership of the page, and with it of the host and the dock.
    window.setCentralWidget(page);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(dock->isVisible());
    QVERIFY(dock->DockVisible());
    // Attached after the window is shown, so signals from the first showing are not counted.
    QSignalSpy changes(dock, &CustomDockWidget::sigDockVisibleChanged);

    dock->SetDockVisible(false);
    QVERIFY(dock->isVisible());
    QVERIFY(!dock->DockVisible());
    dock->SetDockVisible(true);

    // A page that is not current hides its docks in Qt's sense only: they stay marked.
    page->hide();
    QVERIFY(!dock->isVisible());
    QVERIFY(dock->DockVisible());
    page->show();
    QVERIFY(dock->isVisible());
    // Lets any queued report arrive before the mark and the signal count are checked.
    QCoreApplication::processEvents();
    QVERIFY(dock->DockVisible());
    // The zero also covers the two SetDockVisible calls above: marking by the program is not
    // reported, just as hiding the page is not.
    QCOMPARE(changes.count(), 0);
}

void tst_WindowKit::dockMarkFollowsHideAndShow_data()
{
    // Picks the branch that hides the dock; "hide" has no comparison of its own and takes the
    // final else.
    QTest::addColumn<QString>("way");
    QTest::newRow("close button") << "button";
    QTest::newRow("toggle action") << "toggle";
    QTest::newRow("close") << "close";
    QTest::newRow("hide") << "hide";
}

// However a dock is hidden or closed, it is no longer marked visible and says so once; shown
// again by the user (the toggle action), it is marked again.
void tst_WindowKit::dockMarkFollowsHideAndShow()
{
    QFETCH(QString, way);
    QMainWindow window;
    auto *dock = new CustomDockWidget(QStringLiteral("dock"), &window);
    dock->setWidget(new QLabel(QStringLiteral("form")));
    window.addDockWidget(Qt::BottomDockWidgetArea, dock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(dock->DockVisible());
    QSignalSpy changes(dock, &CustomDockWidget::sigDockVisibleChanged);

    if (way == QLatin1String("button")) {
        // Qt gives the close button of its built-in title bar this object name; a dock with a
        // title bar widget of its own would not have it.
        auto *button = dock->findChild<QAbstractButton *>(QStringLiteral("qt_dockwidget_closebutton"));
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (way == QLatin1String("toggle")) {
        // The action flips the current state, so here it hides the visible dock, and the same call
        // further down shows it again.
        dock->toggleViewAction()->trigger();
    } else if (way == QLatin1String("close")) {
        dock->close();
    } else {
        dock->hide();
    }
    // isHidden is true only when the dock itself was hidden, not when merely an ancestor is
    // invisible.
    QVERIFY(dock->isHidden());
    // The report may come from the event loop after the hide, so the count is waited for.
    QTRY_COMPARE(changes.count(), 1);
    QVERIFY(!dock->DockVisible());
    // Taking the signal out empties the spy, so the next step again expects a count of exactly 1.
    QCOMPARE(changes.takeFirst().first().toBool(), false);

    dock->toggleViewAction()->trigger();
    QVERIFY(dock->isVisible());
    QTRY_COMPARE(changes.count(), 1);
    QVERIFY(dock->DockVisible());
    QCOMPARE(changes.takeFirst().first().toBool(), true);

    // Floating and docking again hide and show the dock on the way: it stays marked.
    dock->SetFloatingState(true);
    QVERIFY(dock->isFloating());
    // A report delayed to the event loop would otherwise slip past the count below.
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 0);
    dock->SetFloatingState(false);
    QVERIFY(!dock->isFloating());
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 0);
    // The program marks a dock before it shows or hides it: nothing is reported then.
    dock->SetDockVisible(false);
    dock->hide();
    dock->SetDockVisible(true);
    dock->show();
    // Both pairs of calls run before events are handled, so a delayed check sees a dock that is
    // shown and marked.
    QCoreApplication::processEvents();
    QVERIFY(dock->DockVisible());
    QCOMPARE(changes.count(), 0);
}

void tst_WindowKit::dockFloatsOnlyWhenFloatable()
{
    QMainWindow window;
    auto *dock = new CustomDockWidget(QStringLiteral("dock"), &window);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Floating works with the default features first, so the refusal at the end can only come from
    // the cleared flag.
    dock->SetFloatingState(true);
    QVERIFY(dock->isFloating());
    dock->SetFloatingState(false);
    QVERIFY(!dock->isFloating());

    // Clears the floatable bit alone; closing and moving stay as they were.
    dock->setFeatures(dock->features() & ~QDockWidget::DockWidgetFloatable);
    dock->SetFloatingState(true);
    QVERIFY(!dock->isFloating());
}

void tst_WindowKit::dockIconStyleDrawsAsItsBase_data()
{
    QTest::addColumn<int>("pixmap");
    // Whether a repeated request must return the very same icon, not just an equal picture.
    QTest::addColumn<bool>("kept");
    QTest::newRow("float") << int(QStyle::SP_TitleBarNormalButton) << true;
    QTest::newRow("close") << int(QStyle::SP_TitleBarCloseButton) << true;
    QTest::newRow("dock close") << int(QStyle::SP_DockWidgetCloseButton) << true;
    QTest::newRow("other") << int(QStyle::SP_DialogOkButton) << false;
}

void tst_WindowKit::dockIconStyleDrawsAsItsBase()
{
    // Every icon looks as the base style draws it; the title-bar icons are made once and the
    // same icon is handed out at every later request.
    QFETCH(int, pixmap);
    QFETCH(bool, kept);
    const auto which = QStyle::StandardPixmap(pixmap);
    // A separate instance serves as the reference, apart from the one handed to the style under
    // test.
    std::unique_ptr<QStyle> base(QStyleFactory::create(QStringLiteral("fusion")));
    CDockIconStyle style(QStyleFactory::create(QStringLiteral("fusion")));
    QMainWindow window;
    auto *dock = new CustomDockWidget(QStringLiteral("数值1"), &window);
    QStyleOptionDockWidget option;
    option.initFrom(dock);
    // The others asked for first: each keeps its own.
    for (const auto other : {QStyle::SP_TitleBarNormalButton, QStyle::SP_TitleBarCloseButton, QStyle::SP_DockWidgetCloseButton})
        if (other != which)
            style.standardIcon(other, &option, dock);
    const QIcon first = style.standardIcon(which, &option, dock);
    // Images are compared because they compare by pixel, while icons and pixmaps have no such
    // comparison.
    QCOMPARE(first.pixmap(16, 16).toImage(), base->standardIcon(which, &option, dock).pixmap(16, 16).toImage());
    // Without option and widget the picture has to be the same too.
    QCOMPARE(style.standardIcon(which).pixmap(16, 16).toImage(), first.pixmap(16, 16).toImage());
    // Copies of an icon share its cache key and a newly built icon gets another. So the keys match
    // for the three title-bar icons and must differ for SP_DialogOkButton, which is made anew at
    // each request.
    QCOMPARE(style.standardIcon(which, &option, dock).cacheKey() == first.cacheKey(), kept);
}

void tst_WindowKit::dockIconStyleAnimatesOnlyWhatIsSeen_data()
{
    QTest::addColumn<bool>("animated");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("inMainWindow");
    // The expected answer: true for the base style's duration, false for 0.
    QTest::addColumn<bool>("baseTime");
    QTest::newRow("animated, shown") << true << true << true << true;
    QTest::newRow("not animated") << false << true << true << false;
    QTest::newRow("hidden") << true << false << true << false;
    // Neither animated nor shown, yet the base time is expected, because those two conditions
    // count only inside a main window.
    QTest::newRow("outside a main window") << false << false << false << true;
}

void tst_WindowKit::dockIconStyleAnimatesOnlyWhatIsSeen()
{
    // A dock moves with the base style's animation time only in a shown main window that
    // animates its docks; elsewhere in a main window it moves at once. A dock outside a main
    // window keeps the base's time.
    QFETCH(bool, animated);
    QFETCH(bool, shown);
    QFETCH(bool, inMainWindow);
    QFETCH(bool, baseTime);
    std::unique_ptr<QStyle> base(QStyleFactory::create(QStringLiteral("fusion")));
    CDockIconStyle style(QStyleFactory::create(QStringLiteral("fusion")));
    const int baseDuration = base->styleHint(QStyle::SH_Widget_Animation_Duration);
    // With a base duration of 0 the two expected answers would be equal and the rows would prove
    // nothing.
    QVERIFY(baseDuration > 0);
    QMainWindow window;
    QWidget plain;
    window.setAnimated(animated);
    auto *dock = new CustomDockWidget(QStringLiteral("数值1"), inMainWindow ? static_cast<QWidget *>(&window) : &plain);
    if (inMainWindow)
        window.addDockWidget(Qt::RightDockWidgetArea, dock);
    // The hidden row must skip the wait as well, since a window that is never shown is never
    // exposed.
    if (shown) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QCOMPARE(style.styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, dock), baseTime ? baseDuration : 0);
}

void tst_WindowKit::tipShowsWithoutBlocking()
{
    // The 2 is the kind read back through Kind() below; the last argument turns automatic closing
    // on.
    TrayMessageDlg::showTip(QStringLiteral("变量重加载"),
                            QStringLiteral("变量文件已更新，将重新加载变量列表"), 2, true);
    TrayMessageDlg *tip = TrayMessageDlg::Current();
    QVERIFY(tip);
    QVERIFY(tip->isVisible());
    QCOMPARE(tip->Title(), QStringLiteral("变量重加载"));
    QCOMPARE(tip->Text(), QStringLiteral("变量文件已更新，将重新加载变量列表"));
    QCOMPARE(tip->Kind(), 2);
    QVERIFY(tip->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!tip->isModal());
    QVERIFY(!QApplication::activeModalWidget());
    // A coarse timer may report a little more than its interval.
    QVERIFY(tip->RemainingMs() > TrayMessageDlg::DEFAULT_DURATION_MS / 2);
    QVERIFY(tip->RemainingMs() < TrayMessageDlg::DEFAULT_DURATION_MS * 2);

    // An empty title still says what the tip is.
    TrayMessageDlg::showTip(QString(), QStringLiteral("x"), 3, true);
    QCOMPARE(TrayMessageDlg::Current()->Title(), QStringLiteral("提示"));
}

void tst_WindowKit::tipClosesItself()
{
    TrayMessageDlg::SetDuration(40);
    TrayMessageDlg::showTip(QStringLiteral("提示"), QStringLiteral("保存成功"), 1, true);
    // A QPointer becomes null when its object is destroyed, so the waits below prove that the tip
    // is deleted and not merely hidden.
    QPointer<TrayMessageDlg> tip = TrayMessageDlg::Current();
    QVERIFY(tip);
    // The tip is due after 40 ms; the long limit only leaves room for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(!tip, 10000);
    QVERIFY(!TrayMessageDlg::Current());

    // A click closes it at once.
    TrayMessageDlg::SetDuration(0);
    // With the 40 ms still in force the timer could close the tip by itself and the click would
    // prove nothing.
    TrayMessageDlg::showTip(QStringLiteral("提示"), QStringLiteral("保存成功"), 1, true);
    tip = TrayMessageDlg::Current();
    QTest::mouseClick(tip, Qt::LeftButton);
    QTRY_VERIFY(!tip);
}

void tst_WindowKit::tipWithoutAutoCloseStays()
{
    TrayMessageDlg::SetDuration(40);
    TrayMessageDlg::showTip(QStringLiteral("提示"), QStringLiteral("stays"), 2, false);
    // -1 stands for no closing time, even though a duration of 40 ms has been set.
    QCOMPARE(TrayMessageDlg::Current()->RemainingMs(), -1);
    auto *close = TrayMessageDlg::Current()->findChild<QToolButton *>();
    QVERIFY(close);
    close->click();
    QTRY_VERIFY(!TrayMessageDlg::Current());
}

void tst_WindowKit::newTipReplacesTheShownOne()
{
    TrayMessageDlg::showTip(QStringLiteral("a"), QStringLiteral("first"), 2, true);
    QPointer<TrayMessageDlg> first = TrayMessageDlg::Current();
    TrayMessageDlg::showTip(QStringLiteral("b"), QStringLiteral("second"), 3, true);
    QCOMPARE(TrayMessageDlg::Current()->Text(), QStringLiteral("second"));
    // The new tip is current at once, while the old one may be deleted only when the event loop
    // runs.
    QTRY_VERIFY(!first);
    int shown = 0;
    // Current() can name only one tip, so the top-level widgets are searched for a second one
    // still on screen.
    for (QWidget *w : QApplication::topLevelWidgets())
        shown += qobject_cast<TrayMessageDlg *>(w) && w->isVisible();
    QCOMPARE(shown, 1);
}

void tst_WindowKit::tipFromAnotherThreadAppearsOnTheGuiThread()
{
    std::thread worker([] {
        TrayMessageDlg::showTip(QStringLiteral("读值超时"), QStringLiteral("worker"), 3, true);
    });
    // The GUI thread is blocked here and handles no events, so showTip must return without waiting
    // for it; otherwise both threads would wait for each other.
    worker.join();
    // The tip can appear only once the event loop runs again, which this wait provides.
    QTRY_VERIFY(TrayMessageDlg::Current());
    QCOMPARE(TrayMessageDlg::Current()->Text(), QStringLiteral("worker"));
    QCOMPARE(TrayMessageDlg::Current()->thread(), qApp->thread());
}

void tst_WindowKit::flatSliderStyle()
{
    QSlider slider(Qt::Horizontal);
    // The checks below tie the arguments to the parts: 10 is the groove's thickness, the first
    // colour its background and the last the handle's fill.
    const QString qss = FlatUI::setSliderQss(&slider, 10, "#CDCDCD", "#1ABC9C", "#1ABC9C",
                                             "#FFFFFF");
    QCOMPARE(slider.styleSheet(), qss);
    QVERIFY(qss.contains("QSlider::groove:horizontal{height:10px;border-radius:5px;"
                         "background:#CDCDCD;}"));
    QVERIFY(qss.contains("QSlider::sub-page:horizontal{height:10px;border-radius:5px;"
                         "background:#1ABC9C;}"));
    // With a groove of 10 the handle is 16 wide plus a border of 2 on each side, 20 in all. Across
    // the groove, the margin of -5 on both sides also gives 10 + 2 * 5 = 20, and the radius of 10
    // is half of that, which makes a circle.
    QVERIFY(qss.contains("QSlider::handle:horizontal{width:16px;margin:-5px 0px;border-radius:10px;"
                         "border:2px solid #1ABC9C;background:#FFFFFF;}"));
    // A vertical slider has its minimum at the bottom, so the filled part is add-page here and
    // sub-page in the horizontal case.
    QVERIFY(qss.contains("QSlider::add-page:vertical{width:10px;border-radius:5px;"
                         "background:#1ABC9C;}"));
    QVERIFY(qss.contains("QSlider::handle:vertical{height:16px;margin:0px -5px;"));
    // Without a slider the same text is still returned, so the style can be built without applying
    // it.
    QCOMPARE(FlatUI::setSliderQss(nullptr, 10, "#CDCDCD", "#1ABC9C", "#1ABC9C", "#FFFFFF"), qss);
}

void tst_WindowKit::languageSwitchRetranslatesTheKit()
{
    // The title is left empty so that the kit supplies it; only such a title is expected to change
    // with the language.
    TrayMessageDlg::showTip(QString(), QStringLiteral("text"), 2, true);
    TrayMessageDlg *tip = TrayMessageDlg::Current();
    auto *close = tip->findChild<QToolButton *>();
    QCOMPARE(close->toolTip(), QStringLiteral("关闭"));

    VelaWidget::loadLanguage(1);
    QCOMPARE(VelaWidget::Language(), 1);
    // The open tip has to pick up the new language without being shown again, possibly only after
    // events are handled.
    QTRY_COMPARE(close->toolTip(), QStringLiteral("Close"));
    QCOMPARE(tip->Title(), QStringLiteral("Notice"));
    // A second English switch installs nothing twice; Chinese removes it again.
    VelaWidget::loadLanguage(1);
    // One switch back must be enough after two switches to English.
    VelaWidget::loadLanguage(0);
    QTRY_COMPARE(close->toolTip(), QStringLiteral("关闭"));
    QCOMPARE(tip->Title(), QStringLiteral("提示"));
    QCOMPARE(VelaWidget::Language(), 0);
}

// Widgets need a QApplication, which this main function creates before the tests run.
QTEST_MAIN(tst_WindowKit)
#include "tst_windowkit.moc"
