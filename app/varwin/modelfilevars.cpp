#include "modelfilevars.h"

#include "sidebyside.h"
#include "symreader.h"

#include <QBitArray>
#include <QHash>
#include <QThread>
#include <QtAlgorithms>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Where the first "." or "->" of a variable name begins; -1 for a name without members.
int FirstSeparator(const QString &name)
{
    const int size = name.size();
    const QChar *text = name.constData();
    for (int i = 0; i < size; ++i) {
        if (text[i] == QLatin1Char('.'))
            return i;
        if (text[i] == QLatin1Char('-') && i + 1 < size && text[i + 1] == QLatin1Char('>'))
            return i;
    }
    return -1;
}

bool Fits32(quint64 value)
{
    return value <= std::numeric_limits<quint32>::max();
}

// How many variables ahead the index is asked for.
constexpr size_t kHashesAhead = 8;

// Asks for the memory at the address to be brought near, without waiting for it.
inline void Prefetch(const void *address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// Records read from the list at once by the walk over all of them.
constexpr int kLinksAtOnce = 1024;

quint64 FillerKey(int top, int record)
{
    return (quint64(quint32(top)) << 32) | quint32(record);
}

// FNV-1a over the UTF-16 units of a text, its bits then mixed down: the index takes the low
// bits, which FNV-1a alone draws from the low bits of the text's units only.
uint TextHash(const QString &text)
{
    uint hash = 2166136261u;
    const ushort *unit = text.utf16();
    for (int i = 0, size = text.size(); i < size; ++i) {
        hash ^= unit[i];
        hash *= 16777619u;
    }
    hash ^= hash >> 16;
    hash *= 0x85ebca6bu;
    hash ^= hash >> 13;
    hash *= 0xc2b2ae35u;
    hash ^= hash >> 16;
    return hash;
}

// One bit per record of [first, end), and the next record whose bit is set.
class CRecordBits
{
public:
    CRecordBits(int first, int end)
        : m_base(first & ~63), m_words((size_t(end - (first & ~63)) + 63) / 64), m_end(end)
    {
    }

    bool Test(int index) const
    {
        const int at = index - m_base;
        return (m_words[size_t(at) >> 6] >> (at & 63)) & 1u;
    }
    void Set(int index)
    {
        const int at = index - m_base;
        m_words[size_t(at) >> 6] |= quint64(1) << (at & 63);
    }
    // The first index from `from` on whose bit is set; the end when there is none.
    int Next(int from) const
    {
        if (from >= m_end)
            return m_end;
        const int at = from - m_base;
        size_t word = size_t(at) >> 6;
        quint64 bits = m_words[word] & (~quint64(0) << (at & 63));
        while (bits == 0) {
            if (++word == m_words.size())
                return m_end;
            bits = m_words[word];
        }
        return m_base + int(word * 64 + qCountTrailingZeroBits(bits));
    }
    // Sets the bits set in part, which lies within these records.
    void Add(const CRecordBits &part)
    {
        const size_t offset = size_t(part.m_base - m_base) / 64;
        for (size_t word = 0; word < part.m_words.size(); ++word)
            m_words[offset + word] |= part.m_words[word];
    }

private:
    int m_base;   // the record of the first word's first bit
    std::vector<quint64> m_words;
    int m_end;
};

// Records from which the first walk over them is shared out to threads, the threads, and the
// stretches per thread (a thread the system runs late leaves its stretches to the others).
constexpr int kSideBySideRecords = 1024 * 1024;
constexpr int kMaxWalkers = 4;
constexpr int kStretchesPerWalker = 4;

// The records of a stretch that begins with a variable (or at the first record) which are
// looked up by their names: variables, and elements of such records (of any record after a
// variable without a name); with the hashes of the variables' names, in order.
struct NamedStretch
{
    NamedStretch(int first, int last) : begin(first), end(last), named(first, last) {}

    int begin;
    int end;
    CRecordBits named;
    int namedCount = 0;
    int elementCount = 0;
    std::vector<uint> varHashes;
};

// Calls visit(record, link) for the records [begin, end) in order, their links read a run of
// records at a time, until visit returns false; the record it returned false for, else end.
template <typename Visit>
int VisitLinks(const VarInfoList &vars, int begin, int end, Visit visit)
{
    VarInfoList::Link links[kLinksAtOnce];
    for (int first = begin; first < end; first += kLinksAtOnce) {
        const int chunk = std::min(kLinksAtOnce, end - first);
        vars.Links(first, chunk, links);
        for (int k = 0; k < chunk; ++k) {
            if (!visit(first + k, links[k]))
                return first + k;
        }
    }
    return end;
}

void FindNamed(const VarInfoList &vars, NamedStretch &stretch)
{
    bool afterUnnamed = true;   // no node to join: at the start and after a variable without a name
    VisitLinks(vars, stretch.begin, stretch.end, [&](int record, const VarInfoList::Link &link) {
        const int parent = link.parent;
        const bool element = parent >= 0 && link.element && stretch.named.Test(parent);
        if (parent >= 0 && !afterUnnamed && !element)
            return true;
        stretch.named.Set(record);
        ++stretch.namedCount;
        stretch.elementCount += element;
        afterUnnamed = false;
        if (parent < 0) {
            const QString name = vars.Name(record);
            afterUnnamed = name.isEmpty();
            stretch.varHashes.push_back(TextHash(name));
        }
        return true;
    });
}

// The first variable from `from` on; the list's size when there is none.
int NextVariable(const VarInfoList &vars, int from)
{
    return VisitLinks(vars, from, vars.size(), [](int, const VarInfoList::Link &link) { return link.parent >= 0; });
}

} // namespace

