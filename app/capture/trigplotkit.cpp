/*
 * Draws the rows of a trigger capture as curves over a common sample index. RebuildGraphs makes
 * the curves from the settings, StartCapture empties them, and AppendRows then adds each batch,
 * trimming and fitting one curve after the other. The first two set m_freshFit, which stays set
 * until a batch has added at least one point.
 */
#include "trigplotkit.h"

#include "globalparams.h"
#include "prompter.h"
#include "varhandle.h"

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
    // The last key is used rather than the point count, because dropping old points lowers the
    // count but leaves the keys: after a last key of 41 comes 42 however many points remain.
    return graph->PointCount() == 0 ? 0 : int(std::lround(graph->LastKey())) + 1;
}

int TrigPlotKit::SampleCount() const
{
    // Curves may end at different indexes, since a row can lack a value for some of them, so the
    // furthest one decides.
    int count = 0;
    for (CPlotGraph *graph : Graphs())
        count = std::max(count, NextIndex(graph));
    return count;
}

int TrigPlotKit::AppendRows(const QList<TriggerRow> &rows)
{
    // Read once before the loop, because SampleCount already rises when the first curve is
    // extended. With 10 samples and 3 rows the keys are 10, 11, 12; a curve missing in the middle
    // row gets 10 and 12.
    const int first = SampleCount();
    bool any = false;
    QVector<double> keys;
    QVector<double> values;
    for (CPlotGraph *graph : Graphs()) {
        const QString name = graph->VarName();
        keys.clear();
        values.clear();
        for (int i = 0; i < rows.size(); ++i) {
            const auto value = rows.at(i).values.constFind(name);
            if (value == rows.at(i).values.cend())
                continue;
            keys << double(first + i);
            values << *value;
        }
        if (keys.isEmpty())
            continue;
        graph->AppendPoints(keys, values);
        DropBeyondLimit(graph);
        FitAxes(graph);
        any = true;
    }
    // A batch that added no point leaves the fresh fit for the next one.
    if (any) {
        m_freshFit = false;
        m_freshAxes.clear();
        QueueReplot();
    }
    return SampleCount();
}

void TrigPlotKit::DropBeyondLimit(CPlotGraph *graph)
{
    const double limit = std::max(1.0, g_globalParams.CurvePointLimit());
    // The 10% slack makes drops rare and large: with a limit of 10000, 11001 points lose 1001 at
    // once.
    if (graph->PointCount() > 1.1 * limit)
        graph->DropOldest(graph->PointCount() - int(limit));
}

// In the first batch of a capture the first curve on an axis sets its range; every other fit
// only widens it.
void TrigPlotKit::FitAxes(CPlotGraph *graph)
{
    // True once per axis while the fresh fit lasts; negated below, it becomes the "only enlarge"
    // argument, so a second curve on the same axis cannot shrink the first one's range.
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
    // The skip request counts for one menu only and is used up here.
    if (IsSkipNextMenu()) {
        SetSkipNextMenu(false);
        return;
    }
    QMenu menu(this);
    menu.addAction(tr("曲线全览"), this, &CPlotKit::RescaleAll);
    // Refreshing also discards the captured points, then reads the variable descriptions from the
    // engine again.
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
