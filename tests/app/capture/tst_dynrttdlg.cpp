// The dynamic-RTT configuration dialog: pages and their names, rows filled from the engine's
// variables, the type list, and the checks of OK.
#include "dynrttdlg.h"
#include "dynrttnameeditor.h"
#include "dynrtttypedelegate.h"
#include "fakeprompter.h"
#include "rttshellwindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

// The simulated firmware's variables and five more doubles, without a link.
class DialogVarsWindow : public FakeMainWindow
{
public:
    // The five doubles sit 8 bytes apart from 0x20008000, so d4 lands at 0x20008020. Together they
    // take 5 * 8 = 40 bytes, exactly the limit that okChecks probes.
    void UpdateVarTabs(QList<VarDef *> &vars) override
    {
        AddScopeVars(vars);
        for (int i = 0; i < 5; ++i)
            vars << MakeVar(QStringLiteral("d%1").arg(i), 0x20008000 + quint32(i) * 8, 8, QStringLiteral("double"));
    }
};

QStringList TabTitles(const DynRttDlg &dialog)
{
    QStringList titles;
    for (int i = 0; i < dialog.Tabs()->count(); ++i)
        titles << dialog.Tabs()->tabText(i);
    return titles;
}

} // namespace

// The variable list is loaded once for the whole run, while init and cleanup give every test
// function and every data row its own prompter and dialog. Tests call the dialog's slots directly
// and read the outcome from the table, the tab titles, result() and what the prompter recorded, so
// only the last test needs a visible window.
class tst_DynRttDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pagesAreNamedAndKept();
    void typedNameFillsTheRow();
    void typeListFollowsTheSize_data();
    void typeListFollowsTheSize();
    void pagesRoundTrip();
    void okChecks_data();
    void okChecks();
    void emptyListAsksFirst();
    void tabMovesToTheNextRow();

private:
    // Setting the item's text emits the table's itemChanged signal just as a committed edit does,
    // so no editor has to be opened. The name item must already exist in that row, since the
    // pointer is not checked.
    void Type(int row, const QString &name)
    {
        m_dialog->CurrentTable()->item(row, DynRttDlg::COL_NAME)->setText(name);
    }
    // A missing item and an item with empty text both read as an empty string, so a comparison
    // with QString() accepts either.
    QString Cell(int row, int column) const
    {
        const QTableWidgetItem *item = m_dialog->CurrentTable()->item(row, column);
        return item ? item->text() : QString();
    }

    DialogVarsWindow m_window;
    // Declared before the dialog so that, even without cleanup, the dialog is destroyed first.
    std::unique_ptr<FakePrompter> m_prompter;
    std::unique_ptr<DynRttDlg> m_dialog;
};

// The window is installed before the reload because the names typed in the tests must resolve
// against the list it supplies.
void tst_DynRttDlg::initTestCase()
{
    m_window.Install();
    VarHandle::instance()->ReloadVars();
}

// The global pointer is cleared while m_window is still alive, and the second reload then runs
// with no main window set.
void tst_DynRttDlg::cleanupTestCase()
{
    g_mainWindow = nullptr;
    VarHandle::instance()->ReloadVars();
}

// A new prompter per test keeps queued answers and recorded messages from leaking into the next
// one.
void tst_DynRttDlg::init()
{
    m_prompter = std::make_unique<FakePrompter>();
    m_dialog = std::make_unique<DynRttDlg>();
}

void tst_DynRttDlg::cleanup()
{
    m_dialog.reset();
    m_prompter.reset();
}

