#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QRegExp>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QVector>

class CVarPathTree;

// A view's model over the trees of model-file loads (segments, one after another at the top
// level). A row is a node of its segment's tree; a subclass may leave nodes out (Shows: a
// left-out node hides its descendants too) and gives the columns and texts. The members of a
// node come into being when the view first asks for them, so a view costs what it shows.
//
// The filter follows the variable trees: with a pattern, only the leaves whose full name holds
// a case-insensitive match of it (a regular expression; none when it is not valid) stay, with
// their ancestors; an empty pattern shows every node again. Changing the filter is a layout
// change (persistent indexes follow their nodes; those of nodes left out become invalid).
// GUI thread only.
class CVarPathModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // A node of one segment; node -1 stands for the top level of the segment.
    struct NodeRef
    {
        int segment = -1;
        int node = -1;
        bool IsValid() const { return segment >= 0 && node >= 0; }
    };

    explicit CVarPathModel(QObject *parent = nullptr);
    ~CVarPathModel() override;

    // The trees shown, each through a shared pointer that keeps it alive; resets the model and
    // drops the filter.
    void SetTrees(const QVector<QSharedPointer<CVarPathTree>> &trees);
    int SegmentCount() const { return m_trees.size(); }
    CVarPathTree *Tree(int segment) const { return m_trees.at(segment).data(); }

    NodeRef RefOf(const QModelIndex &index) const;
    // The index of a shown node; invalid when it is left out or filtered away.
    QModelIndex IndexOf(int segment, int node, int column = 0) const;
    // The first shown node of that full name, segment by segment.
    QModelIndex Find(const QString &name) const;

    void SetFilter(const QString &pattern);
    bool IsFiltered() const { return m_filtered; }
    // The shown nodes with shown members under the filter: the ancestors of the leaves that
    // matched.
    QModelIndexList FilterAncestors() const;
    // Appends the full names of the leaves under the index's node (the node itself when it is
    // a leaf), in tree order, whether the filter keeps them or not: what is read or taken
    // under a node is the variable's, not the view's. Path steps give no name.
    void CollectLeafNames(const QModelIndex &index, QStringList &names) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;

protected:
    // Whether the node is shown (its parent being shown); every node unless a subclass says
    // otherwise, with ShowsEveryNode false.
    virtual bool Shows(const CVarPathTree &tree, int node) const;
    // True when Shows holds for every node: the rows are then the trees' own.
    virtual bool ShowsEveryNode() const { return true; }

    // Qt::ItemNeverHasChildren for a node of an index that has no members (nor ever gets any),
    // else no flag: a view laying out a hundred thousand top-level rows then asks nothing more
    // of such a row about children or expansion.
    Qt::ItemFlags ChildlessFlag(const QModelIndex &index) const;
    CVarPathTree &TreeOf(const QModelIndex &index) const { return *m_trees.at(SegmentOfId(index.internalId())); }
    static int NodeOfId(quintptr id) { return int(quint32(id)); }
    static int SegmentOfId(quintptr id) { return int(id >> 32); }

private:
    static quintptr IdOf(int segment, int node) { return (quintptr(segment) << 32) | quint32(node); }
    static quint64 KeyOf(int segment, int node) { return (quint64(quint32(segment)) << 32) | quint32(node); }
    bool Identity() const { return !m_filtered && ShowsEveryNode(); }
    // The shown children of a node (node -1: the segment's top level), in tree order; made
    // when first asked for (with a filter, by SetFilter). Null without a filter when every
    // child is shown: the rows are then the tree's own, and a hundred thousand top-level rows
    // need no list.
    const QVector<int> *ShownChildren(int segment, int node) const;
    int ChildCountOf(int segment, int node) const;
    int ChildOf(int segment, int node, int row) const;
    // The node's row among its parent's shown children (the top level counting every
    // segment before); -1 when not among them.
    int RowOf(int segment, int node) const;
    int SegmentOffset(int segment) const;
    int TopRowCount() const;
    // With the filter: whether the node or one of its descendants stays; fills the lists.
    bool Filter(int segment, int node, const QRegExp &expression);

    QVector<QSharedPointer<CVarPathTree>> m_trees;
    bool m_filtered = false;
    mutable QHash<quint64, QVector<int>> m_lists;
    // The nodes whose children are all shown, without a filter.
    mutable QSet<quint64> m_whole;
};
