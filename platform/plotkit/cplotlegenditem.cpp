#include "cplotlegenditem.h"

CPlotLegendItem::CPlotLegendItem(QCPLegend *legend, QCPAbstractPlottable *plottable)
    : QCPPlottableLegendItem(legend, plottable)
{
}

bool CPlotLegendItem::AddTo(QCPLegend *legend, QCPAbstractPlottable *plottable)
{
    if (!legend || !plottable || legend->parentPlot() != plottable->parentPlot()
        || legend->hasItemWithPlottable(plottable))
        return false;
    return legend->addItem(new CPlotLegendItem(legend, plottable));
}

QSize CPlotLegendItem::minimumOuterSizeHint() const
{
    if (!mPlottable || !mParentLegend)
        return QCPPlottableLegendItem::minimumOuterSizeHint();
    const QString text = mPlottable->name();
    const QFont font = getFont();
    const QSize iconSize = mParentLegend->iconSize();
    const int padding = mParentLegend->iconTextPadding();
    if (!m_measured || text != m_text || font != m_font || iconSize != m_iconSize || padding != m_padding
        || mMargins != m_margins) {
        m_size = QCPPlottableLegendItem::minimumOuterSizeHint();
        m_measured = true;
        m_text = text;
        m_font = font;
        m_iconSize = iconSize;
        m_padding = padding;
        m_margins = mMargins;
    }
    return m_size;
}

void CPlotLegendItem::draw(QCPPainter *painter)
{
    if (mParentPlot && !mOuterRect.intersects(mParentPlot->viewport()))
        return;
    QCPPlottableLegendItem::draw(painter);
}
