// The recorder settings dialog offscreen with the scripted prompter: the rows it starts with,
// filling from the settings and the buffer report (also without a target), collecting, the
// point chooser behind a double click and the checks on OK.
#include "recordersetdlg.h"
#include "recordertestsupport.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// Both names resolve to address 0x20000000 with a width of 4 bytes in the checks below, so an
// address check alone cannot tell which variable a row holds; the name column has to be compared
// as well.
const QString kSine = QStringLiteral("g_sine");
const QString kCounter = QStringLiteral("g_counter");

QStringList RowTexts(const QTreeWidgetItem *row)
{
    // Returning the whole row as one list lets a single QCOMPARE check the number of columns,
    // their order and their texts together.
    QStringList texts;
    for (int i = 0; i < row->columnCount(); ++i)
        texts << row->text(i);
    return texts;
}

} // namespace

// A fresh dialog is built for each test, and for each data row, so no test sees edits made by
// another. The tests call the dialog's slots directly instead of sending mouse events, and read
// the results from the widgets or from a second RecorderParam that the dialog fills.
class tst_RecordersetDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void formAndStartingRows();
    void fillEnablesTheReportedBuffers();
    void settingsOpenedWithoutTargetKeepTheirChannels();
    void collectWithoutConditionOrChannels();
    void doubleClickChoosesTheChannelVariable();
    void okChecksTheNumbers_data();
    void okChecksTheNumbers();

private:
    // The widgets are found by object name, and findChild returns null when nothing matches. The
    // callers use the pointer unchecked, so renaming a widget in the form means changing the name
    // here too.
    QTreeWidget *CondTree() const { return m_dlg->findChild<QTreeWidget *>(QStringLiteral("treeCond")); }
    QTreeWidget *RecTree() const { return m_dlg->findChild<QTreeWidget *>(QStringLiteral("treeRec")); }
    QLineEdit *Edit(const char *name) const { return m_dlg->findChild<QLineEdit *>(QLatin1String(name)); }

    // Declared before the dialog, so that it is also destroyed after it.
    PromptedFixture m_fx;
    std::unique_ptr<RecordersetDlg> m_dlg;
};

void tst_RecordersetDlg::initTestCase()
{
    m_fx.InitCase();
}

void tst_RecordersetDlg::cleanupTestCase()
{
    m_fx.CleanupCase();
}

void tst_RecordersetDlg::init()
{
    m_fx.Init();
    // The dialog is created only after the fixture's Init and is destroyed before its Cleanup, so
    // it lives entirely within the fixture's set-up.
    m_dlg = std::make_unique<RecordersetDlg>();
}

void tst_RecordersetDlg::cleanup()
{
    m_dlg.reset();
    m_fx.Cleanup();
}

void tst_RecordersetDlg::formAndStartingRows()
{
    QCOMPARE(m_dlg->windowTitle(), QStringLiteral("Recorder参数设置"));
    QCOMPARE(m_dlg->size(), QSize(885, 499));
    auto *tabs = m_dlg->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->tabText(2), QStringLiteral("记录数据"));
    QCOMPARE(Edit("editTimeBase")->text(), QStringLiteral("1"));
    QCOMPARE(Edit("editPostNum")->text(), QStringLiteral("20"));
    QCOMPARE(RecTree()->columnCount(), 8);
    QCOMPARE(RecTree()->headerItem()->text(5), QStringLiteral("触发前最大数量"));

    QCOMPARE(CondTree()->topLevelItemCount(), 1);
    // The columns are variable, address, crossing kind and threshold. An unset condition is a real
    // row with the text "null", not an empty tree.
    QCOMPARE(RowTexts(CondTree()->topLevelItem(0)),
             (QStringList{QStringLiteral("null"), QStringLiteral("0"), QStringLiteral("null"), QStringLiteral("0")}));
    QCOMPARE(RecTree()->topLevelItemCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const QTreeWidgetItem *row = RecTree()->topLevelItem(i);
        // Column 0 carries the buffer number, which equals the row index. The tests rely on this
        // when they look up channel n with topLevelItem(n).
        QCOMPARE(row->text(0), QString::number(i));
        QCOMPARE(row->text(2), QStringLiteral("null"));
        // No buffer report has been given yet, so no row may be edited.
        QVERIFY(row->isDisabled());
        // The colour is held twice, as text in column 7 and as that cell's background, and the two
        // must agree.
        QCOMPARE(row->background(7).color(), QColor(row->text(7)));
    }
    // Each row its own colour.
    QVERIFY(RecTree()->topLevelItem(0)->text(7) != RecTree()->topLevelItem(1)->text(7));
}

