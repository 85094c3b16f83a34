// The curve window's plot, offscreen, fed batches by hand: the X rule in sample and time mode,
// the reference filter with its held-back values and their bound, the X window, the trigger
// scroll, the point limit, curves added by name and by drop, and the X step that refuses
// what cannot be a step.
#include "curvetestsupport.h"
#include "globalparams.h"
#include "qcustomevent.h"
#include "vardef.h"
#include "varhandle.h"
#include "varplotkit.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

QVector<double> Keys(const CPlotGraph *graph)
{
    QVector<double> keys;
    for (int i = 0; i < graph->PointCount(); ++i)
        keys << graph->KeyAt(i);
    return keys;
}

QVector<double> Values(const CPlotGraph *graph)
{
    QVector<double> values;
    for (int i = 0; i < graph->PointCount(); ++i)
        values << graph->ValueAt(i);
    return values;
}

QVector<double> Ramp(int count, double from = 0.0)
{
    QVector<double> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = from + i;
    return values;
}

// Counts the events of one type that reach an object; those already queued (by earlier test
// functions) are delivered first, uncounted.
class EventCounter : public QObject
{
public:
    EventCounter(QObject *target, int type) : m_type(type)
    {
        QCoreApplication::sendPostedEvents(target, type);
        target->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (int(event->type()) == m_type)
            ++count;
        return false;
    }

private:
    int m_type;
};

} // namespace

class tst_VarPlotKit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void xRule_data();
    void xRule();
    void xStepRefusesWhatIsNoStep();
    void referenceHoldsBackAndRepeats();
    void heldBackValuesAreBounded();
    void xWindow_data();
    void xWindow();
    void triggerScroll();
    void autoRangeShrinksOnceThenOnlyGrows();
    void pointLimitTrimsInBatches();
    void namesBecomeCurves();
    void dropsOfNamesAndFiles();
    void curvesReportTheirSettings();

private:
    std::unique_ptr<VarPlotKit> m_plot;
    std::unique_ptr<EngineWithTestVars> m_engine;
};

void tst_VarPlotKit::initTestCase()
{
    m_engine = std::make_unique<EngineWithTestVars>();
    QVERIFY(VarHandle::instance()->FindVar(QStringLiteral("g_motor"))->IsContainerOnly());
}

void tst_VarPlotKit::cleanupTestCase()
{
    m_engine.reset();
}

void tst_VarPlotKit::init()
{
    g_globalParams = GlobalParams();
    m_plot = std::make_unique<VarPlotKit>();
    m_plot->resize(600, 400);
}

void tst_VarPlotKit::cleanup()
{
    m_plot.reset();
}

void tst_VarPlotKit::xRule_data()
{
    QTest::addColumn<int>("xTag");
    QTest::addColumn<double>("step");
    QTest::addColumn<bool>("seeded");
    QTest::addColumn<QVector<double>>("keys");
    QTest::newRow("sample index after 100") << int(XTagSample) << 0.01 << true << QVector<double>{101, 102, 103};
    QTest::newRow("time after 100") << int(XTagTime) << 0.01 << true << QVector<double>{100.01, 100.02, 100.03};
    QTest::newRow("sample index, empty curve") << int(XTagSample) << 0.5 << false << QVector<double>{1, 2, 3};
    QTest::newRow("time, empty curve") << int(XTagTime) << 0.5 << false << QVector<double>{0.5, 1.0, 1.5};
}

void tst_VarPlotKit::xRule()
{
    QFETCH(int, xTag);
    QFETCH(double, step);
    QFETCH(bool, seeded);
    QFETCH(QVector<double>, keys);
    m_plot->GetGraphParam().xTag = xTag;
    QVERIFY(m_plot->SetXStep(step));
    CPlotGraph *graph = m_plot->AddGraph(QStringLiteral("a"), QString(), 0, QString(), 0);
    if (seeded)
        graph->AppendPoints({100}, {7});

    QCOMPARE(m_plot->AppendGraphData(graph, {1, 2, 3}, nullptr), keys.size() + (seeded ? 1 : 0));
    const QVector<double> got = Keys(graph).mid(seeded ? 1 : 0);
    QCOMPARE(got.size(), keys.size());
    for (int i = 0; i < keys.size(); ++i)
        QVERIFY2(qFuzzyCompare(got.at(i), keys.at(i)), qPrintable(QString::number(got.at(i), 'g', 17)));
    QCOMPARE(Values(graph).mid(seeded ? 1 : 0), (QVector<double>{1, 2, 3}));
}

