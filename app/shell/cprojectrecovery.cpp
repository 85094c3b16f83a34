/*
 * Keeps project texts as separate files in one folder and works out which of them the user has not
 * been told about. Write picks a free name and creates the file; TakeUnannounced compares the
 * folder with a list in the settings file and stores what it found as the new list. The two meet
 * only in the folder and the suffix, so a file without that suffix is not reported.
 */
#include "cprojectrecovery.h"

#include "functool.h"
#include "pubactions.h"
#include "safefilewriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kRecoveryGroup = QStringLiteral("RECOVERY");
const QString kShownKey = QStringLiteral("SHOWN");
const QString kSuffix = QStringLiteral(".orvane");

} // namespace

QString CProjectRecovery::Folder()
{
    return FuncTool::GetAppDataDir() + QStringLiteral("recovery/");
}

QString CProjectRecovery::Write(const QString &projectPath, const QByteArray &text, QString *error)
{
    QString localError;
    if (!error)
        error = &localError;
    const QString folder = Folder();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("%1: %2").arg(folder, QStringLiteral("cannot create the folder"));
        return QString();
    }
    // Only the user may list or read what is kept here.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QString base = QFileInfo(projectPath).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("untitled");
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int attempt = 0; attempt < 100; ++attempt) {
        // With base "demo" and stamp S the names tried are demo-S.orvane, demo-S-1.orvane and so
        // on up to demo-S-99.orvane.
        const QString name = attempt == 0 ? QStringLiteral("%1-%2%3").arg(base, stamp, kSuffix)
                                          : QStringLiteral("%1-%2-%3%4").arg(base, stamp).arg(attempt).arg(kSuffix);
        const QString path = folder + name;
        // exists() follows a link, so a link whose target is gone needs the second test.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        if (CSafeFileWriter::WriteFile(path, text, CSafeFileWriter::NewOnly | CSafeFileWriter::OwnerOnly, error))
            return path;
        // Only a name taken meanwhile is tried again.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        return QString();
    }
    *error = QStringLiteral("%1: %2").arg(folder, QStringLiteral("no free file name"));
    return QString();
}

QStringList CProjectRecovery::TakeUnannounced(const QString &iniFile)
{
    const QFileInfoList files = QDir(Folder()).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files,
                                                            QDir::Time | QDir::Reversed);
    CPubActions settings(false);
    const QStringList shown = settings.GetStringList(kRecoveryGroup, kShownKey, QStringList(), iniFile);
    QStringList present;
    QStringList fresh;
    for (const QFileInfo &file : files) {
        const QString path = file.absoluteFilePath();
        present << path;
        if (!shown.contains(path))
            fresh << path;
    }
    // The list becomes what the folder holds now, so entries of deleted files drop out: with A and
    // B listed and B and C present, C is returned and B and C are stored.
    if (present != shown)
        settings.WriteStringList(kRecoveryGroup, kShownKey, present, iniFile);
    return fresh;
}
