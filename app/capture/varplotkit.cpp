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
    // Imported curves do not pass through AppendValues, so their analysis is prepared from this
    // signal.
    connect(this, &CPlotKit::sigCurvesImported, this, [this](const QList<CPlotGraph *> &graphs) {
        for (const CPlotGraph *graph : graphs)
            PlanCurveAnalysis(graph->PointCount());
    });
}

void VarPlotKit::PlanCurveAnalysis(int count)
{
    // Runs for each curve after every batch, so the set of lengths already planned keeps the
    // preparation to once per length.
    const int length = AutoFftSize(count);
    if (!m_fftLengths.contains(length)) {
        m_fftLengths.insert(length);
        PlanSpectrum(count, 0);
    }
}

VarPlotKit::~VarPlotKit() = default;

bool VarPlotKit::SetXStep(double seconds)
{
    // The negated comparison refuses zero and negative steps, and isfinite refuses NaN and
    // infinity, so m_xStep is always usable as a spacing.
    if (!std::isfinite(seconds) || !(seconds > 0))
        return false;
    m_xStep = seconds;
    return true;
}

void VarPlotKit::SetSampleDiv(unsigned div)
{
    m_sampleDiv = div == 0 ? 1 : div;
}

// An xCount of 1000 gives 4000, which the floor lifts to 65536; an xCount of 100000 gives 400000,
// cut to the point limit if that is lower. The floor is applied last.
int VarPlotKit::PendingCap() const
{
    const double limit = g_globalParams.CurvePointLimit();
    double cap = GetGraphParam().xCount * kPendingFactor;
    if (!(cap <= limit))
        cap = limit;
    return cap > kPendingFloor ? int(std::min(cap, double(std::numeric_limits<int>::max()))) : kPendingFloor;
}

// Keeps the queue of held-back values as the curve's pendingValues, without its oldest
// values beyond PendingCap.
void VarPlotKit::HoldBack(CPlotGraph *graph, QVector<double> &queue)
{
    // With a cap of 65536, a queue of 70000 loses its 4464 oldest values. The closing swap hands
    // the queue over without copying; the caller has already emptied pendingValues, so its own
    // queue comes back empty.
    const int cap = PendingCap();
    if (queue.size() > cap) {
        const int drop = queue.size() - cap;
        queue.remove(0, drop);
        m_droppedPending += quint64(drop);
    }
    graph->pendingValues.swap(queue);
}

double VarPlotKit::RoundKey(qint64 timeUs)
{
    // AppendValues normally sets the origin beforehand; this covers a first call without one. With
    // an origin of 5000000 us, a round at 5250000 us lies at 0.25 s.
    if (!m_timeOriginSet) {
        m_timeOriginUs = timeUs;
        m_timeOriginSet = true;
    }
    return double(timeUs - m_timeOriginUs) / 1e6;
}

double VarPlotKit::RoundIndex(quint64 round)
{
    // A round that comes back in a later batch must get the X it had before, or values read
    // together would be drawn apart.
    const auto it = m_roundIndex.constFind(round);
    if (it != m_roundIndex.cend())
        return it.value();
    // A batch holds a round's samples whole or, for the latest rounds only, in part.
    constexpr int kRecentRounds = 1024;
    // The map is ordered by round number, so the entry erased is the lowest round. m_lastIndex is
    // kept separately, so forgetting a round does not disturb the count.
    if (m_roundIndex.size() >= kRecentRounds)
        m_roundIndex.erase(m_roundIndex.begin());
    m_lastIndex += 1;
    m_roundIndex.insert(round, m_lastIndex);
    return m_lastIndex;
}