void tst_DynRttDlg::pagesAreNamedAndKept()
{
    QCOMPARE(TabTitles(*m_dialog), QStringList{"rttPage1"});
    QCOMPARE(m_dialog->CurrentTable()->rowCount(), 10);
    QCOMPARE(m_dialog->CurrentTable()->columnCount(), 5);
    m_dialog->onBtnAddTabClicked();
    QCOMPARE(TabTitles(*m_dialog), (QStringList{"rttPage1", "rttPage2"}));
    QCOMPARE(m_dialog->CurrentPageIndex(), 1);
    // With rttPage1 closed, only rttPage2 is left. The next page must be rttPage3: the name still
    // in use is skipped and the freed rttPage1 is not taken again.
    m_dialog->onTabCloseRequested(0);
    m_dialog->onBtnAddTabClicked();
    QCOMPARE(TabTitles(*m_dialog), (QStringList{"rttPage2", "rttPage3"}));
    // The second close hits the last remaining page, which has to stay.
    m_dialog->onTabCloseRequested(1);
    m_dialog->onTabCloseRequested(0);
    QCOMPARE(TabTitles(*m_dialog), QStringList{"rttPage2"});

    // The first answer is trimmed to "motor"; the second is blank after trimming and must leave
    // that title alone.
    m_prompter->AnswerText(QStringLiteral("  motor  "));
    m_dialog->onTabBarDoubleClicked(0);
    m_prompter->AnswerText(QStringLiteral("   "));
    m_dialog->onTabBarDoubleClicked(0);
    QCOMPARE(TabTitles(*m_dialog), QStringList{"motor"});
    // Index -1 stands for a click beside the tabs, so adding a page is the only choice offered.
    // Since the rename freed the name rttPage2, the new page gets it.
    m_prompter->AnswerMenu(QStringLiteral("添加标签页"));
    m_dialog->ShowTabMenu(-1, QPoint());
    QCOMPARE(m_prompter->asked.last().choices, QStringList{"添加标签页"});
    QCOMPARE(TabTitles(*m_dialog), (QStringList{"motor", "rttPage2"}));
}

void tst_DynRttDlg::typedNameFillsTheRow()
{
    Type(0, QStringLiteral("  g_speed "));
    QCOMPARE(Cell(0, DynRttDlg::COL_NAME), QStringLiteral("g_speed"));
    // The address is padded to eight hex digits and upper-cased as a whole, which also turns the
    // prefix into "0X"; the replace restores it. For example, 0x2000abcd becomes 0X2000ABCD and
    // then 0x2000ABCD.
    QCOMPARE(Cell(0, DynRttDlg::COL_ADDR), QStringLiteral("0x%1").arg(CSimScopeFirmware::Addr("g_speed"), 8, 16, QLatin1Char('0')).toUpper().replace("0X", "0x"));
    QCOMPARE(Cell(0, DynRttDlg::COL_TYPE), QStringLiteral("Signed"));
    QCOMPARE(Cell(0, DynRttDlg::COL_SIZE), QStringLiteral("2"));
    QCOMPARE(m_dialog->CurrentTable()->item(0, DynRttDlg::COL_ENABLED)->checkState(), Qt::Checked);

    // An unknown name stays in its cell, but the row gets no address or size and is unchecked.
    // Nothing is asked at this point; the complaint comes only with OK.
    Type(1, QStringLiteral("g_spede"));
    QCOMPARE(Cell(1, DynRttDlg::COL_NAME), QStringLiteral("g_spede"));
    QCOMPARE(Cell(1, DynRttDlg::COL_ADDR), QString());
    QCOMPARE(Cell(1, DynRttDlg::COL_SIZE), QString());
    QCOMPARE(m_dialog->CurrentTable()->item(1, DynRttDlg::COL_ENABLED)->checkState(), Qt::Unchecked);
    QVERIFY(m_prompter->asked.isEmpty());

    m_dialog->CurrentTable()->setCurrentCell(0, 0);
    m_dialog->on_btnClear_clicked();
    QCOMPARE(Cell(0, DynRttDlg::COL_NAME), QString());
    QCOMPARE(Cell(0, DynRttDlg::COL_TYPE), QString());
}

void tst_DynRttDlg::typeListFollowsTheSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("types");
    QTest::newRow("2 bytes") << "g_speed" << QStringList{"Unsigned", "Signed"};
    QTest::newRow("4 bytes") << "g_pos" << QStringList{"Unsigned", "Signed", "Real"};
    QTest::newRow("8 bytes") << "g_big" << QStringList{"Unsigned", "Signed", "Real"};
    QTest::newRow("1 byte") << "g_flag" << QStringList{"Unsigned", "Signed"};
}

