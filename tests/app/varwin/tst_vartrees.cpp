// The variable trees: path building from full names, the item texts and the records made
// from them, the drag text of a selection, the context menu, the edit notifications to the
// engine, the filter, the tool tip and the language switch.
#include "fakemainwindow.h"
#include "fakeprompter.h"
#include "qcustomevent.h"
#include "vardef.h"
#include "varhandle.h"
#include "varitem.h"
#include "vartransfer.h"
#include "vartreefixture.h"
#include "vartreefunc.h"
#include "vartreewidget.h"
#include "varwintranslator.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolTip>

#include <memory>

namespace {

// Records what the trees post to the engine and keeps it from acting on it.
class EngineEvents : public QObject
{
public:
    // Filtering starts with construction and ends with the destructor, so a test creates this
    // before its tree and reads the lists once the event loop has delivered what was posted.
    EngineEvents() { VarHandle::instance()->installEventFilter(this); }
    ~EngineEvents() override { VarHandle::instance()->removeEventFilter(this); }

    // Both kinds of event land in types in order of arrival, but only updates with a payload land
    // in updates. The indices therefore drift apart: after two updates and one set change, types
    // has 3 entries and updates has 2.
    QList<int> types;
    QList<VarItemUpdate> updates;

protected:
    // Returns true for the two event types under test, which ends their delivery, and false for
    // anything else, so VarHandle still gets its other events.
    bool eventFilter(QObject *, QEvent *event) override
    {
        const int type = int(event->type());
        if (type != EVENT_VAR_SET_CHANGE && type != EVENT_VAR_UPDATE)
            return false;
        types << type;
        if (type == EVENT_VAR_UPDATE) {
            // The cast and the payload type fit EVENT_VAR_UPDATE only, hence the check before it.
            // The unique_ptr frees the payload at the end of the block; the list keeps a copy.
            std::unique_ptr<VarItemUpdate> update(
                static_cast<QCustomEvent *>(event)->TakePayload<VarItemUpdate>());
            updates << *update;
        }
        return true;
    }
};

// A tree whose drags are recorded instead of run (offscreen has no drag and drop).
class DragProbe : public VarTreeWidget
{
public:
    explicit DragProbe(bool namesEditable = false)
    {
        // Set before InstallVarDelegate() so that the choice is already in place when the delegate
        // is installed.
        m_nameEditable = namesEditable ? 1 : 0;
        InstallVarDelegate();
    }

    QStringList dragged;
    QList<Qt::DropAction> finished;
    // What ExecDrag() reports as the outcome. A test sets another value to see that this very
    // action reaches dragFinished().
    Qt::DropAction result = Qt::MoveAction;

    void dragFinished(Qt::DropAction action) override { finished << action; }

protected:
    // Takes over the data as a real drag would, so it has to delete it. The text is copied out
    // first, because the list must outlive the data.
    Qt::DropAction ExecDrag(QMimeData *data) override
    {
        dragged << data->text();
        delete data;
        return result;
    }
};

// Rows go in one by one in list order, and that order matters: a member row finds its parent only
// if the parent row came earlier, as membersBeforeTheirParentHangApart() shows.
void Fill(QTreeWidget *tree, const QList<QStringList> &rows = SampleVarTexts())
{
    for (const QStringList &row : rows)
        addVarPathItem(tree, row);
}

// Gives the column 0 texts of the direct children, which are single path components and not full
// names. A null parent stands for the top level, which QTreeWidget reaches through other calls
// than an item's children.
QStringList ChildTexts(QTreeWidget *tree, QTreeWidgetItem *parent)
{
    QStringList texts;
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i)
        texts << (parent ? parent->child(i) : tree->topLevelItem(i))->text(0);
    return texts;
}

QStringList Names(const QList<VarDef *> &vars)
{
    QStringList names;
    for (const VarDef *v : vars)
        names << v->name;
    return names;
}

// Delivers the event at once, without the event queue, and to the viewport, because item views
// take their mouse input there. button is the one that caused the event and buttons are those held
// down: a move with the left button held is NoButton with LeftButton.
void SendMouse(QWidget *viewport, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, pos, viewport->mapToGlobal(pos), button, buttons, modifiers);
    QCoreApplication::sendEvent(viewport, &event);
}

// Editors and focus changes need an active window, so the tests that use them wait here first.
// QVERIFY returns without a value, which is why the function must be void.
void ShowActive(QWidget *widget)
{
    widget->show();
    widget->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(widget));
}

} // namespace

class tst_VarTrees : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and for a data-driven
    // test around each row.
    void init();
    void cleanup();

    void pathsFollowTheNames();
    void membersBeforeTheirParentHangApart();
    void pathLookupFollowsOutsideChanges();
    // Qt Test pairs this by its name with olderLayoutsAreWidened(), which then runs once for each
    // row defined here.
    void olderLayoutsAreWidened_data();
    void olderLayoutsAreWidened();
    void recordsFromItems();
    void itemTexts();
    void dragTextOfASelection_data();
    void dragTextOfASelection();
    void dragFollowsTheMouse();
    void dropsTakeText();
    void contextMenu();
    void menuActionsPostToTheMainWindow();
    void editsNotifyTheEngine();
    void pointerListNotifiesWithTheNewValue();
    void doubleClickOpensLeavesAndRegisters();
    void filter();
    void findAndSelect();
    void columnWidths();
    void toolTip();
    void languageSwitch();

private:
    // Holds a new window for each test, so the events recorded by one test never count in the
    // next.
    std::unique_ptr<FakeMainWindow> m_window;
};

