// The RTT data window without a target: series and batches, the generation that keeps stale
// batches out, the table's menu and edits, drops, pages and the names configuration.
#include "capturetranslator.h"
#include "curvetestsupport.h"
#include "dynrttdlg.h"
#include "fakeprompter.h"
#include "rttdelegate.h"
#include "rttshellwindow.h"
#include "rttvarrow.h"
#include "rttvarview.h"
#include "traymessagedlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>

#include <memory>

namespace {

// The engine's variables of the simulated firmware, without a link.
class ScopeVarsWindow : public FakeMainWindow
{
public:
    // Supplies the variables that names such as g_counter resolve to. Without them
    // ResolveDynRttItem() finds nothing and ConfigOf() returns an empty configuration.
    void UpdateVarTabs(QList<VarDef *> &vars) override { AddScopeVars(vars); }
};

// Names that do not resolve are left out silently and repeated names are kept. That differs from
// BuildDynRttConfig(), which takes a repeated name once; repeatedNamesKeepASeriesEach() depends on
// the difference. The order of the names becomes the order in which values are dealt out.
DynRttConfig ConfigOf(const QStringList &names, int div = 1, int crc = 0)
{
    DynRttConfig config;
    config.sampleDiv = div;
    config.crcMode = crc;
    for (const QString &name : names) {
        DynRttItem item;
        if (ResolveDynRttItem(name, &item, nullptr))
            config.AddItem(new DynRttItem(item));
    }
    return config;
}

// A batch that deletes its entries.
struct OwnedBatch
{
    SampleBatch batch;
    // Running in the destructor, the release also happens when a failing QCOMPARE leaves the test
    // early. The struct must not be copied, as both copies would release the same entries.
    ~OwnedBatch() { ClearSampleBatch(batch); }
};

// An unsigned variable of 4 bytes, a signed one of 2 and a float of 4, so that the field list has
// three different kinds. Row and value order in the tests follow this list.
const QStringList kThree = {QStringLiteral("g_counter"), QStringLiteral("g_speed"), QStringLiteral("g_sine")};

} // namespace

// Most tests take the same path: UseDynamicRtt() builds the series, Dispatch() turns raw values
// into a batch marked with the current generation, and OnRttValues() passes that batch to table
// and plot. Keeping the last two steps apart lets a test change the configuration in between.
class tst_FrmRtt : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dispatchDealsValuesOverTheFields();
    void batchOfAnEarlierGenerationIsIgnoredWhole();
    void entriesOfOthersAreNeverTaken();
    void repeatedNamesKeepASeriesEach();
    void rebuildShowsFreshRowsWithSavedSettings();
    void recordViewFollowsTheCurrentRow();
    void clearStatisticsKeepsTheCurrentValue();
    void menuRemovesVariablesInDynamicMode();
    void drops_data();
    void drops();
    void tooManyVariablesAreRefused();
    void unitAndFormulaEdits();
    void optionsAndPages();
    void typeOverrides();
    void applyWhileNotConnectedStoresTheNames();
    void dialogSaveStoresWithoutApplying();
    void englishTexts();

private:
    // Found anew on each call, since every test has its own form.
    RTTVarView *View() const { return m_form->findChild<RTTVarView *>(QStringLiteral("rttView")); }
    QString Cell(int row, int column) const { return View()->GetItemText(row, column); }
    // A batch of values for the window's current series, decoded now.
    void Dispatch(const QList<double> &values, SampleBatch &batch) { m_form->DispatchRttSamples(DoubleValues(values), batch); }

    // Declared in this order so that the form is destroyed first and the window last, should
    // cleanup() not have run; cleanup() resets them in the same sequence.
    std::unique_ptr<ScopeVarsWindow> m_window;
    std::unique_ptr<FakePrompter> m_prompter;
    std::unique_ptr<FrmRTT> m_form;
};

void tst_FrmRtt::init()
{
    // The parameters are global to the process, so changes made by one test would otherwise reach
    // the next.
    g_globalParams = GlobalParams();
    m_window = std::make_unique<ScopeVarsWindow>();
    // The window has to be installed before the reload, which is when its variables become
    // available for resolving names.
    m_window->Install();
    VarHandle::instance()->ReloadVars();
    m_prompter = std::make_unique<FakePrompter>();
    m_form = std::make_unique<FrmRTT>();
    m_form->SetActive(true);
    m_window->rttWindow = m_form.get();
    // A tip can outlive the test that raised it. It is removed so that checks for no current tip
    // speak about the running test alone.
    if (TrayMessageDlg *tip = TrayMessageDlg::Current())
        delete tip;
}

