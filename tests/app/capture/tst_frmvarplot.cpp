// The curve window and its plot's menus, offscreen with the scripted prompter: the form's
// entries for the project file and the MCP tools, the collect step that sets the polling and
// the X step, and every menu entry that changes something.
#include "apppaths.h"
#include "capturetranslator.h"
#include "curvetestsupport.h"
#include "fakeprompter.h"
#include "fftanalysisdlg.h"
#include "fftmemory.h"
#include "fftsampleselection.h"
#include "fftspectrum.h"
#include "frmvarplot.h"
#include "globalparams.h"
#include "pointseldlg.h"
#include "varhandle.h"
#include "varsamples.h"

#include <dyntablewidget.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

namespace {

const QPoint kMenuPos(60, 60);

const QString kCounter = QStringLiteral("g_counter");
const QString kSine = QStringLiteral("g_sine");
constexpr int kNoView = std::numeric_limits<int>::min();

void Select(CPlotGraph *graph)
{
    graph->setSelection(QCPDataSelection(graph->data()->dataRange()));
}

QStringList MenuChoices(const FakePrompter &prompter)
{
    for (int i = prompter.asked.size() - 1; i >= 0; --i)
        if (prompter.asked.at(i).kind == FakePrompter::MenuKind)
            return prompter.asked.at(i).choices;
    return {};
}

// Every curve's points and held-back values, and the ranges of the key axes (with valueAxes,
// of every axis), as text.
QStringList PlotState(VarPlotKit *plot, bool valueAxes)
{
    QStringList state;
    for (const CPlotGraph *graph : plot->Graphs()) {
        QStringList points{graph->VarName()};
        for (int i = 0; i < graph->PointCount(); ++i)
            points << QStringLiteral("%1:%2").arg(graph->KeyAt(i)).arg(graph->ValueAt(i));
        for (double held : graph->pendingValues)
            points << QStringLiteral("held %1").arg(held);
        state << points.join(QLatin1Char(' '));
    }
    for (QCPAxisRect *rect : plot->axisRects()) {
        for (QCPAxis *axis : rect->axes()) {
            if (valueAxes || axis->orientation() == Qt::Horizontal)
                state << QStringLiteral("axis %1..%2").arg(axis->range().lower).arg(axis->range().upper);
        }
    }
    return state;
}

// A batch whose values were read in rounds: round number and time of each value.
struct RoundBatch : TestBatch
{
    RoundBatch &Read(const QString &name, const QList<double> &values, quint64 firstRound)
    {
        Add(name, values);
        VarSamples *entry = batch.value(name);
        for (int i = 0; i < values.size(); ++i)
            entry->rounds.append(ReadRound{firstRound + quint64(i), qint64(firstRound + quint64(i)) * 20000});
        return *this;
    }
};

} // namespace

class tst_FrmVarPlot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void formEntries();
    void samplesWaitForTheWindowToShow_data();
    void samplesWaitForTheWindowToShow();
    void collectPollVars_data();
    void collectPollVars();
    void plotMenuEntries();
    void curveMenuEntries();
    void curveMenuActs();
    void curveMenuDeletes();
    void scrollAndFilterChoices();
    void viewChoices();
    void refreshAndDeleteAll();
    void fftFromTheMenus();
    void analysisMadeAheadForEveryCurve_data();
    void analysisMadeAheadForEveryCurve();
    void curveByChooser();
    void skippedMenu();
    void englishMenus();

private:
    VarPlotKit *Plot() const { return m_form->GetPlot(); }
    CPlotGraph *AddCurve(const QString &name, int points);
    void Menu(const QString &entry);

    QTemporaryDir m_dir;
    std::unique_ptr<EngineWithTestVars> m_engine;
    std::unique_ptr<FakePrompter> m_prompter;
    std::unique_ptr<FrmVarPlot> m_form;
};

void tst_FrmVarPlot::initTestCase()
{
    // The FFT dialog keeps its settings in the ini file.
    QVERIFY(m_dir.isValid());
    SetIniFile(m_dir.filePath(QStringLiteral("orvane.ini")));
    m_engine = std::make_unique<EngineWithTestVars>();
}

