#pragma once

#include <QString>

#include <vector>

class VarDef;

// Records by name in one array (open addressing, linear probing). The engine indexes its tens
// of thousands of records at every load and connect; with a node per entry (QHash) most of that
// work was allocating and freeing the nodes. Clearing keeps the array for the next fill.
class CNameIndex
{
public:
    // The record of the name; null when there is none.
    VarDef *value(const QString &name) const;
    // Adds var under the name and gives null; when the name is there already, gives the place
    // of the record it holds (valid until the next Place) and changes nothing.
    VarDef **Place(const QString &name, VarDef *var);

    int size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    void clear();
    void reserve(int count);

private:
    struct Slot
    {
        VarDef *var = nullptr; // null: the slot is free
        uint hash = 0;
        QString name;
    };

    void Grow(size_t room);
    size_t Home(uint hash) const;

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    int m_shift = 64;
    int m_count = 0;
};