void tst_FrmRtt::cleanup()
{
    // Back to the original language here too, because englishTexts() may stop at a failed check
    // before its own switch.
    CaptureTranslator::Load(0);
    // The window holds a plain pointer to the form, so it is cleared before the form is deleted.
    m_window->rttWindow = nullptr;
    m_form.reset();
    m_prompter.reset();
    m_window.reset();
    // Reloaded with the test window gone, so its variables are not carried on into the next test.
    VarHandle::instance()->ReloadVars();
}

void tst_FrmRtt::dispatchDealsValuesOverTheFields()
{
    m_form->UseDynamicRtt(ConfigOf(kThree));
    QCOMPARE(m_form->ChannelName(), QStringLiteral("rtt_channel1"));
    QCOMPARE(m_form->GetVarNames(), kThree);
    // The fields give type letter and byte size in configuration order: u for the unsigned
    // counter, s for the signed speed, f for the float.
    QCOMPARE(m_form->GetDynRttItems(), (RttDataFields{{"u", 4}, {"s", 2}, {"f", 4}}));
    // The formula is set on the live record before decoding, so the batch already holds converted
    // values.
    m_form->FindVarRow(QStringLiteral("g_counter"))->SetFormula(QStringLiteral("x*2"));

    OwnedBatch owned;
    // Seven values go round three fields: g_counter gets 1, 4 and 7, g_speed 2 and 5, g_sine 3 and
    // 6. The last round is incomplete and its single value is still used. With x*2 the counter's
    // entry reads 2, 8, 14.
    Dispatch({1, 2, 3, 4, 5, 6, 7}, owned.batch);
    QCOMPARE(owned.batch.size(), 3);
    QCOMPARE(ToDoubles(owned.batch.value("g_counter")->values), (QList<double>{2, 8, 14}));
    QCOMPARE(ToDoubles(owned.batch.value("g_speed")->values), (QList<double>{2, 5}));
    QCOMPARE(ToDoubles(owned.batch.value("g_sine")->values), (QList<double>{3, 6}));
    // Each entry carries the generation and the record it was decoded for. The window uses that
    // mark to tell its own current entries from stale or foreign ones.
    for (const QString &name : kThree) {
        const VarSamples *entry = owned.batch.value(name);
        QCOMPARE(entry->generation, m_form->ConfigGeneration());
        QCOMPARE(entry->var, m_form->FindVarRow(name));
    }
    m_form->OnRttValues(owned.batch);
    // The cell shows the last value of the batch, while maximum and minimum cover all three, each
    // after the formula.
    QCOMPARE(Cell(0, VIEW_COL_VALUE), QStringLiteral("14"));
    QCOMPARE(Cell(0, VIEW_COL_MAX), QStringLiteral("14"));
    QCOMPARE(Cell(0, VIEW_COL_MIN), QStringLiteral("2"));
    QCOMPARE(m_form->GetPlot()->FindGraph("g_speed")->PointCount(), 2);
}

// A batch decoded before a configuration change names records that the change deleted: it
// must not reach the table or the plot, whatever the mode.
void tst_FrmRtt::batchOfAnEarlierGenerationIsIgnoredWhole()
{
    m_form->UseDynamicRtt(ConfigOf(kThree));
    OwnedBatch before;
    Dispatch({1, 2, 3}, before.batch);
    const int generation = m_form->ConfigGeneration();
    // The same names again still count as a change: the records are new ones, so the generation
    // must rise even though nothing looks different.
    m_form->UseDynamicRtt(ConfigOf(kThree));
    QVERIFY(m_form->ConfigGeneration() > generation);
    m_form->OnRttValues(before.batch);
    // The new row keeps its starting 0 and the curve has no point, so nothing of the old batch
    // came through.
    QCOMPARE(Cell(0, VIEW_COL_VALUE), QStringLiteral("0"));
    QCOMPARE(m_form->GetPlot()->FindGraph("g_counter")->PointCount(), 0);

    // A batch decoded under the new generation is accepted, which shows that the window only
    // refuses the old one and has not stopped taking data.
    OwnedBatch after;
    Dispatch({4, 5, 6}, after.batch);
    m_form->OnRttValues(after.batch);
    QCOMPARE(Cell(0, VIEW_COL_VALUE), QStringLiteral("4"));

    // Leaving dynamic mode deletes the records as well.
    OwnedBatch late;
    Dispatch({7, 8, 9}, late.batch);
    DynRttApplyResult result;
    // An empty list of names ends dynamic mode, after which there are no series records at all.
    QVERIFY(m_form->ApplyDynamicRttQuiet({}, 1, 0, result));
    QVERIFY(m_form->RttVars().isEmpty());
    m_form->OnRttValues(late.batch);
    // The curve is still in the plot with its one point from the value 4; the 7 of the late batch
    // is not added.
    QCOMPARE(m_form->GetPlot()->FindGraph("g_counter")->PointCount(), 1);
}

