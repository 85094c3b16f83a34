/*
 * Writes a test's input files and runs its external tools, reporting failure through a bool and
 * not a message.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// Small file and process helpers shared by the reader's tests.
namespace ReaderTestUtil {

inline bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QString Run(const QString &program, const QStringList &args, bool *ok)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The wait ends after 120 seconds; a program that cannot start, times out, crashes or exits
    // nonzero leaves *ok false.
    process.start(program, args);
    *ok = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    return QString::fromLocal8Bit(process.readAll());
}

} // namespace ReaderTestUtil
