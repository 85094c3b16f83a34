// The trigger settings dialog offscreen with the scripted prompter: filling and collecting the
// records, the rows it adds and deletes, the point chooser and colour dialog behind a double
// click, the checks on OK, and the crossing kinds in English.
#include "capturetranslator.h"
#include "curvetestsupport.h"
#include "fakeprompter.h"
#include "pointseldlg.h"
#include "pointseltree.h"
#include "triggersetdlg.h"
#include "triggertestsupport.h"
#include "varhandle.h"

#include <colorpool.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

const QString kSine = QStringLiteral("g_sine");
const QString kCounter = QStringLiteral("g_counter");
const QString kVarAddr = QStringLiteral("0x20000000"); // every variable of VarTabsWindow

TriggerSampleVar Var(const QString &name, const QString &color, quint32 addr, quint32 width)
{
    TriggerSampleVar var;
    var.name = name;
    var.color = color;
    var.addr = addr;
    var.width = width;
    return var;
}

// Gives all cells in column order, so one comparison covers a whole row.
QStringList RowTexts(const QTreeWidgetItem *row)
{
    QStringList texts;
    for (int i = 0; i < row->columnCount(); ++i)
        texts << row->text(i);
    return texts;
}

} // namespace

// One engine serves the whole run, while each test and each data row gets its own prompter and
// dialog. The tests call the dialog's slots directly and script the prompter's answers before the
// call that asks for them.
class tst_TriggersetDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void formAndEmptyRoundTrip();
    void fillShowsTheEngineAddresses();
    void collectReadsTheRows();
    void addAndDeleteRows();
    void okChecksTheContent_data();
    void okChecksTheContent();
    void doubleClicksChooseVariablesAndColours();
    void kindsInEnglish();

private:
    // The widgets are found by object name and type, and findChild gives null when either differs.
    // The names in the dialog's form are therefore part of what these tests rely on.
    QTreeWidget *CondTree() const { return m_dlg->findChild<QTreeWidget *>(QStringLiteral("treeCond")); }
    QTreeWidget *RecTree() const { return m_dlg->findChild<QTreeWidget *>(QStringLiteral("treeRec")); }
    QLineEdit *Edit(const char *name) const { return m_dlg->findChild<QLineEdit *>(QLatin1String(name)); }
    // The point chooser's next answer: that variable, or no variable for "".
    void AnswerPoint(const QString &name);

    std::unique_ptr<EngineWithTestVars> m_engine;
    std::unique_ptr<FakePrompter> m_prompter;
    std::unique_ptr<TriggersetDlg> m_dlg;
};

void tst_TriggersetDlg::initTestCase()
{
    m_engine = std::make_unique<EngineWithTestVars>();
}

void tst_TriggersetDlg::cleanupTestCase()
{
    m_engine.reset();
}

void tst_TriggersetDlg::init()
{
    // The prompter is in place before the dialog exists, and cleanup removes them in the opposite
    // order. A fresh dialog has no rows, so the tests can address the rows they add from index 0.
    m_prompter = std::make_unique<FakePrompter>();
    m_dlg = std::make_unique<TriggersetDlg>();
}

void tst_TriggersetDlg::cleanup()
{
    // The dialog goes first, so the language is reset with no dialog left to retranslate.
    m_dlg.reset();
    CaptureTranslator::Load(0);
    // These checks hold for every test: a question without a scripted answer, or a scripted answer
    // left over, fails the test even if its own comparisons passed.
    QCOMPARE(m_prompter->unscripted, 0);
    QCOMPARE(m_prompter->Pending(), 0);
    m_prompter.reset();
}

// The leading :: picks the free function from the test support code; the plain name would find
// this member, which hides it.
void tst_TriggersetDlg::AnswerPoint(const QString &name)
{
    ::AnswerPoint(*m_prompter, name);
}