// An entry of the analysis's own (generation 0) under a series name is another record's: the
// window neither reads it nor drops the batch for it.
void tst_FrmRtt::entriesOfOthersAreNeverTaken()
{
    m_form->UseDynamicRtt(ConfigOf(kThree));
    OwnedBatch owned;
    Dispatch({1, 2, 3}, owned.batch);
    // Allocated with new because the batch takes the entry over and OwnedBatch deletes it with the
    // rest. Its generation is left at the default.
    auto *foreign = new VarSamples;
    foreign->name = QStringLiteral("g_counter");
    foreign->var = reinterpret_cast<VarDef *>(quintptr(0x10)); // never to be read
    foreign->values = {VarValue::FromDouble(99)};
    InsertSamples(owned.batch, foreign);
    m_form->OnRttValues(owned.batch);
    // Neither 99 nor the 1 decoded for this series shows up, since the foreign entry now stands
    // under the name.
    QCOMPARE(Cell(0, VIEW_COL_VALUE), QStringLiteral("0"));
    // The other series of the same batch are unaffected: g_speed shows its 2 and gets its point in
    // the plot.
    QCOMPARE(Cell(1, VIEW_COL_VALUE), QStringLiteral("2"));
    QCOMPARE(m_form->GetPlot()->FindGraph("g_counter")->PointCount(), 0);
    QCOMPARE(m_form->GetPlot()->FindGraph("g_speed")->PointCount(), 1);
}

// A name given twice is configured once; a configuration that still names two items alike
// (adopted from the target by address) gives the second its series name, and every series its
// own entry.
void tst_FrmRtt::repeatedNamesKeepASeriesEach()
{
    const QStringList twice = {QStringLiteral("g_counter"), QStringLiteral("g_counter"), QStringLiteral("g_speed")};
    // Three names with one repeated give two items.
    QCOMPARE(m_form->BuildDynRttConfig(twice).items.size(), 2);

    // ConfigOf() keeps the repetition, which is how this test gets a configuration with two items
    // of the same name.
    m_form->UseDynamicRtt(ConfigOf(twice));
    QCOMPARE(m_form->RttVars().size(), 3);
    QCOMPARE(m_form->RttVars().at(0)->name, QStringLiteral("g_counter"));
    QCOMPARE(m_form->RttVars().at(1)->name, QStringLiteral("rtt_channel1.data1"));
    QCOMPARE(View()->Model()->rowCount(), 3);
    OwnedBatch owned;
    // Two rounds over three series. If the two g_counter items shared an entry, 1, 2, 4 and 5
    // would end up mixed in it; with separate names one gets 1 and 4, the other 2 and 5.
    Dispatch({1, 2, 3, 4, 5, 6}, owned.batch);
    QCOMPARE(owned.batch.size(), 3);
    QCOMPARE(ToDoubles(owned.batch.value("g_counter")->values), (QList<double>{1, 4}));
    QCOMPARE(ToDoubles(owned.batch.value("rtt_channel1.data1")->values), (QList<double>{2, 5}));
    QCOMPARE(ToDoubles(owned.batch.value("g_speed")->values), (QList<double>{3, 6}));
}

void tst_FrmRtt::rebuildShowsFreshRowsWithSavedSettings()
{
    RttVarRow saved;
    saved.name = QStringLiteral("g_speed");
    saved.unit = QStringLiteral("rpm");
    saved.formula = QStringLiteral("x/10");
    saved.color = QStringLiteral("#123456");
    saved.subPlot = 1;
    m_form->SetVarRows({&saved});
    // Before any channel is shown, the rows taken from a project are what a save writes back.
    QList<RttVarRow *> before;
    // GetVarRows() fills the list with rows that the caller deletes, hence the qDeleteAll() after
    // each use in this test.
    m_form->GetVarRows(before);
    QCOMPARE(before.size(), 1);
    QCOMPARE(before.at(0)->name, saved.name);
    QCOMPARE(before.at(0)->unit, saved.unit);
    QCOMPARE(before.at(0)->color, saved.color);
    QCOMPARE(before.at(0)->subPlot, saved.subPlot);
    qDeleteAll(before);
    m_form->UseDynamicRtt(ConfigOf(kThree));
    QCOMPARE(View()->Model()->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(Cell(row, VIEW_COL_NAME), kThree.at(row));
        QCOMPARE(Cell(row, VIEW_COL_ADDR), QStringLiteral("0x00000000"));
        QCOMPARE(Cell(row, VIEW_COL_INTERVAL), QStringLiteral("0"));
        // The loop relies on the columns from value to average being consecutive, so that each one
        // in between starts at 0.
        for (int column = VIEW_COL_VALUE; column <= VIEW_COL_AVG; ++column)
            QCOMPARE(Cell(row, column), QStringLiteral("0"));
    }
    // Saved settings are matched by name, not by position: g_speed was the only saved row, at
    // index 0, and is now shown in row 1.
    QCOMPARE(Cell(1, VIEW_COL_UNIT), QStringLiteral("rpm"));
    QCOMPARE(Cell(1, VIEW_COL_FORMULA), QStringLiteral("x/10"));
    QCOMPARE(m_form->FindVarRow("g_speed")->Formula(), QStringLiteral("x/10"));

    // With channels shown, the rows to save come from all three series, and the colour and subplot
    // of the saved row must survive the rebuild.
    QList<RttVarRow *> rows;
    m_form->GetVarRows(rows);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(1)->color, QStringLiteral("#123456"));
    QCOMPARE(rows.at(1)->subPlot, 1);
    qDeleteAll(rows);
}

