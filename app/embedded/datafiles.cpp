/*
 * Provides the checked file operations for the data directory: creating folders, atomic writes and
 * copies, flushing, hashing and measuring free space. Failures become a text code through
 * reportDataError, whose false result callers return directly. A written file is committed, then
 * flushed together with its folder, and only then announced to the observer, which is the one
 * piece of shared state. Copying and hashing both read through streamFile, so the same size limit
 * and chunk size apply to them.
 */
#include "datafiles.h"

#include "datadirectorynames.h"
#include "functool.h"
#include "safefilewriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kChunkSize = 65536;
constexpr qint64 kSpaceMargin = 262144;
constexpr qint64 kSpaceReserve = 8388608;

// Null means that nobody listens; a later setDataChangeObserver call replaces the earlier
// observer.
DataChangeObserver g_observer = nullptr;

const QString kFileCode = QStringLiteral("ORVANE_DATA_SCHEMA_FILE");
const QString kPathUnsafe = QStringLiteral("ORVANE_DATA_SCHEMA_PATH_UNSAFE");
const QString kFileTooLarge = QStringLiteral("ORVANE_DATA_SCHEMA_FILE_TOO_LARGE");
const QString kFileReadFailed = QStringLiteral("ORVANE_DATA_SCHEMA_FILE_READ_FAILED");
const QString kFileWriteFailed = QStringLiteral("ORVANE_DATA_SCHEMA_FILE_WRITE_FAILED");

// opened separates a failed open from a failed sync; errorNumber is written only when the open
// succeeded.
bool fsyncPath(const QString &path, int flags, int *errorNumber, bool *opened)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    *opened = fd >= 0;
    if (fd < 0)
        return false;
    // errno is saved before close(), which could overwrite it.
    const bool synced = ::fsync(fd) == 0;
    *errorNumber = synced ? 0 : errno;
    ::close(fd);
    return synced;
}

bool flushPath(const QString &path, int flags, QString *error, const QString &codePrefix)
{
    int errorNumber = 0;
    bool opened = false;
    if (fsyncPath(path, flags, &errorNumber, &opened))
        return true;
    if (!opened)
        return reportDataError(error, codePrefix + QStringLiteral(":FLUSH_OPEN_FAILED"));
    // With the prefix "P" and errno 5 the code reads "P:FLUSH_FAILED:5".
    return reportDataError(error, codePrefix + QStringLiteral(":FLUSH_FAILED:")
                                      + QString::number(uint(errorNumber)));
}

// Creates missing parents first and syncs each parent after adding to it. For "/a/b/c" with only
// "/a" present, it makes b and syncs "/a", then makes c and syncs "/a/b". It expects a clean
// absolute path.
bool makeFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    // The root folder is its own parent, which ends the recursion.
    if (parent != path && !makeFolder(parent))
        return false;
    // Another process may create the folder between the check and mkdir; that counts as success if
    // the entry is a folder. New folders are open to the owner only.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        return errno == EEXIST && QFileInfo(path).isDir();
    int errorNumber = 0;
    bool opened = false;
    return fsyncPath(parent, O_RDONLY | O_DIRECTORY, &errorNumber, &opened);
}

enum class StreamResult { Done, ReadFailed, TooLarge, SinkFailed };

// Feeds the sink with chunks of the file up to the size limit.
StreamResult streamFile(QFile &source, const std::function<bool(const QByteArray &)> &sink)
{
    qint64 total = 0;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kChunkSize);
        // read() returns an empty array both at the end and on an error, so the error state has to
        // tell them apart.
        if (chunk.isEmpty()) {
            if (source.error() != QFileDevice::NoError)
                return StreamResult::ReadFailed;
            break;
        }
        total += chunk.size();
        // Counts the bytes actually read, so a file that grows after its size was checked is still
        // caught. A file of exactly the limit passes, and the sink never receives a chunk that
        // crosses it.
        if (total > kMaxDataFileSize)
            return StreamResult::TooLarge;
        if (!sink(chunk))
            return StreamResult::SinkFailed;
    }
    return StreamResult::Done;
}

