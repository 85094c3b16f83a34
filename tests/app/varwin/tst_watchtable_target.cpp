// The watch table against the simulated target program over the TCP-client link: its rows
// are what the engine reads and show the firmware's values tick by tick; a value written from
// the write dialog, the value editor or the enumeration list lands in the target's RAM and only
// then shows in the cell; a text the variable cannot take, or a write without a connection, is
// reported and never shown as the new value. The enumeration list writes only what the user
// commits; a refresh interval is taken only in the range the engine's timers serve.
#include "enumtable.h"
#include "fakeenginewindow.h"
#include "fakeprompter.h"
#include "globalparams.h"
#include "intervalcases.h"
#include "linkmanager.h"
#include "linktype.h"
#include "simtargetrunner.h"
#include "tablevarview.h"
#include "vardef.h"
#include "varhandle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QTest>
#include <QtEndian>

#include <memory>

namespace {

const QString kSetpoint = QStringLiteral("g_setpoint");
const QString kGain = QStringLiteral("g_gain");
const QString kCounter = QStringLiteral("g_counter");
const QString kMode = QStringLiteral("scratch_mode");
const QString kModeType = QStringLiteral("enum drive_mode");
constexpr int kDefaultSetpoint = 1000;

} // namespace

class tst_WatchTableTarget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rowsFollowTheFirmware();
    void writesLandInTheSimulatedRam();
    void writesWithoutAConnectionAreRefused();
    void enumerationWritesWhatTheUserCommits();
    void onlyRefreshIntervalsAreTaken_data();
    void onlyRefreshIntervalsAreTaken();

private:
    quint32 Address(const QString &name) const;
    QByteArray Ram(const QString &name, int size);
    bool WriteRam(const QString &name, const QByteArray &bytes);
    int Row(const QString &name) const { return m_table->FindRowByKey(name); }
    void WaitBatches(int count)
    {
        const int target = m_window->batches + count;
        QTRY_VERIFY_WITH_TIMEOUT(m_window->batches >= target, 5000);
    }
    // Opens the value editor of the row the way a double click does.
    QWidget *OpenValueEditor(const QString &name);

    std::unique_ptr<CSimTargetRunner> m_target;
    FakeEngineWindow *m_window = nullptr;
    FakePrompter *m_prompter = nullptr;
    TableVarView *m_table = nullptr;
};

void tst_WatchTableTarget::initTestCase()
{
    VarHandle::instance();
    g_enumHandle.insert(kModeType, {{0, QStringLiteral("STOP")}, {1, QStringLiteral("RUN")},
                                    {3, QStringLiteral("FAULT")}});
}

void tst_WatchTableTarget::init()
{
    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.uiInterval = 20;
    g_globalParams.sampleInterval = 10;
    m_target = std::make_unique<CSimTargetRunner>();
    QString error;
    QVERIFY2(m_target->Start({QStringLiteral("--listen"), QStringLiteral("0")}, error), qPrintable(error));
    g_globalParams.remotePort = QString::number(m_target->Port());

    m_prompter = new FakePrompter;
    m_window = new FakeEngineWindow;
    m_window->dropOnFailEvent = true;
    m_window->Install();
    m_table = new TableVarView;
    m_table->resize(1200, 300);
    const quint32 scratch = m_target->Address(QStringLiteral("g_scratch"));
    QVERIFY(scratch != 0);
    m_window->makeVars = [this, scratch](QList<VarDef *> &vars) {
        vars << MakeVar(kSetpoint, m_target->Address(kSetpoint), 4, QStringLiteral("int32_t"))
             << MakeVar(kGain, m_target->Address(kGain), 4, QStringLiteral("float"))
             << MakeVar(kCounter, m_target->Address(kCounter), 4, QStringLiteral("uint32_t"))
             << MakeVar(kMode, scratch, 1, kModeType);
    };
    // The table is what the engine reads, and it shows every batch.
    m_window->collect = [this](QList<VarDef *> &all, QList<VarDef *> &watched) {
        m_table->CollectReadVars(all, watched);
    };
    m_window->onBatch = [this](const SampleBatch &batch) { m_table->UpdateValues(batch); };
    VarHandle::instance()->ReloadVars();
    QCOMPARE(m_table->AddVars({kSetpoint, kGain, kCounter, kMode}), 4);
    QCOMPARE(m_table->GetItemText(Row(kMode), VIEW_COL_SHOWTYPE), QStringLiteral("Enum"));
    m_table->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_table));
}

