// The RTT buffer-channel dialog offscreen with the scripted prompter: filling from a buffer
// report, which rows can be edited, reading the rows back, and OK only on rows that came from
// the target.
#include "buffersetdlg.h"
#include "recordertestsupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// Drives a BuffersetDlg through its public calls and slots and checks the cells and buttons it
// leaves behind. init builds a new dialog for each test function, Report makes the data that
// FillBufferChannels shows, and ReadBufferChannels turns the rows back into a RecorderBufferInfo.
// Double clicks get their variable from the fixture's prompter, so an answer has to be queued
// before the click that uses it.
const QString kCounter = QStringLiteral("g_counter");

// Builds a report of count buffers with time base 7. From two buffers on, buffer 1 carries a
// variable and the others have none, so Report(2) can be read back while Report(1) has nothing to
// offer.
RecorderBufferInfo Report(int count)
{
    // mid cuts the list to one size per buffer, for example 1024, 1024 and 512 for a count of 3;
    // the list has five sizes, so count must not exceed 5.
    RecorderBufferInfo info = Buffers(count, QList<quint32>{1024, 1024, 512, 512, 512}.mid(0, count), 7);
    if (count > 1) {
        info.buffers[1].varName = QStringLiteral("g_sine");
        info.buffers[1].addr = 0x20000000;
        info.buffers[1].width = 4;
    }
    return info;
}

} // namespace

class tst_BuffersetDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void formAndStartingRows();
    void fillShowsTheReport();
    void onlyVariableCellsOfOfferedBuffersChoose();
    void readBackLeavesOutRowsWithoutVariable();
    void timeBaseReadBack_data();
    void timeBaseReadBack();
    void okOnlyOnRowsFromTheTarget();

private:
    QTreeWidget *Tree() const { return m_dlg->findChild<QTreeWidget *>(QStringLiteral("treeBuffer")); }
    QLineEdit *TimeBase() const { return m_dlg->findChild<QLineEdit *>(QStringLiteral("editTimeBase")); }
    QPushButton *Ok() const { return m_dlg->findChild<QPushButton *>(QStringLiteral("btnOK")); }

    PromptedFixture m_fx;
    std::unique_ptr<BuffersetDlg> m_dlg;
};

void tst_BuffersetDlg::initTestCase()
{
    m_fx.InitCase();
}

void tst_BuffersetDlg::cleanupTestCase()
{
    m_fx.CleanupCase();
}

void tst_BuffersetDlg::init()
{
    m_fx.Init();
    m_dlg = std::make_unique<BuffersetDlg>();
}

void tst_BuffersetDlg::cleanup()
{
    m_dlg.reset();
    m_fx.Cleanup();
}

