/*
 * Turns tickets into XML files and back, lists them, and checks the names they are stored under.
 * Writing builds the document in memory before the target is opened; reading takes the bytes in
 * under a size limit, scans them for nesting depth, and only then builds a document from them. The
 * attribute names in BuildTicketDocument and ReadTicketFile are the file format, so they have to
 * change together. The functions share no state between calls and answer false on failure.
 */
#include "cflowmodel.h"

#include "boundedfilereader.h"
#include "safefilewriter.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QXmlStreamReader>

namespace {

// Without the dot, as QFileInfo::suffix() returns it. The comparison is case-sensitive, so
// "a.TICKET" is not listed.
const QString kSuffix = QStringLiteral("ticket");

// Gives 0 for a missing attribute or text that is not a whole decimal number: " 5 " is 5, "5s" is
// 0. A step without timeDelay is therefore read as 0, not as SeqStep's default of 1.
int ReadIntAttr(const QDomElement& el, const QString& name)
{
    bool ok = false;
    const int value = el.attribute(name).trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

// Steps are written in list order, which is also the order they are read back in; step.no is
// stored but sorts nothing.
QDomDocument BuildTicketDocument(const SeqTicket& ticket)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(
        QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"")));

    QDomElement root = doc.createElement(QStringLiteral("ticket"));
    root.setAttribute(QStringLiteral("name"), ticket.name);
    root.setAttribute(QStringLiteral("desc"), ticket.desc);
    root.setAttribute(QStringLiteral("appName"), ticket.appName);
    root.setAttribute(QStringLiteral("createTime"), ticket.createTime);
    root.setAttribute(QStringLiteral("modifyTime"), ticket.modifyTime);
    doc.appendChild(root);

    for (const SeqStep& step : ticket.steps) {
        QDomElement el = doc.createElement(QStringLiteral("step"));
        el.setAttribute(QStringLiteral("no"), QString::number(step.no));
        el.setAttribute(QStringLiteral("desc"), step.desc);
        el.setAttribute(QStringLiteral("actCondition"), step.actCondition);
        el.setAttribute(QStringLiteral("actType"), step.actType);
        el.setAttribute(QStringLiteral("actObj"), step.actObj);
        el.setAttribute(QStringLiteral("timeOut"), QString::number(step.timeOut));
        el.setAttribute(QStringLiteral("timeDelay"), QString::number(step.timeDelay));
        root.appendChild(el);
    }
    return doc;
}

} // namespace

QStringList CFlowModel::GetTicketList(const QString& folder)
{
    QStringList names;
    // QDir takes an empty path for the working directory, which would then be listed instead.
    if (folder.isEmpty())
        return names;
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot,
                                                    QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : entries) {
        if (fi.suffix() != kSuffix)
            continue;
        const QString name = fi.completeBaseName();
        // The base name runs up to the last dot, so "a.b.ticket" gives "a.b". A name that
        // TicketFilePath cannot turn back into a path is left out: "a..ticket" gives "a.", whose
        // file name contains "..".
        if (TicketFilePath(folder, name).isEmpty()) {
            qWarning().noquote() << QStringLiteral("ticket file skipped, unusable name: ") + fi.fileName();
            continue;
        }
        names.append(name);
    }
    return names;
}

bool CFlowModel::ReadTicketFile(SeqTicket* ticket, const QString& path)
{
    if (!ticket)
        return false;

    // Emptied before the file is touched, so a failed read leaves no values of an earlier ticket
    // behind, and no default createTime either.
    ticket->name.clear();
    ticket->appName.clear();
    ticket->desc.clear();
    ticket->createTime.clear();
    ticket->modifyTime.clear();
    ticket->steps.clear();

    QString refusal;
    CBoundedFileReader reader(path, kMaxTicketFileBytes);
    QByteArray bytes;
    if (!reader.Open(&refusal) || !reader.Read(bytes, &refusal)) {
        qWarning().noquote() << refusal;
        return false;
    }
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);

    QDomDocument doc;
    QString err;
    int line = 0;
    int column = 0;
    if (!LoadTicketDocument(&file, &doc, &err, &line, &column)) {
        qWarning().noquote() << QCoreApplication::translate("CFlowModel", "解析xml文件失败, err=%1 line=%2 column=%3").arg(err).arg(line).arg(column);
        return false;
    }

    const QDomElement root = doc.documentElement();
    ticket->name = root.attribute(QStringLiteral("name"));
    ticket->appName = root.attribute(QStringLiteral("appName"));
    ticket->desc = root.attribute(QStringLiteral("desc"));
    ticket->createTime = root.attribute(QStringLiteral("createTime"));
    ticket->modifyTime = root.attribute(QStringLiteral("modifyTime"));

    // Each child element becomes a step whatever its tag; text and comments between them are
    // passed over. A missing text attribute is read as an empty string, not as "null".
    for (QDomElement el = root.firstChildElement(); !el.isNull(); el = el.nextSiblingElement()) {
        SeqStep step;
        step.no = ReadIntAttr(el, QStringLiteral("no"));
        step.desc = el.attribute(QStringLiteral("desc"));
        step.actCondition = el.attribute(QStringLiteral("actCondition"));
        step.actType = el.attribute(QStringLiteral("actType"));
        step.actObj = el.attribute(QStringLiteral("actObj"));
        step.timeOut = ReadIntAttr(el, QStringLiteral("timeOut"));
        step.timeDelay = ReadIntAttr(el, QStringLiteral("timeDelay"));
        ticket->steps.append(step);
    }
    return true;
}

