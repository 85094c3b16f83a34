#pragma once

#include <QHash>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

class CModelFileVars;

// The tree of a model-file load as a variable tree nests it, built as far as someone looks:
// the top-level nodes exist from the start (nodes 0 to TopCount() - 1), the members of a
// top-level node come into being, all at once, the first time anyone asks for its children.
// A node shows one record's texts (the last record that filled it) or none (a path step).
// Texts edited by the user are kept per record and shown instead of the record's own.
//
// Members are placed under the node of the record they belong to (the array of an element
// being passed over, since an index stays in its name part); only a node that two records of
// the same name filled takes members by their texts, as a tree filled name by name would.
// One object is used by one thread at a time.
class CVarPathTree
{
public:
    explicit CVarPathTree(QSharedPointer<const CModelFileVars> vars);

    const CModelFileVars &Vars() const { return *m_vars; }
    QSharedPointer<const CModelFileVars> SharedVars() const { return m_vars; }

    int TopCount() const { return m_tops; }
    // The node's record; -1 for a path step.
    int Record(int node) const;
    // The parent node; -1 at the top level.
    int Parent(int node) const { return node < m_tops ? -1 : Member(node).parent; }
    // The node's place among its parent's children (or the top level).
    int Row(int node) const { return node < m_tops ? node : Member(node).row; }
    // Whether the node has children, without building them.
    bool HasChildren(int node) const { return ChildCountOf(node) != 0; }
    // The children, built when they are not yet.
    int ChildCount(int node);
    int Child(int node, int row);
    // Builds every node (a filter or "expand all" reaches them all).
    void BuildAll();
    bool IsBuilt(int node) const { return ChildCountOf(node) >= 0; }
    int NodeCount() const { return m_tops + m_nodes.size(); }

    // The node's full name ("" for a path step) and the text of a column as the node shows it.
    QString Name(int node) const;
    QString Text(int node, int column) const;
    // The texts the node's record is made from: as many as the node has columns (the
    // record's texts, widened by an edit beyond them), the name in place of column 0.
    QStringList RecordTexts(int node) const;
    // Whether a record made from the node's texts is valid; false for a path step.
    bool IsValid(int node) const;
    // Keeps an edited text of a node with a record; false for a path step.
    bool SetText(int node, int column, const QString &text);
    // The edited texts by record, and the same for a copy that must show them too.
    QHash<int, QStringList> Edits() const { return m_edits; }
    bool IsEdited(int record) const { return m_edits.contains(record); }
    void SetEdits(const QHash<int, QStringList> &edits) { m_edits = edits; }

    // The node of that full name: as a tree filled name by name places it (each part taken as
    // the first child with that text), else the first of that name below a path step; -1 for
    // none.
    int Find(const QString &name);

private:
    // A node below the top level; the top-level nodes are the load's own (CModelFileVars), so
    // that a tree costs nothing per global until it is expanded.
    struct Node
    {
        int record;
        int parent;
        int row;
        int firstChild;  // into m_children
        int childCount;  // -1: not built yet
    };
    // Where the children of a built top-level node are.
    struct Children
    {
        int first;
        int count;
    };

    const Node &Member(int node) const { return m_nodes.at(node - m_tops); }
    Node &Member(int node) { return m_nodes[node - m_tops]; }
    // The node's child count, -1 while its children are not built.
    int ChildCountOf(int node) const;
    // The first child's place in m_children.
    int FirstChildOf(int node) const;
    void Build(int top);
    // The child of parent with that column-0 text among the given list; -1 for none.
    int ChildByText(const QVector<int> &children, const QString &text) const;

    QSharedPointer<const CModelFileVars> m_vars;
    int m_tops;
    // The nodes below the top level: node m_tops + i is m_nodes[i].
    QVector<Node> m_nodes;
    QHash<int, Children> m_builtTops;
    QVector<int> m_children;
    // The path steps below the top level, in the order they were made.
    QVector<int> m_steps;
    QHash<int, QStringList> m_edits;
};