void tst_VarTrees::init()
{
    m_window = std::make_unique<FakeMainWindow>();
    m_window->Install();
}

void tst_VarTrees::cleanup()
{
    // The transfer buffer and the language are shared by the whole process, so they are reset
    // here, also after a failed test. If languageSwitch() stopped halfway, English would otherwise
    // stay loaded and later comparisons with Chinese menu texts would fail.
    m_window.reset();
    VarTransfer::Clear();
    VarwinTranslator::Load(0);
}

void tst_VarTrees::pathsFollowTheNames()
{
    VarTreeWidget tree;
    QCOMPARE(tree.columnCount(), 12);
    Fill(&tree);
    // An index stays in its component: array elements stand beside the array.
    QCOMPARE(ChildTexts(&tree, nullptr),
             QStringList({"motor", "buf", "buf[0]", "buf[1]", "pm", "counter"}));
    // The positions follow the order of the sample rows: motor comes first at 0 and pm fifth at 4.
    QTreeWidgetItem *motor = tree.topLevelItem(0);
    QCOMPARE(ChildTexts(&tree, motor), QStringList({"pid", "flags"}));
    QTreeWidgetItem *pid = motor->child(0);
    QCOMPARE(ChildTexts(&tree, pid), QStringList({"kp", "ki"}));
    // The item itself shows just "ki"; ItemVarName() gives the full name, including the steps
    // above it.
    QCOMPARE(ItemVarName(pid->child(1)), QStringLiteral("motor.pid.ki"));
    QCOMPARE(pid->child(1)->text(VAR_COL_ADDR), QStringLiteral("0x20000104"));

    // "->" makes a member too, and the full name keeps the arrow.
    QTreeWidgetItem *pm = tree.topLevelItem(4);
    QCOMPARE(ChildTexts(&tree, pm), QStringList({"speed"}));
    QCOMPARE(ItemVarName(pm->child(0)), QStringLiteral("pm->speed"));
    QVERIFY(pm->child(0)->flags().testFlag(Qt::ItemIsEditable));
    // Qt's own item drag only starts for items with this flag. The tree starts its drags from the
    // mouse events instead, see dragFollowsTheMouse().
    QVERIFY(!pm->child(0)->flags().testFlag(Qt::ItemIsDragEnabled));

    // Filling again finds the items and fills them anew.
    QStringList again = SampleVarTexts().at(2);
    // Row 2 is motor.pid.kp and text 1 its description. The changed text goes in first and Fill()
    // then writes the sample text over it, so the last comparison fails if an item that is found
    // keeps its old texts.
    again[1] = QStringLiteral("新描述");
    addVarPathItem(&tree, again);
    Fill(&tree);
    // Still six top-level items and two members under pid: the second pass added none.
    QCOMPARE(tree.topLevelItemCount(), 6);
    QCOMPARE(pid->childCount(), 2);
    QCOMPARE(pid->child(0)->text(VAR_COL_DESC), QStringLiteral("比例"));
}

void tst_VarTrees::membersBeforeTheirParentHangApart()
{
    VarTreeWidget tree;
    // Eleven texts in column order: name, description, address, size, type, location, pointer
    // flag, pointer offset, offset chain, bit size and bit offset. The chain is empty here, but
    // its place must be kept.
    const QStringList member{"s.x", "", "20000000", "4", "int", "", "false", "0", "", "0", "0"};
    const QStringList parent{"s", "", "20000000", "8", "struct S", "", "false", "0", "", "0", "0"};
    addVarPathItem(&tree, member);
    // The same row again does not find the first orphan, so the tree ends up with two empty steps,
    // each with its own x.
    addVarPathItem(&tree, member);
    addVarPathItem(&tree, parent);
    // Each orphan gets an empty step of its own; the parent stands alone.
    QCOMPARE(ChildTexts(&tree, nullptr), QStringList({"", "", "s"}));
    QVERIFY(ItemVarName(tree.topLevelItem(0)).isEmpty());
    QCOMPARE(ChildTexts(&tree, tree.topLevelItem(0)), QStringList({"x"}));
    QCOMPARE(tree.topLevelItem(2)->childCount(), 0);

    QList<VarDef *> vars;
    // The empty steps give no record, and the x items below them are left out with them. That
    // leaves s.
    tree.CollectVars(vars);
    QCOMPARE(Names(vars), QStringList({"s"}));
    // The records belong to the caller of CollectVars().
    qDeleteAll(vars);
    QVERIFY(!addVarPathItem(&tree, {}));
}