void tst_FrmVarPlot::cleanupTestCase()
{
    m_engine.reset();
}

void tst_FrmVarPlot::init()
{
    g_globalParams = GlobalParams();
    m_prompter = std::make_unique<FakePrompter>();
    m_form = std::make_unique<FrmVarPlot>();
    m_form->resize(800, 500);
    m_form->show();
    Plot()->replot();
}

void tst_FrmVarPlot::cleanup()
{
    m_form.reset();
    QCOMPARE(m_prompter->unscripted, 0);
    QCOMPARE(m_prompter->Pending(), 0);
    m_prompter.reset();
}

CPlotGraph *tst_FrmVarPlot::AddCurve(const QString &name, int points)
{
    m_form->AddGraph(name, QString(), 0, QString(), 0);
    CPlotGraph *graph = Plot()->FindGraph(name);
    for (int i = 0; i < points; ++i)
        graph->AppendPoints({double(i + 1)}, {double(i % 7)});
    return graph;
}

void tst_FrmVarPlot::Menu(const QString &entry)
{
    m_prompter->AnswerMenu(entry);
    Plot()->contextMenuRequest(kMenuPos);
}

void tst_FrmVarPlot::formEntries()
{
    QCOMPARE(m_form->GetType(), int(FORM_CURVE));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Form"));
    QVERIFY(Plot());
    QCOMPARE(Plot()->GetParentFrm(), m_form.get());
    DynTableWidget *table = Plot()->GetDataWidget();
    QVERIFY(table);

    // As the project loader adds them: saved sub-plot, colour and side; the table follows.
    m_form->AddGraph(kSine, QStringLiteral("正弦"), 1, QStringLiteral("#123456"), 1);
    m_form->AddGraph(kCounter, QString(), 0, QString(), 0);
    QVERIFY(m_form->HasGraph(kSine));
    QVERIFY(!m_form->HasGraph(QStringLiteral("g_motor")));
    QCOMPARE(table->GetRows().size(), 2);
    const CurveInfoList curves = m_form->GetCurves();
    QCOMPARE(curves.size(), 2);
    QCOMPARE(curves.at(0).name, kSine);
    QCOMPARE(curves.at(0).desc, QStringLiteral("正弦"));
    QCOMPARE(curves.at(0).subPlot, 1);
    QCOMPARE(curves.at(0).color, QStringLiteral("#123456"));
    QCOMPARE(curves.at(0).yAxisSide, 1);

    // Removing what is not there does nothing; a curve on sub-plot 1 goes cleanly.
    m_form->RemoveGraph(QStringLiteral("g_motor"));
    QCOMPARE(Plot()->graphCount(), 2);
    m_form->RemoveGraph(kSine);
    QVERIFY(!m_form->HasGraph(kSine));
    QCOMPARE(table->GetRows().size(), 1);
    QCOMPARE(Plot()->GetSubRect(0)->axis(QCPAxis::atRight)->visible(), false);

    // Settings go to the plot and come back.
    GraphParam param = m_form->GetGraphParam();
    param.xCount = 250;
    param.xTag = XTagTime;
    m_form->SetGraphParam(param);
    QCOMPARE(Plot()->GetGraphParam().xCount, 250.0);
    XScrollParam scroll;
    scroll.scrollType = 2;
    m_form->SetXScrollParam(scroll);
    QCOMPARE(m_form->GetXScrollParam().scrollType, 2);
    XFilterParam filter{0, kCounter, RefLess, 3.0};
    m_form->SetXFilterParam(filter);
    QCOMPARE(m_form->GetXFilterParam(), filter);

    // Project close: every curve goes and the next fit starts afresh.
    m_form->SetXFilterParam(XFilterParam());
    AddCurve(kSine, 3);
    TestBatch batch;
    batch.Add(kSine, {1});
    m_form->OnPlotValues(batch.batch);
    QVERIFY(!Plot()->IsFullRescalePending());
    m_form->RemoveAllGraphs();
    QCOMPARE(Plot()->graphCount(), 0);
    QVERIFY(Plot()->IsFullRescalePending());

    // A window closed with curves in it.
    AddCurve(kSine, 3);
    m_form.reset();
    m_form = std::make_unique<FrmVarPlot>();
}

