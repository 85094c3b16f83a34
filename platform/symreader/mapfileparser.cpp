/*
 * Turns the text of a linker map into variable records sorted by name. Parse chooses a reader by
 * the heading it finds, and both readers end in Add, which drops repeats and fills m_vars. The
 * armlink table states each size, while the GNU reader gathers the symbols of one input section at
 * a time and leaves AddSection to work out sizes once the section is complete. m_vars and m_seen
 * are working state that Parse resets before either reader runs.
 */
#include "mapfileparser.h"

#include "addresstext.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Base 16 accepts digits with or without "0x"; text that is not a number or exceeds 64 bits gives
// false and sets the value to 0.
bool ParseHex(const QString &text, quint64 *value)
{
    bool ok = false;
    *value = text.toULongLong(&ok, 16);
    return ok;
}

// The prefix is required because a plain word such as "face" would also parse as hexadecimal.
bool IsHex(const QString &text)
{
    quint64 ignored = 0;
    return text.startsWith(QLatin1String("0x")) && ParseHex(text, &ignored);
}

// Input sections that hold code or linker bookkeeping rather than variables.
bool IsDataSection(const QString &name)
{
    static const char *const kNotData[] = {
        ".init", ".fini", ".preinit_array", ".ctors", ".dtors", ".isr", ".vector", ".ARM.",
        ".glue_7", ".vfp11", ".v4_bx", ".iplt", ".plt", ".got", ".rel", ".debug", ".comment",
        ".eh_frame", ".gcc_except", ".note", ".stab", ".interp", ".dyn", ".hash", ".gnu"};
    if (name.contains(QLatin1String("text"), Qt::CaseInsensitive)
        || name.contains(QLatin1String("func"), Qt::CaseInsensitive))
        return false;
    // Only the start of the name counts: ".rel" rules out ".rela.dyn" but leaves ".data.rel.ro"
    // in.
    for (const char *prefix : kNotData) {
        if (name.startsWith(QLatin1String(prefix)))
            return false;
    }
    return true;
}

