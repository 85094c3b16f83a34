/*
 * Makes VarDef records on demand from the nodes of a variable tree and remembers them by node, so
 * a second request gets the same pointer. Take finds one node by name and TakeAll walks the top
 * level; both go through Make, which builds the members too. With prototypes a record is a copy of
 * a definition parsed once, without them it is parsed anew. RenewMade needs prototypes as soon as
 * a record has been made.
 */
#include "modelvarsource.h"

#include "modelfilevars.h"
#include "vardef.h"
#include "vartreefunc.h"

#include <memory>

namespace {

// Makes index a place of the array, growing it by at least half its length at a time (a source
// makes its records one by one, in no order).
template <typename T>
void Reach(QVector<T> &array, int index)
{
    if (index < array.size())
        return;
    // With 100 places, index 100 gives max(101, 150) = 150 places and index 400 gives 401. New
    // places are 0 or null, which the callers read as "not made yet".
    array.resize(qMax(index + 1, array.size() + array.size() / 2));
}

} // namespace

CModelVarPrototypes::CModelVarPrototypes(QSharedPointer<const CModelFileVars> vars,
                                         const QHash<int, QStringList> &edits)
    : m_vars(std::move(vars)), m_edits(edits)
{
}

bool CModelVarPrototypes::IsFor(const QSharedPointer<const CModelFileVars> &vars,
                                const QHash<int, QStringList> &edits) const
{
    return m_vars == vars && m_edits == edits;
}

CModelVarSource::CModelVarSource(QSharedPointer<const CModelFileVars> vars,
                                 const QHash<int, QStringList> &edits,
                                 QSharedPointer<CModelVarPrototypes> prototypes)
    : m_tree(vars)
{
    m_tree.SetEdits(edits);
    // Prototypes of another load or other edits are dropped, and this source then parses its
    // records itself.
    if (prototypes && prototypes->IsFor(vars, edits))
        m_prototypes = std::move(prototypes);
}

VarDef *CModelVarSource::Take(const QString &name, QList<VarDef *> &made)
{
    const int node = m_tree.Find(name);
    if (node < 0)
        return nullptr;
    // A record below an invalid one is never collected.
    for (int up = m_tree.Parent(node); up >= 0; up = m_tree.Parent(up)) {
        if (!m_tree.IsValid(up))
            return nullptr;
    }
    return Make(node, made);
}

void CModelVarSource::TakeAll(QList<VarDef *> &all, QList<VarDef *> &made)
{
    // The lambda gets itself as an argument because its auto type cannot be named inside its own
    // body. A record is listed before its members.
    const auto append = [&all](VarDef *var, const auto &self) -> void {
        all << var;
        for (VarDef *child : qAsConst(var->children))
            self(child, self);
    };
    for (int top = 0; top < m_tree.TopCount(); ++top) {
        if (VarDef *var = Make(top, made))
            append(var, append);
    }
}

QString CModelVarSource::NameAt(quint32 address)
{
    const CModelFileVars &vars = m_tree.Vars();
    if (!m_addressesIndexed) {
        // The last record of an address wins, as in the engine's own index.
        for (int record = 0; record < vars.Vars().size(); ++record) {
            if (vars.IsValid(record))
                m_recordAt.insert(quint32(vars.Vars().Address(record)), record);
        }
        m_addressesIndexed = true;
    }
    // -1 stands for an unknown address, as 0 is a real record number.
    const int record = m_recordAt.value(address, -1);
    return record < 0 ? QString() : vars.Vars().Name(record);
}

bool CModelVarSource::SameVariables(const IVarSource &other) const
{
    // Only records copied from the load's prototypes are renewed as such copies.
    const auto *model = dynamic_cast<const CModelVarSource *>(&other);
    // Two sources without prototypes do not match either, since RenewMade would have nothing to
    // copy from.
    return model && m_prototypes && model->m_prototypes == m_prototypes
           && model->m_tree.SharedVars() == m_tree.SharedVars() && model->m_tree.Edits() == m_tree.Edits();
}

void CModelVarSource::RenewMade()
{
    for (int node = 0; node < m_made.size(); ++node) {
        VarDef *var = m_made.at(node);
        if (!var)
            continue;
        // The record is renewed in place, so the pointers in m_made stay as they are.
        if (const VarDefinition *prototype = Prototype(node))
            var->RenewAsCopyOf(*prototype);
    }
}

VarDef *CModelVarSource::Make(int node, QList<VarDef *> &made)
{
    // A record made earlier is not added to made again, which therefore gains just the new ones.
    if (node < m_made.size() && m_made.at(node))
        return m_made.at(node);
    VarDef *var = m_tree.IsValid(node) ? Create(node) : nullptr;
    if (!var)
        return nullptr;
    Reach(m_made, node);
    m_made[node] = var;
    made << var;
    for (int row = 0; row < m_tree.ChildCount(node); ++row) {
        // A member taken earlier by its own name is linked here as the same object. An invalid
        // member is left out with everything below it.
        if (VarDef *child = Make(m_tree.Child(node, row), made))
            var->children << child;
    }
    return var;
}

const VarDefinition *CModelVarSource::Prototype(int node)
{
    const int record = m_tree.Record(node);
    CModelVarPrototypes &prototypes = *m_prototypes;
    Reach(prototypes.m_slots, record);
    // A reference into m_slots: the array must not grow until the last use of slot below.
    int &slot = prototypes.m_slots[record];
    if (slot == 0) {
        if (const std::unique_ptr<VarDef> made{NewRecord(node)}) {
            prototypes.m_records.push_back(made->Definition());
            // The size after the push: the first definition gets 1 and is read back from
            // m_records[0], which leaves 0 free for "not tried".
            slot = int(prototypes.m_records.size());
        } else {
            slot = -1;
        }
    }
    return slot > 0 ? &prototypes.m_records[size_t(slot - 1)] : nullptr;
}

VarDef *CModelVarSource::NewRecord(int node) const
{
    const int record = m_tree.Record(node);
    // One edited text is enough to take the other path, as the model file's fields would miss the
    // edit.
    if (record >= 0 && !m_tree.IsEdited(record))
        return CreateVarFromRecord(m_tree.Vars(), record);
    return CreateVarFromTexts(m_tree.RecordTexts(node));
}

VarDef *CModelVarSource::Create(int node)
{
    if (!m_prototypes)
        return NewRecord(node);
    const VarDefinition *prototype = Prototype(node);
    return prototype ? new VarDef(*prototype) : nullptr;
}
