#include "dwarfscanner.h"

#include "dwarfutil.h"
#include "elfimage.h"

#include <dwarf.h>

#include <QHash>
#include <QSet>

#include <algorithm>

CDwarfScanner::CDwarfScanner(const CElfImage &image)
    : m_image(image)
{
}

CDwarfScanner::~CDwarfScanner()
{
    if (m_dwarf)
        dwarf_end(m_dwarf);
}

bool CDwarfScanner::Scan(QString &detail)
{
    m_dwarf = dwarf_begin_elf(m_image.Handle(), DWARF_C_READ, nullptr);
    if (!m_dwarf) {
        detail = QString::fromUtf8(dwarf_errmsg(-1));
        return false;
    }
    Dwarf_CU *cu = nullptr;
    Dwarf_CU *next = nullptr;
    Dwarf_Half version = 0;
    uint8_t unitType = 0;
    Dwarf_Die unitDie;
    Dwarf_Die subDie;
    int status = 0;
    while ((status = dwarf_get_units(m_dwarf, cu, &next, &version, &unitType, &unitDie, &subDie)) == 0) {
        cu = next;
        const int tag = dwarf_tag(&unitDie);
        if (tag != DW_TAG_compile_unit && tag != DW_TAG_partial_unit)
            continue;
        Unit unit;
        unit.name = QString::fromUtf8(DwarfUtil::Name(&unitDie));
        unit.baseName = DwarfUtil::BaseName(DwarfUtil::Name(&unitDie));
        const int dot = unit.baseName.lastIndexOf(QLatin1Char('.'));
        unit.stem = dot > 0 ? unit.baseName.left(dot) : unit.baseName;
        m_units.append(unit);
        Walk(&unitDie, m_units.size() - 1, QString(), QString(), true);
    }
    if (status < 0) {
        detail = QString::fromUtf8(dwarf_errmsg(-1));
        return false;
    }
    Collect();
    return true;
}

void CDwarfScanner::Walk(Dwarf_Die *scope, int unit, const QString &prefix,
                         const QString &function, bool unitLevel)
{
    Dwarf_Die child;
    if (dwarf_child(scope, &child) != 0)
        return;
    do {
        quint64 address = 0;
        switch (dwarf_tag(&child)) {
        case DW_TAG_variable:
            if (!dwarf_hasattr(&child, DW_AT_declaration) && StaticAddress(&child, &address))
                m_candidates.append({child, unit, function.isEmpty() ? prefix : function + QStringLiteral("::"),
                                     address});
            break;
        case DW_TAG_subprogram: {
            const char *name = DwarfUtil::Name(&child);
            Walk(&child, unit, prefix, prefix + QString::fromUtf8(name ? name : "?"), false);
            break;
        }
        case DW_TAG_lexical_block:
        case DW_TAG_inlined_subroutine:
            Walk(&child, unit, prefix, function, false);
            break;
        case DW_TAG_namespace: {
            const char *name = DwarfUtil::Name(&child);
            Walk(&child, unit, name ? prefix + QString::fromUtf8(name) + QStringLiteral("::") : prefix,
                 function, unitLevel);
            break;
        }
        case DW_TAG_structure_type:
        case DW_TAG_union_type:
        case DW_TAG_class_type:
            if (unitLevel)
                m_types.AddDefinition(&child);
            break;
        case DW_TAG_enumeration_type:
            if (unitLevel) {
                m_types.AddDefinition(&child);
                const char *name = DwarfUtil::Name(&child);
                if (name && *name)
                    m_enumerations.append(child);
            }
            break;
        case DW_TAG_typedef:
            if (unitLevel)
                NoteTypedef(&child);
            break;
        default:
            break;
        }
    } while (dwarf_siblingof(&child, &child) == 0);
}

// A typedef of an anonymous enumeration names that enumeration.
void CDwarfScanner::NoteTypedef(Dwarf_Die *typedefDie)
{
    Dwarf_Die target;
    if (!DwarfUtil::TypeDie(typedefDie, &target))
        return;
    for (int depth = 0; depth < 8; ++depth) {
        const int tag = dwarf_tag(&target);
        if (tag == DW_TAG_enumeration_type) {
            const char *name = DwarfUtil::Name(&target);
            if (!name || !*name)
                m_enumerations.append(*typedefDie);
            return;
        }
        if ((tag != DW_TAG_const_type && tag != DW_TAG_volatile_type)
            || !DwarfUtil::TypeDie(&target, &target))
            return;
    }
}