void tst_TriggersetDlg::formAndEmptyRoundTrip()
{
    QCOMPARE(m_dlg->windowTitle(), QStringLiteral("Trigger参数设置"));
    QCOMPARE(m_dlg->size(), QSize(658, 504));
    auto *tabs = m_dlg->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->tabText(0), QStringLiteral("记录参数"));
    QCOMPARE(CondTree()->headerItem()->text(2), QStringLiteral("条件"));
    QCOMPARE(RecTree()->columnCount(), 4);
    QCOMPARE(RecTree()->headerItem()->text(3), QStringLiteral("曲线颜色"));
    // Cells are edited in place on a double click, the same gesture that opens the choosers in
    // onCondDoubleClicked and onRecDoubleClicked.
    QCOMPARE(CondTree()->editTriggers(), QAbstractItemView::DoubleClicked);

    TriggerParam param;
    m_dlg->fillTriggerSettings(param);
    QCOMPARE(CondTree()->topLevelItemCount(), 0);
    QCOMPARE(RecTree()->topLevelItemCount(), 0);
    QCOMPARE(Edit("editInterval")->text(), QStringLiteral("100"));
    QCOMPARE(Edit("editCount")->text(), QStringLiteral("500"));
    // Filled with stale records on purpose: collecting has to replace both lists, not append to
    // them.
    TriggerParam back;
    back.conds << Cond(kSine, CROSS_UP, 1);
    back.vars << Var(kSine, QStringLiteral("#ff0000"), 0, 0);
    QVERIFY(m_dlg->collectTriggerSettings(back));
    QVERIFY(back.conds.isEmpty());
    QVERIFY(back.vars.isEmpty());
    QCOMPARE(back.interval, 100);
    QCOMPARE(back.num, 500);
}

void tst_TriggersetDlg::fillShowsTheEngineAddresses()
{
    // "gone" is a name the engine does not know, set beside two it does know, so both sources of
    // an address are seen.
    TriggerParam param;
    param.conds << Cond(kSine, CROSS_DOWN, 1e3) << Cond(QStringLiteral("gone"), CROSS_UP, 0.1)
                << Cond(kCounter, CROSS_NONE, 2.0 / 3.0);
    param.vars << Var(kCounter, QStringLiteral("#123456"), 0x10, 2)
               << Var(QStringLiteral("gone"), QStringLiteral("#00ff00"), 0x20001000, 8);
    param.interval = 7;
    param.num = 9;
    m_dlg->fillTriggerSettings(param);

    QCOMPARE(CondTree()->topLevelItemCount(), 3);
    QCOMPARE(RowTexts(CondTree()->topLevelItem(0)),
             (QStringList{kSine, kVarAddr, QStringLiteral("反向越限"), QStringLiteral("1000")}));
    // A condition on an unknown variable shows address zero, written with eight digits like the
    // others.
    QCOMPARE(RowTexts(CondTree()->topLevelItem(1)),
             (QStringList{QStringLiteral("gone"), QStringLiteral("0x00000000"), QStringLiteral("正向越限"),
                          QStringLiteral("0.1")}));
    // The threshold reads back as the same double.
    QCOMPARE(CondTree()->topLevelItem(2)->text(3).toDouble(), 2.0 / 3.0);
    // A named condition without a kind is shown as "null", the same text an empty variable cell
    // has.
    QCOMPARE(CondTree()->topLevelItem(2)->text(2), QStringLiteral("null"));
    // Exactly these flags: QTreeWidgetItem is not editable by default, and its default drag, drop
    // and check flags must be gone.
    QCOMPARE(CondTree()->topLevelItem(0)->flags(),
             Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);

    // The engine's address and width stand for a known variable, the record's for another.
    QCOMPARE(RowTexts(RecTree()->topLevelItem(0)),
             (QStringList{kCounter, kVarAddr, QStringLiteral("4"), QStringLiteral("#123456")}));
    QCOMPARE(RowTexts(RecTree()->topLevelItem(1)),
             (QStringList{QStringLiteral("gone"), QStringLiteral("0x20001000"), QStringLiteral("8"),
                          QStringLiteral("#00ff00")}));
    QCOMPARE(RecTree()->topLevelItem(0)->background(3).color(), QColor(QStringLiteral("#123456")));
    QCOMPARE(Edit("editInterval")->text(), QStringLiteral("7"));
    QCOMPARE(Edit("editCount")->text(), QStringLiteral("9"));

    // Collected again: the same record, the conditions ready for a new capture.
    param.conds[0].latched = true;
    param.conds[0].prevValue = 5;
    TriggerParam back;
    m_dlg->collectTriggerSettings(back);
    QCOMPARE(back.conds.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(back.conds.at(i).name, param.conds.at(i).name);
        QCOMPARE(back.conds.at(i).oper, param.conds.at(i).oper);
        QCOMPARE(back.conds.at(i).thres, param.conds.at(i).thres);
        // The latch and the previous value 5 set on param after filling must not turn up in what
        // is collected from the rows.
        QVERIFY(!back.conds.at(i).latched && back.conds.at(i).prevValue == 0.0);
        // The address cell of a condition is for display: row 0 shows 0x20000000, yet the
        // collected condition has address 0. The recorded variables below do carry theirs.
        QCOMPARE(back.conds.at(i).addr, 0u);
    }
    QCOMPARE(back.vars.size(), 2);
    // Filling and collecting thus brings an outdated record up to date: 0x10 and width 2 went in,
    // the engine's values come out.
    QCOMPARE(back.vars.at(0).addr, 0x20000000u);
    QCOMPARE(back.vars.at(0).width, 4u);
    QCOMPARE(back.vars.at(1).addr, 0x20001000u);
    QCOMPARE(back.vars.at(1).color, QStringLiteral("#00ff00"));
    QCOMPARE(back.interval, 7);
    QCOMPARE(back.num, 9);
}

