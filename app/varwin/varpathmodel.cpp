/*
 * Presents the nodes of several variable trees as rows of one Qt item model. Every index packs its
 * segment and node into the internal id, and rows are worked out from that pair when needed. While
 * every node is shown, the rows are the trees' own; otherwise ShownChildren supplies the shown
 * children of a node, computed on demand without a filter and stored beforehand by SetFilter with
 * one. The two caches, m_lists and m_whole, are keyed by segment and node and are cleared whenever
 * the trees or the filter change.
 */
#include "varpathmodel.h"

#include "modelfilevars.h"
#include "varpathtree.h"

#include <algorithm>

CVarPathModel::CVarPathModel(QObject *parent) : QAbstractItemModel(parent)
{
}

CVarPathModel::~CVarPathModel() = default;

void CVarPathModel::SetTrees(const QVector<QSharedPointer<CVarPathTree>> &trees)
{
    beginResetModel();
    m_trees = trees;
    // The cached lists are keyed by segment and node number, which mean something else once the
    // trees are replaced.
    m_lists.clear();
    m_whole.clear();
    m_filtered = false;
    endResetModel();
}

bool CVarPathModel::Shows(const CVarPathTree &, int) const
{
    return true;
}

Qt::ItemFlags CVarPathModel::ChildlessFlag(const QModelIndex &index) const
{
    const CVarPathTree &tree = TreeOf(index);
    const int node = NodeOfId(index.internalId());
    // Most rows are top-level nodes no record waits under.
    if (node < tree.TopCount() && !tree.Vars().HasMembers(node))
        return Qt::ItemNeverHasChildren;
    return tree.HasChildren(node) ? Qt::ItemFlags() : Qt::ItemNeverHasChildren;
}

CVarPathModel::NodeRef CVarPathModel::RefOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return {};
    return {SegmentOfId(index.internalId()), NodeOfId(index.internalId())};
}

// Gives a stored list if there is one, else works out the children with Shows. Without a filter,
// null is an answer of its own, "use the tree's rows", which differs from an empty list, "no row
// is shown".
const QVector<int> *CVarPathModel::ShownChildren(int segment, int node) const
{
    const quint64 key = KeyOf(segment, node);
    auto found = m_lists.constFind(key);
    if (found != m_lists.cend())
        return &found.value();
    // SetFilter stored a list for each segment's top level and for each node that keeps members,
    // so a key missing here belongs to a node without shown members.
    if (m_filtered)
        return &*m_lists.insert(key, QVector<int>());
    if (m_whole.contains(key))
        return nullptr;
    CVarPathTree &tree = *m_trees.at(segment);
    const int count = node < 0 ? tree.TopCount() : tree.ChildCount(node);
    const auto childAt = [&tree, node](int row) { return node < 0 ? row : tree.Child(node, row); };
    int first = 0;
    // Looks for the first left-out child before making a list. With children 10, 11 and 12 of
    // which 11 is left out, it stops at first = 1; the list then takes 10, skips 11 and goes on
    // with 12.
    while (first < count && Shows(tree, childAt(first)))
        ++first;
    if (first == count) {
        m_whole.insert(key);
        return nullptr;
    }
    QVector<int> shown;
    // At least the child at first is left out, so count - 1 is the largest size possible.
    shown.reserve(count - 1);
    for (int row = 0; row < first; ++row)
        shown.append(childAt(row));
    for (int row = first + 1; row < count; ++row) {
        const int child = childAt(row);
        if (Shows(tree, child))
            shown.append(child);
    }
    return &*m_lists.insert(key, shown);
}

int CVarPathModel::ChildCountOf(int segment, int node) const
{
    if (!Identity()) {
        if (const QVector<int> *shown = ShownChildren(segment, node))
            return shown->size();
    }
    CVarPathTree &tree = *m_trees.at(segment);
    return node < 0 ? tree.TopCount() : tree.ChildCount(node);
}

int CVarPathModel::ChildOf(int segment, int node, int row) const
{
    if (!Identity()) {
        if (const QVector<int> *shown = ShownChildren(segment, node))
            return shown->at(row);
    }
    return node < 0 ? row : m_trees.at(segment)->Child(node, row);
}

int CVarPathModel::SegmentOffset(int segment) const
{
    // With segments showing 3 and 5 top-level rows, segment 1 starts at row 3. TopRowCount passes
    // the number of segments and so gets the total, 8.
    int offset = 0;
    for (int i = 0; i < segment; ++i)
        offset += ChildCountOf(i, -1);
    return offset;
}

int CVarPathModel::TopRowCount() const
{
    return SegmentOffset(m_trees.size());
}

