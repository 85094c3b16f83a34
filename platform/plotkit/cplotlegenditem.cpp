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
    const QSize iconSize = mParentLegend->iconSize();
    const int padding = mParentLegend->iconTextPadding();
    // Nothing of an entry below the plot's lower edge can be seen, nor of those after it: it
    // takes the room of its icon, its text not measured.
    if (BelowView())
        return QSize(iconSize.width() + padding + mMargins.left() + mMargins.right(),
                     iconSize.height() + mMargins.top() + mMargins.bottom());
    const QString text = mPlottable->name();
    const QFont font = getFont();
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

bool CPlotLegendItem::BelowView() const
{
    if (!mParentPlot || !mParentLegend)
        return false;
    // Only a legend that hangs from the top of its axis rectangle starts within the plot.
    const auto *inset = qobject_cast<const QCPLayoutInset *>(mParentLegend->layout());
    if (!inset)
        return false;
    int insetIndex = -1;
    for (int i = 0; i < inset->elementCount() && insetIndex < 0; ++i) {
        if (inset->elementAt(i) == mParentLegend)
            insetIndex = i;
    }
    if (insetIndex < 0 || inset->insetPlacement(insetIndex) != QCPLayoutInset::ipBorderAligned
        || !(inset->insetAlignment(insetIndex) & Qt::AlignTop))
        return false;
    // Where the entry was found last; when another entry is there now, every entry of the
    // legend is placed again in one pass.
    if (m_index < 0 || m_index >= mParentLegend->elementCount() || mParentLegend->elementAt(m_index) != this) {
        m_index = -1;
        for (int i = 0; i < mParentLegend->elementCount(); ++i) {
            if (auto *entry = dynamic_cast<CPlotLegendItem *>(mParentLegend->elementAt(i)))
                entry->m_index = i;
        }
    }
    if (m_index < 0)
        return false;
    int row = 0;
    int column = 0;
    mParentLegend->indexToRowCol(m_index, row, column);
    // Every row above this entry is at least an icon high.
    const qint64 least = qint64(mParentLegend->iconSize().height()) + mParentLegend->rowSpacing();
    return least > 0 && row * least >= mParentPlot->viewport().height();
}

void CPlotLegendItem::draw(QCPPainter *painter)
{
    if (mParentPlot && !mOuterRect.intersects(mParentPlot->viewport()))
        return;
    QCPPlottableLegendItem::draw(painter);
}
