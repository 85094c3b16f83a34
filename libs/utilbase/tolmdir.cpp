/*
 * Creates folders and takes the result from the disk, so a plain file at the path gives false.
 */
#include "tolmdir.h"

#include <QDir>
#include <QFileInfo>

bool TolmDir::MKDir(const QString &path)
{
    if (path.isEmpty())
        return false;
    QDir().mkpath(path);
    return QFileInfo(path).isDir();
}