void tst_WatchTableTarget::cleanup()
{
    m_window->onBatch = nullptr;
    m_window->DoDisConnect();
    m_window->collect = nullptr;
    m_window->makeVars = [](QList<VarDef *> &) {};
    VarHandle::instance()->ReloadVars();
    delete m_table;
    delete m_window;
    delete m_prompter;
    m_target.reset();
    g_globalParams.sampleInterval = 1;
}

quint32 tst_WatchTableTarget::Address(const QString &name) const
{
    return name == kMode ? m_target->Address(QStringLiteral("g_scratch")) : m_target->Address(name);
}

QByteArray tst_WatchTableTarget::Ram(const QString &name, int size)
{
    QByteArray bytes;
    if (!LinkManager::instance()->ReadMem(Address(name), size, bytes))
        return QByteArray();
    return bytes;
}

bool tst_WatchTableTarget::WriteRam(const QString &name, const QByteArray &bytes)
{
    return LinkManager::instance()->WriteMem(Address(name), bytes.size(), bytes);
}

QWidget *tst_WatchTableTarget::OpenValueEditor(const QString &name)
{
    const QModelIndex index = m_table->Model()->index(Row(name), VIEW_COL_VALUE);
    m_table->setCurrentIndex(index);
    m_table->edit(index);
    if (auto *combo = m_table->viewport()->findChild<QComboBox *>(QString(), Qt::FindDirectChildrenOnly))
        return combo;
    return m_table->viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
}

void tst_WatchTableTarget::rowsFollowTheFirmware()
{
    QVERIFY(m_window->DoConnect());
    QTRY_COMPARE_WITH_TIMEOUT(m_table->GetItemText(Row(kSetpoint), VIEW_COL_VALUE),
                              QString::number(kDefaultSetpoint), 5000);
    QTRY_COMPARE(m_table->GetItemText(Row(kGain), VIEW_COL_VALUE), QStringLiteral("1"));
    // The counter moves with the firmware's clock; its minimum stays behind its maximum.
    const quint32 first = m_table->GetItemText(Row(kCounter), VIEW_COL_VALUE).toUInt();
    QTRY_VERIFY(m_table->GetItemText(Row(kCounter), VIEW_COL_VALUE).toUInt() > first + 20);
    QVERIFY(m_table->GetItemText(Row(kCounter), VIEW_COL_MIN).toUInt()
            < m_table->GetItemText(Row(kCounter), VIEW_COL_MAX).toUInt());
    QCOMPARE(m_table->GetItemText(Row(kCounter), VIEW_COL_ADDR),
             VarHandle::instance()->FindViewVar(kCounter)->EffectiveAddrText());
    QVERIFY(m_prompter->asked.isEmpty());
}

