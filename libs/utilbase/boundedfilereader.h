#pragma once

#include "utilbase_global.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

// How every file the program reads whole is read: within a bound the reader names, and the
// size decided once, before anything is read. Only a regular file is opened (links followed,
// never blocking: FuncTool::OpenRegularFile); its size is taken from the open file and
// checked against the bound; exactly that many bytes are read, and a file that changed size
// meanwhile (grown or cut short while it was read) is refused, so a reader never holds more
// than it decided to take nor half of a file that was being written. Every refusal is a
// translated text naming the path and the cause. One object per read, any thread.
class UTILBASE_EXPORT CBoundedFileReader
{
    Q_DECLARE_TR_FUNCTIONS(CBoundedFileReader)

public:
    // limit: the most bytes the caller takes from this file.
    CBoundedFileReader(const QString &path, qint64 limit);

    // Opens the file and decides its size; false with the reason (missing, not a regular
    // file, does not open, larger than the limit). With missingAllowed a path where nothing
    // exists is no error: true, and Missing() tells.
    bool Open(QString *error, bool missingAllowed = false);
    bool Missing() const { return m_missing; }
    // The bytes Read takes, decided by Open.
    qint64 Size() const { return m_size; }
    // Reads exactly Size() bytes into data (room for that many); false with the reason when
    // the file ends before them, holds more than them, or a read fails.
    bool ReadInto(char *data, QString *error);
    // The same into bytes (resized to Size()).
    bool Read(QByteArray &bytes, QString *error);

    // Open and Read in one; a missing file with missingAllowed gives empty bytes and true.
    static bool ReadFile(const QString &path, qint64 limit, QByteArray &bytes, QString *error,
                         bool missingAllowed = false);

private:
    QString m_path;
    qint64 m_limit;
    qint64 m_size = 0;
    bool m_missing = false;
    QFile m_file;
};