CModelFileVars::CModelFileVars(const VarInfoList &vars, const QMap<QString, QString> &descs, int columns)
    : m_vars(vars), m_descs(descs), m_columns(columns)
{
    FindTopLevel();
}

QString CModelFileVars::Desc(const QString &name) const
{
    const auto it = m_descs.constFind(name);
    return it == m_descs.cend() ? name : it.value();
}

QString CModelFileVars::Text(int record, int column) const
{
    if (column < 0 || column >= m_columns)
        return QString();
    switch (column) {
    case 0:
        return m_vars.LastPart(record);
    case 1:
        return Desc(m_vars.Name(record));
    default:
        break;
    }
    return FieldText(m_vars.at(record), column);
}

QStringList CModelFileVars::RecordTexts(int record) const
{
    const VarInfo info = m_vars.at(record);
    QStringList texts{info.name, Desc(info.name)};
    for (int column = 2; column < m_columns; ++column)
        texts << FieldText(info, column);
    return texts;
}

QString CModelFileVars::FieldText(const VarInfo &info, int column)
{
    switch (column) {
    case 2:
        return info.addr;
    case 3:
        return info.size;
    case 4:
        return info.type;
    case 5:
        return info.location;
    case 6:
        return info.isPtr ? QStringLiteral("true") : QStringLiteral("false");
    case 7:
        return QString::number(info.ptrOffset);
    case 8: {
        if (info.ptrOffsets.isEmpty())
            return info.isPtr ? QString::number(info.ptrOffset) : QString();
        QString chain;
        for (int i = 0; i < info.ptrOffsets.size(); ++i) {
            if (i > 0)
                chain += QLatin1Char(',');
            chain += QString::number(info.ptrOffsets.at(i));
        }
        return chain;
    }
    case 9:
        return QString::number(info.bitSize);
    case 10:
        return QString::number(info.bitOffset);
    default:
        return QString();
    }
}

bool CModelFileVars::IsValid(int record) const
{
    if (m_vars.Parent(record) < 0 && m_columns == kMapColumns) {
        // A symbol keeps its texts as the map wrote them.
        bool addrOk = false;
        bool sizeOk = false;
        Text(record, 2).trimmed().toUInt(&addrOk, 16);
        const quint32 size = Text(record, 3).trimmed().toUInt(&sizeOk, 10);
        return addrOk && sizeOk && (size > 0 || m_vars.Name(record).contains(SymReader::RecursionMarker()));
    }
    const quint64 size = m_vars.Size(record);
    if (!Fits32(m_vars.Address(record)) || !Fits32(size))
        return false;
    return size > 0 || m_vars.Name(record).contains(SymReader::RecursionMarker());
}

int CModelFileVars::FindTop(const QString &text) const
{
    if (text.isEmpty())
        return -1;
    return FindTop(text, TextHash(text));
}

int CModelFileVars::FindTop(const QString &text, uint hash) const
{
    const int top = FindIn(m_names, text, hash);
    if (top >= 0 || !text.contains(QLatin1Char('[')))
        return top;
    if (!m_elementsIndexed.load(std::memory_order_acquire))
        IndexElements();
    return FindIn(m_elements, text, hash);
}