void tst_VarTrees::pathLookupFollowsOutsideChanges()
{
    VarTreeWidget tree;
    Fill(&tree);
    const QList<QStringList> rows = SampleVarTexts();

    // An item deleted behind the lookup's back is not found again.
    delete tree.FindItemByName(nullptr, "motor.pid.kp");
    // Row 2 is motor.pid.kp once more. Had the lookup kept a pointer to the deleted item, this
    // call would use freed memory.
    QTreeWidgetItem *kp = addVarPathItem(&tree, rows.at(2));
    QCOMPARE(kp->parent(), tree.FindItemByName(nullptr, "motor.pid"));
    // ki from the first fill plus the new kp. A third child would mean that kp was added twice.
    QCOMPARE(kp->parent()->childCount(), 2);

    // A renamed item is found by its new text only.
    QTreeWidgetItem *counter = tree.FindItemByName(nullptr, "counter");
    // Changes the item directly, without any call to the tree's own functions, so the lookup has
    // to notice the change by itself.
    counter->setText(0, QStringLiteral("cnt"));
    QCOMPARE(addVarPathItem(&tree, {"cnt", "", "20000400", "4", "int"}), counter);
    // Row 11 is "counter". That text is gone from the tree, so a new item is made and the six
    // top-level items become seven.
    QVERIFY(addVarPathItem(&tree, rows.at(11)) != counter);
    QCOMPARE(tree.topLevelItemCount(), 7);

    // An item put in front of an equal one is the first match from then on.
    auto *front = new QTreeWidgetItem(QStringList{"buf"});
    // The tree takes ownership of the new item. There are now two top-level items called "buf".
    tree.insertTopLevelItem(0, front);
    QCOMPARE(addVarPathItem(&tree, rows.at(6)), front);
    // Members follow the same rule as the item itself: buf.len hangs under the new first match and
    // not under the older buf.
    QCOMPARE(addVarPathItem(&tree, {"buf.len", "", "20000200", "4", "int"})->parent(), front);

    // After a clear the tree is built anew.
    tree.ClearTree();
    Fill(&tree);
    QCOMPARE(ChildTexts(&tree, nullptr),
             QStringList({"motor", "buf", "buf[0]", "buf[1]", "pm", "counter"}));
    // Looked up again by name, because a pointer from before the clear would be dangling.
    QCOMPARE(tree.FindItemByName(nullptr, "motor.pid")->childCount(), 2);

    // A re-sort changes the order of equal texts.
    tree.setSortingEnabled(true);
    // The rows move without any item being added or removed. The path lookup and the search by
    // full name must still agree on the same motor item.
    tree.sortItems(0, Qt::DescendingOrder);
    QCOMPARE(addVarPathItem(&tree, rows.at(0)), tree.FindItemByName(nullptr, "motor"));
}

void tst_VarTrees::olderLayoutsAreWidened_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("chain");
    // This column and the three around it are the texts expected in the last four columns of the
    // tree once the row has been widened to the full layout.
    QTest::addColumn<QString>("bitSize");
    QTest::addColumn<QString>("bitOffset");
    QTest::addColumn<QString>("funcDesc");
    // The eight texts that the layouts have in common, columns 0 to 7. The rows below differ only
    // in what follows them.
    const QStringList head{"v", "d", "20000000", "4", "int", "main.c", "false", "0"};
    // Shortest layout: the bit size and bit offset follow directly. The chain between them and the
    // head has to be put in empty, or 3 would land in the chain column and 5 in the bit size.
    QTest::newRow("10 texts") << head + QStringList{"3", "5"} << "" << "3" << "5" << "";
    // Eleven texts can mean two layouts: one without the chain or one without the function
    // description. Here the last text is no number, so it is the function description, and 3 and 5
    // are the bit size and bit offset.
    QTest::newRow("11 texts, function last") << head + QStringList{"3", "5", "转速"} << ""
                                             << "3" << "5" << "转速";
    // The other layout of eleven: the chain "4,8" comes first and the function description is left
    // empty.
    QTest::newRow("11 texts with a chain") << head + QStringList{"4,8", "3", "5"} << "4,8"
                                           << "3" << "5" << "";
    // The hard case, because a chain of one step looks like any other number. With 4, 3, 5 the
    // last text is a number, so the 4 is the chain and not the bit size.
    QTest::newRow("11 texts, numbers only") << head + QStringList{"4", "3", "5"} << "4" << "3"
                                            << "5" << "";
    QTest::newRow("12 texts") << head + QStringList{"4", "3", "5", "f"} << "4" << "3" << "5"
                              << "f";
    // The tree has 12 columns, so "x" has no place to go and must not push the others along.
    QTest::newRow("13 texts, extra ignored") << head + QStringList{"4", "3", "5", "f", "x"}
                                             << "4" << "3" << "5" << "f";
}

void tst_VarTrees::olderLayoutsAreWidened()
{
    QFETCH(QStringList, texts);
    VarTreeWidget tree;
    QFETCH(QString, chain);
    QFETCH(QString, bitSize);
    QFETCH(QString, bitOffset);
    QFETCH(QString, funcDesc);
    QTreeWidgetItem *item = addVarPathItem(&tree, texts);
    QCOMPARE(item->text(VAR_COL_PTROFFSETS), chain);
    QCOMPARE(item->text(VAR_COL_BITSIZE), bitSize);
    QCOMPARE(item->text(VAR_COL_BITOFFSET), bitOffset);
    QCOMPARE(item->text(VAR_COL_FUNCDESC), funcDesc);
    // The head must stay where it is; only the texts after it may be moved by the widening.
    QCOMPARE(item->text(VAR_COL_TYPE), QStringLiteral("int"));
}

