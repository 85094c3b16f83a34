// Every value exact to its C type on every road it takes, in the real main window connected to
// the simulated target program, checked against what the target holds (written and read past
// the program, over an agent connection of the test's own): 64-bit whole numbers in the value
// window's current, minimum and maximum, "read-var", "read-var-list", "get-var-info",
// "read-var-history", the console's read-var and a curve's exported data; unsigned variables
// and negative zero in the display type Real; no value shown for a variable not read yet. A
// curve draws each value at the time of its read, whichever window set the pace (a trigger
// capturing the same variables at its own), and one row of its exported data holds the values
// of one read, also after the variables read changed. On a slow link the console and the tools
// never answer a value older than one answered before.
#include "exportedrows.h"
#include "faultproxy.h"
#include "formtype.h"
#include "frmtrigger.h"
#include "frmvarplot.h"
#include "frmvarview.h"
#include "rttvarrow.h"
#include "runlocalcommand.h"
#include "simfirmware.h"
#include "simmodelwindow.h"
#include "treevarview.h"
#include "triggerparam.h"
#include "vardef.h"
#include "varplotkit.h"
#include "varviewcolumn.h"

#include <QJsonDocument>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTest>

#include <cstring>
#include <limits>

namespace {

const int kWaitMs = 20000;
const QString kValues = QStringLiteral("整数");
const QString kCurves = QStringLiteral("曲线");
const QString kTrigger = QStringLiteral("触发");
const QString kCounter = QStringLiteral("g_counter");
const QString kSine = QStringLiteral("g_sine");

} // namespace

class tst_ExactValues : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void wholeNumbersOnEveryRoad_data();
    void wholeNumbersOnEveryRoad();
    void numbersAsTheTypeHoldsThem_data();
    void numbersAsTheTypeHoldsThem();
    void noValueBeforeTheFirstRead();
    void curveXIsTheTimeOfTheRead();
    void exportAfterThePollListChangedPairsEveryRow();
    void answersNeverGoBackInTime();

private:
    // The curve window drawing by time, with these curves.
    FrmVarPlot *TimeCurves(const QStringList &names);
    // The curve window's data, exported as the user does.
    bool Export(FrmVarPlot *curves, QStringList &header, QList<QStringList> &rows);
    MainWindow *window() const { return m_sim.window(); }
    FrmVarView *ValueWindow(const QString &name, const QString &showType, const QString &interval);
    FrmVarPlot *CurveWindow(const QString &name);
    QString Cell(FrmVarView *view, const QString &name, int column);
    QJsonObject Tool(const QString &tool, const QJsonObject &arguments);

    SimModelWindow m_sim;
    QTemporaryDir m_dir;
};

void tst_ExactValues::initTestCase()
{
    QString error;
    QVERIFY2(m_sim.Start(error), qPrintable(error));
}

void tst_ExactValues::cleanupTestCase()
{
    m_sim.Stop();
}

void tst_ExactValues::cleanup()
{
    if (window()->IsConnected())
        window()->DoDisConnect();
    if (window()->FindForm(FORM_VALUE, kValues))
        window()->CloseWindow(FORM_VALUE, kValues);
    if (window()->FindForm(FORM_CURVE, kCurves))
        window()->CloseWindow(FORM_CURVE, kCurves);
    if (window()->FindForm(FORM_TRIGGER, kTrigger))
        window()->CloseWindow(FORM_TRIGGER, kTrigger);
}

FrmVarView *tst_ExactValues::ValueWindow(const QString &name, const QString &showType, const QString &interval)
{
    if (!window()->FindForm(FORM_VALUE, kValues))
        window()->CreateDock(FORM_VALUE, kValues, Qt::RightDockWidgetArea, -1);
    auto *view = qobject_cast<FrmVarView *>(window()->FindForm(FORM_VALUE, kValues));
    if (!view)
        return nullptr;
    RttVarRow row;
    row.name = name;
    row.showType = showType;
    row.interval = interval;
    view->AddVar(row);
    return view;
}

FrmVarPlot *tst_ExactValues::CurveWindow(const QString &name)
{
    if (!window()->FindForm(FORM_CURVE, kCurves))
        window()->CreateDock(FORM_CURVE, kCurves, Qt::RightDockWidgetArea, -1);
    auto *curves = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, kCurves));
    if (curves)
        curves->AddGraph(name, name, 0, QString(), 0);
    return curves;
}

QString tst_ExactValues::Cell(FrmVarView *view, const QString &name, int column)
{
    const QStandardItem *item = view->Tree()->FindRowItem(name);
    return item ? view->Tree()->GetCellText(item->index(), column) : QString();
}

