#pragma once

#include "ctypenode.h"
#include "enumhandle.h"

#include <elfutils/libdw.h>

#include <QHash>
#include <QString>

#include <deque>

// Turns DWARF type entries into CType nodes, once per entry, and collects the
// enumerations it meets. Nodes live as long as the table.
class CTypeTable
{
public:
    // Remembers a complete named structure, union or enumeration, so that a
    // declaration-only use of the same name in another unit can be completed.
    void AddDefinition(Dwarf_Die *die);

    // The type of a variable or member entry (its DW_AT_type); void when it has none.
    const CType *TypeOf(Dwarf_Die *die);
    // The type that a type entry describes; `typedefName` names an anonymous structure,
    // union or enumeration reached through a typedef.
    const CType *Resolve(Dwarf_Die *typeDie, const QString &typedefName = QString());

    // The enumerations met so far, keyed by the C type text of their type.
    const QHash<QString, EnumHandle::ValueTable> &Enumerations() const { return m_enums; }

private:
    const CType *Build(Dwarf_Die *die, const QString &typedefName);
    const CType *BuildBase(Dwarf_Die *die);
    const CType *BuildRecord(Dwarf_Die *die, const QString &typedefName);
    const CType *BuildEnum(Dwarf_Die *die, const QString &typedefName);
    const CType *BuildPointer(Dwarf_Die *die, const QString &prefix);
    const CType *BuildArray(Dwarf_Die *die);
    void AddMember(CType *record, Dwarf_Die *member);
    const CType *Complete(Dwarf_Die *declaration);
    CType *NewType(CType::Kind kind, const QString &text, quint64 size = 0);
    const CType *Named(CType::Kind kind, const QString &text);
    QString UnitName(Dwarf_Die *die);
    QString TagText(Dwarf_Die *die, const QString &typedefName);
    QString UniqueEnumKey(const QString &key, const EnumHandle::ValueTable &values, Dwarf_Die *die);

    std::deque<CType> m_nodes;
    QHash<const void *, const CType *> m_byDie;
    QHash<QString, Dwarf_Die> m_definitions;
    QHash<QString, const CType *> m_named;
    QHash<QString, EnumHandle::ValueTable> m_enums;
    int m_depth = 0;
};
