// The navigator on its own: its rows by kind, its menus and the signals that carry the user's
// requests, with the scripted prompter in place of menus and dialogs.
#include "fakeprompter.h"
#include "formtype.h"
#include "frmnavigator.h"
#include "navitreewidget.h"

#include <QSignalSpy>
#include <QTest>
#include <QTreeWidgetItem>

// Drives a FrmNavigator directly: rows go in through AddWindowItem, the double-click and
// context-menu handlers are called by hand, and a QSignalSpy catches the signals they lead to. Row
// finds a row by kind and title, and MenuOver queues an answer in the FakePrompter, opens the menu
// over a row and returns the entries offered. Queued answers must be in place before the handler
// runs. Every test builds its own navigator, so no rows carry over from one to the next. The tests
// that need row positions show the window first, while the others work on the tree alone.
class TestNavigator : public QObject
{
    Q_OBJECT

private slots:
    void groupsAndRows();
    void removeTakesFirstOfTitle();
    void doubleClickShowsWindowRowsOnly();
    void menuEntries_data();
    void menuEntries();
    void menuChoicesEmit();
    void rename_data();
    void rename();
};

namespace {

// Looks only among the direct children of the kind's group and returns the first with that title,
// so of two rows with the same title the earlier one is found. Null means that the kind has no
// group or the group has no such row.
QTreeWidgetItem *Row(FrmNavigator &navigator, int type, const QString &title)
{
    QTreeWidgetItem *group = navigator.GroupOf(type);
    // The group is tested in the loop condition, so a kind without a group falls through to the
    // null return.
    for (int i = 0; group && i < group->childCount(); ++i) {
        if (group->child(i)->text(0) == title)
            return group->child(i);
    }
    return nullptr;
}

// Opens the context menu over the row, with the prompter choosing choice (or nothing).
QStringList MenuOver(FrmNavigator &navigator, QTreeWidgetItem *row, FakePrompter &prompter, const QString &choice)
{
    // An empty choice stands for dismissing the menu. The answer is queued before the request
    // because the handler asks the prompter while it runs.
    if (choice.isEmpty())
        prompter.AnswerCancel();
    else
        prompter.AnswerMenu(choice);
    // The count tells whether this request asked anything. Without it, last() below could return
    // the entries of an earlier menu.
    const int before = prompter.asked.size();
    // visualItemRect gives viewport coordinates, so the row is scrolled into view for its centre
    // to be a point that can be hit.
    navigator.Tree()->scrollToItem(row);
    navigator.itemContextMenuRequested(navigator.Tree()->visualItemRect(row).center());
    // The marker keeps "nothing was asked" apart from "asked with no entries": the basic group's
    // data row expects an empty list and would fail on the marker.
    if (prompter.asked.size() == before)
        return {QStringLiteral("<no menu>")};
    return prompter.asked.last().choices;
}

} // namespace

void TestNavigator::groupsAndRows()
{
    FrmNavigator navigator;
    QCOMPARE(navigator.GetType(), int(FORM_NAVIGATOR));
    QCOMPARE(navigator.Tree()->objectName(), QStringLiteral("treeNavi"));
    QCOMPARE(navigator.Tree()->headerItem()->text(0), QStringLiteral("活动窗口列表"));
    QCOMPARE(navigator.Tree()->topLevelItemCount(), 6);
    const QStringList groups{QStringLiteral("基础窗口"),    QStringLiteral("数值窗口"),
                             QStringLiteral("曲线窗口"),    QStringLiteral("Trigger窗口"),
                             QStringLiteral("Recorder窗口"), QStringLiteral("参数调整窗口")};
    for (int i = 0; i < groups.size(); ++i) {
        QTreeWidgetItem *group = navigator.Tree()->topLevelItem(i);
        QCOMPARE(group->text(0), groups.at(i));
        // Group rows carry FORM_NONE, which sets them apart from window rows.
        QCOMPARE(FrmNavigator::RowType(group), int(FORM_NONE));
        // Only the Trigger and Recorder groups, at positions 3 and 4, are hidden.
        QCOMPARE(group->isHidden(), i == 3 || i == 4);
    }

    // Kinds 0 to 14 all go in, more than the loop below looks up. The count of 5 then fails if a
    // further kind lands in the basic group.
    for (int type = 0; type <= 14; ++type)
        navigator.AddWindowItem(type, QStringLiteral("w%1").arg(type));
    QCOMPARE(navigator.GroupOf(FORM_RUN_LOG)->childCount(), 5); // 3, 4, 5, 6 and 12
    for (int type = FORM_RUN_LOG; type <= FORM_MOTOR; ++type) {
        QTreeWidgetItem *row = Row(navigator, type, QStringLiteral("w%1").arg(type));
        // Stops at a missing row before it is dereferenced, and names the kind that has none.
        QVERIFY2(row, qPrintable(QString::number(type)));
        QCOMPARE(FrmNavigator::RowType(row), type);
        // The kind can also be read straight from column 0 under Qt::UserRole, and must agree with
        // RowType.
        QCOMPARE(row->data(0, Qt::UserRole).toInt(), type);
    }
    // A trigger row exists but stays out of sight with its group.
    QVERIFY(Row(navigator, FORM_TRIGGER, QStringLiteral("w9"))->parent()->isHidden());
}

