#include "strictjson.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QVariant>

#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr int kMaxDepth = 128;

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

class CStrictJsonScanner
{
public:
    explicit CStrictJsonScanner(const QByteArray &json)
        : m_data(json.constData())
        , m_size(json.size())
    {
    }

    bool ScanValue(int depth);
    void SkipWhitespace();
    bool AtEnd() const { return m_pos >= m_size; }
    bool DuplicateFound() const { return m_duplicate; }

private:
    enum class Next { Item, Closed, Fail };

    bool OpenContainer(char closer);
    Next AfterItem(char closer);
    bool ScanObject(int depth);
    bool ScanArray(int depth);
    bool ScanString(QString *key);
    bool ScanNumber();
    bool ScanLiteral(const char *literal, int length);
    bool ScanDigits();

    const char *m_data;
    qint32 m_size;
    qint32 m_pos = 0;
    bool m_duplicate = false;
};

void CStrictJsonScanner::SkipWhitespace()
{
    while (m_pos < m_size) {
        const char c = m_data[m_pos];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return;
        ++m_pos;
    }
}

bool CStrictJsonScanner::ScanValue(int depth)
{
    if (depth > kMaxDepth)
        return false;
    SkipWhitespace();
    if (AtEnd())
        return false;
    switch (m_data[m_pos]) {
    case '{':
        return ScanObject(depth);
    case '[':
        return ScanArray(depth);
    case '"':
        return ScanString(nullptr);
    case 't':
        return ScanLiteral("true", 4);
    case 'f':
        return ScanLiteral("false", 5);
    case 'n':
        return ScanLiteral("null", 4);
    default:
        return ScanNumber();
    }
}

// Steps over the opening byte; true when the closer follows at once (an empty container).
bool CStrictJsonScanner::OpenContainer(char closer)
{
    ++m_pos;
    SkipWhitespace();
    if (AtEnd() || m_data[m_pos] != closer)
        return false;
    ++m_pos;
    return true;
}

// After a member or element: the closer ends the container, a comma leads to the next one,
// anything else is a failure.
CStrictJsonScanner::Next CStrictJsonScanner::AfterItem(char closer)
{
    SkipWhitespace();
    if (AtEnd())
        return Next::Fail;
    if (m_data[m_pos] == closer) {
        ++m_pos;
        return Next::Closed;
    }
    if (m_data[m_pos] != ',')
        return Next::Fail;
    ++m_pos;
    SkipWhitespace();
    return Next::Item;
}

bool CStrictJsonScanner::ScanObject(int depth)
{
    if (OpenContainer('}'))
        return true;
    QSet<QString> keys;
    for (;;) {
        if (AtEnd())
            return false;
        QString key;
        if (!ScanString(&key))
            return false;
        if (keys.contains(key)) {
            m_duplicate = true;
            return false;
        }
        keys.insert(key);
        SkipWhitespace();
        if (AtEnd() || m_data[m_pos] != ':')
            return false;
        ++m_pos;
        if (!ScanValue(depth + 1))
            return false;
        const Next next = AfterItem('}');
        if (next != Next::Item)
            return next == Next::Closed;
    }
}

bool CStrictJsonScanner::ScanArray(int depth)
{
    if (OpenContainer(']'))
        return true;
    while (!AtEnd()) {
        if (!ScanValue(depth + 1))
            return false;
        const Next next = AfterItem(']');
        if (next != Next::Item)
            return next == Next::Closed;
    }
    return false;
}

// With `key` set the string is decoded into it: raw runs as UTF-8, each escape as one UTF-16
// code unit, so a key spelled with \u escapes equals the same key spelled raw.
bool CStrictJsonScanner::ScanString(QString *key)
{
    if (AtEnd() || m_data[m_pos] != '"')
        return false;
    ++m_pos;
    qint32 runStart = m_pos;
    auto flushRun = [&]() {
        if (key && m_pos > runStart)
            key->append(QString::fromUtf8(m_data + runStart, m_pos - runStart));
    };
    while (m_pos < m_size) {
        const unsigned char c = static_cast<unsigned char>(m_data[m_pos]);
        if (c == '"') {
            flushRun();
            ++m_pos;
            return true;
        }
        if (c < 0x20)
            return false;
        if (c != '\\') {
            ++m_pos;
            continue;
        }
        flushRun();
        ++m_pos;
        if (AtEnd())
            return false;
        const char escape = m_data[m_pos++];
        QChar decoded;
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            decoded = QLatin1Char(escape);
            break;
        case 'b':
            decoded = QChar(0x08);
            break;
        case 'f':
            decoded = QChar(0x0C);
            break;
        case 'n':
            decoded = QChar(0x0A);
            break;
        case 'r':
            decoded = QChar(0x0D);
            break;
        case 't':
            decoded = QChar(0x09);
            break;
        case 'u': {
            if (m_size - m_pos < 4)
                return false;
            ushort unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int value = HexDigitValue(m_data[m_pos + i]);
                if (value < 0)
                    return false;
                unit = static_cast<ushort>((unit << 4) | value);
            }
            m_pos += 4;
            decoded = QChar(unit);
            break;
        }
        default:
            return false;
        }
        if (key)
            key->append(decoded);
        runStart = m_pos;
    }
    return false;
}