int CVarPathModel::RowOf(int segment, int node) const
{
    const CVarPathTree &tree = *m_trees.at(segment);
    const int parent = tree.Parent(node);
    int row = tree.Row(node);
    const QVector<int> *shown = Identity() ? nullptr : ShownChildren(segment, parent);
    if (shown) {
        // Shown children stand in tree order, so their tree rows ascend and can be searched by
        // halves. With shown tree rows 0, 2 and 5, a node of tree row 5 gets place 2; one of tree
        // row 3 lands on the node of row 5, which is another node, and gives -1.
        const auto at = std::lower_bound(shown->cbegin(), shown->cend(), row,
                                         [&tree](int child, int wanted) { return tree.Row(child) < wanted; });
        if (at == shown->cend() || *at != node)
            return -1;
        row = int(at - shown->cbegin());
    }
    return parent < 0 ? SegmentOffset(segment) + row : row;
}

QModelIndex CVarPathModel::IndexOf(int segment, int node, int column) const
{
    if (segment < 0 || segment >= m_trees.size() || node < 0 || node >= m_trees.at(segment)->NodeCount())
        return QModelIndex();
    // RowOf only checks a node against its own parent's list. A node under a left-out ancestor
    // could still have a row there, so each ancestor is checked too.
    for (int up = m_trees.at(segment)->Parent(node); up >= 0; up = m_trees.at(segment)->Parent(up)) {
        if (RowOf(segment, up) < 0)
            return QModelIndex();
    }
    const int row = RowOf(segment, node);
    return row < 0 ? QModelIndex() : createIndex(row, column, IdOf(segment, node));
}

QModelIndex CVarPathModel::Find(const QString &name) const
{
    if (name.isEmpty())
        return QModelIndex();
    for (int segment = 0; segment < m_trees.size(); ++segment) {
        const int node = m_trees.at(segment)->Find(name);
        // A tree gives one node for a name; when that node is not shown, the search goes on with
        // the next segment.
        const QModelIndex found = node >= 0 ? IndexOf(segment, node) : QModelIndex();
        if (found.isValid())
            return found;
    }
    return QModelIndex();
}

// Works from the leaves up: a node with shown members stays only if one of them stays, and its own
// name is not tested. With the pattern "speed", a node "motor" with members "motor.speed" and
// "motor.name" stays with the list "motor.speed"; the pattern "motor" keeps both, since full names
// are matched.
bool CVarPathModel::Filter(int segment, int node, const QRegExp &expression)
{
    CVarPathTree &tree = *m_trees.at(segment);
    const int count = tree.ChildCount(node);
    QVector<int> kept;
    bool leaf = true;
    for (int row = 0; row < count; ++row) {
        const int child = tree.Child(node, row);
        if (!Shows(tree, child))
            continue;
        // Set before the member is tested: a node whose members all fail the pattern is not a leaf
        // and must not be matched by its own name. One whose members are all left out by Shows
        // does count as a leaf.
        leaf = false;
        if (Filter(segment, child, expression))
            kept.append(child);
    }
    if (leaf)
        return expression.indexIn(tree.Name(node)) >= 0;
    if (kept.isEmpty())
        return false;
    m_lists.insert(KeyOf(segment, node), kept);
    return true;
}

void CVarPathModel::SetFilter(const QString &pattern)
{
    emit layoutAboutToBeChanged();
    // Rows are about to change but segment and node numbers are not, so the persistent indexes are
    // noted as such pairs while the old layout still stands.
    const QModelIndexList from = persistentIndexList();
    QVector<QPair<NodeRef, int>> refs;
    refs.reserve(from.size());
    for (const QModelIndex &index : from)
        refs.append({RefOf(index), index.column()});

    m_lists.clear();
    m_whole.clear();
    m_filtered = !pattern.isEmpty();
    if (m_filtered) {
        const QRegExp expression(pattern, Qt::CaseInsensitive);
        for (int segment = 0; segment < m_trees.size(); ++segment) {
            CVarPathTree &tree = *m_trees.at(segment);
            QVector<int> tops;
            if (expression.isValid()) {
                tree.BuildAll();
                for (int top = 0; top < tree.TopCount(); ++top) {
                    if (Shows(tree, top) && Filter(segment, top, expression))
                        tops.append(top);
                }
            }
            // Stored even when empty, as it is for an invalid expression: the top level then has
            // no rows.
            m_lists.insert(KeyOf(segment, -1), tops);
        }
    }

    QModelIndexList to;
    to.reserve(refs.size());
    // IndexOf reads the lists, so this has to come after they are filled. The two index lists are
    // paired by position, so a node no longer shown still needs its invalid entry.
    for (const auto &ref : qAsConst(refs))
        to << IndexOf(ref.first.segment, ref.first.node, ref.second);
    changePersistentIndexList(from, to);
    emit layoutChanged();
}