void tst_VarTrees::recordsFromItems()
{
    VarTreeWidget tree;
    Fill(&tree);
    // A step whose address does not parse is skipped with its members.
    addVarPathItem(&tree, {"bad", "", "zz", "4", "int"});
    // This address would parse, so nothing but the skipped parent keeps the member out of the
    // list.
    addVarPathItem(&tree, {"bad.m", "", "20000500", "4", "int"});

    QList<VarDef *> vars;
    // The list comes out depth first, with each parent ahead of its members. The tests below rely
    // on it when they pick records by position: 1 is motor.pid, 3 is motor.pid.ki, 5 is
    // motor.flags.run, 10 is pm->speed and 11 is counter.
    tree.CollectVars(vars);
    QCOMPARE(Names(vars),
             QStringList({"motor", "motor.pid", "motor.pid.kp", "motor.pid.ki", "motor.flags",
                          "motor.flags.run", "buf", "buf[0]", "buf[1]", "pm", "pm->speed",
                          "counter"}));
    VarDef *motor = vars.at(0);
    // Direct members only: motor.pid.kp is listed under motor.pid and not here as well.
    QCOMPARE(Names(motor->children), QStringList({"motor.pid", "motor.flags"}));
    QCOMPARE(Names(vars.at(1)->children), QStringList({"motor.pid.kp", "motor.pid.ki"}));
    QVERIFY(vars.at(6)->children.isEmpty()); // elements are no members
    QCOMPARE(motor->funcDesc, QStringLiteral("电机状态"));
    // The address column holds hexadecimal text, and the record carries the number.
    QCOMPARE(motor->addr, 0x20000100u);
    QCOMPARE(motor->length, 16u);

    VarDef *ki = vars.at(3);
    QCOMPARE(ki->addr, 0x20000104u);
    QCOMPARE(ki->desc, QStringLiteral("积分"));
    QCOMPARE(ki->originType, QStringLiteral("float"));

    VarDef *run = vars.at(5);
    // toolTip() shows the texts behind this record: "1" and "3" in the two bit columns.
    QCOMPARE(run->bitSize, 1u);
    QCOMPARE(run->bitOffset, 3u);
    QVERIFY(run->IsBitField());

    VarDef *speed = vars.at(10);
    // A member reached through "->" counts as a pointer access. itemTexts() shows its source
    // texts: "true", the offset "12" and the chain "12", which as a list is a single step of 12.
    QVERIFY(speed->IsPtr());
    QCOMPARE(speed->PtrOffset(), 12u);
    QCOMPARE(speed->PtrOffsets(), QList<quint32>({12}));
    QVERIFY(!vars.at(11)->IsPtr());
    // The list holds the members as well as their parents, so one pass over it frees every record.
    // The children lists only point to records from this same list and must not be deleted
    // separately.
    qDeleteAll(vars);

    // Register entries keep their marks.
    addVarPathItem(&tree, {"GPIOA", "", "40020000", "4", "uint32_t", "periph"});
    // The marks come from the location column, where "periph" or "register" stands in place of a
    // source file such as main.c.
    addVarPathItem(&tree, {"GPIOA.ODR", "", "40020014", "4", "uint32_t", "register"});
    // CreateVarFromItem() hands over a new record that the caller must free, hence the unique_ptr.
    std::unique_ptr<VarDef> periph(tree.CreateVarFromItem(tree.FindItemByName(nullptr, "GPIOA")));
    std::unique_ptr<VarDef> reg(tree.CreateVarFromItem(tree.FindItemByName(nullptr, "GPIOA.ODR")));
    QVERIFY(periph->isPeriph && !periph->isRegister);
    QVERIFY(reg->isRegister && !reg->isPeriph);
    // A path step is no variable.
    QVERIFY(!tree.CreateVarFromItem(tree.topLevelItem(tree.topLevelItemCount() - 1)->parent()));
}

void tst_VarTrees::itemTexts()
{
    VarTreeWidget tree;
    Fill(&tree);
    QTreeWidgetItem *speed = tree.FindItemByName(nullptr, "pm->speed");
    std::unique_ptr<VarItemInfo> info(VarTreeWidget::ItemToVarInfo(speed));
    // The first text is the full name, though the item shows only "speed". There are eleven texts
    // and not twelve: the function description of the last column is not among them.
    QCOMPARE(info->Texts(), QStringList({"pm->speed", "速度", "20000300", "4", "int", "main.c",
                                         "true", "12", "12", "0", "0"}));

    QList<VarItemInfo *> leaves;
    // Leaves are items without children. Of the twelve sample items, motor, motor.pid, motor.flags
    // and pm have members, which leaves 8. The return value is that number.
    QCOMPARE(tree.GetVarItems(leaves), 8);
    QStringList leafNames;
    for (const VarItemInfo *leaf : leaves)
        leafNames << leaf->name;
    // The caller owns the infos. Their names have been copied out above, so they can go before the
    // comparison.
    qDeleteAll(leaves);
    QCOMPARE(leafNames, QStringList({"motor.pid.kp", "motor.pid.ki", "motor.flags.run", "buf",
                                     "buf[0]", "buf[1]", "pm->speed", "counter"}));

    QStringList names;
    VarTreeWidget::CollectLeafNames(tree.topLevelItem(0), names);
    // The list is appended to and not cleared, and an item without children adds its own name:
    // three names from motor, then counter.
    VarTreeWidget::CollectLeafNames(tree.FindItemByName(nullptr, "counter"), names);
    QCOMPARE(names, QStringList({"motor.pid.kp", "motor.pid.ki", "motor.flags.run", "counter"}));

    QVERIFY(tree.HasTopLevelText("buf[1]"));
    // The comparison is case sensitive.
    QVERIFY(!tree.HasTopLevelText("Buf[1]"));
    // kp does exist in the tree, but two levels down, and only the top level is searched.
    QVERIFY(!tree.HasTopLevelText("kp"));
}

void tst_VarTrees::dragTextOfASelection_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("text");
    // A selected parent already covers its members, so kp is dropped even though it was selected
    // first.
    QTest::newRow("member with its parent") << QStringList{"motor.pid.kp", "motor"} << "motor";
    QTest::newRow("two variables") << QStringList{"buf", "counter"} << "buf$counter";
    QTest::newRow("pointer member with the pointer") << QStringList{"pm->speed", "pm"} << "pm";
    // None of the three lies under another, so all stay. In tree order kp would come first; the
    // order of selection wins.
    QTest::newRow("equals keep their selection order")
        << QStringList{"motor.pid.ki", "motor.flags.run", "motor.pid.kp"}
        << "motor.pid.ki$motor.flags.run$motor.pid.kp";
    QTest::newRow("nothing") << QStringList{} << "";
}

