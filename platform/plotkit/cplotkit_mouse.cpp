// CPlotKit: mouse handling (cursor dragging, zoom rectangle), the context menu and drops.
#include "cplotkit.h"

#include <prompter.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QRubberBand>

namespace {

// In pixels. Separates a click from a drag and is also the least width and height of a zoom
// rectangle.
constexpr int kDragThreshold = 4;

} // namespace

bool CPlotKit::event(QEvent *event)
{
    // The menu opens on the right button's release (see mouseReleaseEvent) on every platform,
    // so that a right drag can zoom first; the menu key still opens it at once.
    if (event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Mouse) {
        // Returning here keeps the base class from asking for a menu at the press, which would
        // come before the release could end a zoom.
        event->accept();
        return true;
    }
    return QCustomPlot::event(event);
}

// Notes position and button, which the move and release handlers need to tell a drag from a click.
// A press that takes a cursor or uses the right button does not reach the base class, so no range
// drag starts there.
void CPlotKit::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = event->pos();
    m_pressButton = event->button();
    if (event->button() == Qt::LeftButton) {
        // Set at every left press, so a miss also resets it to -1.
        m_dragCursor = CursorNear(event->pos());
        if (m_dragCursor >= 0) {
            event->accept();
            return;
        }
    }
    if (event->button() == Qt::RightButton) {
        SelectForMenu(event->pos());
        event->accept();
        return;
    }
    QCustomPlot::mousePressEvent(event);
}

// Legend entries are tried before the curves, so a click on an entry means its curve even if
// another curve passes beneath. Returns null if nothing is hit or the hit is not a CPlotGraph.
CPlotGraph *CPlotKit::CurveAt(const QPoint &pos) const
{
    for (QCPLegend *legend : m_legends) {
        if (!legend->realVisibility())
            continue;
        for (int i = 0; i < legend->itemCount(); ++i) {
            auto *item = qobject_cast<QCPPlottableLegendItem *>(legend->item(i));
            if (item && item->realVisibility() && item->rect().contains(pos))
                return qobject_cast<CPlotGraph *>(item->plottable());
        }
    }
    return qobject_cast<CPlotGraph *>(plottableAt(pos, true));
}

void CPlotKit::SelectForMenu(const QPoint &pos)
{
    CPlotGraph *curve = CurveAt(pos);
    // A right press on a selected curve keeps the whole selection, so the menu can act on several
    // curves. A press on empty ground leaves the selection alone too.
    if (!curve || curve->selected())
        return;
    deselectAll();
    curve->setSelection(QCPDataSelection(curve->data()->dataRange()));
    // Selecting the curve does not select its legend entry, so that is done here to keep both in
    // step.
    if (QCPLegend *legend = LegendOf(curve)) {
        if (QCPPlottableLegendItem *item = legend->itemWithPlottable(curve))
            item->setSelected(true);
    }
    QueueReplot();
}

void CPlotKit::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragCursor >= 0 && (event->buttons() & Qt::LeftButton)) {
        // The axis comes from where the press began, so a drag that strays over a neighbouring
        // subplot still measures on its own.
        QCPAxis *bottom = m_subs.at(GetSubIndexForPos(m_pressPos))->axis(QCPAxis::atBottom);
        MoveCursor(m_dragCursor, bottom->pixelToCoord(event->pos().x()));
        event->accept();
        return;
    }
    if (m_pressButton == Qt::RightButton && (event->buttons() & Qt::RightButton)) {
        // normalized swaps the corners if needed, so dragging up or to the left gives a proper
        // rectangle too.
        const QRect band = QRect(m_pressPos, event->pos()).normalized();
        // The band appears once the pointer is 4 pixels away, counted as horizontal plus vertical:
        // 2 right and 2 down are enough. From then on it stays until the release, even if the
        // pointer comes back.
        if (!m_zoomBand && (event->pos() - m_pressPos).manhattanLength() >= kDragThreshold)
            m_zoomBand = new QRubberBand(QRubberBand::Rectangle, this);
        if (m_zoomBand) {
            m_zoomBand->setGeometry(band);
            m_zoomBand->show();
        }
        event->accept();
        return;
    }
    QCustomPlot::mouseMoveEvent(event);
}

