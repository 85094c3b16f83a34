/*
 * Reduces a typed or stored encoding name to one of two fixed spellings, ignoring case and
 * surrounding blanks.
 */
#include "consoleparam.h"

QString ConsoleParam::KnownEncoding(const QString &text)
{
    const QString word = text.trimmed();
    if (word.compare(QLatin1String("GBK"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("GBK");
    if (word.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0
        || word.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("UTF8");
    return QString();
}
