#pragma once

#include <QList>
#include <QSet>

class VarDef;

// The entries of a list of records to read, as a set, while the main window collects every
// window's records into it: each window then looks up its own names, not the whole list again.
// The list only grows while the scope lives; entries appended directly are taken into the set at
// the next look. One thread.
class CPollListScope
{
public:
    explicit CPollListScope(QList<VarDef *> &list) : m_list(list), m_outer(t_current) { t_current = this; }
    ~CPollListScope() { t_current = m_outer; }
    CPollListScope(const CPollListScope &) = delete;
    CPollListScope &operator=(const CPollListScope &) = delete;

    // The scope of that list on this thread; null when none.
    static CPollListScope *For(const QList<VarDef *> &list)
    {
        for (CPollListScope *scope = t_current; scope; scope = scope->m_outer) {
            if (&scope->m_list == &list)
                return scope;
        }
        return nullptr;
    }
    // The set of the list's entries as they are now.
    QSet<const VarDef *> &Entries()
    {
        if (m_list.size() < m_synced) {
            m_entries.clear();
            m_synced = 0;
        }
        for (; m_synced < m_list.size(); ++m_synced)
            m_entries.insert(m_list.at(m_synced));
        return m_entries;
    }

private:
    QList<VarDef *> &m_list;
    CPollListScope *m_outer;
    QSet<const VarDef *> m_entries;
    int m_synced = 0;
    static inline thread_local CPollListScope *t_current = nullptr;
};

// Appends records to a list of records to read, each once, however many are already in it or
// come: a window's collection adds hundreds of names to a list of thousands. Within a scope of
// the list (CPollListScope) the scope's set serves; otherwise one is made of the list.
class CPollListAdder
{
public:
    explicit CPollListAdder(QList<VarDef *> &list) : m_list(list), m_scope(CPollListScope::For(list))
    {
        if (m_scope) {
            m_in = &m_scope->Entries();
            return;
        }
        m_own.reserve(list.size());
        for (const VarDef *var : qAsConst(list))
            m_own.insert(var);
        m_in = &m_own;
    }

    bool Contains(const VarDef *var) const { return m_in->contains(var); }
    // False when the record was in the list already.
    bool Add(VarDef *var)
    {
        if (m_in->contains(var))
            return false;
        m_list.append(var);
        if (m_scope)
            m_scope->Entries();
        else
            m_own.insert(var);
        return true;
    }

private:
    QList<VarDef *> &m_list;
    CPollListScope *m_scope;
    QSet<const VarDef *> m_own;
    QSet<const VarDef *> *m_in = nullptr;
};
