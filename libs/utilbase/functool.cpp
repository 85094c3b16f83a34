#include "functool.h"

#include "boundedfilereader.h"
#include "safefilewriter.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTextCodec>
#include <QTimer>
#include <QtEndian>

#include <xxhash.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const quint32 kCrcPolynomial = 0x04C11DB7;
const qint64 kXxHashBlock = 65536;
const qint64 kMd5Block = 10240;
const int kPingWaitMs = 500;

QString &vytDirOverride()
{
    static QString path;
    return path;
}

quint32 crcWord(quint32 crc, quint32 word)
{
    crc ^= word;
    for (int bit = 0; bit < 32; ++bit)
        crc = (crc & 0x80000000u) ? (crc << 1) ^ kCrcPolynomial : (crc << 1);
    return crc;
}

QTextCodec *gbkCodec()
{
    static QTextCodec *codec = QTextCodec::codecForName("GBK");
    return codec;
}

// The folder part of a path up to and including its last "/"; empty without one.
QString folderOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString fromEnv(const char *name)
{
    const QString value = QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name)).trimmed();
    if (value.isEmpty())
        return QString();
    QString path = value;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(path);
}

// The executable name of a process of the current user, or empty.
QString ownProcessImage(const QString &pid)
{
    const QByteArray procDir = QByteArray("/proc/") + pid.toLatin1();
    struct stat info;
    if (::stat(procDir.constData(), &info) != 0 || info.st_uid != ::getuid())
        return QString();
    char target[PATH_MAX];
    const QByteArray exeLink = procDir + "/exe";
    const ssize_t len = ::readlink(exeLink.constData(), target, sizeof(target) - 1);
    if (len <= 0)
        return QString(); // kernel thread, zombie or gone
    QString exe = QFile::decodeName(QByteArray(target, int(len)));
    const QString deleted = QStringLiteral(" (deleted)");
    if (exe.endsWith(deleted))
        exe.chop(deleted.size());
    return exe.mid(exe.lastIndexOf(QLatin1Char('/')) + 1);
}

QList<qint64> findOwnProcesses(const QString &imageName)
{
    QList<qint64> pids;
    if (imageName.isEmpty())
        return pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric && ownProcessImage(entry) == imageName)
            pids.append(pid);
    }
    return pids;
}

void appendFileInfos(QList<QFileInfo> &list, const QString &folder, bool recursive)
{
    const QDir dir(folder);
    const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase;
    list += dir.entryInfoList(QDir::Files | QDir::NoSymLinks, order);
    if (!recursive)
        return;
    const QFileInfoList subFolders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, order);
    for (const QFileInfo &sub : subFolders)
        appendFileInfos(list, sub.filePath(), true);
}