void tst_DynRttDlg::typeListFollowsTheSize()
{
    QFETCH(QString, name);
    QFETCH(QStringList, types);
    Type(0, name);
    QTableWidget *table = m_dialog->CurrentTable();
    DynRttTypeDelegate delegate;
    const QModelIndex cell = table->model()->index(0, DynRttDlg::COL_TYPE);
    // The delegate is called without the view's editing machinery. The unique_ptr deletes the
    // editor before the viewport that is its parent goes away.
    std::unique_ptr<QWidget> editor(delegate.createEditor(table->viewport(), QStyleOptionViewItem(), cell));
    auto *combo = qobject_cast<QComboBox *>(editor.get());
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i)
        offered << combo->itemText(i);
    QCOMPARE(offered, types);
    // Entry 0 is Unsigned in all four data rows, so one expected type fits them all after the
    // write back to the model.
    combo->setCurrentIndex(0);
    delegate.setModelData(combo, table->model(), cell);
    QCOMPARE(DynRttDlg::RowType(table, 0), int(DynRttPage::TYPE_UNSIGNED));
}

void tst_DynRttDlg::pagesRoundTrip()
{
    DynRttPage first = DynRttPage::Empty(QStringLiteral("main"));
    first.names[0] = QStringLiteral("g_counter");
    first.names[3] = QStringLiteral("g_pos");
    first.names[4] = QStringLiteral("nope");
    first.enabled[3] = false;
    first.types[3] = DynRttPage::TYPE_REAL;
    // This page has no title and a single name. It must come back titled by its position,
    // rttPage2, and filled up to 10 rows.
    DynRttPage second;
    second.names = QStringList{"g_sine"};
    m_dialog->SetPages({first, second}, 1);
    m_dialog->SetSampleDiv(9);
    m_dialog->SetCheckMode(1);
    QCOMPARE(TabTitles(*m_dialog), (QStringList{"main", "rttPage2"}));
    QCOMPARE(m_dialog->CurrentPageIndex(), 1);
    QCOMPARE(m_dialog->SampleDiv(), 9);
    QCOMPARE(m_dialog->CheckMode(), 1);
    const DynRttPages pages = m_dialog->GetPages();
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages.at(0).names, first.names);
    QCOMPARE(pages.at(0).types, first.types);
    QCOMPARE(pages.at(0).enabled.at(3), false);
    // Loading keeps the stored flag even though "nope" does not resolve, whereas typing an unknown
    // name unchecks the row.
    QCOMPARE(pages.at(0).enabled.at(4), true);
    QCOMPARE(pages.at(1).names.first(), QStringLiteral("g_sine"));
    QCOMPARE(pages.at(1).enabled.first(), true);
    QCOMPARE(pages.at(1).names.size(), 10);

    // An empty list still yields one default page, and the index 3, which matches no page, does no
    // harm.
    m_dialog->SetPages({}, 3);
    QCOMPARE(TabTitles(*m_dialog), QStringList{"rttPage1"});
    m_dialog->SetSampleDiv(1000);
    QCOMPARE(m_dialog->SampleDiv(), DynRttDlg::MAX_SAMPLE_DIV);
}

// A realRow of -1 leaves the types alone, and an empty message means OK must accept. In the last
// row d0 appears twice: counted once the sum is 40 bytes and passes, counted twice it would be 48.
void tst_DynRttDlg::okChecks_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("realRow");
    QTest::addColumn<QString>("message");
    QTest::newRow("five 8-byte variables: 40 bytes") << QStringList{"d0", "d1", "d2", "d3", "d4"} << -1 << QString();
    QTest::newRow("one byte more: 41") << QStringList{"d0", "d1", "d2", "d3", "d4", "g_flag"} << -1
                                       << "动态RTT变量总字节数(41)超过下位机一帧最大值(40字节)，请减少变量数量或使用更小的数据类型。";
    QTest::newRow("a name that does not resolve") << QStringList{"g_counter", "nope"} << -1
                                                  << "变量未找到或不是动态RTT支持的基础类型：nope";
    QTest::newRow("Real on 2 bytes") << QStringList{"g_counter", "g_speed"} << 1
                                     << "变量 \"g_speed\" 的字节数为 2，Real 类型只支持 4 或 8 字节变量。";
    QTest::newRow("duplicates count once") << QStringList{"d0", "d0", "d1", "d2", "d3", "d4"} << -1 << QString();
}

