// A connect after the one before, in the real main window connected to the simulated target
// program with its model file loaded: with the model file unchanged the variables' records are
// kept, yet every variable is read again and shows only what this connection read (no value,
// minimum, maximum or average of the connection before), and writes go on working, connection
// after connection; records a thread holds are not renewed under it; a model file changed on disk between two connects is read again by the
// connect, and its variables have their new addresses.
#include "compiledelf.h"
#include "formtype.h"
#include "frmtab.h"
#include "frmvarview.h"
#include "rttvarrow.h"
#include "simmodelwindow.h"
#include "treevarview.h"
#include "vardef.h"
#include "varviewcolumn.h"

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardItem>
#include <QTest>

namespace {

const int kWaitMs = 20000;
const QString kValues = QStringLiteral("数值");
const QString kCounter = QStringLiteral("g_counter");
const QString kSetpoint = QStringLiteral("g_setpoint");


} // namespace

class tst_ReconnectRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void reconnectShowsOnlyThisConnectionsValues();
    void heldRecordsAreLeftAsTheyAre();
    void changedModelFileIsReadAgainByTheConnect();

private:
    MainWindow *window() const { return m_sim.window(); }
    FrmVarView *ValueWindow(const QStringList &names);
    QString Cell(FrmVarView *view, const QString &name, int column);

    SimModelWindow m_sim;
};

void tst_ReconnectRecords::initTestCase()
{
    QString error;
    QVERIFY2(m_sim.Start(error), qPrintable(error));
}

void tst_ReconnectRecords::cleanupTestCase()
{
    m_sim.Stop();
}

void tst_ReconnectRecords::cleanup()
{
    if (window()->IsConnected())
        window()->DoDisConnect();
    if (window()->FindForm(FORM_VALUE, kValues))
        window()->CloseWindow(FORM_VALUE, kValues);
}

FrmVarView *tst_ReconnectRecords::ValueWindow(const QStringList &names)
{
    window()->CreateDock(FORM_VALUE, kValues, Qt::RightDockWidgetArea, -1);
    auto *view = qobject_cast<FrmVarView *>(window()->FindForm(FORM_VALUE, kValues));
    if (!view)
        return nullptr;
    for (const QString &name : names) {
        RttVarRow row;
        row.name = name;
        row.showType = QStringLiteral("Unsigned");
        row.interval = QStringLiteral("10");
        view->AddVar(row);
    }
    return view;
}

QString tst_ReconnectRecords::Cell(FrmVarView *view, const QString &name, int column)
{
    const QStandardItem *item = view->Tree()->FindRowItem(name);
    return item ? view->Tree()->GetCellText(item->index(), column) : QString();
}

