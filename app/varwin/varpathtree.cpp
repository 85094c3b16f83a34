/*
 * Nests the flat records of a variable load into numbered nodes and answers for their names, texts
 * and positions. Numbers below m_tops are top-level nodes taken from the load itself; higher ones
 * index m_nodes. The first request for a top-level node's children runs Build, which makes its
 * whole subtree and writes the child lists into m_children, where each node owns one run given by
 * start and count. Texts come from the node's record with the user's edits in m_edits laid over
 * them. Find walks down through the same calls, so a search can create nodes.
 */
#include "varpathtree.h"

#include "modelfilevars.h"
#include "symreader.h"

#include <algorithm>

namespace {

// The variable-tree parts of a full name: split at "." and "->", empty parts kept.
QStringList NameParts(const QString &name)
{
    QString path = name;
    // Both separators count alike: "a.b->c" gives "a", "b" and "c".
    path.replace(QLatin1String("->"), QLatin1String("."));
    return path.split(QLatin1Char('.'));
}

} // namespace

CVarPathTree::CVarPathTree(QSharedPointer<const CModelFileVars> vars)
    : m_vars(std::move(vars)), m_tops(m_vars->TopCount())
{
}

int CVarPathTree::Record(int node) const
{
    return node < m_tops ? m_vars->TopRecord(node) : Member(node).record;
}

// Gives 0 for no children and -1 for children not built yet. HasChildren relies on -1 being
// different from 0, and IsBuilt on its being negative.
int CVarPathTree::ChildCountOf(int node) const
{
    if (node >= m_tops)
        return Member(node).childCount;
    if (!m_vars->HasMembers(node))
        return 0;
    const auto built = m_builtTops.constFind(node);
    return built == m_builtTops.cend() ? -1 : built->count;
}

int CVarPathTree::FirstChildOf(int node) const
{
    // A top-level node not yet built has no entry, and the value given for it means nothing; Child
    // therefore calls ChildCount first.
    return node < m_tops ? m_builtTops.value(node).first : Member(node).firstChild;
}

int CVarPathTree::ChildCount(int node)
{
    const int count = ChildCountOf(node);
    if (count >= 0)
        return count;
    Build(node);
    return ChildCountOf(node);
}

int CVarPathTree::Child(int node, int row)
{
    const int count = ChildCount(node);
    return row >= 0 && row < count ? m_children.at(FirstChildOf(node) + row) : -1;
}

void CVarPathTree::BuildAll()
{
    for (int top = 0; top < m_tops; ++top) {
        if (ChildCountOf(top) < 0)
            Build(top);
    }
}

QString CVarPathTree::Name(int node) const
{
    const int record = Record(node);
    return record < 0 ? QString() : m_vars->Vars().Name(record);
}

QString CVarPathTree::Text(int node, int column) const
{
    const int record = Record(node);
    if (record < 0)
        return QString();
    if (!m_edits.isEmpty()) {
        const auto edited = m_edits.constFind(record);
        // A null text marks a column without an edit, while an empty one is an edit and is shown.
        if (edited != m_edits.cend() && column < edited->size() && !edited->at(column).isNull())
            return edited->at(column);
    }
    return m_vars->Text(record, column);
}

QStringList CVarPathTree::RecordTexts(int node) const
{
    const int record = Record(node);
    if (record < 0)
        return {};
    QStringList texts = m_vars->RecordTexts(record);
    const auto edited = m_edits.constFind(record);
    if (edited == m_edits.cend())
        return texts;
    // Starts at 1 because column 0 of the result stays the record's name, even when Text shows an
    // edit there.
    for (int column = 1; column < edited->size(); ++column) {
        if (edited->at(column).isNull())
            continue;
        // With 4 texts and an edit in column 6, the list grows to 7: columns 4 and 5 are filled
        // with empty texts and column 6 takes the edit.
        while (texts.size() <= column)
            texts << QString();
        texts[column] = edited->at(column);
    }
    return texts;
}

bool CVarPathTree::IsValid(int node) const
{
    const int record = Record(node);
    if (record < 0)
        return false;
    const auto edited = m_edits.constFind(record);
    if (edited == m_edits.cend())
        return m_vars->IsValid(record);
    // The load's own verdict no longer fits an edited record, so it is judged by the texts now
    // shown: column 2 must read as hexadecimal and column 3 as decimal. "1A0" with "4" passes; a
    // size of "0" passes only if the name holds the recursion marker.
    bool addrOk = false;
    bool sizeOk = false;
    Text(node, 2).trimmed().toUInt(&addrOk, 16);
    const quint32 size = Text(node, 3).trimmed().toUInt(&sizeOk, 10);
    return addrOk && sizeOk && (size > 0 || Name(node).contains(SymReader::RecursionMarker()));
}

bool CVarPathTree::SetText(int node, int column, const QString &text)
{
    const int record = Record(node);
    if (record < 0 || column < 0)
        return false;
    QStringList &edited = m_edits[record];
    // Columns before the edited one are padded with null texts, which Text and RecordTexts take as
    // not edited.
    while (edited.size() <= column)
        edited.append(QString());
    // An edit to an empty text is still an edit.
    edited[column] = text.isNull() ? QLatin1String("") : text;
    return true;
}

