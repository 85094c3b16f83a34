#include "varexpander.h"

#include "addresstext.h"

#include "dwarfscanner.h"
#include "symreader.h"

#include <cstring>

namespace {

// parent + separator + child in one allocation of the exact size: names are most of
// the memory a large file's records take.
QString JoinName(const QString &parent, QLatin1String separator, const QString &child)
{
    QString name(parent.size() + separator.size() + child.size(), Qt::Uninitialized);
    QChar *out = name.data();
    std::memcpy(out, parent.constData(), size_t(parent.size()) * sizeof(QChar));
    out += parent.size();
    for (char c : separator)
        *out++ = QLatin1Char(c);
    std::memcpy(out, child.constData(), size_t(child.size()) * sizeof(QChar));
    return name;
}

} // namespace

CVarExpander::Place CVarExpander::Place::Plus(quint64 offset) const
{
    Place moved = *this;
    if (moved.chain.isEmpty())
        moved.address += offset;
    else
        moved.chain.last() += static_cast<quint32>(offset);
    return moved;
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
    m_var = &var;
    m_path.clear();
    m_dereferences = 0;
    Place place;
    place.address = var.address;
    Walk(var.name, place, var.type);
}

void CVarExpander::Walk(const QString &name, const Place &place, const CType *type)
{
    // Incomplete types (a structure only declared, an array without bounds) have no
    // bytes to read.
    if (type->size == 0)
        return;
    Emit(name, place, type->text, type->size);
    switch (type->kind) {
    case CType::Record:
        m_path.append(type);
        Members(name, QLatin1String("."), place, type);
        m_path.removeLast();
        break;
    case CType::Array: {
        const CType *element = type->target;
        const quint64 count = qMin<quint64>(type->count, SymReader::kMaxArrayElements);
        for (quint64 i = 0; i < count; ++i)
            Walk(JoinName(name, QLatin1String(""), IndexText(i)), place.Plus(i * element->size), element);
        break;
    }
    case CType::Pointer: {
        const CType *target = type->target;
        if (target->kind != CType::Record || target->members.isEmpty() || target->size == 0)
            break;
        if (m_path.contains(target)) {
            Emit(JoinName(name, QLatin1String("->"), SymReader::RecursionMarker()), place, QString(), 0);
            break;
        }
        if (m_dereferences >= SymReader::kMaxPointerDepth)
            break;
        ++m_dereferences;
        m_path.append(target);
        Members(name, QLatin1String("->"), place.Dereferenced(), target);
        m_path.removeLast();
        --m_dereferences;
        break;
    }
    default:
        break;
    }
}

void CVarExpander::Members(const QString &parent, QLatin1String separator, const Place &place,
                           const CType *record)
{
    for (const CMember &member : record->members) {
        const QString name = JoinName(parent, separator, member.name);
        if (member.bitSize != 0)
            BitField(name, place.Plus(member.bitPosition / 8), member);
        else
            Walk(name, place.Plus(member.offset), member.type);
    }
}

// The field is described from the byte that holds its lowest bit, with the smallest
// readable width that holds all of it, so that every reader of the record finds it the
// same way whatever width its declared type has.
void CVarExpander::BitField(const QString &name, const Place &place, const CMember &member)
{
    const quint32 bitOffset = static_cast<quint32>(member.bitPosition % 8);
    const quint32 span = bitOffset + member.bitSize;
    quint64 size = 8;
    if (span <= 8)
        size = 1;
    else if (span <= 16)
        size = 2;
    else if (span <= 32)
        size = 4;
    Emit(name, place, member.type->text, size, member.bitSize, bitOffset);
}

void CVarExpander::Emit(const QString &name, const Place &place, const QString &type, quint64 size,
                        quint32 bitSize, quint32 bitOffset)
{
    // Members often share their parent's address (a first member, union members, every
    // record behind one pointer): they share its text as well.
    if (place.address != m_lastAddress || m_lastAddressText.isNull()) {
        m_lastAddress = place.address;
        m_lastAddressText = AddressText(place.address);
    }
    m_out.append(VarInfo());
    VarInfo &info = m_out.last();
    info.name = name;
    info.unit = m_var->unit;
    info.addr = m_lastAddressText;
    info.size = SizeText(size);
    info.type = type;
    info.location = m_var->location;
    info.isPtr = !place.chain.isEmpty();
    info.ptrOffsets = place.chain;
    info.ptrOffset = place.chain.isEmpty() ? 0 : place.chain.last();
    info.bitSize = bitSize;
    info.bitOffset = bitOffset;
    info.source = m_var->source;
}

const QString &CVarExpander::SizeText(quint64 size)
{
    auto it = m_sizeTexts.find(size);
    if (it == m_sizeTexts.end())
        it = m_sizeTexts.insert(size, QString::number(size));
    return *it;
}

const QString &CVarExpander::IndexText(quint64 index)
{
    while (quint64(m_indexTexts.size()) <= index)
        m_indexTexts.append(QLatin1Char('[') + QString::number(m_indexTexts.size()) + QLatin1Char(']'));
    return m_indexTexts.at(int(index));
}