// Settings and their backups hold secrets; the data directory's files are the program's own,
// never reached through a link.
constexpr CSafeFileWriter::Options kSaveOptions = CSafeFileWriter::OwnerOnly;

// Needs a sum that is not negative. Comparing with the remaining room avoids the overflow itself:
// with 10 left, a term of 11 is refused and the sum stays unchanged.
bool addChecked(qint64 *sum, qint64 term)
{
    if (term > std::numeric_limits<qint64>::max() - *sum)
        return false;
    *sum += term;
    return true;
}

} // namespace

bool dataEntryExists(const QFileInfo &info)
{
    // exists() follows links and is false for one whose target is missing; isSymLink() makes such
    // an entry count as present.
    return info.exists() || info.isSymLink();
}

bool reportDataError(QString *error, const QString &code)
{
    if (error)
        *error = code;
    return false;
}

void setDataChangeObserver(DataChangeObserver observer)
{
    g_observer = observer;
}

void notifyDataChange(const QString &path)
{
    if (g_observer)
        g_observer(path);
}

bool ensureDataFolder(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (dataEntryExists(info)) {
        // A link is refused even when it leads to a folder.
        if (info.isDir() && !info.isSymLink())
            return true;
        return reportDataError(error, kPathUnsafe);
    }
    // Cleaning matters for the recursion: the absolutePath() of "/a/b/" is "/a/b", not "/a".
    if (!makeFolder(QDir::cleanPath(info.absoluteFilePath())))
        return reportDataError(error, QStringLiteral("ORVANE_DATA_SCHEMA_DIRECTORY_CREATE_FAILED"));
    notifyDataChange(path);
    return true;
}

// Stops at the first failure and leaves the folders made so far. A repeated call is harmless to
// them, since existing folders pass. A missing data directory is created along with its first
// folder.
bool ensureDataLayout(const QString &dataDirectory, QString *error)
{
    static const char *const folders[] = {"config", "projects", "logs", "cache", "vyt-data"};
    for (const char *folder : folders) {
        if (!ensureDataFolder(dataPath(dataDirectory, folder), error))
            return false;
    }
    return true;
}

// A missing file is a success with exists false and size 0. For a refused entry exists is true but
// size stays 0, as the real size is stored only after all checks pass. Either output may be null.
bool inspectRegularFile(const QString &path, bool *exists, qint64 *size, QString *error)
{
    const QFileInfo info(path);
    const bool present = dataEntryExists(info);
    if (exists)
        *exists = present;
    if (size)
        *size = 0;
    if (!present)
        return true;
    if (!info.isFile() || info.isSymLink())
        return reportDataError(error, kPathUnsafe);
    if (info.size() > kMaxDataFileSize)
        return reportDataError(error, kFileTooLarge);
    if (size)
        *size = info.size();
    return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error,
                         const QString &codePrefix)
{
    CSafeFileWriter file(path, kSaveOptions);
    if (!file.Open(nullptr))
        return reportDataError(error, codePrefix + QStringLiteral(":OPEN_FAILED"));
    if (!file.Write(bytes))
        return reportDataError(error, codePrefix + QStringLiteral(":WRITE_FAILED"));
    if (!file.Commit(nullptr))
        return reportDataError(error, codePrefix + QStringLiteral(":COMMIT_FAILED"));
    // By now the new file is in place, so a failed flush returns false without undoing the write,
    // and the observer is not told.
    if (!flushFileToDisk(path, error, codePrefix))
        return false;
    notifyDataChange(path);
    return true;
}

bool openDataFile(QFile &file, const QString &path)
{
    // Opened without blocking and checked once open: a path swapped for a named pipe or a
    // link after it was looked at is refused all the same.
    return FuncTool::OpenRegularFile(file, path, QIODevice::ReadOnly, nullptr, false, false);
}