void tst_TriggersetDlg::collectReadsTheRows()
{
    m_dlg->on_btnAddCond_clicked();
    m_dlg->on_btnAddCond_clicked();
    m_dlg->on_btnAddCond_clicked();
    // A new row holds placeholders. "null" as the name marks a row without a variable, which
    // collecting leaves out.
    QCOMPARE(RowTexts(CondTree()->topLevelItem(0)),
             (QStringList{QStringLiteral("null"), QStringLiteral("0"), QStringLiteral("null"), QStringLiteral("0")}));
    // Row 1 gets a name and a threshold but no kind, row 2 gets all three, and row 0 stays
    // untouched.
    CondTree()->topLevelItem(1)->setText(0, kSine);
    CondTree()->topLevelItem(1)->setText(3, QStringLiteral("1e3"));
    CondTree()->topLevelItem(2)->setText(0, kCounter);
    CondTree()->topLevelItem(2)->setText(2, QStringLiteral("正向越限"));
    CondTree()->topLevelItem(2)->setText(3, QStringLiteral("0.1"));
    m_dlg->on_btnAddRec_clicked();
    m_dlg->on_btnAddRec_clicked();
    QTreeWidgetItem *rec = RecTree()->topLevelItem(1);
    rec->setText(0, kSine);
    // Differs from the engine's address for this variable and uses capital hex digits, to show
    // that collecting parses the cell and does not ask the engine again.
    rec->setText(1, QStringLiteral("0x2000ABCD"));
    rec->setText(2, QStringLiteral("4"));
    Edit("editInterval")->setText(QStringLiteral("20"));
    // Collecting does not refuse bad numbers: "abc" becomes 0 below. Refusing them is the job of
    // the check behind OK.
    Edit("editCount")->setText(QStringLiteral("abc"));

    TriggerParam param;
    m_dlg->collectTriggerSettings(param);
    // The row left at its defaults is dropped; a variable without a kind keeps kind 0.
    QCOMPARE(param.conds.size(), 2);
    QCOMPARE(param.conds.at(0).name, kSine);
    QCOMPARE(param.conds.at(0).oper, int(CROSS_NONE));
    QCOMPARE(param.conds.at(0).thres, 1000.0);
    QCOMPARE(param.conds.at(1).oper, int(CROSS_UP));
    QCOMPARE(param.conds.at(1).thres, 0.1); // a double, not a widened float
    QCOMPARE(param.vars.size(), 1);
    QCOMPARE(param.vars.at(0).addr, 0x2000abcdu);
    QCOMPARE(param.vars.at(0).width, 4u);
    // The colour was given when the row was added as the second one, so it stays colour 1 although
    // the first row is dropped.
    QCOMPARE(param.vars.at(0).color, ColorPool::GetColor(1).name());
    QCOMPARE(param.interval, 20);
    QCOMPARE(param.num, 0);
}