void tst_VarTrees::dragTextOfASelection()
{
    QFETCH(QStringList, selected);
    QFETCH(QString, text);
    VarTreeWidget tree;
    Fill(&tree);
    QList<QTreeWidgetItem *> items;
    for (const QString &name : selected)
        items << tree.FindItemByName(nullptr, name);
    const QString dragText = VarTreeWidget::DragTextOf(items);
    QCOMPARE(dragText, text);
    // One "$" stands between two names, so "buf$counter" must split into 1 + 1 = 2 parts. The
    // empty text is the exception: it must give no name at all, not a single empty one.
    QCOMPARE(SplitVarDragText(dragText).size(), text.isEmpty() ? 0 : text.count('$') + 1);
}

void tst_VarTrees::dragFollowsTheMouse()
{
    DragProbe tree;
    Fill(&tree);
    tree.resize(600, 400);
    ShowActive(&tree);
    QWidget *viewport = tree.viewport();
    QTreeWidgetItem *buf = tree.FindItemByName(nullptr, "buf");
    QTreeWidgetItem *counter = tree.FindItemByName(nullptr, "counter");
    // Makes buf the anchor from which the press with Shift extends the selection.
    tree.setCurrentItem(buf);
    const QPoint press = tree.visualItemRect(counter).center();
    // The press selects everything from buf down to counter. pm is collapsed, so pm->speed is no
    // row in that range and does not show up in the drag text.
    SendMouse(viewport, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton,
              Qt::ShiftModifier);
    QCOMPARE(tree.PressPos(), press);
    QCOMPARE(tree.DragName(), QStringLiteral("buf$buf[0]$buf[1]$pm$counter"));

    // Within the start distance nothing happens at all.
    const QPoint near = press + QPoint(QApplication::startDragDistance() / 2, 0);
    SendMouse(viewport, QEvent::MouseMove, near, Qt::NoButton, Qt::LeftButton);
    QVERIFY(tree.dragged.isEmpty());
    QCOMPARE(tree.DragName(), QStringLiteral("buf$buf[0]$buf[1]$pm$counter"));

    // Differs from the default result, so the check of finished below proves that the action is
    // passed on and not assumed.
    tree.result = Qt::IgnoreAction;
    // Three times the start distance, 30 pixels for a distance of 10, and so well beyond the
    // limit.
    const QPoint far = press + QPoint(0, -3 * QApplication::startDragDistance());
    SendMouse(viewport, QEvent::MouseMove, far, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(tree.dragged, QStringList({"buf$buf[0]$buf[1]$pm$counter"}));
    QCOMPARE(tree.finished, QList<Qt::DropAction>({Qt::IgnoreAction}));
    // The press is forgotten once the drag has ended, even when the target ignored it. Otherwise
    // the next move, still with the button held, would start a second drag.
    QCOMPARE(tree.PressPos(), QPoint(0, 0));
    QVERIFY(tree.DragName().isEmpty());

    // Without a new press the next move drags nothing.
    SendMouse(viewport, QEvent::MouseMove, far + QPoint(0, 40), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(tree.dragged.size(), 1);
    // Ends the press for the view as well, so the tree is not destroyed with a button seemingly
    // held.
    SendMouse(viewport, QEvent::MouseButtonRelease, far, Qt::LeftButton, Qt::NoButton);
}

void tst_VarTrees::dropsTakeText()
{
    VarTreeWidget tree;
    QMimeData text;
    text.setText(MakeVarDragText({"a", "b"}));
    // The event only points to the mime data, so text has to live until the event has been
    // handled.
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::MoveAction);

    QMimeData image;
    image.setData("image/png", QByteArray("png"));
    // Same position and action as before; the only difference is that the data has no text, so
    // that alone must decide the refusal.
    QDragEnterEvent other(QPoint(5, 5), Qt::MoveAction, &image, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.viewport(), &other);
    QVERIFY(!other.isAccepted());
}

void tst_VarTrees::contextMenu()
{
    FakePrompter prompter;
    VarTreeWidget tree;
    Fill(&tree);

    // Nothing is selected, so the actions that need a variable are missing from the menu.
    tree.showContextMenu(QPoint(4, 4));
    QCOMPARE(prompter.asked.last().kind, FakePrompter::MenuKind);
    QCOMPARE(prompter.asked.last().choices, QStringList({"展开全部", "折叠全部"}));

    tree.FindItemByName(nullptr, "counter")->setSelected(true);
    // The answer must be set before the menu opens, because it is used up during
    // showContextMenu().
    prompter.AnswerMenu("展开全部");
    tree.showContextMenu(QPoint(4, 4));
    QCOMPARE(prompter.asked.last().choices,
             QStringList({"读值", "添加到自定义", "复制变量名", "展开全部", "折叠全部"}));
    // Expanding reaches nested items and not just the top level.
    QVERIFY(tree.FindItemByName(nullptr, "motor.pid")->isExpanded());
    QVERIFY(tree.FindItemByName(nullptr, "motor")->isExpanded());

    prompter.AnswerMenu("折叠全部");
    tree.showContextMenu(QPoint(4, 4));
    QVERIFY(!tree.FindItemByName(nullptr, "motor.pid")->isExpanded());
    QCOMPARE(prompter.unscripted, 1); // the first menu, closed without a choice
}

void tst_VarTrees::menuActionsPostToTheMainWindow()
{
    FakePrompter prompter;
    VarTreeWidget tree;
    Fill(&tree);
    QTreeWidgetItem *pid = tree.FindItemByName(nullptr, "motor.pid");
    QTreeWidgetItem *kp = tree.FindItemByName(nullptr, "motor.pid.kp");
    QTreeWidgetItem *counter = tree.FindItemByName(nullptr, "counter");

    // Read: the leaves under the selection, a member selected with its parent once.
    pid->setSelected(true);
    kp->setSelected(true);
    counter->setSelected(true);
    prompter.AnswerMenu("读值");
    tree.showContextMenu(QPoint(4, 4));
    // The menu action only posts the event, so the test has to let the event loop run until it
    // arrives.
    QTRY_COMPARE(m_window->events.size(), 1);
    QCOMPARE(m_window->events.at(0).type, int(EVENT_READ_NOW));
    // pid brings in kp and ki, the separately selected kp adds nothing more, and counter stands
    // for itself.
    QCOMPARE(m_window->events.at(0).names,
             QStringList({"motor.pid.kp", "motor.pid.ki", "counter"}));

    // Add to custom: every selected item, nodes included, waits in the transfer buffer.
    prompter.AnswerMenu("添加到自定义");
    tree.showContextMenu(QPoint(4, 4));
    QTRY_COMPARE(m_window->events.size(), 2);
    QCOMPARE(m_window->events.at(1).type, int(EVENT_ADD_TO_CUSTOM));
    QVERIFY(VarTransfer::IsFromVarTree());
    QStringList transferred;
    // The infos stay with the buffer, so they are read here and not deleted.
    for (const VarItemInfo *info : VarTransfer::Items())
        transferred << info->name;
    // Unlike reading, this takes the selection literally: pid is not expanded, so ki is missing,
    // and kp is kept beside its parent.
    QCOMPARE(transferred, QStringList({"motor.pid", "motor.pid.kp", "counter"}));
    QCOMPARE(VarTransfer::Items().at(1)->addr, QStringLiteral("20000100"));

    // Copy names.
    tree.clearSelection();
    for (const char *name : {"buf", "pm->speed", "counter"})
        tree.FindItemByName(nullptr, name)->setSelected(true);
    prompter.AnswerMenu("复制变量名");
    tree.showContextMenu(QPoint(4, 4));
    // Copied names are joined with commas, while the drag text uses "$".
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("buf,pm->speed,counter"));

    // The read slot acts like the menu; nothing selected posts nothing.
    tree.slotReadValue();
    QTRY_COMPARE(m_window->events.size(), 3);
    QCOMPARE(m_window->events.at(2).names, QStringList({"buf", "pm->speed", "counter"}));
    tree.clearSelection();
    tree.ReadSelectedValues();
    tree.AddSelectedToCustom();
    // Delivers anything that was posted by mistake, as the unchanged count of 3 would otherwise
    // prove nothing.
    QCoreApplication::processEvents();
    QCOMPARE(m_window->events.size(), 3);
    // The empty selection also resets the mark that was set by the earlier transfer.
    QVERIFY(!VarTransfer::IsFromVarTree());
}

