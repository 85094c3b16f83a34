#pragma once

#include <QList>
#include <QSet>

class VarDef;

// Appends records to a list of records to read, each once, however many are already in it or
// come: a window's collection adds hundreds of names to a list of thousands.
class CPollListAdder
{
public:
    explicit CPollListAdder(QList<VarDef *> &list) : m_list(list)
    {
        m_in.reserve(list.size());
        for (const VarDef *var : qAsConst(list))
            m_in.insert(var);
    }

    bool Contains(const VarDef *var) const { return m_in.contains(var); }
    // False when the record was in the list already.
    bool Add(VarDef *var)
    {
        if (m_in.contains(var))
            return false;
        m_in.insert(var);
        m_list.append(var);
        return true;
    }

private:
    QList<VarDef *> &m_list;
    QSet<const VarDef *> m_in;
};