void tst_TriggersetDlg::addAndDeleteRows()
{
    for (int i = 0; i < 4; ++i)
        m_dlg->on_btnAddRec_clicked();
    // A new row takes the pool colour of its own index, as text and as background of the colour
    // cell.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(RecTree()->topLevelItem(i)->text(3), ColorPool::GetColor(i).name());
        QCOMPARE(RecTree()->topLevelItem(i)->background(3).color(), ColorPool::GetColor(i));
    }
    // The names mark the rows that must survive, so a deletion of the wrong rows shows up, not
    // just a wrong count.
    RecTree()->topLevelItem(0)->setText(0, QStringLiteral("first"));
    RecTree()->topLevelItem(2)->setText(0, QStringLiteral("third"));

    // Nothing selected: nothing goes.
    RecTree()->clearSelection();
    m_dlg->on_btnDelRec_clicked();
    QCOMPARE(RecTree()->topLevelItemCount(), 4);
    // Two rows that are not neighbours: once row 1 is gone, the old row 3 sits at index 2, so
    // deleting by indexes taken beforehand would miss it.
    RecTree()->topLevelItem(1)->setSelected(true);
    RecTree()->topLevelItem(3)->setSelected(true);
    m_dlg->on_btnDelRec_clicked();
    QCOMPARE(RecTree()->topLevelItemCount(), 2);
    QCOMPARE(RecTree()->topLevelItem(0)->text(0), QStringLiteral("first"));
    QCOMPARE(RecTree()->topLevelItem(1)->text(0), QStringLiteral("third"));

    m_dlg->on_btnAddCond_clicked();
    m_dlg->on_btnAddCond_clicked();
    // This only selects both rows if the tree allows more than one selected row, so it tests the
    // selection mode as well.
    CondTree()->selectAll();
    m_dlg->on_btnDelCond_clicked();
    QCOMPARE(CondTree()->topLevelItemCount(), 0);
}

