#pragma once

#include "symreader_global.h"
#include "varinfo.h"

#include <QSharedDataPointer>
#include <QString>

#include <iterator>

class CVarInfoStore;

// The records of one parse: a list of VarInfo, in order, a parent before its members.
//
// A large firmware gives hundreds of thousands of records, nearly all of them members that
// differ from their neighbours only in an offset and a last name part. The list keeps each
// member as a few numbers (its address, its parent, its own name part, its type and size,
// its pointer chain) beside shared tables, and builds a record's texts only when it is
// read. Reading is safe from several threads at once; copies share the records until one
// of them is changed.
class SYMREADER_EXPORT VarInfoList
{
public:
    // Walks the records in order; each step builds the record it stands on.
    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = VarInfo;
        using difference_type = int;
        using pointer = void;
        using reference = VarInfo;

        const_iterator() = default;
        const_iterator(const VarInfoList *list, int index) : m_list(list), m_index(index) {}

        VarInfo operator*() const { return m_list->at(m_index); }
        VarInfo operator[](int n) const { return m_list->at(m_index + n); }
        const_iterator &operator++() { ++m_index; return *this; }
        const_iterator operator++(int) { const_iterator before = *this; ++m_index; return before; }
        const_iterator &operator--() { --m_index; return *this; }
        const_iterator operator--(int) { const_iterator before = *this; --m_index; return before; }
        const_iterator &operator+=(int n) { m_index += n; return *this; }
        const_iterator &operator-=(int n) { m_index -= n; return *this; }
        const_iterator operator+(int n) const { return const_iterator(m_list, m_index + n); }
        const_iterator operator-(int n) const { return const_iterator(m_list, m_index - n); }
        int operator-(const const_iterator &other) const { return m_index - other.m_index; }
        bool operator==(const const_iterator &other) const { return m_index == other.m_index; }
        bool operator!=(const const_iterator &other) const { return m_index != other.m_index; }
        bool operator<(const const_iterator &other) const { return m_index < other.m_index; }
        bool operator>(const const_iterator &other) const { return m_index > other.m_index; }
        bool operator<=(const const_iterator &other) const { return m_index <= other.m_index; }
        bool operator>=(const const_iterator &other) const { return m_index >= other.m_index; }
        int Index() const { return m_index; }

    private:
        const VarInfoList *m_list = nullptr;
        int m_index = 0;
    };
    using iterator = const_iterator;

    VarInfoList();
    VarInfoList(const VarInfoList &other);
    VarInfoList(VarInfoList &&other) noexcept;
    VarInfoList &operator=(const VarInfoList &other);
    VarInfoList &operator=(VarInfoList &&other) noexcept;
    ~VarInfoList();

    int size() const;
    int count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    // The whole record, all its texts built.
    VarInfo at(int index) const;
    VarInfo operator[](int index) const { return at(index); }
    VarInfo first() const { return at(0); }
    VarInfo last() const { return at(size() - 1); }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Adds a record as it is given; such a record has no parent in the list.
    void append(const VarInfo &info);
    void clear();
    void swap(VarInfoList &other) noexcept { d.swap(other.d); }

    // One field of a record, without building the others.
    QString Name(int index) const;
    // The record whose member this record is; -1 for a variable of its own (and for a
    // record added with append()).
    int Parent(int index) const;
    // True for an element of the array that Parent() names.
    bool IsElement(int index) const;
    // What Parent() and IsElement() give, for `count` records from `first` on, into `links`;
    // one call for a run of records where a walk over all of them would make two per record.
    struct Link
    {
        int parent;
        bool element;
    };
    void Links(int first, int count, Link *links) const;
    // The last part of the name as the variable trees split names (at "." and "->"; an
    // index such as "[3]" stays with its part): "gain" of "motor.cfg.gain", "table[3]" of
    // "table[3]", "x" of "p->x".
    QString LastPart(int index) const;
    // The address and the size in bytes, as numbers; 0 for a record added with append()
    // whose text is no number.
    quint64 Address(int index) const;
    quint64 Size(int index) const;
    // What a variable's record is made of, its address and size as the numbers the list
    // holds, without the texts at() builds beside them (address and size, unit, source).
    struct Definition
    {
        QString name;
        QString type;
        QString location;
        quint64 address = 0;
        quint64 size = 0;
        QList<quint32> ptrOffsets; // empty when the record is not behind a pointer
        quint32 bitSize = 0;
        quint32 bitOffset = 0;
    };
    // False for a record added with append(): its texts are all it has (see at()).
    bool DefinitionOf(int index, Definition &definition) const;

private:
    friend class CVarExpander;

    CVarInfoStore &Store();

    QSharedDataPointer<CVarInfoStore> d;
};