int CModelFileVars::FindIn(const NameTable &table, const QString &text, uint hash) const
{
    if (table.count == 0)
        return -1;
    const size_t mask = table.entries.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const Slot &entry = table.entries[slot];
        if (entry.top < 0)
            return -1;
        if (entry.hash == hash && m_vars.Name(m_tops[size_t(entry.top)].record) == text)
            return entry.top;
    }
}

void CModelFileVars::Insert(NameTable &table, int top, uint hash)
{
    // At most three quarters full.
    if (size_t(table.count + 1) * 4 > table.entries.size() * 3) {
        CBulkVector<Slot> old;
        old.swap(table.entries);
        size_t size = std::max<size_t>(16, old.size());
        while (size_t(table.count + 1) * 4 > size * 3)
            size *= 2;
        table.entries.assign(size, {-1, 0});
        table.count = 0;
        for (const Slot &entry : old) {
            if (entry.top >= 0)
                Insert(table, entry.top, entry.hash);
        }
    }
    const size_t mask = table.entries.size() - 1;
    size_t slot = hash & mask;
    while (table.entries[slot].top >= 0)
        slot = (slot + 1) & mask;
    table.entries[slot] = {top, hash};
    ++table.count;
}

void CModelFileVars::IndexElements() const
{
    QMutexLocker locker(&m_elementsLock);
    if (m_elementsIndexed.load(std::memory_order_relaxed))
        return;
    int count = 0;
    for (int top = 0; top < m_plain.size(); ++top)
        count += m_plain.testBit(top);
    size_t size = 16;
    while (size * 3 < size_t(count + 1) * 4)
        size *= 2;
    m_elements.entries.assign(size, {-1, 0});
    for (int top = 0; top < m_plain.size(); ++top) {
        if (m_plain.testBit(top))
            Insert(m_elements, top, TextHash(m_vars.Name(m_tops[size_t(top)].record)));
    }
    m_plain.clear();
    m_elementsIndexed.store(true, std::memory_order_release);
}

bool CModelFileVars::Fills(int top, int record) const
{
    return m_tops[size_t(top)].record == record
           || (IsShared(top) && m_fillers.contains(FillerKey(top, record)));
}

QVector<int> CModelFileVars::Members(int top) const
{
    QVector<int> members;
    for (int range = m_tops[size_t(top)].firstRange; range >= 0; range = m_ranges.at(range).next) {
        for (int record = m_ranges.at(range).begin; record < m_ranges.at(range).end; ++record)
            members.append(record);
    }
    return members;
}

