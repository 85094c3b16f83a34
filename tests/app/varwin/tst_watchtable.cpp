// The watch table: rows added by name and reported when they cannot be, drags between two
// tables (names travel; the source loses its rows only when the receiver took some), the
// reorder inside one table, deleting rows, the settings pushed into the variables, the hidden
// columns dialog, the context menu and its dialogs, and the samples shown per tick.
#include "fakeprompter.h"
#include "globalparams.h"
#include "ivarviewowner.h"
#include "mywidget.h"
#include "seldatadlg.h"
#include "tablevarview.h"
#include "tableviewdelegate.h"
#include "vartexts.h"
#include "varwintranslator.h"
#include "watchfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeWidget>

namespace {

// These three names are in the variable set the fixture provides, so AddVars can find them.
// motor.speed has a description of its own ("转速"), while counter has none and shows its name in
// the description column. That difference lets a test tell whether code used the name or the shown
// text.
const QString kSpeed = QStringLiteral("motor.speed");
const QString kCounter = QStringLiteral("counter");
const QString kGain = QStringLiteral("gain");

// A table whose drags go straight to a receiver's drop (offscreen has no drag and drop).
class DragTable : public TableVarView
{
public:
    // Null means nobody takes the drag, and it ends with Qt::IgnoreAction. The pointer is not
    // owned: the test keeps the receiver alive for as long as it sends mouse events to the source.
    TableVarView *receiver = nullptr;
    // One entry per finished drag. Comparing the whole list therefore checks the action and also
    // that exactly one drag was started.
    QList<Qt::DropAction> results;

protected:
    // Stands in for the modal drag loop: the drop happens inside this call, so by the time the
    // mouse event that began the drag returns, both tables have their final rows. The returned
    // action is what the source table acts on when it decides whether its rows go.
    Qt::DropAction ExecDrag(QMimeData *data) override
    {
        // Passing this as the source tells the receiver that the names come from another table, so
        // it adds rows instead of reordering. Row -1 means that no row lies under the drop point.
        const Qt::DropAction result =
            receiver ? receiver->DropText(data->text(), this, -1, Qt::MoveAction) : Qt::IgnoreAction;
        // The override owns the mime data, as QDrag would, and must free it. The text has been
        // read by then, so nothing uses the data afterwards.
        delete data;
        results << result;
        return result;
    }
};

// Makes the protected handler public, so that a test can pass it a hand-built QDropEvent.
class DropTable : public TableVarView
{
public:
    using TableVarView::dropEvent;
};

// An owner that only records what the table tells it. The lists are appended to, not overwritten,
// so a missing call, a repeated call or a wrong order shows up in a comparison.
class OwnerForm : public MyWidget, public IVarViewOwner
{
public:
    QStringList current;
    QList<bool> records;
    QList<bool> filters;
    void SetCurrentVar(const QString &name) override { current << name; }
    void ShowRecord(bool on) override { records << on; }
    void ShowFilter(bool on) override { filters << on; }
};

// Goes by GetRowName and in row order, so one comparison covers which variables are shown and
// where they stand. The description column would not do, since it can differ from the name.
QStringList RowNames(const TableVarView &table)
{
    QStringList names;
    for (int row = 0; row < table.Model()->rowCount(); ++row)
        names << table.GetRowName(row);
    return names;
}

// Clears first and then adds row by row. Select without a clear flag keeps the rows already taken,
// so {0, 2} ends with both selected. The Rows flag widens the index in column 0 to the full row.
void SelectRows(TableVarView &table, const QList<int> &rows)
{
    table.clearSelection();
    for (int row : rows)
        table.selectionModel()->select(table.Model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Delivers the event synchronously to the viewport, where item views receive their mouse input;
// pos is in viewport coordinates. button is the one that changed and buttons are those held, so a
// drag move passes Qt::NoButton together with the held button.
void SendMouse(QWidget *viewport, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, pos, viewport->mapToGlobal(pos), button, buttons, modifiers);
    QCoreApplication::sendEvent(viewport, &event);
}

// Returns the event types that arrived since the last call and forgets them. Posted events are
// flushed first; otherwise one still in the queue would be missed here and counted by the next
// call.
QList<int> MainWindowEvents(FakeMainWindow &window)
{
    QCoreApplication::sendPostedEvents(&window);
    QList<int> types;
    for (const FakeMainWindow::ReceivedEvent &event : qAsConst(window.events))
        types << event.type;
    window.events.clear();
    return types;
}

// The table's own delegate, keeping the text of every cell it paints.
class PaintRecorder : public TableViewDelegate
{
public:
    // The hash belongs to the test and the delegate only writes to it, so the test can clear it
    // between steps to see just the later paints.
    PaintRecorder(TableVarView *view, QHash<QPair<int, int>, QString> *texts)
        : TableViewDelegate(view), m_texts(texts)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // insert() replaces the entry of a cell painted before, so the hash holds the newest
        // painted text. A cell without an entry was not painted since the hash was last cleared,
        // which is how tests prove that a repaint was left out.
        m_texts->insert({index.row(), index.column()}, index.data().toString());
        TableViewDelegate::paint(painter, option, index);
    }

private:
    QHash<QPair<int, int>, QString> *m_texts;
};

// The regions the viewport was asked to paint.
class PaintRegions : public QObject
{
public:
    // One region per paint event, in viewport coordinates and in order of arrival. An update may
    // be spread over several events, so a test unites them before judging the area.
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent *>(event)->region();
        // The base class returns false, so the paint event travels on and the table still draws
        // itself. Returning true would swallow it, and the delegate would record nothing.
        return QObject::eventFilter(watched, event);
    }
};

