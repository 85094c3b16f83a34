#pragma once

#include <QList>
#include <QString>

class VarDef;

// Variables that a variable tab makes into records only when they are asked for: the
// firmware's variables of the model-file tab, hundreds of thousands of records of which a
// session watches a few. One source serves one variable set of the engine (from one reload to
// the next) and gives each variable one record for all of that time, with its member records
// as the tab's tree nests them (VarDef::children). The records it makes belong to the caller.
// The engine calls it under its own mutex, from the GUI thread and, through its name lookups,
// from the analysis thread; a source keeps no state that another thread changes.
class IVarSource
{
public:
    virtual ~IVarSource();

    // The record of that full name, made with the records of all its members when it is
    // asked for the first time; null when the tab has no valid variable of that name. New
    // records are appended to `made`, parents before their members.
    virtual VarDef *Take(const QString &name, QList<VarDef *> &made) = 0;
    // Appends every record of the tab to `all`, in the tab's order (parents before members);
    // those made now are appended to `made` too.
    virtual void TakeAll(QList<VarDef *> &all, QList<VarDef *> &made) = 0;
    // The name of the last variable of the tab at that address; "" when there is none.
    virtual QString NameAt(quint32 address) = 0;
    // Whether the other source makes its records from the same variables as this one (the same
    // load of the same file, the same edited texts), so that the records this one made stand for
    // the other's. False unless a source can tell.
    virtual bool SameVariables(const IVarSource &other) const;
    // Gives every record made so far what a record made now would have: its definition, no
    // display settings of a window, no samples, value or statistics, no resolved pointer. The
    // records stay where they are, with their members.
    virtual void RenewMade();
};