void TestNavigator::removeTakesFirstOfTitle()
{
    FrmNavigator navigator;
    navigator.AddWindowItem(FORM_VALUE, QStringLiteral("same"));
    navigator.AddWindowItem(FORM_VALUE, QStringLiteral("same"));
    navigator.AddWindowItem(FORM_RUN_LOG, QStringLiteral("log"));
    // Both rows have the same title, so the pointer is what proves which one is left after the
    // removal.
    QTreeWidgetItem *second = navigator.GroupOf(FORM_VALUE)->child(1);
    navigator.RemoveWindowItem(FORM_VALUE, QStringLiteral("same"));
    QCOMPARE(navigator.GroupOf(FORM_VALUE)->childCount(), 1);
    QCOMPARE(navigator.GroupOf(FORM_VALUE)->child(0), second);
    // Neither call may remove anything: the first title does not exist, and the log row belongs to
    // the basic group, whose row stays even though kind and title match.
    navigator.RemoveWindowItem(FORM_VALUE, QStringLiteral("unknown"));
    navigator.RemoveWindowItem(FORM_RUN_LOG, QStringLiteral("log"));
    QCOMPARE(navigator.GroupOf(FORM_VALUE)->childCount(), 1);
    QCOMPARE(navigator.GroupOf(FORM_RUN_LOG)->childCount(), 1);
}

void TestNavigator::doubleClickShowsWindowRowsOnly()
{
    FrmNavigator navigator;
    navigator.AddWindowItem(FORM_CURVE, QStringLiteral("c"));
    QSignalSpy showSpy(&navigator, &FrmNavigator::showWindow);
    // A double click on a group must stay silent; the same spy then counts exactly one signal for
    // the window row, with its kind and title.
    navigator.itemDoubleClicked(navigator.GroupOf(FORM_CURVE), 0);
    QCOMPARE(showSpy.count(), 0);
    navigator.itemDoubleClicked(Row(navigator, FORM_CURVE, QStringLiteral("c")), 0);
    QCOMPARE(showSpy.count(), 1);
    QCOMPARE(showSpy.at(0).at(0).toInt(), int(FORM_CURVE));
    QCOMPARE(showSpy.at(0).at(1).toString(), QStringLiteral("c"));
}

void TestNavigator::menuEntries_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("groupRow");
    QTest::addColumn<QStringList>("entries");
    const QStringList windowEntries{QStringLiteral("修改窗口名称"), QStringLiteral("删除窗口"), QStringLiteral("隐藏窗口")};
    const QStringList hideOnly{QStringLiteral("隐藏窗口")};
    // The casts give the values the column's declared type, int, which QTest checks for each value
    // streamed in.
    QTest::newRow("value row") << int(FORM_VALUE) << false << windowEntries;
    QTest::newRow("parameter row") << int(FORM_PARAMETER) << false << windowEntries;
    for (int type : {FORM_RUN_LOG, FORM_RTT_TERMINAL, FORM_RTT_DATA, FORM_REGISTERS, FORM_MOTOR})
        QTest::addRow("basic row %d", type) << type << false << hideOnly;
    // For group rows the type only selects the group through GroupOf, so FORM_RUN_LOG stands for
    // the whole basic group.
    QTest::newRow("basic group") << int(FORM_RUN_LOG) << true << QStringList();
    QTest::newRow("value group") << int(FORM_VALUE) << true << QStringList{QStringLiteral("新建数值窗口")};
    QTest::newRow("curve group") << int(FORM_CURVE) << true << QStringList{QStringLiteral("新建曲线窗口")};
    QTest::newRow("parameter group") << int(FORM_PARAMETER) << true << QStringList{QStringLiteral("新建参数调整窗口")};
}

void TestNavigator::menuEntries()
{
    QFETCH(int, type);
    QFETCH(bool, groupRow);
    QFETCH(QStringList, entries);
    FrmNavigator navigator;
    // The menu is requested at a position, so the tree needs a real size and layout before a row's
    // rectangle means anything.
    navigator.resize(300, 500);
    navigator.show();
    QVERIFY(QTest::qWaitForWindowExposed(&navigator));
    navigator.AddWindowItem(type, QStringLiteral("w"));
    FakePrompter prompter;
    QTreeWidgetItem *row = groupRow ? navigator.GroupOf(type) : Row(navigator, type, QStringLiteral("w"));
    // The empty choice cancels the menu, so only the offered entries are compared and no action
    // follows.
    QCOMPARE(MenuOver(navigator, row, prompter, QString()), entries);
}

