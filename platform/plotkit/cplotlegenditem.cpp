#include "cplotlegenditem.h"

#include <QFontMetrics>
#include <QHash>

namespace {

// The sizes of entries' texts as a legend measures them, by text, for one font and icon
// height (the last ones asked for). A project opened again makes its plots anew, a hundred
// curves each, with the names they had: each is measured once. Per thread, as fonts are.
QSize LegendTextSize(const QFont &font, int iconHeight, const QString &text)
{
    constexpr int kMaxKept = 1 << 16;
    thread_local QFont keptFont;
    thread_local int keptHeight = -1;
    thread_local QHash<QString, QSize> kept;
    if (keptHeight != iconHeight || keptFont != font || kept.size() >= kMaxKept) {
        kept.clear();
        keptFont = font;
        keptHeight = iconHeight;
    }
    auto known = kept.constFind(text);
    if (known == kept.constEnd())
        known = kept.insert(text, QFontMetrics(font).boundingRect(0, 0, 0, iconHeight, Qt::TextDontClip, text).size());
    return known.value();
}

} // namespace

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
        // As QCustomPlot sizes its entry: the icon, the padding and the text side by side.
        const QSize textSize = LegendTextSize(font, iconSize.height(), text);
        m_size = QSize(iconSize.width() + padding + textSize.width() + mMargins.left() + mMargins.right(),
                       qMax(textSize.height(), iconSize.height()) + mMargins.top() + mMargins.bottom());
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