// Builds the samples of one variable for one tick. The tests hand the entry straight to
// InsertSamples, never delete it themselves, and empty the batch with ClearSampleBatch. An entry
// can carry texts and no numbers, as gain does with "ab".
VarSamples *Entry(const QString &name, const QList<double> &values, const QStringList &texts = {})
{
    auto *entry = new VarSamples;
    entry->name = name;
    entry->values = DoubleValues(values);
    entry->texts = texts;
    return entry;
}

} // namespace

// Qt Test runs init() and cleanup() around every test function, and around each data row of a
// data-driven one. No rows, recorded events or prepared answers pass from one test to the next.
class tst_WatchTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void addVarFillsTheWatchColumns();
    void addVarsReportsTheNamesNotAdded();
    // Qt Test pairs this slot with the next by its _data suffix and calls it to fill the table of
    // cases; it is not run as a test itself.
    void dragMovesRowsOnlyWhenTheReceiverAddsSome_data();
    void dragMovesRowsOnlyWhenTheReceiverAddsSome();
    void dragByMouseBetweenTables();
    void dropEventFromOutside();
    void dropInsideReordersAndKeepsRows();
    void deleteRows();
    void collectPushesSettings();
    void hiddenColumnsDialog();
    void contextMenuEntries();
    void menuDialogsChangeSelectedRows();
    void dialogsNeedASelection();
    void samplesUpdateOnlyChangedCells();
    void rowScrolledIntoViewShowsItsNewestValue();
    void samplesFollowTheVariableSetAfterAReload();
    void changedCellsOfAColumnRepaintAsOneArea();
    void ownerFollowsTheCurrentRow();
    void headersFollowTheLanguage();

private:
    WatchEngine *m_engine = nullptr;
    FakePrompter *m_prompter = nullptr;
    ViewEvents *m_events = nullptr;
};

void tst_WatchTable::init()
{
    m_engine = new WatchEngine;
    m_prompter = new FakePrompter;
    m_events = new ViewEvents;
    // Empties the recorder, so the first Take() in a test returns only what that test caused.
    m_events->Take();
}

void tst_WatchTable::cleanup()
{
    // Deleted in the reverse order of init(). The tables are locals of the test functions and are
    // already gone here.
    delete m_events;
    delete m_prompter;
    delete m_engine;
}

