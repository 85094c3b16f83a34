#pragma once

#include "utilbase_global.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFlags>
#include <QString>

// How every file the program writes reaches the disk.
//
// The target must be a regular file or missing. A named pipe, a device, a socket or a folder
// there is refused with a text that says what lies there, and so is a symbolic link, unless the
// user chose the path (FollowLinks): then the file the link names is replaced, but never a
// link that points nowhere, and never what is not a regular file at its end. An existing file
// that its mode keeps from being written is refused too.
//
// The bytes go to a new file beside the target (named as QSaveFile names its own: the target's
// name, ".", six letters or digits), are made durable, and take the target's place by one
// rename that looks at what it replaced: when the target was swapped for anything but a
// regular file meanwhile, that is put back and the write refused. An interrupted or failed
// write leaves the target as it was. An existing target keeps its permissions, a new one gets
// the umask's. GUI thread or any other; one object per write.
class UTILBASE_EXPORT CSafeFileWriter
{
    Q_DECLARE_TR_FUNCTIONS(CSafeFileWriter)

public:
    enum Option {
        NoOption = 0,
        // The user chose the path: a symbolic link there is followed to the file it names.
        FollowLinks = 0x1,
        // Readable and writable by its owner only, also when the file existed before.
        OwnerOnly = 0x2,
        // Only a new file: fails when anything exists at the path.
        NewOnly = 0x4,
    };
    Q_DECLARE_FLAGS(Options, Option)

    explicit CSafeFileWriter(const QString &path, Options options = NoOption);
    // A write not committed leaves the target as it was.
    ~CSafeFileWriter();
    CSafeFileWriter(const CSafeFileWriter &) = delete;
    CSafeFileWriter &operator=(const CSafeFileWriter &) = delete;

    // Checks the target and opens the new file; false with the reason.
    bool Open(QString *error);
    // The new file, open for writing between a successful Open and Commit or Cancel.
    QFile &File() { return m_file; }
    // Appends bytes to the new file; false when not all of them reached it (Commit then fails).
    bool Write(const QByteArray &bytes);
    // Makes the new file durable and puts it in the target's place; false with the reason (a
    // write that stopped short, the disk, the target changed since Open), the target then as
    // it was.
    bool Commit(QString *error);
    // Drops the new file.
    void Cancel();

    // Whether what lies at the path may be replaced with these options (a regular file, or
    // nothing; a link only with FollowLinks); false with the reason. Its permissions are
    // Open's to find.
    static bool CheckTarget(const QString &path, Options options, QString *error);
    // Open, write and commit in one.
    static bool WriteFile(const QString &path, const QByteArray &bytes, Options options, QString *error);
    // Opens the file for appending (created when missing) under the same rule for the target:
    // a regular file, a link only with FollowLinks; never blocks. False with the reason.
    static bool OpenForAppend(QFile &file, const QString &path, Options options, QString *error);

    // The same for a file of an open folder, by its name there, for writers that hold their
    // folder open (a log of the process's own): a descriptor to append to, or -1 (errno set)
    // for anything but a regular file or a new one.
    static int OpenForAppendAt(int folder, const QByteArray &name, Options options);

private:
    // The name the rename replaces (the end of the link with FollowLinks); false with the
    // reason, also, with writable, when an existing file's mode keeps it from being written.
    static bool ResolveTarget(const QString &path, Options options, QString &target, bool &exists, QString *error,
                              bool writable);
    bool Replace(QString *error);
    void RemoveTemporary();

    QString m_path;
    Options m_options;
    QString m_target;
    QString m_temporary;
    QFile m_file;
    qint64 m_expected = 0;
    bool m_writeFailed = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CSafeFileWriter::Options)
