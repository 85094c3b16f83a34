// The value window against the simulated target program over the TCP-client link, with its
// variables as the debug-information reader gives them: a firmware compiled here describes the
// simulated RAM (the motor structure, the counter, the scratch area as a structure with a
// 100-element array), the model-file form loads it and every record is moved onto the
// simulated target's address. The member rows follow the firmware, an array stops at the
// reader's 64 elements, the history lists the samples, the write dialog reaches a member in
// RAM and reports what fails, and batches that were on their way while the engine reloaded its
// variable set are never shown. An enumeration list writes only once the user commits; a
// refresh interval is taken only in the range the engine's timers serve.
#include "fakeenginewindow.h"
#include "fakeprompter.h"
#include "frmvarmap.h"
#include "intervalcases.h"
#include "frmvarview.h"
#include "globalparams.h"
#include "linkmanager.h"
#include "linktype.h"
#include "qcustomevent.h"
#include "simtargetrunner.h"
#include "symreader.h"
#include "treevarview.h"
#include "vardef.h"
#include "varhandle.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

namespace {

const QString kMotor = QStringLiteral("g_motor");
const QString kCounter = QStringLiteral("g_counter");
const QString kScratch = QStringLiteral("g_scratch");
constexpr int kSetpoint = 1000;

QString Cell(const TreeVarView &tree, const QString &name, int column)
{
    return tree.GetCellText(tree.FindRowItem(name), column);
}

// Catches the batches on their way to the main window and, while armed, reloads the engine's
// variable set before each one arrives; the value window is then handed the batch as the main
// window would, had it not checked it.
class ReloadBeforeBatch : public QObject
{
public:
    FrmVarView *form = nullptr;
    int armed = 0;
    int reloaded = 0;
    int shownCells = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (int(event->type()) != EVENT_ANA_DONE || armed == 0)
            return false;
        --armed;
        auto *batch = static_cast<SampleBatch *>(static_cast<QCustomEvent *>(event)->data());
        QEvent reload{QEvent::Type(EVENT_VAR_SET_CHANGE)};
        QCoreApplication::sendEvent(VarHandle::instance(), &reload);
        ++reloaded;
        form->ClearValues();
        form->Tree()->ClearStats();
        const int lines = form->HistoryLines().size();
        QStandardItemModel *model = form->Tree()->Model();
        const auto counter = connect(model, &QAbstractItemModel::dataChanged, this, [this] { ++shownCells; });
        form->UpdateValues(*batch);
        disconnect(counter);
        if (form->HistoryLines().size() != lines)
            ++shownCells;
        return false;
    }
};

} // namespace

class tst_WatchTreeTarget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void membersFollowTheFirmware();
    void arrayMembersStopAt64AndWritesLandInRam();
    void batchesOfAnEarlierVariableSetAreNotShown();
    void enumerationWritesOnlyWhenCommitted();
    void onlyRefreshIntervalsAreTaken_data();
    void onlyRefreshIntervalsAreTaken();

private:
    QByteArray Ram(const QString &name, int offset, int size);
    void WaitBatches(int count)
    {
        const int target = m_window->batches + count;
        QTRY_VERIFY_WITH_TIMEOUT(m_window->batches >= target, 5000);
    }

    QTemporaryDir m_dir;
    QString m_elf;
    std::unique_ptr<CSimTargetRunner> m_target;
    std::unique_ptr<FakePrompter> m_prompter;
    std::unique_ptr<FakeEngineWindow> m_window;
    std::unique_ptr<FrmVarMap> m_source;
    std::unique_ptr<FrmVarView> m_form;
    TreeVarView *m_tree = nullptr;
};

void tst_WatchTreeTarget::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("gcc")).isEmpty())
        QSKIP("gcc is not installed");
    m_elf = m_dir.filePath(QStringLiteral("watchtree_fw.elf"));
    QProcess gcc;
    gcc.setProcessChannelMode(QProcess::MergedChannels);
    gcc.start(QStringLiteral("gcc"), {QStringLiteral("-g"), QStringLiteral("-O0"), QStringLiteral("-no-pie"),
                                      QStringLiteral("-fno-pie"),
                                      QStringLiteral(VARWIN_FIXTURES) + QStringLiteral("/watchtree_fw.c"),
                                      QStringLiteral("-o"), m_elf});
    QVERIFY2(gcc.waitForFinished(120000) && gcc.exitStatus() == QProcess::NormalExit && gcc.exitCode() == 0,
             gcc.readAll().constData());
    VarHandle::instance();
}

