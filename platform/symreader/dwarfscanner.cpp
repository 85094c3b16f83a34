#include "dwarfscanner.h"

#include "dwarfutil.h"
#include "elfimage.h"
#include "sidebyside.h"

#include <dwarf.h>

#include <QHash>
#include <QStringView>
#include <QThread>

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

// The first sixteen characters of an ASCII name in lower case, one byte each, the first one
// highest, eight in each word: keys in their order are names in the order of ByName, up to
// names that share those sixteen characters. Eight were too few: a firmware's names often
// share a module's prefix ("g_motor_"), and every comparison inside such a group fell back
// to the names themselves. False for a name with another character among them.
struct NameKey
{
    quint64 high = 0;
    quint64 low = 0;

    bool Set(const QString &name)
    {
        const int count = qMin(name.size(), 16);
        const QChar *chars = name.constData();
        for (int i = 0; i < count; ++i) {
            ushort c = chars[i].unicode();
            if (c >= 0x80)
                return false;
            if (c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
            (i < 8 ? high : low) |= quint64(c) << (56 - 8 * (i % 8));
        }
        return true;
    }
    bool operator!=(const NameKey &other) const { return high != other.high || low != other.low; }
    bool operator<(const NameKey &other) const
    {
        return high != other.high ? high < other.high : low < other.low;
    }
};

// Sorts by ByName. Most comparisons are decided by the keys of the names, in an array of
// their own; the variables then move once each to their places.
void SortByName(CBulkVector<CTopVariable> &variables)
{
    struct Keyed
    {
        NameKey key;
        int index;
    };
    const int count = int(variables.size());
    CBulkVector<Keyed> order(size_t(count), Keyed{NameKey(), 0});
    for (int i = 0; i < count; ++i) {
        order[size_t(i)].index = i;
        if (!order[size_t(i)].key.Set(variables[size_t(i)].name)) {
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

// A typedef of an anonymous enumeration names that enumeration.
bool NamesAnonymousEnum(Dwarf_Die *typedefDie)
{
    Dwarf_Die target;
    if (!DwarfUtil::TypeDie(typedefDie, &target))
        return false;
    for (int depth = 0; depth < 8; ++depth) {
        const int tag = dwarf_tag(&target);
        if (tag == DW_TAG_enumeration_type) {
            const char *name = DwarfUtil::Name(&target);
            return !name || !*name;
        }
        if ((tag != DW_TAG_const_type && tag != DW_TAG_volatile_type)
            || !DwarfUtil::TypeDie(&target, &target))
            return false;
    }
    return false;
}

// The file table of a unit, read when a variable first needs it.
struct FileTable
{
    bool read = false;
    QVector<QString> files;
};

// The file and line of a declaration; false when unknown. Looked up in the unit's file table
// because DWARF 5 numbers the unit's own file 0, which older readers take for "no file". The
// records make the text "file:line" when they are read.
bool Declaration(CDieAttributes &variable, Dwarf_Die *unitDie, FileTable &table, QString *file, int *line)
{
    Dwarf_Word index = 0;
    Dwarf_Word number = 0;
    if (!variable.Unsigned(CDieAttributes::AtDeclFile, &index) || !variable.Unsigned(CDieAttributes::AtDeclLine, &number)
        || number > Dwarf_Word(std::numeric_limits<int>::max()))
        return false;
    if (!table.read) {
        table.read = true;
        Dwarf_Files *files = nullptr;
        size_t count = 0;
        if (dwarf_getsrcfiles(unitDie, &files, &count) == 0) {
            table.files.resize(int(qMin<size_t>(count, size_t(std::numeric_limits<int>::max()))));
            for (int i = 0; i < table.files.size(); ++i) {
                const char *name = dwarf_filesrc(files, size_t(i), nullptr, nullptr);
                if (name)
                    table.files[i] = QString::fromUtf8(name);
            }
        }
    }
    if (index >= Dwarf_Word(table.files.size()) || table.files.at(int(index)).isNull())
        return false;
    *file = table.files.at(int(index));
    *line = int(number);
    return true;
}

} // namespace

CDwarfScanner::CDwarfScanner(const CElfImage &image)
    : m_image(image)
{
}

CDwarfScanner::~CDwarfScanner()
{
    ReleaseDwarf();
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
    }
    if (status < 0) {
        detail = QString::fromUtf8(dwarf_errmsg(-1));
        return false;
    }
    std::vector<WalkStore> stores;
    std::vector<UnitScan> scans(size_t(m_units.size()));
    WalkUnits(stores, scans);
    Collect(stores, scans);
    return true;
}

void CDwarfScanner::ReleaseDwarf()
{
    m_types.ReleaseDwarf();
    for (Dwarf *dwarf : m_workerDwarfs)
        dwarf_end(dwarf);
    m_workerDwarfs.clear();
    if (m_dwarf)
        dwarf_end(m_dwarf);
    m_dwarf = nullptr;
}

void CDwarfScanner::WalkUnits(std::vector<WalkStore> &stores, std::vector<UnitScan> &scans)
{
    const int units = m_units.size();
    // A thread and a handle of its own cost about what the walk of a few hundred KiB of entries
    // does: a small file is walked by the calling thread alone.
    const qint64 entryBytes = units > 0 ? qint64(dwarf_dieoffset(&m_units.last().die)) : 0;
    const int workers = entryBytes < qint64(units) * kMinUnitBytesForWalkers
                            ? 1
                            : int(qMin<qint64>(qMin(units, qBound(1, QThread::idealThreadCount(), kMaxWalkers)),
                                               1 + entryBytes / kEntryBytesPerWalker));
    // Opened here, one after the other: opening reads the ELF file's section table.
    while (int(m_workerDwarfs.size()) + 1 < workers) {
        Dwarf *dwarf = dwarf_begin_elf(m_image.Handle(), DWARF_C_READ, nullptr);
        if (!dwarf)
            break;
        m_workerDwarfs.push_back(dwarf);
    }
    stores.resize(m_workerDwarfs.size() + 1);
    // The calling thread's finds may lie in its heap, which the parse has made room in.
    stores.front().variables.UseHeap();
    stores.front().definitions.UseHeap();
    stores.front().enumerations.UseHeap();
    RunSideBySide(int(m_workerDwarfs.size()) + 1, units, [this, &stores, &scans](int worker, int unit) {
        Dwarf_Die unitDie = m_units.at(unit).die;
        if (worker > 0 && !dwarf_offdie(m_workerDwarfs[size_t(worker - 1)], dwarf_dieoffset(&unitDie), &unitDie))
            return;
        scans[size_t(unit)].store = worker;
        Walk(&unitDie, unit, stores[size_t(worker)], scans[size_t(unit)]);
        scans[size_t(unit)].walked = true;
    });
    // A unit another handle could not find is walked here.
    for (int unit = 0; unit < units; ++unit) {
        UnitScan &scan = scans[size_t(unit)];
        if (!scan.walked) {
            scan = UnitScan();
            Dwarf_Die unitDie = m_units.at(unit).die;
            Walk(&unitDie, unit, stores.front(), scan);
        }
        m_skippedDeepScopes = m_skippedDeepScopes || scan.skippedDeepScopes;
    }
}

// Depth first, each entry before its children, with a stack of its own. A damaged file may
// nest entries many thousands deep: at kMaxScopeDepth the rest of the unit is left out.
// (Giving up there, instead of stepping over the deep entries, also spares libdw's search
// for the entry behind each of them, which reads all entries below it.)
// Reads the unit through the handle of unitDie only, and writes nothing but `store` and `out`.
void CDwarfScanner::Walk(Dwarf_Die *unitDie, int unit, WalkStore &store, UnitScan &out) const
{
    struct Level
    {
        Dwarf_Die die;         // the entry of this level being read
        QString prefix;
        QString function;
        bool unitLevel;
        bool read;             // the entry was read; next comes its sibling
    };
    // The unit's runs end where the store ends when the walk is done.
    struct Runs
    {
        WalkStore &store;
        UnitScan &out;
        Runs(WalkStore &walkStore, UnitScan &scan) : store(walkStore), out(scan)
        {
            out.variables.begin = store.variables.size();
            out.definitions.begin = store.definitions.size();
            out.enumerations.begin = store.enumerations.size();
        }
        ~Runs()
        {
            out.variables.end = store.variables.size();
            out.definitions.end = store.definitions.size();
            out.enumerations.end = store.enumerations.size();
        }
    } runs(store, out);
    const Unit &info = m_units.at(unit);
    FileTable files;
    QHash<int, QString> locations;   // section -> "main.c(.bss)"
    QVector<Level> levels;
    Dwarf_Die first;
    if (dwarf_child(unitDie, &first) != 0)
        return;
    levels.append({first, QString(), QString(), true, false});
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

        auto enter = [&levels, &child, &out](const QString &innerPrefix, const QString &innerFunction,
                                             bool innerUnitLevel) {
            Dwarf_Die inner;
            if (dwarf_child(&child, &inner) != 0)
                return;
            if (levels.size() >= kMaxScopeDepth) {
                out.skippedDeepScopes = true;
                levels.clear();
                return;
            }
            levels.append({inner, innerPrefix, innerFunction, innerUnitLevel, false});
        };
        quint64 address = 0;
        const int tag = dwarf_tag(&child);
        switch (tag) {
        case DW_TAG_variable: {
            CDieAttributes variable(&child);
            if (variable.Has(CDieAttributes::AtDeclaration) || !StaticAddress(variable, info, &address))
                break;
            const char *name = variable.Name();
            if (!name || !*name || variable.Flag(CDieAttributes::AtArtificial))
                break;
            // A linker that drops an unused variable leaves its debug entry behind with an
            // address outside every section.
            const int section = m_image.SectionIndexAt(address);
            if (section < 0)
                break;
            Found found;
            found.die = child.addr;
            Dwarf_Die type;
            found.typeDie = variable.TypeDie(&type) && type.cu == child.cu ? type.addr : nullptr;
            found.address = address;
            // Function-scope statics are static as well, though their scope is in the name.
            const bool fileScope = scopeFunction.isEmpty() && scopePrefix.isEmpty();
            found.name = scopeFunction.isEmpty() ? scopePrefix : scopeFunction + QStringLiteral("::");
            found.name += QString::fromUtf8(name);
            auto location = locations.find(section);
            if (location == locations.end())
                location = locations.insert(section, info.baseName + QLatin1Char('(') + m_image.SectionName(section)
                                                         + QLatin1Char(')'));
            found.location = *location;
            found.sourceLine = 0;
            Declaration(variable, unitDie, files, &found.sourceFile, &found.sourceLine);
            found.external = fileScope && variable.Flag(CDieAttributes::AtExternal);
            store.variables.push_back(std::move(found));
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
        case DW_TAG_enumeration_type:
            if (atUnitLevel) {
                if (const char *name = CTypeTable::DefinitionName(&child))
                    store.definitions.push_back({tag, name, child.addr});
                if (tag == DW_TAG_enumeration_type) {
                    const char *name = DwarfUtil::Name(&child);
                    if (name && *name)
                        store.enumerations.push_back(child.addr);
                }
            }
            break;
        case DW_TAG_typedef:
            if (atUnitLevel && NamesAnonymousEnum(&child))
                store.enumerations.push_back(child.addr);
            break;
        default:
            break;
        }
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

void CDwarfScanner::Collect(std::vector<WalkStore> &stores, std::vector<UnitScan> &scans)
{
    // An entry found by a walker, read through this handle.
    auto entry = [this](int unit, void *addr) {
        Dwarf_Die die = m_units.at(unit).die;
        die.addr = addr;
        die.abbrev = nullptr;   // read again from the entry
        return die;
    };
    int candidates = 0;
    for (int unit = 0; unit < m_units.size(); ++unit) {
        const UnitScan &scan = scans[size_t(unit)];
        const WalkStore &store = stores[size_t(scan.store)];
        for (size_t i = scan.definitions.begin; i < scan.definitions.end; ++i) {
            const Definition &definition = store.definitions[i];
            m_types.AddDefinition(definition.tag, definition.name, entry(unit, definition.die));
        }
        candidates = int(qMin<qint64>(qint64(candidates) + qint64(scan.variables.end - scan.variables.begin),
                                      std::numeric_limits<int>::max() / 4));
    }
    for (int unit = 0; unit < m_units.size(); ++unit) {
        const UnitScan &scan = scans[size_t(unit)];
        const WalkStore &store = stores[size_t(scan.store)];
        for (size_t i = scan.enumerations.begin; i < scan.enumerations.end; ++i) {
            Dwarf_Die die = entry(unit, store.enumerations[i]);
            m_types.Resolve(&die);
        }
    }

    // A variable described twice (the same name at the same address) is taken once. The
    // variables found at one address are chained from the last one; the table holds its
    // number, and the address is read from the variable itself.
    int tableSize = 64;
    while (tableSize < 2 * candidates)
        tableSize *= 2;
    const quint64 mask = quint64(tableSize - 1);
    CBulkVector<int> lastAt(size_t(tableSize), -1);
    CBulkVector<int> previousAt;      // variable -> the one found before it at its address
    previousAt.reserve(size_t(candidates));
    m_variables.reserve(size_t(candidates));
    for (int unit = 0; unit < m_units.size(); ++unit) {
        const UnitScan &scan = scans[size_t(unit)];
        WalkStore &store = stores[size_t(scan.store)];
        // A unit's type entries are met from that unit, nearly always: the entries of the units
        // before are forgotten (their nodes stay), which keeps the table of entries small; a
        // definition of another unit that completes a declaration is read again and finds its
        // node.
        if (scan.variables.end > scan.variables.begin)
            m_types.ForgetEntries();
        for (size_t i = scan.variables.begin; i < scan.variables.end; ++i) {
            Found &candidate = store.variables[i];
            quint64 slot = (candidate.address * 0x9E3779B97F4A7C15ull >> 32) & mask;
            while (lastAt[slot] >= 0 && m_variables[size_t(lastAt[slot])].address != candidate.address)
                slot = (slot + 1) & mask;
            const int before = lastAt[slot];
            int same = before;
            while (same >= 0 && m_variables[size_t(same)].name != candidate.name)
                same = previousAt[size_t(same)];
            if (same >= 0)
                continue;
            CTopVariable var;
            var.name = std::move(candidate.name);
            var.address = candidate.address;
            if (candidate.typeDie) {
                Dwarf_Die type = entry(unit, candidate.typeDie);
                var.type = m_types.Resolve(&type);
            } else {
                Dwarf_Die die = entry(unit, candidate.die);
                CDieAttributes variable(&die);
                var.type = m_types.TypeOf(variable);
            }
            var.unit = m_units.at(unit).name;
            var.location = std::move(candidate.location);
            var.sourceFile = std::move(candidate.sourceFile);
            var.sourceLine = candidate.sourceLine;
            var.unitIndex = unit;
            var.external = candidate.external;
            previousAt.push_back(before);
            lastAt[slot] = int(m_variables.size());
            m_variables.push_back(std::move(var));
        }
    }
    stores.clear();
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
