#include "dropfilepath.h"

#include <QRegularExpression>
#include <QUrl>

QString DropFilePath(const QString &text)
{
    if (!text.startsWith(QLatin1String("file:///")))
        return QString();
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n]"));
    const QString first = text.section(lineBreak, 0, 0).trimmed();
    return QUrl(first).toLocalFile();
}
