#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The content of an answer that grows with the firmware or with time, kept within an item count
// and a byte budget, so that no answer holds the GUI thread or the server for long and every
// one fits the tool-call guard's result cache. An answer that was cut says so in a last item,
// {"truncated":true,"total":...,"returned":...} (and where the tool pages, "offset" and
// "nextOffset"), and the tool's description tells how to get the rest.
class CBoundedContent
{
public:
    // UTF-8 bytes of the items' texts an answer holds at most; with the structured copy of the
    // same values the whole answer stays well below the guard's 0x40000-byte cache limit.
    static constexpr int kMaxTextBytes = 96 * 1024;

    explicit CBoundedContent(int maxItems);

    // Appends {"type":"text","text":text}; false, and nothing appended, once the answer is full.
    bool Add(const QString &text);
    // Appends the newest of `texts` (oldest first) that the answer still has room for, in their
    // order: a history cut for room keeps its newest points. How many were appended.
    int AddNewest(const QStringList &texts);
    bool IsFull() const { return m_full; }
    int Count() const { return m_items.size(); }
    const QJsonArray &Items() const { return m_items; }

    // How many entries of each list the room takes when the lists share it: in turns, each list
    // takes its next entry while `items` entries and `bytes` bytes last, so that every list gets
    // its share and a list with fewer leaves the rest to the others. sizes[p] are the byte sizes
    // of list p's entries in the order it would give them.
    static QVector<int> Share(const QVector<QVector<int>> &sizes, int items, int bytes);

    // Appends the note of a cut answer: `total` items exist (of what was asked for), `returned`
    // of them are in the answer. With paging (offset >= 0) also the offset it began at and the
    // one to ask for next.
    void AddCutNote(qint64 total, int returned, qint64 offset = -1);

private:
    int m_maxItems;
    int m_bytes = 0;
    bool m_full = false;
    QJsonArray m_items;
};
