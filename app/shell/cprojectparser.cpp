#include "cprojectparser.h"

#include "cprojectscanner.h"

#include <QCoreApplication>
#include <QSet>
#include <QXmlStreamReader>

#include <vector>

namespace {

// Tags and attribute names repeat on every element: one copy of each serves them all.
class NameTable
{
public:
    QString Take(const QStringRef &name)
    {
        const QString text = name.toString();
        const auto found = m_names.constFind(text);
        if (found != m_names.constEnd())
            return *found;
        m_names.insert(text);
        return text;
    }

    // The same for a name at a place (a depth, or an attribute's position) where the element
    // before most likely had the same name: that name is compared first, without a copy.
    QString TakeAt(int place, const QStringRef &name)
    {
        if (place < int(m_lastAt.size()) && name == m_lastAt[size_t(place)])
            return m_lastAt[size_t(place)];
        const QString taken = Take(name);
        if (place >= int(m_lastAt.size()))
            m_lastAt.resize(size_t(place) + 1);
        m_lastAt[size_t(place)] = taken;
        return taken;
    }

private:
    QSet<QString> m_names;
    std::vector<QString> m_lastAt;
};

class Parser
{
public:
    Parser(const QByteArray &text, const CProjectParser::CancelCheck &cancelled)
        : m_text(text), m_cancelled(cancelled)
    {
        // Tags and attributes are kept as written, prefixes and xmlns attributes included.
        m_xml.setNamespaceProcessing(false);
    }

    bool Run(ProjectElement &root, QString *error);

private:
    bool Feed(QString *error);
    bool Start(QString *error);
    qint64 ByteAt(qint64 character);
    qint64 SourceEnd(const ProjectElement &element);
    bool CountText(qint64 length, QString *error);
    QString Where(const QString &tag, const QXmlStreamAttributes &attributes) const;
    QString TooLong() const;

