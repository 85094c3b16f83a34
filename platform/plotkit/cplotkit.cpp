// CPlotKit: construction, curves, settings, language, fonts and the frame pipeline.
#include "cplotkit.h"

#include "cplotimagebuffer.h"
#include "cplotlegenditem.h"
#include "cplotparallel.h"
#include "dyntablewidget.h"
#include "graphsetdlg.h"

#include <prompter.h>

#include <QApplication>
#include <QHash>
#include <QTranslator>

#include <cmath>

static void InitPlotkitResources()
{
    Q_INIT_RESOURCE(plotkit_i18n);
}

namespace {

// Points are drawn only where they lie at least this many pixels apart.
constexpr double kScatterSpacing = 4.0;
constexpr int kScatterSize = 6;
constexpr int kTableRefreshMs = 200;

QCPGraph::LineStyle LineStyleOf(int code)
{
    if (code < 0 || code >= GraphParam::kLineStyleCount)
        return QCPGraph::lsLine;
    return QCPGraph::LineStyle(code);
}

QCPScatterStyle::ScatterShape ScatterShapeOf(int code)
{
    if (code <= 0 || code >= GraphParam::kScatterStyleCount)
        return QCPScatterStyle::ssNone;
    return QCPScatterStyle::ScatterShape(code);
}

} // namespace

CPlotKit::CPlotKit(QWidget *parent)
    : QCustomPlot(parent)
    , m_font(QApplication::font())
{
    setBackground(Qt::white);
    setNoAntialiasingOnDrag(true);
    setPlottingHint(QCP::phFastPolylines, true);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables
                    | QCP::iSelectLegend | QCP::iMultiSelect);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CPlotKit::contextMenuRequest);
    connect(this, &QCustomPlot::selectionChangedByUser, this, &CPlotKit::OnSelectionChangedByUser);
    connect(this, &QCustomPlot::beforeReplot, this, &CPlotKit::PrepareFrame);
    connect(this, &QCustomPlot::afterLayout, this, &CPlotKit::PrepareDenseCurves);

    addLayer(QStringLiteral("marks"), layer(QStringLiteral("main")), QCustomPlot::limAbove);
    m_markLayer = layer(QStringLiteral("marks"));
    // Every buffered layer costs a full-size clear and blend per frame: the zoom rectangle is a
    // widget of its own, so the overlay needs no buffer, and the marks get one only while the
    // cursors can be dragged (see SetMeasureCursors).
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);

    m_subs.append(axisRect(0));
    m_legends.append(legend);
    SetupSub(axisRect(0), legend);
    ApplyLayout();

    xAxis->setRange(0, m_graphParam.xCount > 0 ? m_graphParam.xCount : 1000.0);
    yAxis->setRange(m_graphParam.min, m_graphParam.max);
    yAxis2->setRange(m_graphParam.min, m_graphParam.max);

    m_replotTimer.setSingleShot(true);
    connect(&m_replotTimer, &QTimer::timeout, this, [this] {
        if (!isVisible()) {
            m_replotWhenShown = true;
            return;
        }
        // The paint that is on its way replots anyway.
        if (m_replotOnPaint)
            return;
        replot(QCustomPlot::rpRefreshHint);
    });
    m_sinceReplot.start();
    m_sinceTableRefresh.start();
    // QCustomPlot queues a replot of the new widget; this plot draws when it is first shown
    // (a window built on a page out of view would otherwise lay out and draw every curve and
    // legend entry it got meanwhile).
    if (mReplotQueued) {
        QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
        mReplotQueued = false;
        m_replotWhenShown = true;
    }
}

CPlotKit::~CPlotKit()
{
    // Curves report their end to this object; let them go while it is still whole.
    ClearTracers();
    DeleteItems(m_markerItems);
    clearPlottables();
}

void CPlotKit::InitParentFrm(QWidget *form)
{
    m_parentFrm = form;
}

