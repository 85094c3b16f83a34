// VarPlotKit: the X rule, the sample filter, scrolling, trimming, adding curves and drops.
#include "varplotkit.h"

#include "fftanalysisdlg.h"
#include "fftspectrum.h"
#include "globalparams.h"
#include "prompter.h"
#include "qcustomevent.h"
#include "selectpoint.h"
#include "vardef.h"
#include "varhandle.h"

#include <cplotmemory.h>

#include <QDropEvent>
#include <QMimeData>

#include <algorithm>
#include <cmath>
#include <limits>

VarPlotKit::VarPlotKit(QWidget *parent)
    : CPlotKit(parent)
{
    setAcceptDrops(true);
    const GraphParam &param = GetGraphParam();
    yAxis->setRange(param.min, param.max);
    connect(this, &CPlotKit::sigCurvesImported, this, [this](const QList<CPlotGraph *> &graphs) {
        for (const CPlotGraph *graph : graphs)
            PlanCurveAnalysis(graph->PointCount());
    });
}

void VarPlotKit::PlanCurveAnalysis(int count)
{
    const int length = AutoFftSize(count);
    if (!m_fftLengths.contains(length)) {
        m_fftLengths.insert(length);
        PlanSpectrum(count, 0);
    }
}

VarPlotKit::~VarPlotKit() = default;

bool VarPlotKit::SetXStep(double seconds)
{
    if (!std::isfinite(seconds) || !(seconds > 0))
        return false;
    m_xStep = seconds;
    return true;
}

void VarPlotKit::SetSampleDiv(unsigned div)
{
    m_sampleDiv = div == 0 ? 1 : div;
}

int VarPlotKit::PendingCap() const
{
    const double limit = double(g_globalParams.maxPoint) * 10000.0;
    double cap = GetGraphParam().xCount * kPendingFactor;
    if (!(cap <= limit))
        cap = limit;
    return cap > kPendingFloor ? int(std::min(cap, double(std::numeric_limits<int>::max()))) : kPendingFloor;
}

// Keeps the queue of held-back values as the curve's pendingValues, without its oldest
// values beyond PendingCap.
void VarPlotKit::HoldBack(CPlotGraph *graph, QVector<double> &queue)
{
    const int cap = PendingCap();
    if (queue.size() > cap) {
        const int drop = queue.size() - cap;
        queue.remove(0, drop);
        m_droppedPending += quint64(drop);
    }
    graph->pendingValues.swap(queue);
}

int VarPlotKit::AppendGraphData(CPlotGraph *graph, const QVector<double> &values, CPlotGraph *reference)
{
    if (!graph)
        return 0;
    const GraphParam &param = GetGraphParam();
    const double lastKey = graph->LastKey();
    const double lastValue = graph->LastValue();
    const double step = param.xTag == XTagSample ? 1.0 : m_xStep;

    QVector<double> keys;
    QVector<double> ys;
    if (!reference) {
        ys = values;
    } else {
        const int lag = reference->PointCount() - graph->PointCount();
        QVector<double> queue;
        queue.swap(graph->pendingValues);
        queue += values;
        if (lag < 1) {
            HoldBack(graph, queue);
            return graph->PointCount();
        }
        const int taken = std::min(lag, queue.size());
        const int base = graph->PointCount();
        ys.resize(taken);
        for (int i = 0; i < taken; ++i) {
            const double previous = i == 0 ? lastValue : ys.at(i - 1);
            ys[i] = GetXFilterParam().CheckMatch(reference->ValueAt(base + i)) ? queue.at(i) : previous;
        }
        queue.remove(0, taken);
        HoldBack(graph, queue);
    }
    if (ys.isEmpty() && reference)
        return graph->PointCount();

    keys.resize(ys.size());
    for (int i = 0; i < ys.size(); ++i)
        keys[i] = lastKey + (i + 1) * step;
    graph->AppendPoints(keys, ys);

    XScrollParam &scroll = GetXScrollParam();
    if (scroll.scrollType == 0) {
        ScrollX(graph, graph->LastKey());
    } else if (scroll.scrollType == 1 && graph->VarName() == scroll.trigName) {
        const int index = scroll.CheckMatch(ys);
        if (index >= 0 && index < keys.size())
            ScrollX(graph, keys.at(index));
        else if (!scroll.trigHold)
            ScrollX(graph, graph->LastKey());
    }
    // The value axis grows to what came into view, after the scroll brought it there; the
    // first fit after a start looks at every point in view and may shrink the axis.
    if (param.autoRange) {
        FitValueAxis(graph, !m_fullRescalePending);
        m_fullRescalePending = false;
    }
    return graph->PointCount();
}

void VarPlotKit::ScrollX(CPlotGraph *graph, double rightKey)
{
    const GraphParam &param = GetGraphParam();
    if (!graph || !(param.xCount > 0))
        return;
    const bool full = graph->PointCount() > param.xCount;
    double left = 0;
    if (param.xTag == XTagSample)
        left = full ? rightKey - param.xCount : graph->FirstKey();
    else if (param.xTag == XTagTime)
        left = full ? rightKey - m_xStep * param.xCount : graph->FirstKey();
    else
        return;
    SetKeyRange(left, rightKey);
}