void tst_FrmRtt::recordViewFollowsTheCurrentRow()
{
    m_form->UseDynamicRtt(ConfigOf(kThree));
    auto *history = m_form->findChild<QTextBrowser *>(QStringLiteral("editHis"));
    // The form is never shown here, so isVisible() would be false in either case; isHidden() tells
    // whether the record view itself was switched off.
    QVERIFY(history->isHidden());
    // The current row decides which variable is recorded, so it is set before the menu is opened.
    View()->setCurrentIndex(View()->Model()->index(0, 0));
    m_prompter->AnswerMenu(QStringLiteral("显示记录"));
    View()->OnContextMenu(QPoint(5, 5));
    QVERIFY(!history->isHidden());
    QCOMPARE(m_form->RecordVarName(), QStringLiteral("g_counter"));

    OwnedBatch first;
    // Two rounds give g_counter 1.5 and 4.25. The view adds each value followed by a tab and
    // ignores the other series.
    Dispatch({1.5, 2, 3, 4.25, 5, 6}, first.batch);
    m_form->OnRttValues(first.batch);
    QCOMPARE(history->toPlainText(), QStringLiteral("1.5\t4.25\t"));

    // Selecting another row moves the recording to that variable without going through the menu
    // again.
    View()->setCurrentIndex(View()->Model()->index(2, 0));
    QCOMPARE(m_form->RecordVarName(), QStringLiteral("g_sine"));
    OwnedBatch second;
    // One third is logged with 16 significant digits, and it stands on a line of its own after the
    // earlier text.
    Dispatch({0, 0, 1.0 / 3}, second.batch);
    m_form->OnRttValues(second.batch);
    QCOMPARE(history->toPlainText().split('\n').last(), QStringLiteral("0.3333333333333333\t"));

    // The same menu entry switches the view off again and clears the recorded name.
    m_prompter->AnswerMenu(QStringLiteral("显示记录"));
    View()->OnContextMenu(QPoint(5, 5));
    QVERIFY(history->isHidden());
    QVERIFY(m_form->RecordVarName().isEmpty());
    const QString logged = history->toPlainText();
    OwnedBatch third;
    Dispatch({7, 8, 9}, third.batch);
    // With the recording off, a batch must leave the text as it is, including what was logged
    // before.
    m_form->OnRttValues(third.batch);
    QCOMPARE(history->toPlainText(), logged);
}

void tst_FrmRtt::clearStatisticsKeepsTheCurrentValue()
{
    m_form->UseDynamicRtt(ConfigOf(kThree));
    OwnedBatch owned;
    // g_counter gets 1 and 5, so the average is (1 + 5) / 2 = 3 and the current value 5.
    Dispatch({1, 2, 3, 5, 6, 7}, owned.batch);
    m_form->OnRttValues(owned.batch);
    QCOMPARE(Cell(0, VIEW_COL_AVG), QStringLiteral("3"));
    m_prompter->AnswerMenu(QStringLiteral("清空统计"));
    View()->OnContextMenu(QPoint(5, 5));
    // Cleared statistics are empty cells, not zeros, which could be taken for measured values.
    for (int column : {VIEW_COL_MIN, VIEW_COL_MAX, VIEW_COL_AVG})
        QCOMPARE(Cell(0, column), QString());
    QCOMPARE(Cell(0, VIEW_COL_VALUE), QStringLiteral("5"));
    // The count goes back to 0 along with the cells, so the next average does not include the
    // values from before.
    QCOMPARE(m_form->FindVarRow("g_counter")->count, 0);
}