void tst_WatchTable::addVarFillsTheWatchColumns()
{
    TableVarView table;
    // The arguments run name, description, address, display type, interval, unit, formula, colour,
    // which is not the order of the columns. The list of expected texts below shows where each one
    // lands.
    QVERIFY(table.AddVar(QStringLiteral("a.b"), QStringLiteral("描述"), 0x2000a0f0, QStringLiteral("Real"),
                         QStringLiteral("10"), QStringLiteral("V"), QStringLiteral("x*2"), QString()));
    QVERIFY(table.AddVar(QStringLiteral("c"), QString(), 0x1234, QStringLiteral("Hex"), QStringLiteral("5"),
                         QString(), QString(), QStringLiteral("#ff0000")));
    // An empty name is refused, as the name is the key of a row.
    QVERIFY(!table.AddVar(QString(), QStringLiteral("x"), 0, QString(), QString(), QString(), QString(), QString()));
    // The key is the name, whatever the description says.
    QVERIFY(!table.AddVar(QStringLiteral("c"), QStringLiteral("other"), 0, QString(), QString(), QString(),
                          QString(), QString()));
    // Accepted although the first row shows the same text as its description: only names are
    // compared. Of the five calls so far three succeeded, hence three rows.
    QVERIFY(table.AddVar(QStringLiteral("描述"), QString(), 0, QString(), QString(), QString(), QString(),
                         QString()));
    QCOMPARE(table.Model()->rowCount(), 3);

    // One text per column, in column order, so a new column needs its entry here or at() runs past
    // the end. The four zeros are the value and the three statistics before any sample has come
    // in.
    const QStringList first{QStringLiteral("描述"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                            QStringLiteral("0"), QStringLiteral("V"), QStringLiteral("x*2"), QStringLiteral("a.b"),
                            QStringLiteral("0x2000a0f0"), QStringLiteral("Real"), QStringLiteral("10"), QString()};
    for (int column = 0; column < VIEW_COL_COUNT; ++column)
        QCOMPARE(table.GetItemText(0, column), first.at(column));
    QCOMPARE(table.GetItemText(1, VIEW_COL_DESC), QStringLiteral("c"));
    QCOMPARE(table.GetItemText(1, VIEW_COL_ADDR), QStringLiteral("0x00001234"));
    // 75 is QFont::Bold on the weight scale of Qt 5.
    QCOMPARE(table.Model()->item(0, VIEW_COL_VALUE)->font().weight(), 75);
    // A row's colour applies to each of its cells, not just to the colour column. A row without
    // one has no brush at all, so it keeps following the palette.
    for (int column = 0; column < VIEW_COL_COUNT; ++column)
        QCOMPARE(table.Model()->item(1, column)->foreground().color(), QColor(Qt::red));
    QCOMPARE(table.Model()->item(0, 0)->foreground().style(), Qt::NoBrush);

    // A row added after the application's font changed shows its value in the new font.
    const QFont before = QApplication::font();
    QFont larger = before;
    larger.setPointSize(before.pointSize() + 7);
    QApplication::setFont(larger);
    QVERIFY(table.AddVar(QStringLiteral("d"), QString(), 0, QString(), QString(), QString(), QString(), QString()));
    const QFont shown = table.Model()->item(3, VIEW_COL_VALUE)->font();
    // Restored before the comparisons, because a failing QCOMPARE returns from the function at
    // once and would leave the larger font to the tests that follow.
    QApplication::setFont(before);
    QCOMPARE(shown.pointSize(), larger.pointSize());
    QCOMPARE(shown.weight(), 75);
}

void tst_WatchTable::addVarsReportsTheNamesNotAdded()
{
    TableVarView table;
    // The empty name is passed over without a message: two of three are added and nothing is
    // asked. The next line shows that the event is posted once per call, not once per row.
    QCOMPARE(table.AddVars({kSpeed, QString(), kCounter}), 2);
    QCOMPARE(m_events->Take(), QList<int>{EVENT_VIEW_CHANGE});
    QVERIFY(m_prompter->asked.isEmpty());
    QCOMPARE(table.GetItemText(0, VIEW_COL_DESC), QStringLiteral("转速"));
    QCOMPARE(table.GetItemText(0, VIEW_COL_UNIT), QStringLiteral("rpm"));
    QCOMPARE(table.GetItemText(0, VIEW_COL_SHOWTYPE), QStringLiteral("Signed"));
    QCOMPARE(table.GetItemText(0, VIEW_COL_ADDR), QStringLiteral("0x20000100"));
    // A variable added by name takes the global sampling interval, so the test compares with the
    // setting and not with a fixed number.
    QCOMPARE(table.GetItemText(0, VIEW_COL_INTERVAL), QString::number(g_globalParams.sampleInterval));
    QCOMPARE(table.GetItemText(1, VIEW_COL_DESC), kCounter);
    QCOMPARE(table.GetItemText(1, VIEW_COL_SHOWTYPE), QStringLiteral("Unsigned"));

    // The shown one and the unknown one are not added; only the shown one is reported.
    QCOMPARE(table.AddVars({QStringLiteral("unknown"), kCounter, kGain}), 1);
    QCOMPARE(m_events->Take(), QList<int>{EVENT_VIEW_CHANGE});
    QCOMPARE(m_prompter->Messages(),
             QStringList{QStringLiteral("以下变量添加失败，变量名称异常或已添加:\ncounter")});
    QCOMPARE(RowNames(table), QStringList({kSpeed, kCounter, kGain}));
}

void tst_WatchTable::dragMovesRowsOnlyWhenTheReceiverAddsSome_data()
{
    QTest::addColumn<QStringList>("receiverRows");
    QTest::addColumn<QStringList>("sourceAfter");
    QTest::addColumn<QStringList>("receiverAfter");
    QTest::addColumn<int>("result");
    // The source starts with motor.speed, counter and gain and drags the first two. The receiver
    // has counter already and takes only motor.speed, yet both dragged rows leave the source: one
    // accepted name is enough for the whole drag to count as a move.
    QTest::newRow("one added, one already there")
        << QStringList{kCounter} << QStringList{kGain} << QStringList{kCounter, kSpeed}
        << int(Qt::MoveAction);
    // Nothing new for the receiver, so the drop ends as Qt::IgnoreAction and the source keeps all
    // three rows.
    QTest::newRow("all already there")
        << QStringList{kSpeed, kCounter} << QStringList{kSpeed, kCounter, kGain}
        << QStringList{kSpeed, kCounter} << int(Qt::IgnoreAction);
}

void tst_WatchTable::dragMovesRowsOnlyWhenTheReceiverAddsSome()
{
    QFETCH(QStringList, receiverRows);
    QFETCH(QStringList, sourceAfter);
    QFETCH(QStringList, receiverAfter);
    QFETCH(int, result);
    DragTable source;
    TableVarView receiver;
    source.receiver = &receiver;
    source.AddVars({kSpeed, kCounter, kGain});
    receiver.AddVars(receiverRows);
    // Drops the events posted while the two tables were filled, so that the count below covers the
    // drag alone.
    m_events->Take();
    source.show();
    QVERIFY(QTest::qWaitForWindowExposed(&source));

    // The description column shows "转速" for motor.speed: the drag carries the name.
    SelectRows(source, {0, 1});
    // The press lands on row 1, inside the selection. It must leave both rows selected, or the
    // drag would carry counter alone.
    const QPoint press = source.visualRect(source.Model()->index(1, 0)).center();
    SendMouse(source.viewport(), QEvent::MouseButtonPress, press, Qt::RightButton, Qt::RightButton);
    QCOMPARE(source.DragText(), QStringLiteral("motor.speed$counter"));
    // 40 pixels is well beyond Qt's default drag distance, so this single move starts the drag,
    // and ExecDrag has finished when the call returns.
    SendMouse(source.viewport(), QEvent::MouseMove, press + QPoint(40, 0), Qt::NoButton, Qt::RightButton);

    QCOMPARE(source.results, QList<Qt::DropAction>{Qt::DropAction(result)});
    QCOMPARE(RowNames(source), sourceAfter);
    QCOMPARE(RowNames(receiver), receiverAfter);
    // The receiver's adding posts a view change; the source posts one only when it lost rows.
    QCOMPARE(m_events->Take().size(), result == Qt::MoveAction ? 2 : 1);
    // One message in either case: the refused names of a drop are reported together, be it counter
    // alone or both of them.
    QCOMPARE(m_prompter->Messages().size(), 1);
}

void tst_WatchTable::dragByMouseBetweenTables()
{
    // Unknown names land nowhere: the source keeps its row.
    DragTable source;
    TableVarView receiver;
    source.receiver = &receiver;
    // AddVar takes the row as given, without looking the name up, so the table can hold a variable
    // the engine does not know. The receiver's drop does look it up, finds nothing and adds
    // nothing.
    QVERIFY(source.AddVar(QStringLiteral("stale"), QString(), 0, QString(), QString(), QString(), QString(),
                          QString()));
    source.show();
    QVERIFY(QTest::qWaitForWindowExposed(&source));
    // No row is selected beforehand and the press is in column 3: a left press on any such cell
    // must be enough to drag its row.
    const QPoint press = source.visualRect(source.Model()->index(0, 3)).center();
    SendMouse(source.viewport(), QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    SendMouse(source.viewport(), QEvent::MouseMove, press + QPoint(0, 30), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(source.results, QList<Qt::DropAction>{Qt::IgnoreAction});
    QCOMPARE(RowNames(source), QStringList{QStringLiteral("stale")});
    QCOMPARE(receiver.Model()->rowCount(), 0);
    // An unknown name is passed over silently; only names that are already shown lead to a
    // message.
    QVERIFY(m_prompter->Messages().isEmpty());
}

void tst_WatchTable::dropEventFromOutside()
{
    // The application delivers a drop only to the target of a running drag: the handler is
    // called directly.
    DropTable table;
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    const auto drop = [&table](const QString &text) {
        QMimeData data;
        data.setText(text);
        QDropEvent event(QPointF(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Starts out refused, so an accepted event afterwards can only be the handler's doing. The
        // returned pair is what the source of a drag would learn: whether the drop was taken and
        // with which action.
        event.setAccepted(false);
        table.dropEvent(&event);
        return qMakePair(event.isAccepted(), event.dropAction());
    };
    // Two names joined by two "$": both added, the empty part passed over.
    const auto added = drop(QStringLiteral("motor.speed$$gain"));
    QVERIFY(added.first);
    QCOMPARE(added.second, Qt::MoveAction);
    QCOMPARE(RowNames(table), QStringList({kSpeed, kGain}));
    QVERIFY(m_prompter->Messages().isEmpty());

    const auto again = drop(kGain);
    QVERIFY(!again.first);
    // The action has to change along with the refusal, since a source that saw Qt::MoveAction
    // would take its rows away.
    QCOMPARE(again.second, Qt::IgnoreAction);
    QCOMPARE(m_prompter->Messages(),
             QStringList{QStringLiteral("以下变量添加失败，变量名称异常或已添加:\ngain")});
    QCOMPARE(table.Model()->rowCount(), 2);
}

void tst_WatchTable::dropInsideReordersAndKeepsRows()
{
    TableVarView table;
    table.AddVars({kSpeed, kCounter, kGain, QStringLiteral("mode")});
    m_events->Take();
    // Two rows dropped on the first: before it, in drag order.
    QCOMPARE(table.DropText(QStringLiteral("gain$counter"), &table, 0, Qt::MoveAction), Qt::CopyAction);
    QCOMPARE(RowNames(table), QStringList({kGain, kCounter, kSpeed, QStringLiteral("mode")}));
    // Onto a row below them, and onto one of the dragged rows itself.
    table.DropText(QStringLiteral("gain$counter"), &table, 3, Qt::MoveAction);
    QCOMPARE(RowNames(table), QStringList({kSpeed, kGain, kCounter, QStringLiteral("mode")}));
    // Row 3 is "mode" again, now one of the dragged rows, so it cannot serve as a mark. With both
    // taken out, gain and counter remain, and the dragged pair follows them.
    table.DropText(QStringLiteral("motor.speed$mode"), &table, 3, Qt::MoveAction);
    QCOMPARE(RowNames(table), QStringList({kGain, kCounter, kSpeed, QStringLiteral("mode")}));
    // Below the last row.
    table.DropText(kGain, &table, -1, Qt::MoveAction);
    QCOMPARE(RowNames(table), QStringList({kCounter, kSpeed, QStringLiteral("mode"), kGain}));
    // The drag's end does not remove what stayed inside.
    table.OnDragFinished(Qt::CopyAction);
    QCOMPARE(table.Model()->rowCount(), 4);
    // Reordering changes no set of variables, so neither the moves nor the drag's end post a view
    // change.
    QVERIFY(m_events->Take().isEmpty());
    QVERIFY(m_prompter->asked.isEmpty());
}

void tst_WatchTable::deleteRows()
{
    TableVarView table;
    table.AddVars({kSpeed, kCounter, kGain});
    // Hides column 0, the one SelectRows goes through, to show that selecting and deleting do not
    // depend on that column being visible.
    table.SetHiddenColumns(table.GetHeaderText(VIEW_COL_DESC));
    m_events->Take();
    SelectRows(table, {0, 2});
    // The two rows are not adjacent: once row 0 is gone, the old row 2 is row 1. A deletion that
    // went by the old numbers from the top would miss gain.
    table.slotDel();
    QCOMPARE(RowNames(table), QStringList{kCounter});
    QCOMPARE(m_events->Take(), QList<int>{EVENT_VIEW_CHANGE});

    // The view change is posted with either answer; only the row count tells refusal from consent.
    m_prompter->AnswerButton(QMessageBox::No);
    table.slotDelAll();
    QCOMPARE(table.Model()->rowCount(), 1);
    QCOMPARE(m_events->Take(), QList<int>{EVENT_VIEW_CHANGE});
    m_prompter->AnswerButton(QMessageBox::Yes);
    table.slotDelAll();
    QCOMPARE(table.Model()->rowCount(), 0);
    QCOMPARE(m_events->Take(), QList<int>{EVENT_VIEW_CHANGE});
    QCOMPARE(m_prompter->asked.last().text, QStringLiteral("是否删除全部变量?"));
}

void tst_WatchTable::collectPushesSettings()
{
    TableVarView table;
    table.AddVars({kSpeed, kGain});
    // A row without a variable behind it. Collecting passes over it, so it adds nothing to the
    // result.
    QVERIFY(table.AddVar(QStringLiteral("nowhere"), QString(), 0, QString(), QString(), QString(), QString(),
                         QString()));
    table.SetItemText(0, VIEW_COL_SHOWTYPE, QStringLiteral("Hex"));
    table.SetItemText(0, VIEW_COL_INTERVAL, QStringLiteral("50"));
    table.SetItemText(0, VIEW_COL_UNIT, QStringLiteral("r/s"));
    table.SetItemText(0, VIEW_COL_FORMULA, QStringLiteral("x/60"));

    // Works on copies, since collecting writes the table's settings into the variables it is
    // given. The copies belong to the test and are freed at the end.
    QList<VarDef *> all;
    for (const VarDef *var : qAsConst(m_engine->window.tabVars))
        all << new VarDef(var);
    all.first()->SetOnDemand(true);
    // gain is in the list before the table is asked, as if collected elsewhere. It must not be
    // added a second time, and neither must motor.speed by the second call: the result is gain,
    // then motor.speed.
    QList<VarDef *> out{all.at(2)};
    table.CollectReadVars(all, out);
    table.CollectReadVars(all, out);
    QCOMPARE(out.size(), 2);
    QCOMPARE(out.at(0), all.at(2));
    QCOMPARE(out.at(1), all.at(0));
    const VarDef *speed = all.at(0);
    // Collecting also clears the on-demand mark set above, because a variable shown in the table
    // has to be read regularly.
    QVERIFY(!speed->IsOnDemand());
    QCOMPARE(speed->ShowTypeText(), QStringLiteral("Hex"));
    QCOMPARE(speed->interval, 50);
    QCOMPARE(speed->unit, QStringLiteral("r/s"));
    QCOMPARE(speed->Formula(), QStringLiteral("x/60"));
    qDeleteAll(all);
}

void tst_WatchTable::hiddenColumnsDialog()
{
    TableVarView table;
    table.SetHiddenColumns(table.GetHeaderText(VIEW_COL_ADDR));
    QStringList offered;
    QStringList prechecked;
    // Plays the user inside the dialog: it notes each column and its check mark, sets new marks,
    // and presses OK. If the dialog is of another kind it rejects, and the comparisons below fail
    // on the empty lists.
    m_prompter->AnswerDialog([&](QDialog *dialog) {
        auto *select = qobject_cast<SelDataDlg *>(dialog);
        auto *list = dialog->findChild<QTreeWidget *>();
        if (!select || !list)
            return int(QDialog::Rejected);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = list->topLevelItem(i);
            offered << item->text(0);
            // Read before the new state is set further down, so it records what the dialog offered
            // at the start.
            if (item->checkState(0) == Qt::Checked)
                prechecked << item->text(0);
            // The position in the list is the column number. The address column is unchecked by
            // this, so the result must replace the old hidden set and not add to it.
            const bool hide = i == VIEW_COL_MIN || i == VIEW_COL_COLOR;
            item->setCheckState(0, hide ? Qt::Checked : Qt::Unchecked);
        }
        select->on_btnok_clicked();
        return dialog->result();
    });
    table.ChooseHiddenColumns();
    QCOMPARE(m_prompter->asked.value(0).title, QStringLiteral("请勾选需要隐藏的列名称"));
    QCOMPARE(offered, TableVarView::HeaderTexts());
    QCOMPARE(prechecked, QStringList{QStringLiteral("地址")});
    QCOMPARE(table.GetHiddenColumns(), QStringLiteral("最小值,颜色"));
    QVERIFY(!table.isColumnHidden(VIEW_COL_ADDR));

    m_prompter->AnswerCancel();
    table.ChooseHiddenColumns();
    QCOMPARE(table.GetHiddenColumns(), QStringLiteral("最小值,颜色"));
}

void tst_WatchTable::contextMenuEntries()
{
    TableVarView table;
    table.AddVars({kSpeed, kCounter});
    table.resize(800, 300);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    const QPoint cell = table.visualRect(table.Model()->index(0, VIEW_COL_UNIT)).center();
    // Five pixels from the lower right corner. At this size the two rows end far above it, so the
    // point hits no cell and the menu comes without the entries for single rows.
    const QPoint empty(table.viewport()->width() - 5, table.viewport()->height() - 5);

    // Copying the unit "rpm"; then an empty cell leaves the clipboard as it was.
    m_prompter->AnswerMenu(QStringLiteral("复制单元格内容"));
    table.OnContextMenu(cell);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("rpm"));
    table.SetItemText(0, VIEW_COL_UNIT, QString());
    m_prompter->AnswerMenu(QStringLiteral("复制单元格内容"));
    table.OnContextMenu(cell);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("rpm"));
    // value(0) yields an empty record if nothing was asked, so the comparison fails where first()
    // would abort the program.
    QCOMPARE(m_prompter->asked.value(0).choices,
             QStringList({QStringLiteral("写值"), QStringLiteral("修改颜色"), QStringLiteral("修改读取周期"),
                          QStringLiteral("修改显示方式"), QStringLiteral("复制单元格内容"),
                          QStringLiteral("显示记录"), QStringLiteral("显示过滤条件"),
                          QStringLiteral("设置隐藏列"), QStringLiteral("添加测点"), QStringLiteral("清空统计"),
                          QStringLiteral("删除")}));

    // Without an owner the two check entries change nothing; with one they follow the check.
    m_prompter->AnswerMenu(QStringLiteral("显示记录"));
    table.OnContextMenu(empty);
    QVERIFY(!table.ShowRecordChecked());
    QCOMPARE(m_prompter->asked.last().choices,
             QStringList({QStringLiteral("显示记录"), QStringLiteral("显示过滤条件"),
                          QStringLiteral("设置隐藏列"), QStringLiteral("添加测点"), QStringLiteral("清空统计"),
                          QStringLiteral("删除全部")}));
    OwnerForm owner;
    table.SetOwnerForm(&owner);
    // Three choices with an owner present: record on, filter on, record off. Each choice turns its
    // own check over, so the owner hears true and then false for records and a single true for the
    // filter.
    m_prompter->AnswerMenu(QStringLiteral("显示记录"));
    table.OnContextMenu(empty);
    m_prompter->AnswerMenu(QStringLiteral("显示过滤条件"));
    table.OnContextMenu(empty);
    m_prompter->AnswerMenu(QStringLiteral("显示记录"));
    table.OnContextMenu(empty);
    QCOMPARE(owner.records, QList<bool>({true, false}));
    QCOMPARE(owner.filters, QList<bool>{true});
    QVERIFY(table.ShowFilterChecked());
    // The owner is declared after the table and is therefore destroyed first, so the table is made
    // to let go of it here.
    table.SetOwnerForm(nullptr);

    // "清空统计" empties minimum, maximum and average.
    m_prompter->AnswerMenu(QStringLiteral("清空统计"));
    // The menu is opened on row 0, but the statistics of row 1 are emptied as well: this entry
    // works on the whole table. The value column keeps its text.
    table.OnContextMenu(cell);
    for (int column : {VIEW_COL_MIN, VIEW_COL_MAX, VIEW_COL_AVG}) {
        QCOMPARE(table.GetItemText(0, column), QString());
        QCOMPARE(table.GetItemText(1, column), QString());
    }
    QCOMPARE(table.GetItemText(0, VIEW_COL_VALUE), QStringLiteral("0"));
    QCOMPARE(m_prompter->unscripted, 0);
}

void tst_WatchTable::menuDialogsChangeSelectedRows()
{
    TableVarView table;
    table.AddVars({kSpeed, kCounter, kGain});
    // A row whose name has no variable behind it, to check that the dialogs still change its
    // cells.
    QVERIFY(table.AddVar(QStringLiteral("unwatched"), QString(), 0, QStringLiteral("Hex"), QString(),
                         QString(), QString(), QString()));
    m_events->Take();
    MainWindowEvents(m_engine->window);
    SelectRows(table, {0, 2, 3});

    // Display type: offered the seven names, starting at the first row's.
    m_prompter->AnswerText(QStringLiteral("Real"));
    table.slotModiShowType();
    for (int row : {0, 2, 3})
        QCOMPARE(table.GetItemText(row, VIEW_COL_SHOWTYPE), QStringLiteral("Real"));
    QCOMPARE(table.GetItemText(1, VIEW_COL_SHOWTYPE), QStringLiteral("Unsigned"));
    QCOMPARE(VarHandle::instance()->FindViewVar(kSpeed)->ShowTypeText(), QStringLiteral("Real"));
    // Three rows were changed but only two have a variable to bring in line, motor.speed and gain,
    // so the main window hears twice. The view event is posted once for the whole selection.
    QCOMPARE(MainWindowEvents(m_engine->window), QList<int>({EVENT_SHOWTYPE_SYNC, EVENT_SHOWTYPE_SYNC}));
    QCOMPARE(m_events->Take(), QList<int>{EVENT_SHOWTYPE_CHANGE});

    // Interval: no view change is posted.
    m_prompter->AnswerText(QStringLiteral("250"));
    table.slotModiInterval();
    QCOMPARE(table.GetItemText(2, VIEW_COL_INTERVAL), QStringLiteral("250"));
    QCOMPARE(table.GetItemText(1, VIEW_COL_INTERVAL), QString::number(g_globalParams.sampleInterval));
    QVERIFY(m_events->Take().isEmpty());

    // Colour, hidden colour column or not.
    table.SetHiddenColumns(table.GetHeaderText(VIEW_COL_COLOR));
    m_prompter->AnswerColor(QColor(0x12, 0x34, 0x56));
    table.slotModiColor();
    QCOMPARE(table.GetItemText(3, VIEW_COL_COLOR), QStringLiteral("#123456"));
    QCOMPARE(table.Model()->item(3, VIEW_COL_DESC)->foreground().color(), QColor(0x12, 0x34, 0x56));
    QCOMPARE(table.GetItemText(1, VIEW_COL_COLOR), QString());

    // Cancelled dialogs change nothing.
    m_prompter->AnswerCancel();
    table.slotModiShowType();
    m_prompter->AnswerCancel();
    table.slotModiInterval();
    m_prompter->AnswerCancel();
    table.slotModiColor();
    QCOMPARE(table.GetItemText(0, VIEW_COL_SHOWTYPE), QStringLiteral("Real"));
    QCOMPARE(table.GetItemText(0, VIEW_COL_INTERVAL), QStringLiteral("250"));
    QCOMPARE(table.GetItemText(0, VIEW_COL_COLOR), QStringLiteral("#123456"));
    QVERIFY(m_events->Take().isEmpty());
}

void tst_WatchTable::dialogsNeedASelection()
{
    TableVarView table;
    table.AddVars({kSpeed});
    // No answer is prepared: with no row selected, each of these must return before it opens a
    // dialog.
    table.slotModiShowType();
    table.slotModiInterval();
    table.slotModiValue();
    QVERIFY(m_prompter->asked.isEmpty());
}

void tst_WatchTable::samplesUpdateOnlyChangedCells()
{
    TableVarView table;
    table.AddVars({kSpeed, kCounter, kGain});
    VarDef *speed = VarHandle::instance()->FindViewVar(kSpeed);
    QVERIFY(speed);
    speed->SetShowTypeText(QStringLiteral("Signed"));
    // The statistics are kept in the variable, not in the batch, so the test feeds both. From 5,
    // -3 and 7 come minimum -3, maximum 7 and average 9 / 3 = 3, while the value column takes the
    // last sample, 7.
    speed->ResetStats();
    for (double v : {5.0, -3.0, 7.0})
        speed->ApplyFormula(v, true);

    SampleBatch batch;
    InsertSamples(batch, Entry(kSpeed, {5, -3, 7}));
    InsertSamples(batch, Entry(kGain, {}, {QStringLiteral("ab")}));
    // A batch may hold variables this table does not show; they must not disturb the other rows.
    InsertSamples(batch, Entry(QStringLiteral("not.shown"), {1}));
    table.UpdateValues(batch);
    QCOMPARE(table.GetItemText(0, VIEW_COL_VALUE), QStringLiteral("7"));
    QCOMPARE(table.GetItemText(0, VIEW_COL_MIN), QStringLiteral("-3"));
    QCOMPARE(table.GetItemText(0, VIEW_COL_MAX), QStringLiteral("7"));
    // Formatted by the variable itself, so the test does not depend on how many decimals the
    // display type gives.
    QCOMPARE(table.GetItemText(0, VIEW_COL_AVG), speed->FormatValue(3.0));
    QCOMPARE(table.GetItemText(0, VIEW_COL_ADDR), QStringLiteral("0x20000100"));
    QCOMPARE(table.GetItemText(1, VIEW_COL_VALUE), QStringLiteral("0"));
    QCOMPARE(table.GetItemText(2, VIEW_COL_VALUE), QStringLiteral("ab"));

    // The same batch again changes no cell; the editing row is left alone.
    QSignalSpy changed(table.Model(), &QAbstractItemModel::dataChanged);
    table.UpdateValues(batch);
    QCOMPARE(changed.count(), 0);
    // While row 0 is being edited its samples are skipped and the 9 does not appear.
    // valueEditFinished() sets the row back to -1, and the same batch then gets through.
    table.SetEditingRow(0);
    ClearSampleBatch(batch);
    InsertSamples(batch, Entry(kSpeed, {9}));
    table.UpdateValues(batch);
    QCOMPARE(table.GetItemText(0, VIEW_COL_VALUE), QStringLiteral("7"));
    table.valueEditFinished();
    QCOMPARE(table.EditingRow(), -1);
    table.UpdateValues(batch);
    QCOMPARE(table.GetItemText(0, VIEW_COL_VALUE), QStringLiteral("9"));
    ClearSampleBatch(batch);
}

void tst_WatchTable::rowScrolledIntoViewShowsItsNewestValue()
{
    TableVarView table;
    // The texts the view painted, by cell.
    QHash<QPair<int, int>, QString> painted;
    table.setItemDelegate(new PaintRecorder(&table, &painted));
    // Leaves room for the header and two rows, so the fourth row starts out of sight. The rowAt
    // check below confirms this for the style in use.
    table.resize(800, table.horizontalHeader()->height() + 2 * table.verticalHeader()->defaultSectionSize());
    table.AddVars({kSpeed, kGain, QStringLiteral("mode"), kCounter});
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    const int row = 3;
    QCOMPARE(table.GetRowName(row), kCounter);
    QVERIFY(table.rowAt(table.viewport()->height() - 1) < row);

    VarDef *counter = VarHandle::instance()->FindViewVar(kCounter);
    QVERIFY(counter);
    counter->ResetStats();
    SampleBatch batch;
    // Each tick is its own batch and is cleared right after use. The 42 painted later must
    // therefore come from what the table kept or from the variable, not from a batch still in
    // memory.
    for (double v : {41.0, 42.0}) {
        counter->ApplyFormula(v, true);
        InsertSamples(batch, Entry(kCounter, {v}));
        table.UpdateValues(batch);
        ClearSampleBatch(batch);
    }
    QCoreApplication::processEvents();
    // Pending paints have been processed by now, so the missing entry means that the cell was
    // really not drawn.
    QVERIFY(!painted.contains({row, VIEW_COL_VALUE}));
    table.scrollTo(table.Model()->index(row, VIEW_COL_VALUE));
    QTRY_COMPARE(painted.value({row, VIEW_COL_VALUE}), QStringLiteral("42"));
    QCOMPARE(painted.value({row, VIEW_COL_MIN}), QStringLiteral("41"));
    QCOMPARE(table.GetItemText(row, VIEW_COL_MAX), QStringLiteral("42"));

    // On screen, a new value repaints its cell; the write dialog reads the newest value of a
    // selected row even while it is scrolled away.
    counter->ApplyFormula(43, true);
    InsertSamples(batch, Entry(kCounter, {43}));
    table.UpdateValues(batch);
    ClearSampleBatch(batch);
    QTRY_COMPARE(painted.value({row, VIEW_COL_VALUE}), QStringLiteral("43"));
    SelectRows(table, {row});
    // Takes the selected row out of view again before the last sample arrives. The dialog must
    // offer 44, not the 43 that was painted last; it is then cancelled, so no value is written.
    table.scrollToTop();
    counter->ApplyFormula(44, true);
    InsertSamples(batch, Entry(kCounter, {44}));
    table.UpdateValues(batch);
    ClearSampleBatch(batch);
    m_prompter->AnswerCancel();
    table.slotModiValue();
    QCOMPARE(m_prompter->asked.size(), 1);
    QCOMPARE(m_prompter->asked.first().offered, QStringLiteral("44"));
}

void tst_WatchTable::samplesFollowTheVariableSetAfterAReload()
{
    TableVarView table;
    table.AddVars({kSpeed, kCounter});
    VarDef *before = VarHandle::instance()->FindViewVar(kSpeed);
    QVERIFY(before);
    before->ResetStats();
    before->ApplyFormula(5, true);
    SampleBatch batch;
    InsertSamples(batch, Entry(kSpeed, {5}));
    table.UpdateValues(batch);
    ClearSampleBatch(batch);
    QCOMPARE(table.GetItemText(0, VIEW_COL_MAX), QStringLiteral("5"));

    // After a reload the rows show the new records' statistics, not those of the records the
    // table showed before.
    VarHandle::instance()->ReloadVars();
    VarDef *after = VarHandle::instance()->FindViewVar(kSpeed);
    QVERIFY(after);
    after->ResetStats();
    // The old record saw only 5, the new one -8 and 6. A table still reading the old one would
    // show 5 as both minimum and maximum.
    for (double v : {-8.0, 6.0})
        after->ApplyFormula(v, true);
    InsertSamples(batch, Entry(kSpeed, {-8, 6}));
    table.UpdateValues(batch);
    ClearSampleBatch(batch);
    QCOMPARE(table.GetItemText(0, VIEW_COL_VALUE), QStringLiteral("6"));
    QCOMPARE(table.GetItemText(0, VIEW_COL_MIN), QStringLiteral("-8"));
    QCOMPARE(table.GetItemText(0, VIEW_COL_MAX), QStringLiteral("6"));
}

void tst_WatchTable::changedCellsOfAColumnRepaintAsOneArea()
{
    TableVarView table;
    QHash<QPair<int, int>, QString> painted;
    table.setItemDelegate(new PaintRecorder(&table, &painted));
    table.resize(800, 400);
    table.AddVars({kSpeed, kCounter, kGain});
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    // Lets the first full paint finish before the filter goes in; otherwise the whole viewport
    // would count as repainted.
    QCoreApplication::processEvents();
    PaintRegions regions;
    table.viewport()->installEventFilter(&regions);
    painted.clear();

    SampleBatch batch;
    for (const QString &name : {kSpeed, kCounter}) {
        VarDef *var = VarHandle::instance()->FindViewVar(name);
        QVERIFY(var);
        var->ResetStats();
        var->ApplyFormula(3, true);
        InsertSamples(batch, Entry(name, {3}));
    }
    table.UpdateValues(batch);
    ClearSampleBatch(batch);
    QTRY_VERIFY(!regions.regions.isEmpty());
    // The wait above ends with the first paint event; this pass collects any that are still
    // queued.
    QCoreApplication::processEvents();
    // The value cells of both rows, with the grid line between them, in one rectangle: the
    // table paints them with one clip area and draws the grid beside them once.
    const QRect first = table.visualRect(table.Model()->index(0, VIEW_COL_VALUE));
    const QRect second = table.visualRect(table.Model()->index(1, VIEW_COL_VALUE));
    // A strip as wide as the value column and as high as the viewport. It keeps the statistics
    // columns, which change as well, out of the count.
    const QRect column(first.left(), 0, first.width(), table.viewport()->height());
    QRegion region;
    for (const QRegion &r : qAsConst(regions.regions))
        region += r;
    // Two separate cell updates would leave the grid line between the rows unpainted and give two
    // rectangles here.
    QCOMPARE(region.intersected(column).rectCount(), 1);
    QVERIFY(region.contains(first.united(second)));
    QCOMPARE(painted.value({0, VIEW_COL_VALUE}), QStringLiteral("3"));
    QCOMPARE(painted.value({1, VIEW_COL_VALUE}), QStringLiteral("3"));
    // The row without samples is not painted.
    QVERIFY(!painted.contains({2, VIEW_COL_VALUE}));
}

void tst_WatchTable::ownerFollowsTheCurrentRow()
{
    TableVarView table;
    OwnerForm owner;
    table.AddVars({kSpeed, kCounter});
    // Nobody is told yet, and SetOwnerForm does not make up for it: the final list holds
    // motor.speed alone, without the counter row that was current before.
    table.setCurrentIndex(table.Model()->index(1, 3));
    QVERIFY(owner.current.isEmpty());
    table.SetOwnerForm(&owner);
    table.setCurrentIndex(table.Model()->index(0, 2));
    QCOMPARE(owner.current, QStringList{kSpeed});
}

void tst_WatchTable::headersFollowTheLanguage()
{
    TableVarView table;
    // Hidden by its text in the language now loaded; after the switch the same column must answer
    // to "Color".
    table.SetHiddenColumns(QStringLiteral("颜色"));
    VarwinTranslator::Load(1);
    // Retries while events are processed, since the headers may be renamed only once the language
    // change has been delivered.
    QTRY_COMPARE(table.GetHeaderText(VIEW_COL_DESC), QStringLiteral("Description"));
    QCOMPARE(table.GetHeaderText(VIEW_COL_NAME), QStringLiteral("Name"));
    // Hidden by number: the column stays hidden under its new text.
    QCOMPARE(table.GetHiddenColumns(), QStringLiteral("Color"));
    // Goes back to the language in which the other tests spell their expected texts.
    VarwinTranslator::Load(0);
    QTRY_COMPARE(table.GetHeaderText(VIEW_COL_DESC), QStringLiteral("变量描述"));
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(tst_WatchTable)
#include "tst_watchtable.moc"
