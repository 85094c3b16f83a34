// The item delegates of the watch table and of the condition and channel lists: which editor
// each column gets, what each editor takes and refuses, and where the editors report.
#include "conddelegate.h"
#include "delegateeditors.h"
#include "enumtable.h"
#include "fakeprompter.h"
#include "recdeletegate.h"
#include "tablevarview.h"
#include "tableviewdelegate.h"
#include "watchfixture.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// The enumeration's key in the global g_enumHandle. init adds it before each test and cleanup
// takes it out again.
const QString kModeType = QStringLiteral("enum mode_e");

// The texts in list order, so comparisons check the order as well as the content.
QStringList Items(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

QValidator::State Validate(const QLineEdit *edit, const QString &text)
{
    // validate may change the text and the cursor position it is given, so it works on copies. An
    // edit without a validator takes any text, hence Acceptable; a test that expects a validator
    // has to check for it separately.
    QString copy = text;
    int pos = 0;
    return edit->validator() ? edit->validator()->validate(copy, pos) : QValidator::Acceptable;
}

} // namespace

// Qt Test calls init before and cleanup after each test function, so every test starts with a
// fresh engine, prompter, event record and table. The tests mostly call the delegate directly,
// playing the part of the view: they create an editor, emit its signals and pass it to
// setModelData.
class tst_ItemDelegates : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void watchColumnsGetTheirEditors();
    void valueEditorFollowsTheDisplayType();
    void intervalEditorTakesRefreshIntervalsOnlyWhileDisconnected();
    void displayTypeListOffersSeven();
    void unitAndFormulaEditorsStoreInTheVariable();
    void colourCellOpensTheDialog();
    void valueCellIsNotSetByItsEditor();
    void conditionEditors();
    void channelListHasNoEditor();

private:
    // The editor the table's delegate makes for the cell; owned by the caller.
    QWidget *EditorFor(int row, int column);

    // These four live for one test function only. They are plain pointers because cleanup deletes
    // them in a fixed order.
    WatchEngine *m_engine = nullptr;
    FakePrompter *m_prompter = nullptr;
    ViewEvents *m_events = nullptr;
    TableVarView *m_table = nullptr;
};

void tst_ItemDelegates::init()
{
    // The values are given as 3, 0, 1, while the value editor must list them in ascending order.
    g_enumHandle.insert(kModeType, {{3, QStringLiteral("FAULT")}, {0, QStringLiteral("IDLE")},
                                    {1, QStringLiteral("RUN")}});
    // The table comes last, when the engine, the prompter and the event record already exist.
    m_engine = new WatchEngine;
    m_prompter = new FakePrompter;
    m_events = new ViewEvents;
    m_table = new TableVarView;
    // The tests rely on this order: row 0 is motor.speed, row 1 is mode and row 2 is gain.
    m_table->AddVars({QStringLiteral("motor.speed"), QStringLiteral("mode"), QStringLiteral("gain")});
    m_table->resize(1200, 300);
    // Filling the table may have left events behind. They are taken out here, so that a test sees
    // only those it causes.
    m_events->Take();
}

void tst_ItemDelegates::cleanup()
{
    // The reverse of the order in init, so the table never outlives the objects it was made with.
    delete m_table;
    delete m_events;
    delete m_prompter;
    delete m_engine;
    // The enumeration table is global and would carry the entry into the next test.
    g_enumHandle.remove(kModeType);
}

QWidget *tst_ItemDelegates::EditorFor(int row, int column)
{
    // The cell is made current and its rectangle is passed on, as when a user starts editing. The
    // delegate is called directly, so the view knows nothing of the editor and will not delete it
    // or commit its data. The result is null for a cell that has no editor. Callers must delete
    // the editor before cleanup deletes the table, whose viewport is its parent.
    const QModelIndex index = m_table->Model()->index(row, column);
    m_table->setCurrentIndex(index);
    QStyleOptionViewItem option;
    option.rect = m_table->visualRect(index);
    return m_table->itemDelegate()->createEditor(m_table->viewport(), option, index);
}

