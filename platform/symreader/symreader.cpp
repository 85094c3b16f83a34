#include "symreader.h"

#include "bulkmemory.h"
#include "dwarfscanner.h"
#include "elfimage.h"
#include "mapfileparser.h"
#include "varexpander.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

#include <utility>

namespace {

// The bytes of a whole file. A large one is read into bulk memory (see BulkMemory), not a
// page fault every 4 KiB as a buffer on the heap would take them; those bytes are raw data
// of this object's own, valid and writable as long as it lives.
class CFileBytes
{
public:
    CFileBytes() = default;
    CFileBytes(const CFileBytes &) = delete;
    CFileBytes &operator=(const CFileBytes &) = delete;
    ~CFileBytes() { BulkMemory::Free(m_block, m_length); }

    // False on a read error (QFile::error() says which).
    bool Read(QFile &file)
    {
        const qint64 size = file.size();
        if (size >= kMinBulk && size < std::numeric_limits<int>::max()) {
            m_block = BulkMemory::Allocate(size_t(size));
            if (m_block) {
                m_length = size_t(size);
                char *data = static_cast<char *>(m_block);
                qint64 done = 0;
                qint64 got = 0;
                while (done < size && (got = file.read(data + done, size - done)) > 0)
                    done += got;
                if (got < 0 || file.error() != QFileDevice::NoError)
                    return false;
                m_bytes = QByteArray::fromRawData(data, int(done));
                // A file that grew since it was measured: the rest as usual, all in one copy.
                if (!file.atEnd()) {
                    m_bytes += file.readAll();
                    m_inPlace = false;
                    return file.error() == QFileDevice::NoError;
                }
                m_inPlace = true;
                return true;
            }
        }
        m_bytes = file.readAll();
        return file.error() == QFileDevice::NoError;
    }
    // The bytes, moved out; raw data stay valid while this object lives.
    QByteArray Take() { return std::move(m_bytes); }
    // The bytes are raw data in memory of this object (see CElfImage::Load).
    bool InPlace() const { return m_inPlace; }

private:
    static constexpr qint64 kMinBulk = 1 << 20;

    void *m_block = nullptr;
    size_t m_length = 0;
    QByteArray m_bytes;
    bool m_inPlace = false;
};

} // namespace

const QString &SymReader::RecursionMarker()
{
    static const QString marker = QStringLiteral("[recursive self pointer expansion stopped]");
    return marker;
}

const QString &SymReader::TypeCycleMarker()
{
    static const QString marker = QStringLiteral("[type contains itself, expansion stopped]");
    return marker;
}

const QString &SymReader::LimitMarker()
{
    static const QString marker = QStringLiteral("[record limit reached, further members left out]");
    return marker;
}

QString SymReader::LastError() const
{
    return m_lastError;
}

bool SymReader::DoParse(const QString &path, VarInfoList &vars, EnumHandle *enums, QString *error)
{
    VarInfoList found;
    EnumHandle enumerations;
    m_lastError = Parse(path, found, enumerations);
    if (!m_lastError.isEmpty()) {
        qWarning().noquote() << QStringLiteral("SymReader:") << m_lastError;
        if (error)
            *error = m_lastError;
        return false;
    }
    vars.swap(found);
    if (enums)
        *enums = enumerations;
    return true;
}

QString SymReader::Parse(const QString &path, VarInfoList &vars, EnumHandle &enums)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return tr("文件不存在: %1").arg(shown);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return tr("无法打开文件: %1").arg(shown);
    CFileBytes whole;
    if (!whole.Read(file))
        return tr("无法读取文件: %1 (%2)").arg(shown, file.errorString());
    QByteArray bytes = whole.Take();

    if (!CElfImage::HasElfMagic(bytes)) {
        if (info.suffix().compare(QLatin1String("map"), Qt::CaseInsensitive) != 0)
            return tr("不是ELF文件: %1").arg(shown);
        CMapFileParser parser;
        QList<VarInfo> symbols;
        if (!parser.Parse(bytes, symbols))
            return tr("不是GNU ld或armlink的链接映射文件: %1").arg(shown);
        for (const VarInfo &symbol : qAsConst(symbols))
            vars.append(symbol);
        return QString();
    }

    CElfImage image;
    QString detail;
    switch (image.Load(std::move(bytes), detail, whole.InPlace())) {
    case CElfImage::None:
        break;
    case CElfImage::NotElf:
        return tr("不是有效的ELF文件: %1").arg(shown);
    case CElfImage::Truncated:
        return tr("文件不完整(已被截断): %1").arg(shown);
    case CElfImage::Relocatable:
        return tr("目标文件尚未链接, 变量还没有地址: %1").arg(shown);
    case CElfImage::NoDebugInfo:
        return tr("文件中没有调试信息(DWARF), 请用-g重新编译: %1").arg(shown);
    }
    CDwarfScanner scanner(image);
    if (!scanner.Scan(detail))
        return tr("无法读取调试信息: %1 (%2)").arg(shown, detail);
    if (scanner.SkippedDeepScopes())
        qWarning().noquote() << QStringLiteral("SymReader: %1: scopes nested deeper than %2 levels; the rest of their unit was left out")
                                    .arg(shown)
                                    .arg(CDwarfScanner::kMaxScopeDepth);

    // The records are made from the variables and types alone: the file and libdw's
    // memory go back before the records, the bulk of the memory, are made.
    scanner.ReleaseDwarf();
    image.Release();

    CVarExpander expander(vars, scanner.Types());
    expander.Reserve(scanner.Variables().size());
    for (const CTopVariable &var : scanner.Variables())
        expander.Expand(var);
    const QHash<QString, EnumHandle::ValueTable> &tables = scanner.Types().Enumerations();
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        enums.SetValues(it.key(), it.value());
    return QString();
}
