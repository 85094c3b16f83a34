/*
 * Answers questions about single records from the packed entries of a shared CVarInfoStore or, for
 * a record added whole, from the VarInfo kept in `plains`. The readers check the index by
 * assertion only and then go straight to the store, whose pointer is null in a new list and after
 * clear(); an index below size() is thus also what guarantees a store to read. Changes go through
 * Store(), which creates or detaches the store first.
 */
#include "varinfolist.h"

#include "varinfostore.h"

// Defaulted here and not in the header, where CVarInfoStore is only declared: the shared pointer
// needs the whole type to copy or destroy it.
VarInfoList::VarInfoList() = default;
VarInfoList::VarInfoList(const VarInfoList &other) = default;
VarInfoList::VarInfoList(VarInfoList &&other) noexcept = default;
VarInfoList &VarInfoList::operator=(const VarInfoList &other) = default;
VarInfoList &VarInfoList::operator=(VarInfoList &&other) noexcept = default;
VarInfoList::~VarInfoList() = default;

int VarInfoList::size() const
{
    return d ? d->Count() : 0;
}

VarInfo VarInfoList::at(int index) const
{
    Q_ASSERT_X(index >= 0 && index < size(), "VarInfoList::at", "index out of range");
    return d->Record(index);
}

QString VarInfoList::Name(int index) const
{
    Q_ASSERT_X(index >= 0 && index < size(), "VarInfoList::Name", "index out of range");
    return d->Name(index);
}

int VarInfoList::Parent(int index) const
{
    Q_ASSERT_X(index >= 0 && index < size(), "VarInfoList::Parent", "index out of range");
    const CVarInfoStore::Entry &entry = d->At(index);
    // The kind decides, not the field: append() leaves 0 in a Plain entry's parent, which would
    // name record 0.
    switch (CVarInfoStore::KindOf(entry)) {
    case CVarInfoStore::Root:
    case CVarInfoStore::Plain:
        return -1;
    default:
        return int(entry.parent);
    }
}

bool VarInfoList::IsElement(int index) const
{
    Q_ASSERT_X(index >= 0 && index < size(), "VarInfoList::IsElement", "index out of range");
    return CVarInfoStore::KindOf(d->At(index)) == CVarInfoStore::Element;
}

void VarInfoList::Links(int first, int count, Link *links) const
{
    Q_ASSERT_X(first >= 0 && count >= 0 && first + count <= size(), "VarInfoList::Links", "index out of range");
    const CVarInfoStore &store = *d;
    // Each pass handles entries that are contiguous in memory, at most to the end of a block. With
    // blocks of 131072 entries, first = 131070 and count = 5 take two passes, of 2 and 3 records.
    // The range check keeps every run at least one long, so the loop advances.
    for (int done = 0; done < count;) {
        int length = 0;
        const CVarInfoStore::Entry *entry = store.Run(first + done, length);
        length = std::min(length, count - done);
        for (int k = 0; k < length; ++k) {
            const CVarInfoStore::Kind kind = CVarInfoStore::KindOf(entry[k]);
            const bool own = kind == CVarInfoStore::Root || kind == CVarInfoStore::Plain;
            links[done + k] = {own ? -1 : int(entry[k].parent), kind == CVarInfoStore::Element};
        }
        done += length;
    }
}

void VarInfoList::append(const VarInfo &info)
{
    CVarInfoStore &store = Store();
    CVarInfoStore::Entry *entry = store.Add();
    if (!entry)
        return;
    *entry = {};
    // The value is the index the record is about to get in `plains`, so it is read before the
    // append: with two records there, it is 2.
    entry->part = CVarInfoStore::Part(CVarInfoStore::Plain, quint32(store.plains.size()));
    store.plains.append(info);
}

void VarInfoList::clear()
{
    // Gives up this list's reference only; copies that share the store keep their records.
    d = nullptr;
}

CVarInfoStore &VarInfoList::Store()
{
    if (!d)
        d = new CVarInfoStore;
    // Dereferencing the non-const pointer detaches: a store shared with other lists is cloned
    // first, so they do not see the change.
    return *d;
}

QString VarInfoList::LastPart(int index) const
{
    Q_ASSERT_X(index >= 0 && index < size(), "VarInfoList::LastPart", "index out of range");
    return d->LastPart(index);
}

quint64 VarInfoList::Address(int index) const
{
    Q_ASSERT_X(index >= 0 && index < size(), "VarInfoList::Address", "index out of range");
    const CVarInfoStore::Entry &entry = d->At(index);
    if (CVarInfoStore::KindOf(entry) != CVarInfoStore::Plain)
        return d->AddressOf(index);
    // A Plain record has its address only as text: " 0x1F " is trimmed, loses its prefix and reads
    // as 31.
    QString text = d->plains.at(int(CVarInfoStore::ValueOf(entry))).addr.trimmed();
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text.remove(0, 2);
    return text.toULongLong(nullptr, 16);
}

bool VarInfoList::DefinitionOf(int index, Definition &definition) const
{
    Q_ASSERT_X(index >= 0 && index < size(), "VarInfoList::DefinitionOf", "index out of range");
    const CVarInfoStore &store = *d;
    const CVarInfoStore::Entry &entry = store.At(index);
    // Tested before the shape is looked up, as a Plain entry's shape is no index into `shapes`;
    // `definition` stays untouched.
    if (CVarInfoStore::KindOf(entry) == CVarInfoStore::Plain)
        return false;
    const CVarInfoStore::Shape &shape = store.shapes.at(int(entry.shape));
    definition.name = store.Name(index);
    definition.type = shape.type;
    definition.location = store.TopOf(index).location;
    definition.address = store.AddressOf(index);
    definition.size = shape.size;
    definition.ptrOffsets = store.ChainOffsets(index);
    definition.bitSize = shape.bitSize;
    definition.bitOffset = shape.bitOffset;
    return true;
}

quint64 VarInfoList::Size(int index) const
{
    Q_ASSERT_X(index >= 0 && index < size(), "VarInfoList::Size", "index out of range");
    const CVarInfoStore::Entry &entry = d->At(index);
    if (CVarInfoStore::KindOf(entry) == CVarInfoStore::Plain)
        return d->plains.at(int(CVarInfoStore::ValueOf(entry))).size.trimmed().toULongLong();
    return d->shapes.at(int(entry.shape)).size;
}