void CPlotKit::InitDataWidget(DynTableWidget *table)
{
    m_makeTable = nullptr;
    m_table = table;
    if (!table)
        return;
    table->setFont(m_font);
    table->setVisible(m_tableShown);
    UpdateTableData();
}

void CPlotKit::InitDataWidget(const DataWidgetMaker &make)
{
    m_table = nullptr;
    m_makeTable = make;
}

DynTableWidget *CPlotKit::GetDataWidget()
{
    if (!m_table && m_makeTable) {
        const DataWidgetMaker make = m_makeTable;
        InitDataWidget(make());
    }
    return m_table;
}

void CPlotKit::LoadLanguage(enumLanguage language)
{
    // One translator for every plot of the process; it lives until the process ends.
    static QTranslator *translator = nullptr;
    if (!translator) {
        InitPlotkitResources();
        translator = new QTranslator(QCoreApplication::instance());
    }
    QCoreApplication::removeTranslator(translator);
    if (language != LanguageEnglish)
        return;
    if (translator->load(QStringLiteral(":/i18n/plotkit_en.qm")))
        QCoreApplication::installTranslator(translator);
    else
        qWarning() << "plotkit: English translation not found";
}

void CPlotKit::UpdateAppFont()
{
    UpdateAppFont(QApplication::font());
}

void CPlotKit::UpdateAppFont(const QFont &font)
{
    m_font = font;
    for (QCPAxisRect *rect : qAsConst(m_subs)) {
        for (QCPAxis *axis : rect->axes()) {
            axis->setTickLabelFont(font);
            axis->setLabelFont(font);
        }
    }
    for (QCPLegend *legend : qAsConst(m_legends))
        legend->setFont(font);
    if (m_table)
        m_table->setFont(font);
    RebuildMarkers();
    RebuildCursors();
    QueueReplot();
}

CPlotGraph *CPlotKit::AddGraph(const QString &name, const QString &desc, int subIndex,
                               const QString &color, int ySide)
{
    if (name.isEmpty())
        return nullptr;
    if (CPlotGraph *existing = FindGraph(name))
        return existing;

    // A window adds its curves one by one: each step here looks at the new curve and its
    // sub-plot only, so that a plot of n curves is built in time proportional to n.
    const int index = qBound(0, subIndex, kMaxSubs - 1);
    if (m_subs.size() <= index) {
        while (m_subs.size() <= index)
            CreateSub();
        ApplyLayout();
    }
    QCPAxisRect *rect = m_subs.at(index);
    QCPAxis *valueAxis = rect->axis(ySide == 1 ? QCPAxis::atRight : QCPAxis::atLeft);
    // QCustomPlot would put the curve into the first legend, and taking it out again re-orders
    // that whole legend: the curve goes straight into the legend of its own sub-plot.
    const bool autoLegend = autoAddPlottableToLegend();
    setAutoAddPlottableToLegend(false);
    auto *graph = new CPlotGraph(this, name, rect->axis(QCPAxis::atBottom), valueAxis);
    setAutoAddPlottableToLegend(autoLegend);
    graph->setProperty("baseDesc", desc);
    graph->setName(desc.isEmpty() ? name : desc);
    graph->setAdaptiveSampling(true);
    graph->setSelectable(QCP::stWhole);

    QColor pen(color);
    if (color.isEmpty() || !pen.isValid())
        pen = FreeColor(graph);
    graph->setPen(QPen(pen, 1));
    graph->setLineStyle(LineStyleOf(m_graphParam.lineStyle));
    graph->SetScatterCode(m_graphParam.scatterStyle);
    m_graphsByName.insert(name, graph);
    // A new curve has no entry yet: the legend is not searched for one.
    m_legends.at(index)->addItem(new CPlotLegendItem(m_legends.at(index), graph));
    DecorateSelection(graph);
    UpdateRightAxisVisible(rect);
    if (m_measureMode)
        RebuildCursors();
    QueueReplot();
    return graph;
}

