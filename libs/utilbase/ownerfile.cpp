/*
 * Opens and writes files with owner-only permissions.
 */
#include "ownerfile.h"

#include "functool.h"

#include <QByteArray>
#include <QFile>

bool OpenOwnerFileForWrite(QFile &file)
{
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    FuncTool::CheckFileDir(file.fileName());
    if (file.exists())
        file.setPermissions(ownerOnly);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Again after the open, for a file that the open has just created.
    file.setPermissions(ownerOnly);
    return true;
}

bool WriteAllAndClose(QFile &file, const QByteArray &bytes)
{
    bool ok = file.write(bytes) == bytes.size();
    // flush stands first so that it runs even after a short write.
    ok = file.flush() && ok;
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}
