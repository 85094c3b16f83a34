/*
 * Turns DWARF type entries into CType nodes that equal types can share, so that types are compared
 * by node address. Resolve looks an entry up in m_byDie; otherwise Build picks a builder by tag,
 * which resolves the types it depends on by calling Resolve again. The builders search their own
 * tables for an equal node before they keep a new one. Records and pointers enter themselves in
 * m_byDie before descending, which ends cycles. ForgetEntries drops the entry addresses but keeps
 * the shared nodes; ReleaseDwarf, called after the last type is resolved, drops the lookup tables.
 */
#include "ctypetable.h"

#include "dieattributes.h"
#include "dwarfutil.h"
#include "symreader.h"

#include <dwarf.h>

#include <algorithm>
#include <limits>

namespace {

// Deeper type nesting than this only comes from a damaged file.
constexpr int kMaxTypeDepth = 128;
// A dimension above this is not a real array bound (e.g. an upper bound of -1).
constexpr quint64 kMaxDimension = quint64(1) << 32;
// More dimensions than this in one array only come from a damaged file; the rest are
// left out.
constexpr int kMaxDimensions = 16;

// Callers pass only structure, class, union and enumeration tags, so the default stands for a
// plain structure.
QString RecordWord(int tag)
{
    switch (tag) {
    case DW_TAG_union_type:
        return QStringLiteral("union");
    case DW_TAG_class_type:
        return QStringLiteral("class");
    case DW_TAG_enumeration_type:
        return QStringLiteral("enum");
    default:
        return QStringLiteral("struct");
    }
}

// The forms that hold a plain number. Other forms, such as expressions, are left to the caller,
// which is how MemberOffset tells the two apart.
bool IsConstantForm(unsigned int form)
{
    switch (form) {
    case DW_FORM_data1:
    case DW_FORM_data2:
    case DW_FORM_data4:
    case DW_FORM_data8:
    case DW_FORM_udata:
    case DW_FORM_sdata:
    case DW_FORM_implicit_const:
        return true;
    default:
        return false;
    }
}

// A constant attribute as a signed number: sdata is signed, the fixed-size forms are
// sign-extended only when the caller knows that the value is signed.
bool ConstantValue(Dwarf_Attribute *attr, bool isSigned, qint64 *value)
{
    // These two forms carry their own sign, so isSigned plays no part here.
    const unsigned int form = dwarf_whatform(attr);
    if (form == DW_FORM_sdata || form == DW_FORM_implicit_const) {
        Dwarf_Sword v = 0;
        if (dwarf_formsdata(attr, &v) != 0)
            return false;
        *value = v;
        return true;
    }
    Dwarf_Word v = 0;
    if (!IsConstantForm(form) || dwarf_formudata(attr, &v) != 0)
        return false;
    // DW_FORM_udata and data8 stay at 64 bits and are never extended.
    int bits = 64;
    if (form == DW_FORM_data1)
        bits = 8;
    else if (form == DW_FORM_data2)
        bits = 16;
    else if (form == DW_FORM_data4)
        bits = 32;
    // With isSigned, a data1 value of 0xFE has bit 7 set and becomes -2; without it the value
    // stays 254.
    if (isSigned && bits < 64 && (v >> (bits - 1)) & 1)
        v |= ~((Dwarf_Word(1) << bits) - 1);
    *value = static_cast<qint64>(v);
    return true;
}

// On failure *value is left untouched, so callers can preset a default, as BuildArray does with a
// lower bound of 0.
bool ConstantAttr(CDieAttributes &entry, CDieAttributes::Slot slot, bool isSigned, qint64 *value)
{
    Dwarf_Attribute *attr = entry.Find(slot);
    return attr && ConstantValue(attr, isSigned, value);
}

// DW_AT_data_member_location: a constant, or in DWARF 2 an expression such as
// DW_OP_plus_uconst N.
quint64 MemberOffset(CDieAttributes &member)
{
    Dwarf_Attribute *attr = member.Own(CDieAttributes::AtMemberLocation);
    // Members of a union commonly have no location; they start at the parent's first byte.
    if (!attr)
        return 0;
    qint64 value = 0;
    if (ConstantValue(attr, false, &value))
        return static_cast<quint64>(value);
    Dwarf_Op *ops = nullptr;
    size_t count = 0;
    if (dwarf_getlocation(attr, &ops, &count) != 0)
        return 0;
    quint64 offset = 0;
    // Follows a single number instead of a full stack: a constant replaces it, plus_uconst adds to
    // it, other operations are passed over. "DW_OP_constu 8, DW_OP_plus" gives 8, since the
    // parent's address counts as 0.
    for (size_t i = 0; i < count; ++i) {
        const Dwarf_Op &op = ops[i];
        if (op.atom == DW_OP_plus_uconst)
            offset += op.number;
        else if (op.atom == DW_OP_constu || op.atom == DW_OP_const1u || op.atom == DW_OP_const2u
                 || op.atom == DW_OP_const4u || op.atom == DW_OP_const8u)
            offset = op.number;
        else if (op.atom >= DW_OP_lit0 && op.atom <= DW_OP_lit31)
            offset = op.atom - DW_OP_lit0;
    }
    return offset;
}

// Calls visit(child, tag) for every child entry of the entry.
template <typename Visit>
void ForEachChild(Dwarf_Die *die, Visit visit)
{
    // The same variable is moved from sibling to sibling, so a visitor must copy the entry if it
    // wants to keep it. An entry without children causes no call.
    Dwarf_Die child;
    if (dwarf_child(die, &child) != 0)
        return;
    do {
        visit(&child, dwarf_tag(&child));
    } while (dwarf_siblingof(&child, &child) == 0);
}

// Names a base type by encoding and width, not by its source spelling: a 4-byte "long" and a
// 4-byte "int" both become "int32_t", so they end up as one node.
QString BaseText(Dwarf_Word encoding, quint64 size, const char *name)
{
    const QString fallback = name ? QString::fromUtf8(name) : QStringLiteral("?");
    // Only these widths have an intN_t name; a 16-byte integer keeps the name given in the file,
    // or "?" without one.
    const bool standardWidth = size == 1 || size == 2 || size == 4 || size == 8;
    switch (encoding) {
    case DW_ATE_boolean:
        return QStringLiteral("bool");
    case DW_ATE_float:
        if (size == 4)
            return QStringLiteral("float");
        if (size == 8)
            return QStringLiteral("double");
        return QStringLiteral("long double");
    case DW_ATE_signed:
    case DW_ATE_signed_char:
        return standardWidth ? QStringLiteral("int%1_t").arg(size * 8) : fallback;
    case DW_ATE_unsigned:
    case DW_ATE_unsigned_char:
    case DW_ATE_UTF:
        return standardWidth ? QStringLiteral("uint%1_t").arg(size * 8) : fallback;
    default:
        return fallback;
    }
}

} // namespace