void tst_RecordersetDlg::fillEnablesTheReportedBuffers()
{
    RecorderParam param;
    param.conds << Cond(kSine, CROSS_DOWN, 1e3);
    // Address and width are passed as 0 on purpose: the row must show 0x20000000 and 4, which
    // proves that the dialog looks a known variable up by name.
    param.channels << Channel(1, kCounter, 0, 0, QStringLiteral("#123456"))
                   << Channel(4, kSine, 0x20000000, 4);
    param.timeBase = 3;
    param.postNum = 20;
    // Two buffers are reported, so rows 0 and 1 become enabled. Channel 4 lies outside the report
    // and its row stays disabled.
    m_dlg->fillRecorderSettings(param, Buffers(2, {1024, 4000}));

    QCOMPARE(Edit("editTimeBase")->text(), QStringLiteral("3"));
    // The condition was given no address, so the one shown comes from the lookup. The threshold
    // 1e3 must read "1000", not in exponent form.
    QCOMPARE(RowTexts(CondTree()->topLevelItem(0)),
             (QStringList{kSine, QStringLiteral("0x20000000"), QStringLiteral("反向越限"), QStringLiteral("1000")}));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(RecTree()->topLevelItem(i)->isDisabled(), i >= 2);
    // 4000 bytes of 4-byte values with 20 after the trigger: 980 before it.
    QCOMPARE(RowTexts(RecTree()->topLevelItem(1)),
             (QStringList{QStringLiteral("1"), QStringLiteral("4000"), kCounter, QStringLiteral("0x20000000"),
                          QStringLiteral("4"), QStringLiteral("980"), QStringLiteral("20"), QStringLiteral("#123456")}));
    QCOMPARE(RecTree()->topLevelItem(1)->background(7).color(), QColor(QStringLiteral("#123456")));

    // A changed post-trigger count shows only once a variable is chosen again.
    Edit("editPostNum")->setText(QStringLiteral("50"));
    QCOMPARE(RecTree()->topLevelItem(1)->text(5), QStringLiteral("980"));

    RecorderParam back;
    QVERIFY(m_dlg->collectRecorderSettings(back));
    QCOMPARE(back.conds.size(), 1);
    QCOMPARE(back.conds.at(0).name, kSine);
    QCOMPARE(back.conds.at(0).addr, 0x20000000u);
    QCOMPARE(back.conds.at(0).oper, int(CROSS_DOWN));
    QCOMPARE(back.conds.at(0).thres, 1000.0);
    // The count is collected from the edit field, so it is 50 although the row still shows figures
    // worked out with 20.
    QCOMPARE(back.postNum, 50);
    QCOMPARE(back.timeBase, 3);
    // Rows whose variable is "null" are left out, while the disabled row 4 is still collected. The
    // channels come back in row order, each with its own number.
    QCOMPARE(back.channels.size(), 2);
    QCOMPARE(back.channels.at(0).channel, 1);
    QCOMPARE(back.channels.at(0).addr, 0x20000000u);
    QCOMPARE(back.channels.at(0).width, 4u);
    QCOMPARE(back.channels.at(1).channel, 4);
    QCOMPARE(back.channels.at(1).name, kSine);
}

// Without a target the report is empty: every row is disabled, but the configured channels
// stay in their rows and come back unchanged, a variable the engine does not know with its
// own address and width.
void tst_RecordersetDlg::settingsOpenedWithoutTargetKeepTheirChannels()
{
    RecorderParam param;
    param.conds << Cond(kSine, CROSS_UP, 5);
    param.channels << Channel(2, QStringLiteral("gone"), 0x20001000, 2, QStringLiteral("#00ff00"))
                   << Channel(3, kSine, 0x20000000, 4);
    // A default-constructed report stands for having no target.
    m_dlg->fillRecorderSettings(param, RecorderBufferInfo());
    for (int i = 0; i < 5; ++i)
        QVERIFY(RecTree()->topLevelItem(i)->isDisabled());
    QCOMPARE(RecTree()->topLevelItem(2)->text(2), QStringLiteral("gone"));
    QCOMPARE(RecTree()->topLevelItem(2)->text(1), QStringLiteral("0"));
    // With a buffer size of 0, the plain sum 0 / 2 - 20 would be negative; the row must show 0.
    QCOMPARE(RecTree()->topLevelItem(2)->text(5), QStringLiteral("0"));

    // A double click on a disabled row opens nothing (an unscripted prompt would count).
    m_dlg->onRecDoubleClicked(RecTree()->topLevelItem(2), 2);
    // The slot is called directly, so the slot itself has to refuse a disabled row.
    QCOMPARE(RecTree()->topLevelItem(2)->text(2), QStringLiteral("gone"));

    // Disabled rows must not keep OK from accepting the dialog.
    m_dlg->on_btnOK_clicked();
    QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
    RecorderParam back;
    m_dlg->collectRecorderSettings(back);
    QCOMPARE(back.channels.size(), 2);
    // "gone" must return with address 0x20001000 and width 2, values that no lookup could supply.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(back.channels.at(i).channel, param.channels.at(i).channel);
        QCOMPARE(back.channels.at(i).name, param.channels.at(i).name);
        QCOMPARE(back.channels.at(i).addr, param.channels.at(i).addr);
        QCOMPARE(back.channels.at(i).width, param.channels.at(i).width);
        QCOMPARE(back.channels.at(i).color, param.channels.at(i).color);
    }
}

