#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// A list read a page at a time (get-var-names, get-var-table). Every page answers the same way:
// one text item per entry (a name as it is, a row as its compact JSON), then the page note
// {"offset":..,"returned":..,"total":..,"truncated":..[,"nextOffset":..]}, and as structured
// content the note's members with the entries under "items". "truncated" is true exactly when
// entries follow the page, and only then "nextOffset" names the offset of the next page; a page
// at or past the end holds no entry and says so.
struct CListPage
{
    QString prefix;      // only names that begin with it; "" for all
    qint64 offset = 0;   // the first matching entry of the page, counted from 0
    int limit = 0;       // the most entries of the page

    // The page the arguments ask for, at most maxItems entries: offset an integer >= 0 (0 when
    // absent), limit an integer >= 1 (maxItems when absent, taken as maxItems above it), prefix
    // a text. False with the -32602 message for the first argument that is none of that.
    bool Read(const QJsonObject &arguments, int maxItems, QString &problem);
};

// Gathers the entries of one page within the answer's byte budget (CBoundedContent's), then
// answers it.
class CPageAnswer
{
public:
    CPageAnswer(const CListPage &page, qint64 total);

    // The first matching entry the page holds, and whether the page takes more entries.
    qint64 First() const { return m_page.offset; }
    bool WantsMore() const { return !m_full && m_items.size() < m_page.limit; }
    // Adds the next entry: a text, or an object (its text is its compact JSON). False, and
    // nothing added, when the page is full.
    bool Add(const QJsonValue &entry);

    QJsonObject Result(const QJsonValue &id) const;

private:
    CListPage m_page;
    qint64 m_total;
    QJsonArray m_items;
    QJsonArray m_texts;
    int m_bytes = 0;
    bool m_full = false;
};