// Null for a mere declaration or a nameless entry: neither can serve as the definition that
// Complete looks up by name.
const char *CTypeTable::DefinitionName(Dwarf_Die *die)
{
    CDieAttributes attributes(die);
    if (attributes.Has(CDieAttributes::AtDeclaration))
        return nullptr;
    const char *name = attributes.Name();
    return name && *name ? name : nullptr;
}

void CTypeTable::AddDefinition(int tag, const char *name, const Dwarf_Die &die)
{
    // QLatin1String does not copy the name, so its bytes must stay valid as long as the table. The
    // tag keeps "struct A" and "union A" apart; the first definition of a key stays.
    const QPair<int, QLatin1String> key(tag, QLatin1String(name));
    if (!m_definitions.contains(key))
        m_definitions.insert(key, die);
}

// An entry without a type attribute means void in DWARF, as with the target of a "void *".
const CType *CTypeTable::TypeOf(CDieAttributes &entry)
{
    Dwarf_Die type;
    if (!entry.TypeDie(&type))
        return Named(CType::Void, QStringLiteral("void"));
    return Resolve(&type);
}

const CType *CTypeTable::Resolve(Dwarf_Die *typeDie, const QString &typedefName)
{
    // A known entry keeps its node and typedefName is ignored, so an anonymous structure is named
    // by the typedef through which it was first reached.
    if (const CType *known = m_byDie.value(typeDie->addr))
        return known;
    // This placeholder is not remembered, so the entry can still be resolved properly when it is
    // reached by a shorter way.
    if (m_depth >= kMaxTypeDepth)
        return Named(CType::Other, QStringLiteral("?"));
    ++m_depth;
    const CType *type = Build(typeDie, typedefName);
    --m_depth;
    // A builder may return an existing node instead of the one it registered on its way down, so
    // the final result is entered here.
    Remember(typeDie->addr, type);
    return type;
}

