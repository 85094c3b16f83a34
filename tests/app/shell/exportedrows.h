#pragma once

// The rows of a file that a plot's 导出数据 wrote: the header's names, then one list of texts
// per row, in place of what header and rows held (UTF-8 with a byte-order mark, lines ended by
// CR LF).
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

inline bool ReadExportedRows(const QString &path, QStringList &header, QList<QStringList> &rows)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return false;
    header = lines.takeFirst().split(QLatin1Char(','));
    rows.clear();
    for (const QString &line : qAsConst(lines))
        rows << line.split(QLatin1Char(','));
    return true;
}
