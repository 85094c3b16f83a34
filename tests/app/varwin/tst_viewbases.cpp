// The variable view bases: row and cell helpers of the table and the tree, hidden columns and
// widths, the row records for the project file, and what a press and a move start as a drag
// (names of the rows, never their descriptions; a hidden column does not hide the selection).
#include "fakemainwindow.h"
#include "fakeenginewindow.h"
#include "mytableview.h"
#include "mytreeview.h"
#include "rttvarrow.h"
#include "vardef.h"
#include "varhandle.h"

#include <QApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <memory>

namespace {

// Rows of the watch layout: description, name and address given, the other cells numbered.
QList<QStandardItem *> WatchRow(const QString &desc, const QString &name,
                                const QString &addr = QStringLiteral("0x00000000"))
{
    // Each cell gets its own column number as text ("c0", "c1", ...), so a check for "c5" proves
    // which column a value was read from. The three named cells are overwritten afterwards. The
    // items have no owner until the caller appends the row to a model.
    QList<QStandardItem *> row;
    for (int column = 0; column < VIEW_COL_COUNT; ++column)
        row << new QStandardItem(QStringLiteral("c%1").arg(column));
    row[VIEW_COL_DESC]->setText(desc);
    row[VIEW_COL_NAME]->setText(name);
    row[VIEW_COL_ADDR]->setText(addr);
    return row;
}

// The numbered texts hold prefixes of each other on purpose, such as "h1" and "h11", so looking a
// column up by header text only passes if whole names are compared.
QStringList Headers()
{
    QStringList headers;
    for (int column = 0; column < VIEW_COL_COUNT; ++column)
        headers << QStringLiteral("h%1").arg(column);
    return headers;
}

// The drag is recorded instead of run: offscreen has no drag and drop.
template <class Base>
class Probe : public Base
{
public:
    // The base is a template parameter, so inherited members are found only through this->. The
    // model is a child of the probe and goes with it. Its header labels are set before rows are
    // added, which gives it the full column count even while it is empty.
    Probe()
    {
        this->m_model = new QStandardItemModel(this);
        this->setModel(this->m_model);
        this->m_model->setHorizontalHeaderLabels(Headers());
        this->resize(900, 400);
    }

    // One entry per drag that was started, so an empty list proves that a move started nothing.
    QStringList dragged;
    QList<Qt::DropAction> finished;

    // Keeps the result the view passes on when a drag ends, so a test can compare it with what
    // ExecDrag returned.
    void OnDragFinished(Qt::DropAction result) override { finished << result; }

protected:
    // Stands in for the blocking drag loop. The override takes over the mime data, so it must read
    // the text first and then delete it. The fixed MoveAction is what the tests expect to find
    // again in finished.
    Qt::DropAction ExecDrag(QMimeData *data) override
    {
        dragged << data->text();
        delete data;
        return Qt::MoveAction;
    }
};

using TableProbe = Probe<MyTableView>;
using TreeProbe = Probe<MyTreeView>;

// Sends straight to the viewport, where a scroll area gets its mouse input, in the same
// coordinates that visualRect returns. The button argument is the one that changed and buttons are
// those held, so a dragging move has NoButton for the first and the held button for the second.
// Delivery is synchronous: the view's state can be checked right after the call.
void SendMouse(QWidget *viewport, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, pos, viewport->mapToGlobal(pos), button, buttons, modifiers);
    QCoreApplication::sendEvent(viewport, &event);
}

// Reads the names only; the records still belong to the caller.
QStringList Names(const QList<RttVarRow *> &rows)
{
    QStringList names;
    for (const RttVarRow *row : rows)
        names << row->name;
    return names;
}

// Appends a full row at the top level, or below the parent when one is given. The returned item is
// the one in column 0, which carries the children, so it can serve as the parent of the next call.
// From then on the model owns the row.
QStandardItem *AddTreeRow(QStandardItemModel *model, QStandardItem *parent, const QString &name)
{
    QList<QStandardItem *> row = WatchRow(name, name);
    // The level is one more than the parent's depth: "s" gets 0, "s.a" below it 1 and "s.b.x"
    // below "s.b" 2. It is stored on the cell of column 0 only.
    const int level = parent ? MyTreeView::ItemDepth(parent) + 1 : 0;
    row[0]->setData(level, ROW_LEVEL_ROLE);
    if (parent)
        parent->appendRow(row);
    else
        model->appendRow(row);
    return row[0];
}

} // namespace