void CTypeTable::ForgetEntries()
{
    // Not allowed in the middle of a resolution: cycles end only through the entries in m_byDie,
    // and an open comparison must still be able to take its own back.
    Q_ASSERT(m_depth == 0 && m_comparing == 0);
    m_byDie.reset();
}

void CTypeTable::Remember(const void *die, const CType *type)
{
    // During a comparison the entry may rest on a wrong assumption, so its address is noted for
    // SameRecord to undo.
    m_byDie.insert(die, type);
    if (m_comparing > 0)
        m_assumed.append(die);
}

QString CTypeTable::Text(const char *utf8)
{
    // The key only points at the file's bytes, so a repeated name is found without decoding it
    // again; the bytes must outlive m_strings.
    const QLatin1String key(utf8);
    const auto it = m_strings.constFind(key);
    if (it != m_strings.constEnd())
        return *it;
    const QString text = QString::fromUtf8(utf8, key.size());
    m_strings.insert(key, text);
    return text;
}

quint32 CTypeTable::MemberNameId(const char *utf8)
{
    const QLatin1String key(utf8);
    const auto it = m_memberNameIds.constFind(key);
    if (it != m_memberNameIds.constEnd())
        return *it;
    // The id is the name's position in m_memberNames. Equal names get equal ids, which lets
    // SameRecord compare numbers instead of texts.
    const quint32 id = quint32(m_memberNames.size());
    m_memberNames.append(Text(utf8));
    m_memberNameIds.insert(key, id);
    return id;
}

const QString &CTypeTable::Intern(const QString &text)
{
    // Equal texts share one string buffer this way. The reference points into the set, so copy the
    // string rather than keep the reference.
    return *m_texts.insert(text);
}

void CTypeTable::ReleaseDwarf()
{
    // Only the tables needed for building are emptied. Nodes, member names and enumeration tables
    // are not touched, so finished types remain usable.
    m_byDie.clear();
    m_assumed = {};
    m_records = {};
    m_enumTypes = {};
    m_pointers[0] = {};
    m_pointers[1] = {};
    m_arrays = {};
    m_definitions = {};
    m_memberNameIds = {};
    m_strings = {};
    m_texts = {};
    m_sizeTexts = {};
    m_named = {};
}

const CType *CTypeTable::Build(Dwarf_Die *die, const QString &typedefName)
{
    CDieAttributes attributes(die);
    Dwarf_Die target;
    const int tag = dwarf_tag(die);
    switch (tag) {
    case DW_TAG_base_type:
        return BuildBase(attributes);
    case DW_TAG_typedef: {
        if (!attributes.TypeDie(&target))
            return Named(CType::Void, QStringLiteral("void"));
        const char *name = attributes.Name();
        // The typedef nearest to the type wins: with A naming B and B naming an anonymous
        // structure, the structure is called "B".
        return Resolve(&target, name ? Text(name) : typedefName);
    }
    // Qualifiers leave no trace in the result; typedefName is passed through, so a typedef of a
    // const anonymous structure still names it. Without a type, as in "const void", the result is
    // void.
    case DW_TAG_const_type:
    case DW_TAG_volatile_type:
    case DW_TAG_restrict_type:
    case DW_TAG_atomic_type:
    case DW_TAG_shared_type:
    case DW_TAG_packed_type:
        if (!attributes.TypeDie(&target))
            return Named(CType::Void, QStringLiteral("void"));
        return Resolve(&target, typedefName);
    case DW_TAG_structure_type:
    case DW_TAG_union_type:
    case DW_TAG_class_type:
    case DW_TAG_enumeration_type:
        // A declaration is replaced by the full definition when one is registered, perhaps from
        // another unit. Otherwise a node is built from the declaration itself, which as a rule has
        // neither size nor members.
        if (attributes.Has(CDieAttributes::AtDeclaration)) {
            if (const CType *complete = Complete(die, attributes))
                return complete;
        }
        return tag == DW_TAG_enumeration_type ? BuildEnum(die, attributes, typedefName)
                                              : BuildRecord(die, attributes, typedefName);
    case DW_TAG_pointer_type:
        return BuildPointer(die, attributes, QStringLiteral("pointer to "));
    // References share the pointer code but get the kind Other.
    case DW_TAG_reference_type:
    case DW_TAG_rvalue_reference_type:
        return BuildPointer(die, attributes, QStringLiteral("reference to "));
    case DW_TAG_array_type:
        return BuildArray(die, attributes);
    case DW_TAG_subroutine_type:
        // Parameters and return type are dropped, so all function types share one node.
        return Named(CType::Function, QStringLiteral("function"));
    // A type known by name only, such as "decltype(nullptr)"; it counts as void.
    case DW_TAG_unspecified_type: {
        const char *name = attributes.Name();
        return Named(CType::Void, name ? Text(name) : QStringLiteral("void"));
    }
    default: {
        // Tags without a case get a new node at each build. A size beyond the limit is treated as
        // unknown.
        Dwarf_Word size = 0;
        attributes.Unsigned(CDieAttributes::AtByteSize, &size);
        if (size > SymReader::kMaxObjectSize)
            size = 0;
        const char *name = attributes.Name();
        return NewType(CType::Other, name ? Text(name) : QStringLiteral("?"), size);
    }
    }
}

