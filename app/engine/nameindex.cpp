#include "nameindex.h"

#include <QHash>

namespace {
constexpr size_t kFirstSlots = 64;
} // namespace

size_t CNameIndex::Home(uint hash) const
{
    // A string's hash is weak in its low bits for names that differ in one place (a running
    // product of 31): the product with an odd 64-bit constant spreads every bit of it into the
    // top bits, which choose the slot.
    return size_t((quint64(hash) * 0x9E3779B97F4A7C15ull) >> m_shift);
}

VarDef *CNameIndex::value(const QString &name) const
{
    if (m_count == 0)
        return nullptr;
    const uint hash = qHash(name);
    for (size_t i = Home(hash);; i = (i + 1) & m_mask) {
        const Slot &slot = m_slots[i];
        if (!slot.var)
            return nullptr;
        if (slot.hash == hash && slot.name == name)
            return slot.var;
    }
}

VarDef **CNameIndex::Place(const QString &name, VarDef *var)
{
    Q_ASSERT(var);
    // At most three quarters full, so that a search meets a free slot soon.
    if (size_t(m_count + 1) * 4 > m_slots.size() * 3)
        Grow(m_slots.empty() ? kFirstSlots : m_slots.size() * 2);
    const uint hash = qHash(name);
    for (size_t i = Home(hash);; i = (i + 1) & m_mask) {
        Slot &slot = m_slots[i];
        if (!slot.var) {
            slot.var = var;
            slot.hash = hash;
            slot.name = name;
            ++m_count;
            return nullptr;
        }
        if (slot.hash == hash && slot.name == name)
            return &slot.var;
    }
}

void CNameIndex::clear()
{
    if (m_count == 0)
        return;
    for (Slot &slot : m_slots) {
        if (slot.var) {
            slot.var = nullptr;
            slot.name.clear();
        }
    }
    m_count = 0;
}

void CNameIndex::reserve(int count)
{
    size_t room = m_slots.empty() ? kFirstSlots : m_slots.size();
    while (size_t(count) * 4 > room * 3)
        room *= 2;
    if (room > m_slots.size())
        Grow(room);
}

void CNameIndex::Grow(size_t room)
{
    std::vector<Slot> old(room);
    old.swap(m_slots);
    m_mask = room - 1;
    m_shift = 64;
    for (size_t left = room; left > 1; left >>= 1)
        --m_shift;
    for (Slot &from : old) {
        if (!from.var)
            continue;
        size_t i = Home(from.hash);
        while (m_slots[i].var)
            i = (i + 1) & m_mask;
        m_slots[i].var = from.var;
        m_slots[i].hash = from.hash;
        m_slots[i].name.swap(from.name);
    }
}
