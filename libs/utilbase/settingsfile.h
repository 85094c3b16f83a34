#pragma once

#include "utilbase_global.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

// The text of a settings (ini) file, read and written for the settings accessor. A settings
// file is trusted no more than a project: only a regular file (symbolic links followed) or a
// missing one is read, and the open never blocks (see FuncTool::OpenRegularFile). Anything
// else there (a named pipe, a device, a link to one), and a file beyond MAX_FILE_SIZE, is
// refused for the rest of the run: it is neither read nor written, and the program goes on
// with what it sets, kept in memory. A write replaces a regular file by a rename of a new one
// (never writing through a link into what it points at), readable and writable by its owner
// only; a write that fails keeps its text in memory too, in place of the file's, until a
// later write succeeds. Any thread.
class UTILBASE_EXPORT CSettingsFile
{
    Q_DECLARE_TR_FUNCTIONS(CSettingsFile)

public:
    static constexpr qint64 MAX_FILE_SIZE = 4 * 1024 * 1024;

    // The file's text (empty for a missing file), or the text kept in memory for it.
    static QByteArray Read(const QString &path);
    // False with the reason when the text did not reach the file.
    static bool Write(const QString &path, const QByteArray &text, QString *error);
    // Why the file is not used (a translated text naming the path and what lies there);
    // empty while it is used.
    static QString Refusal(const QString &path);
    // Why the last write of the file did not reach it; empty when it did (or none was made).
    static QString WriteFailure(const QString &path);
    // Narrows an existing regular file to its owner; anything else there is left alone.
    static void RestrictToOwner(const QString &path);
};