int CVarPathTree::Find(const QString &name)
{
    // Most names are of top-level variables: those are found without being taken apart.
    // (The arrow is searched as UTF-16 text: a Latin-1 one would be converted at each search.)
    const bool path = name.contains(QLatin1Char('.')) || QStringView(name).contains(QStringView(u"->"));
    const QStringList parts = path ? NameParts(name) : QStringList();
    int node = m_vars->FindTop(path ? parts.first() : name);
    for (int i = 1; i < parts.size() && node >= 0; ++i) {
        const QString &part = parts.at(i);
        const int count = part.isEmpty() ? 0 : ChildCount(node);
        int found = -1;
        for (int row = 0; row < count && found < 0; ++row) {
            const int child = Child(node, row);
            if (Text(child, 0) == part)
                found = child;
        }
        node = found;
    }
    // The walk compares column-0 texts of single parts, so the full name still has to agree: "a.b"
    // and "a->b" lead to the same node, but only one of them can be its name.
    if (node >= 0 && Name(node) == name)
        return node;
    // A member whose parent the tree never had hangs below a path step.
    const auto below = [this, &name](int step) {
        QVector<int> stack{step};
        while (!stack.isEmpty()) {
            const int current = stack.takeLast();
            if (current != step && Name(current) == name)
                return current;
            for (int row = ChildCount(current) - 1; row >= 0; --row)
                stack.append(Child(current, row));
        }
        return -1;
    };
    for (int step : m_vars->TopSteps()) {
        const int found = below(step);
        if (found >= 0)
            return found;
    }
    // The steps below the top level, those that building the members above made included.
    for (int i = 0; i < m_steps.size(); ++i) {
        const int found = below(m_steps.at(i));
        if (found >= 0)
            return found;
    }
    return -1;
}

int CVarPathTree::ChildByText(const QVector<int> &children, const QString &text) const
{
    if (text.isEmpty())
        return -1;
    for (int child : children) {
        if (Text(child, 0) == text)
            return child;
    }
    return -1;
}

// Makes all nodes below one top-level node in a single pass over its members in record order,
// collecting child lists per node, then copies these lists into m_children. It must run once per
// top-level node, since a second run would append the members again.
void CVarPathTree::Build(int top)
{
    const VarInfoList &vars = m_vars->Vars();
    const int base = m_tops + m_nodes.size();
    // The children of the top node (slot 0) and of each node made here (slot node - base + 1).
    QVector<QVector<int>> children(1);
    QVector<bool> byText(1, m_vars->IsShared(top));
    // With base 100, the top node has slot 0, node 100 slot 1 and node 101 slot 2. This holds
    // because add appends to m_nodes, children and byText together.
    const auto slot = [top, base](int node) { return node == top ? 0 : node - base + 1; };
    const auto add = [&](int parent, int record) {
        const int node = m_tops + m_nodes.size();
        QVector<int> &siblings = children[slot(parent)];
        m_nodes.append({record, parent, siblings.size(), 0, 0});
        // The append to children below may move the lists, so the siblings reference must not be
        // used after it.
        siblings.append(node);
        children.append(QVector<int>());
        byText.append(false);
        return node;
    };

    // The members in record order, and the node each was placed in (-1 for none).
    const QVector<int> members = m_vars->Members(top);
    QVector<int> placed(members.size(), -1);
    const auto placedNode = [&members, &placed](int record) {
        const auto at = std::lower_bound(members.cbegin(), members.cend(), record);
        return at != members.cend() && *at == record ? placed.at(int(at - members.cbegin())) : -1;
    };
    for (int index = 0; index < members.size(); ++index) {
        const int record = members.at(index);
        // The record the member belongs to: an element stands beside its array.
        int owner = record;
        // For "m.a[1]" the loop passes from the element to its array "m.a", and the step after it
        // gives "m", so the element lands beside "a". For "m.a[1].x", which is no element, the
        // owner is "m.a[1]" itself.
        while (vars.IsElement(owner))
            owner = vars.Parent(owner);
        owner = vars.Parent(owner);
        int parent = -1;
        if (owner >= 0) {
            parent = m_vars->Fills(top, owner) ? top : placedNode(owner);
            if (parent != top && parent < base)
                parent = -1;
        }
        int node = -1;
        if (parent >= 0) {
            // Only below a node filled by several records can the member exist already. If it
            // does, it is filled a second time, so its own members must be looked up by text as
            // well.
            if (byText.at(slot(parent))) {
                node = ChildByText(children.at(slot(parent)), vars.LastPart(record));
                if (node >= 0)
                    byText[slot(node)] = true;
            }
            if (node < 0)
                node = add(parent, -1);
        } else {
            // A member the records do not place: by its name's parts below the top node.
            const QStringList parts = NameParts(vars.Name(record));
            node = top;
            for (int i = 1; i < parts.size(); ++i) {
                const int found = ChildByText(children.at(slot(node)), parts.at(i));
                // A path step has no text and so is not found again: "a.b.c" and "a.b.d" without a
                // record for "a.b" each get a step of their own.
                node = found >= 0 ? found : add(node, -1);
            }
            // A name of one part leads nowhere below the top node; the member gets no node and its
            // entry in placed stays -1.
            if (node == top)
                continue;
        }
        // Replaces the record of a node found by text, so the last record wins. Nodes made on the
        // way down keep -1.
        Member(node).record = record;
        placed[index] = node;
    }

    // Every node is added with record -1, so which ones are path steps is known only after the
    // members are placed.
    for (int node = base; node < NodeCount(); ++node) {
        if (Member(node).record < 0)
            m_steps.append(node);
    }
    // The current size of m_children is where the next run begins. If it holds 10 entries and the
    // top node has 3 children, that node gets first 10 and count 3, and the next node's run starts
    // at 13.
    m_builtTops.insert(top, {m_children.size(), children.at(0).size()});
    m_children << children.at(0);
    for (int i = 1; i < children.size(); ++i) {
        const QVector<int> &list = children.at(i);
        Node &node = Member(base + i - 1);
        node.firstChild = m_children.size();
        node.childCount = list.size();
        m_children << list;
    }
}