const CType *CTypeTable::BuildBase(CDieAttributes &attributes)
{
    Dwarf_Word encoding = 0;
    Dwarf_Word size = 0;
    attributes.Unsigned(CDieAttributes::AtEncoding, &encoding);
    attributes.Unsigned(CDieAttributes::AtByteSize, &size);
    const QString text = BaseText(encoding, size, attributes.Name());
    // The size belongs in the key because the text does not settle it: "long double" may have 12
    // or 16 bytes. The slash also keeps these keys apart from the bare texts that Named() puts
    // into the same table.
    const QString key = text + QLatin1Char('/') + QString::number(size);
    if (const CType *known = m_named.value(key))
        return known;
    const CType *type = NewType(CType::Base, text, size);
    m_named.insert(key, type);
    return type;
}

// "struct tag", the typedef name of an anonymous one, or a made-up name; an anonymous
// enumeration's name tells where it is declared, so that two of them stay apart.
QString CTypeTable::TagText(Dwarf_Die *die, CDieAttributes &attributes, const QString &typedefName)
{
    const char *name = attributes.Name();
    const int tag = dwarf_tag(die);
    if (name && *name)
        return RecordWord(tag) + QLatin1Char(' ') + Text(name);
    if (!typedefName.isEmpty())
        return typedefName;
    if (tag != DW_TAG_enumeration_type)
        return RecordWord(tag) + QStringLiteral(" <anonymous>");
    // An example is "enum <anonymous main.c:12>": the name is that of the compilation unit, the
    // line that of the declaration.
    int line = 0;
    dwarf_decl_line(die, &line);
    return QStringLiteral("enum <anonymous %1:%2>").arg(UnitName(die)).arg(line);
}

const CType *CTypeTable::BuildRecord(Dwarf_Die *die, CDieAttributes &attributes, const QString &typedefName)
{
    Dwarf_Word size = 0;
    attributes.Unsigned(CDieAttributes::AtByteSize, &size);
    // A size beyond the limit becomes 0, so the checks that later add or multiply sizes are not
    // upset by it.
    if (size > SymReader::kMaxObjectSize)
        size = 0;
    const char *name = attributes.Name();
    const bool named = name && *name;
    // The flag keeps "struct Foo" apart from an anonymous structure with the typedef name Foo. The
    // key only finds a candidate; the members decide.
    const RecordKey key{dwarf_tag(die), named, named ? Text(name) : typedefName, size};
    const auto candidate = m_records.constFind(key);
    if (candidate != m_records.constEnd()) {
        if (const CType *same = SameRecord(die, *candidate))
            return same;
    }
    CType *record = NewType(CType::Record, TagText(die, attributes, typedefName), size);
    // Registered before the members so that a member pointing back here finds it.
    Remember(die->addr, record);
    // Collected aside and installed when complete; until then a type that leads back here sees a
    // record without members. Base classes are included: their entries have no name, so AddMember
    // lifts their members into this record.
    MemberList members;
    ForEachChild(die, [&](Dwarf_Die *child, int tag) {
        if (tag == DW_TAG_member || tag == DW_TAG_inheritance)
            AddMember(members, record, child);
    });
    record->members = QVector<CMember>(members.cbegin(), members.cend());
    // A key keeps its first structure. One that differs from it gets a node of its own but does
    // not become a candidate for later entries.
    if (candidate == m_records.constEnd())
        m_records.insert(key, record);
    return record;
}