// Each test builds its own view and rows, so the tests share nothing but the fake main window and
// the variable "known" loaded at the start.
class tst_ViewBases : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the private slots by name: initTestCase runs once before the tests,
    // cleanupTestCase once after them, and a slot ending in _data supplies the rows for the test
    // of the same name.
    void initTestCase();
    void cleanupTestCase();
    void tableRowsAreFoundAndRemovedByName();
    void tableCellsHeadersAndWidths();
    void hiddenColumnsByHeaderText();
    void tableRowRecords();
    void tableDragCarriesNamesOfSelectedRows_data();
    void tableDragCarriesNamesOfSelectedRows();
    void hiddenColumnsKeepTheSelection();
    void tableDragNeedsDistanceAndText();
    void treeDragTakesParentsOnly();
    void treeRowHelpers();
    void treeRecordsDepthFirst();
    void treeSelectionWithHiddenColumns();

private:
    // Created in initTestCase and deleted in cleanupTestCase; it has no parent.
    FakeMainWindow *m_window = nullptr;
};

void tst_ViewBases::initTestCase()
{
    m_window = new FakeMainWindow;
    m_window->Install();
    // The record tests rely on this entry: a row named "known" must report 0x20000010, whatever
    // its address cell says. The list has to be filled before ReloadVars is called.
    m_window->tabVars << MakeVar(QStringLiteral("known"), 0x20000010, 4, QStringLiteral("int"));
    VarHandle::instance()->ReloadVars();
}

void tst_ViewBases::cleanupTestCase()
{
    // qDeleteAll leaves the dead pointers in the list, so it is cleared before ReloadVars runs
    // again. The window is deleted last, so that it still exists during the reload.
    qDeleteAll(m_window->tabVars);
    m_window->tabVars.clear();
    VarHandle::instance()->ReloadVars();
    delete m_window;
}

void tst_ViewBases::tableRowsAreFoundAndRemovedByName()
{
    TableProbe table;
    QStandardItemModel *model = table.Model();
    // Description texts that equal other rows' names must not count.
    model->appendRow(WatchRow(QStringLiteral("b"), QStringLiteral("a")));
    model->appendRow(WatchRow(QStringLiteral("a"), QStringLiteral("b")));
    model->appendRow(WatchRow(QStringLiteral("x"), QStringLiteral("a")));
    model->appendRow(WatchRow(QStringLiteral("y"), QStringLiteral("c")));

    QVERIFY(table.ContainsItem(QStringLiteral("a")));
    QVERIFY(!table.ContainsItem(QStringLiteral("x")));
    // Row 0 has "b" as its description and row 1 has it as its name; the answer 1 shows that the
    // name column decides.
    QCOMPARE(table.FindRowByKey(QStringLiteral("b")), 1);
    QCOMPARE(table.GetRowName(3), QStringLiteral("c"));

    // The name "a" stands in rows 0 and 2. Both go in one call, and "b" and "c" move up to rows 0
    // and 1.
    table.RemoveRowsByKey(QStringLiteral("a"));
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(table.GetRowName(0), QStringLiteral("b"));
    QCOMPARE(table.GetRowName(1), QStringLiteral("c"));
    table.RemoveRowsByKey(QString());
    QCOMPARE(model->rowCount(), 2);

    table.RemoveAllRows();
    QCOMPARE(model->rowCount(), 0);
    model->appendRow(WatchRow(QStringLiteral("d"), QStringLiteral("d")));
    model->appendRow(WatchRow(QStringLiteral("e"), QStringLiteral("e")));
    // Counts signals, not rows: two rows must leave as a single range, and clearing a table that
    // is already empty must emit nothing.
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    table.ClearRows();
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(removed.count(), 1);
    table.ClearRows();
    QCOMPARE(removed.count(), 1);
}