void tst_TriggersetDlg::okChecksTheContent_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<QString>("message");

    // An empty expected message means that the dialog accepts the input.
    const QString ok;
    QTest::newRow("valid") << "100" << "200" << "正向越限" << "0.5" << ok;
    // The lower limits differ: the interval must be at least 1, while a count of 0 is accepted. A
    // negative threshold is fine too.
    QTest::newRow("count 0") << "1" << "0" << "反向越限" << "-3" << ok;
    // The message ends with the text as typed, so an empty field leaves nothing after the colon
    // and blank.
    QTest::newRow("interval 0") << "0" << "200" << "正向越限" << "0.5"
                                << "记录周期必须是大于0的整数(ms): 0";
    QTest::newRow("interval negative") << "-10" << "200" << "正向越限" << "0.5"
                                       << "记录周期必须是大于0的整数(ms): -10";
    // The letter o in the middle: the whole text has to be a number, a leading "1" is not enough.
    QTest::newRow("interval not a number") << "1o0" << "200" << "正向越限" << "0.5"
                                           << "记录周期必须是大于0的整数(ms): 1o0";
    QTest::newRow("interval empty") << "" << "200" << "正向越限" << "0.5" << "记录周期必须是大于0的整数(ms): ";
    QTest::newRow("count negative") << "100" << "-1" << "正向越限" << "0.5" << "记录数量必须是不小于0的整数: -1";
    QTest::newRow("count not a number") << "100" << "2.5" << "正向越限" << "0.5"
                                        << "记录数量必须是不小于0的整数: 2.5";
    // Conditions are numbered from 1 in the messages, so tree row 0 is reported as condition 1,
    // with its variable in brackets.
    QTest::newRow("no kind") << "100" << "200" << "null" << "0.5" << "条件1(g_sine)未选择触发条件";
    QTest::newRow("threshold empty") << "100" << "200" << "正向越限" << ""
                                     << "条件1(g_sine)的阈值不是有效数字: ";
    QTest::newRow("threshold half typed") << "100" << "200" << "正向越限" << "1e"
                                          << "条件1(g_sine)的阈值不是有效数字: 1e";
    QTest::newRow("threshold infinite") << "100" << "200" << "正向越限" << "inf"
                                        << "条件1(g_sine)的阈值不是有效数字: inf";
}

void tst_TriggersetDlg::okChecksTheContent()
{
    QFETCH(QString, interval);
    QFETCH(QString, count);
    QFETCH(QString, kind);
    QFETCH(QString, threshold);
    QFETCH(QString, message);

    m_dlg->on_btnAddCond_clicked();
    QTreeWidgetItem *row = CondTree()->topLevelItem(0);
    row->setText(0, kSine);
    row->setText(2, kind);
    row->setText(3, threshold);
    // A row without a variable is never in the way.
    m_dlg->on_btnAddCond_clicked();
    CondTree()->topLevelItem(1)->setText(3, QStringLiteral("abc"));
    Edit("editInterval")->setText(interval);
    Edit("editCount")->setText(count);

    // Shown first, because the visibility afterwards tells whether OK closed the dialog.
    m_dlg->show();
    m_dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    if (message.isEmpty()) {
        QVERIFY(m_prompter->Messages().isEmpty());
        QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
        QVERIFY(!m_dlg->isVisible());
        return;
    }
    // Exactly one message for each refusal. The test scripts no answer for it, so a plain message
    // does not count as unscripted in cleanup.
    QCOMPARE(m_prompter->Messages(), QStringList{message});
    QCOMPARE(m_prompter->asked.last().title, QStringLiteral("提示"));
    QVERIFY(m_dlg->isVisible());
    // Rejected is also the result of a dialog that was never closed, so it is the visibility check
    // before this that proves the dialog stayed open.
    QCOMPARE(m_dlg->result(), int(QDialog::Rejected));
}