// The structure of the entry is the candidate when its members have the same names, places
// and types, the types compared as nodes. A member type that leads back to the structure
// (a pointer to it) is taken as the candidate while the members are read; a difference takes
// back every entry resolved on that assumption. Null when they differ.
const CType *CTypeTable::SameRecord(Dwarf_Die *die, const CType *candidate)
{
    // Where this comparison's entries begin in the undo list. A nested comparison that fails takes
    // back only what came after its own mark.
    const int mark = m_assumed.size();
    // Raised before Remember, so that the assumption about this very entry is noted too.
    ++m_comparing;
    // For "struct Node { Node *next; }" the pointer's target now resolves to the candidate, and
    // BuildPointer finds the pointer node made earlier; the member types then match by address.
    Remember(die->addr, candidate);
    MemberList members;
    ForEachChild(die, [&](Dwarf_Die *child, int tag) {
        if (tag == DW_TAG_member || tag == DW_TAG_inheritance)
            AddMember(members, candidate, child);
    });
    --m_comparing;
    const QVector<CMember> &known = candidate->members;
    // Equal types share a node, so comparing addresses is enough and no descent into the member
    // types is needed.
    bool same = members.size() == known.size();
    for (int i = 0; same && i < members.size(); ++i) {
        const CMember &a = members.at(i);
        const CMember &b = known.at(i);
        same = a.type == b.type && a.nameId == b.nameId && a.offset == b.offset && a.bitSize == b.bitSize
               && a.bitShift == b.bitShift;
    }
    if (same) {
        // Outside every comparison the entries resolved are for good.
        if (m_comparing == 0)
            m_assumed.clear();
        // Inside an outer comparison the noted entries stay in the list, because the outer one may
        // still fail and must then undo them as well.
        return candidate;
    }
    // Entries resolved under the failed assumption are forgotten, so that BuildRecord resolves
    // them afresh against the new node.
    for (int i = mark; i < m_assumed.size(); ++i)
        m_byDie.remove(m_assumed.at(i));
    m_assumed.resize(mark);
    return nullptr;
}

