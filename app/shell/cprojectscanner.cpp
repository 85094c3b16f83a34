#include "cprojectscanner.h"

#include <QHash>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// The declaration CProjectWriter writes; a file may also have none.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
// Attributes of one element beyond this go to the stream reader (the test for repeated names
// compares each with those before it).
constexpr int kMaxElementAttributes = 64;
// A tag or a run of whitespace longer than this goes to the stream reader, which bounds tokens
// by MAX_TOKEN_BYTES.
constexpr qint64 kMaxToken = CProjectParser::MAX_TOKEN_BYTES / 2;

bool IsSpace(uchar c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

bool IsNameStart(uchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsNameChar(uchar c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Characters the scanner takes in a value; XML allows some more (those are left to the
// stream reader), never fewer.
bool IsTaken(uint code)
{
    if (code < 0x20)
        return code == 0x9 || code == 0xa || code == 0xd;
    if (code >= 0xd800 && code <= 0xdfff)
        return false;
    if (code >= 0xfdd0 && code <= 0xfdef)
        return false;
    return (code & 0xfffe) != 0xfffe && code <= 0x10ffff;
}

// Tags, attribute names and short values repeat from element to element (a value such as "0",
// "1", a type name, a unit or a colour on most rows): one copy of each serves them all, found by
// its bytes in the text (which outlives the scan) without making a key, and first compared
// with the one the element before had at the same place (a depth, or an attribute's position).
class SharedTexts
{
public:
    static constexpr int kMaxKept = 4096;

    const QString &Take(size_t place, const char *bytes, int size)
    {
        if (place >= m_last.size())
            m_last.resize(place + 1);
        Slot &slot = m_last[place];
        const QLatin1String key(bytes, size);
        if (slot.key.data() && slot.key == key)
            return slot.value;
        const auto found = m_all.constFind(key);
        if (found != m_all.constEnd()) {
            slot.key = found.key();
            slot.value = found.value();
        } else {
            slot.key = key;
            slot.value = QString::fromUtf8(bytes, size);
            if (m_all.size() < kMaxKept)
                m_all.insert(key, slot.value);
        }
        return slot.value;
    }

private:
    struct Slot
    {
        QLatin1String key;
        QString value;
    };
    std::vector<Slot> m_last;
    QHash<QLatin1String, QString> m_all;
};

// Values longer than this are mostly unique (names, addresses) and are made one by one.
constexpr int kMaxSharedValueBytes = 8;

class Scanner
{
public:
    Scanner(const QByteArray &text, const CProjectParser::CancelCheck &cancelled, CProjectScanner::Sink *sink)
        : m_begin(text.constData()), m_end(text.constData() + text.size()), m_cancelled(cancelled), m_sink(sink)
    {
    }

    CProjectScanner::Result Run(ProjectElement &root);

private:
    struct Open
    {
        ProjectElement *element;
        const char *name;
        int nameSize;
    };

    bool AskCancel(const char *at);
    bool SkipSpace();
    bool Name(int &size) const;
    bool Start();
    bool End();
    bool Value(size_t place, QString &out, int &units);
    bool Reference(uint &code, int &size) const;
    bool IsLayout(const QString &name) const;
    // An element at that depth (the root's is 0) is complete: a sink is handed it.
    void Closed(ProjectElement &element, size_t depth);

    const char *m_p = nullptr;
    const char *const m_begin;
    const char *const m_end;
    const CProjectParser::CancelCheck &m_cancelled;
    CProjectScanner::Sink *const m_sink;
    bool m_stop = false;
    qint64 m_asked = 0;
    int m_elements = 0;
    int m_attributes = 0;
    qint64 m_textTotal = 0;
    SharedTexts m_tags;
    SharedTexts m_names;
    SharedTexts m_values;
    ProjectElement m_document;
    std::vector<Open> m_path;
    QString m_section; // the tag of the root's child being read
    std::pair<QString, QString> m_scratch[kMaxElementAttributes];
};

// The stream reader is handed the text in pieces and asks before each: the same questions
// at the same places.
bool Scanner::AskCancel(const char *at)
{
    const qint64 offset = at - m_begin;
    const qint64 size = m_end - m_begin;
    while (m_asked * CProjectParser::PIECE_BYTES <= offset && m_asked * CProjectParser::PIECE_BYTES < size) {
        ++m_asked;
        if (m_cancelled && m_cancelled()) {
            m_stop = true;
            return false;
        }
    }
    return true;
}

// Whitespace between elements; false when a run is too long for the scanner.
bool Scanner::SkipSpace()
{
    const char *start = m_p;
    while (m_p < m_end && IsSpace(uchar(*m_p)))
        ++m_p;
    return m_p - start <= kMaxToken;
}

bool Scanner::Name(int &size) const
{
    const char *p = m_p;
    if (p >= m_end || !IsNameStart(uchar(*p)))
        return false;
    ++p;
    while (p < m_end && IsNameChar(uchar(*p)))
        ++p;
    size = int(p - m_p);
    // Names beginning with "xml" are reserved; a colon (a prefix) ends the name: both are
    // the stream reader's.
    if (size >= 3 && (m_p[0] | 0x20) == 'x' && (m_p[1] | 0x20) == 'm' && (m_p[2] | 0x20) == 'l')
        return false;
    return p >= m_end || *p != ':';
}

// A character reference or named entity at m_p ('&'): its character and its length in bytes.
bool Scanner::Reference(uint &code, int &size) const
{
    const char *p = m_p + 1;
    auto named = [&](const char *name, uint value) {
        const size_t length = std::strlen(name);
        if (m_end - p < qint64(length) || std::memcmp(p, name, length) != 0)
            return false;
        code = value;
        size = int(length) + 1;
        return true;
    };
    if (named("lt;", '<') || named("gt;", '>') || named("amp;", '&') || named("quot;", '"') || named("apos;", '\''))
        return true;
    // Decimal, without leading zeros, as the writer writes them.
    if (p >= m_end || *p != '#')
        return false;
    ++p;
    const char *digits = p;
    quint64 value = 0;
    while (p < m_end && *p >= '0' && *p <= '9' && p - digits < 8) {
        value = value * 10 + quint64(*p - '0');
        ++p;
    }
    if (p == digits || *digits == '0' || p >= m_end || *p != ';' || !IsTaken(uint(value)))
        return false;
    code = uint(value);
    size = int(p + 1 - m_p);
    return true;
}

// An attribute value from m_p (past its opening quote) to its closing quote, which it passes;
// units: its length in UTF-16 code units; place: the attribute's position in its element.
bool Scanner::Value(size_t place, QString &out, int &units)
{
    const char *const start = m_p;
    const char *p = m_p;
    bool references = false;
    units = 0;
    for (;;) {
        if (p >= m_end)
            return false;
        const uchar c = uchar(*p);
        if (c == '"')
            break;
        if (c < 0x80) {
            // Line ends and tabs in a value are normalized by XML: the stream reader's.
            if (c < 0x20 || c == '<')
                return false;
            if (c == '&') {
                uint code = 0;
                int size = 0;
                m_p = p;
                if (!Reference(code, size))
                    return false;
                references = true;
                units += code >= 0x10000 ? 2 : 1;
                p += size;
                continue;
            }
            ++units;
            ++p;
            continue;
        }
        int size;
        uint code;
        if ((c & 0xe0) == 0xc0) {
            size = 2;
            code = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            size = 3;
            code = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            size = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (m_end - p < size)
            return false;
        for (int i = 1; i < size; ++i) {
            const uchar next = uchar(p[i]);
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3f);
        }
        const uint least = size == 2 ? 0x80 : size == 3 ? 0x800 : 0x10000;
        if (code < least || !IsTaken(code))
            return false;
        units += code >= 0x10000 ? 2 : 1;
        p += size;
    }
    if (!references) {
        const int size = int(p - start);
        // A value of one byte per unit is plain ASCII (the bytes were checked above), made
        // without decoding.
        if (size <= kMaxSharedValueBytes)
            out = m_values.Take(place, start, size);
        else
            out = units == size ? QString::fromLatin1(start, size) : QString::fromUtf8(start, size);
    } else {
        out.clear();
        out.reserve(units);
        const char *run = start;
        for (const char *q = start; q < p;) {
            if (*q != '&') {
                ++q;
                continue;
            }
            out += QString::fromUtf8(run, int(q - run));
            uint code = 0;
            int size = 0;
            m_p = q;
            Reference(code, size);
            if (code >= 0x10000) {
                const QChar pair[2] = {QChar::highSurrogate(code), QChar::lowSurrogate(code)};
                out.append(pair, 2);
            } else {
                out += QChar(ushort(code));
            }
            q += size;
            run = q;
        }
        out += QString::fromUtf8(run, int(p - run));
    }
    m_p = p + 1;
    return true;
}

bool Scanner::IsLayout(const QString &name) const
{
    return CProjectParser::IsLayoutAttribute(m_section, name);
}

// A start tag at m_p ('<' and a name start): the element, its attributes, and for a tag that is
// not empty the element opened.
bool Scanner::Start()
{
    const char *const tagStart = m_p;
    ++m_elements;
    if (m_elements > CProjectParser::MAX_ELEMENTS || int(m_path.size()) >= CProjectParser::MAX_DEPTH)
        return false;
    ++m_p;
    int nameSize = 0;
    if (!Name(nameSize))
        return false;
    const char *const name = m_p;
    m_p += nameSize;
    const bool sectionChild = m_path.size() == 2;
    int count = 0;
    bool empty = false;
    for (;;) {
        const char *before = m_p;
        while (m_p < m_end && IsSpace(uchar(*m_p)))
            ++m_p;
        if (m_p >= m_end)
            return false;
        if (*m_p == '>') {
            ++m_p;
            break;
        }
        if (*m_p == '/') {
            if (m_p + 1 >= m_end || m_p[1] != '>')
                return false;
            m_p += 2;
            empty = true;
            break;
        }
        if (m_p == before || count == kMaxElementAttributes)
            return false;
        int attributeSize = 0;
        if (!Name(attributeSize))
            return false;
        const QString &attribute = m_names.Take(size_t(count), m_p, attributeSize);
        m_p += attributeSize;
        while (m_p < m_end && IsSpace(uchar(*m_p)))
            ++m_p;
        if (m_p >= m_end || *m_p != '=')
            return false;
        ++m_p;
        while (m_p < m_end && IsSpace(uchar(*m_p)))
            ++m_p;
        if (m_p >= m_end || *m_p != '"')
            return false;
        ++m_p;
        for (int i = 0; i < count; ++i) {
            if (m_scratch[i].first == attribute)
                return false;
        }
        QString &value = m_scratch[count].second;
        int units = 0;
        if (!Value(size_t(count), value, units))
            return false;
        const int limit = sectionChild && IsLayout(attribute) ? CProjectParser::MAX_LAYOUT_LENGTH
                                                              : CProjectParser::MAX_TEXT_LENGTH;
        m_textTotal += units;
        if (qMax(units, attributeSize) > limit || m_textTotal > CProjectParser::MAX_TEXT_TOTAL)
            return false;
        m_scratch[count].first = attribute;
        ++count;
    }
    m_attributes += count;
    if (m_attributes > CProjectParser::MAX_ATTRIBUTES || m_p - tagStart > kMaxToken)
        return false;

    ProjectElement element;
    element.tag = m_tags.Take(m_path.size(), name, nameSize);
    element.sourceBegin = tagStart - m_begin;
    if (empty)
        element.sourceEnd = m_p - m_begin;
    element.attributes.reserve(count);
    for (int i = 0; i < count; ++i)
        element.attributes.append({m_scratch[i].first, std::move(m_scratch[i].second)});
    ProjectElement *parent = m_path.empty() ? &m_document : m_path.back().element;
    parent->children.push_back(std::move(element));
    ProjectElement &added = parent->children.back();
    if (m_path.size() == 1)
        m_section = added.tag;
    if (m_sink && m_path.empty())
        m_sink->Root(added);
    if (empty)
        Closed(added, m_path.size());
    else
        m_path.push_back({&added, name, nameSize});
    return true;
}

void Scanner::Closed(ProjectElement &element, size_t depth)
{
    if (!m_sink)
        return;
    if (depth == 2 && m_section == QLatin1String("forms"))
        m_sink->Form(element);
    else if (depth == 1)
        m_sink->Section(element);
    else
        return;
    ProjectElement shell;
    shell.tag = element.tag;
    element = std::move(shell);
}

// An end tag at m_p ("</"): it must close the innermost open element.
bool Scanner::End()
{
    m_p += 2;
    const Open &open = m_path.back();
    if (m_end - m_p < open.nameSize || std::memcmp(m_p, open.name, size_t(open.nameSize)) != 0)
        return false;
    m_p += open.nameSize;
    while (m_p < m_end && IsSpace(uchar(*m_p)))
        ++m_p;
    if (m_p >= m_end || *m_p != '>')
        return false;
    ++m_p;
    open.element->sourceEnd = m_p - m_begin;
    ProjectElement &closed = *open.element;
    m_path.pop_back();
    Closed(closed, m_path.size());
    return true;
}

CProjectScanner::Result Scanner::Run(ProjectElement &root)
{
    const auto stopped = [this] { return m_stop ? CProjectScanner::Cancelled : CProjectScanner::Declined; };
    m_p = m_begin;
    if (!AskCancel(m_p))
        return stopped();
    const size_t declaration = sizeof(kDeclaration) - 1;
    if (m_end - m_p >= qint64(declaration) && std::memcmp(m_p, kDeclaration, declaration) == 0)
        m_p += declaration;
    if (!SkipSpace() || m_end - m_p < 2 || *m_p != '<' || !IsNameStart(uchar(m_p[1])))
        return CProjectScanner::Declined;
    if (!Start())
        return stopped();
    while (!m_path.empty()) {
        if (!SkipSpace() || !AskCancel(m_p))
            return stopped();
        if (m_end - m_p < 2 || *m_p != '<')
            return CProjectScanner::Declined;
        const bool done = m_p[1] == '/' ? End() : IsNameStart(uchar(m_p[1])) && Start();
        if (!done)
            return CProjectScanner::Declined;
    }
    if (!SkipSpace() || m_p != m_end || !AskCancel(m_p))
        return stopped();
    root = std::move(m_document.children.front());
    return CProjectScanner::Read;
}

} // namespace

CProjectScanner::Result CProjectScanner::Scan(const QByteArray &text, ProjectElement &root,
                                              const CProjectParser::CancelCheck &cancelled, Sink *sink)
{
    Scanner scanner(text, cancelled, sink);
    return scanner.Run(root);
}