void tst_FrmVarPlot::samplesWaitForTheWindowToShow_data()
{
    QTest::addColumn<int>("xTag");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("restart");
    QTest::newRow("time, shown") << int(XTagTime) << true << false;
    QTest::newRow("samples, plot asked for") << int(XTagSample) << false << false;
    QTest::newRow("time, new connection, shown") << int(XTagTime) << true << true;
    QTest::newRow("samples, new connection, plot asked for") << int(XTagSample) << false << true;
}

void tst_FrmVarPlot::samplesWaitForTheWindowToShow()
{
    QFETCH(int, xTag);
    QFETCH(bool, shown);
    QFETCH(bool, restart);
    // A window out of view keeps its saved curves and takes its samples without making them;
    // once its curves are made they hold what a window that made them at once holds: the
    // points at their keys, a filtered curve's held-back values, the axes. That window is the
    // reference. A new connection empties the curves: the value axes then fit the samples
    // since, where the reference's grow from the connection before.
    GraphParam param;
    param.xTag = xTag;
    param.xCount = 6;
    const CurveInfoList saved{{kCounter, QStringLiteral("计数"), 0, QStringLiteral("#ff0000"), 0},
                              {kSine, QStringLiteral("正弦"), 1, QStringLiteral("#00ff00"), 1}};
    FrmVarPlot reference;
    FrmVarPlot hidden;
    hidden.resize(800, 500);
    for (FrmVarPlot *form : {&reference, &hidden}) {
        form->SetGraphParam(param);
        form->SetXFilterParam(XFilterParam{0, kCounter, RefLess, 3.0});
        form->AddGraphs(saved);
    }
    QCOMPARE(reference.GetPlot()->graphCount(), 2);
    const auto made = [&hidden] { return hidden.findChild<VarPlotKit *>()->graphCount(); };
    QCOMPARE(made(), 0);

    QList<VarDef *> all = VarHandle::instance()->GetAllVars();
    RoundBatch first;
    first.Read(kCounter, {1, 5, 2}, 1).Read(kSine, {0.5, 0.25, 0.125, 4}, 1);
    RoundBatch second;
    second.Read(kCounter, {7, 1}, 4).Read(kSine, {8}, 5);
    RoundBatch third;
    third.Read(kCounter, {2, 9, 1, 1}, 6).Read(kSine, {-1, -2}, 6);
    for (FrmVarPlot *form : {&reference, &hidden}) {
        QList<VarDef *> polled;
        form->CollectPollVars(all, polled);
        form->OnPlotValues(first.batch);
        form->OnPlotValues(second.batch);
        if (restart)
            form->RestartPlot();
        form->OnPlotValues(third.batch);
        form->OnPlotValues(second.batch);
    }
    QCOMPARE(made(), 0);
    QCOMPARE(hidden.GetCurves().size(), 2);

    if (shown) {
        hidden.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hidden));
    }
    QCOMPARE(PlotState(hidden.GetPlot(), !restart), PlotState(reference.GetPlot(), !restart));
    QCOMPARE(made(), 2);
    const CPlotGraph *counter = hidden.GetPlot()->FindGraph(kCounter);
    QCOMPARE(counter->PointCount(), restart ? 6 : 11);
}

void tst_FrmVarPlot::collectPollVars_data()
{
    QTest::addColumn<int>("sampleInterval");
    // The sine's interval as a view left it in its record; kNoView: no view set one.
    QTest::addColumn<int>("viewInterval");
    QTest::addColumn<bool>("rtt");
    QTest::addColumn<unsigned>("rttFreq");
    QTest::addColumn<int>("interval");
    QTest::addColumn<double>("step");
    QTest::newRow("global interval") << 10 << kNoView << false << 16000u << 10 << 0.01;
    QTest::newRow("slower view") << 10 << 20 << false << 16000u << 10 << 0.01;
    QTest::newRow("faster view") << 10 << 5 << false << 16000u << 5 << 0.005;
    QTest::newRow("unwatched view never wins") << 10 << -1 << false << 16000u << 10 << 0.01;
    // An interval no timer serves would stop every curve of the window.
    QTest::newRow("view interval 0 never wins") << 10 << 0 << false << 16000u << 10 << 0.01;
    QTest::newRow("rtt") << 10 << kNoView << true << 16000u << 10 << 4.0 / 16000;
    // A step that cannot be is refused: the one of the collect step without curves stays.
    QTest::newRow("rtt at 0 Hz") << 10 << kNoView << true << 0u << 10 << 0.01;
    QTest::newRow("global interval 0 takes its default") << 0 << kNoView << false << 16000u << 1 << 0.001;
}