void tst_ItemDelegates::watchColumnsGetTheirEditors()
{
    QVERIFY(qobject_cast<TableViewDelegate *>(m_table->itemDelegate()));
    for (int column : {VIEW_COL_DESC, VIEW_COL_VALUE, VIEW_COL_UNIT, VIEW_COL_FORMULA,
                       VIEW_COL_INTERVAL}) {
        // The pointer deletes each editor before the next column's is made, so no two are open at
        // once.
        std::unique_ptr<QWidget> editor(EditorFor(0, column));
        QVERIFY2(qobject_cast<QLineEdit *>(editor.get()), qPrintable(QString::number(column)));
    }
    std::unique_ptr<QWidget> combo(EditorFor(0, VIEW_COL_SHOWTYPE));
    QVERIFY(qobject_cast<QComboBox *>(combo.get()));
    // Name, address and the statistics are for reading only, and their cells yield no editor.
    for (int column : {VIEW_COL_MIN, VIEW_COL_MAX, VIEW_COL_AVG, VIEW_COL_NAME, VIEW_COL_ADDR})
        QVERIFY2(!EditorFor(0, column), qPrintable(QString::number(column)));
    // Neither making an editor nor refusing one may bring up a dialog.
    QVERIFY(m_prompter->asked.isEmpty());
}

void tst_ItemDelegates::valueEditorFollowsTheDisplayType()
{
    // The value editor marks its row before anything else.
    std::unique_ptr<QWidget> line(EditorFor(0, VIEW_COL_VALUE));
    QVERIFY(qobject_cast<QLineEdit *>(line.get()));
    QCOMPARE(m_table->EditingRow(), 0);
    // The signal is emitted by hand, since no focus change or key press happens here. It has to
    // release the row: -1 means that no row is being edited.
    emit qobject_cast<QLineEdit *>(line.get())->editingFinished();
    QCOMPARE(m_table->EditingRow(), -1);

    // An enumeration lists value and name in ascending value order, and may be typed into.
    QCOMPARE(m_table->GetItemText(1, VIEW_COL_SHOWTYPE), QStringLiteral("Enum"));
    std::unique_ptr<QWidget> editor(EditorFor(1, VIEW_COL_VALUE));
    auto *combo = qobject_cast<QComboBox *>(editor.get());
    QVERIFY(combo);
    QCOMPARE(m_table->EditingRow(), 1);
    // Entries have the form value:name, and the value is the number in the enumeration, not the
    // position: FAULT stands third but is 3.
    QCOMPARE(Items(combo), QStringList({QStringLiteral("0:IDLE"), QStringLiteral("1:RUN"),
                                        QStringLiteral("3:FAULT")}));
    QVERIFY(combo->isEditable());
    // Nothing is chosen in advance, so the user starts with an empty field and not with the first
    // entry.
    QVERIFY(combo->currentText().isEmpty());
    // Only createEditor has been called, so the delegate itself must have placed the list over the
    // cell.
    QCOMPARE(combo->geometry(), m_table->visualRect(m_table->Model()->index(1, VIEW_COL_VALUE)));
    // Typing commits nothing; a commit without a connection writes nothing and the cell
    // keeps its text; the row mark ends.
    combo->setEditText(QStringLiteral("3"));
    QCOMPARE(m_table->EditingRow(), 1);
    // Index 2 is 3:FAULT. Neither this choice nor the typed 3 may reach the cell, which still
    // shows 0 after the commit.
    combo->setCurrentIndex(2);
    m_table->itemDelegate()->setModelData(combo, m_table->Model(), m_table->Model()->index(1, VIEW_COL_VALUE));
    QCOMPARE(m_table->GetItemText(1, VIEW_COL_VALUE), QStringLiteral("0"));
    QCOMPARE(m_table->EditingRow(), -1);

    // A variable whose type is no known enumeration: an empty list.
    m_table->SetItemText(0, VIEW_COL_SHOWTYPE, QStringLiteral("Enum"));
    std::unique_ptr<QWidget> empty(EditorFor(0, VIEW_COL_VALUE));
    QVERIFY(qobject_cast<QComboBox *>(empty.get()));
    QCOMPARE(qobject_cast<QComboBox *>(empty.get())->count(), 0);
    QCOMPARE(EnumItemTexts(QStringLiteral("no such enum")), QStringList());
    // What is sent is the part before the colon, so 3:FAULT gives 3. A text without a colon, such
    // as -12, passes unchanged, which lets a number be typed into the list.
    QCOMPARE(EditorValueText(QStringLiteral("3:FAULT")), QStringLiteral("3"));
    QCOMPARE(EditorValueText(QStringLiteral("-12")), QStringLiteral("-12"));
}

