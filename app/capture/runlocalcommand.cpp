/*
 * Splits a typed line into words, picks a handler by the first one and returns its result as reply
 * text. Arguments are checked before the link is, so a malformed command gets its format error
 * even with no connection. ReadAddr and WriteVar start from failure and clear isError only when
 * they succeed, while ReadVars derives the flag from its reads. Both forms of WatchedValueText
 * share the wording for old and unread values with the read-var reply.
 */
#include "runlocalcommand.h"

#include "imainwindowhost.h"
#include "linkadaptor.h"
#include "linkmanager.h"
#include "vardef.h"
#include "varhandle.h"
#include "watchedvalue.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The interpreter's texts, under a translation context of their own.
struct LocalCommand
{
    // Gives the free functions a tr() without a QObject. The context name is part of each text's
    // translation key, so changing it detaches the existing translations.
    Q_DECLARE_TR_FUNCTIONS(LocalCommand)
};

// A number with C prefixes; false for anything that is not an unsigned 32-bit value.
bool ParseNumber(const QString &word, quint32 &value)
{
    // A sign is refused before the conversion, so "+5" is no number here although its value would
    // fit.
    if (word.startsWith(QLatin1Char('+')) || word.startsWith(QLatin1Char('-')))
        return false;
    bool ok = false;
    // Base 0 lets the prefix choose the base: "0x10" gives 16, "010" gives 8 and "10" gives 10. A
    // failed conversion stores 0, so the result must be tested, not the value.
    value = word.toUInt(&ok, 0);
    return ok;
}

QString LinkNotOpen(bool &isError)
{
    isError = true;
    return LocalCommand::tr("命令执行失败，请先启动连接");
}

// Gives one line per name in the order typed, duplicates included. A failed read does not stop the
// loop but marks the whole reply as an error; an unknown name only gets its note and leaves
// isError alone.
QString ReadVars(const QStringList &names, bool &isError)
{
    VarHandle *engine = VarHandle::instance();
    QStringList lines;
    bool readFailed = false;
    for (const QString &name : names) {
        QString value;
        // The watched record is tried first, so a name that is also known as a plain variable is
        // shown in its display type.
        if (VarDef *watched = engine->FindViewVar(name)) {
            WatchedValue newest;
            if (ReadWatchedValue(watched, -1, newest)) {
                value = WatchedValueText(watched, newest);
            } else {
                value = LocalCommand::tr("<直接读取失败>");
                readFailed = true;
            }
        } else if (VarDef *var = engine->FindVar(name)) {
            // Read now, as its C type.
            QByteArray bytes;
            if (LinkManager::instance()->ReadVarRaw(var, bytes)) {
                value = var->FormatRawAs(bytes, var->originShowType);
            } else {
                value = LocalCommand::tr("<直接读取失败>");
                readFailed = true;
            }
        } else {
            value = LocalCommand::tr("<变量不存在>");
        }
        lines << name + QLatin1String(" = ") + value;
    }
    isError = readFailed;
    return lines.join(QLatin1Char('\n'));
}

QString ReadAddr(const QStringList &args, bool &isError)
{
    // Failure is preset, so each early return below needs only its text.
    isError = true;
    if (args.size() < 2)
        return LocalCommand::tr("错误: read-addr 缺少参数，格式: read-addr <地址> <字节数>");
    quint32 addr = 0;
    if (!ParseNumber(args.at(0), addr))
        return LocalCommand::tr("错误: 无效地址: %1").arg(args.at(0));
    quint32 count = 0;
    if (!ParseNumber(args.at(1), count) || count == 0)
        return LocalCommand::tr("错误: 无效字节数: %1").arg(args.at(1));
    // Checked before count is cast to int, and it bounds both the buffer and the reply: 4096
    // passes, 4097 does not.
    if (count > READ_ADDR_MAX_BYTES)
        return LocalCommand::tr("错误: 字节数超过上限 %1: %2").arg(READ_ADDR_MAX_BYTES).arg(args.at(1));
    // The sum is made in 64 bits because it would wrap in 32. Address 0xFFFFFFFF with count 1
    // gives exactly 0x100000000 and passes as the last byte; count 2 is refused.
    if (quint64(addr) + count > Q_UINT64_C(0x100000000))
        return LocalCommand::tr("错误: 地址范围越过 0xFFFFFFFF: %1 + %2").arg(args.at(0), args.at(1));
    LinkManager *links = LinkManager::instance();
    if (!links->IsOpen())
        return LinkNotOpen(isError);

    // The address in upper case, its prefix "0X" too, whatever the language of the text.
    const QString addrText = QStringLiteral("%1").arg(addr, 8, 16, QLatin1Char('0')).toUpper();
    // Only a prefix directly before this address is changed. For address 31, addrText is
    // "0000001F" and "0x0000001F" becomes "0X0000001F"; the rest of the text keeps its case.
    const auto upperPrefix = [&addrText](QString text) {
        return text.replace(QLatin1String("0x") + addrText, QLatin1String("0X") + addrText);
    };
    QByteArray bytes;
    // A short read counts as a failure, which lets the loop below index count bytes.
    if (!links->ReadMem(addr, int(count), bytes) || bytes.size() < int(count))
        return upperPrefix(LocalCommand::tr("错误: 读取地址 0x%1 失败").arg(addrText));
    QStringList hex;
    hex.reserve(int(count));
    for (int i = 0; i < int(count); ++i)
        hex << QStringLiteral("%1").arg(quint8(bytes.at(i)), 2, 16, QLatin1Char('0')).toUpper();
    isError = false;
    return upperPrefix(LocalCommand::tr("0x%1 [%2字节] = %3").arg(addrText).arg(count).arg(hex.join(QLatin1Char(' '))));
}