void tst_FrmRtt::menuRemovesVariablesInDynamicMode()
{
    // Static (no fields): the menu has no remove entry.
    View()->OnContextMenu(QPoint(5, 5));
    QCOMPARE(m_prompter->asked.last().choices, (QStringList{"显示记录", "清空统计"}));

    m_form->UseDynamicRtt(ConfigOf(kThree));
    QCOMPARE(m_form->GetDynRttPages().size(), 1);
    // The click has to fall on g_speed's row, since the removal acts on the variable there.
    const QPoint onRow1 = View()->visualRect(View()->Model()->index(1, 0)).center();
    m_prompter->AnswerMenu(QStringLiteral("移除变量"));
    View()->OnContextMenu(onRow1);
    QCOMPARE(m_prompter->asked.last().choices, (QStringList{"显示记录", "清空统计", "移除变量"}));
    // Not connected: the remaining names are stored for the next connect.
    QCOMPARE(m_form->GetVarNames(), (QStringList{"g_counter", "g_sine"}));
    const DynRttPage page = m_form->GetDynRttPages().first();
    // The page keeps its ten slots and the removed name leaves an empty one behind, so g_sine
    // stays in slot 2. GetVarNames() skips the gap.
    QCOMPARE(page.names.mid(0, 3), (QStringList{"g_counter", "", "g_sine"}));
    QCOMPARE(page.names.size(), 10);
    QVERIFY(TrayMessageDlg::Current());
    QCOMPARE(TrayMessageDlg::Current()->Text(), QStringLiteral("动态RTT配置已保存，启动连接后将自动下发。"));

    // The removal left the window without live series, as it is not connected, so dynamic mode is
    // set up again for the second case.
    m_form->UseDynamicRtt(ConfigOf(kThree));
    // With several rows selected the entry names their number and removes them all, whichever row
    // was clicked.
    View()->selectAll();
    m_prompter->AnswerMenu(QStringLiteral("移除选中的 3 个变量"));
    View()->OnContextMenu(onRow1);
    QVERIFY(m_form->GetVarNames().isEmpty());
}

void tst_FrmRtt::drops_data()
{
    QTest::addColumn<bool>("dynamic");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("messages");
    const QStringList one = {"g_counter"};
    // Names in a drop are separated by a dollar sign; two in a row produce an empty part, which
    // must not become a name.
    QTest::newRow("two names, empty parts dropped") << true << "g_pos$$g_temp" << QStringList{"g_counter", "g_pos", "g_temp"}
                                                    << QStringList();
    // The name already there is reported, but it does not stop g_pos from being added.
    QTest::newRow("one configured already") << true << "g_counter$g_pos" << QStringList{"g_counter", "g_pos"}
                                            << QStringList{"以下变量已存在，未重复添加：\ng_counter"};
    // g_pair is a container without a value of its own; its member g_pair.a can be used as a name,
    // as typeOverrides() does.
    QTest::newRow("unknown and container names dropped silently") << true << "nope$g_pair" << one << QStringList();
    QTest::newRow("a project file is passed on") << true << "file:///tmp/x.orvane" << one << QStringList();
    QTest::newRow("static mode takes no names") << false << "g_pos$g_temp" << QStringList() << QStringList();
}

void tst_FrmRtt::drops()
{
    QFETCH(bool, dynamic);
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QStringList, messages);
    if (dynamic)
        m_form->UseDynamicRtt(ConfigOf({"g_counter"}));
    // Item views receive drops on their viewport, so the text is dropped there and not on the
    // view.
    DropTextOn(View()->viewport(), text);
    QCOMPARE(m_form->GetVarNames(), dynamic ? names : QStringList());
    QCOMPARE(m_prompter->Messages(), messages);
    // The window starts with one name, so more than one means that the drop added something, and
    // then the stored page must show it in the same order.
    if (names.size() > 1) {
        const DynRttPage page = m_form->GetDynRttPages().first();
        QCOMPARE(page.names.mid(0, names.size()), names);
    }
}

void tst_FrmRtt::tooManyVariablesAreRefused()
{
    const QStringList eight = {"g_counter", "g_sine", "g_speed", "g_flag", "g_wave", "g_big", "g_u16", "g_pos"};
    m_form->UseDynamicRtt(ConfigOf(eight));
    QCOMPARE(m_form->GetVarNames(), eight);
    // Eight present plus three new make eleven, one over the limit of ten. The request is refused
    // as a whole, although two of them would still fit.
    m_form->AddRttVariables({"g_temp", "g_volt", "g_mask"});
    QCOMPARE(m_prompter->Messages(), QStringList{"动态RTT最多支持10个变量，当前已有8个，无法再添加3个。"});
    QCOMPARE(m_form->GetVarNames(), eight);
    // The refusal happens before anything is rebuilt, so the running configuration stays in use.
    QVERIFY(m_form->IsDynamicRtt());
}

