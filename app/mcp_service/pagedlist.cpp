/*
 * Turns the paging arguments of a list call into a checked window, then gathers the entries of
 * that window and packs them into one JSON-RPC result. Read must succeed first, since CPageAnswer
 * works from its own copy of the page. The caller then offers entries in list order, starting at
 * First(), until Add refuses or the list ends, and Result derives the next offset from how many
 * were taken.
 */
#include "pagedlist.h"

#include "boundedcontent.h"
#include "mcpresponses.h"
#include "mcptoolargs.h"

#include <QJsonDocument>

#include <cmath>

namespace {

// Offsets beyond any list: every one of them is past the end, none wraps around.
constexpr double kLargestOffset = 9007199254740992.0; // 2^53, the last exact JSON integer

// A whole JSON number at least `least`; false for anything else (a fraction, a text, a
// boolean, null, an array or an object).
bool WholeNumber(const QJsonValue &value, double least, double &number)
{
    if (!value.isDouble())
        return false;
    number = value.toDouble();
    return std::isfinite(number) && std::floor(number) == number && number >= least;
}

QString ValueText(const QJsonValue &value)
{
    // QJsonDocument holds only an array or an object, so the value is wrapped in an array and the
    // brackets are cut off: 1.5 becomes "[1.5]", then "1.5".
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

bool CListPage::Read(const QJsonObject &arguments, int maxItems, QString &problem)
{
    const QJsonValue prefixValue = arguments.value(QStringLiteral("prefix"));
    // An absent argument is undefined and takes its default; an explicit null is not undefined and
    // is refused.
    if (!prefixValue.isUndefined() && !prefixValue.isString()) {
        problem = QStringLiteral("参数类型错误: prefix 应为 string，收到 %1").arg(JsonTypeName(prefixValue));
        return false;
    }
    prefix = prefixValue.toString();

    offset = 0;
    const QJsonValue offsetValue = arguments.value(QStringLiteral("offset"));
    if (!offsetValue.isUndefined()) {
        double number = 0;
        if (!WholeNumber(offsetValue, 0, number)) {
            problem = QStringLiteral("参数无效: offset 应为不小于0的整数，收到 %1").arg(ValueText(offsetValue));
            return false;
        }
        // Capped while still a double, because converting one beyond qint64's range is undefined:
        // 1e300 becomes 2^53.
        offset = static_cast<qint64>(qMin(number, kLargestOffset));
    }

    limit = maxItems;
    const QJsonValue limitValue = arguments.value(QStringLiteral("limit"));
    if (!limitValue.isUndefined()) {
        double number = 0;
        if (!WholeNumber(limitValue, 1, number)) {
            problem = QStringLiteral("参数无效: limit 应为不小于1的整数，收到 %1").arg(ValueText(limitValue));
            return false;
        }
        limit = static_cast<int>(qMin(number, double(maxItems)));
    }
    return true;
}

CPageAnswer::CPageAnswer(const CListPage &page, qint64 total)
    : m_page(page)
    , m_total(total)
{
}

bool CPageAnswer::Add(const QJsonValue &entry)
{
    if (!WantsMore())
        return false;
    const QString text = entry.isObject() ? CompactJsonText(entry.toObject()) : entry.toString();
    const int bytes = text.toUtf8().size();
    // A page holds at least one entry, so that paging always moves on.
    if (!m_items.isEmpty() && m_bytes + bytes > CBoundedContent::kMaxTextBytes) {
        // Stays set, so a shorter entry offered later is refused too. Otherwise the page would
        // have a gap, and nextOffset would skip the refused entry for good.
        m_full = true;
        return false;
    }
    m_bytes += bytes;
    m_items.append(entry);
    m_texts.append(TextItem(text));
    return true;
}

QJsonObject CPageAnswer::Result(const QJsonValue &id) const
{
    const qint64 returned = m_items.size();
    // Offset 4 with 3 entries of 10 gives 7, so the page is truncated; offset 50 of 10 gives 50
    // and is not.
    const qint64 next = m_page.offset + returned;
    QJsonObject note{{QStringLiteral("offset"), m_page.offset},
                     {QStringLiteral("returned"), returned},
                     {QStringLiteral("total"), m_total},
                     {QStringLiteral("truncated"), next < m_total}};
    if (next < m_total)
        note.insert(QStringLiteral("nextOffset"), next);
    QJsonArray content = m_texts;
    content.append(TextItem(CompactJsonText(note)));
    QJsonObject structured = note;
    structured.insert(QStringLiteral("items"), m_items);
    return QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("result"),
                        QJsonObject{{QStringLiteral("content"), content},
                                    {QStringLiteral("structuredContent"), structured}}}};
}
