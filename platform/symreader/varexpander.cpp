#include "varexpander.h"

#include "addresstext.h"

#include "dwarfscanner.h"
#include "symreader.h"

#include <limits>

namespace {

// Records nested deeper than this (structures and arrays inside each other) only come from
// a damaged file.
constexpr int kMaxNesting = 100;

} // namespace

bool CVarExpander::Place::Plus(quint64 offset, Place *moved) const
{
    *moved = *this;
    if (moved->chain.isEmpty())
        return !__builtin_add_overflow(address, offset, &moved->address);
    quint32 &last = moved->chain.last();
    if (offset > quint64(std::numeric_limits<quint32>::max() - last))
        return false;
    last += static_cast<quint32>(offset);
    return true;
}

CVarExpander::Place CVarExpander::Place::Dereferenced() const
{
    Place target = *this;
    target.chain.append(0);
    return target;
}

CVarExpander::CVarExpander(QList<VarInfo> &out)
    : m_out(out)
{
}

void CVarExpander::Expand(const CTopVariable &var)
{
    m_proto.unit = var.unit;
    m_proto.location = var.location;
    m_proto.source = var.source;
    m_path.clear();
    m_dereferences = 0;
    m_depth = 0;
    m_stopped = false;
    // The variable's own record is always made, so every variable stays visible.
    m_budget = qMax<qint64>(1, qMin<qint64>(SymReader::kMaxRecordsPerVariable, SymReader::kMaxRecords - m_records));
    m_name.clear();
    Append(var.name);
    Place place;
    place.address = var.address;
    Walk(place, var.type);
    if (m_stopped) {
        m_name.clear();
        Append(var.name);
        EmitMarker(place, QLatin1String("."), SymReader::LimitMarker());
    }
}

void CVarExpander::Walk(const Place &place, const CType *type)
{
    // Incomplete types (a structure only declared, an array without bounds) have no
    // bytes to read.
    if (type->size == 0 || m_stopped)
        return;
    if (!Emit(place, type->text, type->sizeText))
        return;
    if (m_depth >= kMaxNesting)
        return;
    ++m_depth;
    switch (type->kind) {
    case CType::Record:
        // A structure that holds itself (directly, in an array or a member) never ends.
        if (m_path.contains(type)) {
            EmitMarker(place, QLatin1String("."), SymReader::TypeCycleMarker());
            break;
        }
        m_path.append(type);
        Members(QLatin1String("."), place, type);
        m_path.removeLast();
        break;
    case CType::Array: {
        const CType *element = type->target;
        const quint64 count = qMin<quint64>(type->count, SymReader::kMaxArrayElements);
        const int length = m_name.size();
        Place at;
        // Element sizes are at most kMaxObjectSize, so the products stay in range.
        for (quint64 i = 0; i < count && !m_stopped && place.Plus(i * element->size, &at); ++i) {
            AppendIndex(i);
            Walk(at, element);
            m_name.resize(length);
        }
        break;
    }
    case CType::Pointer: {
        const CType *target = type->target;
        if (target->kind != CType::Record || target->members.isEmpty() || target->size == 0)
            break;
        if (m_path.contains(target)) {
            EmitMarker(place, QLatin1String("->"), SymReader::RecursionMarker());
            break;
        }
        if (m_dereferences >= SymReader::kMaxPointerDepth)
            break;
        ++m_dereferences;
        m_path.append(target);
        Members(QLatin1String("->"), place.Dereferenced(), target);
        m_path.removeLast();
        --m_dereferences;
        break;
    }
    default:
        break;
    }
    --m_depth;
}

// A record of size 0 and no type below the current name; it does not count against the
// variable's records.
void CVarExpander::EmitMarker(const Place &place, QLatin1String separator, const QString &marker)
{
    const int length = m_name.size();
    Append(separator);
    Append(marker);
    const qint64 budget = m_budget;
    m_budget = 1;
    Emit(place, QString(), SmallSizeText(0));
    m_budget = budget;
    m_name.resize(length);
}

void CVarExpander::Members(QLatin1String separator, const Place &place, const CType *record)
{
    const int length = m_name.size();
    Place at;
    for (const CMember &member : record->members) {
        if (m_stopped)
            break;
        if (!place.Plus(member.offset, &at))
            continue;
        Append(separator);
        Append(member.name);
        if (member.bitSize != 0)
            BitField(at, member);
        else
            Walk(at, member.type);
        m_name.resize(length);
    }
}

// The field is described from the byte that holds its lowest bit, with the smallest
// readable width that holds all of it, so that every reader of the record finds it the
// same way whatever width its declared type has.
void CVarExpander::BitField(const Place &place, const CMember &member)
{
    const quint32 span = member.bitShift + member.bitSize;
    int size = 8;
    if (span <= 8)
        size = 1;
    else if (span <= 16)
        size = 2;
    else if (span <= 32)
        size = 4;
    Emit(place, member.type->text, SmallSizeText(size), member.bitSize, member.bitShift);
}

bool CVarExpander::Emit(const Place &place, const QString &type, const QString &size, quint32 bitSize,
                        quint32 bitOffset)
{
    if (m_budget <= 0) {
        m_stopped = true;
        return false;
    }
    --m_budget;
    ++m_records;
    // Members often share their parent's address (a first member, union members, every
    // record behind one pointer): they share its text as well.
    if (place.address != m_lastAddress || m_lastAddressText.isNull()) {
        m_lastAddress = place.address;
        m_lastAddressText = AddressText(place.address);
    }
    m_out.append(m_proto);
    VarInfo &info = m_out.last();
    info.name = QString(m_name.constData(), m_name.size());
    info.addr = m_lastAddressText;
    info.size = size;
    info.type = type;
    if (!place.chain.isEmpty()) {
        info.isPtr = true;
        info.ptrOffsets = place.chain;
        info.ptrOffset = place.chain.last();
    }
    info.bitSize = bitSize;
    info.bitOffset = bitOffset;
    return true;
}

const QString &CVarExpander::SmallSizeText(int size)
{
    QString &text = m_smallSizes[size];
    if (text.isNull())
        text = QString::number(size);
    return text;
}

void CVarExpander::Append(const QString &text)
{
    m_name.append(text.constData(), text.size());
}

void CVarExpander::Append(QLatin1String text)
{
    for (char c : text)
        m_name.append(QLatin1Char(c));
}

void CVarExpander::AppendIndex(quint64 index)
{
    QChar digits[20];
    int count = 0;
    do {
        digits[count++] = QLatin1Char(char('0' + index % 10));
        index /= 10;
    } while (index != 0);
    m_name.append(QLatin1Char('['));
    while (count > 0)
        m_name.append(digits[--count]);
    m_name.append(QLatin1Char(']'));
}
