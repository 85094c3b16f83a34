#include "settingsfile.h"

#include "boundedfilereader.h"
#include "functool.h"
#include "safefilewriter.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the run knows of one settings file beyond its bytes on disk.
struct Held
{
    QString refusal;      // not used at all
    QString writeFailure; // the last write did not reach the file
    QByteArray text;      // the settings in force, while either of the two is set
};

QMutex g_mutex;

QHash<QString, Held> &Files()
{
    static QHash<QString, Held> files;
    return files;
}

void Refuse(const QString &path, const QString &reason)
{
    Files()[path].refusal = reason;
    qWarning().noquote() << CSettingsFile::tr("设置文件未使用, 本次运行使用默认设置且不写入该文件: %1").arg(reason);
}

// The user may have put a link in the settings file's place; nobody else reads it.
constexpr CSafeFileWriter::Options kWriteOptions = CSafeFileWriter::FollowLinks | CSafeFileWriter::OwnerOnly;

} // namespace

QByteArray CSettingsFile::Read(const QString &path)
{
    QMutexLocker lock(&g_mutex);
    const auto held = Files().constFind(path);
    if (held != Files().constEnd() && (!held->refusal.isEmpty() || !held->writeFailure.isEmpty()))
        return held->text;
    CBoundedFileReader reader(path, MAX_FILE_SIZE);
    QString error;
    QByteArray text;
    // A file that does not open for another reason (its permissions) is not replaced either:
    // the user may mean it to stay as it is.
    if (!reader.Open(&error, true) || (!reader.Missing() && !reader.Read(text, &error))) {
        Refuse(path, error);
        return QByteArray();
    }
    return text;
}

bool CSettingsFile::Write(const QString &path, const QByteArray &text, QString *error)
{
    QMutexLocker lock(&g_mutex);
    Held &held = Files()[path];
    QString failure = held.refusal;
    if (failure.isEmpty()) {
        // A target that is not a regular file (or a link to one) is refused for the rest of
        // the run; a write that failed otherwise is tried again by the next one.
        if (!CSafeFileWriter::CheckTarget(path, kWriteOptions, &failure))
            Refuse(path, failure);
        else
            CSafeFileWriter::WriteFile(path, text, kWriteOptions, &failure);
    }
    if (failure.isEmpty()) {
        held = Held();
        Files().remove(path);
        return true;
    }
    if (held.refusal.isEmpty())
        held.writeFailure = failure;
    held.text = text;
    if (error)
        *error = failure;
    return false;
}

QString CSettingsFile::Refusal(const QString &path)
{
    QMutexLocker lock(&g_mutex);
    return Files().value(path).refusal;
}

QString CSettingsFile::WriteFailure(const QString &path)
{
    QMutexLocker lock(&g_mutex);
    return Files().value(path).writeFailure;
}

void CSettingsFile::RestrictToOwner(const QString &path)
{
    if (!Refusal(path).isEmpty())
        return;
    QFile file;
    if (FuncTool::OpenRegularFile(file, path, QIODevice::ReadOnly, nullptr, true) && file.isOpen())
        ::fchmod(file.handle(), S_IRUSR | S_IWUSR);
}