void tst_WatchTableTarget::writesLandInTheSimulatedRam()
{
    QVERIFY(m_window->DoConnect());
    QTRY_COMPARE_WITH_TIMEOUT(m_table->GetItemText(Row(kSetpoint), VIEW_COL_VALUE),
                              QString::number(kDefaultSetpoint), 5000);

    // The write dialog, on two selected rows at once.
    m_table->clearSelection();
    for (const QString &name : {kSetpoint, kGain})
        m_table->selectionModel()->select(m_table->Model()->index(Row(name), 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_prompter->AnswerText(QStringLiteral("-300"));
    m_table->slotModiValue();
    QCOMPARE(qFromLittleEndian<qint32>(Ram(kSetpoint, 4).constData()), -300);
    QCOMPARE(qFromLittleEndian<float>(Ram(kGain, 4).constData()), -300.0f);
    QCOMPARE(m_table->GetItemText(Row(kSetpoint), VIEW_COL_VALUE), QStringLiteral("-300"));
    // The batch being decoded may hold samples read before the write; the second one after it
    // holds none.
    WaitBatches(2);
    QCOMPARE(m_table->GetItemText(Row(kSetpoint), VIEW_COL_VALUE), QStringLiteral("-300"));
    QVERIFY(m_prompter->Messages().isEmpty());

    // A text the integer cannot take: reported, the cell keeps the value last shown.
    m_table->clearSelection();
    m_table->selectRow(Row(kSetpoint));
    m_prompter->AnswerText(QStringLiteral("12abc"));
    m_table->slotModiValue();
    QCOMPARE(m_prompter->Messages(), QStringList{QStringLiteral("以下变量写值失败:\ng_setpoint: 不是有效的数值: 12abc")});
    QCOMPARE(qFromLittleEndian<qint32>(Ram(kSetpoint, 4).constData()), -300);
    QCOMPARE(m_table->GetItemText(Row(kSetpoint), VIEW_COL_VALUE), QStringLiteral("-300"));
    WaitBatches(2);
    QCOMPARE(m_table->GetItemText(Row(kSetpoint), VIEW_COL_VALUE), QStringLiteral("-300"));

    // The value editor: Return writes; a refused text leaves the RAM and the cell.
    auto *edit = qobject_cast<QLineEdit *>(OpenValueEditor(kGain));
    QVERIFY(edit);
    QCOMPARE(m_table->EditingRow(), Row(kGain));
    edit->setText(QStringLiteral("2.5"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(qFromLittleEndian<float>(Ram(kGain, 4).constData()), 2.5f);
    QTRY_COMPARE(m_table->GetItemText(Row(kGain), VIEW_COL_VALUE), QStringLiteral("2.5"));
    QTRY_VERIFY(!m_table->viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly));

    edit = qobject_cast<QLineEdit *>(OpenValueEditor(kSetpoint));
    QVERIFY(edit);
    edit->setText(QStringLiteral("abc"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_VERIFY(!m_table->viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly));
    QCOMPARE(qFromLittleEndian<qint32>(Ram(kSetpoint, 4).constData()), -300);
    QCOMPARE(m_table->GetItemText(Row(kSetpoint), VIEW_COL_VALUE), QStringLiteral("-300"));
}

void tst_WatchTableTarget::enumerationWritesWhatTheUserCommits()
{
    QVERIFY(m_window->DoConnect());
    QTRY_COMPARE_WITH_TIMEOUT(m_table->GetItemText(Row(kMode), VIEW_COL_VALUE), QStringLiteral("0:STOP"), 5000);
    const QByteArray stop(1, '\0');
    const QByteArray run(1, '\x01');
    // The list opens on its cell with its entries shown; the user picks one, or closes them
    // and types.
    const auto openList = [this](bool typing) -> QComboBox * {
        QPointer<QComboBox> combo = qobject_cast<QComboBox *>(OpenValueEditor(kMode));
        if (!combo || !QTest::qWaitFor([combo] { return !combo || combo->view()->isVisible(); }) || !combo)
            return nullptr;
        if (typing) {
            // Escape in the entries closes them; the table's window then has the keyboard
            // again, as a desktop hands it back.
            QTest::keyClick(combo->view(), Qt::Key_Escape);
            if (!QTest::qWaitFor([combo] { return !combo || !combo->view()->isVisible(); }) || !combo)
                return nullptr;
            m_table->activateWindow();
            if (!QTest::qWaitFor([this, combo] {
                    return !combo || (QGuiApplication::focusWindow() == m_table->windowHandle()
                                      && QApplication::activeWindow() == m_table);
                }) || !combo)
                return nullptr;
            combo->setFocus();
            if (QApplication::focusWidget() != combo)
                return nullptr;
            combo->lineEdit()->selectAll();
        }
        return combo;
    };
    const auto leaveCell = [this] {
        QTest::mouseClick(m_table->viewport(), Qt::LeftButton, Qt::NoModifier,
                          m_table->visualRect(m_table->Model()->index(Row(kGain), VIEW_COL_ADDR)).center());
    };
    const auto editorGone = [this] {
        return QTest::qWaitFor([this] {
            return !m_table->viewport()->findChild<QComboBox *>(QString(), Qt::FindDirectChildrenOnly);
        });
    };

    // Typed into, key by key: nothing is written until Return, which writes the number.
    QComboBox *combo = openList(true);
    QVERIFY(combo);
    for (char key : {'1', '7'}) {
        QTest::keyClick(combo, key);
        QCOMPARE(Ram(kMode, 1), stop);
    }
    QCOMPARE(combo->currentText(), QStringLiteral("17"));
    QTest::keyClick(combo, Qt::Key_Return);
    QVERIFY(editorGone());
    QCOMPARE(Ram(kMode, 1), QByteArray(1, char(17)));
    QTRY_COMPARE(m_table->GetItemText(Row(kMode), VIEW_COL_VALUE), QStringLiteral("17:"));

    // An entry picked from the list is written at once, and the list closes: nothing more is
    // written.
    combo = openList(false);
    QVERIFY(combo);
    QAbstractItemView *list = combo->view();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(combo->model()->index(combo->findText(QStringLiteral("3:FAULT")), 0)).center());
    QCOMPARE(Ram(kMode, 1), QByteArray(1, '\x03'));
    QVERIFY(WriteRam(kMode, stop));
    QVERIFY(editorGone());
    WaitBatches(2);
    QCOMPARE(Ram(kMode, 1), stop);

    // A typed entry is written when the cell is left.
    combo = openList(true);
    QVERIFY(combo);
    QTest::keyClicks(combo, QStringLiteral("1:RUN"));
    QCOMPARE(Ram(kMode, 1), stop);
    leaveCell();
    QVERIFY(editorGone());
    QCOMPARE(Ram(kMode, 1), run);

    // Neither an entry nor a number: nothing is written, by Return or by leaving the cell;
    // Escape writes nothing either.
    for (const QString &text : {QStringLiteral("x:RUN"), QStringLiteral("RUN"), QStringLiteral("3:STOP")}) {
        for (bool byReturn : {true, false}) {
            combo = openList(true);
            QVERIFY(combo);
            QTest::keyClicks(combo, text);
            if (byReturn)
                QTest::keyClick(combo, Qt::Key_Return);
            else
                leaveCell();
            QVERIFY2(editorGone(), qPrintable(text));
            QCOMPARE(Ram(kMode, 1), run);
        }
    }
    combo = openList(true);
    QVERIFY(combo);
    QTest::keyClick(combo, '3');
    QTest::keyClick(combo, Qt::Key_Escape);
    QVERIFY(editorGone());
    QCOMPARE(Ram(kMode, 1), run);
    QVERIFY(m_prompter->asked.isEmpty());
}

void tst_WatchTableTarget::writesWithoutAConnectionAreRefused()
{
    QVERIFY(m_window->DoConnect());
    QTRY_COMPARE_WITH_TIMEOUT(m_table->GetItemText(Row(kSetpoint), VIEW_COL_VALUE),
                              QString::number(kDefaultSetpoint), 5000);
    QVERIFY(m_window->DoDisConnect());
    QVERIFY(!LinkManager::instance()->IsOpen());

    m_table->selectRow(Row(kSetpoint));
    m_prompter->AnswerText(QStringLiteral("42"));
    m_table->slotModiValue();
    QCOMPARE(m_prompter->Messages(), QStringList{QStringLiteral("连接尚未启动")});
    QCOMPARE(m_table->GetItemText(Row(kSetpoint), VIEW_COL_VALUE), QString::number(kDefaultSetpoint));

    auto *edit = qobject_cast<QLineEdit *>(OpenValueEditor(kSetpoint));
    QVERIFY(edit);
    edit->setText(QStringLiteral("43"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_VERIFY(!m_table->viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly));
    QCOMPARE(m_table->GetItemText(Row(kSetpoint), VIEW_COL_VALUE), QString::number(kDefaultSetpoint));

    // Connected again: the target still holds its set point.
    QVERIFY(m_window->DoConnect());
    QCOMPARE(qFromLittleEndian<qint32>(Ram(kSetpoint, 4).constData()), kDefaultSetpoint);
}

void tst_WatchTableTarget::onlyRefreshIntervalsAreTaken_data()
{
    AddIntervalCases(10);
}

void tst_WatchTableTarget::onlyRefreshIntervalsAreTaken()
{
    CheckIntervalCase(m_table, m_prompter, m_window, m_table->Model()->index(Row(kCounter), VIEW_COL_INTERVAL),
                      m_table->Model()->index(Row(kSetpoint), VIEW_COL_ADDR), kCounter, kSetpoint, 10);
}

QTEST_MAIN(tst_WatchTableTarget)
#include "tst_watchtable_target.moc"