void tst_FrmRtt::unitAndFormulaEdits()
{
    RttVarRow saved;
    saved.name = QStringLiteral("g_speed");
    // Gives the window a saved row for g_speed, so that the edits below can be checked in the
    // saved settings as well as in the live record.
    m_form->SetVarRows({&saved});
    m_form->UseDynamicRtt(ConfigOf(kThree));
    RTTVarView *view = View();
    view->setCurrentIndex(view->Model()->index(1, VIEW_COL_UNIT));
    auto *delegate = qobject_cast<RTTDelegate *>(view->itemDelegate());
    QVERIFY(delegate);
    QStyleOptionViewItem option;
    // The editor is created by hand, without the view opening one, so the test owns it. It is
    // deleted at the end of the test, before cleanup() deletes the form and the viewport that is
    // its parent.
    std::unique_ptr<QWidget> unit(delegate->createEditor(view->viewport(), option, view->Model()->index(1, VIEW_COL_UNIT)));
    auto *unitEdit = qobject_cast<QLineEdit *>(unit.get());
    QVERIFY(unitEdit);
    unitEdit->setText(QStringLiteral("rpm"));
    // QLineEdit::setText() does not emit editingFinished, so the signal that commits the edit is
    // sent explicitly.
    emit unitEdit->editingFinished();
    // The unit must reach both places: the record in use and the settings that a later rebuild or
    // save reads.
    QCOMPARE(m_form->FindVarRow("g_speed")->unit, QStringLiteral("rpm"));
    QCOMPARE(m_form->FindRowSettings("g_speed")->unit, QStringLiteral("rpm"));

    OwnedBatch owned;
    Dispatch({1, 2, 3}, owned.batch);
    // The batch was never passed to OnRttValues(), so it is the decoding that counts values in the
    // record.
    QCOMPARE(m_form->FindVarRow("g_speed")->count, 1);
    std::unique_ptr<QWidget> formula(delegate->createEditor(view->viewport(), option, view->Model()->index(1, VIEW_COL_FORMULA)));
    auto *formulaEdit = qobject_cast<QLineEdit *>(formula.get());
    QCOMPARE(formulaEdit->placeholderText(), QStringLiteral("例: x*5+10"));
    formulaEdit->setText(QStringLiteral("x*5+10"));
    emit formulaEdit->editingFinished();
    QCOMPARE(m_form->FindVarRow("g_speed")->Formula(), QStringLiteral("x*5+10"));
    // Statistics from the old formula would not fit the new one, so the edit starts the count
    // over.
    QCOMPARE(m_form->FindVarRow("g_speed")->count, 0);
    QCOMPARE(m_form->FindRowSettings("g_speed")->formula, QStringLiteral("x*5+10"));
    OwnedBatch next;
    // The raw value of g_speed is 2, and the new formula gives 2 * 5 + 10 = 20.
    Dispatch({1, 2, 3}, next.batch);
    QCOMPARE(ToDoubles(next.batch.value("g_speed")->values), QList<double>{20});

    // Columns without an editor, and the colour slot without a colour column.
    QVERIFY(!delegate->createEditor(view->viewport(), option, view->Model()->index(1, VIEW_COL_VALUE)));
    view->slotColorSelected(Qt::red);
    QCOMPARE(view->Model()->columnCount(), RTTVarView::COLUMN_COUNT);
}

void tst_FrmRtt::optionsAndPages()
{
    struct Case { int div; int crc; int wantDiv; int wantCrc; };
    // The sample divider is held between 1 and 255: 0 and -5 become 1, 300 becomes 255 and 7
    // stays. A CRC mode of 2 falls back to 0, while 0 and 1 are kept.
    for (const Case &c : {Case{0, 2, 1, 0}, Case{-5, 1, 1, 1}, Case{300, 1, 255, 1}, Case{7, 0, 7, 0}}) {
        m_form->SetDynRttOptions(c.div, c.crc);
        QCOMPARE(m_form->GetDynSampleDiv(), c.wantDiv);
        QCOMPARE(m_form->GetDynCrcMode(), c.wantCrc);
    }
    // The slots cover each reason for a name to be left out: slot 1 is empty, slot 3 is disabled
    // and slot 4 repeats slot 0. That leaves g_counter and g_pos.
    DynRttPage first = DynRttPage::Empty(QStringLiteral("rttPage1"));
    first.names[0] = QStringLiteral("g_counter");
    first.names[2] = QStringLiteral("g_pos");
    first.names[3] = QStringLiteral("g_temp");
    first.names[4] = QStringLiteral("g_counter");
    first.enabled[3] = false;
    first.types[2] = DynRttPage::TYPE_REAL;
    DynRttPage second = DynRttPage::Empty(QStringLiteral("other"));
    second.names[0] = QStringLiteral("g_speed");
    m_form->SetDynRttPages({first, second}, 0);
    QCOMPARE(m_form->GetVarNames(), (QStringList{"g_counter", "g_pos"}));
    // Only the slot with a type set by hand appears here, under its variable's name.
    QCOMPARE(m_form->TypeOverrides(), (QMap<QString, int>{{"g_pos", 2}}));
    m_form->SetDynRttPages({first, second}, 1);
    QCOMPARE(m_form->GetVarNames(), QStringList{"g_speed"});
    // With two pages an index of 5 is out of range and the first page becomes active.
    m_form->SetDynRttPages({first, second}, 5);
    QCOMPARE(m_form->GetActivePage(), 0);
    // An empty list of pages is allowed and gives no names.
    m_form->SetDynRttPages({}, 0);
    QVERIFY(m_form->GetVarNames().isEmpty());
}

