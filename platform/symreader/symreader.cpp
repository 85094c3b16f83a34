#include "symreader.h"

#include "boundedfilereader.h"
#include "bulkmemory.h"
#include "dwarfscanner.h"
#include "elfimage.h"
#include "functool.h"
#include "heaproom.h"
#include "mapfileparser.h"
#include "varexpander.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

// The heap that the parse of a firmware takes on the calling thread, about: ten times the
// file's size, at most 8 MiB (a large file's units are walked on threads with heaps of their
// own). A small file's units are all walked on the calling thread: a firmware of 2,000
// globals (270 KiB) takes 2.4 MiB of heap, which at seven times its size went 380 KiB past
// the room, a page fault for every 4 KiB of them.
constexpr qint64 kHeapRoomPerFileByte = 10;
constexpr qint64 kMaxHeapRoom = qint64(8) << 20;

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
    CBoundedFileReader reader(path, kMaxFileBytes);
    QString refusal;
    if (!reader.Open(&refusal))
        return refusal;
    // The parse's strings, tables and records, and a small file's bytes, come from the heap.
    const CHeapRoom room(std::size_t(qMin(reader.Size() * kHeapRoomPerFileByte, kMaxHeapRoom)));
    CBulkFileBytes whole;
    if (!whole.Read(reader, &refusal))
        return refusal;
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