// The counter counts up in the target; between two connections the test sets it far above
// anything the first connection read, so a value, an extreme or an average of that connection
// shows as a number below it.
void tst_ReconnectRecords::reconnectShowsOnlyThisConnectionsValues()
{
    FrmVarView *view = ValueWindow({kCounter, kSetpoint});
    QVERIFY(view);
    VarHandle *engine = VarHandle::instance();
    QVERIFY(window()->DoConnect());
    QTRY_VERIFY_WITH_TIMEOUT(!Cell(view, kCounter, VIEW_COL_MIN).isEmpty(), kWaitMs);
    VarDef *counter = engine->FindViewVar(kCounter);
    QVERIFY(counter);
    const quint32 counterAddr = m_sim.Address(kCounter);
    const quint32 setpointAddr = m_sim.Address(kSetpoint);
    QString error;

    quint32 floor = 0;
    for (int round = 1; round <= 3; ++round) {
        // Samples the last reads left pending, statistics and values all belong to the
        // connection that ends here.
        QTRY_VERIFY_WITH_TIMEOUT(Cell(view, kCounter, VIEW_COL_VALUE).toULongLong() > floor, kWaitMs);
        QVERIFY(window()->DoDisConnect());
        floor = 50000000u * quint32(round);
        QVERIFY2(m_sim.memory.WriteValue<quint32>(counterAddr, floor, error), qPrintable(error));

        const quint64 generation = engine->Generation();
        QVERIFY(window()->DoConnect());
        QVERIFY(engine->Generation() > generation);
        // The same record, since the model file did not change; every variable is read.
        QCOMPARE(engine->FindViewVar(kCounter), counter);
        QCOMPARE(engine->GetViewVars().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!Cell(view, kSetpoint, VIEW_COL_VALUE).isEmpty(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!Cell(view, kCounter, VIEW_COL_AVG).isEmpty(), kWaitMs);
        for (const int column : {VIEW_COL_VALUE, VIEW_COL_MIN, VIEW_COL_MAX, VIEW_COL_AVG})
            QVERIFY2(Cell(view, kCounter, column).toDouble() >= floor,
                     qPrintable(QStringLiteral("round %1, column %2: %3 below %4")
                                    .arg(round)
                                    .arg(column)
                                    .arg(Cell(view, kCounter, column))
                                    .arg(floor)));
        QVERIFY(counter->minVal.IsValid() && counter->minVal.ToDouble() >= floor);

        // A write goes through on the new connection.
        QString stored;
        QVERIFY2(engine->WriteVar(kSetpoint, QString::number(round * 7), stored, error), qPrintable(error));
        qint32 setpoint = 0;
        QVERIFY2(m_sim.memory.ReadValue<qint32>(setpointAddr, setpoint, error), qPrintable(error));
        QCOMPARE(setpoint, round * 7);
        QTRY_COMPARE_WITH_TIMEOUT(Cell(view, kSetpoint, VIEW_COL_VALUE), QString::number(round * 7), kWaitMs);
    }
}

// A thread under a hold may still read the records it looked up: a connect meanwhile makes new
// records and leaves those as they were.
void tst_ReconnectRecords::heldRecordsAreLeftAsTheyAre()
{
    FrmVarView *view = ValueWindow({kCounter});
    QVERIFY(view);
    VarHandle *engine = VarHandle::instance();
    QVERIFY(window()->DoConnect());
    QTRY_VERIFY_WITH_TIMEOUT(!Cell(view, kCounter, VIEW_COL_VALUE).isEmpty(), kWaitMs);
    QVERIFY(window()->DoDisConnect());
    VarDef *held = engine->FindViewVar(kCounter);
    QVERIFY(held && held->HasValue());
    const VarValue value = held->lastVal;

    {
        VarHandle::RecordHold hold;
        QVERIFY(window()->DoConnect());
        QVERIFY(engine->FindViewVar(kCounter) != held);
        QVERIFY(held->HasValue());
        QCOMPARE(held->lastVal.ToDouble(), value.ToDouble());
        QCOMPARE(engine->DeferredRecordCount() > 0, true);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!Cell(view, kCounter, VIEW_COL_VALUE).isEmpty(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(engine->DeferredRecordCount(), 0, kWaitMs);
}

// The user's connect (the tool bar's action) reads a model file that changed on disk since it
// was loaded: the variable's record then has the address of the new file.
void tst_ReconnectRecords::changedModelFileIsReadAgainByTheConnect()
{
    QTemporaryDir dir;
    QString error;
    const QString before = CompileElf(dir.path(), QStringLiteral("before"),
                                      "int g_moved;\nint g_other;\nint main(void) { return g_moved + g_other; }\n", error);
    QVERIFY2(!before.isEmpty(), qPrintable(error));
    const QString after = CompileElf(dir.path(), QStringLiteral("after"),
                                     "int g_other[64];\nint g_pad = 1;\nint g_moved;\n"
                                     "int main(void) { return g_moved + g_other[1] + g_pad; }\n",
                                     error);
    QVERIFY2(!after.isEmpty(), qPrintable(error));
    const quint32 oldAddr = SymbolAddress(before, QStringLiteral("g_moved"));
    const quint32 newAddr = SymbolAddress(after, QStringLiteral("g_moved"));
    QVERIFY(oldAddr != 0 && newAddr != 0 && oldAddr != newAddr);

    // The user's connect asks for a checked page, whose windows are polled.
    FrmTab *tabs = window()->GetFrmTab();
    if (!tabs->AnyPageChecked())
        tabs->AddPage(FrmTab::DefaultTitle(tabs->count()), true);
    const QString model = dir.filePath(QStringLiteral("model.elf"));
    QVERIFY(QFile::copy(before, model));
    FrmVarMap *map = window()->GetFrmVarMap();
    const QString simModel = map->GetModelFilePath();
    map->SetPathText(model);
    map->ReloadModelFile();
    const auto restore = qScopeGuard([map, simModel] {
        map->SetPathText(simModel);
        map->ReloadModelFile();
    });
    VarHandle *engine = VarHandle::instance();
    QAction *connect = window()->findChild<QAction *>(QStringLiteral("actionconnect"));
    QVERIFY(connect);

    window()->actionTriggered(connect);
    QVERIFY(window()->IsConnected());
    QCOMPARE(engine->GetVarAddr(QStringLiteral("g_moved")), oldAddr);
    window()->actionTriggered(connect);
    QVERIFY(!window()->IsConnected());

    QVERIFY(QFile::remove(model));
    QVERIFY(QFile::copy(after, model));
    QVERIFY(map->IsModelFileChanged());
    window()->actionTriggered(connect);
    QVERIFY(window()->IsConnected());
    QCOMPARE(engine->GetVarAddr(QStringLiteral("g_moved")), newAddr);
    QVERIFY(!map->IsModelFileChanged());
}

QTEST_MAIN(tst_ReconnectRecords)
#include "tst_reconnectrecords.moc"