void tst_FrmVarPlot::collectPollVars()
{
    QFETCH(int, sampleInterval);
    QFETCH(int, viewInterval);
    QFETCH(bool, rtt);
    QFETCH(unsigned, rttFreq);
    QFETCH(int, interval);
    QFETCH(double, step);
    g_globalParams.sampleInterval = sampleInterval;
    g_globalParams.rttFreq = rttFreq;
    Plot()->SetSampleDiv(4);

    std::unique_ptr<VarDef> sine(MakeTestVar(kSine, QString(), QStringLiteral("float")));
    std::unique_ptr<VarDef> counter(MakeTestVar(kCounter, QString(), QStringLiteral("uint32_t")));
    std::unique_ptr<VarDef> other(MakeTestVar(QStringLiteral("g_other"), QString(), QStringLiteral("uint8_t")));
    if (viewInterval != kNoView) {
        sine->SetShowType(QStringLiteral("Real"), QStringLiteral("1"));
        sine->interval = viewInterval;
    }
    sine->isRTT = rtt;
    counter->SetOnDemand(true);
    QList<VarDef *> vars{sine.get(), counter.get(), other.get()};

    // No curves: the step follows the global interval, nothing is polled.
    QList<VarDef *> poll;
    m_form->CollectPollVars(vars, poll);
    QVERIFY(poll.isEmpty());

    AddCurve(kSine, 0);
    AddCurve(kCounter, 0);
    AddCurve(QStringLiteral("g_absent"), 0);
    poll = {sine.get()};
    m_form->CollectPollVars(vars, poll);
    QCOMPARE(poll, (QList<VarDef *>{sine.get(), counter.get()}));
    QCOMPARE(Plot()->GetSampleInterval(), unsigned(interval));
    QCOMPARE(Plot()->GetXStep(), step);
    for (VarDef *var : {sine.get(), counter.get()}) {
        QVERIFY(var->IsShowTypeSet());
        QCOMPARE(var->interval, interval);
        QVERIFY(!var->IsOnDemand());
    }
    // A variable without a display type gets the one of its C type.
    QCOMPARE(counter->ShowTypeText(), QStringLiteral("Unsigned"));
    QVERIFY(!other->IsShowTypeSet());
}

void tst_FrmVarPlot::plotMenuEntries()
{
    const QStringList common{QStringLiteral("曲线全览"), QStringLiteral("刷新"), QStringLiteral("图形设置"),
                             QStringLiteral("测距"), QStringLiteral("X轴滚动"), QStringLiteral("定时器滚动"),
                             QStringLiteral("触发式滚动"), QStringLiteral("不滚动"), QStringLiteral("采样过滤"),
                             QStringLiteral("参考值过滤"), QStringLiteral("不过滤"), QStringLiteral("显示图例"),
                             QStringLiteral("多子图显示"), QStringLiteral("子图列数"), QStringLiteral("1"),
                             QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("查看数据")};
    const QStringList tools{QStringLiteral("导入数据"), QStringLiteral("导出"), QStringLiteral("导出图形"),
                            QStringLiteral("导出数据"), QStringLiteral("添加曲线")};
    m_prompter->AnswerCancel();
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(MenuChoices(*m_prompter), common + tools);

    // With curves: the FFT before the tools, deleting them all at the end.
    AddCurve(kSine, 2);
    m_prompter->AnswerCancel();
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(MenuChoices(*m_prompter),
             common + QStringList(QStringLiteral("FFT频谱分析")) + tools + QStringList(QStringLiteral("删除全部曲线")));
}

