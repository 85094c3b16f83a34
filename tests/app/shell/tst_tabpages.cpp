// The tab pages on their own: page creation and titles, check states, the snapshot a project
// saves and applies, and the context menu and close button through the scripted prompter.
#include "fakeprompter.h"
#include "frmtab.h"
#include "mwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

// The tests drive FrmTab directly, without the main window. Tabs are set up through AddPage,
// InitPage or a stored snapshot, then read back as titles, check states and signals. Where the
// widget would ask the user, a FakePrompter holds answers that must be queued before the call that
// asks. Signal spies are attached at chosen moments, so their counts cover just the steps after
// that point.
class TestTabPages : public QObject
{
    Q_OBJECT

private slots:
    void initPageAddsUncheckedDefaultPages();
    void initPageNamesOnlyTheNewTarget();
    void addPageKeepsItsCheckedArgument();
    void pageCheckedAnswers();
    void applyPagesRestoresTitlesLayoutsAndChecks();
    void applyEmptySnapshotChangesNothing();
    void pageNeverShownKeepsItsLayout();
    void addThroughMenuRefusesUsedName();
    void renameThroughMenu_data();
    void renameThroughMenu();
    void closeAsksAboutTheTabAndRemovesIt();
    void lastPageIsNeverClosed();
};

namespace {

// Comparing this list checks number, order and names of the tabs in one go; a widget without pages
// gives an empty list.
QStringList Titles(const FrmTab &tab)
{
    QStringList titles;
    for (int i = 0; i < tab.count(); ++i)
        titles << tab.tabText(i);
    return titles;
}

} // namespace

void TestTabPages::initPageAddsUncheckedDefaultPages()
{
    FrmTab tab;
    tab.AddPage(QStringLiteral("first"), true);
    // The argument is the index that must exist, not a number of pages to add. Page 0 is there
    // already, so indexes 1 to 3 are added, each titled with "标签页" and its index. Page 0 keeps its
    // title and its check.
    tab.InitPage(3, QString());
    QCOMPARE(Titles(tab), (QStringList{QStringLiteral("first"), QStringLiteral("标签页1"), QStringLiteral("标签页2"),
                                       QStringLiteral("标签页3")}));
    for (int i = 1; i <= 3; ++i) {
        QVERIFY(qobject_cast<MWindow *>(tab.widget(i)));
        QVERIFY(!tab.IsPageChecked(i));
    }
    QVERIFY(tab.IsPageChecked(0));
    QCOMPARE(tab.tabPosition(), QTabWidget::South);
    QVERIFY(tab.tabsClosable());
}

void TestTabPages::initPageNamesOnlyTheNewTarget()
{
    FrmTab tab;
    tab.InitPage(0, QStringLiteral("标签页0"));
    // Page 0 exists by now, so the call adds nothing and the name is ignored; it does not rename.
    tab.InitPage(0, QStringLiteral("other"));
    QCOMPARE(Titles(tab), QStringList{QStringLiteral("标签页0")});
    tab.InitPage(1, QString());
    // Pages 0 and 1 exist, so one page is added, and being the target it takes the given name.
    tab.InitPage(2, QStringLiteral("named"));
    QCOMPARE(Titles(tab).last(), QStringLiteral("named"));
    // InitPages takes a number of pages, where InitPage takes an index: three pages grow to five.
    // The added ones have empty titles instead of default ones.
    tab.InitPages(5);
    QCOMPARE(tab.count(), 5);
    QCOMPARE(tab.tabText(4), QString());
}

void TestTabPages::addPageKeepsItsCheckedArgument()
{
    FrmTab tab;
    // Attached before the pages are added, so the zero count below shows that AddPage sends no
    // signal, even for a page that starts checked.
    QSignalSpy checkedSpy(&tab, &FrmTab::pageChecked);
    const int on = tab.AddPage(QStringLiteral("on"), true);
    const int off = tab.AddPage(QStringLiteral("off"), false);
    QVERIFY(tab.IsPageChecked(on));
    QVERIFY(!tab.IsPageChecked(off));
    QVERIFY(tab.AnyPageChecked());
    QCOMPARE(checkedSpy.count(), 0);

    // The box sits in the tab and reports its page.
    auto *box = qobject_cast<QCheckBox *>(tab.tabBar()->tabButton(off, QTabBar::LeftSide));
    QVERIFY(box);
    box->setChecked(true);
    QCOMPARE(checkedSpy.count(), 1);
    // The signal carries the page widget, not its index, followed by the new state.
    QCOMPARE(checkedSpy.at(0).at(0).value<QWidget *>(), tab.widget(off));
    QCOMPARE(checkedSpy.at(0).at(1).toBool(), true);
}