void CTypeTable::AddMember(MemberList &members, const CType *record, Dwarf_Die *memberDie)
{
    CDieAttributes member(memberDie);
    // Static data members and compiler-made members (vtable pointers) have no place here.
    if (member.Flag(CDieAttributes::AtArtificial) || member.Has(CDieAttributes::AtExternal)
        || member.Has(CDieAttributes::AtDeclaration))
        return;
    CMember m;
    m.type = TypeOf(member);
    m.offset = MemberOffset(member);
    // Offsets beyond any object only come from a damaged file; the sums below stay far
    // from the limits of 64-bit arithmetic with everything checked against this bound.
    if (m.offset > SymReader::kMaxObjectSize)
        return;
    Dwarf_Word bitSize = 0;
    if (member.Unsigned(CDieAttributes::AtBitSize, &bitSize) && bitSize > 0) {
        // No bit field is wider than 64 bits here; a larger size drops the member.
        if (bitSize > 64)
            return;
        m.bitSize = static_cast<quint32>(bitSize);
        // From here on the place is counted in bits from the start of the parent. Without a
        // location attribute it starts at 0 and the bit offset alone gives the place.
        qint64 position = member.Has(CDieAttributes::AtMemberLocation) ? qint64(m.offset) * 8 : 0;
        qint64 dataBitOffset = 0;
        qint64 bitOffset = 0;
        const qint64 maxBits = qint64(SymReader::kMaxObjectSize) * 8;
        if (ConstantAttr(member, CDieAttributes::AtDataBitOffset, false, &dataBitOffset)) {
            if (dataBitOffset < 0 || dataBitOffset > maxBits)
                return;
            position += dataBitOffset;
        } else if (ConstantAttr(member, CDieAttributes::AtBitOffset, false, &bitOffset)) {
            // DWARF 2 and 3 count from the most significant bit of the storage unit.
            Dwarf_Word storage = 0;
            // The storage unit's size may be left out; the declared type's size then takes its
            // place.
            if (!member.Unsigned(CDieAttributes::AtByteSize, &storage))
                storage = m.type->size;
            if (storage > SymReader::kMaxObjectSize || bitOffset < 0 || bitOffset > maxBits)
                return;
            // Turned into a count from the lowest bit. In a 4-byte unit at offset 0, a 5-bit field
            // with bit offset 24 starts at 32 - 24 - 5 = 3.
            position += qint64(storage) * 8 - bitOffset - qint64(bitSize);
        }
        // A bit offset larger than its storage unit could make the position negative; it is raised
        // to 0 before the unsigned division.
        const quint64 bitPosition = static_cast<quint64>(qMax<qint64>(position, 0));
        // Bit position 35 becomes byte 4 with a shift of 3, so the shift stays within 0 to 7.
        m.offset = bitPosition / 8;
        m.bitShift = static_cast<quint32>(bitPosition % 8);
    }
    const char *name = member.Name();
    if (name && *name) {
        m.nameId = MemberNameId(name);
        members.append(m);
        return;
    }
    // An anonymous structure or union: its members belong to the parent. An unnamed
    // bit field is padding and is dropped.
    if (m.bitSize != 0 || m.type->kind != CType::Record || m.type == record)
        return;
    // Works on copies, so the inner type's own members keep their offsets: a member at 2 in a
    // union at 4 is listed at 6. The bit shift stays, as the move is by whole bytes. Deeper
    // anonymous levels were already lifted when the inner type was built.
    for (CMember inner : m.type->members) {
        inner.offset += m.offset;
        members.append(inner);
    }
}

const CType *CTypeTable::BuildEnum(Dwarf_Die *die, CDieAttributes &attributes, const QString &typedefName)
{
    Dwarf_Word size = 0;
    bool isSigned = false;
    Dwarf_Die underlying;
    // The underlying type decides how enumerator values are read. Without one, fixed-size forms
    // are taken as unsigned.
    if (attributes.TypeDie(&underlying)) {
        const CType *base = Resolve(&underlying);
        // BaseText gives signed integers of standard width names that begin with "int", unsigned
        // ones begin with "uint".
        isSigned = base->text.startsWith(QLatin1String("int"));
        size = base->size;
    }
    // The enumeration's own size, when present, takes precedence over that of the underlying type.
    attributes.Unsigned(CDieAttributes::AtByteSize, &size);

    EnumValues values;
    ForEachChild(die, [&](Dwarf_Die *child, int tag) {
        if (tag != DW_TAG_enumerator)
            return;
        CDieAttributes enumerator(child);
        const char *name = enumerator.Name();
        qint64 value = 0;
        if (name && ConstantAttr(enumerator, CDieAttributes::AtConstValue, isSigned, &value))
            values.append({value, Text(name)});
    });
    // In the order of the values; of several enumerators with one value the first one
    // declared names it.
    std::stable_sort(values.begin(), values.end(),
                     [](const EnumValue &a, const EnumValue &b) { return a.value < b.value; });
    const auto end = std::unique(values.begin(), values.end(),
                                 [](const EnumValue &a, const EnumValue &b) { return a.value == b.value; });
    // std::unique only moves the kept values to the front; the rest is cut off here. UniqueEnumKey
    // relies on the values being sorted and free of duplicates.
    values.resize(int(end - values.begin()));
    // The name is already unique for its set of values; adding the size separates enumerations
    // that agree in both but differ in width.
    const QPair<QString, quint64> key(UniqueEnumKey(TagText(die, attributes, typedefName), values, die), size);
    if (const CType *known = m_enumTypes.value(key))
        return known;
    const CType *type = NewType(CType::Enum, key.first, size);
    m_enumTypes.insert(key, type);
    return type;
}