    const QByteArray &m_text;
    const CProjectParser::CancelCheck &m_cancelled;
    QXmlStreamReader m_xml;
    qint64 m_fed = 0;
    qint64 m_sinceToken = 0;
    qint64 m_tokenLine = 1; // where the token being read began
    int m_elements = 0;
    int m_attributes = 0;
    qint64 m_textTotal = 0;
    int m_forms = 0;
    NameTable m_names; // attribute names
    NameTable m_tags;
    ProjectElement m_document; // holds the root as its one child
    std::vector<ProjectElement *> m_path;
    // Where the elements stand in the bytes: known for UTF-8 text, whose characters the
    // reader counts from the first byte on; the walk goes forward as the reader does.
    bool m_offsets = true;
    qint64 m_walkCharacters = 0;
    qint64 m_walkBytes = 0;
};

QString Tr(const char *text)
{
    return QCoreApplication::translate("CProjectParser", text);
}

// Hands the parser the next chunk of the text; false when the whole text is in, the reader
// asks to stop, or the token being read has outgrown its bound.
bool Parser::Feed(QString *error)
{
    if (m_fed >= m_text.size())
        return false;
    if (m_cancelled && m_cancelled()) {
        *error = CProjectParser::CancelledError();
        return false;
    }
    if (m_sinceToken > CProjectParser::MAX_TOKEN_BYTES) {
        *error = TooLong();
        return false;
    }
    const int size = int(qMin<qint64>(CProjectParser::PIECE_BYTES, m_text.size() - m_fed));
    m_xml.addData(QByteArray::fromRawData(m_text.constData() + m_fed, size));
    m_fed += size;
    m_sinceToken += size;
    return true;
}

// The element being started, for an error: its section and tags, a form by its number and
// title (m_path[0] is the document, [1] the root, [2] a section).
QString Parser::Where(const QString &tag, const QXmlStreamAttributes &attributes) const
{
    QStringList parts;
    size_t first = 2;
    if (m_path.size() >= 3 && m_path.at(2)->tag == QLatin1String("forms")) {
        const QString title = m_path.size() >= 4 ? m_path.at(3)->Attribute(QStringLiteral("title"))
                                                 : attributes.value(QStringLiteral("title")).toString();
        parts << Tr("窗口 %1 \"%2\"").arg(m_forms).arg(title.left(80));
        first = 4;
    }
    for (size_t i = first; i < m_path.size(); ++i)
        parts << m_path.at(i)->tag;
    if (m_path.size() >= first || parts.isEmpty())
        parts << tag;
    return parts.join(QLatin1Char(' '));
}

// The token that outgrew MAX_TOKEN_BYTES, for its error. The parser keeps the start of an
// unfinished token to itself; the text fed so far shows it: when the last "<" opens a start tag
// that is still open, the attribute whose value has not ended is the long one. Otherwise (a
// text, a comment, a document type) the open elements name the place.
QString Parser::TooLong() const
{
    const QString bytes = QString::number(CProjectParser::MAX_TOKEN_BYTES);
    const char *text = m_text.constData();
    const qint64 end = m_fed;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    auto nameEnd = [&](qint64 i) {
        while (i < end && !isSpace(text[i]) && text[i] != '=' && text[i] != '/' && text[i] != '>')
            ++i;
        return i;
    };
    const qint64 open = m_text.lastIndexOf('<', int(end - 1));
    if (open >= 0 && open + 1 < end && text[open + 1] != '!' && text[open + 1] != '?' && text[open + 1] != '/') {
        qint64 i = nameEnd(open + 1);
        const QString tag = QString::fromUtf8(text + open + 1, int(qMin<qint64>(i - open - 1, 80)));
        for (;;) {
            while (i < end && isSpace(text[i]))
                ++i;
            if (i >= end || text[i] == '>' || text[i] == '/')
                break; // the tag has ended: the long token is not in it
            const qint64 nameStart = i;
            i = nameEnd(i);
            const QString attribute = QString::fromUtf8(text + nameStart, int(qMin<qint64>(i - nameStart, 80)));
            while (i < end && (isSpace(text[i]) || text[i] == '='))
                ++i;
            if (i >= end || (text[i] != '"' && text[i] != '\''))
                break;
            const qint64 close = m_text.indexOf(text[i], int(i + 1));
            if (close < 0 || close >= end) {
                // A form being started is not counted yet.
                const bool form = m_path.size() == 3 && m_path.back()->tag == QLatin1String("forms");
                return Tr("工程文件第 %1 行: %2 的属性 %3 超过 %4 字节")
                    .arg(m_tokenLine)
                    .arg(form ? Tr("窗口 %1").arg(m_forms + 1) : Where(tag, QXmlStreamAttributes()), attribute, bytes);
            }
            i = close + 1;
        }
    }
    QString where;
    if (m_path.size() > 3)
        where = Where(QString(), QXmlStreamAttributes()).trimmed();
    else if (m_path.size() == 3)
        where = m_path.back()->tag;
    if (where.isEmpty())
        return Tr("工程文件第 %1 行的一个元素或文本超过 %2 字节").arg(m_tokenLine).arg(bytes);
    return Tr("工程文件第 %1 行: %2 中的一个元素或文本超过 %3 字节").arg(m_tokenLine).arg(where, bytes);
}

// The byte offset of the reader's character offset in UTF-8 text (a character beyond U+FFFF
// counts twice, as the reader counts it).
qint64 Parser::ByteAt(qint64 character)
{
    if (character < m_walkCharacters) {
        m_walkCharacters = 0;
        m_walkBytes = 0;
    }
    const uchar *bytes = reinterpret_cast<const uchar *>(m_text.constData());
    const qint64 size = m_text.size();
    while (m_walkCharacters < character && m_walkBytes < size) {
        const uchar lead = bytes[m_walkBytes];
        if (lead < 0x80) {
            m_walkBytes += 1;
            m_walkCharacters += 1;
        } else if (lead >= 0xf0) {
            m_walkBytes += 4;
            m_walkCharacters += 2;
        } else {
            m_walkBytes += lead >= 0xe0 ? 3 : 2;
            m_walkCharacters += 1;
        }
    }
    return m_walkCharacters == character ? m_walkBytes : -1;
}

// Past the last ">" of the element the reader has just ended: of its start tag when that
// ends in "/>", else of its end tag, which the reader stands at or just past.
qint64 Parser::SourceEnd(const ProjectElement &element)
{
    const char *text = m_text.constData();
    const qint64 size = m_text.size();
    char quote = 0;
    for (qint64 i = element.sourceBegin + 1; i < size; ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            if (text[i - 1] == '/')
                return i + 1;
            break;
        }
    }
    const qint64 at = ByteAt(m_xml.characterOffset());
    if (at <= 0)
        return -1;
    const qint64 close = m_text.lastIndexOf("</" + element.tag.toUtf8(), int(at - 1));
    const qint64 end = close < 0 ? -1 : m_text.indexOf('>', int(close));
    return end < 0 ? -1 : end + 1;
}

bool Parser::CountText(qint64 length, QString *error)
{
    m_textTotal += length;
    if (m_textTotal <= CProjectParser::MAX_TEXT_TOTAL)
        return true;
    *error = Tr("工程文件的文字超过 %1 个字符, line=%2").arg(CProjectParser::MAX_TEXT_TOTAL).arg(m_xml.lineNumber());
    return false;
}

