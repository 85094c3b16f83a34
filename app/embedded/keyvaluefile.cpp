/*
 * Reads and writes small text files of key=value lines. Reading goes from the size limit through
 * one read of the whole file to the line parser, which fills a local map. Writing joins the
 * entries without checking them, so keys and values must already fit the parser's rules if the
 * file is to be read back.
 */
#include "keyvaluefile.h"

#include "datafiles.h"

#include <QFile>

#include <algorithm>

namespace {

constexpr qint64 kMaxKeyValueFileSize = 65536;

bool isKeyByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isValueByte(char c)
{
    // Printable ASCII without the space (0x20), so a value holds no blanks.
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x21 && u <= 0x7E;
}

bool parseLines(const QByteArray &bytes, const QStringList &knownKeys, QMap<QString, QString> *map)
{
    // The last line needs its newline too, and just one: "a=1\n" passes this test, "a=1" and
    // "a=1\n\n" fail.
    if (!bytes.endsWith('\n') || bytes.endsWith("\n\n") || bytes.contains('\r') || bytes.contains('\0'))
        return false;
    const QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\n');
    for (const QByteArray &line : lines) {
        const int separator = line.indexOf('=');
        // A missing sign gives -1 and an empty key gives 0; the count refuses a second sign, so no
        // value can contain "=".
        if (separator <= 0 || line.count('=') != 1)
            return false;
        const QByteArray key = line.left(separator);
        const QByteArray value = line.mid(separator + 1);
        if (value.isEmpty() || !std::all_of(key.begin(), key.end(), isKeyByte)
            || !std::all_of(value.begin(), value.end(), isValueByte))
            return false;
        const QString keyText = QString::fromLatin1(key);
        if (!knownKeys.contains(keyText) || map->contains(keyText))
            return false;
        map->insert(keyText, QString::fromLatin1(value));
    }
    // Every key read is known and read once, so an equal count means none is missing.
    return map->size() == knownKeys.size();
}

} // namespace

bool readKeyValueFile(const QString &path, const QStringList &knownKeys,
                      QMap<QString, QString> *values, QString *error, const QString &codePrefix)
{
    QFile file;
    if (!openDataFile(file, path))
        return reportDataError(error, codePrefix + QStringLiteral(":READ_FAILED"));
    const qint64 size = file.size();
    if (size < 1 || size > kMaxKeyValueFileSize)
        return reportDataError(error, codePrefix + QStringLiteral(":SIZE_INVALID"));
    // One byte more than announced shows a file that grew while it was read.
    const QByteArray bytes = file.read(size + 1);
    QMap<QString, QString> map;
    // A read shorter than the announced size fails as well, so a truncated read is never parsed.
    if (bytes.size() != size || !parseLines(bytes, knownKeys, &map))
        return reportDataError(error, codePrefix + QStringLiteral(":FORMAT_INVALID"));
    if (values)
        *values = map;
    return true;
}

bool writeKeyValueFile(const QString &path, const KeyValueEntries &entries, QString *error,
                       const QString &codePrefix)
{
    QByteArray bytes;
    for (const auto &entry : entries)
        bytes += entry.first.toLatin1() + '=' + entry.second.toLatin1() + '\n';
    return writeFileAtomically(path, bytes, error, codePrefix);
}