int versionPart(const QString &part)
{
    bool ok = false;
    const int value = part.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

// ---- folders --------------------------------------------------------------------------

QString FuncTool::GetVYTDir()
{
    const QString override = vytDirOverride();
    if (!override.isEmpty()) {
        QDir().mkpath(override);
        return override;
    }
    QString dir = QCoreApplication::applicationDirPath();
    AdjustPath(dir);
    dir += QStringLiteral("vyt-data/");
    if (QDir().mkpath(dir) && QFileInfo(dir).isWritable())
        return dir;
    const QString fallback = GetAppDataDir();
    QDir().mkpath(fallback);
    return fallback;
}

void FuncTool::SetVYTDirOverride(const QString &path)
{
    QString cleaned = QDir::fromNativeSeparators(QDir::cleanPath(path));
    if (cleaned == QLatin1String("."))
        cleaned.clear();
    if (!cleaned.isEmpty())
        cleaned = withSlash(cleaned);
    vytDirOverride() = cleaned;
}

void FuncTool::AdjustPath(QString &path)
{
    if (path.isEmpty())
        return;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    path = withSlash(path);
}

QString FuncTool::GetAppDataDir()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString FuncTool::GetDataDir(const QString &name)
{
    const QString dir = GetVYTDir() + name + QLatin1Char('/');
    QDir().mkpath(dir);
    return dir;
}

QString FuncTool::GetDataDir(enumModuleID module)
{
    return GetDataDir(GetModuleName(module));
}

bool FuncTool::CheckFileDir(const QString &filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    QDir().mkpath(folder);
    return QFileInfo(folder).isDir();
}

bool FuncTool::ClearDir(const QString &path)
{
    // An empty path would name the current folder.
    if (path.trimmed().isEmpty())
        return false;
    return QDir(path).removeRecursively();
}

bool FuncTool::SplitPath(const QString &path, QString &folder, QString &name)
{
    if (path.isEmpty())
        return false;
    QString normal = path;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    folder = folderOf(normal);
    name = normal.mid(folder.size());
    return true;
}

QList<QFileInfo> FuncTool::GetFileInfoList(const QString &folder, bool recursive)
{
    QList<QFileInfo> list;
    appendFileInfos(list, folder, recursive);
    return list;
}

// ---- copying --------------------------------------------------------------------------

bool FuncTool::CopyFile(const QString &source, const QString &target, QString &error, bool compare)
{
    qInfo().noquote() << QStringLiteral("copy file: src=%1 dst=%2").arg(source, target);

    const QFileInfo sourceInfo(source);
    const QFileInfo targetInfo(target);
    if (sourceInfo.exists() && targetInfo.exists() && sourceInfo.size() == targetInfo.size()) {
        if (!compare)
            return true;
        const QString sourceMd5 = MakeMd5(source);
        if (!sourceMd5.isEmpty() && sourceMd5 == MakeMd5(target))
            return true;
    }

    // A target without a folder part goes to the current folder.
    const QString folder = folderOf(target);
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        qInfo().noquote() << QStringLiteral("copy file: make dir for %1").arg(target);
        if (!QDir().mkpath(folder)) {
            error = tr("目标目录创建失败.");
            return false;
        }
    }

    QByteArray bytes;
    QString reason;
    if (!CBoundedFileReader::ReadFile(source, MAX_READ_FILE_SIZE, bytes, &reason)) {
        error = tr("读源文件失败") + QStringLiteral(": ") + reason;
        return false;
    }
    if (!CSafeFileWriter::WriteFile(target, bytes, CSafeFileWriter::FollowLinks, &reason)) {
        error = tr("写目标文件失败") + QStringLiteral(": ") + reason;
        return false;
    }
    return true;
}

bool FuncTool::CopyDir(const QString &source, const QString &target, QString &error, bool compare)
{
    const QDir sourceDir(source);
    if (!sourceDir.exists()) {
        error = tr("源目录不存在");
        return false;
    }
    if (!QDir().mkpath(target)) {
        error = tr("目标目录创建失败.");
        return false;
    }

    // Every file is tried; a failed one makes the whole copy fail at the end.
    bool allCopied = true;
    const QFileInfoList entries = sourceDir.entryInfoList(
        QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    const QString targetFolder = withSlash(target);
    for (const QFileInfo &entry : entries) {
        const QString destination = targetFolder + entry.fileName();
        if (entry.isDir()) {
            if (!CopyDir(entry.filePath(), destination, error, compare))
                return false;
        } else if (!CopyFile(entry.filePath(), destination, error, compare)) {
            allCopied = false;
        }
    }
    return allCopied;
}

int FuncTool::RepairPngs(const QString &folder)
{
    int saved = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo &file : files) {
        if (file.suffix() != QLatin1String("png"))
            continue;
        QByteArray bytes;
        QImage image;
        if (!CBoundedFileReader::ReadFile(file.filePath(), MAX_READ_FILE_SIZE, bytes, nullptr)
            || !image.loadFromData(bytes))
            continue;
        CSafeFileWriter out(file.filePath(), CSafeFileWriter::FollowLinks);
        if (out.Open(nullptr) && image.save(&out.File(), "PNG") && out.Commit(nullptr))
            ++saved;
    }
    return saved;
}

// ---- files and hashes -----------------------------------------------------------------

bool FuncTool::WriteFile(const QString &path, const QString &text, QString *error)
{
    const int zero = text.indexOf(QChar(0));
    return WriteFile(path, (zero < 0 ? text : text.left(zero)).toLocal8Bit(), error);
}

bool FuncTool::WriteFile(const QString &path, const QByteArray &bytes, QString *error)
{
    CheckFileDir(path);
    // The caller's user chose the path.
    return CSafeFileWriter::WriteFile(path, bytes, CSafeFileWriter::FollowLinks | CSafeFileWriter::OwnerOnly, error);
}

QByteArray FuncTool::ReadFile(const QString &path)
{
    QByteArray bytes;
    CBoundedFileReader::ReadFile(path, MAX_READ_FILE_SIZE, bytes, nullptr);
    return bytes;
}