bool Parser::Start(QString *error)
{
    if (++m_elements > CProjectParser::MAX_ELEMENTS) {
        *error = Tr("工程文件的元素超过 %1 个, line=%2")
                     .arg(CProjectParser::MAX_ELEMENTS)
                     .arg(m_xml.lineNumber());
        return false;
    }
    // m_path[0] is the document; the root is one deeper.
    if (int(m_path.size()) > CProjectParser::MAX_DEPTH) {
        *error = Tr("工程文件嵌套超过 %1 层, line=%2").arg(CProjectParser::MAX_DEPTH).arg(m_xml.lineNumber());
        return false;
    }
    const QXmlStreamAttributes attributes = m_xml.attributes();
    m_attributes += attributes.size();
    if (m_attributes > CProjectParser::MAX_ATTRIBUTES) {
        *error = Tr("工程文件的属性超过 %1 个, line=%2")
                     .arg(CProjectParser::MAX_ATTRIBUTES)
                     .arg(m_xml.lineNumber());
        return false;
    }
    const QString tag = m_tags.TakeAt(int(m_path.size()), m_xml.qualifiedName());
    if (m_path.size() == 3 && m_path.back()->tag == QLatin1String("forms"))
        ++m_forms;
    const bool sectionChild = m_path.size() == 3;
    const QString section = sectionChild ? m_path.at(2)->tag : QString();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const int length = qMax(attribute.value().size(), attribute.qualifiedName().size());
        const int limit = sectionChild && CProjectParser::IsLayoutAttribute(section, attribute.qualifiedName().toString())
                              ? CProjectParser::MAX_LAYOUT_LENGTH
                              : CProjectParser::MAX_TEXT_LENGTH;
        if (length > limit) {
            *error = Tr("工程文件第 %1 行: %2 的属性 %3 有 %4 个字符, 超过 %5 个")
                         .arg(m_xml.lineNumber())
                         .arg(Where(tag, attributes), attribute.qualifiedName().left(80).toString())
                         .arg(length)
                         .arg(limit);
            return false;
        }
        if (!CountText(attribute.value().size(), error))
            return false;
    }

    ProjectElement element;
    element.tag = tag;
    if (m_offsets) {
        // The reader stands at the start tag's ">" or just past it; no "<" comes between that
        // and the tag's own "<".
        const qint64 at = ByteAt(m_xml.characterOffset());
        element.sourceBegin = at > 0 ? m_text.lastIndexOf('<', int(at - 1)) : -1;
    }
    element.attributes.reserve(attributes.size());
    for (int i = 0; i < attributes.size(); ++i) {
        const QXmlStreamAttribute &attribute = attributes.at(i);
        element.attributes.append({m_names.TakeAt(i, attribute.qualifiedName()), attribute.value().toString()});
    }
    ProjectElement *parent = m_path.back();
    parent->children.push_back(std::move(element));
    m_path.push_back(&parent->children.back());
    return true;
}

bool Parser::Run(ProjectElement &root, QString *error)
{
    m_path.push_back(&m_document);
    for (;;) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::Invalid) {
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && Feed(error))
                continue;
            if (!error->isEmpty())
                return false;
            break;
        }
        m_sinceToken = 0;
        m_tokenLine = m_xml.lineNumber();
        if (token == QXmlStreamReader::StartElement) {
            // Children of an element are pointed at while they are read: an element's vector
            // of children grows only while it is the innermost open element.
            if (!Start(error))
                return false;
        } else if (token == QXmlStreamReader::EndElement) {
            if (m_offsets && m_path.back()->sourceBegin >= 0)
                m_path.back()->sourceEnd = SourceEnd(*m_path.back());
            m_path.pop_back();
        } else if (token == QXmlStreamReader::StartDocument) {
            const QStringRef encoding = m_xml.documentEncoding();
            m_offsets = encoding.isEmpty() || encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0;
        } else if (token == QXmlStreamReader::Characters && m_path.size() > 1 && !m_xml.isWhitespace()) {
            if (!CountText(m_xml.text().size(), error))
                return false;
            ProjectElement text;
            text.text = m_xml.text().toString();
            m_path.back()->children.push_back(std::move(text));
        } else if (token == QXmlStreamReader::EndDocument) {
            break;
        }
    }
    if (m_xml.hasError()) {
        *error = Tr("打开工程文件失败, err=%1 line=%2 column=%3")
                     .arg(m_xml.errorString())
                     .arg(m_xml.lineNumber())
                     .arg(m_xml.columnNumber());
        return false;
    }
    if (m_document.children.empty()) {
        *error = Tr("工程文件没有根元素");
        return false;
    }
    root = std::move(m_document.children.front());
    return true;
}

} // namespace

bool CProjectParser::IsLayoutAttribute(const QString &section, const QString &attribute)
{
    if (section == QLatin1String("layouts"))
        return attribute == QLatin1String("value");
    if (section == QLatin1String("tabs"))
        return attribute == QLatin1String("geometry") || attribute == QLatin1String("state");
    return false;
}

bool CProjectParser::Parse(const QByteArray &text, ProjectElement &root, QString *error,
                           const CancelCheck &cancelled)
{
    switch (CProjectScanner::Scan(text, root, cancelled)) {
    case CProjectScanner::Read:
        if (error)
            error->clear();
        return true;
    case CProjectScanner::Cancelled:
        if (error)
            *error = CancelledError();
        return false;
    case CProjectScanner::Declined:
        break;
    }
    return ParseWithReader(text, root, error, cancelled);
}

QString CProjectParser::CancelledError()
{
    return Tr("工程文件的读取被中止");
}

bool CProjectParser::ParseWithReader(const QByteArray &text, ProjectElement &root, QString *error,
                                     const CancelCheck &cancelled)
{
    QString localError;
    if (!error)
        error = &localError;
    error->clear();
    Parser parser(text, cancelled);
    return parser.Run(root, error);
}