void tst_BuffersetDlg::formAndStartingRows()
{
    QCOMPARE(m_dlg->windowTitle(), QStringLiteral("RTT缓存通道设置"));
    QCOMPARE(Tree()->columnCount(), 7);
    QCOMPARE(Tree()->headerItem()->text(6), QStringLiteral("最大缓存数量"));
    QCOMPARE(Tree()->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(Tree()->topLevelItemCount(), 5);
    const QTreeWidgetItem *row = Tree()->topLevelItem(4);
    QCOMPARE(row->text(0), QStringLiteral("4"));
    QCOMPARE(row->text(3), QStringLiteral("null"));
    QCOMPARE(row->text(4), QStringLiteral("0x00000000"));
    // 35 is selectable 1 + editable 2 + enabled 32. The editable flag opens no editor by itself
    // here because the tree has no edit triggers.
    QCOMPARE(int(row->flags()), 35);
    QCOMPARE(TimeBase()->text(), QStringLiteral("1"));
}

void tst_BuffersetDlg::fillShowsTheReport()
{
    RecorderBufferInfo info = Report(3);
    // Width 0 with a name set: the last column is size / width, and this row must show 0 instead
    // of dividing 512 by zero.
    info.buffers[2].width = 0;
    info.buffers[2].varName = QStringLiteral("x");
    m_dlg->FillBufferChannels(info);
    QCOMPARE(TimeBase()->text(), QStringLiteral("7"));
    const QTreeWidgetItem *row = Tree()->topLevelItem(1);
    QCOMPARE(row->text(1), QStringLiteral("1024"));
    QCOMPARE(row->text(2), QStringLiteral("Recorder1"));
    QCOMPARE(row->text(3), QStringLiteral("g_sine"));
    QCOMPARE(row->text(4), QStringLiteral("0x20000000"));
    QCOMPARE(row->text(5), QStringLiteral("4"));
    QCOMPARE(row->text(6), QStringLiteral("256"));
    QCOMPARE(Tree()->topLevelItem(2)->text(6), QStringLiteral("0"));
    // Rows the report does not list go back to their empty texts.
    QCOMPARE(Tree()->topLevelItem(3)->text(3), QStringLiteral("null"));
    QCOMPARE(Tree()->topLevelItem(3)->text(1), QStringLiteral("0"));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(Tree()->topLevelItem(i)->isDisabled(), i >= 3);
}

void tst_BuffersetDlg::onlyVariableCellsOfOfferedBuffersChoose()
{
    m_dlg->FillBufferChannels(Report(2));
    // A disabled row and the other columns open nothing (an unscripted prompt would count).
    m_dlg->onBufferDoubleClicked(Tree()->topLevelItem(2), 3);
    for (int column : {0, 1, 2, 5, 6})
        m_dlg->onBufferDoubleClicked(Tree()->topLevelItem(0), column);
    QCOMPARE(Tree()->topLevelItem(0)->text(3), QString());

    QTreeWidgetItem *row = Tree()->topLevelItem(0);
    AnswerPoint(*m_fx.prompter, kCounter);
    m_dlg->onBufferDoubleClicked(row, 4);
    QCOMPARE(row->text(3), kCounter);
    QCOMPARE(row->text(4), QStringLiteral("0x20000000"));
    QCOMPARE(row->text(5), QStringLiteral("4"));
    QCOMPARE(row->text(6), QStringLiteral("256"));

    // Emptied in the chooser: "null", and the buffer is left out when read back.
    AnswerPoint(*m_fx.prompter, QString());
    m_dlg->onBufferDoubleClicked(row, 3);
    QCOMPARE(row->text(3), QStringLiteral("null"));
    RecorderBufferInfo back;
    QVERIFY(m_dlg->ReadBufferChannels(back));
    // Buffer 1 still has its variable, so the read succeeds and its entry moves to index 0.
    // Entries have to be told apart by channel, not by their position in the list.
    QCOMPARE(back.buffers.size(), 1);
    QCOMPARE(back.buffers.at(0).channel, 1);
}

void tst_BuffersetDlg::readBackLeavesOutRowsWithoutVariable()
{
    m_dlg->FillBufferChannels(Report(2));
    RecorderBufferInfo back;
    QVERIFY(m_dlg->ReadBufferChannels(back));
    // count comes back as 0 although one entry was read; the size of buffers is the number to use.
    QCOMPARE(back.count, 0);
    QCOMPARE(back.timeBase, 7u);
    QCOMPARE(back.buffers.size(), 1);
    const RttChannelDesc &desc = back.buffers.at(0);
    QCOMPARE(desc.channel, 1);
    QCOMPARE(desc.size, 1024u);
    QCOMPARE(desc.name, QStringLiteral("Recorder1"));
    QCOMPARE(desc.varName, QStringLiteral("g_sine"));
    QCOMPARE(desc.addr, 0x20000000u);
    QCOMPARE(desc.width, 4u);

    m_dlg->FillBufferChannels(Report(1));
    // back still holds g_sine from the first read, so this also checks that a failed read empties
    // the list.
    QVERIFY(!m_dlg->ReadBufferChannels(back));
    QVERIFY(back.buffers.isEmpty());

    RttChannelDesc found;
    QVERIFY(BuffersetDlg::FindBufferChannel(Report(2), 1, found));
    QCOMPARE(found.varName, QStringLiteral("g_sine"));
    QVERIFY(!BuffersetDlg::FindBufferChannel(Report(2), 3, found));
}

void tst_BuffersetDlg::timeBaseReadBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("timeBase");
    QTest::newRow("number") << "25" << 25u;
    QTest::newRow("empty") << "" << 0u;
    QTest::newRow("text") << "abc" << 0u;
    QTest::newRow("largest int") << "2147483647" << 2147483647u;
    // 2147483648 would fit the quint32 time base, but the text is accepted only up to the largest
    // int; beyond it the result is 0, as for text that is no number.
    QTest::newRow("above int") << "2147483648" << 0u;
}

void tst_BuffersetDlg::timeBaseReadBack()
{
    QFETCH(QString, text);
    QFETCH(quint32, timeBase);
    m_dlg->FillBufferChannels(Report(2));
    TimeBase()->setText(text);
    RecorderBufferInfo back;
    m_dlg->ReadBufferChannels(back);
    QCOMPARE(back.timeBase, timeBase);
}

// Rows kept from an earlier use are not the target's: after a failed read (or before the first
// fill) OK is disabled and does not accept.
void tst_BuffersetDlg::okOnlyOnRowsFromTheTarget()
{
    QVERIFY(!Ok()->isEnabled());
    // The slot is called directly because a click on a disabled button would not reach it; it has
    // to refuse by itself.
    m_dlg->on_btnOK_clicked();
    QVERIFY(m_dlg->result() != QDialog::Accepted);

    m_dlg->FillBufferChannels(Report(2));
    QVERIFY(Ok()->isEnabled());
    QVERIFY(!m_dlg->IsStale());
    m_dlg->MarkStale();
    QVERIFY(!Ok()->isEnabled());
    m_dlg->on_btnOK_clicked();
    QVERIFY(m_dlg->result() != QDialog::Accepted);

    // A report without buffers gives OK nothing to accept, and the good report after it ends the
    // stale state set above.
    m_dlg->FillBufferChannels(RecorderBufferInfo());
    QVERIFY(!Ok()->isEnabled());
    m_dlg->FillBufferChannels(Report(2));
    m_dlg->on_btnOK_clicked();
    QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
}

// QTEST_MAIN creates the QApplication that widgets need; the .moc include below is required
// because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(tst_BuffersetDlg)
#include "tst_buffersetdlg.moc"
