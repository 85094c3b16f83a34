#include "varexpander.h"

#include "addresstext.h"

#include "dwarfscanner.h"
#include "symreader.h"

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
    m_proto.unit = var.unit;
    m_proto.location = var.location;
    m_proto.source = var.source;
    m_path.clear();
    m_dereferences = 0;
    m_name.clear();
    Append(var.name);
    Place place;
    place.address = var.address;
    Walk(place, var.type);
}

void CVarExpander::Walk(const Place &place, const CType *type)
{
    // Incomplete types (a structure only declared, an array without bounds) have no
    // bytes to read.
    if (type->size == 0)
        return;
    Emit(place, type->text, type->sizeText);
    switch (type->kind) {
    case CType::Record:
        m_path.append(type);
        Members(QLatin1String("."), place, type);
        m_path.removeLast();
        break;
    case CType::Array: {
        const CType *element = type->target;
        const quint64 count = qMin<quint64>(type->count, SymReader::kMaxArrayElements);
        const int length = m_name.size();
        for (quint64 i = 0; i < count; ++i) {
            AppendIndex(i);
            Walk(place.Plus(i * element->size), element);
            m_name.resize(length);
        }
        break;
    }
    case CType::Pointer: {
        const CType *target = type->target;
        if (target->kind != CType::Record || target->members.isEmpty() || target->size == 0)
            break;
        const int length = m_name.size();
        if (m_path.contains(target)) {
            Append(QLatin1String("->"));
            Append(SymReader::RecursionMarker());
            Emit(place, QString(), SmallSizeText(0));
            m_name.resize(length);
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
}

void CVarExpander::Members(QLatin1String separator, const Place &place, const CType *record)
{
    const int length = m_name.size();
    for (const CMember &member : record->members) {
        Append(separator);
        Append(member.name);
        if (member.bitSize != 0)
            BitField(place.Plus(member.offset), member);
        else
            Walk(place.Plus(member.offset), member.type);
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

void CVarExpander::Emit(const Place &place, const QString &type, const QString &size, quint32 bitSize,
                        quint32 bitOffset)
{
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