// The enumeration's table is made only for a name not met before (the same enumeration is
// met again in every unit that includes it).
QString CTypeTable::UniqueEnumKey(const QString &key, const EnumValues &values, Dwarf_Die *die)
{
    QString candidate = key;
    for (int n = 1;; ++n) {
        const auto it = m_enums.constFind(candidate);
        if (it == m_enums.constEnd()) {
            EnumHandle::ValueTable table;
            // The values arrive in ascending order, so inserting at the end is the right hint for
            // the map.
            for (const EnumValue &value : values)
                table.insert(table.cend(), value.value, value.name);
            m_enums.insert(candidate, table);
            return candidate;
        }
        // Both sides are sorted by value, so walking them in step finds any difference in value or
        // name.
        bool same = it->size() == values.size();
        auto known = it->cbegin();
        for (int i = 0; same && i < values.size(); ++i, ++known)
            same = known.key() == values.at(i).value && known.value() == values.at(i).name;
        if (same)
            return it.key();
        // Another enumeration of the same name with other values (another unit).
        candidate = key + QLatin1Char('@') + UnitName(die);
        if (n > 1)
            candidate += QLatin1Char('#') + QString::number(n);
    }
}

const CType *CTypeTable::BuildPointer(Dwarf_Die *die, CDieAttributes &attributes, const QString &prefix)
{
    Dwarf_Word size = 0;
    // The size may be left out of a pointer entry; the address size of its unit is used then.
    if (!attributes.Unsigned(CDieAttributes::AtByteSize, &size) || size == 0) {
        Dwarf_Die unit;
        uint8_t addressSize = 0;
        dwarf_diecu(die, &unit, &addressSize, nullptr);
        size = addressSize;
    }
    const bool isPointer = dwarf_tag(die) == DW_TAG_pointer_type;
    // Pointers and references with the same target and size must not share a node, hence a table
    // for each.
    QHash<QPair<const CType *, quint64>, const CType *> &known = m_pointers[isPointer ? 0 : 1];
    Dwarf_Die target;
    const bool hasTarget = attributes.TypeDie(&target);
    // A pointer to a type met before (in this unit) that is the same as one made before: no
    // node of its own.
    if (const CType *met = hasTarget ? m_byDie.value(target.addr) : nullptr) {
        if (const CType *same = known.value(qMakePair(met, quint64(size))))
            return same;
    }
    // The text is only the prefix for now, because the target's text is not known until it has
    // been resolved.
    CType *pointer = NewType(isPointer ? CType::Pointer : CType::Other, prefix, size);
    // Registered before the target, so that a pointer that leads back here finds it.
    Remember(die->addr, pointer);
    pointer->target = hasTarget ? Resolve(&target) : Named(CType::Void, QStringLiteral("void"));
    // Looked up again by the resolved target: an equal pointer may have been made earlier or
    // during that resolution. The existing node is then returned, and the new one still gets the
    // full text, since a type read meanwhile may already refer to it.
    const QPair<const CType *, quint64> key(pointer->target, size);
    const auto same = known.constFind(key);
    if (same != known.constEnd()) {
        pointer->text = (*same)->text;
        return *same;
    }
    pointer->text = Intern(prefix + pointer->target->text);
    known.insert(key, pointer);
    return pointer;
}

