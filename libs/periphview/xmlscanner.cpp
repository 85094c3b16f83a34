/*
 * Pulls elements, text and attributes out of an XML document held in memory, without building a
 * tree. NextToken yields the next start tag, end tag or piece of text, and the reading methods
 * loop over it; ReadPlainText can take a short cut past it. Names, text and attributes are kept as
 * offsets into one UTF-8 buffer and decoded only on request. The stack of open elements ties the
 * calls together: a reader knows that its element is over when the stack gets shorter. The first
 * error is kept and stops the token stream for good.
 */
#include "xmlscanner.h"

#include <QTextCodec>

#include <cstring>

namespace {

// Counts both the '&' and the ';'. A reference to the highest code point, &#x10FFFF; or
// &#1114111;, takes 10 bytes, so 12 leaves room for two leading zeros, while a stray '&' is given
// up after a few bytes.
constexpr int kMaxReferenceLength = 12;

bool StartsWith(const char *data, int size, int pos, const char *text)
{
    // The length test comes first so that memcmp does not read past the end of the data.
    const int len = int(strlen(text));
    return pos + len <= size && memcmp(data + pos, text, size_t(len)) == 0;
}

// Expects a code point whose range DecodeReference has already checked. The lead byte's high bits
// tell the length and each following byte carries six bits: 0xE9 becomes C3 A9, 0x20AC becomes E2
// 82 AC.
void AppendUtf8(QByteArray &out, uint cp)
{
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

// The encoding named in the XML declaration, or empty when there is none.
QByteArray DeclaredEncoding(const QByteArray &doc)
{
    if (!doc.startsWith("<?xml"))
        return QByteArray();
    const int end = doc.indexOf("?>");
    if (end < 0)
        return QByteArray();
    // Cutting at the first "?>" keeps the word "encoding" further down in the document from being
    // taken for the declaration's.
    const QByteArray decl = doc.left(end);
    const int key = decl.indexOf("encoding");
    if (key < 0)
        return QByteArray();
    int pos = decl.indexOf('=', key);
    if (pos < 0)
        return QByteArray();
    ++pos;
    while (pos < decl.size() && (decl.at(pos) == ' ' || decl.at(pos) == '\t'))
        ++pos;
    if (pos >= decl.size() || (decl.at(pos) != '"' && decl.at(pos) != '\''))
        return QByteArray();
    // The value ends at the same kind of quote that opened it; without one the encoding counts as
    // not declared.
    const int close = decl.indexOf(decl.at(pos), pos + 1);
    return close < 0 ? QByteArray() : decl.mid(pos + 1, close - pos - 1);
}

} // namespace

// Unless the text is converted, m_data points into the caller's array, which must then outlive the
// scanner and stay unchanged. Offsets count from m_data, so after a UTF-8 byte order mark or a
// conversion they can differ from positions in the file.
CXmlScanner::CXmlScanner(const QByteArray &document)
{
    m_data = document.constData();
    m_size = document.size();
    if (document.startsWith("\xEF\xBB\xBF")) {
        m_data += 3;
        m_size -= 3;
        return;
    }
    // A UTF-16 mark is tested before the declaration, because DeclaredEncoding compares single
    // bytes and could not find its words in two-byte text.
    if (document.startsWith("\xFE\xFF") || document.startsWith("\xFF\xFE")) {
        m_converted = QTextCodec::codecForUtfText(document)->toUnicode(document).toUtf8();
    } else {
        const QByteArray encoding = DeclaredEncoding(document);
        if (encoding.isEmpty())
            return;
        QTextCodec *codec = QTextCodec::codecForName(encoding);
        if (!codec) {
            // m_data still points at the unconverted bytes; the error keeps NextToken from reading
            // them.
            SetError(tr("不支持的编码 %1").arg(QString::fromLatin1(encoding)), 0);
            return;
        }
        if (codec->mibEnum() == 106) // UTF-8
            return;
        m_converted = codec->toUnicode(document).toUtf8();
    }
    m_data = m_converted.constData();
    m_size = m_converted.size();
}

// Moves to the next child of the current element, passing over text. False means that the parent's
// end tag was consumed, or that the document ended or failed. A returned child has to be read or
// skipped before the next call, otherwise that call descends into it instead of reaching its
// sibling.
bool CXmlScanner::ReadNextStartElement()
{
    for (;;) {
        switch (NextToken()) {
        case TokStart:
            return true;
        case TokText:
            continue;
        default:
            return false;
        }
    }
}

// Collects the text of the current element and of its descendants, and consumes the end tag.
// Comments and CDATA split text into several pieces, which are joined here. On an error the text
// gathered so far is returned.
QString CXmlScanner::ReadElementText()
{
    const int depth = m_stack.size();
    QString text;
    for (;;) {
        switch (NextToken()) {
        case TokText:
            AppendText(text, m_textBegin, m_textEnd, m_textRaw);
            continue;
        case TokStart:
            continue;
        case TokEnd:
            // NextToken pops the stack before it reports an end tag, so a size below the starting
            // depth means this element was closed; a child's end only brings the size back to that
            // depth.
            if (m_stack.size() < depth)
                return text;
            continue;
        default:
            return text;
        }
    }
}

// Fast path for an element holding nothing but text that needs no decoding: hands out a pointer
// into the buffer, not null-terminated, and consumes the end tag. When it returns false the
// position is unchanged, so the caller can still use ReadElementText.
bool CXmlScanner::ReadPlainText(const char *&text, int &length)
{
    if (!m_error.isEmpty() || m_stack.isEmpty())
        return false;
    // A self-closing element has no end tag to search for; NextToken takes it off the stack and
    // the text is empty.
    if (m_pendingEnd) {
        NextToken();
        text = m_data + m_pos;
        length = 0;
        return true;
    }
    const void *lt = memchr(m_data + m_pos, '<', size_t(m_size - m_pos));
    if (!lt)
        return false;
    const int end = int(static_cast<const char *>(lt) - m_data);
    const Span top = m_stack.last();
    // Index where the '>' of the end tag must be. In <size>32</size> the '<' is at 8 and the name
    // has 4 bytes, so close is 14. Testing it against m_size first keeps the comparisons after it
    // inside the buffer.
    const int close = end + 2 + top.length;
    if (close >= m_size || m_data[end + 1] != '/' || m_data[close] != '>'
        || memcmp(m_data + end + 2, m_data + top.begin, size_t(top.length)) != 0)
        return false;
    const size_t len = size_t(end - m_pos);
    // References and carriage returns have to be rewritten by AppendText, so such text cannot be
    // handed out as it stands.
    if (memchr(m_data + m_pos, '&', len) || memchr(m_data + m_pos, '\r', len))
        return false;
    text = m_data + m_pos;
    length = int(len);
    m_stack.removeLast();
    m_pos = close + 1;
    return true;
}

// Needs the element to skip on top of the stack, as it is right after its start tag. Its content
// still passes through NextToken, so badly nested tags inside are reported.
void CXmlScanner::SkipCurrentElement()
{
    const int depth = m_stack.size();
    for (;;) {
        const Token t = NextToken();
        if (t == TokEnd && m_stack.size() < depth)
            return;
        if (t == TokEof || t == TokError)
            return;
    }
}

// Reads on to the end so that faults behind the last element of interest, such as a missing end
// tag or text after the root, are still found.
void CXmlScanner::Finish()
{
    for (;;) {
        const Token t = NextToken();
        if (t == TokEof || t == TokError)
            return;
    }
}

// Gives the name from the latest start tag; once a child has been read, it is the child's name and
// no longer the parent's.
QString CXmlScanner::Name() const
{
    return QString::fromUtf8(m_data + m_nameBegin, m_nameLen);
}

bool CXmlScanner::HasAttribute(QLatin1String name) const
{
    int begin = 0, end = 0;
    return FindAttribute(name, begin, end);
}

// Looks only at the latest start tag, so call it before reading children. A missing attribute
// gives a null string. A bad reference in the value sets the scanner's error, which is why this
// method is not const.
QString CXmlScanner::Attribute(QLatin1String name)
{
    int begin = 0, end = 0;
    if (!FindAttribute(name, begin, end))
        return QString();
    QString value;
    AppendText(value, begin, end, false);
    return value;
}

qint64 CXmlScanner::LineAt(qint64 offset)
{
    offset = qBound<qint64>(0, offset, m_size);
    if (offset < m_lineCacheOffset) {
        m_lineCacheOffset = 0;
        m_lineCacheLine = 1;
    }
    const char *p = m_data + m_lineCacheOffset;
    const char *end = m_data + offset;
    while (p < end) {
        const void *nl = memchr(p, '\n', size_t(end - p));
        if (!nl)
            break;
        ++m_lineCacheLine;
        p = static_cast<const char *>(nl) + 1;
    }
    // Offset and line must be stored as a pair: no line break lies between the last one counted
    // and this offset, so the next call counts none twice.
    m_lineCacheOffset = offset;
    return m_lineCacheLine;
}

// Counts bytes from 1, so a character of several UTF-8 bytes takes several columns. In "a\nb"
// offset 2 is column 1.
qint64 CXmlScanner::ColumnAt(qint64 offset) const
{
    offset = qBound<qint64>(0, offset, m_size);
    qint64 start = offset;
    while (start > 0 && m_data[start - 1] != '\n')
        --start;
    return offset - start + 1;
}

CXmlScanner::Token CXmlScanner::NextToken()
{
    for (;;) {
        if (!m_error.isEmpty())
            return TokError;
        // Delivers the end of a self-closing element as a token of its own, so that callers treat
        // it like a start and end tag pair.
        if (m_pendingEnd) {
            m_pendingEnd = false;
            m_stack.removeLast();
            return TokEnd;
        }
        if (m_pos >= m_size) {
            if (!m_stack.isEmpty()) {
                const Span top = m_stack.last();
                SetError(tr("文档在元素 <%1> 结束之前结束")
                             .arg(QString::fromUtf8(m_data + top.begin, top.length)),
                         m_size);
                return TokError;
            }
            if (!m_rootSeen) {
                SetError(tr("文档没有根元素"), m_size);
                return TokError;
            }
            return TokEof;
        }
        const void *lt = memchr(m_data + m_pos, '<', size_t(m_size - m_pos));
        const int next = lt ? int(static_cast<const char *>(lt) - m_data) : m_size;
        if (next > m_pos) {
            const int begin = m_pos;
            m_pos = next;
            // Outside the root only blanks may stand, and they are dropped; inside, even blank
            // text is returned as a token.
            if (m_stack.isEmpty()) {
                if (!OnlySpace(begin, next)) {
                    SetError(tr("根元素之外有文本"), begin);
                    return TokError;
                }
                continue;
            }
            m_textBegin = begin;
            m_textEnd = next;
            m_textRaw = false;
            return TokText;
        }
        if (m_pos + 1 >= m_size) {
            SetError(tr("文档意外结束"), m_pos);
            return TokError;
        }
        const char c = m_data[m_pos + 1];
        if (c == '/')
            return ReadEndTag();
        if (c == '?') {
            const int at = m_pos;
            // Steps over the opening first, so that its '?' cannot also serve as the '?' of the
            // closing mark.
            m_pos += 2;
            if (!SkipPast("?>", 2)) {
                SetError(tr("处理指令没有结束"), at);
                return TokError;
            }
            continue;
        }
        if (c == '!') {
            const int at = m_pos;
            if (StartsWith(m_data, m_size, m_pos, "<!--")) {
                m_pos += 4;
                if (!SkipPast("-->", 3)) {
                    SetError(tr("注释没有结束"), at);
                    return TokError;
                }
                continue;
            }
            if (StartsWith(m_data, m_size, m_pos, "<![CDATA[")) {
                if (m_stack.isEmpty()) {
                    SetError(tr("根元素之外有文本"), at);
                    return TokError;
                }
                m_pos += 9;
                const int begin = m_pos;
                if (!SkipPast("]]>", 3)) {
                    SetError(tr("CDATA 段没有结束"), at);
                    return TokError;
                }
                m_textBegin = begin;
                // Leaves out the three bytes of the closing mark. For <![CDATA[a]]> the text runs
                // from 9 to 10 and m_pos is 13. The raw flag makes AppendText keep '&' as it is.
                m_textEnd = m_pos - 3;
                m_textRaw = true;
                return TokText;
            }
            if (StartsWith(m_data, m_size, m_pos, "<!DOCTYPE")) {
                if (m_rootSeen) {
                    SetError(tr("DOCTYPE 位置错误"), at);
                    return TokError;
                }
                if (!SkipDoctype())
                    return TokError;
                continue;
            }
            SetError(tr("无效的标记"), at);
            return TokError;
        }
        return ReadStartTag();
    }
}

// Checks the whole tag, attributes included, before the element goes on the stack; FindAttribute
// relies on that check.
CXmlScanner::Token CXmlScanner::ReadStartTag()
{
    const int start = m_pos;
    int p = m_pos + 1;
    const int nameBegin = p;
    while (p < m_size) {
        const char c = m_data[p];
        if (IsSpace(c) || c == '/' || c == '>')
            break;
        if (c == '<' || c == '=' || c == '"' || c == '\'' || c == '&') {
            SetError(tr("无效的元素名"), start);
            return TokError;
        }
        ++p;
    }
    if (p == nameBegin) {
        SetError(tr("无效的元素名"), start);
        return TokError;
    }
    const int nameEnd = p;
    bool selfClosing = false;
    for (;;) {
        const int beforeSpace = p;
        while (p < m_size && IsSpace(m_data[p]))
            ++p;
        if (p >= m_size) {
            SetError(tr("起始标记没有结束"), start);
            return TokError;
        }
        if (m_data[p] == '>') {
            m_attrEnd = p;
            ++p;
            break;
        }
        if (m_data[p] == '/') {
            if (p + 1 >= m_size || m_data[p + 1] != '>') {
                SetError(tr("起始标记没有结束"), start);
                return TokError;
            }
            m_attrEnd = p;
            p += 2;
            selfClosing = true;
            break;
        }
        const int attrName = p;
        while (p < m_size && !IsSpace(m_data[p]) && m_data[p] != '=' && m_data[p] != '>'
               && m_data[p] != '/' && m_data[p] != '<' && m_data[p] != '"' && m_data[p] != '\'')
            ++p;
        // beforeSpace equals attrName when no blank came before the attribute, so a="1"b="2" is
        // refused.
        if (p == attrName || beforeSpace == attrName) {
            SetError(tr("无效的属性"), attrName);
            return TokError;
        }
        while (p < m_size && IsSpace(m_data[p]))
            ++p;
        if (p >= m_size || m_data[p] != '=') {
            SetError(tr("无效的属性"), attrName);
            return TokError;
        }
        ++p;
        while (p < m_size && IsSpace(m_data[p]))
            ++p;
        if (p >= m_size || (m_data[p] != '"' && m_data[p] != '\'')) {
            SetError(tr("无效的属性"), attrName);
            return TokError;
        }
        // Searching for the same quote character lets a value contain the other kind, and also '>'
        // and '/'.
        const void *close = memchr(m_data + p + 1, m_data[p], size_t(m_size - p - 1));
        if (!close) {
            SetError(tr("属性值没有结束"), attrName);
            return TokError;
        }
        const int valueEnd = int(static_cast<const char *>(close) - m_data);
        if (memchr(m_data + p + 1, '<', size_t(valueEnd - p - 1))) {
            SetError(tr("属性值中有 '<'"), attrName);
            return TokError;
        }
        p = valueEnd + 1;
    }
    if (m_stack.isEmpty()) {
        if (m_rootSeen) {
            SetError(tr("文档有多个根元素"), start);
            return TokError;
        }
        m_rootSeen = true;
    }
    m_nameBegin = nameBegin;
    m_nameLen = nameEnd - nameBegin;
    m_attrBegin = nameEnd;
    m_elementOffset = start;
    // The span refers to the name in the buffer, which ReadEndTag and ReadPlainText compare with
    // the end tag. A self-closing element is pushed too, because its pending end pops it again.
    m_stack.append(Span{nameBegin, m_nameLen});
    m_pendingEnd = selfClosing;
    m_pos = p;
    return TokStart;
}

CXmlScanner::Token CXmlScanner::ReadEndTag()
{
    const int start = m_pos;
    int p = m_pos + 2;
    const int nameBegin = p;
    while (p < m_size && !IsSpace(m_data[p]) && m_data[p] != '>')
        ++p;
    const int nameLen = p - nameBegin;
    while (p < m_size && IsSpace(m_data[p]))
        ++p;
    if (p >= m_size || m_data[p] != '>') {
        SetError(tr("结束标记没有结束"), start);
        return TokError;
    }
    if (m_stack.isEmpty()) {
        SetError(tr("多余的结束标记"), start);
        return TokError;
    }
    const Span top = m_stack.last();
    // Comparing lengths first keeps a name that merely begins like the other from matching.
    if (top.length != nameLen || memcmp(m_data + top.begin, m_data + nameBegin, size_t(nameLen)) != 0) {
        SetError(tr("结束标记 </%1> 与 <%2> 不匹配")
                     .arg(QString::fromUtf8(m_data + nameBegin, nameLen),
                          QString::fromUtf8(m_data + top.begin, top.length)),
                 start);
        return TokError;
    }
    m_stack.removeLast();
    m_pos = p + 1;
    return TokEnd;
}

// Moves m_pos behind the marker, or leaves it alone when the marker is not found.
bool CXmlScanner::SkipPast(const char *marker, int markerLen)
{
    int p = m_pos;
    while (p + markerLen <= m_size) {
        const void *hit = memchr(m_data + p, marker[0], size_t(m_size - p));
        if (!hit)
            return false;
        p = int(static_cast<const char *>(hit) - m_data);
        if (p + markerLen > m_size)
            return false;
        if (memcmp(m_data + p, marker, size_t(markerLen)) == 0) {
            m_pos = p + markerLen;
            return true;
        }
        // Advances by one byte, not by the marker's length, so overlapping starts are found: in
        // "--->" the match begins at the second '-'.
        ++p;
    }
    return false;
}

// Steps over the declaration without storing anything from it, so entities declared there remain
// unknown to DecodeReference.
bool CXmlScanner::SkipDoctype()
{
    const int start = m_pos;
    int p = m_pos + 9;
    int bracket = 0;
    while (p < m_size) {
        const char c = m_data[p];
        // Quoted strings are jumped over whole, so brackets and '>' inside them do not count.
        if (c == '"' || c == '\'') {
            const void *close = memchr(m_data + p + 1, c, size_t(m_size - p - 1));
            if (!close)
                break;
            p = int(static_cast<const char *>(close) - m_data) + 1;
            continue;
        }
        if (c == '[') {
            ++bracket;
        } else if (c == ']') {
            // A '>' ends the declaration only outside the brackets; those inside belong to the
            // declarations listed there.
            --bracket;
        } else if (c == '>' && bracket <= 0) {
            m_pos = p + 1;
            return true;
        }
        ++p;
    }
    SetError(tr("DOCTYPE 没有结束"), start);
    return false;
}

// Appends the range as text, with "\r\n" and a single '\r' turned into '\n' and, unless raw,
// references decoded. If a reference is bad, out stays as it was and the error is set.
void CXmlScanner::AppendText(QString &out, int begin, int end, bool raw)
{
    const size_t len = size_t(end - begin);
    const char *from = m_data + begin;
    const bool plain = !memchr(from, '\r', len) && (raw || !memchr(from, '&', len));
    if (plain) {
        if (out.isEmpty())
            out = QString::fromUtf8(from, int(len));
        else
            out += QString::fromUtf8(from, int(len));
        return;
    }
    QByteArray bytes;
    bytes.reserve(int(len));
    for (int pos = begin; pos < end; ++pos) {
        const char c = m_data[pos];
        if (c == '\r') {
            bytes.append('\n');
            if (pos + 1 < end && m_data[pos + 1] == '\n')
                ++pos;
        } else if (c == '&' && !raw) {
            // On success pos is left on the ';', which the loop's own increment then passes.
            if (!DecodeReference(pos, end, bytes))
                return;
        } else {
            bytes.append(c);
        }
    }
    out += QString::fromUtf8(bytes);
}

// Expects pos on the '&'. Only the five predefined names and numeric references are known; the
// rest set an error.
bool CXmlScanner::DecodeReference(int &pos, int end, QByteArray &out)
{
    const int start = pos;
    const int limit = qMin(end, pos + kMaxReferenceLength);
    int semi = pos + 1;
    while (semi < limit && m_data[semi] != ';')
        ++semi;
    if (semi >= limit) {
        SetError(tr("无效的实体引用"), start);
        return false;
    }
    const QByteArray ref(m_data + pos + 1, semi - pos - 1);
    pos = semi;
    if (ref == "lt") {
        out.append('<');
    } else if (ref == "gt") {
        out.append('>');
    } else if (ref == "amp") {
        out.append('&');
    } else if (ref == "apos") {
        out.append('\'');
    } else if (ref == "quot") {
        out.append('"');
    } else if (ref.startsWith('#')) {
        bool ok = false;
        const uint cp = ref.startsWith("#x") ? ref.mid(2).toUInt(&ok, 16) : ref.mid(1).toUInt(&ok, 10);
        // Zero, values above 0x10FFFF and the surrogates 0xD800 to 0xDFFF are not characters XML
        // allows.
        if (!ok || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            SetError(tr("无效的字符引用 &%1;").arg(QString::fromLatin1(ref)), start);
            return false;
        }
        AppendUtf8(out, cp);
    } else {
        SetError(tr("未知的实体引用 &%1;").arg(QString::fromUtf8(ref)), start);
        return false;
    }
    return true;
}

// Keeps only the first error, since later ones may merely follow from it.
void CXmlScanner::SetError(const QString &message, int offset)
{
    if (!m_error.isEmpty())
        return;
    m_error = message;
    m_errorOffset = offset;
}

bool CXmlScanner::OnlySpace(int begin, int end) const
{
    for (int i = begin; i < end; ++i) {
        if (!IsSpace(m_data[i]))
            return false;
    }
    return true;
}

bool CXmlScanner::FindAttribute(QLatin1String name, int &valueBegin, int &valueEnd) const
{
    // The start tag was checked when it was read, so its attributes are well formed here.
    int p = m_attrBegin;
    while (p < m_attrEnd) {
        while (p < m_attrEnd && IsSpace(m_data[p]))
            ++p;
        const int nameBegin = p;
        while (p < m_attrEnd && !IsSpace(m_data[p]) && m_data[p] != '=')
            ++p;
        const int nameLen = p - nameBegin;
        // Passes over the '=' and the blanks around it to the opening quote.
        while (p < m_attrEnd && m_data[p] != '"' && m_data[p] != '\'')
            ++p;
        if (p >= m_attrEnd)
            return false;
        const char quote = m_data[p];
        const int begin = p + 1;
        const void *close = memchr(m_data + begin, quote, size_t(m_attrEnd - begin));
        if (!close)
            return false;
        const int end = int(static_cast<const char *>(close) - m_data);
        // Names are compared byte by byte, case included. The range excludes the quotes and is not
        // decoded yet.
        if (nameLen == name.size() && memcmp(m_data + nameBegin, name.data(), size_t(nameLen)) == 0) {
            valueBegin = begin;
            valueEnd = end;
            return true;
        }
        // Continues behind the closing quote, so text inside a value is not mistaken for an
        // attribute name.
        p = end + 1;
    }
    return false;
}
