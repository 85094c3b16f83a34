#pragma once

#include "utilbase_global.h"
#include "moduletable.h"

#include <QByteArray>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QList>
#include <QString>

class QComboBox;

// Path, file, hash, text, number and system functions shared by every deliverable.
// Paths handed out use "/" as separator, and folder paths end in "/".
class UTILBASE_EXPORT FuncTool
{
    Q_DECLARE_TR_FUNCTIONS(FuncTool)

public:
    // The program data directory, created when missing: the override when one is set,
    // else the application's folder + "vyt-data/" when that is writable, else the
    // per-user application-data folder.
    static QString GetVYTDir();
    // Replaces the data-directory override; an empty path (or ".") clears it. Meant for
    // start-up, before other threads use the data directory.
    static void SetVYTDirOverride(const QString &path);
    // "\" becomes "/" and a trailing "/" is appended; an empty path stays empty.
    static void AdjustPath(QString &path);

    // Waits in a local event loop; events are processed meanwhile.
    static void DoDelay(int milliseconds);
    // Processes events until the milliseconds have passed on a monotonic clock.
    static void DoDelayUI(int milliseconds);

    // GBK bytes to text; the text ends at its first zero character.
    static QString GBK2UTF8(const QByteArray &bytes);
    // The text's GBK bytes, each stored as one Latin-1 character.
    static QString UTF82GBK(const QString &text);
    static QByteArray UTF82GBKStr(const QString &text);
    static QString UTF82Unicode(const QByteArray &bytes);

    // Decimal, "0x" hexadecimal or "0b" binary, blanks trimmed; 0 when it does not parse.
    static quint32 String2UInt(const QString &text);

    // Write the file (replacing its contents, readable and writable by its owner only, through
    // CSafeFileWriter: only a regular file or a new one), creating its folder; true when every
    // byte reached the file, else false with the reason. The text is written in the local
    // 8-bit encoding up to its first zero character.
    static bool WriteFile(const QString &path, const QString &text, QString *error = nullptr);
    static bool WriteFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);
    // The largest file ReadFile, CopyFile and RepairPngs take.
    static constexpr qint64 MAX_READ_FILE_SIZE = qint64(1) << 30;
    // The whole file, or empty bytes when it cannot be read (also when it is larger than
    // MAX_READ_FILE_SIZE or changes while it is read).
    static QByteArray ReadFile(const QString &path);
    // To be asked before a file is opened: opening a named pipe, a device or a socket can
    // block for ever. True for a regular file (symbolic links followed) and, with
    // missingAllowed, for a path where nothing exists yet or an empty one (left to the open,
    // which reports it, or to a file about to be created);
    // otherwise false with a translated text naming the path and what lies there.
    static bool CheckRegularFile(const QString &path, QString *error, bool missingAllowed = false);
    // Opens the file at path for mode (ReadOnly, or WriteOnly with Append, which creates it)
    // only when it is a regular file, without ever blocking: the open itself does not wait
    // (a named pipe with nobody at its other end, a device) and the file it opened is checked,
    // so a path swapped between the check and the open is refused as well. False with the
    // texts of CheckRegularFile, or the open's own error, and the file left closed; with
    // missingAllowed a read of a path where nothing exists is no error either: true, the file
    // closed. Without followLinks a symbolic link is refused too.
    static bool OpenRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *error,
                                bool missingAllowed = false, bool followLinks = true);
    // What a file of this st_mode is, translated ("命名管道", "设备", ...), for the texts that
    // refuse what is not a regular file.
    static QString FileKindText(uint mode);
    // Why a write that was to make the file size bytes long stopped short: past the
    // process's file-size limit (RLIMIT_FSIZE) a text that names the limit, otherwise the
    // file's own error text.
    static QString WriteFailureText(const QFileDevice &file, qint64 size);

    // CRC of the bytes taken as little-endian 32-bit words (trailing bytes ignored),
    // padded with 0xFFFFFFFF words up to size / 4 words.
    static quint32 CalcBytesCRCNum(const QByteArray &bytes, quint32 size);
    // CRC-32/MPEG-2 over whole words: polynomial 0x04C11DB7, initial value 0xFFFFFFFF,
    // bit 31 first, no reflection, no final XOR.
    static quint32 crc32_st(const quint32 *words, quint32 count);
    // As crc32_st over total words, the missing ones 0xFFFFFFFF.
    static quint32 crc32_st_expand(const quint32 *words, quint32 count, quint32 total);
    static quint32 CalcFileCRCNum(const QString &path, quint32 size);
    static QString CalcFileCRC(const QString &path, quint32 size);
    // xxHash32 (seed 0) of the file; 0 when it cannot be opened.
    static quint32 MakeXxHash32(const QString &path);
    // MD5 of the file as 32 lower-case hex digits; empty when it cannot be opened.
    static QString MakeMd5(const QString &path);

    // Folders.
    static QString GetAppDataDir();
    static QString GetDataDir(const QString &name);
    static QString GetDataDir(enumModuleID module);
    static bool CheckFileDir(const QString &filePath);
    static bool ClearDir(const QString &path);
    static bool SplitPath(const QString &path, QString &folder, QString &name);
    static QList<QFileInfo> GetFileInfoList(const QString &folder, bool recursive);

    // Copying; error receives a translated text on failure.
    static bool CopyFile(const QString &source, const QString &target, QString &error, bool compare);
    static bool CopyDir(const QString &source, const QString &target, QString &error, bool compare);
    // Loads and saves again every "*.png" of the folder; returns how many were saved.
    static int RepairPngs(const QString &folder);

    // Text.
    static QString Byte2HexString(const QByteArray &bytes);
    static QString HexStr(quint32 value);
    static QString CutString(const QString &text, const QString &separator, int n);
    static QString SectionData(const QString &text, const QString &separator, int n);
    static bool GreaterOrEqualVer(const QString &a, const QString &b);

    // Widgets: select the item whose user data (or text) matches; the last match wins.
    static void SetComboIndex(QComboBox *combo, int value);
    static void SetComboIndex(QComboBox *combo, const QString &text);

    // Processes of the current user whose executable has exactly this name.
    static bool CheckProcess(const QString &imageName);
    static void KillProcess(const QString &imageName);
    // One echo request with a 500 ms time-out.
    static bool CheckPing(const QString &host);
    // The first configured server address that answers a ping, else the server host
    // name (ORVANE_SERVER_ADDRESSES, comma-separated, and ORVANE_SERVER_HOST).
    static QString WideServerIP();

    // Tool-chain install folders from ORVANE_KEIL_PATH, ORVANE_IAR_PATH and
    // ORVANE_SEGGER_PATH, else the usual install folder where one exists; "" when not
    // found.
    static QString GetKeilRegPath();
    static QString GetKeilDir();
    static QString GetIarRegPath();
    static QString GetIarDir();
    static QString GetSeggerRegPath();
    static QString GetSeggerDir();
};
