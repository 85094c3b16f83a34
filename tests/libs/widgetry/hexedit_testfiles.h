#pragma once

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

// A sparse file of the given size in dir, with some bytes written at given places; takes no
// disk space for the rest. Empty when this file system cannot make one.
inline QString MakeSparseFile(const QTemporaryDir &dir, qlonglong size, const QMap<qlonglong, QByteArray> &marks)
{
    const QString path = dir.filePath(QStringLiteral("sparse.bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return QString();
    for (auto it = marks.constBegin(); it != marks.constEnd(); ++it) {
        if (!file.seek(it.key()) || file.write(it.value()) != it.value().size())
            return QString();
    }
    return path;
}