void tst_DynRttDlg::okChecks()
{
    QFETCH(QStringList, names);
    QFETCH(int, realRow);
    QFETCH(QString, message);
    DynRttPage page = DynRttPage::Empty(QStringLiteral("rttPage1"));
    for (int i = 0; i < names.size(); ++i)
        page.names[i] = names.at(i);
    if (realRow >= 0)
        page.types[realRow] = DynRttPage::TYPE_REAL;
    // Names on another page are not checked.
    DynRttPage other = DynRttPage::Empty(QStringLiteral("other"));
    other.names[0] = QStringLiteral("nope2");
    m_dialog->SetPages({other, page}, 1);
    // OK passes over unchecked rows, so the unresolved name is checked explicitly to make sure it
    // is examined.
    if (names.contains("nope"))
        m_dialog->CurrentTable()->item(names.indexOf("nope"), DynRttDlg::COL_ENABLED)->setCheckState(Qt::Checked);
    m_dialog->on_btnOK_clicked();
    // A QDialog that was never finished reports Rejected, so this value also covers a dialog that
    // OK left open.
    QCOMPARE(m_dialog->result(), message.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(m_prompter->Messages(), message.isEmpty() ? QStringList() : QStringList{message});
}

// The row has a valid name but is unchecked, so the list counts as empty. No leaves the result at
// Rejected, and the same dialog can then be accepted with Yes.
void tst_DynRttDlg::emptyListAsksFirst()
{
    Type(0, QStringLiteral("g_counter"));
    m_dialog->CurrentTable()->item(0, DynRttDlg::COL_ENABLED)->setCheckState(Qt::Unchecked);
    m_prompter->AnswerButton(QMessageBox::No);
    m_dialog->on_btnOK_clicked();
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    QCOMPARE(m_prompter->Messages(), QStringList{"动态RTT变量列表为空，是否确认清空？"});
    m_prompter->AnswerButton(QMessageBox::Yes);
    m_dialog->on_btnOK_clicked();
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
}

void tst_DynRttDlg::tabMovesToTheNextRow()
{
    QTableWidget *table = m_dialog->CurrentTable();
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    // Shown: the first empty row's name cell is being edited.
    QTRY_VERIFY(table->findChild<DynRttNameEditor *>());
    QCOMPARE(table->currentRow(), 0);
    auto *editor = table->findChild<DynRttNameEditor *>();
    QCOMPARE(editor->LineEdit(), editor->focusProxy());
    QTest::keyClicks(editor->LineEdit(), QStringLiteral("g_counter"));
    QTest::keyClick(editor->LineEdit(), Qt::Key_Tab);
    // The move to the next row may finish only after more events have run, hence the retrying
    // checks.
    QTRY_COMPARE(table->currentRow(), 1);
    QTRY_COMPARE(table->currentColumn(), int(DynRttDlg::COL_NAME));
    // The old editor may already be deleted here, so its pointer is only compared, never
    // dereferenced.
    QTRY_VERIFY(table->findChild<DynRttNameEditor *>() != nullptr
                && table->findChild<DynRttNameEditor *>() != editor);
    // A size in row 0 shows that Tab committed the typed name before moving on.
    QCOMPARE(Cell(0, DynRttDlg::COL_SIZE), QStringLiteral("4"));
    m_dialog->hide();
}

QTEST_MAIN(tst_DynRttDlg)
#include "tst_dynrttdlg.moc"