namespace {

// The pool colours a curve's colour rules out for a new curve: those alike to it, and those
// equal to it (one bit per pool colour).
struct PoolMask
{
    quint32 alike = 0;
    quint32 equal = 0;
};

PoolMask PoolMaskOf(const QColor &color, int poolSize)
{
    PoolMask mask;
    const QRgb rgb = color.rgb();
    for (int c = 0; c < poolSize; ++c) {
        const QColor pool = ColorPool::GetColor(c);
        if (ColorPool::AreAlike(pool.rgb(), rgb))
            mask.alike |= 1u << c;
        if (pool == color)
            mask.equal |= 1u << c;
    }
    return mask;
}

// The same, from the masks worked out before: curves share a few colours, and a plot of a
// hundred curves asks for a free one for each as it is built. Only colours that are exactly
// their 8-bit RGBA are kept (an equal colour is then told by those bits alone).
PoolMask KnownPoolMaskOf(const QColor &color, int poolSize)
{
    constexpr int kMaxKept = 4096;
    thread_local QHash<QRgb, PoolMask> known;
    const QRgb rgba = color.rgba();
    if (QColor::fromRgba(rgba) != color)
        return PoolMaskOf(color, poolSize);
    auto found = known.constFind(rgba);
    if (found == known.constEnd()) {
        if (known.size() >= kMaxKept)
            known.clear();
        found = known.insert(rgba, PoolMaskOf(color, poolSize));
    }
    return found.value();
}

} // namespace

QColor CPlotKit::FreeColor(const QCPGraph *added) const
{
    // The first pool colour that stands apart from every curve's colour, also from colours
    // not of the pool (a project's own); else the first one no curve has; else the pool's
    // colour for the number of curves. The curves are looked at only until every pool colour
    // is ruled out (a colour equal to a pool colour is alike to it too).
    const int poolSize = qMin(ColorPool::Count(), 32);
    const quint32 all = poolSize == 32 ? ~0u : (1u << poolSize) - 1;
    PoolMask out;
    for (int i = 0; i < graphCount() && out.equal != all; ++i) {
        const QCPGraph *other = graph(i);
        if (other == added || !qobject_cast<const CPlotGraph *>(other))
            continue;
        const PoolMask mask = KnownPoolMaskOf(other->pen().color(), poolSize);
        out.alike |= mask.alike;
        out.equal |= mask.equal;
    }
    const auto firstLeft = [poolSize](quint32 ruledOut) {
        for (int c = 0; c < poolSize; ++c) {
            if (!(ruledOut & (1u << c)))
                return c;
        }
        return -1;
    };
    int free = firstLeft(out.alike);
    if (free < 0)
        free = firstLeft(out.equal);
    return ColorPool::GetColor(free >= 0 ? free : graphCount() - 1);
}

CPlotGraph *CPlotKit::FindGraph(const QString &name) const
{
    return m_graphsByName.value(name, nullptr);
}

QList<CPlotGraph *> CPlotKit::Graphs() const
{
    QList<CPlotGraph *> graphs;
    for (int i = 0; i < graphCount(); ++i)
        if (auto *curve = qobject_cast<CPlotGraph *>(graph(i)))
            graphs.append(curve);
    return graphs;
}

CPlotGraph *CPlotKit::GraphAt(int index) const
{
    if (index < 0 || index >= graphCount())
        return nullptr;
    return qobject_cast<CPlotGraph *>(graph(index));
}

void CPlotKit::removeAllGraphs()
{
    ClearTracers();
    // Emptied in one step each: a legend re-orders all of its entries whenever one is taken
    // out, so removing the curves with their entries in place costs the square of their number.
    ClearLegends();
    clearGraphs();
    m_markers.clear();
    ClearLayout();
    UpdateTableData();
    QueueReplot();
}