namespace {

// The refusal of what lies at path, which is not a regular file.
QString NotRegularText(const QString &path, mode_t mode)
{
    return QCoreApplication::translate("FuncTool", "不是普通文件(%1), 不能打开: %2").arg(FuncTool::FileKindText(mode), path);
}

} // namespace

QString FuncTool::FileKindText(uint mode)
{
    const char *kind;
    if (S_ISDIR(mode))
        kind = QT_TRANSLATE_NOOP("FuncTool", "文件夹");
    else if (S_ISFIFO(mode))
        kind = QT_TRANSLATE_NOOP("FuncTool", "命名管道");
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        kind = QT_TRANSLATE_NOOP("FuncTool", "设备");
    else if (S_ISSOCK(mode))
        kind = QT_TRANSLATE_NOOP("FuncTool", "套接字");
    else if (S_ISLNK(mode))
        kind = QT_TRANSLATE_NOOP("FuncTool", "符号链接");
    else
        kind = QT_TRANSLATE_NOOP("FuncTool", "特殊文件");
    return QCoreApplication::translate("FuncTool", kind);
}

bool FuncTool::CheckRegularFile(const QString &path, QString *error, bool missingAllowed)
{
    QString refusal;
    struct stat info = {};
    if (path.isEmpty()) {
        if (missingAllowed)
            return true;
        refusal = tr("未指定文件");
    } else if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT && missingAllowed)
            return true;
        refusal = errno == ENOENT ? tr("文件不存在: %1").arg(path)
                                  : tr("无法访问文件: %1 (%2)").arg(path, QString::fromLocal8Bit(strerror(errno)));
    } else if (S_ISREG(info.st_mode)) {
        return true;
    } else {
        refusal = NotRegularText(path, info.st_mode);
    }
    if (error)
        *error = refusal;
    return false;
}