void tst_RecordersetDlg::collectWithoutConditionOrChannels()
{
    RecorderParam param;
    param.timeBase = 0;
    m_dlg->fillRecorderSettings(param, Buffers(5, {64, 64, 64, 64, 64}));
    RecorderParam back;
    // The output starts with a stale channel, so the empty list below proves that collecting
    // replaces the old contents instead of appending to them.
    back.channels << Channel(0, kSine, 1, 1);
    m_dlg->collectRecorderSettings(back);
    QVERIFY(back.channels.isEmpty());
    // Unlike an unset channel, an unset condition is collected, as one entry named "null" with
    // CROSS_NONE.
    QCOMPARE(back.conds.size(), 1);
    QCOMPARE(back.conds.at(0).name, QStringLiteral("null"));
    QCOMPARE(back.conds.at(0).oper, int(CROSS_NONE));
    QCOMPARE(back.timeBase, 0);
    QCOMPARE(back.postNum, 20);
}

void tst_RecordersetDlg::doubleClickChoosesTheChannelVariable()
{
    m_dlg->fillRecorderSettings(RecorderParam(), Buffers(2, {1024, 1000}));
    QTreeWidgetItem *row = RecTree()->topLevelItem(1);
    // The answer is scripted before the call, because the slot opens the chooser and returns only
    // once it has been answered.
    AnswerPoint(*m_fx.prompter, kCounter);
    m_dlg->onRecDoubleClicked(row, 0);
    QCOMPARE(row->text(2), kCounter);
    QCOMPARE(row->text(3), QStringLiteral("0x20000000"));
    QCOMPARE(row->text(4), QStringLiteral("4"));
    // 1000 bytes / 4 bytes per value = 250 values, less the 20 after the trigger leaves 230 before
    // it.
    QCOMPARE(row->text(5), QStringLiteral("230"));
    QCOMPARE(row->text(6), QStringLiteral("20"));

    // Cancelled: nothing changes; the colour column opens the colour dialog.
    m_fx.prompter->AnswerCancel();
    // The row already holds a variable, so this shows that cancelling keeps the earlier choice and
    // does not reset it to "null".
    m_dlg->onRecDoubleClicked(row, 2);
    QCOMPARE(row->text(2), kCounter);
    m_fx.prompter->AnswerColor(QColor(QStringLiteral("#abcdef")));
    // The column decides which dialog opens: 7 asks for a colour, while 0 and 2 ask for a
    // variable.
    m_dlg->onRecDoubleClicked(row, 7);
    QCOMPARE(row->text(7), QStringLiteral("#abcdef"));

    // The condition's variable and its address.
    AnswerPoint(*m_fx.prompter, kSine);
    m_dlg->onCondDoubleClicked(CondTree()->topLevelItem(0), 0);
    QCOMPARE(CondTree()->topLevelItem(0)->text(0), kSine);
    QCOMPARE(CondTree()->topLevelItem(0)->text(1), QStringLiteral("0x20000000"));
}

void tst_RecordersetDlg::okChecksTheNumbers_data()
{
    // QFETCH finds these columns by name and type, so both must match the test function below.
    QTest::addColumn<QString>("timeBase");
    QTest::addColumn<QString>("postNum");
    QTest::addColumn<QString>("oper");
    QTest::addColumn<QString>("thres");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("defaults") << "1" << "20" << "正向越限" << "0" << true;
    // Zero is the lowest accepted value for both the time base and the count, and the threshold
    // may be a fraction.
    QTest::newRow("time base 0") << "0" << "0" << "正向越限" << "1.5" << true;
    QTest::newRow("time base text") << "x" << "20" << "正向越限" << "0" << false;
    QTest::newRow("negative count") << "1" << "-1" << "正向越限" << "0" << false;
    // Here the condition names a variable, so a crossing kind of "null" is refused.
    QTest::newRow("no crossing kind") << "1" << "20" << "null" << "0" << false;
    QTest::newRow("threshold text") << "1" << "20" << "反向越限" << "abc" << false;
}

void tst_RecordersetDlg::okChecksTheNumbers()
{
    QFETCH(QString, timeBase);
    QFETCH(QString, postNum);
    QFETCH(QString, oper);
    QFETCH(QString, thres);
    QFETCH(bool, accepted);
    Edit("editTimeBase")->setText(timeBase);
    Edit("editPostNum")->setText(postNum);
    QTreeWidgetItem *cond = CondTree()->topLevelItem(0);
    // The address in column 1 is not set here, so the accepted rows also show that OK does not
    // depend on it.
    cond->setText(0, kSine);
    cond->setText(2, oper);
    cond->setText(3, thres);
    m_dlg->on_btnOK_clicked();
    // A new QDialog has the result 0, which is Rejected, so a refused OK leaves it different from
    // Accepted.
    QCOMPARE(m_dlg->result() == QDialog::Accepted, accepted);
    // Each refused data row contains one bad value and must raise exactly one message; an accepted
    // one raises none.
    QCOMPARE(m_fx.prompter->Messages().size(), accepted ? 0 : 1);
}

// Creates the QApplication that widgets need and runs the test slots. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_RecordersetDlg)
#include "tst_recordersetdlg.moc"