QString WriteVar(const QStringList &args, bool &isError)
{
    isError = true;
    if (args.isEmpty())
        return LocalCommand::tr("错误: write-var 缺少参数，格式: write-var <name>=<value>");
    // Only the first argument counts: "name = value" with blanks is a format error.
    const QString &arg = args.first();
    // The first '=' splits, so "a=b=c" gives the name "a" and the value "b=c". An index below 1
    // covers both a missing sign (-1) and an empty name (0).
    const int eq = arg.indexOf(QLatin1Char('='));
    if (eq < 1)
        return LocalCommand::tr("错误: write-var 格式错误，应为 name=value");
    if (!LinkManager::instance()->IsOpen())
        return LinkNotOpen(isError);
    const QString name = arg.left(eq);
    const QString value = arg.mid(eq + 1);
    QString stored;
    QString error;
    // The success reply shows the text handed back in stored, not the one typed.
    if (!VarHandle::instance()->WriteVar(name, value, stored, error))
        return LocalCommand::tr("写入失败: %1").arg(name) + QLatin1Char('\n') + error;
    isError = false;
    return LocalCommand::tr("写入成功: %1 = %2").arg(name, stored);
}

} // namespace

QString WatchedValueText(const VarDef *var)
{
    return WatchedValueText(var, NewestWatchedValue(var, -1));
}

// The order of the tests matters: a number with read unset gets the not-read note whatever stale
// says, while other types get it only when stale with a negative age. A stale "12" of age 1500 is
// shown as "12" followed by a note with 1500 ms.
QString WatchedValueText(const VarDef *var, const WatchedValue &value)
{
    if (var->IsNumber() && !value.read)
        return LocalCommand::tr("<尚未读到值>");
    if (!value.stale)
        return value.text;
    if (value.ageMs < 0)
        return LocalCommand::tr("<尚未读到值>");
    return value.text + QLatin1Char(' ') + LocalCommand::tr("<已过期 %1 ms>").arg(value.ageMs);
}

QString runLocalCommand(const QString &line, bool &isError)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList words = line.split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        isError = true;
        return LocalCommand::tr("错误: 空指令");
    }
    // The command is taken off the list, so words then holds only arguments, and these keep their
    // case.
    const QString command = words.takeFirst().toLower();
    if (command == QLatin1String("read-var")) {
        if (words.isEmpty()) {
            isError = true;
            return LocalCommand::tr("错误: read-var 缺少变量名，格式: read-var <name1> [name2] ...");
        }
        IMainWindowHost *window = g_mainWindow;
        // The window pointer is tested before it is used, and a null one gets the same reply as a
        // closed link.
        if (!LinkManager::instance()->IsOpen() || !window || !window->IsConnected())
            return LinkNotOpen(isError);
        return ReadVars(words, isError);
    }
    if (command == QLatin1String("read-addr"))
        return ReadAddr(words, isError);
    if (command == QLatin1String("write-var"))
        return WriteVar(words, isError);
    isError = true;
    return LocalCommand::tr("错误: 未知指令: %1").arg(command);
}