void tst_FrmRtt::typeOverrides()
{
    DynRttPage page = DynRttPage::Empty(QStringLiteral("rttPage1"));
    // The list is replaced whole and padded to ten, so that it still lines up with the page's
    // types by index.
    page.names = QStringList{"g_speed", "g_pos", "g_counter", "nope", "", "", "", "", "", ""};
    page.types[0] = DynRttPage::TYPE_REAL;     // 2 bytes: ignored
    page.types[1] = DynRttPage::TYPE_UNSIGNED; // int32 read as unsigned
    page.types[2] = DynRttPage::TYPE_REAL;     // uint32 read as float
    m_form->SetDynRttPages({page}, 0);
    QStringList unusable;
    // Names that cannot be used come back through the second argument and take no item: of four
    // names, three become items and "nope" is reported.
    const DynRttConfig config = m_form->BuildDynRttConfig(m_form->GetVarNames(), &unusable);
    QCOMPARE(unusable, QStringList{"nope"});
    QCOMPARE(config.items.size(), 3);
    // A float needs 4 bytes, so the 2-byte g_speed keeps its own signed kind despite the override.
    QCOMPARE(config.items.at(0)->kind, int(DynRttItem::KIND_SIGNED));
    // An override that fits changes the kind and the display type together; if only one changed,
    // the table would label the values wrongly.
    QCOMPARE(config.items.at(1)->kind, int(DynRttItem::KIND_UNSIGNED));
    QCOMPARE(config.items.at(1)->showType, QStringLiteral("Unsigned"));
    QCOMPARE(config.items.at(2)->kind, int(DynRttItem::KIND_REAL));
    QCOMPARE(config.items.at(2)->showType, QStringLiteral("Real"));

    // Never more than ten items; names past the tenth are not reported.
    const QStringList many = {"g_counter", "g_sine", "g_speed", "g_flag", "g_wave", "g_big", "g_u16",
                              "g_pos", "g_temp", "g_volt", "g_mask", "g_pair.a", "nope"};
    // Still holds "nope" from the first call and would hide what the second one reports.
    unusable.clear();
    // g_volt is the tenth name, so g_mask, g_pair.a and the unknown "nope" are past the end.
    QCOMPARE(m_form->BuildDynRttConfig(many, &unusable).items.size(), DynRttConfig::MAX_ITEMS);
    QVERIFY(unusable.isEmpty());
}

void tst_FrmRtt::applyWhileNotConnectedStoresTheNames()
{
    m_form->UseDynamicRtt(ConfigOf(kThree));
    const int generation = m_form->ConfigGeneration();
    DynRttApplyResult result;
    // The quiet call reports through its result alone, with neither tip nor question. The divider
    // 0 is stored as 1, and "nope" is stored although it does not resolve.
    QVERIFY(m_form->ApplyDynamicRttQuiet({"g_pos", "nope"}, 0, 1, result));
    QCOMPARE(result.outcome, DynRttApplyResult::Saved);
    QVERIFY(!TrayMessageDlg::Current());
    QVERIFY(m_prompter->asked.isEmpty());
    QCOMPARE(m_form->GetVarNames(), (QStringList{"g_pos", "nope"}));
    QCOMPARE(m_form->GetDynSampleDiv(), 1);
    QCOMPARE(m_form->GetDynCrcMode(), 1);
    // Storing while not connected also ends the series shown so far: fields, records and active
    // configuration are empty, and the generation rises so that batches of the old series are
    // refused.
    QVERIFY(!m_form->IsDynamicRtt());
    QVERIFY(m_form->GetDynRttItems().isEmpty());
    QVERIFY(m_form->RttVars().isEmpty());
    QVERIFY(m_form->GetActiveDynRttConfig().items.isEmpty());
    QVERIFY(m_form->ConfigGeneration() > generation);

    // The other entry point stores in the same way but tells the user with a tip.
    QVERIFY(m_form->ApplyDynamicRttConfig({"g_sine"}, 4));
    QVERIFY(TrayMessageDlg::Current());
    QCOMPARE(TrayMessageDlg::Current()->Text(), QStringLiteral("动态RTT配置已保存，启动连接后将自动下发。"));
    QCOMPARE(m_form->GetDynSampleDiv(), 4);
}