void tst_ViewBases::tableCellsHeadersAndWidths()
{
    TableProbe table;
    table.Model()->appendRow(WatchRow(QStringLiteral("d"), QStringLiteral("n")));
    QCOMPARE(table.GetItemText(0, 3), QStringLiteral("c3"));
    // Row 5 does not exist: reading it gives an empty text, and the write to it below is dropped
    // without adding a row or touching row 0.
    QCOMPARE(table.GetItemText(5, 3), QString());
    table.SetItemText(0, 3, QStringLiteral("new"));
    table.SetItemText(5, 3, QStringLiteral("nowhere"));
    QCOMPARE(table.GetItemText(0, 3), QStringLiteral("new"));
    // An unchanged text touches nothing.
    QSignalSpy changed(table.Model(), &QAbstractItemModel::dataChanged);
    table.SetItemText(0, 3, QStringLiteral("new"));
    QCOMPARE(changed.count(), 0);

    table.SetRowColor(0, Qt::red);
    for (int column = 0; column < VIEW_COL_COUNT; ++column)
        QCOMPARE(table.Model()->item(0, column)->foreground().color(), QColor(Qt::red));

    QCOMPARE(table.GetHeaderText(4), QStringLiteral("h4"));
    // VIEW_COL_COUNT is one past the last column, so this and -1 test both ends of the range.
    QCOMPARE(table.GetHeaderText(VIEW_COL_COUNT), QString());
    QCOMPARE(table.GetHeaderText(-1), QString());
    // The label list also sets the number of columns. Qt's setHorizontalHeaderLabels alone only
    // adds columns, so going down to two means that the surplus ones are removed as well.
    table.SetHeaderLabels({QStringLiteral("one"), QStringLiteral("two")});
    QCOMPARE(table.Model()->columnCount(), 2);
    QCOMPARE(table.GetHeaderLabels(), QStringList({QStringLiteral("one"), QStringLiteral("two")}));
    // Brings the full set of columns back, which the width checks below need.
    table.SetHeaderLabels(Headers());

    // A common start width makes it visible which columns the next call left alone.
    for (int column = 0; column < VIEW_COL_COUNT; ++column)
        table.setColumnWidth(column, 50);
    // Entries go by position. Column 0 takes 150 and column 3 takes 80; the empty entry for column
    // 1 and the 0 for column 2 are skipped, and column 4 onwards has no entry, so those keep 50.
    table.SetColumnWidths(QStringLiteral("150,,0,80"));
    QCOMPARE(table.columnWidth(0), 150);
    QCOMPARE(table.columnWidth(1), 50);
    QCOMPARE(table.columnWidth(2), 50);
    QCOMPARE(table.columnWidth(3), 80);
    QCOMPARE(table.columnWidth(4), 50);
    QVERIFY(table.GetColumnWidths().startsWith(QStringLiteral("150,50,50,80,50,")));
    // One entry per column, and no comma at the end, since that would add an empty part to the
    // split.
    QCOMPARE(table.GetColumnWidths().split(QLatin1Char(',')).size(), int(VIEW_COL_COUNT));
}

void tst_ViewBases::hiddenColumnsByHeaderText()
{
    TableProbe table;
    TreeProbe tree;
    // Both views must follow the same rules, so one loop body checks them. The cast pointer only
    // tells which view is meant; QAbstractItemView itself has no isColumnHidden, so the lambdas
    // call the concrete view.
    for (auto *view : {static_cast<QAbstractItemView *>(&table), static_cast<QAbstractItemView *>(&tree)}) {
        const auto hidden = [&](int column) {
            return view == &table ? table.isColumnHidden(column) : tree.isColumnHidden(column);
        };
        const auto set = [&](const QString &text) {
            view == &table ? table.SetHiddenColumns(text) : tree.SetHiddenColumns(text);
        };
        const auto get = [&] { return view == &table ? table.GetHiddenColumns() : tree.GetHiddenColumns(); };

        set(QStringLiteral("h1,h11,nothing"));
        // The unknown name "nothing" is ignored and is missing from the text read back.
        QVERIFY(hidden(1));
        QVERIFY(hidden(11));
        QVERIFY(!hidden(0));
        QCOMPARE(get(), QStringLiteral("h1,h11"));
        set(QStringLiteral("h0"));
        QVERIFY(hidden(0));
        // Each call replaces the whole set: naming only "h0" shows column 1 again.
        QVERIFY(!hidden(1));
        // Exact and case-sensitive.
        set(QStringLiteral("H0,h"));
        QVERIFY(!hidden(0));
        set(QStringLiteral("h3"));
        set(QString());
        // Column 3 was hidden just before, so the empty text really has something to show again.
        for (int column = 0; column < VIEW_COL_COUNT; ++column)
            QVERIFY(!hidden(column));
        QCOMPARE(get(), QString());
    }
}