void tst_VarTrees::editsNotifyTheEngine()
{
    EngineEvents engine;
    // Name editing is switched on for the rename further down.
    DragProbe tree(true);
    Fill(&tree);
    QLineEdit elsewhere;
    tree.resize(600, 400);
    ShowActive(&tree);
    QTreeWidgetItem *kp = tree.FindItemByName(nullptr, "motor.pid.kp");
    // Reports are made for the current item, so without this line the edits below would have
    // nothing to report.
    tree.setCurrentItem(kp);

    // Return, then the editor goes away with the focus: one report, with the new text.
    tree.editItem(kp, VAR_COL_DESC);
    auto *editor = tree.viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    // keyClicks() handles Latin-1 characters only, so the Chinese text is sent as the text of a
    // single key event. The view selects the old content when it opens an editor, so the new text
    // replaces it.
    QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QStringLiteral("增益"),
                        Qt::NoModifier);
    QTest::keyClick(editor, Qt::Key_Return);
    // A closed editor is deleted later by the event loop. Going on too early could make the next
    // findChild() return the old one.
    QTRY_VERIFY(!tree.viewport()->findChild<QLineEdit *>());
    QTRY_COMPARE(engine.types, QList<int>({EVENT_VAR_UPDATE}));
    QCOMPARE(engine.updates.at(0).column, 1);
    QCOMPARE(engine.updates.at(0).info.name, QStringLiteral("motor.pid.kp"));
    QCOMPARE(engine.updates.at(0).info.desc, QStringLiteral("增益"));
    QCOMPARE(kp->text(VAR_COL_DESC), QStringLiteral("增益"));

    // Typing and leaving without Return reports once, when the focus goes.
    tree.editItem(kp, VAR_COL_ADDR);
    editor = tree.viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("20000180"));
    // Takes the focus from the editor, which commits the text just as Return does.
    tree.setFocus();
    QTRY_COMPARE(engine.types.size(), 2);
    QCOMPARE(engine.updates.at(1).column, 2);
    QCOMPARE(engine.updates.at(1).info.addr, QStringLiteral("20000180"));

    // Leaving an editor without typing reports nothing.
    tree.editItem(kp, VAR_COL_SIZE);
    QTRY_VERIFY(tree.viewport()->findChild<QLineEdit *>());
    tree.setFocus();
    QTRY_VERIFY(!tree.viewport()->findChild<QLineEdit *>());

    // A new name changes the variable set.
    tree.editItem(kp, VAR_COL_NAME);
    editor = tree.viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("2"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(engine.types.size(), 3);
    // A rename is sent as a change of the whole set and carries no item, so updates does not grow.
    QCOMPARE(engine.types.last(), int(EVENT_VAR_SET_CHANGE));
    QCOMPARE(engine.updates.size(), 2);

    // Without a current item nothing is reported.
    tree.setCurrentItem(nullptr);
    // Must post nothing. NotifySetChange() right after it posts one event, so the total has to be
    // 3 + 1 = 4; a stray update would arrive before it and make five.
    tree.NotifySetUpdate(VAR_COL_DESC);
    NotifySetChange();
    QTRY_COMPARE(engine.types.size(), 4);
    QCOMPARE(engine.types.last(), int(EVENT_VAR_SET_CHANGE));
}