bool FuncTool::OpenRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *error,
                               bool missingAllowed, bool followLinks)
{
    file.close();
    // A file built into the program (":/...") is no path of the filesystem: Qt opens it.
    if (path.startsWith(QLatin1Char(':'))) {
        file.setFileName(path);
        if (file.open(mode))
            return true;
        if (!file.exists() && missingAllowed)
            return true;
        if (error)
            *error = tr("无法打开文件: %1 (%2)").arg(path, file.errorString());
        return false;
    }
    const bool append = mode & QIODevice::Append;
    // Nothing that is not a regular file is opened at all when the path shows it (opening a
    // device can have effects of its own); the check after the open covers a path swapped
    // in between.
    if (!CheckRegularFile(path, error, missingAllowed || append))
        return false;
    const QByteArray name = QFile::encodeName(path);
    int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    flags |= append ? (O_WRONLY | O_APPEND | O_CREAT) : O_RDONLY;
    int fd;
    do {
        fd = ::open(name.constData(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int cause = errno;
        if (cause == ENOENT && missingAllowed && !append)
            return true;
        // A named pipe that nobody reads refuses a writer that does not wait.
        if (cause == ENXIO && !CheckRegularFile(path, error))
            return false;
        if (error)
            *error = tr("无法打开文件: %1 (%2)").arg(path, QString::fromLocal8Bit(strerror(cause)));
        return false;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // The path was swapped since it was looked at.
        ::close(fd);
        if (error)
            *error = NotRegularText(path, info.st_mode);
        return false;
    }
    // A regular file never blocks; reads and writes go on as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(path);
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = tr("无法打开文件: %1 (%2)").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString FuncTool::WriteFailureText(const QFileDevice &file, qint64 size)
{
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && quint64(size) > limit.rlim_cur)
        return tr("超过进程的文件大小上限 (RLIMIT_FSIZE, %1 字节), 需要 %2 字节").arg(quint64(limit.rlim_cur)).arg(size);
    return file.errorString();
}

quint32 FuncTool::crc32_st(const quint32 *words, quint32 count)
{
    quint32 crc = 0xFFFFFFFFu;
    for (quint32 i = 0; i < count; ++i)
        crc = crcWord(crc, words[i]);
    return crc;
}

quint32 FuncTool::crc32_st_expand(const quint32 *words, quint32 count, quint32 total)
{
    quint32 crc = crc32_st(words, count);
    for (quint32 i = count; i < total; ++i)
        crc = crcWord(crc, 0xFFFFFFFFu);
    return crc;
}

quint32 FuncTool::CalcBytesCRCNum(const QByteArray &bytes, quint32 size)
{
    const quint32 count = quint32(bytes.size()) / 4;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    quint32 crc = 0xFFFFFFFFu;
    for (quint32 i = 0; i < count; ++i)
        crc = crcWord(crc, qFromLittleEndian<quint32>(data + 4 * i));
    for (quint32 i = count; i < size / 4; ++i)
        crc = crcWord(crc, 0xFFFFFFFFu);
    return crc;
}

quint32 FuncTool::CalcFileCRCNum(const QString &path, quint32 size)
{
    const QByteArray bytes = ReadFile(path);
    if (bytes.isEmpty())
        return 0;
    return CalcBytesCRCNum(bytes, size);
}

QString FuncTool::CalcFileCRC(const QString &path, quint32 size)
{
    return QString::asprintf("%08X", CalcFileCRCNum(path, size));
}

quint32 FuncTool::MakeXxHash32(const QString &path)
{
    // Read in blocks; never blocks on what is not a regular file.
    QFile file;
    if (!OpenRegularFile(file, path, QIODevice::ReadOnly, nullptr))
        return 0;
    XXH32_state_t *state = XXH32_createState();
    if (!state)
        return 0;
    XXH32_reset(state, 0);
    QByteArray block(int(kXxHashBlock), Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const qint64 got = file.read(block.data(), kXxHashBlock);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        XXH32_update(state, block.constData(), size_t(got));
    }
    const quint32 hash = ok ? XXH32_digest(state) : 0;
    XXH32_freeState(state);
    return hash;
}

QString FuncTool::MakeMd5(const QString &path)
{
    // Read in blocks; never blocks on what is not a regular file.
    QFile file;
    if (!OpenRegularFile(file, path, QIODevice::ReadOnly, nullptr))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    while (!file.atEnd()) {
        const QByteArray block = file.read(kMd5Block);
        if (block.isEmpty())
            return QString(); // read error
        hash.addData(block);
    }
    return QString::fromLatin1(hash.result().toHex());
}

// ---- text and numbers -----------------------------------------------------------------

QString FuncTool::GBK2UTF8(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    const QByteArray text = zero < 0 ? bytes : bytes.left(zero);
    QTextCodec *codec = gbkCodec();
    return codec ? codec->toUnicode(text) : QString::fromLocal8Bit(text);
}

QString FuncTool::UTF82GBK(const QString &text)
{
    return QString::fromLatin1(UTF82GBKStr(text));
}

QByteArray FuncTool::UTF82GBKStr(const QString &text)
{
    QTextCodec *codec = gbkCodec();
    return codec ? codec->fromUnicode(text) : text.toLocal8Bit();
}

QString FuncTool::UTF82Unicode(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

quint32 FuncTool::String2UInt(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    int base = 10;
    QString digits = trimmed;
    if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits = trimmed.mid(2);
    } else if (trimmed.startsWith(QLatin1String("0b"), Qt::CaseInsensitive)) {
        base = 2;
        digits = trimmed.mid(2);
    }
    bool ok = false;
    const uint value = digits.toUInt(&ok, base);
    return ok ? value : 0;
}

QString FuncTool::Byte2HexString(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size() * 3);
    for (const char byte : bytes)
        text += QString::asprintf("%02x ", uint(uchar(byte)));
    return text;
}

QString FuncTool::HexStr(quint32 value)
{
    return QString::asprintf("0x%08X", value);
}

QString FuncTool::CutString(const QString &text, const QString &separator, int n)
{
    int pos = -1;
    for (int i = 0; i < n; ++i) {
        pos = text.indexOf(separator, pos + 1);
        if (pos < 0)
            return text;
    }
    return text.left(pos + 1);
}

QString FuncTool::SectionData(const QString &text, const QString &separator, int n)
{
    int pos = -1;
    for (int i = 0; i < n; ++i) {
        pos = text.indexOf(separator, pos + 1);
        if (pos < 0)
            return QString();
    }
    const int start = pos + 1;
    const int blank = text.indexOf(QLatin1Char(' '), start);
    return blank < 0 ? text.mid(start) : text.mid(start, blank - start);
}

bool FuncTool::GreaterOrEqualVer(const QString &a, const QString &b)
{
    QString left = a;
    QString right = b;
    for (QString *text : {&left, &right}) {
        text->remove(QLatin1Char('v'));
        text->remove(QLatin1Char('V'));
        text->remove(QLatin1Char(':'));
    }
    if (left == right)
        return true;
    const QStringList leftParts = left.split(QLatin1Char('.'));
    const QStringList rightParts = right.split(QLatin1Char('.'));
    const int common = qMin(leftParts.size(), rightParts.size());
    for (int i = 0; i < common; ++i) {
        const int l = versionPart(leftParts.at(i));
        const int r = versionPart(rightParts.at(i));
        if (l != r)
            return l > r;
    }
    return leftParts.size() > rightParts.size();
}

// ---- widgets and time -----------------------------------------------------------------

void FuncTool::SetComboIndex(QComboBox *combo, int value)
{
    if (!combo)
        return;
    int found = -1;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).toInt() == value)
            found = i;
    }
    if (found >= 0)
        combo->setCurrentIndex(found);
}

