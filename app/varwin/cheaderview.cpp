#include "cheaderview.h"

#include <QEvent>
#include <QHash>
#include <QIcon>
#include <QPixmap>

namespace {

struct SectionLook
{
    QString text;
    QFont font;
    qint64 icon = 0;
    bool pixmap = false;
    bool sortIndicator = false;
    int orientation = 0;
    const QStyle *style = nullptr;

    bool operator==(const SectionLook &other) const
    {
        return text == other.text && icon == other.icon && pixmap == other.pixmap && sortIndicator == other.sortIndicator
               && orientation == other.orientation && style == other.style && font == other.font;
    }
};

uint qHash(const SectionLook &look, uint seed = 0)
{
    return ::qHash(look.text, seed) ^ ::qHash(look.font, seed) ^ ::qHash(look.icon, seed)
           ^ uint(look.orientation) ^ (look.sortIndicator ? 0x9e3779b9u : 0u);
}

// The sizes measured, by what they depend on.
QHash<SectionLook, QSize> &Measured()
{
    thread_local QHash<SectionLook, QSize> measured;
    return measured;
}

} // namespace

CHeaderView::CHeaderView(Qt::Orientation orientation, QWidget *parent) : QHeaderView(orientation, parent)
{
}

CHeaderView *CHeaderView::ForTree(QWidget *parent)
{
    auto *header = new CHeaderView(Qt::Horizontal, parent);
    header->setSectionsMovable(true);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return header;
}

CHeaderView *CHeaderView::ForTable(QWidget *parent)
{
    auto *header = new CHeaderView(Qt::Horizontal, parent);
    header->setSectionsClickable(true);
    header->setHighlightSections(true);
    return header;
}

QSize CHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    const QAbstractItemModel *source = model();
    if (!source || source->headerData(logicalIndex, orientation(), Qt::SizeHintRole).isValid())
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    // What QHeaderView measures: the title in the section's font made bold, its icon, and the
    // sort indicator's room.
    SectionLook look;
    look.text = source->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    const QVariant font = source->headerData(logicalIndex, orientation(), Qt::FontRole);
    look.font = font.isValid() && font.canConvert<QFont>() ? qvariant_cast<QFont>(font) : this->font();
    look.font.setBold(true);
    // An icon or a pixmap, told by its own key (a pixmap made an icon would get a new one
    // at each call).
    const QVariant decoration = source->headerData(logicalIndex, orientation(), Qt::DecorationRole);
    const QIcon icon = qvariant_cast<QIcon>(decoration);
    const QPixmap pixmap = icon.isNull() ? qvariant_cast<QPixmap>(decoration) : QPixmap();
    look.icon = !icon.isNull() ? icon.cacheKey() : pixmap.isNull() ? 0 : pixmap.cacheKey();
    look.pixmap = icon.isNull() && !pixmap.isNull();
    look.sortIndicator = isSortIndicatorShown();
    look.orientation = int(orientation());
    look.style = style();
    constexpr int kMaxKept = 1024;
    QHash<SectionLook, QSize> &measured = Measured();
    auto found = measured.constFind(look);
    if (found == measured.constEnd()) {
        if (measured.size() >= kMaxKept)
            measured.clear();
        found = measured.insert(look, QHeaderView::sectionSizeFromContents(logicalIndex));
    }
    return found.value();
}

void CHeaderView::changeEvent(QEvent *event)
{
    // A style sheet's padding and borders change the sizes without a change of the style
    // object: nothing measured before holds.
    if (event->type() == QEvent::StyleChange)
        Measured().clear();
    QHeaderView::changeEvent(event);
}
