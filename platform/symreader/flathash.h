#pragma once

#include <QtGlobal>

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

// A hash table of plain keys (integers, pointers; Key() is never a key) and plain values in
// one array, linear probing: the reader fills tables of many thousand entries, for which a
// node per entry (QHash) costs more in memory and page faults than the look-ups themselves.
template <typename Key, typename Value>
class CFlatHash
{
public:
    // The value of the key; `fallback` when it is not there.
    Value value(Key key, Value fallback = Value()) const
    {
        if (m_count == 0)
            return fallback;
        for (size_t i = Home(key);; i = (i + 1) & m_mask) {
            const Slot &slot = m_slots[i];
            if (slot.key == Key())
                return fallback;
            if (slot.key == key)
                return slot.value;
        }
    }

    // Adds the key or replaces its value.
    void insert(Key key, Value value)
    {
        Q_ASSERT(key != Key());
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            Grow();
        for (size_t i = Home(key);; i = (i + 1) & m_mask) {
            Slot &slot = m_slots[i];
            if (slot.key == Key()) {
                slot = {key, value};
                ++m_count;
                return;
            }
            if (slot.key == key) {
                slot.value = value;
                return;
            }
        }
    }

    // Removes the key when it is there; the entries behind it move up, so that no search
    // stops early at the gap.
    void remove(Key key)
    {
        if (m_count == 0)
            return;
        size_t i = Home(key);
        for (;; i = (i + 1) & m_mask) {
            if (m_slots[i].key == Key())
                return;
            if (m_slots[i].key == key)
                break;
        }
        m_slots[i].key = Key();
        --m_count;
        for (size_t j = (i + 1) & m_mask; m_slots[j].key != Key(); j = (j + 1) & m_mask) {
            const size_t home = Home(m_slots[j].key);
            // The entry at j may fill the gap at i when its home does not lie in (i, j].
            if (((j - home) & m_mask) >= ((j - i) & m_mask)) {
                m_slots[i] = m_slots[j];
                m_slots[j].key = Key();
                i = j;
            }
        }
    }

    void reserve(size_t count)
    {
        while (count * 4 > m_slots.size() * 3)
            Grow();
    }

    // Empties the table and keeps its room.
    void reset()
    {
        if (m_count == 0)
            return;
        std::fill(m_slots.begin(), m_slots.end(), Slot{Key(), Value()});
        m_count = 0;
    }

    void clear()
    {
        m_slots = {};
        m_mask = 0;
        m_count = 0;
    }

private:
    struct Slot
    {
        Key key;
        Value value;
    };

    static quint64 Bits(Key key)
    {
        if constexpr (std::is_pointer<Key>::value)
            return quint64(reinterpret_cast<quintptr>(key));
        else
            return quint64(key);
    }

    size_t Home(Key key) const
    {
        return size_t((Bits(key) * 0x9E3779B97F4A7C15ull) >> 32) & m_mask;
    }

    void Grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        const size_t size = old.empty() ? 64 : old.size() * 2;
        m_slots.assign(size, Slot{Key(), Value()});
        m_mask = size - 1;
        m_count = 0;
        for (const Slot &slot : old) {
            if (slot.key != Key())
                insert(slot.key, slot.value);
        }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};