void FuncTool::SetComboIndex(QComboBox *combo, const QString &text)
{
    if (!combo)
        return;
    int found = -1;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == text)
            found = i;
    }
    if (found >= 0)
        combo->setCurrentIndex(found);
}

void FuncTool::DoDelay(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void FuncTool::DoDelayUI(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    qint64 left;
    while ((left = milliseconds - clock.elapsed()) > 0) {
        wake.start(int(left));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// ---- system ---------------------------------------------------------------------------

bool FuncTool::CheckProcess(const QString &imageName)
{
    const QList<qint64> pids = findOwnProcesses(imageName);
    QStringList listed;
    for (qint64 pid : pids)
        listed << QString::number(pid);
    qInfo().noquote() << QStringLiteral("checkProcess %1: [%2]").arg(imageName, listed.join(QLatin1Char(',')));
    return !pids.isEmpty();
}

void FuncTool::KillProcess(const QString &imageName)
{
    qInfo().noquote() << "killProcess start" << imageName;
    const qint64 self = QCoreApplication::applicationPid();
    const QList<qint64> pids = findOwnProcesses(imageName);
    bool failed = pids.isEmpty();
    for (qint64 pid : pids) {
        if (pid == self)
            continue;
        if (::kill(pid_t(pid), SIGKILL) != 0)
            failed = true;
    }
    if (failed)
        qInfo().noquote() << "killProcess error" << imageName;
}

bool FuncTool::CheckPing(const QString &host)
{
    if (host.trimmed().isEmpty())
        return false;
    QProcess ping;
    ping.setProcessChannelMode(QProcess::MergedChannels);
    // "--" ends the options, so a host text can never become one.
    ping.start(QStringLiteral("ping"),
               {QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"), QStringLiteral("0.5"),
                QStringLiteral("--"), host});
    if (!ping.waitForStarted(kPingWaitMs))
        return false;
    ping.waitForReadyRead(kPingWaitMs);
    if (!ping.waitForFinished(kPingWaitMs)) {
        ping.kill();
        ping.waitForFinished(kPingWaitMs);
    }
    const QByteArray output = ping.readAll();
    return output.toLower().contains("ttl=");
}

QString FuncTool::WideServerIP()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList addresses = env.value(QStringLiteral("ORVANE_SERVER_ADDRESSES"))
                                      .split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int i = 0; i < addresses.size() && i < 2; ++i) {
        const QString address = addresses.at(i).trimmed();
        if (CheckPing(address))
            return address;
    }
    return env.value(QStringLiteral("ORVANE_SERVER_HOST"), QStringLiteral("localhost"));
}

// ---- tool chains ----------------------------------------------------------------------

QString FuncTool::GetKeilRegPath()
{
    return fromEnv("ORVANE_KEIL_PATH");
}

QString FuncTool::GetKeilDir()
{
    QString path = GetKeilRegPath();
    if (path.endsWith(QLatin1String("/ARM")))
        path.chop(4);
    return path;
}

QString FuncTool::GetIarRegPath()
{
    const QString configured = fromEnv("ORVANE_IAR_PATH");
    if (!configured.isEmpty())
        return configured;
    const QDir root(QStringLiteral("/opt/iarsystems"));
    const QFileInfoList installs = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &install : installs) {
        if (QFileInfo(install.filePath() + QStringLiteral("/arm")).isDir())
            return install.filePath();
    }
    return QString();
}

QString FuncTool::GetIarDir()
{
    return GetIarRegPath();
}

QString FuncTool::GetSeggerRegPath()
{
    const QString configured = fromEnv("ORVANE_SEGGER_PATH");
    if (!configured.isEmpty())
        return configured;
    const QString usual = QStringLiteral("/opt/SEGGER/JLink");
    return QFileInfo(usual).isDir() ? usual : QString();
}

QString FuncTool::GetSeggerDir()
{
    return GetSeggerRegPath();
}
