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
#include <QSplitter>

#include <algorithm>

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
    plotKit->ClearGraphData();
    plotKit->StartPlot();
}

void FrmVarPlot::MakeKeptCurves() const
{
    if (m_keptCurves.isEmpty())
        return;
    const CurveInfoList curves = m_keptCurves;
    m_keptCurves.clear();
    for (const CurveInfo &curve : curves)
        plotKit->AddGraph(curve.name, curve.desc, curve.subPlot, curve.color, curve.yAxisSide);
    plotKit->UpdateTableData();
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
    for (const CurveInfo &curve : curves) {
        if (curve.name.isEmpty() || HasGraph(curve.name))
            continue;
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
    plotKit->SetSampleInterval(interval);
    // A step that cannot be (an RTT frequency or an interval of 0) is refused by the plot.
    if (rtt)
        plotKit->SetXStep(double(plotKit->GetSampleDiv()) / double(g_globalParams.rttFreq));
    else
        plotKit->SetXStep(double(interval) / 1000.0);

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
    GetPlot()->AppendValues(batch);
}
