#include "trigplotkit.h"

#include "globalparams.h"
#include "prompter.h"
#include "varhandle.h"
#include "varsamples.h"

#include <QMenu>

#include <algorithm>
#include <cmath>

TrigPlotKit::TrigPlotKit(QWidget *parent)
    : CPlotKit(parent)
{
    setAcceptDrops(true);
    const GraphParam &param = GetGraphParam();
    yAxis->setRange(param.min, param.max);
}

TrigPlotKit::~TrigPlotKit() = default;

int TrigPlotKit::NextIndex(const CPlotGraph *graph)
{
    return graph->PointCount() == 0 ? 0 : int(std::lround(graph->LastKey())) + 1;
}

int TrigPlotKit::SampleCount() const
{
    int count = 0;
    for (CPlotGraph *graph : Graphs())
        count = std::max(count, NextIndex(graph));
    return count;
}

int TrigPlotKit::AppendTriggerSamples(const SampleBatch &batch, int sampleLimit)
{
    bool any = false;
    for (CPlotGraph *graph : Graphs()) {
        const VarSamples *entry = batch.value(graph->VarName());
        if (!entry || entry->values.isEmpty())
            continue;
        const int next = NextIndex(graph);
        int take = entry->values.size();
        if (sampleLimit >= 0)
            take = std::min(take, std::max(0, sampleLimit - next));
        if (take == 0)
            continue;
        QVector<double> values;
        values.reserve(take);
        std::copy(entry->values.cbegin(), entry->values.cbegin() + take, std::back_inserter(values));
        graph->AppendSamples(values, next - 1, 1.0);
        DropBeyondLimit(graph);
        FitAxes(graph);
        any = true;
    }
    if (any) {
        m_freshFit = false;
        m_freshAxes.clear();
        QueueReplot();
    }
    return SampleCount();
}

void TrigPlotKit::DropBeyondLimit(CPlotGraph *graph)
{
    const double limit = std::max(1.0, double(g_globalParams.maxPoint) * 10000.0);
    if (graph->PointCount() > 1.1 * limit)
        graph->DropOldest(graph->PointCount() - int(limit));
}

// In the first batch of a capture the first curve on an axis sets its range; every other fit
// only widens it.
void TrigPlotKit::FitAxes(CPlotGraph *graph)
{
    auto takeFresh = [this](QCPAxis *axis) {
        if (!m_freshFit || m_freshAxes.contains(axis))
            return false;
        m_freshAxes.insert(axis);
        return true;
    };
    graph->rescaleKeyAxis(!takeFresh(graph->keyAxis()));
    if (GetGraphParam().autoRange)
        FitValueAxis(graph, !takeFresh(graph->valueAxis()));
}

void TrigPlotKit::StartCapture()
{
    ClearGraphData();
    m_freshFit = true;
    m_freshAxes.clear();
}

void TrigPlotKit::RebuildGraphs(const TriggerParam &settings)
{
    removeAllGraphs();
    VarHandle *engine = VarHandle::instance();
    for (const QString &name : settings.VarNames())
        AddGraph(name, engine->GetVarDesc(name), 0, QString(), 0);
    // Draws once, queued, when the window is next painted.
    UpdateLineStyle();
    UpdateTableData();
    m_freshFit = true;
    m_freshAxes.clear();
}

void TrigPlotKit::contextMenuRequest(const QPoint &pos)
{
    if (IsSkipNextMenu()) {
        SetSkipNextMenu(false);
        return;
    }
    QMenu menu(this);
    menu.addAction(tr("曲线全览"), this, &CPlotKit::RescaleAll);
    menu.addAction(tr("刷新"), this, [this] {
        StartCapture();
        RemoveEmptySub();
        VarHandle *engine = VarHandle::instance();
        for (CPlotGraph *graph : Graphs())
            graph->setProperty("baseDesc", engine->GetVarDesc(graph->VarName()));
        UpdateGraphDisplayName();
    });
    menu.addAction(tr("Trigger设置"), this, &TrigPlotKit::settingsRequested);
    menu.addAction(tr("图形设置"), this, &CPlotKit::GraphSet);
    AddLegendEntry(menu);
    AddSubModeEntries(menu);
    menu.addSeparator();
    menu.addAction(tr("导出图形"), this, &CPlotKit::ExportGraph);
    menu.addAction(tr("导出数据"), this, &CPlotKit::ExportData);
    menu.addSeparator();
    AddTableEntry(menu);
    Prompter().ExecMenu(&menu, mapToGlobal(pos));
}
