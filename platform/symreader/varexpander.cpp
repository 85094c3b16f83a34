#include "varexpander.h"

#include "ctypetable.h"
#include "dwarfscanner.h"
#include "symreader.h"
#include "varinfolist.h"

#include <limits>

namespace {

// Records nested deeper than this (structures and arrays inside each other) only come from
// a damaged file.
constexpr int kMaxNesting = 100;

} // namespace

bool CVarExpander::Place::Plus(quint64 offset, Place *moved) const
{
    *moved = *this;
    if (moved->depth == 0)
        return !__builtin_add_overflow(address, offset, &moved->address);
    quint32 &last = moved->chain[moved->depth - 1];
    if (offset > quint64(std::numeric_limits<quint32>::max() - last))
        return false;
    last += static_cast<quint32>(offset);
    return true;
}

CVarExpander::Place CVarExpander::Place::Dereferenced() const
{
    Place target = *this;
    target.chain[target.depth++] = 0;
    return target;
}

CVarExpander::CVarExpander(VarInfoList &out, const CTypeTable &types)
    : m_out(out.Store())
{
    static_assert(SymReader::kMaxPointerDepth < kChainCapacity, "a pointer chain must fit a place");
    m_out.UseBulkMemory();
    m_out.SetBlockMaker(&m_blockMaker);
    m_out.names = types.MemberNames();
    m_recursionMarker = quint32(m_out.names.size());
    m_out.names.append(SymReader::RecursionMarker());
    m_cycleMarker = m_recursionMarker + 1;
    m_out.names.append(SymReader::TypeCycleMarker());
    m_limitMarker = m_recursionMarker + 2;
    m_out.names.append(SymReader::LimitMarker());
    if (m_out.chains.isEmpty())
        m_out.chains.append(0);   // index 0 stands for "no chain"
    m_markerShape = AddShape(QString(), 0);
    m_shapeOfType.resize(types.TypeCount());
}

CVarExpander::~CVarExpander()
{
    m_out.SetBlockMaker(nullptr);
}

void CVarExpander::Reserve(int variables)
{
    m_out.tops.reserve(m_out.tops.size() + size_t(qMax(variables, 0)));
}

void CVarExpander::Expand(const CTopVariable &var)
{
    m_var = &var;
    m_top = -1;
    m_path.clear();
    m_dereferences = 0;
    m_depth = 0;
    m_stopped = false;
    // The variable's own record is always made, so every variable stays visible.
    m_budget = qMax<qint64>(1, qMin<qint64>(SymReader::kMaxRecordsPerVariable, SymReader::kMaxRecords - m_records));
    Place place;
    place.address = var.address;
    const int first = m_out.Count();
    Walk(place, var.type, 0, 0);
    if (m_stopped && m_out.Count() > first)
        EmitMarker(place, CVarInfoStore::Member, m_limitMarker, quint32(first));
}

void CVarExpander::Walk(const Place &place, const CType *type, quint32 parent, quint32 part)
{
    // Incomplete types (a structure only declared, an array without bounds) have no
    // bytes to read.
    if (type->size == 0 || m_stopped)
        return;
    const qint64 emitted = Emit(place, ShapeOf(type), parent, part);
    if (emitted < 0)
        return;
    const quint32 self = quint32(emitted);
    if (m_depth >= kMaxNesting)
        return;
    ++m_depth;
    switch (type->kind) {
    case CType::Record:
        // A structure that holds itself (directly, in an array or a member) never ends.
        if (m_path.contains(type)) {
            EmitMarker(place, CVarInfoStore::Member, m_cycleMarker, self);
            break;
        }
        m_path.append(type);
        Members(CVarInfoStore::Member, place, type, self);
        m_path.removeLast();
        break;
    case CType::Array: {
        const CType *element = type->target;
        const quint64 count = qMin<quint64>(type->count, SymReader::kMaxArrayElements);
        Place at;
        // Element sizes are at most kMaxObjectSize, so the products stay in range.
        for (quint64 i = 0; i < count && !m_stopped && place.Plus(i * element->size, &at); ++i)
            Walk(at, element, self, CVarInfoStore::Part(CVarInfoStore::Element, quint32(i)));
        break;
    }
    case CType::Pointer: {
        const CType *target = type->target;
        if (target->kind != CType::Record || target->members.isEmpty() || target->size == 0)
            break;
        if (m_path.contains(target)) {
            EmitMarker(place, CVarInfoStore::Through, m_recursionMarker, self);
            break;
        }
        if (m_dereferences >= SymReader::kMaxPointerDepth)
            break;
        ++m_dereferences;
        m_path.append(target);
        Members(CVarInfoStore::Through, place.Dereferenced(), target, self);
        m_path.removeLast();
        --m_dereferences;
        break;
    }
    default:
        break;
    }
    --m_depth;
}