bool CFlowModel::LoadTicketDocument(QIODevice* file, QDomDocument* doc, QString* err, int* line, int* column)
{
    *line = 0;
    *column = 0;
    // A file of exactly the limit, 16777216 bytes, is still accepted.
    if (file->size() > kMaxTicketFileBytes) {
        *err = QStringLiteral("file larger than %1 bytes").arg(kMaxTicketFileBytes);
        return false;
    }
    // The size is known to be within the limit (read(n) would reserve n bytes up front);
    // a file that grows meanwhile is caught below.
    const QByteArray bytes = file->readAll();
    if (bytes.size() > kMaxTicketFileBytes) {
        *err = QStringLiteral("file larger than %1 bytes").arg(kMaxTicketFileBytes);
        return false;
    }
    // The document parser recurses once per nesting level; the stream reader does not.
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // The root counts as depth 1 and its steps as depth 2, so the 33rd open level is refused.
        // Siblings do not add up, because each end tag takes its level off again.
        if (token == QXmlStreamReader::StartElement && ++depth > kMaxTicketDepth) {
            *err = QStringLiteral("elements nested deeper than %1").arg(kMaxTicketDepth);
            *line = int(reader.lineNumber());
            *column = int(reader.columnNumber());
            return false;
        }
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    // Input that merely ends too early is left for setContent to judge; other stream errors stop
    // here with the reader's position.
    if (reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        *err = reader.errorString();
        *line = int(reader.lineNumber());
        *column = int(reader.columnNumber());
        return false;
    }
    return doc->setContent(bytes, err, line, column);
}

bool CFlowModel::WriteTicketFile(const SeqTicket* ticket, const QString& path, QString* error)
{
    if (!ticket)
        return false;

    const QDomDocument doc = BuildTicketDocument(*ticket);

    // The file name is the program's, made from the ticket's name: a link in the ticket folder
    // is not written through.
    CSafeFileWriter file(path);
    QString failure;
    if (file.Open(&failure)) {
        QTextStream out(&file.File());
        out.setCodec("UTF-8");
        doc.save(out, 4);
        // The stream buffers its output. Without the flush the last part would not yet be in the
        // file when Commit finishes it.
        out.flush();
        if (file.Commit(&failure))
            return true;
    }
    qWarning().noquote() << QCoreApplication::translate("CFlowModel", "写入文件失败: ") + failure;
    if (error)
        *error = failure;
    return false;
}

// Joins the pairs in key order: {b=2, a=1} becomes "a:1,b:2", and the chop takes off the last
// comma. Nothing is escaped, so keys and values must not contain ":" or ",".
QString CFlowModel::PackActObj(const QMap<QString, QString>& map)
{
    QString text;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        text += it.key() + QLatin1Char(':') + it.value() + QLatin1Char(',');
    if (!text.isEmpty())
        text.chop(1);
    return text;
}

// Keeps the parts that split into exactly two non-empty pieces: "a:1,b,c:" yields just a=1, so a
// pair packed with an empty value does not come back. For a repeated key the last value wins.
QMap<QString, QString> CFlowModel::SplitActObj(const QString& text)
{
    QMap<QString, QString> map;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QStringList pieces = part.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (pieces.size() == 2)
            map.insert(pieces.at(0), pieces.at(1));
    }
    return map;
}

// The ".." test looks at the whole name, so "a..b" is refused as well. A null character would end
// the name early where it is handed on as a C string.
bool CFlowModel::IsSafeFileName(const QString& fileName)
{
    return !fileName.isEmpty()
        && !fileName.contains(QLatin1Char('/'))
        && !fileName.contains(QLatin1Char('\\'))
        && !fileName.contains(QLatin1String(".."))
        && !fileName.contains(QChar(0));
}

QString CFlowModel::TicketFilePath(const QString& folder, const QString& ticketName)
{
    const QString fileName = ticketName + QStringLiteral(".") + kSuffix;
    // The empty name needs its own test, because ".ticket" alone would pass IsSafeFileName. The
    // folder is put in front as it is, so it has to end with a separator.
    if (ticketName.isEmpty() || !IsSafeFileName(fileName))
        return QString();
    return folder + fileName;
}
