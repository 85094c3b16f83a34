#include "ctypetable.h"

#include "dwarfutil.h"

#include <dwarf.h>

namespace {

// Deeper type nesting than this only comes from a damaged file.
constexpr int kMaxTypeDepth = 128;
// A dimension above this is not a real array bound (e.g. an upper bound of -1).
constexpr quint64 kMaxDimension = quint64(1) << 32;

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

QString DefinitionKey(Dwarf_Die *die)
{
    const char *name = DwarfUtil::Name(die);
    if (!name || !*name)
        return QString();
    return RecordWord(dwarf_tag(die)) + QLatin1Char(' ') + QString::fromUtf8(name);
}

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
    int bits = 64;
    if (form == DW_FORM_data1)
        bits = 8;
    else if (form == DW_FORM_data2)
        bits = 16;
    else if (form == DW_FORM_data4)
        bits = 32;
    if (isSigned && bits < 64 && (v >> (bits - 1)) & 1)
        v |= ~((Dwarf_Word(1) << bits) - 1);
    *value = static_cast<qint64>(v);
    return true;
}

bool ConstantAttr(Dwarf_Die *die, unsigned int name, bool isSigned, qint64 *value)
{
    Dwarf_Attribute attr;
    return dwarf_attr_integrate(die, name, &attr) && ConstantValue(&attr, isSigned, value);
}