QJsonObject tst_ExactValues::Tool(const QString &tool, const QJsonObject &arguments)
{
    const QJsonObject response = m_sim.mcp.Call(tool, arguments);
    if (response.contains(QStringLiteral("error")))
        qWarning().noquote() << tool << McpToolClient::ErrorText(response);
    return response;
}

void tst_ExactValues::wholeNumbersOnEveryRoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    const QString s64 = QStringLiteral("g_s64");
    const QString u64 = QStringLiteral("g_u64");
    const qint64 two53 = qint64(1) << 53;
    for (const qint64 v : {qint64(0), qint64(1), qint64(-1), two53 - 1, two53 + 1, -two53 - 1,
                           std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()})
        QTest::newRow(qPrintable(s64 + QLatin1Char(' ') + QString::number(v))) << s64 << QString::number(v);
    for (const quint64 v : {quint64(0), quint64(1), quint64(two53) + 1, std::numeric_limits<quint64>::max()})
        QTest::newRow(qPrintable(u64 + QLatin1Char(' ') + QString::number(v))) << u64 << QString::number(v);
}

// The value the target holds is the text on every road, statistics included.
void tst_ExactValues::wholeNumbersOnEveryRoad()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    const bool isSigned = name == QLatin1String("g_s64");
    QString error;
    const quint32 addr = m_sim.Address(name);
    QVERIFY(isSigned ? m_sim.memory.WriteValue<qint64>(addr, value.toLongLong(), error)
                     : m_sim.memory.WriteValue<quint64>(addr, value.toULongLong(), error));

    FrmVarView *view = ValueWindow(name, isSigned ? QStringLiteral("Signed") : QStringLiteral("Unsigned"),
                                   QStringLiteral("10"));
    FrmVarPlot *curves = CurveWindow(name);
    QVERIFY(view && curves);
    QVERIFY(window()->DoConnect());
    VarDef *var = VarHandle::instance()->FindViewVar(name);
    QVERIFY(var);
    QTRY_VERIFY_WITH_TIMEOUT(var->count >= 3 && curves->GetPlot()->FindGraph(name)
                                 && curves->GetPlot()->FindGraph(name)->PointCount() >= 3,
                             kWaitMs);

    // The value window.
    QTRY_COMPARE_WITH_TIMEOUT(Cell(view, name, VIEW_COL_VALUE), value, kWaitMs);
    QCOMPARE(Cell(view, name, VIEW_COL_MAX), value);
    QCOMPARE(Cell(view, name, VIEW_COL_MIN), value);

    // The tools, in the window's display type and as Real.
    const QJsonObject one = McpToolClient::Object(Tool(QStringLiteral("read-var"), Args({{"name", name}})));
    QCOMPARE(one.value(QStringLiteral("value")).toString(), value);
    const QJsonObject real = McpToolClient::Object(
        Tool(QStringLiteral("read-var"), Args({{"name", name}, {"showType", "Real"}})));
    QCOMPARE(real.value(QStringLiteral("value")).toString(), value);
    const QJsonObject listed = McpToolClient::Object(Tool(QStringLiteral("read-var-list"), Args({{"names", QJsonArray{name}}})));
    QCOMPARE(listed.value(QStringLiteral("value")).toString(), value);
    const QJsonObject info = McpToolClient::Object(Tool(QStringLiteral("get-var-info"), Args({{"name", name}})));
    for (const char *key : {"lastVal", "minVal", "maxVal"})
        QCOMPARE(info.value(QLatin1String(key)).toString(), value);
    const QJsonObject history = Tool(QStringLiteral("read-var-history"), Args({{"name", name}, {"n", 3}}));
    const QStringList points = McpToolClient::Texts(history);
    QVERIFY(!points.isEmpty());
    for (const QString &point : points) {
        const QJsonObject object = QJsonDocument::fromJson(point.toUtf8()).object();
        QVERIFY2(object.contains(QStringLiteral("value")), qPrintable(point));
        QCOMPARE(object.value(QStringLiteral("value")).toString(), value);
    }

    // The console.
    bool isError = true;
    const QString console = runLocalCommand(QStringLiteral("read-var ") + name, isError);
    QVERIFY2(!isError && console.contains(value) && console.endsWith(value), qPrintable(console));

    // A curve's exported data: every row.
    const QString path = m_dir.filePath(QStringLiteral("whole.csv"));
    QVERIFY2(curves->GetPlot()->ExportDataFile(path, error), qPrintable(error));
    QStringList header;
    QList<QStringList> rows;
    QVERIFY(ReadExportedRows(path, header, rows));
    const int column = header.indexOf(name);
    QVERIFY(column > 0);
    QVERIFY(!rows.isEmpty());
    for (const QStringList &row : qAsConst(rows))
        QCOMPARE(row.value(column), value);
}