void TestNavigator::menuChoicesEmit()
{
    FrmNavigator navigator;
    navigator.resize(300, 500);
    navigator.show();
    QVERIFY(QTest::qWaitForWindowExposed(&navigator));
    navigator.AddWindowItem(FORM_VALUE, QStringLiteral("v"));
    // The spies are connected before the first menu, so each count covers all three choices: a
    // choice that also emitted another's signal would raise that count to 2.
    QSignalSpy hideSpy(&navigator, &FrmNavigator::hideWindow);
    QSignalSpy closeSpy(&navigator, &FrmNavigator::closeWindow);
    QSignalSpy newSpy(&navigator, &FrmNavigator::newWindow);
    FakePrompter prompter;
    QTreeWidgetItem *row = Row(navigator, FORM_VALUE, QStringLiteral("v"));
    MenuOver(navigator, row, prompter, QStringLiteral("隐藏窗口"));
    // The same row pointer is used again here, as hiding a window leaves its row in the tree.
    MenuOver(navigator, row, prompter, QStringLiteral("删除窗口"));
    MenuOver(navigator, navigator.GroupOf(FORM_CURVE), prompter, QStringLiteral("新建曲线窗口"));
    QCOMPARE(hideSpy.count(), 1);
    QCOMPARE(hideSpy.at(0).at(1).toString(), QStringLiteral("v"));
    QCOMPARE(closeSpy.count(), 1);
    QCOMPARE(closeSpy.at(0).at(0).toInt(), int(FORM_VALUE));
    QCOMPARE(newSpy.count(), 1);
    QCOMPARE(newSpy.at(0).at(0).toInt(), int(FORM_CURVE));
    // The delete entry only asks; the row goes when the main window removes it.
    QVERIFY(Row(navigator, FORM_VALUE, QStringLiteral("v")));

    // Nowhere: no menu.
    prompter.AnswerCancel();
    // The point below lies two pixels above the viewport's bottom edge, under the last row as long
    // as the few rows do not fill the 500 pixel high window.
    const int asked = prompter.asked.size();
    navigator.itemContextMenuRequested(QPoint(5, navigator.Tree()->viewport()->height() - 2));
    QCOMPARE(prompter.asked.size(), asked);
}

void TestNavigator::rename_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("renamed");
    QTest::addColumn<bool>("warned");
    QTest::newRow("new title") << QStringLiteral("fresh") << false << true << false;
    // The answer equals the row's own title. It must not count as a duplicate of itself, so there
    // is neither a signal nor a warning.
    QTest::newRow("unchanged") << QStringLiteral("c1") << false << false << false;
    // An accepted empty text and a cancelled dialog are separate answers with the same outcome:
    // the title stays and nothing is said.
    QTest::newRow("empty") << QString() << false << false << false;
    QTest::newRow("cancelled") << QString() << true << false << false;
    QTest::newRow("same group") << QStringLiteral("c2") << false << false << true;
    // Titles are unique across every kind of data window.
    QTest::newRow("other group") << QStringLiteral("v1") << false << false << true;
}

void TestNavigator::rename()
{
    QFETCH(QString, answer);
    QFETCH(bool, cancel);
    QFETCH(bool, renamed);
    QFETCH(bool, warned);
    FrmNavigator navigator;
    navigator.resize(300, 500);
    navigator.show();
    QVERIFY(QTest::qWaitForWindowExposed(&navigator));
    navigator.AddWindowItem(FORM_VALUE, QStringLiteral("v1"));
    navigator.AddWindowItem(FORM_CURVE, QStringLiteral("c1"));
    navigator.AddWindowItem(FORM_CURVE, QStringLiteral("c2"));
    QSignalSpy modiSpy(&navigator, &FrmNavigator::modiWindow);
    FakePrompter prompter;
    QTreeWidgetItem *row = Row(navigator, FORM_CURVE, QStringLiteral("c1"));
    // Answers are queued in the order they are asked for: first the menu entry, then the text
    // dialog it opens.
    prompter.AnswerMenu(QStringLiteral("修改窗口名称"));
    if (cancel)
        prompter.AnswerCancel();
    else
        prompter.AnswerText(answer);
    // No scrolling here, unlike in MenuOver, so the row's group must already be expanded and the
    // row within the window.
    navigator.itemContextMenuRequested(navigator.Tree()->visualItemRect(row).center());
    // Proves that both the menu and the dialog were reached. Otherwise the unchanged, empty and
    // cancelled cases would pass even if no dialog had opened, since they expect no effect.
    QCOMPARE(prompter.Pending(), 0);
    QCOMPARE(modiSpy.count(), renamed ? 1 : 0);
    QCOMPARE(row->text(0), renamed ? answer : QStringLiteral("c1"));
    // The spy holds a record only after a rename. Its arguments are the kind, the old title and
    // the new title, in that order.
    if (renamed) {
        QCOMPARE(modiSpy.at(0).at(0).toInt(), int(FORM_CURVE));
        QCOMPARE(modiSpy.at(0).at(1).toString(), QStringLiteral("c1"));
        QCOMPARE(modiSpy.at(0).at(2).toString(), answer);
    }
    // The whole message list is compared, so a warning in a case that should be silent fails as
    // well.
    QCOMPARE(prompter.Messages(),
             warned ? QStringList{QStringLiteral("您输入的窗口名称与现有名称重复，请重新输入!")} : QStringList());
}

QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