// DW_AT_data_member_location: a constant, or in DWARF 2 an expression such as
// DW_OP_plus_uconst N.
quint64 MemberOffset(Dwarf_Die *member)
{
    Dwarf_Attribute attr;
    if (!dwarf_attr(member, DW_AT_data_member_location, &attr))
        return 0;
    qint64 value = 0;
    if (ConstantValue(&attr, false, &value))
        return static_cast<quint64>(value);
    Dwarf_Op *ops = nullptr;
    size_t count = 0;
    if (dwarf_getlocation(&attr, &ops, &count) != 0)
        return 0;
    quint64 offset = 0;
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

QString BaseText(Dwarf_Word encoding, quint64 size, const char *name)
{
    const QString fallback = name ? QString::fromUtf8(name) : QStringLiteral("?");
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

void CTypeTable::AddDefinition(Dwarf_Die *die)
{
    if (dwarf_hasattr(die, DW_AT_declaration))
        return;
    const QString key = DefinitionKey(die);
    if (!key.isEmpty() && !m_definitions.contains(key))
        m_definitions.insert(key, *die);
}

const CType *CTypeTable::TypeOf(Dwarf_Die *die)
{
    Dwarf_Die type;
    if (!DwarfUtil::TypeDie(die, &type))
        return Named(CType::Void, QStringLiteral("void"));
    return Resolve(&type);
}

const CType *CTypeTable::Resolve(Dwarf_Die *typeDie, const QString &typedefName)
{
    if (const CType *known = m_byDie.value(typeDie->addr))
        return known;
    if (m_depth >= kMaxTypeDepth)
        return Named(CType::Other, QStringLiteral("?"));
    ++m_depth;
    const CType *type = Build(typeDie, typedefName);
    --m_depth;
    m_byDie.insert(typeDie->addr, type);
    return type;
}

const CType *CTypeTable::Build(Dwarf_Die *die, const QString &typedefName)
{
    Dwarf_Die target;
    const char *name = DwarfUtil::Name(die);
    switch (dwarf_tag(die)) {
    case DW_TAG_base_type:
        return BuildBase(die);
    case DW_TAG_typedef:
        if (!DwarfUtil::TypeDie(die, &target))
            return Named(CType::Void, QStringLiteral("void"));
        return Resolve(&target, name ? QString::fromUtf8(name) : typedefName);
    case DW_TAG_const_type:
    case DW_TAG_volatile_type:
    case DW_TAG_restrict_type:
    case DW_TAG_atomic_type:
    case DW_TAG_shared_type:
    case DW_TAG_packed_type:
        if (!DwarfUtil::TypeDie(die, &target))
            return Named(CType::Void, QStringLiteral("void"));
        return Resolve(&target, typedefName);
    case DW_TAG_structure_type:
    case DW_TAG_union_type:
    case DW_TAG_class_type:
    case DW_TAG_enumeration_type:
        if (dwarf_hasattr(die, DW_AT_declaration)) {
            if (const CType *complete = Complete(die))
                return complete;
        }
        return dwarf_tag(die) == DW_TAG_enumeration_type ? BuildEnum(die, typedefName)
                                                         : BuildRecord(die, typedefName);
    case DW_TAG_pointer_type:
        return BuildPointer(die, QStringLiteral("pointer to "));
    case DW_TAG_reference_type:
    case DW_TAG_rvalue_reference_type:
        return BuildPointer(die, QStringLiteral("reference to "));
    case DW_TAG_array_type:
        return BuildArray(die);
    case DW_TAG_subroutine_type:
        return Named(CType::Function, QStringLiteral("function"));
    case DW_TAG_unspecified_type:
        return Named(CType::Void, name ? QString::fromUtf8(name) : QStringLiteral("void"));
    default: {
        Dwarf_Word size = 0;
        DwarfUtil::Unsigned(die, DW_AT_byte_size, &size);
        return NewType(CType::Other, name ? QString::fromUtf8(name) : QStringLiteral("?"), size);
    }
    }
}

const CType *CTypeTable::BuildBase(Dwarf_Die *die)
{
    Dwarf_Word encoding = 0;
    Dwarf_Word size = 0;
    DwarfUtil::Unsigned(die, DW_AT_encoding, &encoding);
    DwarfUtil::Unsigned(die, DW_AT_byte_size, &size);
    const QString text = BaseText(encoding, size, DwarfUtil::Name(die));
    const QString key = text + QLatin1Char('/') + QString::number(size);
    if (const CType *known = m_named.value(key))
        return known;
    const CType *type = NewType(CType::Base, text, size);
    m_named.insert(key, type);
    return type;
}

// "struct tag", the typedef name of an anonymous one, or a made-up name; an anonymous
// enumeration's name tells where it is declared, so that two of them stay apart.
QString CTypeTable::TagText(Dwarf_Die *die, const QString &typedefName)
{
    const char *name = DwarfUtil::Name(die);
    const QString word = RecordWord(dwarf_tag(die));
    if (name && *name)
        return word + QLatin1Char(' ') + QString::fromUtf8(name);
    if (!typedefName.isEmpty())
        return typedefName;
    if (dwarf_tag(die) != DW_TAG_enumeration_type)
        return word + QStringLiteral(" <anonymous>");
    int line = 0;
    dwarf_decl_line(die, &line);
    return QStringLiteral("enum <anonymous %1:%2>").arg(UnitName(die)).arg(line);
}

const CType *CTypeTable::BuildRecord(Dwarf_Die *die, const QString &typedefName)
{
    Dwarf_Word size = 0;
    DwarfUtil::Unsigned(die, DW_AT_byte_size, &size);
    CType *record = NewType(CType::Record, TagText(die, typedefName), size);
    // Registered before the members so that a member pointing back here finds it.
    m_byDie.insert(die->addr, record);
    Dwarf_Die child;
    if (dwarf_child(die, &child) == 0) {
        do {
            const int tag = dwarf_tag(&child);
            if (tag == DW_TAG_member || tag == DW_TAG_inheritance)
                AddMember(record, &child);
        } while (dwarf_siblingof(&child, &child) == 0);
    }
    return record;
}

void CTypeTable::AddMember(CType *record, Dwarf_Die *member)
{
    // Static data members and compiler-made members (vtable pointers) have no place here.
    if (DwarfUtil::Flag(member, DW_AT_artificial) || dwarf_hasattr(member, DW_AT_external)
        || dwarf_hasattr(member, DW_AT_declaration))
        return;
    CMember m;
    m.type = TypeOf(member);
    m.offset = MemberOffset(member);
    Dwarf_Word bitSize = 0;
    if (DwarfUtil::Unsigned(member, DW_AT_bit_size, &bitSize) && bitSize > 0) {
        m.bitSize = static_cast<quint32>(bitSize);
        const bool hasLocation = dwarf_hasattr(member, DW_AT_data_member_location);
        qint64 position = hasLocation ? qint64(m.offset) * 8 : 0;
        qint64 dataBitOffset = 0;
        qint64 bitOffset = 0;
        if (ConstantAttr(member, DW_AT_data_bit_offset, false, &dataBitOffset)) {
            position += dataBitOffset;
        } else if (ConstantAttr(member, DW_AT_bit_offset, false, &bitOffset)) {
            // DWARF 2 and 3 count from the most significant bit of the storage unit.
            Dwarf_Word storage = 0;
            if (!DwarfUtil::Unsigned(member, DW_AT_byte_size, &storage))
                storage = m.type->size;
            position += qint64(storage) * 8 - bitOffset - qint64(bitSize);
        }
        m.bitPosition = static_cast<quint64>(qMax<qint64>(position, 0));
        m.offset = m.bitPosition / 8;
    }
    const char *name = DwarfUtil::Name(member);
    if (name && *name) {
        m.name = QString::fromUtf8(name);
        record->members.append(m);
        return;
    }
    // An anonymous structure or union: its members belong to the parent. An unnamed
    // bit field is padding and is dropped.
    if (m.bitSize != 0 || m.type->kind != CType::Record || m.type == record)
        return;
    for (CMember inner : m.type->members) {
        inner.offset += m.offset;
        if (inner.bitSize != 0)
            inner.bitPosition += m.offset * 8;
        record->members.append(inner);
    }
}

const CType *CTypeTable::BuildEnum(Dwarf_Die *die, const QString &typedefName)
{
    Dwarf_Word size = 0;
    bool isSigned = false;
    Dwarf_Die underlying;
    if (DwarfUtil::TypeDie(die, &underlying)) {
        const CType *base = Resolve(&underlying);
        isSigned = base->text.startsWith(QLatin1String("int"));
        size = base->size;
    }
    DwarfUtil::Unsigned(die, DW_AT_byte_size, &size);

    EnumHandle::ValueTable values;
    Dwarf_Die child;
    if (dwarf_child(die, &child) == 0) {
        do {
            const char *enumerator = DwarfUtil::Name(&child);
            qint64 value = 0;
            if (dwarf_tag(&child) != DW_TAG_enumerator || !enumerator
                || !ConstantAttr(&child, DW_AT_const_value, isSigned, &value))
                continue;
            // Of several enumerators with one value the first one declared names it.
            if (!values.contains(value))
                values.insert(value, QString::fromUtf8(enumerator));
        } while (dwarf_siblingof(&child, &child) == 0);
    }
    return NewType(CType::Enum, UniqueEnumKey(TagText(die, typedefName), values, die), size);
}

QString CTypeTable::UniqueEnumKey(const QString &key, const EnumHandle::ValueTable &values,
                                  Dwarf_Die *die)
{
    QString candidate = key;
    for (int n = 1;; ++n) {
        const auto it = m_enums.constFind(candidate);
        if (it == m_enums.constEnd()) {
            m_enums.insert(candidate, values);
            return candidate;
        }
        if (*it == values)
            return candidate;
        // Another enumeration of the same name with other values (another unit).
        candidate = key + QLatin1Char('@') + UnitName(die);
        if (n > 1)
            candidate += QLatin1Char('#') + QString::number(n);
    }
}

const CType *CTypeTable::BuildPointer(Dwarf_Die *die, const QString &prefix)
{
    int size = dwarf_bytesize(die);
    if (size <= 0) {
        Dwarf_Die unit;
        uint8_t addressSize = 0;
        dwarf_diecu(die, &unit, &addressSize, nullptr);
        size = addressSize;
    }
    const bool isPointer = dwarf_tag(die) == DW_TAG_pointer_type;
    CType *pointer = NewType(isPointer ? CType::Pointer : CType::Other, prefix, size);
    m_byDie.insert(die->addr, pointer);
    Dwarf_Die target;
    pointer->target = DwarfUtil::TypeDie(die, &target) ? Resolve(&target)
                                                       : Named(CType::Void, QStringLiteral("void"));
    pointer->text = prefix + pointer->target->text;
    return pointer;
}

const CType *CTypeTable::BuildArray(Dwarf_Die *die)
{
    Dwarf_Die elementDie;
    const CType *element = DwarfUtil::TypeDie(die, &elementDie)
        ? Resolve(&elementDie) : Named(CType::Void, QStringLiteral("void"));
    QVector<quint64> dims;
    Dwarf_Die child;
    if (dwarf_child(die, &child) == 0) {
        do {
            if (dwarf_tag(&child) != DW_TAG_subrange_type)
                continue;
            qint64 count = 0;
            qint64 upper = 0;
            if (ConstantAttr(&child, DW_AT_count, false, &count)) {
            } else if (ConstantAttr(&child, DW_AT_upper_bound, true, &upper)) {
                qint64 lower = 0;
                ConstantAttr(&child, DW_AT_lower_bound, true, &lower);
                count = upper - lower + 1;
            }
            dims.append(count > 0 && quint64(count) < kMaxDimension ? quint64(count) : 0);
        } while (dwarf_siblingof(&child, &child) == 0);
    }
    if (dims.isEmpty())
        dims.append(0);

    QStringList bounds;
    for (quint64 d : dims)
        bounds.append(d ? QString::number(d) : QString());
    const CType *current = element;
    for (int i = dims.size() - 1; i >= 0; --i) {
        QString text = QStringLiteral("array");
        for (int j = i; j < dims.size(); ++j)
            text += QLatin1Char('[') + bounds.at(j) + QLatin1Char(']');
        CType *array = NewType(CType::Array, text + QStringLiteral(" of ") + element->text,
                               dims.at(i) * current->size);
        array->target = current;
        array->count = dims.at(i);
        current = array;
    }
    return current;
}

const CType *CTypeTable::Complete(Dwarf_Die *declaration)
{
    const auto it = m_definitions.constFind(DefinitionKey(declaration));
    if (it == m_definitions.constEnd() || it->addr == declaration->addr)
        return nullptr;
    Dwarf_Die definition = *it;
    return Resolve(&definition);
}

CType *CTypeTable::NewType(CType::Kind kind, const QString &text, quint64 size)
{
    m_nodes.emplace_back();
    CType *type = &m_nodes.back();
    type->kind = kind;
    type->text = text;
    type->size = size;
    return type;
}

const CType *CTypeTable::Named(CType::Kind kind, const QString &text)
{
    if (const CType *known = m_named.value(text))
        return known;
    const CType *type = NewType(kind, text);
    m_named.insert(text, type);
    return type;
}

QString CTypeTable::UnitName(Dwarf_Die *die)
{
    Dwarf_Die unit;
    if (!dwarf_diecu(die, &unit, nullptr, nullptr))
        return QString();
    return DwarfUtil::BaseName(DwarfUtil::Name(&unit));
}