void tst_FrmVarPlot::curveMenuEntries()
{
    CPlotGraph *sine = AddCurve(kSine, 2);
    Select(sine);
    m_prompter->AnswerCancel();
    Plot()->contextMenuRequest(kMenuPos);
    const QStringList tail{QStringLiteral("修改颜色"), QStringLiteral("FFT频谱分析"), QStringLiteral("测距"),
                           QStringLiteral("隐藏曲线"), QStringLiteral("Y轴选择"), QStringLiteral("左Y轴"),
                           QStringLiteral("右Y轴"), QStringLiteral("添加曲线"), QStringLiteral("删除曲线")};
    QCOMPARE(MenuChoices(*m_prompter), QStringList{QStringLiteral("显示到子图")} + QStringList{QStringLiteral("新增子图")} + tail);

    // With two sub-plots each is offered by its number.
    Plot()->AddSub();
    m_prompter->AnswerCancel();
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(MenuChoices(*m_prompter), QStringList({QStringLiteral("显示到子图"), QStringLiteral("新增子图"),
                                                    QStringLiteral("子图0"), QStringLiteral("子图1")})
                                           + tail);
}

void tst_FrmVarPlot::curveMenuActs()
{
    CPlotGraph *sine = AddCurve(kSine, 3);
    CPlotGraph *counter = AddCurve(kCounter, 3);
    Select(sine);
    Select(counter);
    QCOMPARE(Plot()->GetSelectedNames(), (QStringList{kSine, kCounter}));

    Menu(QStringLiteral("新增子图"));
    QCOMPARE(Plot()->GetSubIndexForGraph(sine), 1);
    QCOMPARE(Plot()->GetSubIndexForGraph(counter), 1);
    Menu(QStringLiteral("子图0"));
    QCOMPARE(Plot()->GetSubIndexForGraph(sine), 0);

    m_prompter->AnswerMenu(QStringLiteral("修改颜色"));
    m_prompter->AnswerColor(QColor(Qt::red));
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(sine->pen().color(), QColor(Qt::red));
    QCOMPARE(counter->pen().color(), QColor(Qt::red));
    QCOMPARE(m_prompter->asked.last().title, QStringLiteral("请选择颜色"));
    // A cancelled colour dialog changes nothing.
    m_prompter->AnswerMenu(QStringLiteral("修改颜色"));
    m_prompter->AnswerCancel();
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(sine->pen().color(), QColor(Qt::red));

    Menu(QStringLiteral("右Y轴"));
    QCOMPARE(Plot()->GetYAxisSide(sine), 1);
    QCOMPARE(Plot()->GetYAxisSide(counter), 1);
    m_prompter->AnswerCancel();
    Plot()->contextMenuRequest(kMenuPos);
    QVERIFY(MenuChoices(*m_prompter).contains(QStringLiteral("右Y轴")));
    Menu(QStringLiteral("左Y轴"));
    QCOMPARE(Plot()->GetYAxisSide(sine), 0);

    Menu(QStringLiteral("隐藏曲线"));
    QVERIFY(!sine->visible() && !counter->visible());
    m_prompter->AnswerMenu(QStringLiteral("显示曲线"));
    Plot()->contextMenuRequest(kMenuPos);
    QVERIFY(sine->visible() && counter->visible());

    Menu(QStringLiteral("测距"));
    QVERIFY(Plot()->IsMeasureMode());
}

void tst_FrmVarPlot::curveMenuDeletes()
{
    CPlotGraph *sine = AddCurve(kSine, 3);
    AddCurve(kCounter, 3);
    QSignalSpy removed(Plot(), &VarPlotKit::graphsRemoved);
    Plot()->MoveToSub(sine, 2);
    Plot()->ToggleYAxis(sine, 1);
    Select(sine);
    Menu(QStringLiteral("删除曲线"));
    QVERIFY(!m_form->HasGraph(kSine));
    QVERIFY(m_form->HasGraph(kCounter));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().first().toStringList(), QStringList{kSine});
    QCOMPARE(Plot()->GetDataWidget()->GetRows().size(), 1);
}