// Handles the end of a cursor drag, then the end of a right press, and last a plain click. The
// first two return early, so they do not also act as a click.
void CPlotKit::mouseReleaseEvent(QMouseEvent *event)
{
    const Qt::MouseButton pressed = m_pressButton;
    m_pressButton = Qt::NoButton;
    if (m_dragCursor >= 0 && event->button() == Qt::LeftButton) {
        m_dragCursor = -1;
        event->accept();
        return;
    }
    if (pressed == Qt::RightButton && event->button() == Qt::RightButton) {
        event->accept();
        if (m_zoomBand) {
            // Copied before the band is deleted, since the zoom below still needs it.
            const QRect band = m_zoomBand->geometry();
            delete m_zoomBand;
            m_zoomBand = nullptr;
            QCPAxisRect *rect = m_subs.at(GetSubIndexForPos(m_pressPos));
            // A thinner band changes no range, but it still counts as a drag and suppresses the
            // menu.
            if (band.width() >= kDragThreshold && band.height() >= kDragThreshold) {
                QCPAxis *bottom = rect->axis(QCPAxis::atBottom);
                // The key range goes through SetKeyRange, while the value axes are set just for
                // the subplot where the press began. Pixels grow downward, so the band's bottom
                // gives the lower value.
                SetKeyRange(bottom->pixelToCoord(band.left()), bottom->pixelToCoord(band.right()));
                for (QCPAxis *axis : {rect->axis(QCPAxis::atLeft), rect->axis(QCPAxis::atRight)})
                    axis->setRange(axis->pixelToCoord(band.bottom()), axis->pixelToCoord(band.top()));
                QueueReplot();
            }
            // The release ended a zoom, not a click: no menu for it.
            m_skipNextMenu = true;
        }
        // Sent after a zoom as well; m_skipNextMenu then makes contextMenuRequest drop that one
        // request.
        emit customContextMenuRequested(event->pos());
        return;
    }
    // A plain click in measure mode brings the nearer cursor to it.
    if (m_measureMode && event->button() == Qt::LeftButton && pressed == Qt::LeftButton
        && (event->pos() - m_pressPos).manhattanLength() < kDragThreshold) {
        QCPAxisRect *rect = m_subs.at(GetSubIndexForPos(event->pos()));
        if (rect->rect().contains(event->pos())) {
            const double key = rect->axis(QCPAxis::atBottom)->pixelToCoord(event->pos().x());
            // A tie goes to A: with cursors at 10 and 20, a click at 15 moves A and one at 16
            // moves B.
            const int which = std::fabs(key - m_cursorKey[0]) <= std::fabs(key - m_cursorKey[1]) ? 0 : 1;
            MoveCursor(which, key);
        }
    }
    // The base class sees the click even after a cursor moved, so its own click handling still
    // takes place.
    QCustomPlot::mouseReleaseEvent(event);
}

// The entries depend on the selection at this moment. The handlers keep curve names instead of
// pointers and look the curves up when they run, so a curve removed meanwhile leaves no dangling
// pointer in them.
void CPlotKit::BuildContextMenu(QMenu &menu)
{
    const QStringList selected = GetSelectedNames();
    if (!selected.isEmpty()) {
        menu.addAction(tr("修改颜色"), this, [this, selected] {
            CPlotGraph *first = FindGraph(selected.first());
            const QColor color = Prompter().GetColor(first ? first->pen().color() : QColor(Qt::white),
                                                     this, tr("请选择颜色"));
            // Cancelling the chooser gives an invalid color, and the curves keep theirs.
            if (!color.isValid())
                return;
            for (const QString &name : selected)
                SetPlotColor(name, color);
        });
        CPlotGraph *first = FindGraph(selected.first());
        // The first selected curve decides for all. If it is visible and the second is hidden, the
        // entry hides, and both end up hidden.
        const bool visible = first && first->visible();
        menu.addAction(visible ? tr("隐藏曲线") : tr("显示曲线"), this, [this, selected, visible] {
            for (const QString &name : selected)
                if (CPlotGraph *graph = FindGraph(name))
                    graph->setVisible(!visible);
            // Tracers exist for visible curves alone, so they are made anew after the change.
            if (m_measureMode)
                RebuildCursors();
            UpdateTableData();
            QueueReplot();
        });
        menu.addSeparator();
    }
    menu.addAction(tr("曲线全览"), this, &CPlotKit::RescaleAll);
    menu.addAction(tr("图形设置"), this, &CPlotKit::GraphSet);
    // The tick just shows the state; ToggleMeasureMode decides by m_measureMode, not by the tick.
    QAction *measure = menu.addAction(tr("测距"), this, &CPlotKit::ToggleMeasureMode);
    measure->setCheckable(true);
    measure->setChecked(m_measureMode);
    AddLegendEntry(menu);
    if (HasDataWidget())
        AddTableEntry(menu);
    menu.addSeparator();
    QMenu *exportMenu = menu.addMenu(tr("导出"));
    exportMenu->addAction(tr("导出图形"), this, &CPlotKit::ExportGraph);
    exportMenu->addAction(tr("导出数据"), this, &CPlotKit::ExportData);
}

void CPlotKit::contextMenuRequest(const QPoint &pos)
{
    // The flag is good for one request: it is cleared here, so the next right click opens the menu
    // again.
    if (m_skipNextMenu) {
        m_skipNextMenu = false;
        return;
    }
    QMenu menu(this);
    BuildContextMenu(menu);
    // exec returns after the menu has closed, so the menu can live on the stack.
    menu.exec(mapToGlobal(pos));
}

// Looks at the kind of data alone; whether it names a file that can be imported is settled at the
// drop.
void CPlotKit::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasText() || event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        QCustomPlot::dragEnterEvent(event);
}

void CPlotKit::dropEvent(QDropEvent *event)
{
    QString text = event->mimeData()->text();
    // Some sources give plain text that is not a URL next to the real URL list. The list is then
    // joined one to a line, the form that PathFromUrlText splits again.
    if (!text.startsWith(QLatin1String("file:///")) && event->mimeData()->hasUrls()) {
        QStringList urls;
        for (const QUrl &url : event->mimeData()->urls())
            urls.append(url.toString());
        text = urls.join(QLatin1Char('\n'));
    }
    // Tests the start of the text, thus the first entry alone. Several files pass here and are
    // refused in ImportData with a message.
    if (!text.startsWith(QLatin1String("file:///"))) {
        QCustomPlot::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    ImportData(text);
}
