#include "frmvarplot.h"

#include "ctypeclass.h"
#include "globalparams.h"
#include "refreshinterval.h"
#include "uihelpers.h"
#include "vardef.h"
#include "varhandle.h"

#include <dyntablewidget.h>

#include <QGridLayout>
#include <QSplitter>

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
    tableData = new DynTableWidget(splitter);
    tableData->setObjectName(QStringLiteral("tableData"));
    splitter->addWidget(plotKit);
    splitter->addWidget(tableData);
    splitter->setSizes({500, 500});
    gridLayout->addWidget(splitter, 0, 0);

    plotKit->InitParentFrm(this);
    plotKit->InitDataWidget(tableData);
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

void FrmVarPlot::AddGraph(const QString &name, const QString &desc, int subIndex, const QString &color,
                          int ySide)
{
    plotKit->AddGraph(name, desc, subIndex, color, ySide);
    plotKit->UpdateTableData();
}

void FrmVarPlot::AddGraphs(const CurveInfoList &curves)
{
    for (const CurveInfo &curve : curves)
        plotKit->AddGraph(curve.name, curve.desc, curve.subPlot, curve.color, curve.yAxisSide);
    plotKit->UpdateTableData();
}

bool FrmVarPlot::HasGraph(const QString &name) const
{
    return plotKit->FindGraph(name) != nullptr;
}

void FrmVarPlot::RemoveGraph(const QString &name)
{
    if (plotKit->FindGraph(name))
        plotKit->RemoveCurves({name});
}

void FrmVarPlot::RemoveAllGraphs()
{
    plotKit->removeAllGraphs();
    plotKit->SetFullRescalePending(true);
}

void FrmVarPlot::CollectPollVars(QList<VarDef *> &vars, QList<VarDef *> &pollList)
{
    // Only a refresh interval sets the pace: a variable without one (-1), or with any other
    // value, would stop every curve of the window.
    unsigned interval = unsigned(DefaultRefreshInterval());
    bool rtt = false;
    QList<VarDef *> picked;
    for (CPlotGraph *graph : plotKit->Graphs()) {
        VarDef *var = VarHandle::PickVar(vars, graph->VarName());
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
    for (VarDef *var : qAsConst(picked)) {
        if (!var->IsShowTypeSet())
            var->SetShowType(CTypeShowType(var->originType), intervalText);
        else
            var->SetInterval(int(interval));
        var->SetOnDemand(false);
        if (!pollList.contains(var))
            pollList.append(var);
    }
}

void FrmVarPlot::OnPlotValues(const SampleBatch &batch)
{
    plotKit->AppendValues(batch);
}
