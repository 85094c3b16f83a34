#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>

// Largest file that is inspected, copied or digested.
constexpr qint64 kMaxDataFileSize = 16777216;

// Writes the code into the error text when one is given; always returns false.
bool reportDataError(QString *error, const QString &code);

// True for anything at the path, a dangling link included (QFileInfo::exists follows links).
bool dataEntryExists(const QFileInfo &info);

// The path is a real folder afterwards (created with its missing parents, owner-only).
bool ensureDataFolder(const QString &path, QString *error);
// "config", "projects", "logs", "cache" and "vyt-data", in this order.
bool ensureDataLayout(const QString &dataDirectory, QString *error);
// A missing path succeeds with exists false; a link, a folder or a device is unsafe.
bool inspectRegularFile(const QString &path, bool *exists, qint64 *size, QString *error);

// Temporary file beside the target, rename, then fsync of the file and its folder. The
// written file is readable by its owner only.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error,
                         const QString &codePrefix);
// Opens a regular file of the data directory for reading, never through a link, never
// blocking on what is not a regular file; false when it is not one (or does not open).
bool openDataFile(QFile &file, const QString &path);
bool copyFileAtomically(const QString &sourcePath, const QString &destinationPath, QString *error);
bool flushFileToDisk(const QString &path, QString *error, const QString &codePrefix);
bool flushFolderToDisk(const QString &path, QString *error, const QString &codePrefix);

bool fileSha256Hex(const QString &path, QString *digest, QString *error);
bool checkFreeSpace(const QString &dataDirectory, qint64 firstSize, qint64 secondSize, QString *error);
bool isLowerHexText(const QString &text, int length);

// Told the path of every change that has reached the disk (a folder made, a file written or
// copied, a file or folder removed), after the change. Lets a test stop the process between
// two steps; nothing is observed by default.
using DataChangeObserver = void (*)(const QString &path);
void setDataChangeObserver(DataChangeObserver observer);
void notifyDataChange(const QString &path);
