// The values the program answers about a watched variable, against what the simulated target
// program holds (read past the program, over an agent connection of the test's own): the
// minimum and maximum of a 64-bit counter that never fits 32 bits, in the value window and in
// "get-var-info"; and "read-var" of a watched variable right after the connect, before its
// first cyclic read.
#include "formtype.h"
#include "frmvarview.h"
#include "qcustomevent.h"
#include "rttvarrow.h"
#include "simmodelwindow.h"
#include "treevarview.h"
#include "vardef.h"
#include "varviewcolumn.h"

#include <QJsonDocument>
#include <QStandardItemModel>
#include <QTest>

namespace {

const int kWaitMs = 20000;
// g_cnt64 counts the firmware's milliseconds from here on.
const quint64 kCnt64Base = Q_UINT64_C(0x500000000);

} // namespace

class tst_AnsweredValues : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void minMaxOfA64BitCounter();
    void readVarRightAfterConnect_data();
    void readVarRightAfterConnect();

private:
    MainWindow *window() const { return m_sim.window(); }
    FrmVarView *ValueWindow(const QString &title, const RttVarRow &row);
    quint64 Counter();

    SimModelWindow m_sim;
};

void tst_AnsweredValues::initTestCase()
{
    QString error;
    QVERIFY2(m_sim.Start(error), qPrintable(error));
}

void tst_AnsweredValues::cleanupTestCase()
{
    m_sim.Stop();
}

void tst_AnsweredValues::cleanup()
{
    if (window()->IsConnected())
        window()->DoDisConnect();
}

FrmVarView *tst_AnsweredValues::ValueWindow(const QString &title, const RttVarRow &row)
{
    if (!window()->FindForm(FORM_VALUE, title))
        window()->CreateDock(FORM_VALUE, title, Qt::RightDockWidgetArea, -1);
    auto *view = qobject_cast<FrmVarView *>(window()->FindForm(FORM_VALUE, title));
    if (view)
        view->AddVar(row);
    return view;
}

quint64 tst_AnsweredValues::Counter()
{
    quint64 value = 0;
    QString error;
    if (!m_sim.memory.ReadValue<quint64>(m_sim.Address(QStringLiteral("g_cnt64")), value, error))
        qWarning() << error;
    return value;
}

// Every value of g_cnt64 lies above 2^32: its minimum is one of them, never the 32-bit seed.
void tst_AnsweredValues::minMaxOfA64BitCounter()
{
    const QString name = QStringLiteral("g_cnt64");
    RttVarRow row;
    row.name = name;
    row.showType = QStringLiteral("Unsigned");
    row.interval = QStringLiteral("10");
    FrmVarView *view = ValueWindow(QStringLiteral("计数"), row);
    QVERIFY(view);
    const quint64 before = Counter();
    QVERIFY(before >= kCnt64Base);
    QVERIFY(window()->DoConnect());

    VarDef *var = VarHandle::instance()->FindViewVar(name);
    QVERIFY(var);
    QTRY_VERIFY_WITH_TIMEOUT(var->count >= 3, kWaitMs);
    const QStandardItem *item = view->Tree()->FindRowItem(name);
    const auto cell = [view, item](int column) {
        return view->Tree()->GetCellText(item->index(), column);
    };
    QTRY_VERIFY_WITH_TIMEOUT(!cell(VIEW_COL_MIN).isEmpty() && !cell(VIEW_COL_MAX).isEmpty(), kWaitMs);
    const quint64 after = Counter();
    bool ok = false;
    const quint64 shownMin = cell(VIEW_COL_MIN).toULongLong(&ok);
    QVERIFY2(ok, qPrintable(cell(VIEW_COL_MIN)));
    const quint64 shownMax = cell(VIEW_COL_MAX).toULongLong(&ok);
    QVERIFY2(ok, qPrintable(cell(VIEW_COL_MAX)));
    QVERIFY2(shownMin >= before && shownMin <= shownMax && shownMax <= after,
             qPrintable(QStringLiteral("%1 <= %2 <= %3 <= %4").arg(before).arg(shownMin).arg(shownMax).arg(after)));

    const QJsonObject info = McpToolClient::Object(
        m_sim.mcp.Call(QStringLiteral("get-var-info"), Args({{"name", name}})));
    const quint64 toolMin = info.value(QStringLiteral("minVal")).toString().toULongLong(&ok);
    QVERIFY2(ok, qPrintable(info.value(QStringLiteral("minVal")).toString()));
    const quint64 toolMax = info.value(QStringLiteral("maxVal")).toString().toULongLong(&ok);
    QVERIFY2(ok, qPrintable(info.value(QStringLiteral("maxVal")).toString()));
    QVERIFY2(toolMin >= before && toolMin <= toolMax && toolMax <= Counter(),
             qPrintable(QStringLiteral("%1 <= %2 <= %3").arg(before).arg(toolMin).arg(toolMax)));
}

void tst_AnsweredValues::readVarRightAfterConnect_data()
{
    QTest::addColumn<QString>("connectBy");
    QTest::newRow("connect in the window") << QStringLiteral("window");
    QTest::newRow("start-connect") << QStringLiteral("start-connect");
    QTest::newRow("restart-connect") << QStringLiteral("restart-connect");
}

// The row is read every 5 s, the first time 5 s after the connect: until then the record holds
// no value read from the target.
void tst_AnsweredValues::readVarRightAfterConnect()
{
    QFETCH(QString, connectBy);
    const QString name = QStringLiteral("g_setpoint");
    RttVarRow row;
    row.name = name;
    row.showType = QStringLiteral("Signed");
    row.interval = QStringLiteral("5000");
    QVERIFY(ValueWindow(QStringLiteral("设定"), row));
    QString error;
    QVERIFY(m_sim.memory.WriteValue<qint32>(m_sim.Address(name), 110, error));

    if (connectBy == QLatin1String("window")) {
        QVERIFY(window()->DoConnect());
    } else {
        if (connectBy == QLatin1String("restart-connect"))
            QVERIFY(window()->DoConnect());
        const QJsonObject connected = m_sim.mcp.Call(connectBy);
        QVERIFY2(!connected.contains(QStringLiteral("error")), qPrintable(McpToolClient::ErrorText(connected)));
    }
    QVERIFY(window()->IsConnected());
    VarDef *var = VarHandle::instance()->FindViewVar(name);
    QVERIFY(var);
    QCOMPARE(var->count, 0);

    const QJsonObject answer = McpToolClient::Object(
        m_sim.mcp.Call(QStringLiteral("read-var"), Args({{"name", name}})));
    QCOMPARE(answer.value(QStringLiteral("value")).toString(), QStringLiteral("110"));
    QVERIFY2(!answer.contains(QStringLiteral("stale")), QJsonDocument(answer).toJson().constData());
}

QTEST_MAIN(tst_AnsweredValues)
#include "tst_answeredvalues.moc"