void tst_ExactValues::numbersAsTheTypeHoldsThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("showType");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("value");

    const auto doubleBytes = [](double d) {
        QByteArray bytes(8, '\0');
        std::memcpy(bytes.data(), &d, 8);
        return bytes;
    };
    const auto floatBytes = [](float f) {
        QByteArray bytes(4, '\0');
        std::memcpy(bytes.data(), &f, 4);
        return bytes;
    };
    QTest::newRow("uint8 200 as Real") << QStringLiteral("g_motor.mode") << QStringLiteral("Real")
                                       << QByteArray(1, char(200)) << QStringLiteral("200");
    QTest::newRow("enum 0xFFFFFFFF as Real") << QStringLiteral("g_fault") << QStringLiteral("Real")
                                             << QByteArray(4, char(0xff)) << QStringLiteral("4294967295");
    QTest::newRow("double -0") << QStringLiteral("g_f64") << QStringLiteral("Real") << doubleBytes(-0.0)
                               << QStringLiteral("-0");
    QTest::newRow("double 0.123456789") << QStringLiteral("g_f64") << QStringLiteral("Real")
                                        << doubleBytes(0.123456789) << QStringLiteral("0.123456789");
    QTest::newRow("float 1234567") << QStringLiteral("g_f32") << QStringLiteral("Real") << floatBytes(1234567.0f)
                                   << QStringLiteral("1234567");
    QTest::newRow("float 0.1") << QStringLiteral("g_f32") << QStringLiteral("Real") << floatBytes(0.1f)
                               << QStringLiteral("0.1");
}

// A watched value and a fresh read of one not watched, as the C type holds it.
void tst_ExactValues::numbersAsTheTypeHoldsThem()
{
    QFETCH(QString, name);
    QFETCH(QString, showType);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, value);
    QString error;
    QVERIFY2(m_sim.memory.Write(m_sim.Address(name), bytes, error), qPrintable(error));

    QVERIFY(window()->DoConnect());
    const QJsonObject fresh = McpToolClient::Object(
        Tool(QStringLiteral("read-var"), Args({{"name", name}, {"showType", showType}})));
    QCOMPARE(fresh.value(QStringLiteral("value")).toString(), value);
    window()->DoDisConnect();

    FrmVarView *view = ValueWindow(name, showType, QStringLiteral("10"));
    QVERIFY(view);
    QVERIFY(window()->DoConnect());
    VarDef *var = VarHandle::instance()->FindViewVar(name);
    QVERIFY(var);
    QTRY_VERIFY_WITH_TIMEOUT(var->count >= 2, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(Cell(view, name, VIEW_COL_VALUE), value, kWaitMs);
    const QJsonObject watched = McpToolClient::Object(Tool(QStringLiteral("read-var"), Args({{"name", name}})));
    QCOMPARE(watched.value(QStringLiteral("value")).toString(), value);
    const QJsonObject info = McpToolClient::Object(Tool(QStringLiteral("get-var-info"), Args({{"name", name}})));
    QCOMPARE(info.value(QStringLiteral("lastVal")).toString(), value);
}

// Right after a connect a watched variable read every 5 s holds no value: get-var-info shows
// none (neither 0 nor the old 32-bit seeds), and read-var answers what the target holds.
void tst_ExactValues::noValueBeforeTheFirstRead()
{
    const QString name = QStringLiteral("g_setpoint");
    QString error;
    QVERIFY(m_sim.memory.WriteValue<qint32>(m_sim.Address(name), 321, error));
    QVERIFY(ValueWindow(name, QStringLiteral("Signed"), QStringLiteral("5000")));
    QVERIFY(window()->DoConnect());
    VarDef *var = VarHandle::instance()->FindViewVar(name);
    QVERIFY(var);
    QCOMPARE(var->count, 0);
    const QJsonObject info = McpToolClient::Object(Tool(QStringLiteral("get-var-info"), Args({{"name", name}})));
    for (const char *key : {"lastVal", "minVal", "maxVal", "avgVal"})
        QVERIFY2(info.value(QLatin1String(key)).toString().isEmpty(), qPrintable(QJsonDocument(info).toJson()));
    const QJsonObject answer = McpToolClient::Object(Tool(QStringLiteral("read-var"), Args({{"name", name}})));
    QCOMPARE(answer.value(QStringLiteral("value")).toString(), QStringLiteral("321"));
}