// A record of size 0 and no type below the current record; it does not count against the
// variable's records.
void CVarExpander::EmitMarker(const Place &place, CVarInfoStore::Kind separator, quint32 marker, quint32 parent)
{
    const qint64 budget = m_budget;
    m_budget = 1;
    Emit(place, m_markerShape, parent, CVarInfoStore::Part(separator, marker));
    m_budget = budget;
}

void CVarExpander::Members(CVarInfoStore::Kind separator, const Place &place, const CType *record, quint32 parent)
{
    Place at;
    for (const CMember &member : record->members) {
        if (m_stopped)
            break;
        if (!place.Plus(member.offset, &at))
            continue;
        const quint32 part = CVarInfoStore::Part(separator, member.nameId);
        if (member.bitSize != 0)
            BitField(at, member, parent, part);
        else
            Walk(at, member.type, parent, part);
    }
}

// The field is described from the byte that holds its lowest bit, with the smallest
// readable width that holds all of it, so that every reader of the record finds it the
// same way whatever width its declared type has.
void CVarExpander::BitField(const Place &place, const CMember &member, quint32 parent, quint32 part)
{
    const quint32 span = member.bitShift + member.bitSize;
    quint32 size = 8;
    if (span <= 8)
        size = 1;
    else if (span <= 16)
        size = 2;
    else if (span <= 32)
        size = 4;
    Emit(place, BitFieldShape(member.type, size, member.bitSize, member.bitShift), parent, part);
}

qint64 CVarExpander::Emit(const Place &place, quint32 shape, quint32 parent, quint32 part)
{
    if (m_budget <= 0) {
        m_stopped = true;
        return -1;
    }
    if (m_top < 0) {
        // The variable's first record is its own.
        if (m_out.tops.size() >= size_t(CVarInfoStore::kValueMask)) {
            m_stopped = true;
            return -1;
        }
        m_top = int(m_out.tops.size());
        m_out.tops.push_back(
            {m_var->name, m_var->unit, m_var->location, m_var->sourceFile, m_var->sourceLine, m_var->address});
        part = CVarInfoStore::Part(CVarInfoStore::Root, quint32(m_top));
    }
    const int index = m_out.Count();
    CVarInfoStore::Entry *entry = m_out.Add();
    if (!entry) {
        m_stopped = true;
        return -1;
    }
    --m_budget;
    ++m_records;
    // Every record lies within its variable: at or behind its address.
    const quint64 distance = place.address - m_var->address;
    entry->distance = distance < CVarInfoStore::kFar ? quint32(distance) : CVarInfoStore::kFar;
    if (entry->distance == CVarInfoStore::kFar)
        m_out.farAddresses.insert(quint32(index), place.address);
    entry->parent = parent;
    entry->part = part;
    entry->shape = shape;
    if (place.depth != 0) {
        entry->part |= CVarInfoStore::kChainBit;
        m_out.chainOf.append({quint32(index), Chain(place)});
    }
    return index;
}

// Members behind one pointer differ in their last offset only, so a chain is kept again for
// nearly each of them; the same chain twice in a row is kept once.
quint32 CVarExpander::Chain(const Place &place)
{
    const QVector<quint32> &chains = m_out.chains;
    if (m_lastChain != 0 && chains.at(int(m_lastChain)) == quint32(place.depth)) {
        bool same = true;
        for (int i = 0; i < place.depth && same; ++i)
            same = chains.at(int(m_lastChain) + 1 + i) == place.chain[i];
        if (same)
            return m_lastChain;
    }
    m_lastChain = quint32(chains.size());
    m_out.chains.append(quint32(place.depth));
    for (int i = 0; i < place.depth; ++i)
        m_out.chains.append(place.chain[i]);
    return m_lastChain;
}

quint32 CVarExpander::ShapeOf(const CType *type)
{
    if (type->index >= m_shapeOfType.size())
        m_shapeOfType.resize(type->index + 1);
    quint32 &slot = m_shapeOfType[type->index];
    if (slot == 0)
        slot = AddShape(type->text, type->size) + 1;
    return slot - 1;
}

quint32 CVarExpander::BitFieldShape(const CType *type, quint32 size, quint32 bitSize, quint32 bitOffset)
{
    // Sizes are 1 to 8, bit sizes up to 64 and bit offsets below 8.
    const quint64 key = (quint64(quint32(type->index)) << 24) | (quint64(size) << 16) | (quint64(bitSize) << 8) | bitOffset;
    auto it = m_bitFieldShapes.find(key);
    if (it == m_bitFieldShapes.end())
        it = m_bitFieldShapes.insert(key, AddShape(type->text, size, bitSize, bitOffset));
    return *it;
}

quint32 CVarExpander::AddShape(const QString &type, quint64 size, quint32 bitSize, quint32 bitOffset)
{
    CVarInfoStore::Shape shape;
    shape.type = type;
    shape.size = size;
    shape.bitSize = bitSize;
    shape.bitOffset = bitOffset;
    m_out.shapes.append(shape);
    return quint32(m_out.shapes.size() - 1);
}