void tst_FrmVarPlot::scrollAndFilterChoices()
{
    AddCurve(kSine, 2);
    AddCurve(kCounter, 2);
    XScrollParam &scroll = Plot()->GetXScrollParam();
    XFilterParam &filter = Plot()->GetXFilterParam();

    Menu(QStringLiteral("不滚动"));
    QCOMPARE(scroll.scrollType, 2);
    Menu(QStringLiteral("定时器滚动"));
    QCOMPARE(scroll.scrollType, 0);

    // The trigger dialog offers the curves; cancelled, trigger scrolling starts all the same.
    QStringList offered;
    m_prompter->AnswerMenu(QStringLiteral("触发式滚动"));
    m_prompter->AnswerDialog([&offered](QDialog *dialog) {
        auto *names = dialog->findChild<QComboBox *>(QStringLiteral("comboName"));
        for (int i = 0; names && i < names->count(); ++i)
            offered << names->itemText(i);
        return int(QDialog::Rejected);
    });
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(offered, (QStringList{kSine, kCounter, QString()}));
    QCOMPARE(scroll.scrollType, 1);
    QCOMPARE(scroll.trigName, QString());
    // Accepted, its choice is stored.
    m_prompter->AnswerMenu(QStringLiteral("触发式滚动"));
    m_prompter->AnswerDialog([](QDialog *dialog) {
        dialog->findChild<QComboBox *>(QStringLiteral("comboName"))->setCurrentText(kCounter);
        dialog->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        return dialog->result();
    });
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(scroll.trigName, kCounter);
    QCOMPARE(scroll.scrollType, 1);

    m_prompter->AnswerMenu(QStringLiteral("参考值过滤"));
    m_prompter->AnswerDialog([](QDialog *) { return int(QDialog::Rejected); });
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(filter.filterType, 0);
    QCOMPARE(filter.refName, QString());
    m_prompter->AnswerMenu(QStringLiteral("参考值过滤"));
    m_prompter->AnswerDialog([](QDialog *dialog) {
        dialog->findChild<QComboBox *>(QStringLiteral("comboName"))->setCurrentText(kSine);
        dialog->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        return dialog->result();
    });
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(filter.refName, kSine);
    QVERIFY(filter.IsValid());
    Menu(QStringLiteral("不过滤"));
    QCOMPARE(filter.filterType, 1);
    QVERIFY(!filter.IsValid());
}

void tst_FrmVarPlot::viewChoices()
{
    AddCurve(kSine, 2);
    AddCurve(kCounter, 2);
    QVERIFY(Plot()->IsLegendVisible());
    Menu(QStringLiteral("显示图例"));
    QVERIFY(!Plot()->IsLegendVisible());

    Menu(QStringLiteral("3"));
    QCOMPARE(Plot()->GetGraphParam().subCols, 3);
    QCOMPARE(Plot()->GetSubCount(), 1);
    Menu(QStringLiteral("多子图显示"));
    QVERIFY(Plot()->GetGraphParam().subMode);
    QCOMPARE(Plot()->GetSubCount(), 2);
    Menu(QStringLiteral("多子图显示"));
    QVERIFY(!Plot()->GetGraphParam().subMode);
    QCOMPARE(Plot()->GetSubIndexForGraph(Plot()->FindGraph(kCounter)), 0);

    // The table is made when it is first shown, with the curves made before it, and takes
    // half of the window beside the plot.
    QVERIFY(!m_form->findChild<DynTableWidget *>());
    Menu(QStringLiteral("查看数据"));
    QVERIFY(Plot()->IsTableShown());
    QVERIFY(Plot()->GetDataWidget()->isVisible());
    QCOMPARE(Plot()->GetDataWidget()->GetRows().size(), 2);
    auto *splitter = m_form->findChild<QSplitter *>();
    QVERIFY(splitter);
    QCOMPARE(splitter->widget(1), static_cast<QWidget *>(Plot()->GetDataWidget()));
    QTRY_VERIFY(qAbs(splitter->sizes().at(0) - splitter->sizes().at(1)) <= splitter->handleWidth());
    Menu(QStringLiteral("查看数据"));
    QVERIFY(!Plot()->IsTableShown());

    Menu(QStringLiteral("测距"));
    QVERIFY(Plot()->IsMeasureMode());
    Menu(QStringLiteral("测距"));
    QVERIFY(!Plot()->IsMeasureMode());
}

