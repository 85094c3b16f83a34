// The curve window on the engine's road to the simulated target program over the TCP-client
// link: variable names dropped onto the plot make the engine poll them at the window's
// interval, the curves grow (never faster than that) with the values the firmware computed, X
// follows the sample index or the time, and the X window keeps xCount samples in view.
#include "apppaths.h"
#include "curvetestsupport.h"
#include "frmvarplot.h"
#include "roadtestsupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

const QString kCounter = QStringLiteral("g_counter");
const QString kSine = QStringLiteral("g_sine");

QString Counts(int count, qint64 ms)
{
    return QStringLiteral("%1 points in %2 ms").arg(count).arg(ms);
}

} // namespace

class tst_CurveRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void droppedNamesFillAtTheSampleRate();
    void slowerIntervalOnATimeAxis();

private:
    // Connects to a fresh target with the curve window watching nothing yet, then drops the
    // counter and the sine onto its plot and waits for the first points.
    void ConnectAndDrop();
    // Points the counter curve gained over about ms milliseconds, and the time it took.
    int Grow(int ms, qint64 &elapsed);

    QTemporaryDir m_dir;
    std::unique_ptr<SimTargetRoad> m_road;
    FakeEngineWindow *m_window = nullptr;
    std::unique_ptr<FrmVarPlot> m_form;
};

void tst_CurveRoad::initTestCase()
{
    QVERIFY(m_dir.isValid());
    SetIniFile(m_dir.filePath(QStringLiteral("orvane.ini")));
    VarHandle::instance();
}

void tst_CurveRoad::init()
{
    m_road = std::make_unique<SimTargetRoad>();
    m_window = m_road->window;
    m_form = std::make_unique<FrmVarPlot>();
    m_form->resize(800, 400);
    m_form->SetActive(true);
    // The main window's collect and batch steps, for the one curve window.
    m_window->plotForms = {m_form.get()};
    FrmVarPlot *form = m_form.get();
    m_window->collect = [form](QList<VarDef *> &all, QList<VarDef *> &watched) { form->CollectPollVars(all, watched); };
    m_window->onBatch = [form](const SampleBatch &batch) { form->OnPlotValues(batch); };

    QString error;
    QVERIFY2(m_road->Start(error), qPrintable(error));
}

void tst_CurveRoad::cleanup()
{
    m_road.reset();
    m_window = nullptr;
    m_form.reset();
}

void tst_CurveRoad::ConnectAndDrop()
{
    QVERIFY(m_window->DoConnect());
    QVERIFY(VarHandle::instance()->GetViewVars().isEmpty());
    QCOMPARE(DropTextOn(m_form->GetPlot(), kCounter + QLatin1Char('$') + kSine), Qt::LinkAction);
    QVERIFY(m_form->HasGraph(kCounter) && m_form->HasGraph(kSine));
    // The engine regroups on the window's event and reads both at the window's interval.
    QTRY_VERIFY_WITH_TIMEOUT(m_form->GetPlot()->FindGraph(kCounter)->PointCount() > 0, 10000);
    const QList<ReadGroup> groups = VarHandle::instance()->GetReadGroups();
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups.first().interval, g_globalParams.sampleInterval);
    QCOMPARE(groups.first().vars.size(), 2);
}

int tst_CurveRoad::Grow(int ms, qint64 &elapsed)
{
    CPlotGraph *counter = m_form->GetPlot()->FindGraph(kCounter);
    // Batches that waited for the GUI thread belong to the time before.
    QCoreApplication::processEvents();
    const int before = counter->PointCount();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(ms);
    elapsed = clock.elapsed();
    return counter->PointCount() - before;
}