void tst_VarTrees::pointerListNotifiesWithTheNewValue()
{
    EngineEvents engine;
    DragProbe tree;
    Fill(&tree);
    tree.resize(600, 400);
    ShowActive(&tree);
    QTreeWidgetItem *counter = tree.FindItemByName(nullptr, "counter");
    tree.setCurrentItem(counter);
    tree.editItem(counter, VAR_COL_ISPTR);
    auto *combo = tree.viewport()->findChild<QComboBox *>();
    QVERIFY(combo);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->currentText(), QStringLiteral("false"));
    QVERIFY(!combo->isEditable());
    // Choosing an entry is enough to send the report; neither Return nor a change of focus is
    // needed.
    combo->setCurrentText(QStringLiteral("true"));
    QTRY_COMPARE(engine.updates.size(), 1);
    QCOMPARE(engine.updates.at(0).column, 6);
    // The report holds the new value while the list is still open, so it cannot be the old "false"
    // of the item.
    QCOMPARE(engine.updates.at(0).info.isPtr, QStringLiteral("true"));
    combo->hidePopup();

    // The name column stays fixed unless the tree allows it; columns 5, 8 and 11 never open.
    for (int column : {VAR_COL_NAME, VAR_COL_LOCATION, VAR_COL_PTROFFSETS, VAR_COL_FUNCDESC}) {
        // Closes the editor of the step before. The wait that follows makes sure that the search
        // below cannot hit a leftover one.
        tree.setFocus();
        QTRY_VERIFY(!tree.viewport()->findChild<QComboBox *>());
        tree.editItem(counter, column);
        QVERIFY2(!tree.viewport()->findChild<QLineEdit *>(), qPrintable(QString::number(column)));
    }
}

void tst_VarTrees::doubleClickOpensLeavesAndRegisters()
{
    DragProbe tree;
    Fill(&tree);
    addVarPathItem(&tree, {"GPIOA", "", "40020000", "4", "uint32_t", "periph"});
    addVarPathItem(&tree, {"GPIOA.ODR", "", "40020014", "4", "uint32_t", "register"});
    // Gives the register a child, so GPIOA.ODR is no leaf and can open only because it is a
    // register.
    addVarPathItem(&tree, {"GPIOA.ODR.OD0", "", "40020014", "4", "uint32_t", "field"});
    tree.resize(600, 400);
    ShowActive(&tree);

    struct Case
    {
        const char *name;
        // True for leaves and registers. motor.pid and GPIOA have members and are neither, so a
        // double click opens no editor there.
        bool opens;
    };
    for (const Case &c : {Case{"motor.pid", false}, Case{"motor.pid.kp", true},
                          Case{"GPIOA", false}, Case{"GPIOA.ODR", true}}) {
        // Each case must start without an editor, or the check would see the one opened by the
        // case before.
        tree.setFocus();
        QTRY_VERIFY(!tree.viewport()->findChild<QLineEdit *>());
        QTreeWidgetItem *item = tree.FindItemByName(nullptr, c.name);
        tree.varDoubleClicked(item, VAR_COL_DESC);
        QCOMPARE(tree.viewport()->findChild<QLineEdit *>() != nullptr, c.opens);
    }
}

void tst_VarTrees::filter()
{
    VarTreeWidget tree;
    Fill(&tree);
    // Tells whether the item itself is hidden, not whether it is on screen: a collapsed or hidden
    // parent does not count. The lookup by name finds hidden items too.
    auto visible = [&tree](const char *name) {
        return !tree.FindItemByName(nullptr, name)->isHidden();
    };

    // Case does not matter. A match keeps its ancestors visible and opens them so that it can be
    // seen, while siblings that do not match are hidden.
    tree.FilterItems("KP");
    QVERIFY(visible("motor.pid.kp"));
    QVERIFY(visible("motor.pid") && visible("motor"));
    QVERIFY(tree.FindItemByName(nullptr, "motor.pid")->isExpanded());
    QVERIFY(!visible("motor.pid.ki") && !visible("motor.flags") && !visible("counter"));

    // The filter is a regular expression. The brackets need the backslashes, since a plain [1]
    // would be a character class and match the text "buf1". The anchors limit the second part to
    // the whole name.
    tree.FilterItems("buf\\[1\\]|^counter$");
    QVERIFY(visible("buf[1]") && visible("counter"));
    QVERIFY(!visible("buf") && !visible("buf[0]") && !visible("motor"));

    // An unfinished character class is no valid expression. It matches nothing, so the whole tree
    // is hidden; checking the top level is enough, as hidden parents take their members with them.
    tree.FilterItems("[");
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        QVERIFY(tree.topLevelItem(i)->isHidden());

    // An empty filter shows everything again, nested items included.
    tree.FilterItems(QString());
    QVERIFY(visible("motor.pid.ki") && visible("counter") && visible("pm->speed"));
}