void tst_FrmVarPlot::refreshAndDeleteAll()
{
    CPlotGraph *sine = AddCurve(kSine, 4);
    sine->setProperty("baseDesc", QStringLiteral("old"));
    Plot()->MoveToSub(sine, 2);
    Menu(QStringLiteral("刷新"));
    // The data goes, empty sub-plots close up, the description comes from the engine.
    QCOMPARE(sine->PointCount(), 0);
    QCOMPARE(Plot()->GetSubIndexForGraph(sine), 0);
    QCOMPARE(Plot()->GetSubCount(), 1);
    QCOMPARE(sine->property("baseDesc").toString(), QStringLiteral("正弦"));
    QCOMPARE(sine->name(), QStringLiteral("正弦"));

    AddCurve(kCounter, 2);
    QSignalSpy removed(Plot(), &VarPlotKit::graphsRemoved);
    m_prompter->AnswerMenu(QStringLiteral("删除全部曲线"));
    m_prompter->AnswerButton(QMessageBox::No);
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(m_prompter->asked.last().title, QStringLiteral("提示"));
    QCOMPARE(m_prompter->asked.last().text, QStringLiteral("确认删除全部曲线?"));
    QCOMPARE(Plot()->graphCount(), 2);
    m_prompter->AnswerMenu(QStringLiteral("删除全部曲线"));
    m_prompter->AnswerButton(QMessageBox::Yes);
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(Plot()->graphCount(), 0);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().first().toStringList(), (QStringList{kSine, kCounter}));
}

void tst_FrmVarPlot::fftFromTheMenus()
{
    // No curve, or one without points: a warning and no dialog.
    Plot()->OpenFft(nullptr);
    CPlotGraph *empty = AddCurve(kCounter, 0);
    Plot()->OpenFft(empty);
    QCOMPARE(m_prompter->Messages(),
             (QStringList{QStringLiteral("未找到可分析的曲线"), QStringLiteral("曲线数据为空，无法进行FFT频谱分析")}));
    m_form->RemoveGraph(kCounter);

    // The only curve goes to the dialog whole, with the X range the plot shows.
    CPlotGraph *sine = AddCurve(kSine, 64);
    Plot()->SetKeyRange(10, 40);
    QString name;
    int samples = 0;
    m_prompter->AnswerMenu(QStringLiteral("FFT频谱分析"));
    m_prompter->AnswerDialog([&](QDialog *dialog) {
        auto *fft = qobject_cast<FftAnalysisDlg *>(dialog);
        if (!fft)
            return int(QDialog::Rejected);
        samples = fft->Result().sampleCount;
        name = fft->InfoLabel()->text().section(QLatin1Char('\n'), 0, 0);
        // The source view the plot reported is an interval of its own.
        fft->IntervalChoice()->setCurrentIndex(fft->IntervalChoice()->findData(FFT_INTERVAL_SOURCE_VIEW));
        fft->RunFftAnalysis();
        samples = fft->Result().sampleCount * 1000 + samples;
        return int(QDialog::Rejected);
    });
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(name, QStringLiteral("曲线：g_sine"));
    QCOMPARE(samples, 31 * 1000 + 64);

    // Two curves and no selection: the user is asked to pick one.
    AddCurve(kCounter, 16);
    Menu(QStringLiteral("FFT频谱分析"));
    QCOMPARE(m_prompter->Messages().last(), QStringLiteral("请先选择一条曲线再进行FFT频谱分析"));
    // From the curve menu: the first selected curve.
    Select(Plot()->FindGraph(kCounter));
    m_prompter->AnswerMenu(QStringLiteral("FFT频谱分析"));
    m_prompter->AnswerDialog([&](QDialog *dialog) {
        samples = qobject_cast<FftAnalysisDlg *>(dialog)->Result().sampleCount;
        return int(QDialog::Rejected);
    });
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(samples, 16);
    Q_UNUSED(sine);
}