QModelIndexList CVarPathModel::FilterAncestors() const
{
    QModelIndexList ancestors;
    if (!m_filtered)
        return ancestors;
    for (auto it = m_lists.cbegin(); it != m_lists.cend(); ++it) {
        // The low half of a key is the node. For a top level, -1 was stored as 0xFFFFFFFF and
        // reads back as -1, which is skipped; empty lists are those ShownChildren added for nodes
        // without shown members.
        const int node = int(quint32(it.key()));
        if (node >= 0 && !it->isEmpty())
            ancestors << IndexOf(int(it.key() >> 32), node);
    }
    return ancestors;
}

void CVarPathModel::CollectLeafNames(const QModelIndex &index, QStringList &names) const
{
    const NodeRef ref = RefOf(index);
    if (!ref.IsValid())
        return;
    CVarPathTree &tree = *m_trees.at(ref.segment);
    QVector<int> stack{ref.node};
    while (!stack.isEmpty()) {
        const int node = stack.takeLast();
        const int size = stack.size();
        // Pushed last to first, so that takeLast returns the first child first and the names come
        // out in tree order.
        for (int row = tree.ChildCount(node) - 1; row >= 0; --row) {
            const int child = tree.Child(node, row);
            if (Shows(tree, child))
                stack.append(child);
        }
        // The stack grew only if the node has shown members, in which case it is not a leaf and
        // gives no name itself.
        if (stack.size() > size)
            continue;
        const QString name = tree.Name(node);
        if (!name.isEmpty())
            names << name;
    }
}

QModelIndex CVarPathModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= columnCount(parent))
        return QModelIndex();
    if (!parent.isValid()) {
        // One tree shown whole: the row is the top-level node of that number.
        if (m_trees.size() == 1 && Identity())
            return row < m_trees.at(0)->TopCount() ? createIndex(row, column, IdOf(0, row)) : QModelIndex();
        int offset = 0;
        for (int segment = 0; segment < m_trees.size(); ++segment) {
            const int count = ChildCountOf(segment, -1);
            // With segments showing 3 and 5 rows, row 4 is past the first segment, so offset
            // becomes 3 and the row is the second shown node (4 - 3 = 1) of segment 1.
            if (row < offset + count)
                return createIndex(row, column, IdOf(segment, ChildOf(segment, -1, row - offset)));
            offset += count;
        }
        return QModelIndex();
    }
    if (parent.model() != this || parent.column() != 0)
        return QModelIndex();
    const int segment = SegmentOfId(parent.internalId());
    const int node = NodeOfId(parent.internalId());
    if (row >= ChildCountOf(segment, node))
        return QModelIndex();
    return createIndex(row, column, IdOf(segment, ChildOf(segment, node, row)));
}

QModelIndex CVarPathModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.model() != this)
        return QModelIndex();
    const int segment = SegmentOfId(child.internalId());
    const int up = m_trees.at(segment)->Parent(NodeOfId(child.internalId()));
    if (up < 0)
        return QModelIndex();
    // The id holds no row, so the parent's is worked out again. It has column 0 because only
    // indexes of that column have children in this model.
    return createIndex(RowOf(segment, up), 0, IdOf(segment, up));
}

int CVarPathModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return TopRowCount();
    if (parent.model() != this || parent.column() != 0)
        return 0;
    return ChildCountOf(SegmentOfId(parent.internalId()), NodeOfId(parent.internalId()));
}

bool CVarPathModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return TopRowCount() > 0;
    if (parent.model() != this || parent.column() != 0)
        return false;
    const int segment = SegmentOfId(parent.internalId());
    const int node = NodeOfId(parent.internalId());
    if (Identity())
        return m_trees.at(segment)->HasChildren(node);
    if (!m_filtered && !m_lists.contains(KeyOf(segment, node)) && !m_whole.contains(KeyOf(segment, node))) {
        // A view asks this of every row it lays out: members not built yet are not built for
        // it (should none of them be shown, expanding the node shows no rows), built ones are
        // looked at without making the node's list.
        CVarPathTree &tree = *m_trees.at(segment);
        if (!tree.IsBuilt(node))
            return tree.HasChildren(node);
        const int count = tree.ChildCount(node);
        for (int row = 0; row < count; ++row) {
            if (Shows(tree, tree.Child(node, row)))
                return true;
        }
        return false;
    }
    return ChildCountOf(segment, node) > 0;
}
