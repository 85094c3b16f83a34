#pragma once

#include <QByteArray>
#include <QString>

// The project file on disk. Saving never leaves a half-written project behind and never
// replaces what is not a project file: the target must be a regular file (or missing; a link
// is followed to the file it names), the text goes to a new file beside it, is flushed to the
// disk, and only then takes its place by a rename (CSafeFileWriter), so an interrupted or
// refused save leaves the previous file, or whatever lies at the path, as it was.
class CProjectFile
{
public:
    // Larger files are refused unread.
    static constexpr qint64 MAX_FILE_SIZE = 64 * 1024 * 1024;

    // false with an error text naming the path and the cause; the old file is then unchanged.
    static bool Save(const QString &path, const QByteArray &text, QString *error);
    // false with an error text when the file does not open, is not a file, is too large or
    // changes while it is read.
    static bool Load(const QString &path, QByteArray &text, QString *error);
};