FrmVarPlot *tst_ExactValues::TimeCurves(const QStringList &names)
{
    FrmVarPlot *curves = nullptr;
    for (const QString &name : names)
        curves = CurveWindow(name);
    if (curves) {
        GraphParam param = curves->GetGraphParam();
        param.xTag = XTagTime;
        curves->SetGraphParam(param);
    }
    return curves;
}

bool tst_ExactValues::Export(FrmVarPlot *curves, QStringList &header, QList<QStringList> &rows)
{
    const QString path = m_dir.filePath(QStringLiteral("curves.csv"));
    QFile::remove(path);
    m_sim.fixture->prompter().AnswerMenu(QStringLiteral("导出数据"));
    m_sim.fixture->prompter().AnswerFile(path);
    curves->GetPlot()->contextMenuRequest(QPoint(40, 40));
    return ReadExportedRows(path, header, rows);
}

// A trigger window reads the counter and the sine every 5 ms and captures while the curve window
// draws them at its own pace (20 ms): each curve point's X is the time of its read, as the
// firmware's clock (the counter counts its milliseconds) tells, and every exported row of either
// window holds the sine the firmware computed at that row's counter.
void tst_ExactValues::curveXIsTheTimeOfTheRead()
{
    const int sampleInterval = g_globalParams.sampleInterval;
    const auto restore = qScopeGuard([sampleInterval] { g_globalParams.sampleInterval = sampleInterval; });
    g_globalParams.sampleInterval = 20;
    window()->CreateDock(FORM_TRIGGER, kTrigger, Qt::RightDockWidgetArea, -1);
    auto *trigger = qobject_cast<FrmTrigger *>(window()->FindForm(FORM_TRIGGER, kTrigger));
    QVERIFY(trigger);
    TriggerParam param;
    TriggerCondition cond;
    cond.name = kSine;
    cond.oper = CROSS_UP;
    cond.thres = 50.0;
    param.conds << cond;
    for (const QString &name : {kCounter, kSine}) {
        TriggerSampleVar sampled;
        sampled.name = name;
        param.vars << sampled;
    }
    param.interval = 5;
    param.num = 100;
    trigger->SetTriggerConditions(param);
    FrmVarPlot *curves = TimeCurves({kCounter, kSine});
    QVERIFY(curves);

    QVERIFY(window()->DoConnect());
    trigger->findChild<QPushButton *>(QStringLiteral("btnStart"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(trigger->GetState(), int(FrmTrigger::STATE_IDLE), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(curves->GetPlot()->FindGraph(kCounter)->PointCount() >= 200, kWaitMs);

    // The first row that does not hold the sine of its counter; empty when all do.
    const auto wrongRow = [](const QStringList &header, const QList<QStringList> &rows) -> QString {
        const int counter = header.indexOf(kCounter);
        const int sine = header.indexOf(kSine);
        if (counter <= 0 || sine <= 0 || rows.isEmpty())
            return QStringLiteral("no rows of both: ") + header.join(QLatin1Char(','));
        for (const QStringList &row : rows) {
            if (row.value(counter).isEmpty()
                || row.value(sine).toDouble() != double(CSimFirmware::SineAt(row.value(counter).toUInt())))
                return header.join(QLatin1Char(',')) + QStringLiteral(": ") + row.join(QLatin1Char(','));
        }
        return QString();
    };
    QStringList header;
    QList<QStringList> rows;
    const QString capture = m_dir.filePath(QStringLiteral("capture.csv"));
    QFile::remove(capture);
    m_sim.fixture->prompter().AnswerMenu(QStringLiteral("导出数据"));
    m_sim.fixture->prompter().AnswerFile(capture);
    trigger->GetPlot()->contextMenuRequest(QPoint(40, 40));
    QVERIFY(ReadExportedRows(capture, header, rows));
    QVERIFY(rows.size() > param.num);
    QString wrong = wrongRow(header, rows);
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("capture: ") + wrong));

    QVERIFY(Export(curves, header, rows));
    wrong = wrongRow(header, rows);
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("curves: ") + wrong));
    // The counter less the firmware milliseconds of X stays where it started, give or take the
    // time a read takes; X counted in steps of the curve window's pace would fall behind by
    // half of the time drawn.
    const int column = header.indexOf(kCounter);
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const QStringList &row : qAsConst(rows)) {
        const double offset = row.value(column).toDouble() - 1000.0 * row.value(0).toDouble();
        low = std::min(low, offset);
        high = std::max(high, offset);
    }
    const double span = rows.last().value(0).toDouble() - rows.first().value(0).toDouble();
    QVERIFY2(span > 0.5, qPrintable(QString::number(span)));
    QVERIFY2(high - low <= 100.0, qPrintable(QStringLiteral("offsets %1 .. %2 over %3 s").arg(low).arg(high).arg(span)));
}

