#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A project that could not be saved at a close nobody answers (a termination signal, the
// embedded host's shutdown) is kept as a recovery file in the user's own data folder, readable
// and writable by the user only, and named to the user at the next start.
class CProjectRecovery
{
public:
    // The per-user application-data folder + "recovery/".
    static QString Folder();

    // Writes the project text to a new file of the folder named after the project (or
    // "untitled") and the time, with owner-only permissions, and flushes it to the disk; its
    // path, or empty with the error text.
    static QString Write(const QString &projectPath, const QByteArray &text, QString *error);

    // The recovery files of the folder that have not been named to the user yet, oldest first;
    // from now on they count as named (the list lives in the settings file, section "RECOVERY").
    static QStringList TakeUnannounced(const QString &iniFile);
};
