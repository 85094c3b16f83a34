/*
 * Builds tree items that carry caller data and helps to append children, clear a selection and
 * colour text. An item is placed after a given sibling, and the tree or parent item passed to the
 * constructor owns it from then on.
 */
#include "treewidgetitem.h"

#include <QBrush>

namespace {

// Walks the whole subtree, since deselecting an item leaves its children as they were.
void Deselect(QTreeWidgetItem *item)
{
    item->setSelected(false);
    for (int i = 0; i < item->childCount(); ++i)
        Deselect(item->child(i));
}

} // namespace

CTreeWidgetItem::CTreeWidgetItem(QTreeWidget *parent, QTreeWidgetItem *preceding,
                                 const QString &text, int type, bool checkable)
    : QTreeWidgetItem(parent, preceding, type)
{
    setText(0, text);
    if (checkable) {
        setFlags(flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        setCheckState(0, Qt::Unchecked);
    }
}

CTreeWidgetItem::CTreeWidgetItem(QTreeWidgetItem *parent, QTreeWidgetItem *preceding,
                                 const QString &text, int type)
    : QTreeWidgetItem(parent, preceding, type)
{
    setText(0, text);
}

// The copy belongs to no tree and has no children. m_data is copied as a pointer, so both items
// refer to the same object.
CTreeWidgetItem::CTreeWidgetItem(const CTreeWidgetItem &other)
    : QTreeWidgetItem(other)
    , m_uint(other.m_uint)
    , m_data(other.m_data)
    , m_value(other.m_value)
    , m_variant(other.m_variant)
{
}

CTreeWidgetItem &CTreeWidgetItem::operator=(const CTreeWidgetItem &other)
{
    QTreeWidgetItem::operator=(other);
    m_uint = other.m_uint;
    m_data = other.m_data;
    m_value = other.m_value;
    m_variant = other.m_variant;
    return *this;
}

CTreeWidgetItem::~CTreeWidgetItem() = default;

CTreeWidgetItem *CTreeWidgetItem::AddChild(const QString &text)
{
    // For the first child lastItem() is null, which inserts at index 0; later children go behind
    // the last one.
    return new CTreeWidgetItem(this, lastItem(), text, 0);
}

QTreeWidgetItem *CTreeWidgetItem::lastItem() const
{
    return childCount() > 0 ? child(childCount() - 1) : nullptr;
}

void CTreeWidgetItem::ClearSelected()
{
    Deselect(this);
}

void CTreeWidgetItem::SetItemColor(const QColor &colour, int column)
{
    setForeground(column, QBrush(colour, Qt::SolidPattern));
}