void tst_WatchTreeTarget::init()
{
    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.uiInterval = 20;
    g_globalParams.sampleInterval = 10;
    m_target = std::make_unique<CSimTargetRunner>();
    QString error;
    QVERIFY2(m_target->Start({QStringLiteral("--listen"), QStringLiteral("0")}, error), qPrintable(error));
    g_globalParams.remotePort = QString::number(m_target->Port());

    m_prompter = std::make_unique<FakePrompter>();
    m_window = std::make_unique<FakeEngineWindow>();
    m_window->dropOnFailEvent = true;
    m_window->Install();
    m_source = std::make_unique<FrmVarMap>();
    m_form = std::make_unique<FrmVarView>();
    m_tree = m_form->Tree();
    // The reader's records, each top-level variable and its members moved by the distance
    // between the compiled and the simulated address.
    m_window->makeVars = [this](QList<VarDef *> &vars) {
        const int first = vars.size();
        m_source->CollectVars(vars);
        QHash<QString, qint64> shift;
        for (int i = first; i < vars.size(); ++i) {
            const quint32 target = m_target->Address(vars.at(i)->name);
            if (target != 0 && !vars.at(i)->name.contains(QLatin1Char('.')))
                shift.insert(vars.at(i)->name, qint64(target) - qint64(vars.at(i)->addr));
        }
        for (int i = first; i < vars.size(); ++i) {
            VarDef *var = vars.at(i);
            const QString top = var->name.section(QLatin1Char('.'), 0, 0);
            var->addr = quint32(qint64(var->addr) + shift.value(top));
        }
    };
    m_window->collect = [this](QList<VarDef *> &all, QList<VarDef *> &watched) {
        m_form->CollectReadVars(all, watched);
    };
    m_window->onBatch = [this](const SampleBatch &batch) { m_form->UpdateValues(batch); };
    m_source->slotMapFileSelected(m_elf, false, true);
    QCOMPARE(m_source->LastError(), QString());
    m_form->AddVars({kMotor, kCounter, kScratch});
    QCOMPARE(m_tree->TopLevelCount(), 3);
    m_form->resize(1200, 800);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void tst_WatchTreeTarget::cleanup()
{
    if (m_window) {
        m_window->onBatch = nullptr;
        m_window->DoDisConnect();
        m_window->collect = nullptr;
        m_window->makeVars = [](QList<VarDef *> &) {};
        VarHandle::instance()->ReloadVars();
    }
    m_form.reset();
    m_source.reset();
    m_window.reset();
    if (m_prompter)
        QCOMPARE(m_prompter->unscripted, 0);
    m_prompter.reset();
    m_target.reset();
    g_globalParams.sampleInterval = 1;
}

QByteArray tst_WatchTreeTarget::Ram(const QString &name, int offset, int size)
{
    QByteArray bytes;
    if (!LinkManager::instance()->ReadMem(m_target->Address(name) + quint32(offset), size, bytes))
        return QByteArray();
    return bytes;
}

void tst_WatchTreeTarget::membersFollowTheFirmware()
{
    QCOMPARE(m_tree->GetCellText(m_tree->FindRowItem(kMotor)->child(1), VIEW_COL_DESC), QStringLiteral("current"));
    QVERIFY(m_window->DoConnect());
    // The drive ramps to its set point; current and temperature follow its speed.
    QTRY_COMPARE_WITH_TIMEOUT(Cell(*m_tree, QStringLiteral("g_motor.speed"), VIEW_COL_VALUE),
                              QString::number(kSetpoint), 10000);
    QTRY_COMPARE(Cell(*m_tree, QStringLiteral("g_motor.current"), VIEW_COL_VALUE), QString::number(kSetpoint / 4));
    QTRY_COMPARE(Cell(*m_tree, QStringLiteral("g_motor.temperature"), VIEW_COL_VALUE), QStringLiteral("35"));
    // The position moves on every tick; its minimum stays behind its maximum.
    const qint64 position = Cell(*m_tree, QStringLiteral("g_motor.position"), VIEW_COL_VALUE).toLongLong();
    QTRY_VERIFY(Cell(*m_tree, QStringLiteral("g_motor.position"), VIEW_COL_VALUE).toLongLong() > position + 10000);
    QVERIFY(Cell(*m_tree, QStringLiteral("g_motor.position"), VIEW_COL_MIN).toLongLong()
            < Cell(*m_tree, QStringLiteral("g_motor.position"), VIEW_COL_MAX).toLongLong());
    QCOMPARE(Cell(*m_tree, QStringLiteral("g_motor.speed"), VIEW_COL_MAX), QString::number(kSetpoint));
    // Members stand at the simulated addresses; the structure row has no value of its own.
    QCOMPARE(Cell(*m_tree, QStringLiteral("g_motor.position"), VIEW_COL_ADDR),
             QStringLiteral("0x%1").arg(m_target->Address(QStringLiteral("g_motor.position")), 8, 16, QLatin1Char('0')));
    QCOMPARE(Cell(*m_tree, kMotor, VIEW_COL_VALUE), QString());

    // The history lists the counter's samples of each batch, oldest first.
    m_tree->setCurrentIndex(m_tree->FindRowItem(kCounter)->index());
    m_form->ShowRecord(true);
    QCOMPARE(m_form->HistoryVar(), kCounter);
    WaitBatches(6);
    QStringList lines = m_form->HistoryLines();
    QVERIFY(lines.size() >= 4);
    lines.removeFirst();
    // Two reads may fall within one millisecond of the firmware's clock.
    qint64 first = -1;
    qint64 last = -1;
    for (const QString &line : qAsConst(lines)) {
        QVERIFY2(line.endsWith(QLatin1Char('\t')), qPrintable(line));
        for (const QString &value : line.split(QLatin1Char('\t'), Qt::SkipEmptyParts)) {
            QVERIFY2(value.toLongLong() >= last, qPrintable(lines.join(QLatin1Char('|'))));
            last = value.toLongLong();
            if (first < 0)
                first = last;
        }
    }
    QVERIFY(last > first);
    QVERIFY(m_prompter->asked.isEmpty());
}

void tst_WatchTreeTarget::arrayMembersStopAt64AndWritesLandInRam()
{
    // The array's own record, its first 64 elements and the member after it.
    QStringList members;
    const QStandardItem *scratch = m_tree->FindRowItem(kScratch);
    for (int row = 0; row < scratch->rowCount(); ++row)
        members << scratch->child(row, VIEW_COL_NAME)->text();
    QCOMPARE(members.size(), 1 + SymReader::kMaxArrayElements + 1);
    QCOMPARE(members.at(1), QStringLiteral("g_scratch.bytes[0]"));
    QCOMPARE(members.at(64), QStringLiteral("g_scratch.bytes[63]"));
    QCOMPARE(members.last(), QStringLiteral("g_scratch.word"));
    QVERIFY(!VarHandle::instance()->FindVar(QStringLiteral("g_scratch.bytes[64]")));
    m_tree->AddVars({QStringLiteral("g_scratch.bytes[64]")}, true);
    QCOMPARE(m_prompter->Messages(),
             QStringList{QStringLiteral("以下变量添加失败，变量名称异常或已添加:\ng_scratch.bytes[64]")});

    QVERIFY(m_window->DoConnect());
    WaitBatches(2);
    // The write dialog on two members: both land in RAM and show once written.
    m_tree->clearSelection();
    for (const QString &name : {QStringLiteral("g_scratch.bytes[5]"), QStringLiteral("g_scratch.word")})
        m_tree->selectionModel()->select(m_tree->FindRowItem(name)->index(),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_prompter->AnswerText(QStringLiteral("90"));
    m_tree->slotModiValue();
    QCOMPARE(Ram(kScratch, 5, 1), QByteArray(1, char(90)));
    QCOMPARE(qFromLittleEndian<quint32>(Ram(kScratch, 100, 4).constData()), 90u);
    QCOMPARE(Cell(*m_tree, QStringLiteral("g_scratch.bytes[5]"), VIEW_COL_VALUE), QStringLiteral("90"));
    WaitBatches(2);
    QCOMPARE(Cell(*m_tree, QStringLiteral("g_scratch.bytes[5]"), VIEW_COL_VALUE), QStringLiteral("90"));
    QCOMPARE(Cell(*m_tree, QStringLiteral("g_scratch.word"), VIEW_COL_VALUE), QStringLiteral("90"));
    QCOMPARE(Cell(*m_tree, QStringLiteral("g_scratch.bytes[4]"), VIEW_COL_VALUE), QStringLiteral("0"));
    QCOMPARE(m_prompter->Messages().size(), 1);

    // A value the byte cannot hold: reported, neither RAM nor cell changed.
    m_tree->clearSelection();
    m_tree->selectionModel()->select(m_tree->FindRowItem(QStringLiteral("g_scratch.bytes[5]"))->index(),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_prompter->AnswerText(QStringLiteral("300"));
    m_tree->slotModiValue();
    QCOMPARE(m_prompter->Messages().last(),
             QStringLiteral("以下变量写值失败:\ng_scratch.bytes[5]: 数值超出范围: 300 (可写 0 ~ 255)"));
    QCOMPARE(Ram(kScratch, 5, 1), QByteArray(1, char(90)));
    WaitBatches(2);
    QCOMPARE(Cell(*m_tree, QStringLiteral("g_scratch.bytes[5]"), VIEW_COL_VALUE), QStringLiteral("90"));
}

void tst_WatchTreeTarget::batchesOfAnEarlierVariableSetAreNotShown()
{
    QVERIFY(m_window->DoConnect());
    QTRY_COMPARE_WITH_TIMEOUT(Cell(*m_tree, QStringLiteral("g_motor.speed"), VIEW_COL_VALUE),
                              QString::number(kSetpoint), 10000);
    m_tree->setCurrentIndex(m_tree->FindRowItem(kCounter)->index());
    m_form->ShowRecord(true);

    // Each of the next batches finds the variable set reloaded (its records deleted) when it
    // arrives: the window shows nothing of it, and the main window drops it.
    ReloadBeforeBatch reloads;
    reloads.form = m_form.get();
    reloads.armed = 10;
    m_window->installEventFilter(&reloads);
    const int stale = m_window->staleBatches;
    QTRY_COMPARE_WITH_TIMEOUT(reloads.reloaded, 10, 10000);
    m_window->removeEventFilter(&reloads);
    QCOMPARE(reloads.shownCells, 0);
    QVERIFY(m_window->staleBatches >= stale + 10);

    // Reloads at their own pace while batches keep coming, then the rows follow the firmware
    // again from the records of the newest set.
    QTimer storm;
    int storms = 0;
    connect(&storm, &QTimer::timeout, [&storms] {
        VarHandle::instance()->ReloadVars();
        ++storms;
    });
    storm.start(7);
    QTRY_VERIFY_WITH_TIMEOUT(storms >= 60, 10000);
    storm.stop();
    m_form->ClearValues();
    m_tree->ClearStats();
    QTRY_COMPARE_WITH_TIMEOUT(Cell(*m_tree, QStringLiteral("g_motor.speed"), VIEW_COL_VALUE),
                              QString::number(kSetpoint), 5000);
    const quint64 counter = Cell(*m_tree, kCounter, VIEW_COL_VALUE).toULongLong();
    QTRY_VERIFY(Cell(*m_tree, kCounter, VIEW_COL_VALUE).toULongLong() > counter);
    QVERIFY(!Cell(*m_tree, QStringLiteral("g_motor.position"), VIEW_COL_AVG).isEmpty());
    QVERIFY(m_window->batches > 0);
}

void tst_WatchTreeTarget::enumerationWritesOnlyWhenCommitted()
{
    // A member shown as an enumeration: its list, typed into key by key, writes nothing until
    // Return.
    const QString word = QStringLiteral("g_scratch.word");
    const QModelIndex row = m_tree->FindRowItem(word)->index();
    m_tree->SetCellText(row, VIEW_COL_SHOWTYPE, QStringLiteral("Enum"));
    QVERIFY(m_window->DoConnect());
    WaitBatches(2);
    const QByteArray before = Ram(kScratch, 100, 4);
    QCOMPARE(before.size(), 4);
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    const QModelIndex cell = row.sibling(row.row(), VIEW_COL_VALUE);
    m_tree->scrollTo(cell);
    m_tree->setCurrentIndex(cell);
    m_tree->edit(cell);
    auto *combo = m_tree->viewport()->findChild<QComboBox *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(combo);
    combo->hidePopup();
    combo->lineEdit()->selectAll();
    for (char key : {'1', '7'}) {
        QTest::keyClick(combo, key);
        QCOMPARE(Ram(kScratch, 100, 4), before);
    }
    QTest::keyClick(combo, Qt::Key_Return);
    QTRY_VERIFY(!m_tree->viewport()->findChild<QComboBox *>(QString(), Qt::FindDirectChildrenOnly));
    QCOMPARE(qFromLittleEndian<quint32>(Ram(kScratch, 100, 4).constData()), 17u);
    QTRY_COMPARE(Cell(*m_tree, word, VIEW_COL_VALUE), QStringLiteral("17:"));
}

void tst_WatchTreeTarget::onlyRefreshIntervalsAreTaken_data()
{
    AddIntervalCases(10);
}

void tst_WatchTreeTarget::onlyRefreshIntervalsAreTaken()
{
    const QModelIndex row = m_tree->FindRowItem(kCounter)->index();
    const QModelIndex motor = m_tree->FindRowItem(kMotor)->index();
    CheckIntervalCase(m_tree, m_prompter.get(), m_window.get(), row.sibling(row.row(), VIEW_COL_INTERVAL),
                      motor.sibling(motor.row(), VIEW_COL_ADDR), kCounter, kMotor, 10);
}

QTEST_MAIN(tst_WatchTreeTarget)
#include "tst_watchtree_target.moc"