void tst_ViewBases::tableRowRecords()
{
    TableProbe table;
    QList<QStandardItem *> known = WatchRow(QStringLiteral("desc"), QStringLiteral("known"),
                                            QStringLiteral("0x0000ffff"));
    table.Model()->appendRow(known);
    QList<QStandardItem *> unknown = WatchRow(QStringLiteral("u"), QStringLiteral("unknown"),
                                              QStringLiteral("0x00001234"));
    // The row is one cell short, so the model has no item in its last column. The record must then
    // hold an empty colour.
    unknown.removeLast(); // no colour cell
    table.Model()->appendRow(unknown);

    QList<RttVarRow *> records;
    table.GetRowRecords(records);
    // GetRowRecords hands over heap objects that the caller must free. They are wrapped before the
    // size check because a failing QCOMPARE leaves the function at once, and value() gives null
    // rather than asserting when the list is too short.
    std::unique_ptr<RttVarRow> first(records.value(0));
    std::unique_ptr<RttVarRow> second(records.value(1));
    QCOMPARE(records.size(), 2);
    QCOMPARE(first->name, QStringLiteral("known"));
    QCOMPARE(first->desc, QStringLiteral("desc"));
    // The engine's address wins over the cell.
    QCOMPARE(first->addr, QStringLiteral("0x20000010"));
    // The fill texts name the source columns: show type from 9, interval from 10, unit from 5,
    // formula from 6 and colour from 11.
    QCOMPARE(first->showType, QStringLiteral("c9"));
    QCOMPARE(first->interval, QStringLiteral("c10"));
    QCOMPARE(first->unit, QStringLiteral("c5"));
    QCOMPARE(first->formula, QStringLiteral("c6"));
    QCOMPARE(first->color, QStringLiteral("c11"));
    QCOMPARE(first->subPlot, 0);
    QCOMPARE(int(first->subvar), 0);
    // No variable has this name, so the text of the address cell is kept.
    QCOMPARE(second->addr, QStringLiteral("0x00001234"));
    QCOMPARE(second->color, QString());
}

void tst_ViewBases::tableDragCarriesNamesOfSelectedRows_data()
{
    // The button travels as an int and is cast back in the test, which runs once for each row.
    QTest::addColumn<int>("button");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
}