void tst_FrmRtt::dialogSaveStoresWithoutApplying()
{
    // Queued before the button slot runs, because the dialog is answered from inside that call.
    m_prompter->AnswerDialog([](QDialog *d) {
        auto *dialog = qobject_cast<DynRttDlg *>(d);
        dialog->CurrentTable()->item(0, DynRttDlg::COL_NAME)->setText(QStringLiteral("g_counter"));
        dialog->findChild<QSpinBox *>(QStringLiteral("spinSampleDiv"))->setValue(3);
        dialog->findChild<QComboBox *>(QStringLiteral("comboCrcMode"))->setCurrentIndex(1);
        // Saving hands the names and options to the window at once. The dialog then ends as
        // rejected, so the values checked below can only have come through the save.
        dialog->on_btnSave_clicked();
        return int(QDialog::Rejected);
    });
    m_form->on_btnDynamicRtt_clicked();
    QCOMPARE(m_form->GetVarNames(), QStringList{"g_counter"});
    QCOMPARE(m_form->GetDynSampleDiv(), 3);
    QCOMPARE(m_form->GetDynCrcMode(), 1);
    QVERIFY(!TrayMessageDlg::Current());

    // The dialog opens on what was stored; accepting applies (stored while not connected).
    m_prompter->AnswerDialog([](QDialog *d) {
        auto *dialog = qobject_cast<DynRttDlg *>(d);
        // If the stored name or divider is missing, the dialog is rejected without an edit and the
        // check for two names below fails.
        if (DynRttDlg::RowName(dialog->CurrentTable(), 0) != QLatin1String("g_counter") || dialog->SampleDiv() != 3)
            return int(QDialog::Rejected);
        dialog->CurrentTable()->item(1, DynRttDlg::COL_NAME)->setText(QStringLiteral("g_speed"));
        dialog->on_btnOK_clicked();
        return dialog->result();
    });
    m_form->on_btnDynamicRtt_clicked();
    QCOMPARE(m_form->GetVarNames(), (QStringList{"g_counter", "g_speed"}));
    // Accepting goes through the apply path and raises the tip, which saving alone did not.
    QVERIFY(TrayMessageDlg::Current());
}

// The window, its table and the dialog switch to English and back; the window keeps its title.
void tst_FrmRtt::englishTexts()
{
    m_form->setWindowTitle(QStringLiteral("RTT数据"));
    auto *dynamic = m_form->findChild<QPushButton *>(QStringLiteral("btnDynamicRtt"));
    auto *refresh = m_form->findChild<QPushButton *>(QStringLiteral("btnRefresh"));
    // Reads the header from the model on each call, so the same lambda serves before and after a
    // language switch.
    const auto header = [this](int column) {
        return View()->model()->headerData(column, Qt::Horizontal).toString();
    };
    CaptureTranslator::Load(1);
    // The language change arrives through events, so the first check after each switch waits, and
    // the others compare directly.
    QTRY_COMPARE(dynamic->text(), QStringLiteral("Dynamic RTT"));
    QCOMPARE(refresh->text(), QStringLiteral("Refresh channel"));
    QCOMPARE(header(VIEW_COL_DESC), QStringLiteral("Description"));
    QCOMPARE(header(VIEW_COL_INTERVAL), QStringLiteral("Refresh (ms)"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("RTT数据"));
    {
        // The scope ends the dialog before the language goes back, so this part covers a dialog
        // opened in English and not one that is retranslated.
        DynRttDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dynamic RTT variables"));
        QCOMPARE(dialog.CurrentTable()->horizontalHeaderItem(DynRttDlg::COL_SIZE)->text(), QStringLiteral("Bytes"));
    }
    CaptureTranslator::Load(0);
    QTRY_COMPARE(dynamic->text(), QStringLiteral("动态RTT"));
    QCOMPARE(header(VIEW_COL_DESC), QStringLiteral("变量描述"));
}

// Supplies main() with a QApplication, which the widgets need before the first form is created.
QTEST_MAIN(tst_FrmRtt)
#include "tst_frmrtt.moc"
