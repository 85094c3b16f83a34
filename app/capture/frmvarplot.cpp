#include "frmvarplot.h"

#include "ctypeclass.h"
#include "globalparams.h"
#include "plotdatatable.h"
#include "polllist.h"
#include "refreshinterval.h"
#include "uihelpers.h"
#include "vardef.h"
#include "varhandle.h"

#include <QColor>
#include <QGridLayout>
#include <QSet>
#include <QSplitter>

#include <algorithm>
#include <cmath>

FrmVarPlot::FrmVarPlot(QWidget *parent)
    : MyWidget(parent)
{
    m_formType = FORM_CURVE;
    setObjectName(QStringLiteral("FrmVarPlot"));
    resize(771, 524);
    setMinimumHeight(50);

    gridLayout = new QGridLayout(this);
    SetLayoutSpacing(gridLayout, 0);
    splitter = new QSplitter(Qt::Horizontal, this);
    plotKit = new VarPlotKit(splitter);
    plotKit->setObjectName(QStringLiteral("plotKit"));
    PlacePlotAndDataTable(splitter, plotKit);
    gridLayout->addWidget(splitter, 0, 0);

    plotKit->InitParentFrm(this);
    RetranslateUi();
}

FrmVarPlot::~FrmVarPlot()
{
    DropKeptBatches();
    plotKit->removeAllGraphs();
}

void FrmVarPlot::RetranslateUi()
{
    setWindowTitle(tr("Form"));
}

VarPlotKit *FrmVarPlot::GetPlot() const
{
    MakeKeptCurves();
    return plotKit;
}

void FrmVarPlot::showEvent(QShowEvent *event)
{
    MyWidget::showEvent(event);
    MakeKeptCurves();
}

void FrmVarPlot::RestartPlot()
{
    // Points the curves would drop now are not kept for them either.
    DropKeptBatches();
    plotKit->ClearGraphData();
    plotKit->StartPlot();
}

void FrmVarPlot::MakeKeptCurves() const
{
    if (m_keptCurves.isEmpty())
        return;
    const CurveInfoList curves = m_keptCurves;
    const std::deque<KeptEntry> entries = std::move(m_keptEntries);
    const std::deque<VarValue> values = std::move(m_keptValueList);
    const std::deque<ReadRound> rounds = std::move(m_keptRoundList);
    const QVector<int> batchEnds = m_keptBatchEnds;
    m_keptCurves.clear();
    DropKeptBatches();
    for (const CurveInfo &curve : curves)
        plotKit->AddGraph(curve.name, curve.desc, curve.subPlot, curve.color, curve.yAxisSide);
    plotKit->UpdateTableData();
    // The batches again, each as it came.
    auto nextValue = values.cbegin();
    auto nextRound = rounds.cbegin();
    size_t entry = 0;
    for (int end : batchEnds) {
        SampleBatch batch;
        for (; entry < size_t(end); ++entry) {
            const KeptEntry &kept = entries[entry];
            auto *copy = new VarSamples;
            copy->name = curves.at(kept.curve).name;
            copy->values.reserve(kept.values);
            for (int k = 0; k < kept.values; ++k)
                copy->values.append(*nextValue++);
            copy->rounds.reserve(kept.rounds);
            for (int k = 0; k < kept.rounds; ++k)
                copy->rounds.append(*nextRound++);
            InsertSamples(batch, copy);
        }
        plotKit->AppendValues(batch);
        ClearSampleBatch(batch);
    }
}

void FrmVarPlot::KeepBatch(const SampleBatch &batch)
{
    // What the plot takes of an entry: its values and their read rounds.
    const size_t before = m_keptEntries.size();
    for (int i = 0; i < m_keptCurves.size(); ++i) {
        const VarSamples *entry = batch.value(m_keptCurves.at(i).name);
        if (!entry || entry->values.isEmpty())
            continue;
        m_keptValueList.insert(m_keptValueList.end(), entry->values.cbegin(), entry->values.cend());
        m_keptRoundList.insert(m_keptRoundList.end(), entry->rounds.cbegin(), entry->rounds.cend());
        m_keptEntries.push_back({i, entry->values.size(), entry->rounds.size()});
    }
    if (m_keptEntries.size() == before)
        return;
    m_keptBatchEnds.append(int(m_keptEntries.size()));
    // A kept value (with its read round) takes about the room of two points: the values are
    // kept up to half the points the curves may hold, then the curves are made.
    const double limit = g_globalParams.CurvePointLimit();
    if (double(m_keptValueList.size()) > 0.5 * limit * m_keptCurves.size())
        MakeKeptCurves();
}

void FrmVarPlot::DropKeptBatches() const
{
    m_keptEntries.clear();
    m_keptValueList.clear();
    m_keptRoundList.clear();
    m_keptBatchEnds.clear();
}