bool CDwarfScanner::StaticAddress(Dwarf_Die *die, quint64 *address)
{
    Dwarf_Attribute attr;
    if (!dwarf_attr(die, DW_AT_location, &attr))
        return false;
    Dwarf_Op *ops = nullptr;
    size_t count = 0;
    // Location lists (variables in registers or on the stack) fail here.
    if (dwarf_getlocation(&attr, &ops, &count) != 0 || count == 0)
        return false;
    Dwarf_Addr value = 0;
    switch (ops[0].atom) {
    case DW_OP_addr:
        value = ops[0].number;
        break;
    case DW_OP_addrx:
    case DW_OP_GNU_addr_index: {
        Dwarf_Attribute indexed;
        if (dwarf_getlocation_attr(&attr, &ops[0], &indexed) != 0 || dwarf_formaddr(&indexed, &value) != 0)
            return false;
        break;
    }
    default:
        return false;
    }
    // Only a constant offset may follow; anything else (thread-local storage, a computed
    // value) is not a variable at a fixed address.
    for (size_t i = 1; i < count; ++i) {
        if (ops[i].atom != DW_OP_plus_uconst)
            return false;
        value += ops[i].number;
    }
    *address = value;
    return true;
}

// "file:line"; looked up in the unit's file table because DWARF 5 numbers the unit's
// own file 0, which older readers take for "no file".
QString CDwarfScanner::Declaration(Dwarf_Die *die)
{
    Dwarf_Word index = 0;
    int line = 0;
    Dwarf_Die unit;
    Dwarf_Files *files = nullptr;
    size_t count = 0;
    if (!DwarfUtil::Unsigned(die, DW_AT_decl_file, &index) || dwarf_decl_line(die, &line) != 0
        || !dwarf_diecu(die, &unit, nullptr, nullptr) || dwarf_getsrcfiles(&unit, &files, &count) != 0
        || index >= count)
        return QString();
    const char *file = dwarf_filesrc(files, index, nullptr, nullptr);
    return file ? QString::fromUtf8(file) + QLatin1Char(':') + QString::number(line) : QString();
}

void CDwarfScanner::Collect()
{
    for (Dwarf_Die &die : m_enumerations)
        m_types.Resolve(&die);

    QSet<QPair<QString, quint64>> seen;
    QVector<bool> external;
    for (Candidate &candidate : m_candidates) {
        const char *name = DwarfUtil::Name(&candidate.die);
        if (!name || !*name || DwarfUtil::Flag(&candidate.die, DW_AT_artificial))
            continue;
        // A linker that drops an unused variable leaves its debug entry behind with an
        // address outside every section.
        const QString section = m_image.SectionAt(candidate.address);
        if (section.isEmpty())
            continue;
        CTopVariable var;
        var.name = candidate.scope + QString::fromUtf8(name);
        var.address = candidate.address;
        if (seen.contains(qMakePair(var.name, var.address)))
            continue;
        seen.insert(qMakePair(var.name, var.address));
        const Unit &unit = m_units.at(candidate.unit);
        var.type = m_types.TypeOf(&candidate.die);
        var.unit = unit.name;
        var.location = unit.baseName + QLatin1Char('(') + section + QLatin1Char(')');
        var.source = Declaration(&candidate.die);
        m_variables.append(var);
        // Function-scope statics are static as well, though their scope is in the name.
        external.append(candidate.scope.isEmpty() && DwarfUtil::Flag(&candidate.die, DW_AT_external));
    }
    MakeNamesUnique(external);
    std::sort(m_variables.begin(), m_variables.end(), [](const CTopVariable &a, const CTopVariable &b) {
        const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
        if (byName != 0)
            return byName < 0;
        const int exact = a.name.compare(b.name);
        return exact != 0 ? exact < 0 : a.address < b.address;
    });
}

// Statics of the same name in several files would make one name stand for several
// variables: those statics get their file's name in front ("uart::s_count").
void CDwarfScanner::MakeNamesUnique(const QVector<bool> &external)
{
    QHash<QString, int> uses;
    for (const CTopVariable &var : qAsConst(m_variables))
        ++uses[var.name];
    QHash<QString, QString> stems;
    for (const Unit &unit : qAsConst(m_units))
        stems.insert(unit.name, unit.stem);
    for (int i = 0; i < m_variables.size(); ++i) {
        CTopVariable &var = m_variables[i];
        if (uses.value(var.name) > 1 && !external.at(i))
            var.name = stems.value(var.unit) + QStringLiteral("::") + var.name;
    }
}