void tst_CurveRoad::droppedNamesFillAtTheSampleRate()
{
    g_globalParams.sampleInterval = 1;
    GraphParam param = m_form->GetGraphParam();
    param.xCount = 200;
    m_form->SetGraphParam(param);
    ConnectAndDrop();
    if (QTest::currentTestFailed())
        return;
    VarPlotKit *plot = m_form->GetPlot();
    QCOMPARE(plot->GetXStep(), 0.001);
    QCOMPARE(plot->GetSampleInterval(), 1u);

    // The curves grow, never by more points than the timer can give in the time. (How near
    // one point per millisecond they come is the benchmarks' figure: a busy machine gives
    // fewer.)
    qint64 ms = 0;
    const int grown = Grow(1200, ms);
    QVERIFY2(grown > 0 && grown <= ms + 5, qPrintable(Counts(grown, ms)));

    // Both curves grew together by the sample index; point i of the sine is what the firmware
    // computed at the uptime its counter shows at point i. A batch takes each variable's
    // samples in turn while the reads go on, so the variable taken later may bring one more
    // round, which the other brings with the next batch: the curves are compared once a batch
    // has left them even, and no batch is taken after that.
    CPlotGraph *counter = plot->FindGraph(kCounter);
    CPlotGraph *sine = plot->FindGraph(kSine);
    QTRY_VERIFY_WITH_TIMEOUT(sine->PointCount() == counter->PointCount(), 10000);
    m_window->onBatch = nullptr;
    const int n = std::min(counter->PointCount(), sine->PointCount());
    QCOMPARE(sine->PointCount(), counter->PointCount());
    QCOMPARE(counter->LastKey(), double(counter->PointCount()));
    QCOMPARE(counter->FirstKey(), 1.0);
    bool swung = false;
    for (int i = 0; i < n; ++i) {
        const QString at = QStringLiteral("point %1, uptime %2").arg(i).arg(counter->ValueAt(i));
        QCOMPARE(sine->KeyAt(i), counter->KeyAt(i));
        if (i > 0)
            QVERIFY2(counter->ValueAt(i) >= counter->ValueAt(i - 1), qPrintable(at));
        QVERIFY2(qAbs(sine->ValueAt(i) - SimSine(counter->ValueAt(i))) < 1e-3, qPrintable(at));
        swung = swung || std::abs(sine->ValueAt(i)) > 10;
    }
    QVERIFY(swung);

    // The X window shows the newest 200 samples.
    QCOMPARE(plot->GetKeyRange().upper, counter->LastKey());
    QCOMPARE(plot->GetKeyRange().size(), 200.0);
    // The value axis has grown to the sine's swing.
    QVERIFY(sine->valueAxis()->range().contains(sine->LastValue()));
}

void tst_CurveRoad::slowerIntervalOnATimeAxis()
{
    g_globalParams.sampleInterval = 10;
    GraphParam param = m_form->GetGraphParam();
    param.xTag = XTagTime;
    param.xCount = 50;
    m_form->SetGraphParam(param);
    ConnectAndDrop();
    if (QTest::currentTestFailed())
        return;
    VarPlotKit *plot = m_form->GetPlot();
    QCOMPARE(plot->GetXStep(), 0.01);

    qint64 ms = 0;
    const int grown = Grow(1500, ms);
    // Never more points than one per 10 ms; the first batch of the window may carry the reads
    // of one UI tick before it.
    const int inFlight = g_globalParams.uiInterval / 10;
    QVERIFY2(grown > 0 && grown <= ms / 10 + inFlight + 2, qPrintable(Counts(grown, ms)));

    // Each point stands at the time of its read, from 0 on: the firmware's counter (its
    // milliseconds) moves as X does, give or take the time a read takes. The window shows 50
    // steps of 10 ms, half a second.
    CPlotGraph *counter = plot->FindGraph(kCounter);
    m_window->onBatch = nullptr;
    QCOMPARE(counter->FirstKey(), 0.0);
    const double drift = counter->ValueAt(counter->PointCount() - 1) - counter->ValueAt(0)
                         - 1000.0 * (counter->LastKey() - counter->FirstKey());
    QVERIFY2(qAbs(drift) <= 50.0, qPrintable(QString::number(drift)));
    QVERIFY(qAbs(plot->GetKeyRange().size() - 0.5) < 1e-9);
    // The samples are read 10 ms apart, not every millisecond: the firmware's counter moved by
    // several milliseconds between two of them.
    const double span = counter->ValueAt(counter->PointCount() - 1) - counter->ValueAt(0);
    QVERIFY2(span >= 2.5 * (counter->PointCount() - 1), qPrintable(QString::number(span)));
}

QTEST_MAIN(tst_CurveRoad)
#include "tst_curveroad.moc"