bool copyFileAtomically(const QString &sourcePath, const QString &destinationPath, QString *error)
{
    QFile source;
    // The source is opened first, so an unreadable source ends the copy before the destination is
    // touched.
    if (!openDataFile(source, sourcePath))
        return reportDataError(error, kFileReadFailed);
    CSafeFileWriter destination(destinationPath, kSaveOptions);
    if (!destination.Open(nullptr))
        return reportDataError(error, kFileWriteFailed);

    const StreamResult result = streamFile(source, [&destination](const QByteArray &chunk) {
        return destination.Write(chunk);
    });
    if (result != StreamResult::Done) {
        // Abandons the unfinished output before choosing the code, so a partial copy is never
        // committed.
        destination.Cancel();
        if (result == StreamResult::ReadFailed)
            return reportDataError(error, kFileReadFailed);
        if (result == StreamResult::TooLarge)
            return reportDataError(error, kFileTooLarge);
        return reportDataError(error, kFileWriteFailed);
    }
    if (!destination.Commit(nullptr))
        return reportDataError(error, QStringLiteral("ORVANE_DATA_SCHEMA_FILE_COMMIT_FAILED"));
    if (!flushFileToDisk(destinationPath, error, kFileCode))
        return false;
    notifyDataChange(destinationPath);
    return true;
}

bool flushFileToDisk(const QString &path, QString *error, const QString &codePrefix)
{
    // The rename that made the file visible is durable only once its folder is synced too.
    return flushPath(path, O_RDONLY, error, codePrefix)
           && flushFolderToDisk(QFileInfo(path).absolutePath(), error, codePrefix);
}

bool flushFolderToDisk(const QString &path, QString *error, const QString &codePrefix)
{
    // O_DIRECTORY makes the open fail when the path is not a folder.
    return flushPath(path, O_RDONLY | O_DIRECTORY, error, codePrefix);
}

bool fileSha256Hex(const QString &path, QString *digest, QString *error)
{
    QFile file;
    if (!openDataFile(file, path))
        return reportDataError(error, kFileReadFailed);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // This sink always returns true, so the last check below can only mean a read failure.
    const StreamResult result = streamFile(file, [&hash](const QByteArray &chunk) {
        hash.addData(chunk);
        return true;
    });
    if (result == StreamResult::TooLarge)
        return reportDataError(error, kFileTooLarge);
    if (result != StreamResult::Done)
        return reportDataError(error, kFileReadFailed);
    // The digest is 64 lowercase hex characters and is left untouched on failure.
    if (digest)
        *digest = QString::fromLatin1(hash.result().toHex());
    return true;
}

bool checkFreeSpace(const QString &dataDirectory, qint64 firstSize, qint64 secondSize, QString *error)
{
    qint64 required = 0;
    // The first size counts twice. Sizes 1000 and 500 need 2000 + 262144 + 500 + 8388608 = 8653252
    // bytes. A negative size gets the same code as an overflow.
    if (firstSize < 0 || secondSize < 0 || !addChecked(&required, firstSize)
        || !addChecked(&required, firstSize) || !addChecked(&required, kSpaceMargin)
        || !addChecked(&required, secondSize) || !addChecked(&required, kSpaceReserve))
        return reportDataError(error, QStringLiteral("ORVANE_DATA_SCHEMA_SPACE_OVERFLOW"));

    const QStorageInfo storage(QFileInfo(dataDirectory).absoluteFilePath());
    // A volume that is invalid or not ready becomes -1, so a failed query is not mistaken for a
    // full disk with 0 bytes.
    const qint64 available = storage.isValid() && storage.isReady() ? storage.bytesAvailable() : -1;
    if (available < 0)
        return reportDataError(error, QStringLiteral("ORVANE_DATA_SCHEMA_SPACE_QUERY_FAILED"));
    if (available < required)
        return reportDataError(error, QStringLiteral("ORVANE_DATA_SCHEMA_SPACE_INSUFFICIENT:%1:%2")
                                          .arg(required)
                                          .arg(available));
    return true;
}

// Requires the exact length and refuses capitals: "0a1F" with length 4 fails at "F". The cleanup
// uses it with 32 to recognize migration folders.
bool isLowerHexText(const QString &text, int length)
{
    if (text.size() != length)
        return false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}