QStringList Words(const QString &line)
{
    return line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

bool CMapFileParser::Parse(const QByteArray &text, QList<VarInfo> &vars)
{
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    // The GNU heading is compared with the whole line, so a carriage return left at the end would
    // hide it.
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    m_vars.clear();
    m_seen.clear();
    const int armlink = lines.indexOf(QRegularExpression(QStringLiteral("^\\s*Image Symbol Table\\s*$")));
    const int gnu = lines.indexOf(QStringLiteral("Linker script and memory map"));
    if (armlink >= 0)
        ParseArmlink(lines, armlink + 1);
    else if (gnu >= 0)
        ParseGnu(lines, gnu + 1);
    else
        return false;
    // Names that differ only in case, or not at all, keep their order from the map.
    std::stable_sort(m_vars.begin(), m_vars.end(), [](const VarInfo &a, const VarInfo &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    // The caller's old list lands in m_vars and is dropped; when no heading is found, the caller's
    // list stays untouched.
    vars.swap(m_vars);
    m_vars.clear();
    return true;
}

void CMapFileParser::ParseArmlink(const QStringList &lines, int first)
{
    for (int i = first; i < lines.size(); ++i) {
        const QStringList parts = Words(lines.at(i));
        quint64 address = 0;
        bool sizeOk = false;
        // A matching row reads "counter 0x20000010 Data 4 main.o(.data)"; headings, code symbols
        // and rows with another word count fall out here.
        if (parts.size() != 5 || parts.at(2) != QLatin1String("Data") || !ParseHex(parts.at(1), &address))
            continue;
        const quint64 size = parts.at(3).toULongLong(&sizeOk);
        if (!sizeOk)
            continue;
        // "main.o(.data)": the object and its section.
        const QString &where = parts.at(4);
        const int open = where.indexOf(QLatin1Char('('));
        const QString object = open > 0 ? where.left(open) : where;
        // For "main.o(.data)" open is 6 and the length 13, so 13 - 6 - 2 = 5 characters from
        // position 7 give ".data".
        const QString section = open > 0 && where.endsWith(QLatin1Char(')'))
            ? where.mid(open + 1, where.size() - open - 2) : QString();
        Add(parts.at(0), address, size, object, section);
    }
}

// GNU ld lists each input section on a line indented by one blank ("name address size
// object"; a long name stands alone and the rest follows on the next line), and below it
// the global symbols it defines ("address name"), indented further.
void CMapFileParser::ParseGnu(const QStringList &lines, int first)
{
    InputSection current;
    bool open = false;
    QString wrappedName;
    // A section is handed on only when it ends, since sizes depend on all its symbols.
    auto flush = [&]() {
        if (open)
            AddSection(current);
        current = InputSection();
        open = false;
    };
    // `from` is the index of the address word: 1 after a name on the same line, 0 after a wrapped
    // name. Callers have checked that the address and size words exist.
    auto start = [&](const QString &name, const QStringList &words, int from) {
        flush();
        current.name = name;
        ParseHex(words.at(from), &current.start);
        ParseHex(words.at(from + 1), &current.size);
        current.object = words.mid(from + 2).join(QLatin1Char(' '));
        open = true;
    };
    for (int i = first; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.trimmed().isEmpty())
            continue;
        const QStringList words = Words(line);
        // Text in the first column, such as an output section, ends the current input section.
        if (!line.at(0).isSpace()) {
            flush();
            wrappedName.clear();
            continue;
        }
        const bool sectionLevel = line.size() > 1 && !line.at(1).isSpace();
        if (sectionLevel) {
            wrappedName.clear();
            // Names starting with an asterisk are script patterns or fill lines, not input
            // sections.
            if (words.size() == 1 && !words.at(0).startsWith(QLatin1Char('*'))) {
                flush();
                wrappedName = words.at(0);
            } else if (words.size() >= 3 && !words.at(0).startsWith(QLatin1Char('*'))
                       && IsHex(words.at(1)) && IsHex(words.at(2))) {
                start(words.at(0), words, 1);
            } else {
                flush();
            }
            continue;
        }
        // A wrapped name is good for the next non-blank line only.
        if (!wrappedName.isEmpty()) {
            const QString name = wrappedName;
            wrappedName.clear();
            if (words.size() >= 2 && IsHex(words.at(0)) && IsHex(words.at(1))) {
                start(name, words, 0);
                continue;
            }
        }
        quint64 address = 0;
        // Accepts "0x20000010 counter" but not assignments or names with a parameter list.
        if (open && words.size() == 2 && IsHex(words.at(0)) && !words.at(1).contains(QLatin1Char('='))
            && !words.at(1).contains(QLatin1Char('(')) && ParseHex(words.at(0), &address))
            current.symbols.append(qMakePair(address, words.at(1)));
    }
    // No later line closes the last section.
    flush();
}

void CMapFileParser::AddSection(const InputSection &section)
{
    if (!IsDataSection(section.name) || section.symbols.isEmpty())
        return;
    QList<QPair<quint64, QString>> symbols = section.symbols;
    std::stable_sort(symbols.begin(), symbols.end(),
                     [](const QPair<quint64, QString> &a, const QPair<quint64, QString> &b) {
                         return a.first < b.first;
                     });
    const quint64 end = section.start + section.size;
    for (int i = 0; i < symbols.size(); ++i) {
        const quint64 address = symbols.at(i).first;
        quint64 next = end;
        // Symbols sharing an address get the same size. In a section at 0x20000000 of size 0x10,
        // with a at its start and b and c at 0x20000004, a gets 4 bytes and b and c 12 each.
        // Padding before the next symbol is counted in.
        for (int j = i + 1; j < symbols.size(); ++j) {
            if (symbols.at(j).first > address) {
                next = symbols.at(j).first;
                break;
            }
        }
        // This also keeps the unsigned subtraction below from wrapping.
        if (address < section.start || next <= address)
            continue;
        Add(symbols.at(i).second, address, next - address, section.object, section.name);
    }
}

void CMapFileParser::Add(const QString &name, quint64 address, quint64 size, const QString &object,
                         const QString &section)
{
    // The address is part of the key, so equally named variables at different addresses all stay.
    if (m_seen.contains(qMakePair(name, address)))
        return;
    m_seen.insert(qMakePair(name, address));
    VarInfo info;
    info.name = name;
    info.unit = object;
    info.addr = AddressText(address);
    info.size = QString::number(size);
    info.location = section.isEmpty() ? object : object + QLatin1Char('(') + section + QLatin1Char(')');
    m_vars.append(info);
}