void CPlotKit::ClearGraphData()
{
    for (CPlotGraph *graph : Graphs())
        graph->ClearPoints();
    for (int i = 0; i < graphCount(); ++i)
        if (!qobject_cast<CPlotGraph *>(graph(i)))
            graph(i)->data()->clear();
    m_markers.clear();
    RebuildMarkers();
    ClearTracers();
    m_xScroll.ResetTrigger();
    RefreshTableValues();
    QueueReplot();
}

void CPlotKit::GraphDestroyed(CPlotGraph *graph)
{
    const auto named = m_graphsByName.find(graph->VarName());
    if (named != m_graphsByName.end() && named.value() == graph)
        m_graphsByName.erase(named);
    for (QCPLegend *legend : qAsConst(m_legends))
        if (QCPPlottableLegendItem *item = legend->itemWithPlottable(graph))
            legend->removeItem(item);
    // Tracers hold a plain pointer to their curve: they go with it.
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < m_tracers[c].size(); ++i) {
            if (!m_tracers[c].at(i) || m_tracers[c].at(i)->graph() != graph)
                continue;
            if (m_tracerTexts[c].value(i))
                removeItem(m_tracerTexts[c].at(i));
            removeItem(m_tracers[c].at(i));
        }
    }
}

void CPlotKit::UpdateTableData()
{
    if (!m_table)
        return;
    QVector<DynTableWidget::Row> rows;
    for (CPlotGraph *graph : Graphs())
        rows.append({graph->VarName(), graph->name(), graph->pen().color(), graph->visible()});
    m_table->SetRows(rows);
    m_table->SetMeasuring(m_measureMode);
    RefreshTableValues();
}

void CPlotKit::UpdateGraphDisplayName()
{
    for (CPlotGraph *graph : Graphs()) {
        const QString desc = graph->property("baseDesc").toString();
        graph->setName(desc.isEmpty() ? graph->VarName() : desc);
    }
    UpdateTableData();
    QueueReplot();
}

void CPlotKit::SetPlotColor(const QString &name, const QColor &color)
{
    CPlotGraph *graph = FindGraph(name);
    if (!graph || !color.isValid())
        return;
    QPen pen = graph->pen();
    pen.setColor(color);
    graph->setPen(pen);
    CustomizeGraphSelectionDocrator();
    RebuildCursors();
    UpdateTableData();
    QueueReplot();
}

void CPlotKit::CustomizeGraphSelectionDocrator()
{
    for (int i = 0; i < graphCount(); ++i)
        DecorateSelection(graph(i));
}

void CPlotKit::DecorateSelection(QCPGraph *curve)
{
    QPen pen = curve->pen();
    pen.setWidthF(2.0);
    curve->selectionDecorator()->setPen(pen);
    curve->selectionDecorator()->setBrush(Qt::NoBrush);
    curve->selectionDecorator()->setScatterStyle(curve->scatterStyle(), QCPScatterStyle::spPen);
}

void CPlotKit::UpdateLineStyle()
{
    for (CPlotGraph *graph : Graphs()) {
        graph->setLineStyle(LineStyleOf(m_graphParam.lineStyle));
        graph->SetScatterCode(m_graphParam.scatterStyle);
    }
    QueueReplot();
}

QStringList CPlotKit::GetSelectedNames() const
{
    QStringList names;
    for (CPlotGraph *graph : Graphs())
        if (graph->selected())
            names.append(graph->VarName());
    return names;
}