void tst_VarTrees::findAndSelect()
{
    VarTreeWidget tree;
    Fill(&tree);
    QTreeWidgetItem *pid = tree.FindItemByName(nullptr, "motor.pid");
    // With a start item the search stays below it, though the name given is still the full one.
    // That is why counter, which lies outside, is not found from pid.
    QCOMPARE(tree.FindItemByName(pid, "motor.pid.ki"), pid->child(1));
    QVERIFY(!tree.FindItemByName(pid, "counter"));
    QVERIFY(!tree.FindItemByName(nullptr, "motor.pid.kd"));
    // An empty name finds nothing rather than the first item.
    QVERIFY(!tree.FindItemByName(nullptr, QString()));

    // Makes the item current and opens the nodes above it. An unknown name, as tried below, leaves
    // the current item alone.
    tree.SelectItemByName("motor.flags.run");
    QCOMPARE(ItemVarName(tree.currentItem()), QStringLiteral("motor.flags.run"));
    QVERIFY(tree.FindItemByName(nullptr, "motor.flags")->isExpanded());
    QVERIFY(tree.FindItemByName(nullptr, "motor")->isExpanded());
    tree.SelectItemByName("nothing");
    QCOMPARE(ItemVarName(tree.currentItem()), QStringLiteral("motor.flags.run"));
}

void tst_VarTrees::columnWidths()
{
    VarTreeWidget tree;
    QCOMPARE(tree.columnWidth(0), 150);
    QVERIFY(tree.isColumnHidden(VAR_COL_PTROFFSETS));
    // Columns 2 and 3 get an empty and a zero entry below; their present widths are what must
    // remain.
    const int before2 = tree.columnWidth(2);
    const int before3 = tree.columnWidth(3);
    // An empty entry and a 0 both mean that the column is left as it is. A hidden column has width
    // 0 in Qt, so a zero must not be taken as a width. The list may also be shorter than the
    // number of columns.
    tree.SetColumnWidths("150,100,,0,80");
    QCOMPARE(tree.columnWidth(0), 150);
    QCOMPARE(tree.columnWidth(1), 100);
    QCOMPARE(tree.columnWidth(2), before2);
    QCOMPARE(tree.columnWidth(3), before3);
    QCOMPARE(tree.columnWidth(4), 80);
    const QStringList saved = tree.GetColumnWidths().split(',');
    // One entry for each column, with the hidden chain column counted, so that the positions match
    // when the text is read back.
    QCOMPARE(saved.size(), 12);
    QCOMPARE(saved.mid(0, 2), QStringList({"150", "100"}));
    QCOMPARE(saved.at(4), QStringLiteral("80"));
}

void tst_VarTrees::toolTip()
{
    VarTreeWidget tree;
    Fill(&tree);
    // All twelve column texts in order, with the item's own "run" and not the full name. The empty
    // chain and function description leave their separators behind, so the positions stay
    // readable.
    QCOMPARE(VarTreeWidget::TipTextOf(tree.FindItemByName(nullptr, "motor.flags.run")),
             QStringLiteral("[run,    运行,    20000108,    4,    unsigned int,    main.c,    "
                            "false,    0,    ,    1,    3,    ]"));
    tree.resize(600, 400);
    ShowActive(&tree);
    tree.showTip(tree.model()->index(0, 0));
    // QToolTip keeps one font for the whole application, so it can be read here without access to
    // the tip itself.
    QCOMPARE(QToolTip::font().family(), QStringLiteral("微软雅黑"));
    QCOMPARE(QToolTip::font().pointSize(), 9);
}

void tst_VarTrees::languageSwitch()
{
    FakePrompter prompter;
    VarTreeWidget tree;
    Fill(&tree);
    // Needed for the three variable actions to appear in the menu further down.
    tree.FindItemByName(nullptr, "counter")->setSelected(true);
    QCOMPARE(tree.headerItem()->text(VAR_COL_DESC), QStringLiteral("变量描述"));

    VarwinTranslator::Load(1);
    QCOMPARE(VarwinTranslator::Language(), 1);
    // The new language reaches the widgets through the event loop, so the header may change only a
    // little after Load() returns.
    QTRY_COMPARE(tree.headerItem()->text(VAR_COL_DESC), QStringLiteral("Description"));
    QCOMPARE(tree.columnCount(), 12);
    QCOMPARE(tree.headerItem()->text(VAR_COL_ADDR), QStringLiteral("Address(0x)"));
    // The selection made before the switch is still there, so all five actions are offered, now in
    // English.
    tree.showContextMenu(QPoint(4, 4));
    QCOMPARE(prompter.asked.last().choices,
             QStringList({"Read value", "Add to custom", "Copy name", "Expand all",
                          "Collapse all"}));

    VarwinTranslator::Load(0);
    QTRY_COMPARE(tree.headerItem()->text(VAR_COL_DESC), QStringLiteral("变量描述"));
    // The items keep their texts.
    QCOMPARE(tree.FindItemByName(nullptr, "counter")->text(VAR_COL_DESC), QStringLiteral("计数"));
}

// Creates the QApplication that widgets need and runs the private slots as tests. The moc include
// below is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_VarTrees)
#include "tst_vartrees.moc"