bool CStrictJsonScanner::ScanDigits()
{
    if (AtEnd() || !IsDigit(m_data[m_pos]))
        return false;
    while (!AtEnd() && IsDigit(m_data[m_pos]))
        ++m_pos;
    return true;
}

bool CStrictJsonScanner::ScanNumber()
{
    if (m_data[m_pos] == '-') {
        ++m_pos;
        if (AtEnd())
            return false;
    }
    if (m_data[m_pos] == '0') {
        ++m_pos;
        if (!AtEnd() && IsDigit(m_data[m_pos]))
            return false;
    } else if (m_data[m_pos] >= '1' && m_data[m_pos] <= '9') {
        ScanDigits();
    } else {
        return false;
    }
    if (!AtEnd() && m_data[m_pos] == '.') {
        ++m_pos;
        if (!ScanDigits())
            return false;
    }
    if (!AtEnd() && (m_data[m_pos] == 'e' || m_data[m_pos] == 'E')) {
        ++m_pos;
        if (!AtEnd() && (m_data[m_pos] == '+' || m_data[m_pos] == '-'))
            ++m_pos;
        if (!ScanDigits())
            return false;
    }
    return true;
}

bool CStrictJsonScanner::ScanLiteral(const char *literal, int length)
{
    if (m_size - m_pos < length)
        return false;
    if (memcmp(m_data + m_pos, literal, static_cast<size_t>(length)) != 0)
        return false;
    m_pos += length;
    return true;
}

bool AcceptedByQt(const QByteArray &json, QJsonDocument *parsed = nullptr)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return false;
    if (parsed)
        *parsed = std::move(document);
    return true;
}

// Qt 5's parser loses the memory of every non-empty object or array whose key is repeated
// (several megabytes for one body at the size limit), so a document with repeated keys is never
// given to it as it is. This copy puts a distinct prefix "k<n>_" in front of the text of every
// key, so no object repeats a key, while every byte that Qt judges stays as it was: Qt accepts
// the copy exactly when it accepts the original. Keys are found lexically (a string after which
// a colon follows, inside braces), which agrees with Qt's reading wherever Qt reads on.
QByteArray WithDistinctKeys(const QByteArray &json)
{
    const char *data = json.constData();
    const int size = json.size();
    QByteArray copy;
    copy.reserve(size + size / 4);
    QByteArray containers;
    int keyNumber = 0;
    int position = 0;
    while (position < size) {
        const char c = data[position];
        if (c != '"') {
            if (c == '{' || c == '[')
                containers.append(c);
            else if ((c == '}' || c == ']') && !containers.isEmpty())
                containers.chop(1);
            copy.append(c);
            ++position;
            continue;
        }
        int end = position + 1;
        while (end < size && data[end] != '"')
            end += data[end] == '\\' ? 2 : 1;
        if (end >= size) {
            copy.append(data + position, size - position);
            break;
        }
        int next = end + 1;
        while (next < size && (data[next] == ' ' || data[next] == '\t' || data[next] == '\r'
                               || data[next] == '\n'))
            ++next;
        const bool isKey = next < size && data[next] == ':' && !containers.isEmpty()
                           && containers.endsWith('{');
        copy.append('"');
        if (isKey)
            copy.append('k').append(QByteArray::number(keyNumber++)).append('_');
        copy.append(data + position + 1, end - position);
        position = end + 1;
    }
    return copy;
}

} // namespace

StrictJsonScanResult ScanStrictJson(const QByteArray &json, QJsonDocument *document)
{
    // The strict scan runs first and Qt's parser only sees documents without repeated keys; the
    // result is the same as parsing first and scanning afterwards.
    CStrictJsonScanner scanner(json);
    const bool scanned = scanner.ScanValue(1);
    if (scanner.DuplicateFound())
        return AcceptedByQt(WithDistinctKeys(json)) ? StrictJsonDuplicateKey : StrictJsonSyntaxError;
    scanner.SkipWhitespace();
    if (!scanned || !scanner.AtEnd())
        return StrictJsonSyntaxError;
    // No object anywhere repeats a key: the whole text passed the scan.
    return AcceptedByQt(json, document) ? StrictJsonOk : StrictJsonSyntaxError;
}

bool IsWholeBeyondDoubles(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    constexpr qint64 kExact = qint64(1) << 53;
    const QVariant held = value.toVariant();
    if (held.userType() == QMetaType::LongLong) {
        const qint64 whole = held.toLongLong();
        return whole < -kExact || whole > kExact;
    }
    // Beyond 64 bits the parser keeps a double; every double beyond 2^53 is whole.
    const double number = value.toDouble();
    return std::isfinite(number) && std::fabs(number) > double(kExact);
}