void CPlotKit::SetGraphParam(const GraphParam &param)
{
    const GraphParam old = m_graphParam;
    m_graphParam = param;

    const bool rangeChanged = param.min != old.min || param.max != old.max;
    if ((rangeChanged || (old.autoRange && !param.autoRange)) && param.min < param.max) {
        for (QCPAxisRect *rect : qAsConst(m_subs)) {
            rect->axis(QCPAxis::atLeft)->setRange(param.min, param.max);
            rect->axis(QCPAxis::atRight)->setRange(param.min, param.max);
        }
    }
    if (param.subMode != old.subMode || (param.subMode && param.subCols != old.subCols))
        SwitchSubMode();
    if (param.lineStyle != old.lineStyle || param.scatterStyle != old.scatterStyle)
        UpdateLineStyle();
    if (param.xCount > 0 && (param.xCount != old.xCount || param.xTag != old.xTag)) {
        const double width = param.xCount * KeyUnit();
        bool any = false;
        for (CPlotGraph *graph : Graphs())
            any = any || graph->PointCount() > 0;
        const double upper = any ? GetKeyRange().upper : width;
        SetKeyRange(upper - width, upper);
    }
    QueueReplot();
}

void CPlotKit::SetXScrollParam(const XScrollParam &param)
{
    m_xScroll = param;
    m_xScroll.ResetTrigger();
}

void CPlotKit::SetXFilterParam(const XFilterParam &param)
{
    m_xFilter = param;
}

void CPlotKit::UpdateXScrollParam()
{
    m_xScroll.ResetTrigger();
    QueueReplot();
}

bool CPlotKit::GraphSet()
{
    GraphsetDlg dialog(this);
    dialog.SetParam(m_graphParam);
    if (Prompter().Exec(&dialog) != QDialog::Accepted)
        return false;
    SetGraphParam(dialog.GetParam());
    return true;
}

void CPlotKit::SetLegendVisible(bool visible)
{
    m_legendVisible = visible;
    UpdateLegends();
    QueueReplot();
}

void CPlotKit::ShowTableData()
{
    m_tableShown = true;
    if (GetDataWidget()) {
        m_table->show();
        UpdateTableData();
    }
}

void CPlotKit::HideTableData()
{
    m_tableShown = false;
    if (m_table)
        m_table->hide();
}

void CPlotKit::RescaleAll()
{
    bool anyKey = false;
    QCPRange keys;
    for (CPlotGraph *graph : Graphs()) {
        if (!graph->visible())
            continue;
        bool found = false;
        const QCPRange range = graph->getKeyRange(found);
        if (!found)
            continue;
        keys = anyKey ? QCPRange(qMin(keys.lower, range.lower), qMax(keys.upper, range.upper)) : range;
        anyKey = true;
    }
    if (anyKey) {
        if (keys.size() <= 0)
            keys = QCPRange(keys.lower - 0.5, keys.upper + 0.5);
        SetKeyRange(keys.lower, keys.upper);
    }
    for (int i = 0; i < m_subs.size(); ++i)
        FitSubValueAxes(i);
    QueueReplot();
}

void CPlotKit::FitSubValueAxes(int index)
{
    QCPAxisRect *rect = m_subs.at(index);
    for (QCPAxis *axis : {rect->axis(QCPAxis::atLeft), rect->axis(QCPAxis::atRight)}) {
        bool any = false;
        QCPRange values;
        for (CPlotGraph *graph : Graphs()) {
            if (graph->valueAxis() != axis || !graph->visible())
                continue;
            bool found = false;
            const QCPRange range = graph->getValueRange(found);
            graph->MarkValuesSeen(graph->LastKey());
            if (!found)
                continue;
            values = any ? QCPRange(qMin(values.lower, range.lower), qMax(values.upper, range.upper))
                         : range;
            any = true;
        }
        if (any)
            axis->setRange(Padded(values));
    }
}

void CPlotKit::FitValueAxis(CPlotGraph *graph, bool onlyEnlarge)
{
    if (!graph || !graph->valueAxis() || !graph->keyAxis())
        return;
    QCPAxis *axis = graph->valueAxis();
    const QCPRange keys = graph->keyAxis()->range();
    if (onlyEnlarge) {
        QCPRange values;
        if (!graph->TakeNewValueRange(keys, values))
            return;
        const QCPRange current = axis->range();
        if (values.lower >= current.lower && values.upper <= current.upper)
            return;
        const QCPRange padded = Padded(values);
        axis->setRange(qMin(current.lower, padded.lower), qMax(current.upper, padded.upper));
        return;
    }
    QCPRange values;
    const bool found = graph->FindValueRange(keys, values);
    graph->MarkValuesSeen(qMin(graph->LastKey(), keys.upper));
    if (found)
        axis->setRange(Padded(values));
}

