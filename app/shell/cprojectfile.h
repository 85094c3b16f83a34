#pragma once

#include <QByteArray>
#include <QString>

// The project file on disk. Saving never leaves a half-written project behind: the text goes
// to a temporary file beside the target, is flushed to the disk, and only then replaces the
// target by a rename, so an interrupted or failed save leaves the previous file as it was.
class CProjectFile
{
public:
    // Larger files are refused unread.
    static constexpr qint64 MAX_FILE_SIZE = 64 * 1024 * 1024;

    // false with an error text naming the path and the cause; the old file is then unchanged.
    static bool Save(const QString &path, const QByteArray &text, QString *error);
    // false with an error text when the file does not open, is not a file or is too large.
    static bool Load(const QString &path, QByteArray &text, QString *error);
};