void VarPlotKit::AppendValues(const SampleBatch &batch)
{
    const XFilterParam &filter = GetXFilterParam();
    CPlotGraph *reference = filter.IsValid() ? FindGraph(filter.refName) : nullptr;

    int smallest = -1;
    for (CPlotGraph *graph : Graphs()) {
        const VarSamples *entry = batch.value(graph->VarName());
        if (!entry || entry->values.isEmpty())
            continue;
        const QVector<double> values(entry->values.cbegin(), entry->values.cend());
        CPlotGraph *ref = reference && !filter.refName.isEmpty() && filter.refName != graph->VarName()
                              ? reference : nullptr;
        const int count = AppendGraphData(graph, values, ref);
        smallest = smallest < 0 ? count : std::min(smallest, count);
        PlanCurveAnalysis(count);
    }

    const double limit = double(g_globalParams.maxPoint) * 10000.0;
    if (smallest >= 0 && smallest > 1.1 * limit) {
        const int drop = smallest - int(std::max(0.0, limit));
        for (CPlotGraph *graph : Graphs())
            if (graph->PointCount() > drop)
                graph->DropOldest(drop);
    }
    QueueReplot();
}

int VarPlotKit::AddGraphsByNames(const QStringList &names, int subIndex)
{
    VarHandle *engine = VarHandle::instance();
    int added = 0;
    for (const QString &name : names) {
        if (name.isEmpty() || FindGraph(name))
            continue;
        const VarDef *var = engine->FindVar(name);
        if (!var || var->IsContainerOnly())
            continue;
        if (AddGraph(name, var->desc, subIndex, QString(), 0))
            ++added;
    }
    if (added == 0)
        return 0;
    UpdateTableData();
    ClearGraphData();
    replot(QCustomPlot::rpRefreshHint);
    PostCustomEvent(engine, new QCustomEvent(EVENT_VIEW_CHANGE));
    return added;
}

QString VarPlotKit::ChooseVarName()
{
    QString name;
    QString addr;
    QString width;
    if (!SelectPoint(this, QString(), name, addr, width, POINT_LEAVES_ONLY))
        return QString();
    return name;
}

void VarPlotKit::AddCurveByChooser(const QPoint &pos)
{
    const int sub = GetSubIndexForPos(pos);
    const QString name = ChooseVarName();
    if (!name.isEmpty())
        AddGraphsByNames({name}, sub);
}

bool VarPlotKit::StepsAre(const QVector<double> &keys, double step)
{
    const double tolerance = std::abs(step) * 1e-6;
    for (int i = 1; i < keys.size(); ++i) {
        if (!(std::abs(keys.at(i) - keys.at(i - 1) - step) <= tolerance))
            return false;
    }
    return true;
}

void VarPlotKit::OpenFft(CPlotGraph *graph)
{
    if (!graph) {
        Prompter().Warning(this, tr("提示"), tr("未找到可分析的曲线"));
        return;
    }
    const int count = graph->PointCount();
    // The transform and the memory of the first analyses are made while the points are copied.
    PlanSpectrum(count, 0);
    QVector<double> keys;
    QVector<double> values;
    ResizeLarge(keys, count);
    ResizeLarge(values, count);
    for (int i = 0; i < count; ++i) {
        keys[i] = graph->KeyAt(i);
        values[i] = graph->ValueAt(i);
    }
    if (keys.isEmpty()) {
        Prompter().Warning(this, tr("提示"), tr("曲线数据为空，无法进行FFT频谱分析"));
        return;
    }
    FftAnalysisDlg dialog(this);
    // Points appended from reads carry X by the X rule, one step per read; points imported
    // from a file carry their own X.
    const bool index = GetGraphParam().xTag == XTagSample;
    if (StepsAre(keys, index ? 1.0 : m_xStep))
        dialog.SetReadInterval(m_xStep, index);
    const QString name = graph->VarName().isEmpty() ? graph->name() : graph->VarName();
    const QCPRange view = graph->keyAxis() ? graph->keyAxis()->range() : GetKeyRange();
    dialog.SetCurveData(name, keys, values, view.lower, view.upper, true);
    Prompter().Exec(&dialog);
}

void VarPlotKit::RemoveCurves(const QStringList &names)
{
    ClearTracers();
    for (const QString &name : names) {
        if (CPlotGraph *graph = FindGraph(name)) {
            MoveToSub(graph, 0);
            removeGraph(graph);
        }
    }
    UpdateRightAxisVisible();
    UpdateTableData();
    QueueReplot();
}

CurveInfoList VarPlotKit::GetCurves() const
{
    CurveInfoList curves;
    for (CPlotGraph *graph : Graphs()) {
        CurveInfo info;
        info.name = graph->VarName();
        info.desc = graph->property("baseDesc").toString();
        info.subPlot = GetSubIndexForGraph(graph);
        info.color = graph->pen().color().name();
        info.yAxisSide = GetYAxisSide(graph);
        curves.append(info);
    }
    return curves;
}

QStringList VarPlotKit::GraphNames() const
{
    QStringList names;
    for (CPlotGraph *graph : Graphs())
        names.append(graph->VarName());
    return names;
}

bool VarPlotKit::DropText(const QString &text, const QObject *source, const QPoint &pos)
{
    if (source == this || text.isEmpty())
        return false;
    if (text.startsWith(QLatin1String("file:///"))) {
        ImportData(text);
        return true;
    }
    // Empty parts stay: they name no variable.
    AddGraphsByNames(text.split(QLatin1Char('$')), GetSubIndexForPos(pos));
    return true;
}

void VarPlotKit::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (event->source() == this) {
        QWidget::dropEvent(event);
        return;
    }
    if (!mime->hasText() || mime->text().startsWith(QLatin1String("file:///"))) {
        // File URLs, with or without a text form, are the component's import.
        CPlotKit::dropEvent(event);
        return;
    }
    event->setDropAction(Qt::LinkAction);
    DropText(mime->text(), event->source(), event->pos());
}
