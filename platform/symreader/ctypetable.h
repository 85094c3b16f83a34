#pragma once

#include "ctypenode.h"
#include "enumhandle.h"
#include "flathash.h"

#include <elfutils/libdw.h>

#include <QByteArray>
#include <QHash>
#include <QLatin1String>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVarLengthArray>
#include <QVector>

#include <deque>

class CDieAttributes;

// Turns DWARF type entries into CType nodes, once per entry, and collects the
// enumerations it meets. Nodes live as long as the table.
//
// Every unit that includes a header has its own entries for the header's types, so one
// structure is met once per unit. A structure, union, enumeration, pointer or array that
// is the same as one met before (same text and size, and members of the same names, places
// and types) gets that node: the nodes of a header's types are made once, and only the
// entries are read again per unit. Texts (names, member names, type texts) are kept once.
class CTypeTable
{
public:
    // The name of a complete named structure, union or enumeration entry; null for a
    // declaration or an anonymous one. Reads the entry only, from any thread.
    static const char *DefinitionName(Dwarf_Die *die);
    // Remembers a complete named structure, union or enumeration (the first one of a tag and
    // name counts), so that a declaration-only use of the same name in another unit can be
    // completed.
    void AddDefinition(int tag, const char *name, const Dwarf_Die &die);

    // The type of a variable or member entry (its DW_AT_type); void when it has none.
    const CType *TypeOf(CDieAttributes &entry);
    // The type that a type entry describes; `typedefName` names an anonymous structure,
    // union or enumeration reached through a typedef.
    const CType *Resolve(Dwarf_Die *typeDie, const QString &typedefName = QString());

    // Forgets which entry gave which node (the nodes stay): a later entry of a type met
    // before is read again and finds the same node. Not while a type is being resolved.
    void ForgetEntries();

    // The text of a string of the debug information, kept once.
    QString Text(const char *utf8);

    // The names of the members, each text once; CMember::nameId counts into it.
    const QVector<QString> &MemberNames() const { return m_memberNames; }
    // Nodes made so far; CType::index counts below it.
    int TypeCount() const { return int(m_nodes.size()); }

    // Forgets everything that points into the debug information (entries and strings of
    // the file); the nodes and the member names stay. No other call may follow but
    // Enumerations(), MemberNames() and TypeCount().
    void ReleaseDwarf();

    // The enumerations met so far, keyed by the C type text of their type.
    const QHash<QString, EnumHandle::ValueTable> &Enumerations() const { return m_enums; }

private:
    using MemberList = QVarLengthArray<CMember, 32>;

    const CType *Build(Dwarf_Die *die, const QString &typedefName);
    const CType *BuildBase(CDieAttributes &attributes);
    const CType *BuildRecord(Dwarf_Die *die, CDieAttributes &attributes, const QString &typedefName);
    const CType *BuildEnum(Dwarf_Die *die, CDieAttributes &attributes, const QString &typedefName);
    const CType *BuildPointer(Dwarf_Die *die, CDieAttributes &attributes, const QString &prefix);
    const CType *BuildArray(Dwarf_Die *die, CDieAttributes &attributes);
    void AddMember(MemberList &members, const CType *record, Dwarf_Die *member);
    const CType *SameRecord(Dwarf_Die *die, const CType *candidate);
    void Remember(const void *die, const CType *type);
    const CType *Complete(Dwarf_Die *declaration, CDieAttributes &attributes);
    CType *NewType(CType::Kind kind, const QString &text, quint64 size = 0);
    const CType *Named(CType::Kind kind, const QString &text);
    const QString &Intern(const QString &text);
    quint32 MemberNameId(const char *utf8);
    QString UnitName(Dwarf_Die *die);
    QString TagText(Dwarf_Die *die, CDieAttributes &attributes, const QString &typedefName);
    struct EnumValue
    {
        qint64 value;
        QString name;
    };
    using EnumValues = QVarLengthArray<EnumValue, 32>;
    QString UniqueEnumKey(const QString &key, const EnumValues &values, Dwarf_Die *die);

    // What makes a structure or union the same as one met before, apart from its members:
    // tag, name (or the name of the typedef of an anonymous one) and size.
    struct RecordKey
    {
        int tag;
        bool named;
        QString name;
        quint64 size;
        bool operator==(const RecordKey &other) const
        {
            return tag == other.tag && named == other.named && size == other.size && name == other.name;
        }
    };
    friend uint qHash(const RecordKey &key, uint seed)
    {
        return qHash(key.name, seed) ^ uint(key.tag) ^ uint(key.size) ^ (key.named ? 0x9e3779b9u : 0u);
    }

    std::deque<CType> m_nodes;
    CFlatHash<const void *, const CType *> m_byDie;
    // While a structure is compared with one met before (SameRecord), its entry stands for
    // that one; the entries resolved meanwhile are noted so that a difference takes them back.
    QVector<const void *> m_assumed;
    int m_comparing = 0;
    QHash<RecordKey, const CType *> m_records;
    QHash<QPair<QString, quint64>, const CType *> m_enumTypes;
    QHash<QPair<const CType *, quint64>, const CType *> m_pointers[2];   // by target and size
    QHash<QByteArray, const CType *> m_arrays;                           // by element and bounds
    // (tag, name) of a definition; the name points into the debug information.
    QHash<QPair<int, QLatin1String>, Dwarf_Die> m_definitions;
    QHash<QLatin1String, QString> m_strings;   // keys point into the debug information
    QHash<QLatin1String, quint32> m_memberNameIds;   // the same
    QVector<QString> m_memberNames;
    QSet<QString> m_texts;
    QHash<quint64, QString> m_sizeTexts;
    QHash<QString, const CType *> m_named;
    QHash<QString, EnumHandle::ValueTable> m_enums;
    int m_depth = 0;
};