// Only the names of variables and of the elements of array variables (which stand beside their
// array) are built: every other record below a variable waits in the chain of the node of the
// nearest such record before it.
void CModelFileVars::FindTopLevel()
{
    const int count = m_vars.size();
    // Which records are looked up by their names: found first, without the names, so that the
    // lists and the index below are made once at their size. A firmware has several records
    // for each of these; the others are passed over in runs. The records of a variable follow
    // it: a large list is walked in stretches that begin with a variable, side by side.
    std::vector<NamedStretch> stretches;
    const int walkers =
        count < kSideBySideRecords ? 1 : std::max(1, std::min<int>(kMaxWalkers, QThread::idealThreadCount()));
    const int parts = walkers > 1 ? walkers * kStretchesPerWalker : 1;
    for (int begin = 0, part = 1; begin < count; ++part) {
        const int end = part >= parts ? count : NextVariable(m_vars, qMax(begin + 1, int(qint64(count) * part / parts)));
        stretches.emplace_back(begin, end);
        begin = end;
    }
    RunSideBySide(walkers, int(stretches.size()),
                  [this, &stretches](int, int stretch) { FindNamed(m_vars, stretches[size_t(stretch)]); });
    CRecordBits named(0, count);
    int namedCount = 0;
    int elementCount = 0;
    // The hashes of the variables' names, in order: the look-ups below, one per variable, go to
    // places of the index all over it, each one a wait for memory unless asked for ahead.
    std::vector<uint> varHashes;
    for (NamedStretch &stretch : stretches) {
        named.Add(stretch.named);
        namedCount += stretch.namedCount;
        elementCount += stretch.elementCount;
        if (varHashes.empty())
            varHashes.swap(stretch.varHashes);
        else
            varHashes.insert(varHashes.end(), stretch.varHashes.begin(), stretch.varHashes.end());
    }
    stretches.clear();
    // Each named record makes one node at most.
    m_tops.reserve(size_t(namedCount));
    m_plain.resize(namedCount);
    size_t tableSize = 16;
    while (tableSize * 3 < size_t(namedCount - elementCount + 1) * 4)
        tableSize *= 2;
    m_names.entries.assign(tableSize, {-1, 0});

    // The records that made a node of a name of their own, without a separator: the elements
    // of such a record are plain.
    CRecordBits own(0, count);
    // Plain elements are only so while no other name with an index is known.
    bool indexedNames = false;
    // The last run of a node's chain where it is not its first, and the node whose chain took
    // the last run: the runs of a node mostly follow one another, so the table is asked only
    // when the chain changes.
    QHash<int, int> lastRange;
    int chainTop = -1;
    int chainRange = -1;
    // Puts the records [begin, end) at the end of the node's chain.
    const auto chainRun = [&](int top, int begin, int end) {
        TopNode &node = m_tops[size_t(top)];
        int last = chainRange;
        if (top != chainTop)
            last = node.firstRange < 0 ? -1 : lastRange.value(top, node.firstRange);
        chainTop = top;
        if (last >= 0 && m_ranges.at(last).end == begin) {
            m_ranges[last].end = end;
            chainRange = last;
            return;
        }
        const int made = m_ranges.size();
        m_ranges.append({begin, end, -1});
        chainRange = made;
        if (last < 0) {
            node.firstRange = made;
        } else {
            m_ranges[last].next = made;
            lastRange.insert(top, made);
        }
    };
    const auto newTop = [this](int record) {
        m_tops.push_back({record, -1});
        return int(m_tops.size()) - 1;
    };
    int current = -1;   // the node of the last variable or element, -1 for none
    size_t nextVar = 0; // into varHashes
    // Each named record, then the records up to the next one, which wait in the chain of the
    // node the named record left current. The named records' links are read a run at a time.
    VarInfoList::Link links[kLinksAtOnce];
    int linksFirst = 0;
    int linksEnd = 0;
    for (int i = named.Next(0); i < count;) {
        const int next = named.Next(i + 1);
        if (i >= linksEnd) {
            linksFirst = i;
            linksEnd = std::min(count, i + kLinksAtOnce);
            m_vars.Links(linksFirst, linksEnd - linksFirst, links);
        }
        const VarInfoList::Link &link = links[i - linksFirst];
        const int parent = link.parent;
        uint varHash = 0;
        if (parent < 0) {
            varHash = varHashes[nextVar];
            if (nextVar + kHashesAhead < varHashes.size()) {
                const size_t mask = m_names.entries.size() - 1;
                Prefetch(&m_names.entries[varHashes[nextVar + kHashesAhead] & mask]);
            }
            ++nextVar;
        }
        int waiting = i + 1;   // the first record of the run that waits in the chain
        if (parent >= 0 && !indexedNames && own.Test(parent) && link.element) {
            current = newTop(i);
            own.Set(i);
            if (m_elementsIndexed.load(std::memory_order_relaxed))
                Insert(m_elements, current, TextHash(m_vars.Name(i)));
            else
                m_plain.setBit(current);
        } else {
            const QString name = m_vars.Name(i);
            const int separator = FirstSeparator(name);
            current = -1;
            if (separator >= 0) {
                // A member named in full: it waits in the chain of its first name part's node.
                current = FindTop(name.left(separator));
                if (current < 0) {
                    current = newTop(-1);
                    m_topSteps.append(current);
                }
                waiting = i;
            } else {
                const uint hash = parent < 0 ? varHash : TextHash(name);
                const int found = name.isEmpty() ? -1 : FindTop(name, hash);
                if (found >= 0) {
                    // A later variable of a name fills the first node of that name again.
                    if (!m_shared.contains(found)) {
                        m_shared.insert(found);
                        m_fillers.insert(FillerKey(found, m_tops[size_t(found)].record));
                    }
                    m_fillers.insert(FillerKey(found, i));
                    m_tops[size_t(found)].record = i;
                    current = found;
                } else {
                    const int made = newTop(i);
                    if (!name.isEmpty()) {
                        Insert(m_names, made, hash);
                        own.Set(i);
                        indexedNames = indexedNames || name.contains(QLatin1Char('['));
                        current = made;
                    }
                }
            }
        }
        if (current >= 0 && waiting < next)
            chainRun(current, waiting, next);
        i = next;
    }
}
