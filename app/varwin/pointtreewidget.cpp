/*
 * Searches, filters and folds a tree of variables whose leaves may lie at any depth. Most
 * operations are one small action that ForSubtree applies to an item and its descendants.
 * Filtering combines them: it hides a whole top-level tree, then lets each matching leaf bring
 * back its own ancestors. Selecting by name builds on the pre-order search of FindItemByName.
 */
#include "pointtreewidget.h"

#include "varpathindex.h"
#include "vartreefunc.h"
#include "vartreeindex.h"

#include <QRegExp>

#include <functional>

namespace {

// Calls visit for the item and every descendant, parents before children, without recursion
// (names nest as deep as their text allows).
void ForSubtree(QTreeWidgetItem *item, const std::function<void(QTreeWidgetItem *)> &visit)
{
    if (!item)
        return;
    QList<QTreeWidgetItem *> stack{item};
    while (!stack.isEmpty()) {
        QTreeWidgetItem *current = stack.takeLast();
        visit(current);
        // Pushed last to first, because the stack gives back the newest entry: children A, B, C go
        // in as C, B, A and are visited as A, B, C.
        for (int i = current->childCount() - 1; i >= 0; --i)
            stack.append(current->child(i));
    }
}

} // namespace

PointTreeWidget::PointTreeWidget(QWidget *parent)
    : QTreeWidget(parent), m_pathIndex(new VarPathIndex(this))
{
    ApplyWindowsStyle(this);
    setAllColumnsShowFocus(true);
}

void PointTreeWidget::setVarItemColumns(QTreeWidgetItem *, const QStringList &)
{
}

void PointTreeWidget::FilterItems(const QString &pattern)
{
    const int count = topLevelItemCount();
    if (pattern.isEmpty()) {
        // For a top-level item with children this takes the subtree branch of ShowItemTree, and
        // for one without it just unhides the item.
        for (int i = 0; i < count; ++i)
            ShowItemTree(topLevelItem(i), false);
        return;
    }
    const QRegExp expression(pattern, Qt::CaseInsensitive);
    const bool valid = expression.isValid();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *top = topLevelItem(i);
        // Hiding has to come first, since a match unhides the ancestors it shares with leaves that
        // do not match. With leaves motor.speed and motor.temp, the pattern "SPE" hides all, then
        // shows speed and motor; temp stays hidden.
        HideItemTree(top);
        if (!valid)
            continue;
        ForSubtree(top, [this, &expression](QTreeWidgetItem *item) {
            // Only leaves are tested, so a node whose own name matches appears only through a
            // matching leaf below it. indexIn finds the pattern anywhere in the name.
            if (item->childCount() == 0 && expression.indexIn(ItemVarName(item)) >= 0)
                ShowItemTree(item, true);
        });
    }
}

void PointTreeWidget::HideItemTree(QTreeWidgetItem *item)
{
    ForSubtree(item, [](QTreeWidgetItem *current) { current->setHidden(true); });
}

void PointTreeWidget::ShowItemTree(QTreeWidgetItem *item, bool expand)
{
    if (!item)
        return;
    // A leaf is visible only if its whole chain of parents is, hence the walk upwards. The branch
    // for nodes below leaves the ancestors as they are and does not use expand.
    if (item->childCount() == 0) {
        item->setHidden(false);
        for (QTreeWidgetItem *up = item->parent(); up; up = up->parent()) {
            up->setHidden(false);
            if (expand)
                up->setExpanded(true);
        }
        return;
    }
    ForSubtree(item, [](QTreeWidgetItem *current) { current->setHidden(false); });
}

void PointTreeWidget::ExpandItemTree(QTreeWidgetItem *item)
{
    ForSubtree(item, [](QTreeWidgetItem *current) { current->setExpanded(true); });
}

void PointTreeWidget::CollapseItemTree(QTreeWidgetItem *item)
{
    ForSubtree(item, [](QTreeWidgetItem *current) { current->setExpanded(false); });
}

QTreeWidgetItem *PointTreeWidget::FindItemByName(QTreeWidgetItem *start, const QString &name) const
{
    // Path steps have no name and are never found.
    if (name.isEmpty())
        return nullptr;
    // The search begins at the children, so start itself is never the result.
    QList<QTreeWidgetItem *> roots;
    if (start) {
        for (int i = 0; i < start->childCount(); ++i)
            roots.append(start->child(i));
    } else {
        for (int i = 0; i < topLevelItemCount(); ++i)
            roots.append(topLevelItem(i));
    }
    QTreeWidgetItem *found = nullptr;
    for (QTreeWidgetItem *root : qAsConst(roots)) {
        // Each root is searched to the end before the next one, so of several items with the same
        // name the first in pre-order is returned.
        QList<QTreeWidgetItem *> stack{root};
        while (!stack.isEmpty() && !found) {
            QTreeWidgetItem *current = stack.takeLast();
            if (ItemVarName(current) == name)
                found = current;
            for (int i = current->childCount() - 1; i >= 0; --i)
                stack.append(current->child(i));
        }
        if (found)
            break;
    }
    return found;
}

void PointTreeWidget::SelectItemByName(const QString &name)
{
    // An empty or unknown name leaves the current item, the expansion and the scroll position
    // unchanged.
    QTreeWidgetItem *item = FindItemByName(nullptr, name);
    if (!item)
        return;
    for (QTreeWidgetItem *up = item->parent(); up; up = up->parent())
        up->setExpanded(true);
    setCurrentItem(item);
    scrollToItem(item, QAbstractItemView::EnsureVisible);
}
