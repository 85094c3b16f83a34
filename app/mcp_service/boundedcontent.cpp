/*
 * Gathers the text items of an answer until an item count or a byte budget is reached. The first
 * text that does not fit closes the answer for good, so a later, smaller one cannot slip in behind
 * a gap. AddNewest picks its texts from the end and hands them to Add, while the cut note goes in
 * past both limits.
 */
#include "boundedcontent.h"

#include "mcpresponses.h"
#include "mcptoolargs.h"

CBoundedContent::CBoundedContent(int maxItems)
    : m_maxItems(maxItems)
{
}

bool CBoundedContent::Add(const QString &text)
{
    if (m_full)
        return false;
    const int bytes = text.toUtf8().size();
    if (m_items.size() >= m_maxItems || m_bytes + bytes > kMaxTextBytes) {
        m_full = true;
        return false;
    }
    m_bytes += bytes;
    m_items.append(TextItem(text));
    return true;
}

int CBoundedContent::AddNewest(const QStringList &texts)
{
    // With room for 3 items and 5 small texts, first moves from 5 to 2, and texts 2 to 4 go in.
    int first = texts.size();
    int bytes = m_bytes;
    while (first > 0 && m_items.size() + (texts.size() - first) < m_maxItems) {
        const int more = texts.at(first - 1).toUtf8().size();
        if (bytes + more > kMaxTextBytes)
            break;
        bytes += more;
        --first;
    }
    for (int i = first; i < texts.size(); ++i)
        Add(texts.at(i));
    if (first > 0)
        m_full = true;
    return texts.size() - first;
}

QVector<int> CBoundedContent::Share(const QVector<QVector<int>> &sizes, int items, int bytes)
{
    QVector<int> taken(sizes.size(), 0);
    // Sizes {10,10,10} and {10} with 3 items and 100 bytes give 2 and 1. The bytes left only
    // shrink, so a list whose next entry is too big is finished, even with smaller entries behind
    // it.
    for (bool more = true; more;) {
        more = false;
        for (int list = 0; list < sizes.size(); ++list) {
            const QVector<int> &entries = sizes.at(list);
            if (taken.at(list) >= entries.size() || items <= 0 || entries.at(taken.at(list)) > bytes)
                continue;
            --items;
            bytes -= entries.at(taken.at(list));
            ++taken[list];
            more = true;
        }
    }
    return taken;
}

void CBoundedContent::AddCutNote(qint64 total, int returned, qint64 offset)
{
    QJsonObject note{{QStringLiteral("truncated"), true},
                     {QStringLiteral("total"), total},
                     {QStringLiteral("returned"), returned}};
    if (offset >= 0) {
        note.insert(QStringLiteral("offset"), offset);
        note.insert(QStringLiteral("nextOffset"), offset + returned);
    }
    // Appended directly, because Add would refuse it in a full answer; Count then includes the
    // note.
    m_items.append(TextItem(CompactJsonText(note)));
}