void tst_VarPlotKit::xStepRefusesWhatIsNoStep()
{
    QCOMPARE(m_plot->GetXStep(), 0.1);
    QCOMPARE(m_plot->GetRealDuration(), 0.1);
    for (double bad : {0.0, -0.001, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        QVERIFY(!m_plot->SetXStep(bad));
    QCOMPARE(m_plot->GetXStep(), 0.1);
    QVERIFY(m_plot->SetXStep(1.0 / 16000));
    QCOMPARE(m_plot->GetXStep(), 1.0 / 16000);

    QCOMPARE(m_plot->GetSampleDiv(), 1u);
    m_plot->SetSampleDiv(0);
    QCOMPARE(m_plot->GetSampleDiv(), 1u);
    m_plot->SetSampleDiv(4);
    QCOMPARE(m_plot->GetSampleDiv(), 4u);

    // Time mode keeps a finite step whatever was refused.
    m_plot->GetGraphParam().xTag = XTagTime;
    CPlotGraph *graph = m_plot->AddGraph(QStringLiteral("a"), QString(), 0, QString(), 0);
    m_plot->AppendGraphData(graph, {1, 2}, nullptr);
    QVERIFY(std::isfinite(graph->LastKey()));
    QCOMPARE(graph->LastKey(), 2.0 / 16000);
}

void tst_VarPlotKit::referenceHoldsBackAndRepeats()
{
    XFilterParam &filter = m_plot->GetXFilterParam();
    filter.filterType = 0;
    filter.refName = QStringLiteral("ref");
    filter.refType = RefGreater;
    filter.refValue = 0;
    QVERIFY(filter.IsValid());
    CPlotGraph *ref = m_plot->AddGraph(QStringLiteral("ref"), QString(), 0, QString(), 0);
    CPlotGraph *curve = m_plot->AddGraph(QStringLiteral("curve"), QString(), 0, QString(), 0);
    curve->AppendPoints({100}, {-1});
    ref->AppendPoints({100}, {1});

    // The reference has no point beyond the curve's: everything waits.
    {
        TestBatch batch;
        batch.Add(QStringLiteral("curve"), {10, 11, 12});
        m_plot->AppendValues(batch.batch);
    }
    QCOMPARE(curve->PointCount(), 1);
    QCOMPARE(curve->pendingValues, (QVector<double>{10, 11, 12}));

    // The reference catches up by four (in plot order it comes first): the three held back and
    // the first new one are appended with X continuing from the curve's last key; a
    // non-matching reference repeats the previous Y, the curve's last value for the first.
    {
        TestBatch batch;
        batch.Add(QStringLiteral("ref"), {0, 5, 0, 7}).Add(QStringLiteral("curve"), {13, 14});
        m_plot->AppendValues(batch.batch);
    }
    QCOMPARE(Keys(curve), (QVector<double>{100, 101, 102, 103, 104}));
    QCOMPARE(Values(curve), (QVector<double>{-1, -1, 11, 11, 13}));
    QCOMPARE(curve->pendingValues, (QVector<double>{14}));
    // The reference itself is never filtered.
    QCOMPARE(Values(ref), (QVector<double>{1, 0, 5, 0, 7}));

    // Without a valid filter every value goes straight in.
    filter.filterType = 1;
    {
        TestBatch batch;
        batch.Add(QStringLiteral("curve"), {20});
        m_plot->AppendValues(batch.batch);
    }
    QCOMPARE(Values(curve).last(), 20.0);
    QCOMPARE(m_plot->DroppedPendingValues(), 0u);
}

void tst_VarPlotKit::heldBackValuesAreBounded()
{
    // A reference that stopped: the filtered curve keeps only its newest values.
    m_plot->GetXFilterParam() = XFilterParam{0, QStringLiteral("ref"), RefGreater, 0.0};
    m_plot->AddGraph(QStringLiteral("ref"), QString(), 0, QString(), 0);
    CPlotGraph *curve = m_plot->AddGraph(QStringLiteral("curve"), QString(), 0, QString(), 0);
    const int cap = m_plot->PendingCap();
    QCOMPARE(cap, VarPlotKit::kPendingFloor);

    const int batchSize = 4096;
    const int batches = cap / batchSize + 3;
    double next = 0;
    for (int b = 0; b < batches; ++b) {
        QList<double> values;
        for (int i = 0; i < batchSize; ++i)
            values << next++;
        TestBatch batch;
        batch.Add(QStringLiteral("curve"), values);
        m_plot->AppendValues(batch.batch);
        QVERIFY(curve->pendingValues.size() <= cap);
    }
    QCOMPARE(curve->pendingValues.size(), cap);
    QCOMPARE(curve->pendingValues.last(), next - 1);
    QCOMPARE(curve->pendingValues.first(), next - cap);
    QCOMPARE(m_plot->DroppedPendingValues(), quint64(next - cap));
    QCOMPARE(curve->PointCount(), 0);

    // A wide X window allows more, up to the point limit.
    m_plot->GetGraphParam().xCount = 20000;
    QCOMPARE(m_plot->PendingCap(), 80000);
    m_plot->GetGraphParam().xCount = 100000;
    QCOMPARE(m_plot->PendingCap(), 200000);
    m_plot->GetGraphParam().xCount = 1e300;
    QCOMPARE(m_plot->PendingCap(), 200000);
}

void tst_VarPlotKit::xWindow_data()
{
    QTest::addColumn<int>("xTag");
    QTest::addColumn<double>("xCount");
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    // X step 0.5 in time mode.
    QTest::newRow("sample, full") << int(XTagSample) << 10.0 << 30 << 20.0 << 30.0;
    QTest::newRow("sample, filling") << int(XTagSample) << 10.0 << 5 << 1.0 << 5.0;
    QTest::newRow("time, full") << int(XTagTime) << 10.0 << 30 << 10.0 << 15.0;
    QTest::newRow("time, filling") << int(XTagTime) << 10.0 << 4 << 0.5 << 2.0;
    QTest::newRow("no window") << int(XTagSample) << 0.0 << 30 << -7.0 << 7.0;
    QTest::newRow("unknown X kind") << 5 << 10.0 << 30 << -7.0 << 7.0;
}

void tst_VarPlotKit::xWindow()
{
    QFETCH(int, xTag);
    QFETCH(double, xCount);
    QFETCH(int, points);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QVERIFY(m_plot->SetXStep(0.5));
    m_plot->GetGraphParam().xTag = xTag;
    m_plot->GetGraphParam().xCount = xCount;
    m_plot->SetKeyRange(-7, 7);
    CPlotGraph *graph = m_plot->AddGraph(QStringLiteral("a"), QString(), 0, QString(), 0);
    TestBatch batch;
    batch.Add(QStringLiteral("a"), Ramp(points).toList());
    m_plot->AppendValues(batch.batch);
    QCOMPARE(graph->PointCount(), points);
    QCOMPARE(m_plot->GetKeyRange().lower, lower);
    QCOMPARE(m_plot->GetKeyRange().upper, upper);
}

void tst_VarPlotKit::triggerScroll()
{
    m_plot->GetGraphParam().xCount = 4;
    XScrollParam &scroll = m_plot->GetXScrollParam();
    scroll.scrollType = 1;
    scroll.trigName = QStringLiteral("trig");
    scroll.trigType = TrigRising;
    scroll.trigValue = 5;
    CPlotGraph *trig = m_plot->AddGraph(QStringLiteral("trig"), QString(), 0, QString(), 0);
    CPlotGraph *other = m_plot->AddGraph(QStringLiteral("other"), QString(), 0, QString(), 0);
    auto feed = [this](const QString &name, const QList<double> &values) {
        TestBatch batch;
        batch.Add(name, values);
        m_plot->AppendValues(batch.batch);
    };

    // The first sample seeds the edge; no trigger and no hold: the newest point is at the edge.
    feed(QStringLiteral("trig"), {0, 1, 2, 3, 4, 4, 4, 4});
    QCOMPARE(m_plot->GetKeyRange().upper, 8.0);
    // A rising crossing at the third sample of the batch (key 11) is put at the right edge.
    feed(QStringLiteral("trig"), {1, 2, 6, 7, 8, 9});
    QCOMPARE(m_plot->GetKeyRange().upper, 11.0);
    QCOMPARE(m_plot->GetKeyRange().lower, 7.0);
    // Other curves never scroll in trigger mode.
    feed(QStringLiteral("other"), Ramp(50).toList());
    QCOMPARE(m_plot->GetKeyRange().upper, 11.0);
    QCOMPARE(other->PointCount(), 50);
    // Held: without a trigger the view stays.
    scroll.trigHold = true;
    feed(QStringLiteral("trig"), {9, 9, 9});
    QCOMPARE(m_plot->GetKeyRange().upper, 11.0);
    // Not held: it follows the newest point.
    scroll.trigHold = false;
    feed(QStringLiteral("trig"), {9, 9});
    QCOMPARE(m_plot->GetKeyRange().upper, double(trig->LastKey()));
    QCOMPARE(trig->LastKey(), 19.0);
    // No scrolling at all.
    scroll.scrollType = 2;
    feed(QStringLiteral("trig"), {0, 9});
    QCOMPARE(m_plot->GetKeyRange().upper, 19.0);
}

void tst_VarPlotKit::autoRangeShrinksOnceThenOnlyGrows()
{
    QCOMPARE(m_plot->yAxis->range().lower, -500.0);
    QVERIFY(m_plot->IsFullRescalePending());
    m_plot->AddGraph(QStringLiteral("a"), QString(), 0, QString(), 0);
    auto feed = [this](const QList<double> &values) {
        TestBatch batch;
        batch.Add(QStringLiteral("a"), values);
        m_plot->AppendValues(batch.batch);
    };
    feed({1, 2, 3});
    QVERIFY(!m_plot->IsFullRescalePending());
    const QCPRange first = m_plot->yAxis->range();
    QVERIFY2(first.lower > 0 && first.upper < 4, qPrintable(QStringLiteral("%1 .. %2").arg(first.lower).arg(first.upper)));
    feed({2, 2});
    QCOMPARE(m_plot->yAxis->range(), first);
    feed({50});
    QVERIFY(m_plot->yAxis->range().upper >= 50);
    QCOMPARE(m_plot->yAxis->range().lower, first.lower);
}

void tst_VarPlotKit::pointLimitTrimsInBatches()
{
    // maxPoint 20: nothing goes until the smallest curve passes 220,000 points; then every
    // curve drops as many as brings the smallest back to 200,000, a curve with fewer keeps all.
    QCOMPARE(g_globalParams.maxPoint, 20);
    m_plot->GetGraphParam().autoRange = false;
    CPlotGraph *a = m_plot->AddGraph(QStringLiteral("a"), QString(), 0, QString(), 0);
    CPlotGraph *b = m_plot->AddGraph(QStringLiteral("b"), QString(), 0, QString(), 0);
    CPlotGraph *idle = m_plot->AddGraph(QStringLiteral("idle"), QString(), 0, QString(), 0);
    idle->AppendPoints(Ramp(5000), Ramp(5000));
    a->AppendPoints(Ramp(219990, 1), Ramp(219990));
    b->AppendPoints(Ramp(230000, 1), Ramp(230000));
    {
        TestBatch batch;
        batch.Add(QStringLiteral("a"), Ramp(10).toList()).Add(QStringLiteral("b"), Ramp(10).toList());
        m_plot->AppendValues(batch.batch);
    }
    QCOMPARE(a->PointCount(), 220000);
    QCOMPARE(b->PointCount(), 230010);
    {
        TestBatch batch;
        batch.Add(QStringLiteral("a"), {1.0}).Add(QStringLiteral("b"), {1.0});
        m_plot->AppendValues(batch.batch);
    }
    QCOMPARE(a->PointCount(), 200000);
    QCOMPARE(b->PointCount(), 210010);
    QCOMPARE(idle->PointCount(), 5000);
    QCOMPARE(a->FirstKey(), 20002.0);
    QCOMPARE(a->LastKey(), 220001.0);
    // A batch without samples leaves every curve as it is.
    {
        TestBatch batch;
        batch.Add(QStringLiteral("a"), {});
        m_plot->AppendValues(batch.batch);
    }
    QCOMPARE(a->PointCount(), 200000);
}

void tst_VarPlotKit::namesBecomeCurves()
{
    EventCounter viewChanges(VarHandle::instance(), EVENT_VIEW_CHANGE);
    CPlotGraph *old = m_plot->AddGraph(QStringLiteral("g_counter"), QString(), 0, QString(), 0);
    old->AppendPoints({1, 2}, {3, 4});

    // Unknown names, empty parts, containers and curves already there add nothing.
    QCOMPARE(m_plot->AddGraphsByNames({QStringLiteral("nope"), QString(), QStringLiteral("g_motor"),
                                       QStringLiteral("g_counter")}, 0),
             0);
    QCoreApplication::sendPostedEvents(VarHandle::instance());
    QCOMPARE(viewChanges.count, 0);
    QCOMPARE(old->PointCount(), 2);

    QCOMPARE(m_plot->AddGraphsByNames({QStringLiteral("g_sine"), QStringLiteral("g_motor.speed")}, 1), 2);
    CPlotGraph *sine = m_plot->FindGraph(QStringLiteral("g_sine"));
    QVERIFY(sine);
    QCOMPARE(sine->name(), QStringLiteral("正弦"));
    QCOMPARE(m_plot->GetSubIndexForGraph(sine), 1);
    QCOMPARE(m_plot->GetYAxisSide(sine), 0);
    // Every curve starts afresh and the engine is told to regroup, once.
    QCOMPARE(old->PointCount(), 0);
    QTRY_COMPARE(viewChanges.count, 1);
}

void tst_VarPlotKit::dropsOfNamesAndFiles()
{
    // A VarDragText: every name that is a variable becomes a curve; the drop is a link.
    const Qt::DropAction action = DropTextOn(m_plot.get(), QStringLiteral("g_counter$$nope$g_motor$g_sine"));
    QCOMPARE(m_plot->graphCount(), 2);
    QVERIFY(m_plot->FindGraph(QStringLiteral("g_counter")) && m_plot->FindGraph(QStringLiteral("g_sine")));
    QCOMPARE(action, Qt::LinkAction);

    // What was dragged out of this plot does nothing when dropped back.
    QVERIFY(!m_plot->DropText(QStringLiteral("g_motor.speed"), m_plot.get(), QPoint(20, 20)));
    QCOMPARE(m_plot->graphCount(), 2);
    QVERIFY(m_plot->DropText(QStringLiteral("g_motor.speed"), nullptr, QPoint(20, 20)));
    QCOMPARE(m_plot->graphCount(), 3);

    // A file URL is imported: data written by another plot comes back as its curves.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("curves.csv"));
    {
        VarPlotKit source;
        CPlotGraph *graph = source.AddGraph(QStringLiteral("exported"), QString(), 0, QString(), 0);
        graph->AppendPoints({1, 2, 3}, {4, 5, 6});
        QString error;
        QVERIFY2(source.ExportDataFile(path, error), qPrintable(error));
    }
    VarPlotKit target;
    QVERIFY(target.DropText(QUrl::fromLocalFile(path).toString(), nullptr, QPoint(1, 1)));
    CPlotGraph *imported = target.FindGraph(QStringLiteral("exported"));
    QVERIFY(imported);
    QCOMPARE(Values(imported), (QVector<double>{4, 5, 6}));
}

void tst_VarPlotKit::curvesReportTheirSettings()
{
    m_plot->AddGraph(QStringLiteral("a"), QStringLiteral("甲"), 0, QStringLiteral("#ff0000"), 0);
    m_plot->AddGraph(QStringLiteral("b"), QString(), 2, QStringLiteral("#00ff00"), 1);
    const CurveInfoList curves = m_plot->GetCurves();
    QCOMPARE(curves.size(), 2);
    QCOMPARE(curves.at(0).name, QStringLiteral("a"));
    QCOMPARE(curves.at(0).desc, QStringLiteral("甲"));
    QCOMPARE(curves.at(0).subPlot, 0);
    QCOMPARE(curves.at(0).color, QStringLiteral("#ff0000"));
    QCOMPARE(curves.at(0).yAxisSide, 0);
    QCOMPARE(curves.at(1).name, QStringLiteral("b"));
    QCOMPARE(curves.at(1).desc, QString());
    QCOMPARE(curves.at(1).subPlot, 2);
    QCOMPARE(curves.at(1).color, QStringLiteral("#00ff00"));
    QCOMPARE(curves.at(1).yAxisSide, 1);
}

QTEST_MAIN(tst_VarPlotKit)
#include "tst_varplotkit.moc"
