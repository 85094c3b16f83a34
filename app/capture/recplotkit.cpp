/*
 * Draws recorded values as curves over their index and offers the recorder window's context menu.
 * RebuildGraphs creates the curves by variable name, and plotRecorderChannel finds them by that
 * name, so it has to run first. One flag, shared by all curves, tells whether the value axis has
 * already been fitted to this recording.
 */
#include "recplotkit.h"

#include "prompter.h"
#include "varhandle.h"

#include <QMenu>
#include <QVector>

RecPlotKit::RecPlotKit(QWidget *parent)
    : CPlotKit(parent)
{
    setAcceptDrops(true);
    yAxis->setRange(-600, 600);
}

RecPlotKit::~RecPlotKit() = default;

int RecPlotKit::plotRecorderChannel(const QString &name, const QList<double> &values)
{
    CPlotGraph *graph = FindGraph(name);
    if (!graph)
        return 0;
    const QVector<double> points(values.cbegin(), values.cend());
    // The start passed is the index of the last point present: -1 for an empty curve, so its first
    // value lands on 0, and 99 after 100 points, so the next lands on 100.
    graph->AppendSamples(points, double(graph->PointCount()) - 1.0, 1.0);
    graph->rescaleKeyAxis(true);
    FitValueAxis(graph, m_valueFitted);
    m_valueFitted = true;
    QueueReplot();
    return graph->PointCount();
}

void RecPlotKit::StartRecording()
{
    ClearGraphData();
    m_valueFitted = false;
}

void RecPlotKit::RebuildGraphs(const RecorderParam &settings)
{
    removeAllGraphs();
    replot(QCustomPlot::rpRefreshHint);
    VarHandle *engine = VarHandle::instance();
    for (const RecorderChannel &channel : settings.channels)
        AddGraph(channel.name, engine->GetVarDesc(channel.name), 0, QString(), 0);
    replot(QCustomPlot::rpRefreshHint);
    UpdateTableData();
    // The new curves are empty, so the next values drawn must fit the axis afresh.
    m_valueFitted = false;
}

void RecPlotKit::contextMenuRequest(const QPoint &pos)
{
    // The skip mark is used up by one request, so the menu opens again on the next one.
    if (IsSkipNextMenu()) {
        SetSkipNextMenu(false);
        return;
    }
    QMenu menu(this);
    menu.addAction(tr("曲线全览"), this, &CPlotKit::RescaleAll);
    menu.addAction(tr("Recorder设置"), this, &RecPlotKit::settingsRequested);
    menu.addAction(tr("图形设置"), this, &CPlotKit::GraphSet);
    menu.addSeparator();
    menu.addAction(tr("导出图形"), this, &CPlotKit::ExportGraph);
    menu.addAction(tr("导出数据"), this, &CPlotKit::ExportData);
    AddTableEntry(menu);
    Prompter().ExecMenu(&menu, mapToGlobal(pos));
}
