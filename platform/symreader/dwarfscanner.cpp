#include "dwarfscanner.h"

#include "dwarfutil.h"
#include "elfimage.h"

#include <dwarf.h>

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// QString::compare(..., Qt::CaseInsensitive) folds every character through the Unicode
// tables. Names are nearly always ASCII, compared here directly; from the first other
// character on, Qt compares the rest (its comparison goes character by character, so the
// result is the same).
int CompareCaseInsensitive(const QString &a, const QString &b)
{
    const int common = qMin(a.size(), b.size());
    const QChar *pa = a.constData();
    const QChar *pb = b.constData();
    for (int i = 0; i < common; ++i) {
        ushort ca = pa[i].unicode();
        ushort cb = pb[i].unicode();
        if (ca >= 0x80 || cb >= 0x80)
            return QStringView(pa + i, a.size() - i).compare(QStringView(pb + i, b.size() - i), Qt::CaseInsensitive);
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool ByName(const CTopVariable &a, const CTopVariable &b)
{
    const int byName = CompareCaseInsensitive(a.name, b.name);
    if (byName != 0)
        return byName < 0;
    const int exact = a.name.compare(b.name);
    return exact != 0 ? exact < 0 : a.address < b.address;
}

// The first eight characters of an ASCII name in lower case, one byte each, the first one
// highest: keys in their order are names in the order of ByName, up to names that share
// those eight characters. False for a name with another character among them.
bool NameKey(const QString &name, quint64 *key)
{
    quint64 packed = 0;
    const int count = qMin(name.size(), 8);
    const QChar *chars = name.constData();
    for (int i = 0; i < count; ++i) {
        ushort c = chars[i].unicode();
        if (c >= 0x80)
            return false;
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        packed |= quint64(c) << (56 - 8 * i);
    }
    *key = packed;
    return true;
}

// Sorts by ByName. Most comparisons are decided by the keys of the names, in an array of
// their own; the variables then move once each to their places.
void SortByName(CBulkVector<CTopVariable> &variables)
{
    struct Keyed
    {
        quint64 key;
        int index;
    };
    const int count = int(variables.size());
    CBulkVector<Keyed> order(size_t(count), Keyed{0, 0});
    for (int i = 0; i < count; ++i) {
        order[size_t(i)].index = i;
        if (!NameKey(variables[size_t(i)].name, &order[size_t(i)].key)) {
            std::sort(variables.begin(), variables.end(), ByName);
            return;
        }
    }
    const CTopVariable *data = variables.data();
    std::sort(order.begin(), order.end(), [data](const Keyed &a, const Keyed &b) {
        return a.key != b.key ? a.key < b.key : ByName(data[a.index], data[b.index]);
    });
    // Each cycle of the permutation in turn: the place i takes the variable order[i] names.
    CTopVariable *out = variables.data();
    for (int start = 0; start < count; ++start) {
        if (order[size_t(start)].index < 0)
            continue;
        CTopVariable first = std::move(out[start]);
        int at = start;
        for (;;) {
            const int from = order[size_t(at)].index;
            order[size_t(at)].index = -1;
            if (from == start) {
                out[at] = std::move(first);
                break;
            }
            out[at] = std::move(out[from]);
            at = from;
        }
    }
}

} // namespace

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
        unit.die = unitDie;
        const char *unitName = DwarfUtil::Name(&unitDie);
        unit.name = QString::fromUtf8(unitName);
        unit.baseName = DwarfUtil::BaseName(unitName);
        const int dot = unit.baseName.lastIndexOf(QLatin1Char('.'));
        unit.stem = dot > 0 ? unit.baseName.left(dot) : unit.baseName;
        Dwarf_Die ignored;
        dwarf_diecu(&unitDie, &ignored, &unit.addressSize, nullptr);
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

void CDwarfScanner::ReleaseDwarf()
{
    m_types.ReleaseDwarf();
    m_candidates = {};
    m_scopes = {};
    m_scopeIndex = {};
    m_enumerations = {};
    m_locations = {};
    for (Unit &unit : m_units)
        unit.files = {};
    if (m_dwarf)
        dwarf_end(m_dwarf);
    m_dwarf = nullptr;
}

// Depth first, each entry before its children, with a stack of its own. A damaged file may
// nest entries many thousands deep: at kMaxScopeDepth the rest of the unit is left out.
// (Giving up there, instead of stepping over the deep entries, also spares libdw's search
// for the entry behind each of them, which reads all entries below it.)
void CDwarfScanner::Walk(Dwarf_Die *scope, int unit, const QString &prefix,
                         const QString &function, bool unitLevel)
{
    struct Level
    {
        Dwarf_Die die;         // the entry of this level being read
        QString prefix;
        QString function;
        bool unitLevel;
        bool read;             // the entry was read; next comes its sibling
    };
    QVector<Level> levels;
    Dwarf_Die first;
    if (dwarf_child(scope, &first) != 0)
        return;
    levels.append({first, prefix, function, unitLevel, false});
    while (!levels.isEmpty()) {
        if (levels.last().read) {
            // Siblings only ever lie behind an entry; one that points back would loop.
            Dwarf_Die &current = levels.last().die;
            Dwarf_Die sibling;
            if (dwarf_siblingof(&current, &sibling) == 0 && dwarf_dieoffset(&sibling) > dwarf_dieoffset(&current)) {
                current = sibling;
                levels.last().read = false;
            } else {
                levels.removeLast();
            }
            continue;
        }
        levels.last().read = true;
        Dwarf_Die child = levels.last().die;
        const QString scopePrefix = levels.last().prefix;
        const QString scopeFunction = levels.last().function;
        const bool atUnitLevel = levels.last().unitLevel;

        auto enter = [this, &levels, &child](const QString &innerPrefix, const QString &innerFunction,
                                             bool innerUnitLevel) {
            Dwarf_Die inner;
            if (dwarf_child(&child, &inner) != 0)
                return;
            if (levels.size() >= kMaxScopeDepth) {
                m_skippedDeepScopes = true;
                levels.clear();
                return;
            }
            levels.append({inner, innerPrefix, innerFunction, innerUnitLevel, false});
        };
        quint64 address = 0;
        switch (dwarf_tag(&child)) {
        case DW_TAG_variable: {
            CDieAttributes variable(&child);
            if (!variable.Has(CDieAttributes::AtDeclaration) && StaticAddress(variable, m_units.at(unit), &address))
                m_candidates.push_back(
                    {child.addr, address, unit,
                     ScopeIndex(scopeFunction.isEmpty() ? scopePrefix : scopeFunction + QStringLiteral("::"))});
            break;
        }
        case DW_TAG_subprogram: {
            const char *name = DwarfUtil::Name(&child);
            enter(scopePrefix, scopePrefix + QString::fromUtf8(name ? name : "?"), false);
            break;
        }
        case DW_TAG_lexical_block:
        case DW_TAG_inlined_subroutine:
            enter(scopePrefix, scopeFunction, false);
            break;
        case DW_TAG_namespace: {
            const char *name = DwarfUtil::Name(&child);
            enter(name ? scopePrefix + QString::fromUtf8(name) + QStringLiteral("::") : scopePrefix, scopeFunction,
                  atUnitLevel);
            break;
        }
        case DW_TAG_structure_type:
        case DW_TAG_union_type:
        case DW_TAG_class_type:
            if (atUnitLevel)
                m_types.AddDefinition(&child);
            break;
        case DW_TAG_enumeration_type:
            if (atUnitLevel) {
                m_types.AddDefinition(&child);
                const char *name = DwarfUtil::Name(&child);
                if (name && *name)
                    m_enumerations.append(child);
            }
            break;
        case DW_TAG_typedef:
            if (atUnitLevel)
                NoteTypedef(&child);
            break;
        default:
            break;
        }
    }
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

bool CDwarfScanner::StaticAddress(CDieAttributes &variable, const Unit &unit, quint64 *address) const
{
    Dwarf_Attribute *attr = variable.Own(CDieAttributes::AtLocation);
    Dwarf_Block block;
    // Location lists (variables in registers or on the stack) are no blocks.
    if (!attr || dwarf_formblock(attr, &block) != 0 || block.length == 0)
        return false;
    const quint8 op = block.data[0];
    // The usual expression, DW_OP_addr and the address, read here: libdw keeps every
    // expression it decodes until the end, once per variable.
    if (op == DW_OP_addr && (unit.addressSize == 4 || unit.addressSize == 8)
        && block.length == Dwarf_Word(1 + unit.addressSize)) {
        quint64 value = 0;
        for (int i = 0; i < unit.addressSize; ++i) {
            const int index = m_image.IsBigEndian() ? 1 + i : unit.addressSize - i;
            value = (value << 8) | block.data[index];
        }
        *address = value;
        return true;
    }
    if (op != DW_OP_addr && op != DW_OP_addrx && op != DW_OP_GNU_addr_index)
        return false;

    Dwarf_Op *ops = nullptr;
    size_t count = 0;
    if (dwarf_getlocation(attr, &ops, &count) != 0 || count == 0)
        return false;
    Dwarf_Addr value = 0;
    switch (ops[0].atom) {
    case DW_OP_addr:
        value = ops[0].number;
        break;
    case DW_OP_addrx:
    case DW_OP_GNU_addr_index: {
        Dwarf_Attribute indexed;
        if (dwarf_getlocation_attr(attr, &ops[0], &indexed) != 0 || dwarf_formaddr(&indexed, &value) != 0)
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

// Looked up in the unit's file table because DWARF 5 numbers the unit's own file 0, which
// older readers take for "no file". The records make the text "file:line" when they are read.
bool CDwarfScanner::Declaration(CDieAttributes &variable, Unit &unit, QString *file, int *line)
{
    Dwarf_Word index = 0;
    Dwarf_Word number = 0;
    if (!variable.Unsigned(CDieAttributes::AtDeclFile, &index) || !variable.Unsigned(CDieAttributes::AtDeclLine, &number)
        || number > Dwarf_Word(std::numeric_limits<int>::max()))
        return false;
    if (!unit.filesRead) {
        unit.filesRead = true;
        Dwarf_Files *files = nullptr;
        size_t count = 0;
        if (dwarf_getsrcfiles(&unit.die, &files, &count) == 0) {
            unit.files.resize(int(qMin<size_t>(count, size_t(std::numeric_limits<int>::max()))));
            for (int i = 0; i < unit.files.size(); ++i) {
                const char *file = dwarf_filesrc(files, size_t(i), nullptr, nullptr);
                if (file)
                    unit.files[i] = QString::fromUtf8(file);
            }
        }
    }
    if (index >= Dwarf_Word(unit.files.size()) || unit.files.at(int(index)).isNull())
        return false;
    *file = unit.files.at(int(index));
    *line = int(number);
    return true;
}

int CDwarfScanner::ScopeIndex(const QString &scope)
{
    if (scope.isEmpty())
        return 0;
    auto it = m_scopeIndex.find(scope);
    if (it == m_scopeIndex.end()) {
        if (m_scopes.isEmpty())
            m_scopes.append(QString());
        it = m_scopeIndex.insert(scope, m_scopes.size());
        m_scopes.append(scope);
    }
    return *it;
}

// "main.c(.bss)", one text for all variables of a unit in one section.
const QString &CDwarfScanner::Location(int unit, int section)
{
    const quint64 key = (quint64(quint32(unit)) << 32) | quint32(section);
    auto it = m_locations.find(key);
    if (it == m_locations.end())
        it = m_locations.insert(key, m_units.at(unit).baseName + QLatin1Char('(') + m_image.SectionName(section)
                                         + QLatin1Char(')'));
    return *it;
}

void CDwarfScanner::Collect()
{
    for (Dwarf_Die &die : m_enumerations)
        m_types.Resolve(&die);

    // A variable described twice (the same name at the same address) is taken once. The
    // variables found at one address are chained from the last one; the table holds its
    // number, and the address is read from the variable itself.
    const int candidates = int(qMin<size_t>(m_candidates.size(), size_t(std::numeric_limits<int>::max() / 4)));
    int tableSize = 64;
    while (tableSize < 2 * candidates)
        tableSize *= 2;
    const quint64 mask = quint64(tableSize - 1);
    CBulkVector<int> lastAt(size_t(tableSize), -1);
    CBulkVector<int> previousAt;      // variable -> the one found before it at its address
    previousAt.reserve(size_t(candidates));
    m_variables.reserve(size_t(candidates));
    int unitOfTypes = -1;
    for (const Candidate &candidate : m_candidates) {
        // A unit's type entries are met from that unit, nearly always: the entries of the units
        // before are forgotten (their nodes stay), which keeps the table of entries small; a
        // definition of another unit that completes a declaration is read again and finds its
        // node.
        if (candidate.unit != unitOfTypes) {
            m_types.ForgetEntries();
            unitOfTypes = candidate.unit;
        }
        Unit &unit = m_units[candidate.unit];
        Dwarf_Die die = unit.die;
        die.addr = candidate.die;
        die.abbrev = nullptr;   // read again from the entry
        CDieAttributes variable(&die);
        const char *name = variable.Name();
        if (!name || !*name || variable.Flag(CDieAttributes::AtArtificial))
            continue;
        // A linker that drops an unused variable leaves its debug entry behind with an
        // address outside every section.
        const int section = m_image.SectionIndexAt(candidate.address);
        if (section < 0)
            continue;
        CTopVariable var;
        var.name = m_scopes.value(candidate.scope) + QString::fromUtf8(name);
        var.address = candidate.address;
        quint64 slot = (var.address * 0x9E3779B97F4A7C15ull >> 32) & mask;
        while (lastAt[slot] >= 0 && m_variables[size_t(lastAt[slot])].address != var.address)
            slot = (slot + 1) & mask;
        const int before = lastAt[slot];
        int same = before;
        while (same >= 0 && m_variables[size_t(same)].name != var.name)
            same = previousAt[size_t(same)];
        if (same >= 0)
            continue;
        var.type = m_types.TypeOf(variable);
        var.unit = unit.name;
        var.location = Location(candidate.unit, section);
        Declaration(variable, unit, &var.sourceFile, &var.sourceLine);
        var.unitIndex = candidate.unit;
        // Function-scope statics are static as well, though their scope is in the name.
        var.external = candidate.scope == 0 && variable.Flag(CDieAttributes::AtExternal);
        previousAt.push_back(before);
        lastAt[slot] = int(m_variables.size());
        m_variables.push_back(std::move(var));
    }
    SortByName(m_variables);
    if (MakeNamesUnique())
        SortByName(m_variables);
}

// Statics of the same name in several files would make one name stand for several
// variables: those statics get their file's name in front ("uart::s_count"). The
// variables are sorted by name, so the variables of one name stand together.
bool CDwarfScanner::MakeNamesUnique()
{
    bool renamed = false;
    const size_t count = m_variables.size();
    for (size_t first = 0; first < count;) {
        size_t end = first + 1;
        while (end < count && m_variables[end].name == m_variables[first].name)
            ++end;
        for (size_t i = first; end - first > 1 && i < end; ++i) {
            CTopVariable &var = m_variables[i];
            if (!var.external) {
                var.name = m_units.at(var.unitIndex).stem + QStringLiteral("::") + var.name;
                renamed = true;
            }
        }
        first = end;
    }
    return renamed;
}