void tst_TriggersetDlg::doubleClicksChooseVariablesAndColours()
{
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
    m_dlg->on_btnAddCond_clicked();
    m_dlg->on_btnAddRec_clicked();
    QTreeWidgetItem *cond = CondTree()->topLevelItem(0);
    QTreeWidgetItem *rec = RecTree()->topLevelItem(0);

    // Scripted before the call, because the slot asks and writes the row before it returns.
    AnswerPoint(kCounter);
    m_dlg->onCondDoubleClicked(cond, 0);
    QCOMPARE(cond->text(0), kCounter);
    QCOMPARE(cond->text(1), kVarAddr);

    // Cancelled: the row stays; an emptied choice writes "null".
    m_prompter->AnswerCancel();
    m_dlg->onCondDoubleClicked(cond, 0);
    QCOMPARE(cond->text(0), kCounter);
    AnswerPoint(QString());
    m_dlg->onCondDoubleClicked(cond, 0);
    QCOMPARE(cond->text(0), QStringLiteral("null"));
    m_dlg->onCondDoubleClicked(cond, 1);
    m_dlg->onCondDoubleClicked(nullptr, 0);
    // The three questions are the choice, the cancelled one and the emptied one. The address
    // column and a null item ask nothing.
    QCOMPARE(m_prompter->asked.size(), 3);

    // The kind column opens the delegate's list of the two kinds, preset to the cell.
    cond->setText(2, QStringLiteral("反向越限"));
    CondTree()->setCurrentItem(cond);
    m_dlg->onCondDoubleClicked(cond, 2);
    // Item views create their cell editors as children of the viewport, which is where the open
    // list is found.
    auto *combo = CondTree()->viewport()->findChild<QComboBox *>();
    QVERIFY(combo);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->currentText(), QStringLiteral("反向越限"));
    combo->setCurrentIndex(0);
    // commitData is a protected slot of the view, so it is called by name through the meta object.
    // It writes the editor's choice into the cell.
    QVERIFY(QMetaObject::invokeMethod(CondTree(), "commitData", Q_ARG(QWidget *, combo)));
    QCOMPARE(cond->text(2), QStringLiteral("正向越限"));

    AnswerPoint(kSine);
    m_dlg->onRecDoubleClicked(rec, 0);
    // Choosing a variable fills name, address and width together and leaves the row's colour
    // alone.
    QCOMPARE(RowTexts(rec), (QStringList{kSine, kVarAddr, QStringLiteral("4"), ColorPool::GetColor(0).name()}));
    m_prompter->AnswerColor(QColor(Qt::red));
    m_dlg->onRecDoubleClicked(rec, 3);
    QCOMPARE(rec->text(3), QStringLiteral("#ff0000"));
    QCOMPARE(rec->background(3).color(), QColor(Qt::red));
    m_prompter->AnswerCancel();
    m_dlg->onRecDoubleClicked(rec, 3);
    QCOMPARE(rec->text(3), QStringLiteral("#ff0000"));
    m_dlg->onRecDoubleClicked(rec, 1);
    m_dlg->onRecDoubleClicked(rec, 2);
    // Three more than before: one variable and two colour questions, the second cancelled. The
    // address and width columns open no chooser, and the kind list does not go through the
    // prompter.
    QCOMPARE(m_prompter->asked.size(), 6);
}

void tst_TriggersetDlg::kindsInEnglish()
{
    CaptureTranslator::Load(1);
    // Polled with the event loop running, as the new texts may only arrive once pending events are
    // handled.
    QTRY_COMPARE(m_dlg->windowTitle(), QStringLiteral("Trigger settings"));
    TriggerParam param;
    param.conds << Cond(kSine, CROSS_UP, 1) << Cond(kCounter, CROSS_DOWN, 2);
    m_dlg->fillTriggerSettings(param);
    QCOMPARE(CondTree()->topLevelItem(0)->text(2), QStringLiteral("Rising crossing"));
    QCOMPARE(CondTree()->topLevelItem(1)->text(2), QStringLiteral("Falling crossing"));
    TriggerParam back;
    m_dlg->collectTriggerSettings(back);
    // The collected kind is the number and not the shown text, so the settings do not depend on
    // the language.
    QCOMPARE(back.conds.at(0).oper, int(CROSS_UP));
    QCOMPARE(back.conds.at(1).oper, int(CROSS_DOWN));

    // Back in Chinese, the open dialog shows the kinds in Chinese.
    CaptureTranslator::Load(0);
    // Rows filled in English have to change as well, not only the title and captions.
    QTRY_COMPARE(CondTree()->topLevelItem(0)->text(2), QStringLiteral("正向越限"));
    QCOMPARE(m_dlg->windowTitle(), QStringLiteral("Trigger参数设置"));
}

// The dialog needs a running QApplication, which this macro creates before the first test
// function.
QTEST_MAIN(tst_TriggersetDlg)
#include "tst_triggersetdlg.moc"