void tst_ViewBases::tableDragCarriesNamesOfSelectedRows()
{
    QFETCH(int, button);
    TableProbe table;
    table.Model()->appendRow(WatchRow(QStringLiteral("Motor speed"), QStringLiteral("motor.speed")));
    // A row without a description must still be dragged by its name.
    table.Model()->appendRow(WatchRow(QString(), QStringLiteral("counter")));
    table.Model()->appendRow(WatchRow(QStringLiteral("Gain"), QStringLiteral("gain")));
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    table.selectRow(0);
    // Rows 0 and 2 are selected with a gap between them. This call does not move the current row,
    // so a later Shift press still extends from row 0.
    table.selectionModel()->select(table.Model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // A right press on a selected row keeps the selection, as a left press with Ctrl would
    // not; both record the drag text of the selected rows.
    const QPoint press = table.visualRect(table.Model()->index(2, 1)).center();
    const auto pressButton = Qt::MouseButton(button);
    if (pressButton == Qt::LeftButton) {
        // Shift extends the selection from row 0 to the pressed row 2, which takes in "counter"
        // between them. The right press leaves the gap, so its text has only two names.
        SendMouse(table.viewport(), QEvent::MouseButtonPress, press, pressButton, pressButton,
                  Qt::ShiftModifier);
    } else {
        SendMouse(table.viewport(), QEvent::MouseButtonPress, press, pressButton, pressButton);
    }
    QCOMPARE(table.PressPos(), press);
    const QString expected = pressButton == Qt::LeftButton
                                 ? QStringLiteral("motor.speed$counter$gain")
                                 : QStringLiteral("motor.speed$gain");
    QCOMPARE(table.DragText(), expected);

    // A move without a held button starts nothing; with the button held it drags.
    const QPoint far = press + QPoint(0, 3 * QApplication::startDragDistance());
    // The distance is three times what a drag needs, so only the missing button can hold this one
    // back.
    SendMouse(table.viewport(), QEvent::MouseMove, far, Qt::NoButton, Qt::NoButton);
    QVERIFY(table.dragged.isEmpty());
    SendMouse(table.viewport(), QEvent::MouseMove, far, Qt::NoButton, pressButton);
    QCOMPARE(table.dragged, QStringList{expected});
    QCOMPARE(table.finished, QList<Qt::DropAction>{Qt::MoveAction});
    // After a drag the recorded press and text are gone, so further moves with the button held
    // have nothing left to drag.
    QCOMPARE(table.PressPos(), QPoint());
    QVERIFY(table.DragText().isEmpty());
}

void tst_ViewBases::hiddenColumnsKeepTheSelection()
{
    TableProbe table;
    for (int i = 0; i < 4; ++i)
        table.Model()->appendRow(WatchRow(QStringLiteral("d%1").arg(i), QStringLiteral("n%1").arg(i)));
    // The description and even the name column hidden.
    table.SetHiddenColumns(QStringLiteral("h0,h7"));
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));

    // Column 3 is visible. A hidden column has no width, and its rectangle would give no usable
    // point to press.
    const QPoint first = table.visualRect(table.Model()->index(1, 3)).center();
    const QPoint last = table.visualRect(table.Model()->index(3, 3)).center();
    SendMouse(table.viewport(), QEvent::MouseButtonPress, first, Qt::LeftButton, Qt::LeftButton);
    SendMouse(table.viewport(), QEvent::MouseButtonRelease, first, Qt::LeftButton, Qt::NoButton);
    // The first click selects row 1 alone; Ctrl then adds row 3 without dropping it.
    SendMouse(table.viewport(), QEvent::MouseButtonPress, last, Qt::LeftButton, Qt::LeftButton,
              Qt::ControlModifier);
    QCOMPARE(table.SelectedRows(), QList<int>({1, 3}));
    QCOMPARE(table.DragText(), QStringLiteral("n1$n3"));

    // Row numbers shift while rows are removed: if row 1 went first, "n3" would move to row 2 and
    // the stored 3 would point past the end. "n0" and "n2" being left shows that both intended
    // rows went.
    table.RemoveSelectedRows();
    QCOMPARE(table.Model()->rowCount(), 2);
    QCOMPARE(table.GetRowName(0), QStringLiteral("n0"));
    QCOMPARE(table.GetRowName(1), QStringLiteral("n2"));
}