// A curve's analysis (of the largest power of two of its points) has its transform and the
// memory of its first results made as the curve reaches that length, whether its points came
// live from the engine or from an imported file, so that the user who opens the analysis does
// not wait for them.
void tst_FrmVarPlot::analysisMadeAheadForEveryCurve_data()
{
    QTest::addColumn<bool>("imported");
    QTest::addColumn<int>("points");
    QTest::newRow("live") << false << 3000;
    QTest::newRow("imported") << true << 5000;
}

void tst_FrmVarPlot::analysisMadeAheadForEveryCurve()
{
    QFETCH(bool, imported);
    QFETCH(int, points);
    if (imported) {
        // A file the program wrote itself, of a curve that grew without the engine.
        AddCurve(kSine, points);
        const QString csv = m_dir.filePath(QStringLiteral("curve.csv"));
        QString error;
        QVERIFY2(Plot()->ExportDataFile(csv, error), qPrintable(error));
        m_form->RemoveGraph(kSine);
        QVERIFY2(Plot()->ImportDataFile(csv, error), qPrintable(error));
    } else {
        m_form->AddGraph(kSine, QString(), 0, QString(), 0);
        SampleBatch batch;
        auto *entry = new VarSamples;
        entry->name = kSine;
        for (int i = 0; i < points; ++i)
            entry->values.append(VarValue::FromDouble(double(i % 7)));
        InsertSamples(batch, entry);
        Plot()->AppendValues(batch);
        ClearSampleBatch(batch);
    }
    QCOMPARE(Plot()->FindGraph(kSine)->PointCount(), points);
    FftResult ready;
    QVERIFY(TakeFftResultMemory(AutoFftSize(points), ready));
    QCOMPARE(ready.timeY.size(), AutoFftSize(points));
}

void tst_FrmVarPlot::curveByChooser()
{
    // The point chooser offers the engine's variables; the one chosen becomes a curve.
    m_prompter->AnswerMenu(QStringLiteral("添加曲线"));
    m_prompter->AnswerDialog([](QDialog *dialog) {
        auto *chooser = qobject_cast<PointSelDlg *>(dialog);
        if (!chooser)
            return int(QDialog::Rejected);
        chooser->SelectName(kSine);
        chooser->on_btnOK_clicked();
        return dialog->result();
    });
    Plot()->contextMenuRequest(kMenuPos);
    QVERIFY(m_form->HasGraph(kSine));
    QCOMPARE(Plot()->FindGraph(kSine)->name(), QStringLiteral("正弦"));

    // Cancelled: nothing.
    m_prompter->AnswerMenu(QStringLiteral("添加曲线"));
    m_prompter->AnswerDialog([](QDialog *) { return int(QDialog::Rejected); });
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(Plot()->graphCount(), 1);
}

void tst_FrmVarPlot::skippedMenu()
{
    // The release that ended a zoom rectangle opens no menu, once.
    Plot()->SetSkipNextMenu(true);
    Plot()->contextMenuRequest(kMenuPos);
    QVERIFY(m_prompter->asked.isEmpty());
    QVERIFY(!Plot()->IsSkipNextMenu());
    m_prompter->AnswerCancel();
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(m_prompter->asked.size(), 1);
}

void tst_FrmVarPlot::englishMenus()
{
    CaptureTranslator::Load(1);
    CPlotGraph *sine = AddCurve(kSine, 2);
    m_prompter->AnswerCancel();
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(MenuChoices(*m_prompter).first(), QStringLiteral("Fit all"));
    QCOMPARE(MenuChoices(*m_prompter).last(), QStringLiteral("Delete all curves"));

    // The sub-plot entries carry the translated prefix and still find their sub-plot.
    Select(sine);
    Menu(QStringLiteral("New sub-plot"));
    QCOMPARE(Plot()->GetSubIndexForGraph(sine), 1);
    Menu(QStringLiteral("Sub-plot 0"));
    QCOMPARE(Plot()->GetSubIndexForGraph(sine), 0);
    CaptureTranslator::Load(0);
    m_prompter->AnswerCancel();
    Plot()->contextMenuRequest(kMenuPos);
    QCOMPARE(MenuChoices(*m_prompter).first(), QStringLiteral("显示到子图"));
}

QTEST_MAIN(tst_FrmVarPlot)
#include "tst_frmvarplot.moc"