void TestTabPages::pageCheckedAnswers()
{
    FrmTab tab;
    // With no pages the answer is false, the same as with pages that are all unchecked.
    QVERIFY(!tab.AnyPageChecked());
    tab.AddPage(QStringLiteral("a"), false);
    tab.AddPage(QStringLiteral("b"), false);
    QVERIFY(!tab.AnyPageChecked());
    // A window on no page counts as active.
    QVERIFY(tab.IsPageChecked(-1));
    // With two pages this is index 2, one past the end. IsPageChecked answers true for it, while
    // GetPage(2) further down gives null, so the two treat an index out of range differently.
    QVERIFY(tab.IsPageChecked(tab.count()));
    tab.SetPageChecked(1, true);
    // Index 7 does not exist, so the call must be ignored and page 1 stays checked.
    tab.SetPageChecked(7, false);
    QVERIFY(tab.IsPageChecked(1));
    QVERIFY(tab.AnyPageChecked());
    QVERIFY(!tab.GetPage(2));
    QVERIFY(!tab.GetPage(-1));
    QCOMPARE(tab.PageIndex(tab.GetPage(1)), 1);
    // Names are matched exactly: a different case or a leading blank makes another name.
    QVERIFY(tab.HasTabName(QStringLiteral("a")));
    QVERIFY(!tab.HasTabName(QStringLiteral("A")));
    QVERIFY(!tab.HasTabName(QStringLiteral(" a")));
}

void TestTabPages::applyPagesRestoresTitlesLayoutsAndChecks()
{
    FrmTab source;
    source.AddPage(QStringLiteral("one"), true);
    source.AddPage(QStringLiteral("two"), false);
    source.AddPage(QStringLiteral("three"), true);
    auto *dock = new QDockWidget(QStringLiteral("dock"), source.GetPage(1));
    // Qt identifies docks in a saved main window state by object name, so the dock needs one.
    dock->setObjectName(QStringLiteral("dock"));
    dock->setWidget(new QLabel(QStringLiteral("x")));
    source.GetPage(1)->addDockWidget(Qt::LeftDockWidgetArea, dock);
    // Each page is laid out at its size once it is shown.
    source.resize(640, 480);
    source.show();
    QVERIFY(QTest::qWaitForWindowExposed(&source));
    // Selecting the pages in turn shows each of them once. Without this the dock on page 1 would
    // not be in the snapshot, as a page not yet shown saves no layout of its own.
    for (int i = 0; i < source.count(); ++i)
        source.setCurrentIndex(i);
    source.setCurrentIndex(2);
    const TabPagesState saved = source.GetPagesInfo();
    QCOMPARE(saved.curPage, 2);
    QCOMPARE(saved.pages.size(), 3);
    QCOMPARE(saved.pages.at(1).title, QStringLiteral("two"));
    QVERIFY(!saved.pages.at(1).checked);
    QVERIFY(saved.pages.at(2).checked);
    QVERIFY(!saved.pages.at(1).state.isEmpty());

    FrmTab target;
    target.AddPage(QStringLiteral("old"), false);
    QSignalSpy checkedSpy(&target, &FrmTab::pageChecked);
    // SetPagesInfo just stores the snapshot, so the old page is still the only one. ApplyPages
    // does the rebuilding, and both calls are needed in this order.
    target.SetPagesInfo(saved);
    QCOMPARE(target.count(), 1);
    target.ApplyPages();
    QCOMPARE(Titles(target), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    QVERIFY(target.IsPageChecked(0));
    QVERIFY(!target.IsPageChecked(1));
    QVERIFY(target.IsPageChecked(2));
    QCOMPARE(target.currentIndex(), 2);
    // The two signals match the two pages that come up checked, 0 and 2; the unchecked page 1
    // sends none.
    QCOMPARE(checkedSpy.count(), 2);

    // A snapshot with a current page out of range leaves the current page.
    TabPagesState odd = saved;
    odd.curPage = 9;
    // Page 1 is neither the first nor the last of the three, so a fallback to 0 or a clamp of 9 to
    // 2 would be noticed.
    target.setCurrentIndex(1);
    target.SetPagesInfo(odd);
    target.ApplyPages();
    QCOMPARE(target.currentIndex(), 1);
}

void TestTabPages::pageNeverShownKeepsItsLayout()
{
    // A page's layout is made for its size, which it has only once shown: a page not yet shown
    // saves the layout it was given, or none, never that of a widget of no size.
    FrmTab tab;
    TabPagesState given;
    // Three cases in one snapshot: page 0 will be in view, page 1 brings a layout, page 2 brings
    // none. The layout texts just have to come back unchanged.
    given.pages = {{QStringLiteral("in view"), QString(), QString(), true},
                   {QStringLiteral("laid out"), QStringLiteral("AdnQywADAAA="), QStringLiteral("AAAA/wAAAAD9"), true},
                   {QStringLiteral("never laid out"), QString(), QString(), true}};
    tab.SetPagesInfo(given);
    tab.ApplyPages();
    // The added docks make the real layouts of pages 1 and 2 differ from what the snapshot gave
    // them, so a save that read the hidden widgets would not match below.
    for (int page : {1, 2}) {
        auto *dock = new QDockWidget(QStringLiteral("dock"), tab.GetPage(page));
        dock->setObjectName(QStringLiteral("dock"));
        dock->setWidget(new QLabel(QStringLiteral("x")));
        tab.GetPage(page)->addDockWidget(Qt::BottomDockWidgetArea, dock);
    }
    tab.resize(640, 480);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));

    TabPagesState saved = tab.GetPagesInfo();
    // Page 0 was given no layout but is in view, so it saves the one it has now.
    QVERIFY(!saved.pages.at(0).state.isEmpty());
    QCOMPARE(saved.pages.at(1).geometry, given.pages.at(1).geometry);
    QCOMPARE(saved.pages.at(1).state, given.pages.at(1).state);
    // Page 2 has a dock by now, yet it still saves nothing, because it has not been shown.
    QCOMPARE(saved.pages.at(2).geometry, QString());
    QCOMPARE(saved.pages.at(2).state, QString());

    // Shown, a page saves the layout it has.
    tab.setCurrentIndex(2);
    saved = tab.GetPagesInfo();
    QVERIFY(!saved.pages.at(2).state.isEmpty());
}