void tst_ItemDelegates::intervalEditorTakesRefreshIntervalsOnlyWhileDisconnected()
{
    QAbstractItemDelegate *delegate = m_table->itemDelegate();
    const QModelIndex cell = m_table->Model()->index(0, VIEW_COL_INTERVAL);
    // The old interval is kept to show that the refused text leaves the cell as it was.
    const QString before = cell.data().toString();
    std::unique_ptr<QWidget> editor(EditorFor(0, VIEW_COL_INTERVAL));
    auto *edit = qobject_cast<QLineEdit *>(editor.get());
    QVERIFY(edit);
    // Anything may be typed; Return with a text that is no refresh interval posts nothing,
    // and the cell refuses it with the range.
    QTest::keyClicks(edit, QStringLiteral("1a0x0"));
    QCOMPARE(edit->text(), QStringLiteral("1a0x0"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Return alone must not announce a view change when the text is no valid interval.
    QCOMPARE(m_events->Take(), QList<int>());
    delegate->setModelData(edit, m_table->Model(), cell);
    QCOMPARE(cell.data().toString(), before);
    // The comparison is retried while the event loop runs, so the message may also appear after
    // setModelData has returned.
    QTRY_COMPARE(m_prompter->Messages(),
                 QStringList{QStringLiteral("刷新周期必须是1到2147483647之间的整数(ms): 1a0x0")});
    QCOMPARE(m_prompter->asked.last().title, QStringLiteral("刷新周期"));
    // A refresh interval posts a view change and goes into the cell as a plain number.
    edit->setText(QStringLiteral(" 0250"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(m_events->Take(), QList<int>{EVENT_VIEW_CHANGE});
    delegate->setModelData(edit, m_table->Model(), cell);
    QCOMPARE(cell.data().toString(), QStringLiteral("250"));
    // Still the one message from before, so the valid interval raised no further one.
    QCOMPARE(m_prompter->Messages().size(), 1);

    // The delegate looks at the connection when an editor is asked for: the same cell that gave a
    // line edit above now gives null.
    m_engine->window.connected = true;
    QVERIFY(!EditorFor(0, VIEW_COL_INTERVAL));
    m_engine->window.connected = false;
}

void tst_ItemDelegates::displayTypeListOffersSeven()
{
    std::unique_ptr<QWidget> editor(EditorFor(0, VIEW_COL_SHOWTYPE));
    auto *combo = qobject_cast<QComboBox *>(editor.get());
    QVERIFY(combo);
    QVERIFY(!combo->isEditable());
    QCOMPARE(Items(combo), QStringList({QStringLiteral("Unsigned"), QStringLiteral("Signed"),
                                        QStringLiteral("Hex"), QStringLiteral("Binary"),
                                        QStringLiteral("Ascii"), QStringLiteral("Real"),
                                        QStringLiteral("Enum")}));
    // Each entry carries its own position, 0 to 6, as data, so the order of the list and those
    // numbers must change together.
    for (int i = 0; i < combo->count(); ++i)
        QCOMPARE(combo->itemData(i).toInt(), i);
    QCOMPARE(combo->currentText(), QStringLiteral("Signed"));
    // Array-Real is not on offer, and in a list that cannot be typed into, setting an absent text
    // leaves the current entry as it is.
    QCOMPARE(combo->findText(QStringLiteral("Array-Real")), -1);
    combo->setCurrentText(QStringLiteral("Array-Real"));
    QCOMPARE(combo->currentText(), QStringLiteral("Signed"));

    // Choosing one sets the cell and the variable, once.
    QCoreApplication::sendPostedEvents(&m_engine->window);
    m_engine->window.events.clear();
    // textActivated is emitted by hand, because Qt sends it only for a user's choice and not for a
    // change made in code.
    emit combo->textActivated(QStringLiteral("Hex"));
    QCOMPARE(m_table->GetItemText(0, VIEW_COL_SHOWTYPE), QStringLiteral("Hex"));
    QCOMPARE(VarHandle::instance()->FindViewVar(QStringLiteral("motor.speed"))->ShowTypeText(),
             QStringLiteral("Hex"));
    QCOMPARE(m_events->Take(), QList<int>{EVENT_SHOWTYPE_CHANGE});
    // The same type a second time changes nothing, so no second event may follow.
    emit combo->textActivated(QStringLiteral("Hex"));
    QVERIFY(m_events->Take().isEmpty());
    // The window gets its events by post, so they have to be delivered before they can be counted:
    // two activations, one sync event.
    QCoreApplication::sendPostedEvents(&m_engine->window);
    QCOMPARE(m_engine->window.events.size(), 1);
    QCOMPARE(m_engine->window.events.first().type, int(EVENT_SHOWTYPE_SYNC));
}

void tst_ItemDelegates::unitAndFormulaEditorsStoreInTheVariable()
{
    // This pointer serves twice: to read what the editors stored, and to recognise the variable in
    // the events below.
    VarDef *gain = VarHandle::instance()->FindVar(QStringLiteral("gain"));
    QVERIFY(gain);
    std::unique_ptr<QWidget> unitEditor(EditorFor(2, VIEW_COL_UNIT));
    auto *unit = qobject_cast<QLineEdit *>(unitEditor.get());
    unit->setText(QStringLiteral("mV"));
    // setText does not emit editingFinished, so the test does it in place of Return or a lost
    // focus.
    emit unit->editingFinished();
    QCOMPARE(gain->unit, QStringLiteral("mV"));

    std::unique_ptr<QWidget> formulaEditor(EditorFor(2, VIEW_COL_FORMULA));
    auto *formula = qobject_cast<QLineEdit *>(formulaEditor.get());
    QCOMPARE(formula->placeholderText(), QStringLiteral("例: x*5+10"));
    // A value goes through the variable before the formula is stored, and afterwards its count
    // must read 0.
    gain->ApplyFormula(4, true);
    formula->setText(QStringLiteral("x*5+10"));
    emit formula->editingFinished();
    QCOMPARE(gain->Formula(), QStringLiteral("x*5+10"));
    QCOMPARE(gain->count, 0);
    // The new formula is in force at once: 2 * 5 + 10 = 20.
    QCOMPARE(gain->ApplyFormula(2, false), 20.0);

    QCoreApplication::sendPostedEvents(&m_engine->window);
    QList<int> types;
    for (const auto &event : qAsConst(m_engine->window.events)) {
        types << event.type;
        // Both events must carry the variable itself and not a copy, so the addresses are
        // compared.
        QCOMPARE(event.borrowed, static_cast<void *>(gain));
    }
    // One event for each committed edit, in the order of the edits.
    QCOMPARE(types, QList<int>({EVENT_UNIT_SYNC, EVENT_FORMULA_SYNC}));
}

void tst_ItemDelegates::colourCellOpensTheDialog()
{
    // The answer is set first, because the dialog is opened and answered inside createEditor,
    // which then returns null.
    m_prompter->AnswerColor(QColor(0, 128, 255));
    QVERIFY(!EditorFor(1, VIEW_COL_COLOR));
    // value(0) gives an empty record when nothing was asked, so a missing dialog fails the
    // comparison instead of reading past the list.
    QCOMPARE(m_prompter->asked.value(0).title, QStringLiteral("请选择颜色"));
    // 0, 128 and 255 are 00, 80 and ff in hexadecimal. The row's name takes on the same colour.
    QCOMPARE(m_table->GetItemText(1, VIEW_COL_COLOR), QStringLiteral("#0080ff"));
    QCOMPARE(m_table->Model()->item(1, VIEW_COL_NAME)->foreground().color(), QColor(0, 128, 255));
    // A cancelled dialog keeps the colour chosen before, and the other rows stay without one.
    m_prompter->AnswerCancel();
    QVERIFY(!EditorFor(1, VIEW_COL_COLOR));
    QCOMPARE(m_table->GetItemText(1, VIEW_COL_COLOR), QStringLiteral("#0080ff"));
    QCOMPARE(m_table->GetItemText(0, VIEW_COL_COLOR), QString());
}

void tst_ItemDelegates::valueCellIsNotSetByItsEditor()
{
    QAbstractItemDelegate *delegate = m_table->itemDelegate();
    QLineEdit edit;
    edit.setText(QStringLiteral("999"));
    // The same editor is committed to two columns. The value cell keeps its 0 in spite of the 999,
    // while the description takes the text as it is.
    delegate->setModelData(&edit, m_table->Model(), m_table->Model()->index(0, VIEW_COL_VALUE));
    QCOMPARE(m_table->GetItemText(0, VIEW_COL_VALUE), QStringLiteral("0"));
    edit.setText(QStringLiteral("新描述"));
    delegate->setModelData(&edit, m_table->Model(), m_table->Model()->index(0, VIEW_COL_DESC));
    QCOMPARE(m_table->GetItemText(0, VIEW_COL_DESC), QStringLiteral("新描述"));
}

void tst_ItemDelegates::conditionEditors()
{
    QTreeWidget tree;
    tree.setColumnCount(4);
    // setItemDelegate does not take ownership, so the tree is made the delegate's parent and
    // deletes it.
    auto *delegate = new CondDelegate(&tree);
    tree.setItemDelegate(delegate);
    // The row's kind is the second of the two on offer, so a list that simply opened at its first
    // entry would be noticed.
    auto *first = new QTreeWidgetItem(&tree, {QStringLiteral("a"), QStringLiteral("x"),
                                              QStringLiteral("反向越限"), QStringLiteral("1.5")});
    tree.setCurrentItem(first);
    QStyleOptionViewItem option;
    const QModelIndex kind = tree.model()->index(0, CondDelegate::KIND_COLUMN);
    // The editor becomes a child of the viewport. Its pointer is declared after the tree and so is
    // destroyed first, before the tree could delete it as well.
    std::unique_ptr<QWidget> kindEditor(delegate->createEditor(tree.viewport(), option, kind));
    auto *combo = qobject_cast<QComboBox *>(kindEditor.get());
    QVERIFY(combo);
    QVERIFY(!combo->isEditable());
    QCOMPARE(Items(combo), QStringList({QStringLiteral("正向越限"), QStringLiteral("反向越限")}));
    // The data behind the kinds starts at 1, so it is not the same as the list index.
    QCOMPARE(combo->itemData(0).toInt(), 1);
    QCOMPARE(combo->itemData(1).toInt(), 2);
    QCOMPARE(combo->currentText(), QStringLiteral("反向越限"));
    QCOMPARE(combo->findText(QStringLiteral("null")), -1);

    const QModelIndex threshold = tree.model()->index(0, CondDelegate::THRESHOLD_COLUMN);
    std::unique_ptr<QWidget> thresholdEditor(delegate->createEditor(tree.viewport(), option, threshold));
    auto *edit = qobject_cast<QLineEdit *>(thresholdEditor.get());
    QVERIFY(edit);
    QVERIFY(qobject_cast<const QDoubleValidator *>(edit->validator()));
    // Negative numbers and the exponent form 1e9 pass. Letters are Invalid and not Intermediate,
    // so they cannot even be typed on the way to something valid.
    QCOMPARE(Validate(edit, QStringLiteral("-2.5")), QValidator::Acceptable);
    QCOMPARE(Validate(edit, QStringLiteral("1e9")), QValidator::Acceptable);
    QCOMPARE(Validate(edit, QStringLiteral("abc")), QValidator::Invalid);

    // The first two columns are not for editing, whatever the row holds.
    for (int column : {0, 1})
        QVERIFY(!delegate->createEditor(tree.viewport(), option, tree.model()->index(0, column)));
}

void tst_ItemDelegates::channelListHasNoEditor()
{
    QTreeWidget tree;
    tree.setColumnCount(6);
    auto *delegate = new RecDeletegate(&tree);
    tree.setItemDelegate(delegate);
    // The tree owns the row. It fills all six columns, so a missing editor is not due to an empty
    // cell.
    new QTreeWidgetItem(&tree, {QStringLiteral("0"), QStringLiteral("ch"), QStringLiteral("v"),
                                QStringLiteral("0x20000000"), QStringLiteral("4"), QStringLiteral("1")});
    QStyleOptionViewItem option;
    for (int column = 0; column < 6; ++column)
        QVERIFY(!delegate->createEditor(tree.viewport(), option, tree.model()->index(0, column)));
}

QTEST_MAIN(tst_ItemDelegates)
#include "tst_itemdelegates.moc"
