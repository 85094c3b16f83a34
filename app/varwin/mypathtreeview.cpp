/*
 * Keeps its own record of expanded nodes beside QTreeView's, so that a node can be opened again
 * after a filter has hidden it. The expanded and collapsed signals maintain the record,
 * FilterItems replays it once the model has the new pattern, and a model reset empties it.
 * SetPathModel has to come before the filter, search and expand calls, which use the model without
 * a null test.
 */
#include "mypathtreeview.h"

#include "varpathmodel.h"
#include "varpathtree.h"

MyPathTreeView::MyPathTreeView(QWidget *parent) : QTreeView(parent)
{
    // Every row is one line of text: a hundred thousand rows lay out without a size hint each.
    setUniformRowHeights(true);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &index) { m_expanded.insert(KeyOf(index)); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &index) { m_expanded.remove(KeyOf(index)); });
}

MyPathTreeView::~MyPathTreeView() = default;

void MyPathTreeView::SetPathModel(CVarPathModel *model)
{
    m_model = model;
    setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_expanded.clear(); });
}

quint64 MyPathTreeView::KeyOf(const QModelIndex &index)
{
    const CVarPathModel::NodeRef ref = static_cast<const CVarPathModel *>(index.model())->RefOf(index);
    // The segment fills the upper half and the node the lower: segment 2, node 5 gives
    // 0x200000005. FilterItems takes the key apart the same way.
    return (quint64(quint32(ref.segment)) << 32) | quint32(ref.node);
}

void MyPathTreeView::FilterItems(const QString &pattern)
{
    m_model->SetFilter(pattern);
    // expand emits expanded, which inserts into m_expanded during this very walk; the key is
    // already in the set, so the set does not grow under the loop.
    for (quint64 key : qAsConst(m_expanded)) {
        const QModelIndex index = m_model->IndexOf(int(key >> 32), int(quint32(key)));
        if (index.isValid() && !isExpanded(index))
            expand(index);
    }
    for (const QModelIndex &index : m_model->FilterAncestors())
        expand(index);
}

QModelIndex MyPathTreeView::FindIndexByName(const QString &name) const
{
    return m_model->Find(name);
}

void MyPathTreeView::SelectItemByName(const QString &name)
{
    const QModelIndex index = FindIndexByName(name);
    if (!index.isValid())
        return;
    // These expansions enter the record through the signal, so they outlast later filters.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        expand(up);
    setCurrentIndex(index);
    scrollTo(index, QAbstractItemView::EnsureVisible);
}

void MyPathTreeView::ExpandAllItems()
{
    for (int segment = 0; segment < m_model->SegmentCount(); ++segment)
        m_model->Tree(segment)->BuildAll();
    expandAll();
    // expandAll tells nothing per node.
    for (int segment = 0; segment < m_model->SegmentCount(); ++segment) {
        const CVarPathTree &tree = *m_model->Tree(segment);
        for (int node = 0; node < tree.NodeCount(); ++node) {
            if (tree.HasChildren(node))
                m_expanded.insert((quint64(quint32(segment)) << 32) | quint32(node));
        }
    }
}

void MyPathTreeView::CollapseAllItems()
{
    collapseAll();
    // collapseAll emits no signal per node either, so the record is emptied by hand.
    m_expanded.clear();
}