int VarPlotKit::AppendGraphData(CPlotGraph *graph, const QVector<double> &values, CPlotGraph *reference,
                                const QVector<double> *keys)
{
    if (!graph)
        return 0;
    // The last key and value are taken before anything is appended: new X values continue from the
    // one, and a filtered first sample may repeat the other.
    const GraphParam &param = GetGraphParam();
    const double lastKey = graph->LastKey();
    const double lastValue = graph->LastValue();
    const double step = param.xTag == XTagSample ? 1.0 : m_xStep;

    QVector<double> xs;
    QVector<double> ys;
    if (!reference) {
        ys = values;
        // Keys whose count differs from the values are ignored, and the step spacing further down
        // fills in.
        if (keys && keys->size() == values.size())
            xs = *keys;
    } else {
        // The lag is the number of reference points this curve has no partner for yet. With 10
        // reference points, 7 own points, 1 held value and 4 new ones, the queue holds 5: three
        // become points and two wait.
        const int lag = reference->PointCount() - graph->PointCount();
        QVector<double> queue;
        queue.swap(graph->pendingValues);
        // Held values go in front of the new ones, so samples keep their order.
        queue += values;
        if (lag < 1) {
            HoldBack(graph, queue);
            return graph->PointCount();
        }
        const int taken = std::min(lag, queue.size());
        const int base = graph->PointCount();
        ys.resize(taken);
        xs.resize(taken);
        const bool ownKeys = keys && keys->size() == values.size();
        for (int i = 0; i < taken; ++i) {
            const double previous = i == 0 ? lastValue : ys.at(i - 1);
            // Queued values 5, 6, 7 whose reference points match, fail and match become 5, 5, 7. A
            // failing first sample repeats the curve's last value.
            ys[i] = GetXFilterParam().CheckMatch(reference->ValueAt(base + i)) ? queue.at(i) : previous;
            // The given keys belong to the new values, but the queue may begin with older ones, so
            // X is taken from the reference point instead.
            xs[i] = ownKeys ? reference->KeyAt(base + i) : lastKey + (i + 1) * step;
        }
        queue.remove(0, taken);
        HoldBack(graph, queue);
    }
    if (ys.isEmpty() && reference)
        return graph->PointCount();

    // Reached without usable keys: after a last key of 4 and with a step of 1, the values land at
    // 5, 6 and so on.
    if (xs.size() != ys.size()) {
        xs.resize(ys.size());
        for (int i = 0; i < ys.size(); ++i)
            xs[i] = lastKey + (i + 1) * step;
    }
    const QVector<double> &keysUsed = xs;
    graph->AppendPoints(keysUsed, ys);

    XScrollParam &scroll = GetXScrollParam();
    if (scroll.scrollType == 0) {
        ScrollX(graph, graph->LastKey());
    } else if (scroll.scrollType == 1 && graph->VarName() == scroll.trigName) {
        // The index points into the samples just appended, and the crossing is put at the right
        // edge. Without a crossing the view follows the newest point, unless trigHold keeps it at
        // the last one. Other curves do not scroll in this mode.
        const int index = scroll.CheckMatch(ys);
        if (index >= 0 && index < keysUsed.size())
            ScrollX(graph, keysUsed.at(index));
        else if (!scroll.trigHold)
            ScrollX(graph, graph->LastKey());
    }
    // The value axis grows to what came into view, after the scroll brought it there; the
    // first fit after a start looks at every point in view and may shrink the axis.
    if (param.autoRange) {
        // The first curve to get here uses up the pending full fit, so later curves of the same
        // batch only widen the axis.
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
    // With an xCount of 100, 250 points and a right key of 250, the view is 150 to 250; in time
    // mode the width is 100 steps instead. A curve with no more than xCount points is shown from
    // its first key.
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
    // Without a valid filter or an existing reference curve this is null, and every curve is
    // appended unfiltered.
    CPlotGraph *reference = filter.IsValid() ? FindGraph(filter.refName) : nullptr;

    const QList<CPlotGraph *> graphs = Graphs();
    const bool timed = GetGraphParam().xTag == XTagTime;
    // Emptied curves start the time axis again at the next round they show.
    if (std::all_of(graphs.cbegin(), graphs.cend(),
                    [](const CPlotGraph *g) { return g->PointCount() == 0 && g->pendingValues.isEmpty(); })) {
        // Held-back values count as content, so the origin and the round counts are reset only
        // when no curve has points or waiting values.
        m_timeOriginSet = false;
        m_roundIndex.clear();
        m_lastIndex = 0;
    }
    // Numbering happens before any curve is appended. If one curve brings rounds 5 and 7 and
    // another brings 6, sorting gives them 1, 2 and 3; numbering curve by curve would place 6
    // after 7. Round number 0 stands for a value without a round and gets no count.
    if (!timed) {
        // Rounds take their counts in the order they were read, whichever curve brings them.
        QVector<quint64> rounds;
        for (const CPlotGraph *graph : graphs) {
            const VarSamples *entry = batch.value(graph->VarName());
            if (entry && entry->rounds.size() == entry->values.size())
                for (const ReadRound &round : entry->rounds)
                    rounds.append(round.number);
        }
        std::sort(rounds.begin(), rounds.end());
        for (int i = 0; i < rounds.size(); ++i)
            if (rounds.at(i) != 0 && (i == 0 || rounds.at(i) != rounds.at(i - 1)))
                RoundIndex(rounds.at(i));
    }
    if (timed && !m_timeOriginSet) {
        // The earliest round of the batch, so that no curve starts below 0.
        for (const CPlotGraph *graph : graphs) {
            // Only the first round of each entry is compared, which relies on entries being in
            // reading order. Leaving the origin to RoundKey would take the first curve's time and
            // could put another curve's start below 0.
            const VarSamples *entry = batch.value(graph->VarName());
            if (entry && !entry->rounds.isEmpty() && entry->rounds.size() == entry->values.size()
                && (!m_timeOriginSet || entry->rounds.first().timeUs < m_timeOriginUs)) {
                m_timeOriginUs = entry->rounds.first().timeUs;
                m_timeOriginSet = true;
            }
        }
    }

    int smallest = -1;
    QVector<double> values;
    QVector<double> keys;
    for (CPlotGraph *graph : graphs) {
        const VarSamples *entry = batch.value(graph->VarName());
        if (!entry || entry->values.isEmpty())
            continue;
        const int n = entry->values.size();
        values.resize(n);
        bool inexact = false;
        for (int i = 0; i < n; ++i) {
            values[i] = entry->values.at(i).ToDouble();
            inexact = inexact || !entry->values.at(i).IsExactDouble();
        }
        // All or nothing: one value without a round puts the whole entry on step spacing. The keys
        // buffer may then still hold the previous curve's X values, which is why null is passed
        // instead.
        const bool roundTimes = entry->rounds.size() == n
                                && std::none_of(entry->rounds.cbegin(), entry->rounds.cend(),
                                                [](const ReadRound &r) { return r.number == 0; });
        if (roundTimes) {
            keys.resize(n);
            for (int i = 0; i < n; ++i)
                keys[i] = timed ? RoundKey(entry->rounds.at(i).timeUs) : RoundIndex(entry->rounds.at(i).number);
        }
        // The reference curve itself is never filtered. Curves are handled in list order, so one
        // listed before its reference finds no new reference points yet and holds its values until
        // a later batch.
        CPlotGraph *ref = reference && !filter.refName.isEmpty() && filter.refName != graph->VarName()
                              ? reference : nullptr;
        const int before = graph->PointCount();
        const int count = AppendGraphData(graph, values, ref, roundTimes ? &keys : nullptr);
        // The whole numbers a double only approximates keep their exact value beside the point.
        if (inexact && !ref && count - before == n) {
            for (int i = 0; i < n; ++i) {
                const VarValue &v = entry->values.at(i);
                if (!v.IsExactDouble())
                    graph->SetExactWhole(graph->KeyAt(before + i),
                                         CPlotExactWhole{v.Bits(), v.GetKind() == VarValue::Signed});
            }
        }
        // Only curves that received values in this batch take part; -1 means there were none.
        smallest = smallest < 0 ? count : std::min(smallest, count);
        PlanCurveAnalysis(count);
    }

    const double limit = g_globalParams.CurvePointLimit();
    if (smallest >= 0 && smallest > 1.1 * limit) {
        // Every curve loses the same number of points, because the filter pairs a curve with its
        // reference by position and unequal drops would shift the pairs. With a limit of 10000 and
        // a shortest curve of 11001, each loses 1001. Curves with no more points than that are
        // left alone.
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
        // Curves added earlier in this loop are found too, so a name listed twice gives one curve.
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
    // Existing curves are emptied along with the new ones so that all start at the same sample;
    // when nothing was added, the early return keeps the data.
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
    // The tolerance is relative: 1e-7 for a step of 0.1. Fewer than two keys pass, and the negated
    // comparison makes a NaN fail.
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
    // The dialog works on copies of the points, not on the curve's own storage.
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
    // Keys that came from round times usually vary by more than the tolerance; the dialog is then
    // given no read interval.
    if (StepsAre(keys, index ? 1.0 : m_xStep))
        dialog.SetReadInterval(m_xStep, index);
    const QString name = graph->VarName().isEmpty() ? graph->name() : graph->VarName();
    const QCPRange view = graph->keyAxis() ? graph->keyAxis()->range() : GetKeyRange();
    dialog.SetCurveData(name, keys, values, view.lower, view.upper, true);
    Prompter().Exec(&dialog);
}

void VarPlotKit::RemoveCurves(const QStringList &names)
{
    // Tracers are cleared while the curves still exist. Names without a curve, including a
    // repeated one, are skipped below.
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
    // The file check comes first, since a file URL would otherwise be split as a list of names.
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
    // The plot's own drags go straight to QWidget, past the component's import.
    if (event->source() == this) {
        QWidget::dropEvent(event);
        return;
    }
    if (!mime->hasText() || mime->text().startsWith(QLatin1String("file:///"))) {
        // File URLs, with or without a text form, are the component's import.
        CPlotKit::dropEvent(event);
        return;
    }
    // The action is set to a link because a variable drop only refers to the variable and moves
    // nothing out of the source.
    event->setDropAction(Qt::LinkAction);
    DropText(mime->text(), event->source(), event->pos());
}