void TestTabPages::applyEmptySnapshotChangesNothing()
{
    FrmTab tab;
    tab.AddPage(QStringLiteral("kept"), true);
    // The current page 4 comes with an empty page list. Such a snapshot must neither remove the
    // existing page nor move the selection.
    tab.SetPagesInfo(TabPagesState{4, {}});
    tab.ApplyPages();
    QCOMPARE(Titles(tab), QStringList{QStringLiteral("kept")});
    // Clear removes the pages and also resets the widget's own curPage and pages, so the 4 given
    // above does not survive.
    tab.Clear();
    QCOMPARE(tab.count(), 0);
    QCOMPARE(tab.curPage, 0);
    QVERIFY(tab.pages.isEmpty());
}

void TestTabPages::addThroughMenuRefusesUsedName()
{
    FrmTab tab;
    tab.AddPage(QStringLiteral("标签页0"), true);
    tab.AddPage(QStringLiteral("标签页1"), true);
    // The titles are now 标签页0 and 标签页2. The name typed first below is thus taken by a tab whose
    // index is 1, which a check by index or count would miss.
    tab.setTabText(1, QStringLiteral("标签页2"));
    FakePrompter prompter;
    // The answers are used in this order: the menu entry, a used name, OK on the refusal, then a
    // free name. The refusal leads back to the name question instead of ending the action.
    prompter.AnswerMenu(QStringLiteral("添加标签页"));
    prompter.AnswerText(QStringLiteral("标签页2"));
    prompter.AnswerButton(QMessageBox::Ok);
    prompter.AnswerText(QStringLiteral("extra"));
    tab.menuRequested(QPoint());
    // Nothing pending means all four answers were used, and unscripted at 0 means no other
    // question came up.
    QCOMPARE(prompter.Pending(), 0);
    QCOMPARE(prompter.unscripted, 0);
    QCOMPARE(prompter.Messages(), QStringList{QStringLiteral("标签页名称已使用，请输入新的名称!")});
    QCOMPARE(tab.count(), 3);
    QCOMPARE(tab.tabText(2), QStringLiteral("extra"));
    // A page added from the menu becomes the current one and starts checked, unlike the pages
    // InitPage adds.
    QCOMPARE(tab.currentIndex(), 2);
    QVERIFY(tab.IsPageChecked(2));

    // Cancelled: nothing added.
    prompter.AnswerMenu(QStringLiteral("添加标签页"));
    // The cancel answers the name question, after the menu entry was already chosen.
    prompter.AnswerCancel();
    tab.menuRequested(QPoint());
    QCOMPARE(tab.count(), 3);
}

