/*
 * Builds a list of registers from a server's description or from a fixed ARM layout, and looks up
 * their numbers and offsets. Load starts at "target.xml", and LoadDocument calls itself for
 * includes at the place where they stand, passing one running register number through them all.
 * Load then sorts the list by number, the order Offset depends on.
 */
#include "gdbregistermap.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace {
// Includes nest no deeper in any known description.
const int kMaxDepth = 4;
} // namespace

void CGdbRegisterMap::Add(const QString &name, int number, int bits)
{
    // The size before the append is the new register's index. A repeated name points to the later
    // entry.
    m_byName.insert(name.toLower(), m_registers.size());
    m_registers.append({name, number, bits});
}

bool CGdbRegisterMap::Load(const Fetch &fetch, QString &error)
{
    m_registers.clear();
    m_byName.clear();
    int next = 0;
    if (!LoadDocument(fetch, QStringLiteral("target.xml"), 0, next, error))
        return false;
    std::sort(m_registers.begin(), m_registers.end(),
              [](const Register &a, const Register &b) { return a.number < b.number; });
    // Sorting moves the registers, so the indexes Add stored no longer fit and the lookup is built
    // anew.
    m_byName.clear();
    for (int i = 0; i < m_registers.size(); ++i)
        m_byName.insert(m_registers.at(i).name.toLower(), i);
    if (m_registers.isEmpty()) {
        error = QStringLiteral("the target description names no register");
        return false;
    }
    return true;
}

bool CGdbRegisterMap::LoadDocument(const Fetch &fetch, const QString &annex, int depth, int &next, QString &error)
{
    // The first document has depth 0, so includes are followed down to depth 4. The limit also
    // ends a document that includes itself.
    if (depth > kMaxDepth) {
        error = QStringLiteral("the target description nests includes deeper than %1").arg(kMaxDepth);
        return false;
    }
    QByteArray xml;
    if (!fetch(annex, xml, error))
        return false;
    QXmlStreamReader reader(xml);
    // Servers write "xi:include" without declaring the prefix.
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (reader.qualifiedName() == QLatin1String("xi:include") || reader.name() == QLatin1String("include")) {
            const QString href = attributes.value(QLatin1String("href")).toString();
            if (!href.isEmpty() && !LoadDocument(fetch, href, depth + 1, next, error))
                return false;
        } else if (reader.name() == QLatin1String("reg")) {
            bool ok = false;
            const int bits = attributes.value(QLatin1String("bitsize")).toInt(&ok);
            const QStringRef regnum = attributes.value(QLatin1String("regnum"));
            // A register without a regnum takes the number after the one before it, even across an
            // include: after regnum 25 comes 26.
            int number = next;
            if (!regnum.isEmpty())
                number = regnum.toInt();
            // A missing or unreadable bitsize is stored as 0, which makes Offset fail for this
            // register and those after it.
            Add(attributes.value(QLatin1String("name")).toString(), number, ok ? bits : 0);
            next = number + 1;
        }
    }
    // The reader also reports its end after a syntax error, so the loop's end alone does not mean
    // success.
    if (reader.hasError()) {
        error = QStringLiteral("the target description %1 is not well-formed: %2").arg(annex, reader.errorString());
        return false;
    }
    return true;
}

void CGdbRegisterMap::LoadClassicArm()
{
    m_registers.clear();
    m_byName.clear();
    static const char *const core[] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7",
                                       "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};
    for (int i = 0; i < 16; ++i)
        Add(QLatin1String(core[i]), i, 32);
    // These take numbers 16 to 23 with 12 bytes each, which puts register 25 at offset 64 + 96 + 4
    // = 164.
    for (int i = 0; i < 8; ++i)
        Add(QStringLiteral("f%1").arg(i), 16 + i, 96);
    Add(QStringLiteral("fps"), 24, 32);
    Add(QStringLiteral("xpsr"), 25, 32);
}

int CGdbRegisterMap::Number(const QString &name) const
{
    const int index = m_byName.value(name.toLower(), -1);
    return index < 0 ? -1 : m_registers.at(index).number;
}

bool CGdbRegisterMap::Offset(int number, int &offset, int &bytes) const
{
    offset = 0;
    int expected = 0;
    for (const Register &reg : m_registers) {
        // Adding up sizes gives an offset only if the numbers run from 0 without gaps or repeats
        // and the sizes are whole bytes. In the classic layout register 15 lies at 15 * 4 = 60.
        if (reg.number != expected || reg.bits <= 0 || reg.bits % 8 != 0)
            return false;
        if (reg.number == number) {
            bytes = reg.bits / 8;
            return true;
        }
        offset += reg.bits / 8;
        ++expected;
    }
    return false;
}