QCPRange CPlotKit::Padded(const QCPRange &range) const
{
    double pad = range.size() * 0.05;
    if (!(pad > 0))
        pad = range.lower != 0 ? std::fabs(range.lower) * 0.1 : 1.0;
    return QCPRange(range.lower - pad, range.upper + pad);
}

double CPlotKit::KeyUnit() const
{
    if (m_graphParam.xTag != XTagTime)
        return 1.0;
    const double duration = GetRealDuration();
    return duration > 0 ? duration : 1.0;
}

void CPlotKit::StartPlot()
{
    m_markers.clear();
    RebuildMarkers();
    ClearTracers();
    m_xScroll.ResetTrigger();
    if (m_graphParam.xCount > 0)
        SetKeyRange(0, m_graphParam.xCount * KeyUnit());
    QueueReplot();
}

double CPlotKit::GetRealDuration() const
{
    return 0.0;
}

void CPlotKit::QueueReplot()
{
    if (!isVisible()) {
        m_replotWhenShown = true;
        return;
    }
    if (m_replotOnPaint || m_replotTimer.isActive())
        return;
    const qint64 since = m_sinceReplot.elapsed();
    m_replotTimer.start(since >= kMinFrameMs ? 0 : int(kMinFrameMs - since));
}

void CPlotKit::showEvent(QShowEvent *event)
{
    QCustomPlot::showEvent(event);
    if (m_replotWhenShown) {
        m_replotWhenShown = false;
        m_replotOnPaint = true;
        update();
    }
}

void CPlotKit::resizeEvent(QResizeEvent *event)
{
    // QCustomPlot replots on every resize; a dock layout resizes many times before it paints.
    Q_UNUSED(event)
    setViewport(rect());
    m_replotOnPaint = true;
    update();
}

void CPlotKit::paintEvent(QPaintEvent *event)
{
    if (m_replotOnPaint) {
        m_replotOnPaint = false;
        // This paint draws what the replot leaves in the buffers: the refresh the replot asks
        // for would only paint the same again.
        m_replotTimer.stop();
        setAttribute(Qt::WA_UpdatesDisabled, true);
        replot(QCustomPlot::rpQueuedRefresh);
        setAttribute(Qt::WA_UpdatesDisabled, false);
    }
    QCustomPlot::paintEvent(event);
}

void CPlotKit::changeEvent(QEvent *event)
{
    QCustomPlot::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && m_measureMode)
        UpdateCursorTexts();
}

// Runs at the start of every replot, whoever asked for it.
void CPlotKit::PrepareFrame()
{
    m_sinceReplot.restart();
    UsePaintBuffers();
    UpdateScatter();
    UpdateLegends();
    if (m_measureMode)
        UpdateCursorTexts();
    if (m_table && m_tableShown && m_table->isVisible()
        && m_sinceTableRefresh.elapsed() >= kTableRefreshMs)
        RefreshTableValues();
}

// Runs once the layout of a frame is done, before its layers are drawn (and before an export
// draws): the columns of the dense curves are computed side by side on worker threads, so
// that the layers only paint them.
// Curves too short to be dense are left to their own drawing, as a lone curve is: a worker
// would cost more than they do, and a window of curves without points yet shares nothing out.
void CPlotKit::PrepareDenseCurves()
{
    QVector<CPlotGraph *> curves;
    for (CPlotGraph *graph : Graphs())
        if (graph->realVisibility() && graph->MightBeDense())
            curves.append(graph);
    if (curves.size() < 2 || CPlotGraph::PlainDrawing())
        return;
    RunPlotWork(curves.size(), [&curves](int i) { curves.at(i)->PrepareDense(); });
}