const CType *CTypeTable::BuildArray(Dwarf_Die *die, CDieAttributes &attributes)
{
    Dwarf_Die elementDie;
    const CType *element = attributes.TypeDie(&elementDie)
        ? Resolve(&elementDie) : Named(CType::Void, QStringLiteral("void"));
    // One entry for each dimension, the outermost first; 0 stands for an unknown bound.
    QVarLengthArray<quint64, 4> dims;
    ForEachChild(die, [&](Dwarf_Die *child, int tag) {
        if (tag != DW_TAG_subrange_type || dims.size() >= kMaxDimensions)
            return;
        CDieAttributes range(child);
        qint64 count = 0;
        qint64 upper = 0;
        // A count is used as it is. Otherwise the bounds are inclusive, so lower 0 and upper 9
        // give 10; a missing lower bound counts as 0.
        if (ConstantAttr(range, CDieAttributes::AtCount, false, &count)) {
        } else if (ConstantAttr(range, CDieAttributes::AtUpperBound, true, &upper)) {
            qint64 lower = 0;
            ConstantAttr(range, CDieAttributes::AtLowerBound, true, &lower);
            // Bounds far apart (a damaged file) would overflow the difference.
            if (upper < lower || __builtin_sub_overflow(upper, lower, &count) || count == std::numeric_limits<qint64>::max())
                count = 0;
            else
                ++count;
        }
        // Zero, negative and implausibly large counts all become 0, which is written as "[]".
        dims.append(count > 0 && quint64(count) < kMaxDimension ? quint64(count) : 0);
    });
    // An array entry without any dimension is treated as one dimension of unknown length.
    if (dims.isEmpty())
        dims.append(0);
    // The key (element and bounds) in place; it is copied only for a new array.
    QVarLengthArray<char, sizeof(const CType *) + sizeof(quint64) * 4> keyBytes;
    // The key is the element node's address followed by the bounds. This works because a node
    // keeps its address and equal element types can share one.
    keyBytes.append(reinterpret_cast<const char *>(&element), int(sizeof element));
    keyBytes.append(reinterpret_cast<const char *>(dims.constData()), int(sizeof(quint64)) * dims.size());
    const QByteArray probe = QByteArray::fromRawData(keyBytes.constData(), keyBytes.size());
    if (const CType *known = m_arrays.value(probe))
        return known;
    const QByteArray key(keyBytes.constData(), keyBytes.size());

    const CType *current = element;
    QString bounds;
    // Built from the innermost dimension outwards. For "int32_t a[2][3]" the first node is
    // "array[3] of int32_t" with 12 bytes; the second is "array[2][3] of int32_t" with 24 bytes,
    // count 2 and the first as its target.
    for (int i = dims.size() - 1; i >= 0; --i) {
        bounds.prepend(QLatin1Char('[') + (dims.at(i) ? QString::number(dims.at(i)) : QString()) + QLatin1Char(']'));
        // An array larger than any object has no usable size (and is not expanded).
        quint64 size = 0;
        // A size of 0 carries on outwards: every dimension around this one gets 0 too.
        if (__builtin_mul_overflow(dims.at(i), current->size, &size) || size > SymReader::kMaxObjectSize)
            size = 0;
        CType *array = NewType(CType::Array, Intern(QStringLiteral("array") + bounds + QStringLiteral(" of ") + element->text),
                               size);
        array->target = current;
        array->count = dims.at(i);
        current = array;
    }
    // Only the whole array is entered; the nodes of its inner dimensions are reached through
    // target, not through this table.
    m_arrays.insert(key, current);
    return current;
}

const CType *CTypeTable::Complete(Dwarf_Die *declaration, CDieAttributes &attributes)
{
    const char *name = attributes.Name();
    if (!name || !*name)
        return nullptr;
    // Tag and name must both match the definition. Null tells Build to go on with the declaration
    // itself.
    const auto it = m_definitions.constFind(qMakePair(dwarf_tag(declaration), QLatin1String(name)));
    // An entry found as its own definition would send Resolve and Build round in a circle.
    if (it == m_definitions.constEnd() || it->addr == declaration->addr)
        return nullptr;
    Dwarf_Die definition = *it;
    return Resolve(&definition);
}

CType *CTypeTable::NewType(CType::Kind kind, const QString &text, quint64 size)
{
    // Other nodes and tables keep the address of this node, so m_nodes must never move its
    // elements.
    m_nodes.emplace_back();
    CType *type = &m_nodes.back();
    type->kind = kind;
    type->index = int(m_nodes.size() - 1);
    type->text = Intern(text);
    type->size = size;
    // Many types have the same size; they share one decimal text for it.
    auto it = m_sizeTexts.find(size);
    if (it == m_sizeTexts.end())
        it = m_sizeTexts.insert(size, QString::number(size));
    type->sizeText = *it;
    return type;
}

const CType *CTypeTable::Named(CType::Kind kind, const QString &text)
{
    // The text alone is the key, so a text passed here must always go with the same kind; the
    // first kind stored is the one returned.
    if (const CType *known = m_named.value(text))
        return known;
    const CType *type = NewType(kind, text);
    m_named.insert(text, type);
    return type;
}

QString CTypeTable::UnitName(Dwarf_Die *die)
{
    Dwarf_Die unit;
    // An entry whose unit cannot be found gives an empty name, and callers then build their text
    // without it.
    if (!dwarf_diecu(die, &unit, nullptr, nullptr))
        return QString();
    return DwarfUtil::BaseName(DwarfUtil::Name(&unit));
}
