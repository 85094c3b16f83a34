#include "cprojectfile.h"

#include "functool.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Makes the rename itself durable; a folder that cannot be opened or synced is no failure of
// the save, which is complete once the rename succeeded.
void SyncFolder(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool CProjectFile::Save(const QString &path, const QByteArray &text, QString *error)
{
    QSaveFile file(path);
    // The rename must never fall back to writing the target in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.write(text) != text.size() || !file.flush()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, FuncTool::WriteFailureText(file, text.size()));
        file.cancelWriting();
        return false;
    }
    // Makes the new text durable before it replaces the old file.
    if (::fsync(file.handle()) != 0) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    SyncFolder(path);
    return true;
}

bool CProjectFile::Load(const QString &path, QByteArray &text, QString *error)
{
    QFile file;
    if (!FuncTool::OpenRegularFile(file, path, QIODevice::ReadOnly, error))
        return false;
    if (file.size() > MAX_FILE_SIZE) {
        if (error)
            *error = QStringLiteral("%1: %2 bytes, more than a project file may hold (%3)")
                         .arg(path)
                         .arg(file.size())
                         .arg(MAX_FILE_SIZE);
        return false;
    }
    text = file.read(MAX_FILE_SIZE + 1);
    if (text.size() > MAX_FILE_SIZE || file.error() != QFile::NoError) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