void TestTabPages::renameThroughMenu_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("cancel");
    // The title expected on page 1, which is called "b" before the rename.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("new name") << QStringLiteral("renamed") << false << QStringLiteral("renamed") << QStringList();
    // A tab's own name does not count as a duplicate, so no message appears.
    QTest::newRow("same name") << QStringLiteral("b") << false << QStringLiteral("b") << QStringList();
    QTest::newRow("cancelled") << QString() << true << QStringLiteral("b") << QStringList();
    // "a" belongs to page 0, so page 1 keeps "b" and one message appears. The script gives a
    // single name here, where the add test gives two.
    QTest::newRow("other tab's name") << QStringLiteral("a") << false << QStringLiteral("b")
                                      << QStringList{QStringLiteral("您输入的标签名称与现有名称重复，请重新输入!")};
}

void TestTabPages::renameThroughMenu()
{
    QFETCH(QString, answer);
    QFETCH(bool, cancel);
    QFETCH(QString, title);
    QFETCH(QStringList, messages);
    FrmTab tab;
    tab.AddPage(QStringLiteral("a"), true);
    tab.AddPage(QStringLiteral("b"), true);
    // The menu entry renames the current page, so page 1 has to be selected first.
    tab.setCurrentIndex(1);
    FakePrompter prompter;
    prompter.AnswerMenu(QStringLiteral("修改当前标签页名称"));
    if (cancel)
        prompter.AnswerCancel();
    else
        prompter.AnswerText(answer);
    tab.menuRequested(QPoint());
    QCOMPARE(tab.tabText(1), title);
    QCOMPARE(prompter.Messages(), messages);
    QCOMPARE(prompter.unscripted, 0);
}

void TestTabPages::closeAsksAboutTheTabAndRemovesIt()
{
    FrmTab tab;
    tab.AddPage(QStringLiteral("a"), true);
    tab.AddPage(QStringLiteral("b"), true);
    tab.AddPage(QStringLiteral("c"), true);
    // The current page differs from the one closed below, so the question must take its title from
    // the index passed to closeReq.
    tab.setCurrentIndex(0);
    // QPointers turn null when their object is deleted, which makes the moment of deletion
    // testable for the page and for its check box.
    QPointer<QWidget> page = tab.widget(1);
    QPointer<QCheckBox> box = qobject_cast<MWindow *>(page.data())->CheckBox();
    QSignalSpy removedSpy(&tab, &FrmTab::pageRemoved);
    QSignalSpy checkedSpy(&tab, &FrmTab::pageChecked);
    bool pageOutOfTabsWhenRemoved = false;
    // Runs while the signal is being sent. The page must still be alive, or the comparison with
    // the QPointer would fail, and must already be out of the tabs. Listeners can therefore use
    // the pointer but no longer find an index for it.
    connect(&tab, &FrmTab::pageRemoved, this,
            [&](QWidget *removed) { pageOutOfTabsWhenRemoved = removed == page && tab.PageIndex(removed) < 0; });

    FakePrompter prompter;
    prompter.AnswerButton(QMessageBox::No);
    tab.closeReq(1);
    QCOMPARE(tab.count(), 3);
    QCOMPARE(prompter.asked.last().text, QStringLiteral("确认关闭标签页[b]?"));

    prompter.AnswerButton(QMessageBox::Yes);
    tab.closeReq(1);
    QCOMPARE(Titles(tab), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    QCOMPARE(removedSpy.count(), 1);
    QVERIFY(pageOutOfTabsWhenRemoved);
    // "b" was checked, so closing it also reports it as unchecked, once.
    QCOMPARE(checkedSpy.count(), 1);
    QCOMPARE(checkedSpy.at(0).at(1).toBool(), false);
    QVERIFY(page.isNull());
    // The page is gone when closeReq returns, but its box may be deleted through deleteLater. No
    // event loop runs here, so the pending deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(box.isNull());
}

void TestTabPages::lastPageIsNeverClosed()
{
    FrmTab tab;
    tab.AddPage(QStringLiteral("only"), true);
    FakePrompter prompter;
    // No answer is queued: with one page left the request ends in a message, and the question
    // whether to close is not asked.
    tab.closeReq(0);
    QCOMPARE(tab.count(), 1);
    QCOMPARE(prompter.Messages(), QStringList{QStringLiteral("需要至少保留一个标签页用于显示数据!")});
}

QTEST_MAIN(TestTabPages)
#include "tst_tabpages.moc"