// The counter and the sine are read together; the variables read change halfway (a value
// window watches one more). Each exported row holds both, and the sine the firmware computed at
// that counter.
void tst_ExactValues::exportAfterThePollListChangedPairsEveryRow()
{
    FrmVarPlot *curves = TimeCurves({kCounter, kSine});
    QVERIFY(curves);
    QVERIFY(window()->DoConnect());
    const auto points = [curves] {
        const CPlotGraph *graph = curves->GetPlot()->FindGraph(kCounter);
        return graph ? graph->PointCount() : 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(points() >= 50, kWaitMs);
    QVERIFY(ValueWindow(QStringLiteral("g_motor.speed"), QStringLiteral("Signed"), QStringLiteral("7")));
    const int before = points();
    QTRY_VERIFY_WITH_TIMEOUT(points() >= before + 50, kWaitMs);

    QStringList header;
    QList<QStringList> rows;
    QVERIFY(Export(curves, header, rows));
    const int counter = header.indexOf(kCounter);
    const int sine = header.indexOf(kSine);
    QVERIFY(counter > 0 && sine > 0);
    QVERIFY(rows.size() >= 100);
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList &row = rows.at(i);
        const QString where = QStringLiteral("row %1: %2").arg(i).arg(row.join(QLatin1Char(',')));
        QVERIFY2(!row.value(counter).isEmpty() && !row.value(sine).isEmpty(), qPrintable(where));
        QVERIFY2(row.value(sine).toDouble() == double(CSimFirmware::SineAt(row.value(counter).toUInt())),
                 qPrintable(where));
        if (i > 0)
            QVERIFY2(row.value(0).toDouble() > rows.at(i - 1).value(0).toDouble(), qPrintable(where));
    }
}

// Replies come 100-150 ms late: from the connect on, the console's read-var and the tool's of a
// watched counter (a direct read while the first cyclic reads are still on their way, then the
// cyclic values) never answer a value older than one answered before.
void tst_ExactValues::answersNeverGoBackInTime()
{
    CFaultProxy proxy;
    QString error;
    QVERIFY2(proxy.Start(QStringLiteral("127.0.0.1"), g_globalParams.remotePort.toUShort(), error), qPrintable(error));
    proxy.SetReplyDelay(100, 150);
    const QString targetPort = g_globalParams.remotePort;
    g_globalParams.remotePort = QString::number(proxy.Port());
    const auto restore = qScopeGuard([this, targetPort] {
        if (window()->IsConnected())
            window()->DoDisConnect();
        g_globalParams.remotePort = targetPort;
    });
    QVERIFY(ValueWindow(kCounter, QStringLiteral("Unsigned"), QStringLiteral("100")));
    QVERIFY(window()->DoConnect());

    qint64 last = -1;
    int fresh = 0;
    QElapsedTimer hang;
    hang.start();
    for (int i = 0; fresh < 8; ++i) {
        QVERIFY2(hang.elapsed() < 2 * kWaitMs, qPrintable(QStringLiteral("%1 fresh answers").arg(fresh)));
        QString answer;
        if (i % 2 == 0) {
            bool isError = true;
            const QString line = runLocalCommand(QStringLiteral("read-var ") + kCounter, isError);
            QVERIFY2(line.startsWith(kCounter + QStringLiteral(" = ")), qPrintable(line));
            // A read now may time out while the link learns its pace; it answers no value.
            if (isError && last < 0)
                continue;
            QVERIFY2(!isError, qPrintable(line));
            answer = line.mid(kCounter.size() + 3).section(QLatin1Char(' '), 0, 0);
        } else {
            const QJsonObject response = m_sim.mcp.Call(QStringLiteral("read-var"), Args({{"name", kCounter}}));
            if (response.contains(QStringLiteral("error")) && last < 0)
                continue;
            const QJsonObject one = McpToolClient::Object(response);
            answer = one.value(QStringLiteral("value")).toString();
        }
        bool ok = false;
        const qint64 counter = answer.toLongLong(&ok);
        QVERIFY2(ok, qPrintable(answer));
        QVERIFY2(counter >= last, qPrintable(QStringLiteral("answer %1: %2 after %3").arg(i).arg(counter).arg(last)));
        fresh += counter > last;
        last = counter;
        QTest::qWait(20);
    }
}

QTEST_MAIN(tst_ExactValues)
#include "tst_exactvalues.moc"