// The replot that follows clears and assigns the buffers; here each becomes an image buffer,
// so that dense curves can write into it (QCustomPlot's own pixmap buffers in plain drawing).
// As many as the replot will use: one for the layers up to the first buffered one, one for
// each buffered layer, one after it for the logical layers that follow.
void CPlotKit::UsePaintBuffers()
{
    if (openGl())
        return;
    int needed = 1;
    for (int i = 0; i < layerCount(); ++i) {
        if (layer(i)->mode() != QCPLayer::lmBuffered)
            continue;
        ++needed;
        if (i + 1 < layerCount() && layer(i + 1)->mode() == QCPLayer::lmLogical)
            ++needed;
    }
    const bool plain = CPlotGraph::PlainDrawing();
    for (int i = 0; i < needed; ++i) {
        const bool isImage = i < mPaintBuffers.size() && dynamic_cast<CPlotImageBuffer *>(mPaintBuffers.at(i).data());
        if (i < mPaintBuffers.size() && isImage != plain)
            continue;
        QCPAbstractPaintBuffer *buffer = plain
                                             ? static_cast<QCPAbstractPaintBuffer *>(
                                                   new QCPPaintBufferPixmap(viewport().size(), bufferDevicePixelRatio()))
                                             : new CPlotImageBuffer(viewport().size(), bufferDevicePixelRatio());
        if (i < mPaintBuffers.size())
            mPaintBuffers[i] = QSharedPointer<QCPAbstractPaintBuffer>(buffer);
        else
            mPaintBuffers.append(QSharedPointer<QCPAbstractPaintBuffer>(buffer));
    }
}

void CPlotKit::UpdateScatter()
{
    for (CPlotGraph *graph : Graphs()) {
        QCPScatterStyle::ScatterShape shape = ScatterShapeOf(graph->ScatterCode());
        if (shape != QCPScatterStyle::ssNone && graph->keyAxis()) {
            const QCPRange keys = graph->keyAxis()->range();
            const auto data = graph->data();
            const auto begin = data->findBegin(keys.lower, false);
            const auto end = data->findEnd(keys.upper, false);
            const double pixels = graph->keyAxis()->axisRect()->width();
            if (double(end - begin) * kScatterSpacing > pixels)
                shape = QCPScatterStyle::ssNone;
        }
        if (graph->scatterStyle().shape() != shape) {
            graph->setScatterStyle(QCPScatterStyle(shape, kScatterSize));
            QPen pen = graph->selectionDecorator()->pen();
            graph->selectionDecorator()->setScatterStyle(graph->scatterStyle(), QCPScatterStyle::spPen);
            graph->selectionDecorator()->setPen(pen);
        }
    }
}

void CPlotKit::UpdateLegends()
{
    for (QCPLegend *legend : qAsConst(m_legends)) {
        legend->setVisible(m_legendVisible && legend->itemCount() > 0);
        for (int i = 0; i < legend->itemCount(); ++i) {
            auto *item = qobject_cast<QCPPlottableLegendItem *>(legend->item(i));
            if (!item)
                continue;
            const QColor color = item->plottable()->visible() ? QColor(Qt::black) : QColor(Qt::gray);
            if (item->textColor() != color)
                item->setTextColor(color);
        }
    }
}

void CPlotKit::OnSelectionChangedByUser()
{
    // A legend entry and its curve are selected together.
    for (int i = 0; i < graphCount(); ++i) {
        QCPGraph *curve = graph(i);
        QCPPlottableLegendItem *item = nullptr;
        if (QCPLegend *legend = LegendOf(curve))
            item = legend->itemWithPlottable(curve);
        if (curve->selected() || (item && item->selected())) {
            if (item)
                item->setSelected(true);
            curve->setSelection(QCPDataSelection(curve->data()->dataRange()));
        }
    }
}
