/*
 * Reads single values out of a JSON object and refuses those with the wrong type, size or form.
 * Callers first settle the key set with checkExactFields, then use the readers, which report
 * failure only by returning false, so the caller supplies the error text.
 */
#include "embeddedfields.h"

#include <QJsonArray>
#include <QSet>

#include <cmath>

namespace {

// 2^64 as a double: the first value that an unsigned 64-bit integer cannot hold.
constexpr double kTwoTo64 = 18446744073709551616.0;

} // namespace

bool checkExactFields(const QJsonObject &object, const QStringList &required,
                      const QStringList &optional, const QString &context, QString *error)
{
    // Optional keys are not looked for here; they matter only below, where they are exempt from
    // the unknown-field error.
    for (const QString &key : required) {
        if (!object.contains(key)) {
            if (error)
                *error = QStringLiteral("Embedded %1 is missing %2").arg(context, key);
            return false;
        }
    }
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!required.contains(it.key()) && !optional.contains(it.key())) {
            if (error)
                *error = QStringLiteral("Embedded %1 contains unknown field %2").arg(context, it.key());
            return false;
        }
    }
    return true;
}

bool readBoundedString(const QJsonObject &object, const QString &key, int maxLength, QString *value)
{
    const QJsonValue item = object.value(key);
    if (!item.isString())
        return false;
    const QString text = item.toString();
    if (text.isEmpty() || text.size() > maxLength)
        return false;
    *value = text;
    return true;
}

bool readBoundedInteger(const QJsonObject &object, const QString &key, quint64 maximum,
                        quint64 *value)
{
    const QJsonValue item = object.value(key);
    if (!item.isDouble())
        return false;
    const double number = item.toDouble();
    // Written so that NaN fails too.
    if (!(number >= 0.0 && number < kTwoTo64) || std::floor(number) != number)
        return false;
    // Converting the maximum to double can round it up: 9007199254740995 becomes 9007199254740996,
    // so that number passes here and is stopped by the integer comparison below.
    if (number > static_cast<double>(maximum))
        return false;
    const quint64 converted = static_cast<quint64>(number);
    // The double comparison above rounds the maximum; the exact check follows the conversion.
    if (converted > maximum || static_cast<double>(converted) != number)
        return false;
    *value = converted;
    return true;
}

DecimalText parseDecimalText(const QString &text, quint64 *value)
{
    // "0" passes and "007" does not, so each number has exactly one accepted spelling.
    if (text.isEmpty() || (text.size() > 1 && text.at(0) == QLatin1Char('0')))
        return DecimalText::NotCanonical;
    quint64 result = 0;
    // Only noted, not returned at once: a later character that is not a digit must still make the
    // text NotCanonical rather than OutOfRange.
    bool overflow = false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < '0' || u > '9')
            return DecimalText::NotCanonical;
        const quint64 digit = u - '0';
        // Tests for overflow without causing it. With result 1844674407370955161, digit 5 gives
        // the limit 1844674407370955161 and fits, while digit 6 gives 1844674407370955160 and
        // overflows.
        if (result > (~quint64(0) - digit) / 10)
            overflow = true;
        else
            result = result * 10 + digit;
    }
    if (overflow)
        return DecimalText::OutOfRange;
    *value = result;
    return DecimalText::Canonical;
}

bool readDecimalText(const QJsonObject &object, const QString &key, bool allowZero, quint64 *value)
{
    const QJsonValue item = object.value(key);
    if (!item.isString())
        return false;
    quint64 number = 0;
    // Malformed text and a value too large for 64 bits both end as a plain false here.
    if (parseDecimalText(item.toString(), &number) != DecimalText::Canonical)
        return false;
    if (number == 0 && !allowZero)
        return false;
    *value = number;
    return true;
}

bool readStringList(const QJsonObject &object, const QString &key, int maxCount, int maxLength,
                    QStringList *value)
{
    const QJsonValue item = object.value(key);
    if (!item.isArray())
        return false;
    const QJsonArray array = item.toArray();
    // An empty array passes; callers that need certain entries check for them afterwards.
    if (array.size() > maxCount)
        return false;
    QStringList list;
    // The set finds duplicates, while the list keeps the order of the array.
    QSet<QString> seen;
    for (const QJsonValue &element : array) {
        if (!element.isString())
            return false;
        const QString text = element.toString();
        if (text.isEmpty() || text.size() > maxLength || seen.contains(text))
            return false;
        seen.insert(text);
        list.append(text);
    }
    *value = list;
    return true;
}