void tst_ViewBases::tableDragNeedsDistanceAndText()
{
    TableProbe table;
    table.Model()->appendRow(WatchRow(QStringLiteral("d"), QStringLiteral("n")));
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));

    // Nothing selected: a press on the empty area records an empty text.
    const QPoint empty(table.viewport()->width() - 5, table.viewport()->height() - 5);
    SendMouse(table.viewport(), QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(table.DragText().isEmpty());
    // Far enough and with the button held, so the empty text alone prevents the drag.
    SendMouse(table.viewport(), QEvent::MouseMove, empty - QPoint(100, 100), Qt::NoButton,
              Qt::LeftButton);
    QVERIFY(table.dragged.isEmpty());

    const QPoint press = table.visualRect(table.Model()->index(0, 0)).center();
    SendMouse(table.viewport(), QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(table.DragText(), QStringLiteral("n"));
    const int distance = QApplication::startDragDistance();
    // The limit itself counts as far enough. With a start distance of 10, a move of 9 pixels does
    // nothing and one of 10 starts the drag. Moving along one axis keeps the result the same
    // however the length is measured.
    SendMouse(table.viewport(), QEvent::MouseMove, press + QPoint(distance - 1, 0), Qt::NoButton,
              Qt::LeftButton);
    QVERIFY(table.dragged.isEmpty());
    SendMouse(table.viewport(), QEvent::MouseMove, press + QPoint(distance, 0), Qt::NoButton,
              Qt::LeftButton);
    QCOMPARE(table.dragged, QStringList{QStringLiteral("n")});
}

void tst_ViewBases::treeDragTakesParentsOnly()
{
    TreeProbe tree;
    QStandardItemModel *model = tree.Model();
    QStandardItem *s = AddTreeRow(model, nullptr, QStringLiteral("s"));
    QStandardItem *a = AddTreeRow(model, s, QStringLiteral("s.a"));
    QStandardItem *b = AddTreeRow(model, s, QStringLiteral("s.b"));
    QStandardItem *deep = AddTreeRow(model, b, QStringLiteral("s.b.x"));
    QStandardItem *t = AddTreeRow(model, nullptr, QStringLiteral("t"));
    // Members of a collapsed parent have no visible rectangle, and the press below aims at "s.b".
    tree.expandAll();
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));

    const auto select = [&](const QList<QStandardItem *> &items) {
        // Select adds to what is there, so each case begins from an empty selection. The items are
        // then selected in the order given, to show that the drag text does not depend on it.
        tree.selectionModel()->clearSelection();
        for (QStandardItem *item : items)
            tree.selectionModel()->select(item->index(),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    // Members first in the selection: still only their parent is dragged.
    select({deep, a, b, s});
    QCOMPARE(tree.SelectedDragText(), QStringLiteral("s"));
    select({deep, a, t});
    // The parents of "s.b.x" and "s.a" are not selected, so both are dragged themselves. The names
    // come out by level, 0, 1 and 2, although the deepest was selected first.
    QCOMPARE(tree.SelectedDragText(), QStringLiteral("t$s.a$s.b.x"));

    // A right press records nothing; a left one does.
    select({a, b});
    const QPoint press = tree.visualRect(b->index()).center();
    // This differs from the table, where a right press records the drag text too.
    SendMouse(tree.viewport(), QEvent::MouseButtonPress, press, Qt::RightButton, Qt::RightButton);
    QVERIFY(tree.DragText().isEmpty());
    QCOMPARE(tree.PressPos(), QPoint());
    SendMouse(tree.viewport(), QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(tree.PressPos(), press);
    // A plain press on one of two selected rows still records both names.
    QCOMPARE(tree.DragText(), QStringLiteral("s.a$s.b"));
    // The 20 pixels must stay above the distance at which a drag starts.
    SendMouse(tree.viewport(), QEvent::MouseMove, press + QPoint(0, 20), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(tree.dragged, QStringList{QStringLiteral("s.a$s.b")});
}

void tst_ViewBases::treeRowHelpers()
{
    TreeProbe tree;
    QStandardItemModel *model = tree.Model();
    QStandardItem *s = AddTreeRow(model, nullptr, QStringLiteral("s"));
    AddTreeRow(model, s, QStringLiteral("x"));
    QStandardItem *t = AddTreeRow(model, nullptr, QStringLiteral("motor"));
    AddTreeRow(model, t, QStringLiteral("x"));
    AddTreeRow(model, nullptr, QStringLiteral("x"));
    AddTreeRow(model, nullptr, QStringLiteral("Motor2"));

    // Member rows are not searched by ContainsName.
    QVERIFY(tree.ContainsName(QStringLiteral("s")));
    QVERIFY(!tree.ContainsName(QStringLiteral("y")));
    QCOMPARE(MyTreeView::ItemDepth(s->child(0)), 1);
    QCOMPARE(tree.GetCellText(s->child(0), VIEW_COL_NAME), QStringLiteral("x"));
    QCOMPARE(tree.GetCellText(s->child(0)->index(), 3), QStringLiteral("c3"));
    // The index is in column 0, but the text goes to column 3 of the same row, below the same
    // parent.
    tree.SetCellText(s->child(0)->index(), 3, QStringLiteral("member"));
    QCOMPARE(s->child(0, 3)->text(), QStringLiteral("member"));
    // A column past the end gives null, so callers have to test the result.
    QVERIFY(!tree.CellItem(s->child(0)->index(), VIEW_COL_COUNT));

    tree.ApplyFilter(QStringLiteral("^MOTOR"));
    // The pattern is a regular expression that ignores case. The top-level rows are "s", "motor",
    // "x" and "Motor2", so rows 1 and 3 stay visible.
    QVERIFY(tree.isRowHidden(0, QModelIndex()));
    QVERIFY(!tree.isRowHidden(1, QModelIndex()));
    QVERIFY(tree.isRowHidden(2, QModelIndex()));
    QVERIFY(!tree.isRowHidden(3, QModelIndex()));
    // No valid expression matches nothing; an empty pattern shows all.
    tree.ApplyFilter(QStringLiteral("(["));
    for (int row = 0; row < 4; ++row)
        QVERIFY(tree.isRowHidden(row, QModelIndex()));
    tree.ApplyFilter(QString());
    for (int row = 0; row < 4; ++row)
        QVERIFY(!tree.isRowHidden(row, QModelIndex()));

    // Every level.
    tree.RemoveRowsByName(QStringLiteral("x"));
    // The top-level "x" goes, which takes four rows to three, and so do the members of that name
    // below "s" and "motor".
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(s->rowCount(), 0);
    QCOMPARE(t->rowCount(), 0);

    tree.ClearRows();
    QCOMPARE(model->rowCount(), 0);
}

void tst_ViewBases::treeRecordsDepthFirst()
{
    TreeProbe tree;
    QStandardItemModel *model = tree.Model();
    QStandardItem *s = AddTreeRow(model, nullptr, QStringLiteral("s"));
    QStandardItem *a = AddTreeRow(model, s, QStringLiteral("s.a"));
    AddTreeRow(model, a, QStringLiteral("s.a.x"));
    AddTreeRow(model, s, QStringLiteral("s.b"));
    AddTreeRow(model, nullptr, QStringLiteral("known"));

    QList<RttVarRow *> records;
    tree.GetRowRecords(records);
    // A parent comes directly before its own members, and the whole branch of "s" ends before the
    // next top-level row starts.
    QCOMPARE(Names(records), QStringList({QStringLiteral("s"), QStringLiteral("s.a"),
                                          QStringLiteral("s.a.x"), QStringLiteral("s.b"),
                                          QStringLiteral("known")}));
    QList<int> subvars;
    for (const RttVarRow *record : qAsConst(records))
        subvars << record->subvar;
    // The value is a flag and not a depth: "s.a.x" lies two levels down and still has 1.
    QCOMPARE(subvars, QList<int>({0, 1, 1, 1, 0}));
    QCOMPARE(records.last()->addr, QStringLiteral("0x20000010"));
    // There is no variable "s", so its record keeps the address text from the cell.
    QCOMPARE(records.first()->addr, QStringLiteral("0x00000000"));
    // The records belong to the caller here as well.
    qDeleteAll(records);
}

void tst_ViewBases::treeSelectionWithHiddenColumns()
{
    TreeProbe tree;
    QStandardItemModel *model = tree.Model();
    QStandardItem *s = AddTreeRow(model, nullptr, QStringLiteral("s"));
    QStandardItem *a = AddTreeRow(model, s, QStringLiteral("s.a"));
    QStandardItem *t = AddTreeRow(model, nullptr, QStringLiteral("t"));
    // Column 0 is the one that carries the children, and the selection is asked for by that column
    // below.
    tree.SetHiddenColumns(QStringLiteral("h0"));
    for (QStandardItem *item : {a, t})
        tree.selectionModel()->select(item->index(),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // One index per selected row, even though the column asked for is hidden.
    QCOMPARE(tree.SelectedIndexes(0).size(), 2);
    QCOMPARE(tree.SelectedDragText(), QStringLiteral("t$s.a"));
    // Deepest first: the member goes, its parent stays.
    tree.RemoveSelectedRows();
    // "t" and "s.a" were selected and are gone; only "s" is left, now without members.
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(s->rowCount(), 0);
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_ViewBases)
#include "tst_viewbases.moc"