void FrmVarPlot::AddGraph(const QString &name, const QString &desc, int subIndex, const QString &color,
                          int ySide)
{
    GetPlot()->AddGraph(name, desc, subIndex, color, ySide);
    plotKit->UpdateTableData();
}

void FrmVarPlot::AddGraphs(const CurveInfoList &curves)
{
    // Kept only as the plot would make them: a curve without a colour of its own takes a free
    // one from the curves made before it.
    const bool keep = !isVisible() && plotKit->graphCount() == 0
                      && std::all_of(curves.begin(), curves.end(), [](const CurveInfo &curve) {
                             return !curve.color.isEmpty() && QColor(curve.color).isValid();
                         });
    if (!keep) {
        MakeKeptCurves();
        for (const CurveInfo &curve : curves)
            plotKit->AddGraph(curve.name, curve.desc, curve.subPlot, curve.color, curve.yAxisSide);
        plotKit->UpdateTableData();
        return;
    }
    // The names kept so far, looked up once per curve rather than compared with every one.
    QSet<QString> keptNames;
    keptNames.reserve(m_keptCurves.size() + curves.size());
    for (const CurveInfo &curve : qAsConst(m_keptCurves))
        keptNames.insert(curve.name);
    for (const CurveInfo &curve : curves) {
        if (curve.name.isEmpty() || keptNames.contains(curve.name) || plotKit->FindGraph(curve.name))
            continue;
        keptNames.insert(curve.name);
        CurveInfo kept = curve;
        kept.subPlot = qBound(0, curve.subPlot, CPlotKit::kMaxSubs - 1);
        kept.color = QColor(curve.color).name();
        kept.yAxisSide = curve.yAxisSide == 1 ? 1 : 0;
        m_keptCurves.append(kept);
    }
}

bool FrmVarPlot::HasGraph(const QString &name) const
{
    for (const CurveInfo &curve : qAsConst(m_keptCurves)) {
        if (curve.name == name)
            return true;
    }
    return plotKit->FindGraph(name) != nullptr;
}

void FrmVarPlot::RemoveGraph(const QString &name)
{
    if (GetPlot()->FindGraph(name))
        plotKit->RemoveCurves({name});
}

void FrmVarPlot::RemoveAllGraphs()
{
    DropKeptBatches();
    m_keptCurves.clear();
    plotKit->removeAllGraphs();
    plotKit->SetFullRescalePending(true);
}

CurveInfoList FrmVarPlot::GetCurves() const
{
    return m_keptCurves.isEmpty() ? plotKit->GetCurves() : m_keptCurves;
}

QStringList FrmVarPlot::CurveNames() const
{
    QStringList names;
    for (const CurveInfo &curve : qAsConst(m_keptCurves))
        names.append(curve.name);
    for (const CPlotGraph *graph : plotKit->Graphs())
        names.append(graph->VarName());
    return names;
}

void FrmVarPlot::CollectPollVars(QList<VarDef *> &vars, QList<VarDef *> &pollList)
{
    // Only a refresh interval sets the pace: a variable without one (-1), or with any other
    // value, would stop every curve of the window.
    unsigned interval = unsigned(DefaultRefreshInterval());
    bool rtt = false;
    QList<VarDef *> picked;
    for (const QString &name : CurveNames()) {
        VarDef *var = VarHandle::PickVar(vars, name);
        if (!var)
            continue;
        picked.append(var);
        rtt = rtt || var->IsRTT();
        if (var->IsShowTypeSet() && IsRefreshInterval(var->interval)
            && unsigned(var->interval) < interval)
            interval = unsigned(var->interval);
    }
    const double step = rtt ? double(plotKit->GetSampleDiv()) / double(g_globalParams.rttFreq)
                            : double(interval) / 1000.0;
    // The kept batches go to the curves at the step they came with.
    const bool stepChanges = std::isfinite(step) && step > 0 && step != plotKit->GetXStep();
    if (!m_keptBatchEnds.isEmpty() && (interval != plotKit->GetSampleInterval() || stepChanges))
        MakeKeptCurves();
    plotKit->SetSampleInterval(interval);
    // A step that cannot be (an RTT frequency or an interval of 0) is refused by the plot.
    plotKit->SetXStep(step);

    const QString intervalText = QString::number(interval);
    CPollListAdder polled(pollList);
    for (VarDef *var : qAsConst(picked)) {
        if (!var->IsShowTypeSet())
            var->SetShowType(CTypeShowType(var->originType), intervalText);
        else
            var->SetInterval(int(interval));
        var->SetOnDemand(false);
        polled.Add(var);
    }
}

void FrmVarPlot::OnPlotValues(const SampleBatch &batch)
{
    if (m_keptCurves.isEmpty())
        plotKit->AppendValues(batch);
    else
        KeepBatch(batch);
}
