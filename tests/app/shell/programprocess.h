#pragma once

// The program orvane as a process of its own: offscreen, with HOME, TMPDIR and the XDG folders
// below a root folder of the test, so that nothing it writes reaches the user's folders and its
// single-instance mailbox (keyed through a file in the temporary folder) is not another test's.
#include "pubactions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <unistd.h>

// The folders are root/home, root/tmpdir, root/xdg_config_home, ... (owner-only).
inline QProcessEnvironment IsolatedEnvironment(const QString &root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char *name : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                             "XDG_RUNTIME_DIR"}) {
        const QString dir = root + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QLatin1String(name), dir);
    }
    return env;
}

// The command that starts the program with these arguments. A program of root runs without
// its capabilities (setpriv), so that file permissions bind it as they bind any user.
inline QStringList ProgramCommand(const QStringList &arguments)
{
    QStringList command;
    if (::geteuid() == 0)
        command << QStringLiteral("setpriv") << QStringLiteral("--inh-caps=-all") << QStringLiteral("--bounding-set=-all");
    return command << QStringLiteral(ORVANE_PROGRAM) << arguments;
}

// Starts the program on these arguments in root (IsolatedEnvironment, working folder root),
// its texts on the standard error in UTF-8 whatever the system's locale; false when it did not
// start within timeoutMs.
inline bool StartIsolated(QProcess &process, const QString &root, const QStringList &arguments, int timeoutMs)
{
    QProcessEnvironment env = IsolatedEnvironment(root);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(root);
    QStringList command = ProgramCommand(arguments);
    process.start(command.takeFirst(), command);
    return process.waitForStarted(timeoutMs);
}

// The mailbox's key file appears once the application object exists, after the termination
// signals are caught.
inline bool MailboxReady(const QString &root)
{
    return !QDir(root + QStringLiteral("/tmpdir")).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty();
}

// The program's settings file below root (the per-user data folder's "orvane/ini/orvane.ini").
inline QString SettingsFile(const QString &root)
{
    return root + QStringLiteral("/xdg_data_home/orvane/ini/orvane.ini");
}

// The first recent project in the settings the program keeps somewhere below root.
inline QString FirstRecent(const QString &root)
{
    QDirIterator it(root, {QStringLiteral("orvane.ini")}, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return QString();
    CPubActions settings(false);
    return settings.GetStringList(QStringLiteral("RECENT"), QStringLiteral("PROJECTS"), QStringList(), it.next()).value(0);
}

// A field of /proc/<pid>/status in kB ("VmHWM": the peak resident size, "VmRSS": the resident
// size now); -1 when the process is gone.
inline qint64 ProcessMemoryKb(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
