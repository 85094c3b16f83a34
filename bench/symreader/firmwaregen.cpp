/*
 * Generates firmware projects as C modules or, for very many compile units, as assembly, and
 * builds them into ELF files with arm-none-eabi-gcc. Random choices all come from one state,
 * m_state, which Write resets before Header and then each Module draw from it, so the order of
 * those calls shapes the text. Prepare joins Write and Compile, while PrepareUnits writes its own
 * sources and goes straight to Build; both return an ELF that is already in place without
 * building. Failures come back as an empty result or false with the message in `error`, which must
 * not be null.
 */
#include "firmwaregen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>
#include <QThread>

namespace {

// BaseType picks by position and takes the count from the array, so adding or moving an entry
// changes the files a given seed produces. The names need the stdint.h and stdbool.h that Header
// includes.
const char *const kBaseTypes[] = {"uint8_t", "uint16_t", "uint32_t", "uint64_t", "int8_t",
                                  "int16_t", "int32_t",  "int64_t",  "float",    "double",
                                  "bool"};

// Both kinds of firmware link with this script, and ENTRY(main) is why each of them defines a
// main. The generated variables have no initial values, so they land in .bss and take RAM
// addresses but no room in the file. The debug sections are not listed; the linker keeps them
// outside the two memories.
const char kLinkerScript[] =
    "MEMORY\n"
    "{\n"
    "    FLASH (rx)  : ORIGIN = 0x08000000, LENGTH = 64M\n"
    "    RAM   (rwx) : ORIGIN = 0x20000000, LENGTH = 64M\n"
    "}\n"
    "ENTRY(main)\n"
    "SECTIONS\n"
    "{\n"
    "    .text : { KEEP(*(.text*)) *(.rodata*) } > FLASH\n"
    "    .data : { *(.data*) } > RAM AT > FLASH\n"
    "    .bss (NOLOAD) : { *(.bss*) *(COMMON) } > RAM\n"
    "}\n";

// Replaces an existing file. A short write counts as a failure too, and `error` is touched only
// then.
bool WriteFile(const QString &path, const QByteArray &text, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

CFirmwareGenerator::CFirmwareGenerator(const FirmwareShape &shape)
    : m_shape(shape)
    , m_state(shape.seed)
{
}

QString CFirmwareGenerator::LinkerScriptName()
{
    return QStringLiteral("firmware.ld");
}

// A linear congruential step modulo 2^32, relying on unsigned wraparound. The low bits of such a
// generator repeat after short periods, so the lowest eight are dropped before the remainder is
// taken. The result runs from 0 to range - 1; range must not be 0, which is why callers test the
// enum and structure counts first.
quint32 CFirmwareGenerator::Next(quint32 range)
{
    m_state = m_state * 1664525u + 1013904223u;
    return (m_state >> 8) % range;
}

QString CFirmwareGenerator::BaseType()
{
    return QString::fromLatin1(kBaseTypes[Next(sizeof kBaseTypes / sizeof kBaseTypes[0])]);
}

QString CFirmwareGenerator::StructBody(int index)
{
    QString body;
    QTextStream out(&body);
    // Three tiers keep the nesting shallow: the first half nests nothing, the next three
    // tenths nest the first half, the rest nest either.
    const int n = m_shape.structs;
    // Structures are nested by value, so a nested one must already be complete; nestable never
    // exceeds index, and Header defines them in index order. With 2000 structures, st0 to st999
    // nest nothing, st1000 to st1599 nest from the first 1000, and st1600 onwards from the first
    // 1600.
    const quint32 nestable = quint32(index < n / 2 ? 0 : index < n * 8 / 10 ? n / 2 : n * 8 / 10);
    const int members = 3 + int(Next(8));
    for (int m = 0; m < members; ++m) {
        // The kind is a percentage, and a branch whose types don't exist lets the value fall to
        // the next that fits. In the first tier, where nestable is 0, kinds 72 to 89 therefore
        // become unions. The member number m ends up in every name, which keeps names distinct
        // within the structure.
        const quint32 kind = Next(100);
        if (kind < 45) {
            out << "    " << BaseType() << " m" << m << ";\n";
        } else if (kind < 55) {
            // The pair takes at most 7 + 12 = 19 bits, so both fields fit one uint32_t.
            out << "    uint32_t f" << m << "a : " << 1 + Next(7) << ";\n"
                << "    uint32_t f" << m << "b : " << 1 + Next(12) << ";\n";
        } else if (kind < 65) {
            out << "    " << BaseType() << " a" << m << "[" << 2 + Next(15) << "];\n";
        } else if (kind < 72 && m_shape.enums > 0) {
            out << "    en" << Next(quint32(m_shape.enums)) << "_t e" << m << ";\n";
        } else if (kind < 85 && nestable > 0) {
            out << "    struct st" << Next(nestable) << " s" << m << ";\n";
        } else if (kind < 90 && nestable > 0) {
            out << "    struct st" << Next(nestable) << " sa" << m << "[" << 2 + Next(3) << "];\n";
        } else if (kind < 95) {
            out << "    union { uint32_t w" << m << "; uint8_t b" << m << "[4]; };\n";
        } else {
            // A pointer may name its own structure while that is still incomplete, so this kind
            // needs no lower index.
            out << "    struct st" << index << " *next" << m << ";\n";
        }
    }
    return body;
}

QString CFirmwareGenerator::Header()
{
    QString text;
    QTextStream out(&text);
    out << "/* Generated firmware types. */\n#ifndef FW_TYPES_H\n#define FW_TYPES_H\n"
           "#include <stdbool.h>\n#include <stdint.h>\n\n";
    for (int e = 0; e < m_shape.enums; ++e) {
        out << "typedef enum {";
        const int values = 3 + int(Next(10));
        // Values step by three from -2, giving -2, 1, 4 and so on, so every enumeration has a
        // negative value and gaps between its values.
        for (int v = 0; v < values; ++v)
            out << (v ? ", " : " ") << "EN" << e << "_V" << v << " = " << int(v * 3) - 2;
        out << " } en" << e << "_t;\n";
    }
    out << "\n";
    for (int s = 0; s < m_shape.structs; ++s)
        out << "struct st" << s << " {\n" << StructBody(s) << "};\n";
    out << "\n#endif\n";
    return text;
}

QString CFirmwareGenerator::Module(int index)
{
    QString text;
    QTextStream out(&text);
    out << "/* Generated firmware module " << index << ". */\n#include \"fw_types.h\"\n\n";
    // Integer division shares out the globals so that one module's end is the next one's start,
    // and each global is written once. With 10 globals in 3 modules the ranges are 0 to 2, 3 to 5
    // and 6 to 9. The number g runs across modules, so external names cannot clash at the link.
    const int first = index * m_shape.globals / m_shape.modules;
    const int last = (index + 1) * m_shape.globals / m_shape.modules;
    QStringList functionStatics;
    for (int g = first; g < last; ++g) {
        const quint32 kind = Next(100);
        const quint32 scope = Next(100);
        QString declaration;
        // As in StructBody, missing enums or structures push the value on to a later branch:
        // without structures, kinds 65 to 84 become arrays and 97 to 99 plain uint32_t.
        if (kind < 55)
            declaration = BaseType() + QStringLiteral(" g%1").arg(g);
        else if (kind < 65 && m_shape.enums > 0)
            declaration = QStringLiteral("en%1_t g%2").arg(Next(quint32(m_shape.enums))).arg(g);
        else if (kind < 85 && m_shape.structs > 0)
            declaration = QStringLiteral("struct st%1 g%2").arg(Next(quint32(m_shape.structs))).arg(g);
        else if (kind < 93)
            declaration = BaseType() + QStringLiteral(" g%1[%2]").arg(g).arg(8 + Next(57));
        else if (kind < 97)
            declaration = BaseType() + QStringLiteral(" g%1[4][8]").arg(g);
        else if (m_shape.structs > 0)
            declaration = QStringLiteral("struct st%1 g%2[%3]").arg(Next(quint32(m_shape.structs))).arg(g).arg(2 + Next(7));
        else
            declaration = QStringLiteral("uint32_t g%1").arg(g);
        // Of 100 scope values, 5 give a static inside the tick function, 10 a file static and 85
        // an external variable. The function statics are held back because their function is
        // written after the loop.
        if (scope < 5)
            functionStatics << QStringLiteral("    static ") + declaration + QStringLiteral(";\n");
        else if (scope < 15)
            out << "static " << declaration << ";\n";
        else
            out << declaration << ";\n";
    }
    out << "\nint module" << index << "_tick(void)\n{\n" << functionStatics.join(QString())
        << "    return 0;\n}\n";
    if (index == 0)
        out << "\nint main(void)\n{\n    return module0_tick();\n}\n";
    return text;
}

QStringList CFirmwareGenerator::Write(const QString &folder, QString *error)
{
    // Starting again from the seed makes a second Write on the same object give the same text as
    // the first.
    m_state = m_shape.seed;
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return {};
    }
    const QDir dir(folder);
    // Header must run before any Module call: it takes the first draws from the state. A failure
    // here or below stops the work but leaves the files already written.
    if (!WriteFile(dir.filePath(LinkerScriptName()), kLinkerScript, error)
        || !WriteFile(dir.filePath(QStringLiteral("fw_types.h")), Header().toUtf8(), error))
        return {};
    QStringList sources;
    for (int m = 0; m < m_shape.modules; ++m) {
        const QString path = dir.filePath(QStringLiteral("module%1.c").arg(m));
        if (!WriteFile(path, Module(m).toUtf8(), error))
            return {};
        sources << path;
    }
    return sources;
}

bool CFirmwareGenerator::Compile(const QStringList &sources, const QString &folder, const QString &elf,
                                 QString *error)
{
    // With -ffreestanding the compiler uses its own stdint.h, so the modules need no C library
    // headers.
    return Build(sources, {QStringLiteral("-g"), QStringLiteral("-O0"), QStringLiteral("-ffreestanding")}, folder, elf,
                 error);
}

bool CFirmwareGenerator::Build(const QStringList &sources, const QStringList &sourceFlags, const QString &folder,
                               const QString &elf, QString *error)
{
    const QString compiler = QStringLiteral("arm-none-eabi-gcc");
    const QStringList flags = QStringList{QStringLiteral("-mcpu=cortex-m4"), QStringLiteral("-mthumb")} + sourceFlags;
    const int parallel = qMax(1, QThread::idealThreadCount());
    QStringList objects;
    QList<QProcess *> running;
    // Waits without a time limit, keeps the compiler's message if it failed, and deletes the
    // process, so each one must be passed here exactly once. When several fail, the message of the
    // last one waited for remains.
    auto finish = [&](QProcess *p) {
        p->waitForFinished(-1);
        const bool ok = p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
        if (!ok)
            *error = QString::fromLocal8Bit(p->readAllStandardError());
        delete p;
        return ok;
    };
    bool ok = true;
    for (const QString &source : sources) {
        // Objects are named after their source, module3.c giving module3.o, so base names must
        // differ within one call. The list follows source order, whichever compiler ends first,
        // and so does the link.
        const QString object = QDir(folder).filePath(QFileInfo(source).completeBaseName() + QStringLiteral(".o"));
        objects << object;
        auto *p = new QProcess;
        p->start(compiler, flags + QStringList{QStringLiteral("-c"), source, QStringLiteral("-o"), object});
        running << p;
        // Once the limit is reached, the oldest process is waited for before another starts.
        if (running.size() >= parallel)
            ok = finish(running.takeFirst()) && ok;
    }
    // finish stands left of && so that it runs even after a failure. The other way round, a false
    // ok would skip takeFirst, and this loop would never empty the list.
    while (!running.isEmpty())
        ok = finish(running.takeFirst()) && ok;
    if (!ok)
        return false;
    QProcess link;
    // -nostdlib leaves out startup code and libraries, so the objects must define all they use.
    // The linker script must already be in the folder.
    link.start(compiler, QStringList{QStringLiteral("-nostdlib"), QStringLiteral("-T"),
                                     QDir(folder).filePath(CFirmwareGenerator::LinkerScriptName())}
                             + objects + QStringList{QStringLiteral("-o"), elf});
    link.waitForFinished(-1);
    if (link.exitStatus() != QProcess::NormalExit || link.exitCode() != 0) {
        *error = QString::fromLocal8Bit(link.readAllStandardError());
        return false;
    }
    return true;
}

QString CFirmwareGenerator::Prepare(const QString &root, const FirmwareShape &shape, QString *error)
{
    const QString folder = QDir(root).filePath(QStringLiteral("g%1").arg(shape.globals));
    const QString elf = QDir(folder).filePath(QStringLiteral("firmware.axf"));
    // The ELF is made by the link, the last step, so a run that stopped earlier is built anew next
    // time.
    if (QFileInfo(elf).isFile())
        return elf;
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot make %1").arg(folder);
        return QString();
    }
    const QStringList sources = CFirmwareGenerator(shape).Write(folder, error);
    if (sources.isEmpty() || !Compile(sources, folder, elf, error))
        return QString();
    return elf;
}

// One compilation unit of the many-units firmware, in assembly: an external int, a static int
// and a static structure of two ints that every unit declares alike (a header's variables), and
// the debug entries that describe them, as a compiler writes them.
QByteArray CFirmwareGenerator::UnitAssembly(int unit)
{
    const QByteArray n = QByteArray::number(unit);
    QByteArray s;
    // Labels carry the unit number because many units share one assembly file. The debug names
    // s_count and s_state below do not, so they repeat in each unit.
    s += "\t.bss\n\t.balign 4\n\t.global g_unit" + n + "\ng_unit" + n + ":\t.space 4\n";
    s += "s_count_" + n + ":\t.space 4\ns_state_" + n + ":\t.space 8\n";
    s += "\t.section .debug_info,\"\",%progbits\n";
    // The length counts from .Lstart, after the length field itself, as DWARF requires.
    s += ".Lcu" + n + ":\n\t.4byte .Lend" + n + " - .Lstart" + n + "\n.Lstart" + n + ":\n";
    // The abbreviation offset is a label, so after linking each unit still points to the table of
    // its own assembly file.
    s += "\t.2byte 4\n\t.4byte .Labbrev\n\t.byte 4\n";
    s += "\t.uleb128 1\n\t.asciz \"src/unit" + n + ".c\"\n\t.byte 12\n\t.asciz \"gen\"\n";
    s += ".Lint" + n + ":\n\t.uleb128 2\n\t.asciz \"int\"\n\t.byte 5\n\t.byte 4\n";
    s += ".Lstate" + n + ":\n\t.uleb128 5\n\t.asciz \"state\"\n\t.byte 8\n";
    // Type references are distances from the start of the unit's header, .Lcu, not from the start
    // of the section.
    const QByteArray intRef = "\t.4byte .Lint" + n + " - .Lcu" + n + "\n";
    s += "\t.uleb128 6\n\t.asciz \"a\"\n" + intRef + "\t.byte 0\n";
    // The last zero byte closes the structure's member list; without it the variables that follow
    // would be read as its children.
    s += "\t.uleb128 6\n\t.asciz \"b\"\n" + intRef + "\t.byte 4\n\t.byte 0\n";
    // The location is 5 bytes long: the address operation, 3, and a 4-byte address. Values must
    // follow the order of attributes in the abbreviation; the external flag is implied there and
    // takes no bytes here.
    s += "\t.uleb128 3\n\t.asciz \"g_unit" + n + "\"\n" + intRef + "\t.uleb128 5\n\t.byte 3\n\t.4byte g_unit" + n + "\n";
    s += "\t.uleb128 4\n\t.asciz \"s_count\"\n" + intRef + "\t.uleb128 5\n\t.byte 3\n\t.4byte s_count_" + n + "\n";
    s += "\t.uleb128 4\n\t.asciz \"s_state\"\n\t.4byte .Lstate" + n + " - .Lcu" + n
         + "\n\t.uleb128 5\n\t.byte 3\n\t.4byte s_state_" + n + "\n";
    // Ends the children of the compilation unit, and has to come before .Lend to be counted in its
    // length.
    s += "\t.byte 0\n.Lend" + n + ":\n";
    return s;
}

QString CFirmwareGenerator::PrepareUnits(const QString &root, int units, QString *error)
{
    const QString folder = QDir(root).filePath(QStringLiteral("u%1").arg(units));
    const QString elf = QDir(folder).filePath(QStringLiteral("firmware.axf"));
    if (QFileInfo(elf).isFile())
        return elf;
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot make %1").arg(folder);
        return QString();
    }
    // The abbreviations the units share: compilation unit, base type, external variable, static
    // variable, structure, member.
    const QByteArray abbreviations = "\t.section .debug_abbrev,\"\",%progbits\n.Labbrev:\n"
                                     "\t.uleb128 1\n\t.uleb128 0x11\n\t.byte 1\n"
                                     "\t.uleb128 0x3\n\t.uleb128 0x8\n\t.uleb128 0x13\n\t.uleb128 0xb\n"
                                     "\t.uleb128 0x25\n\t.uleb128 0x8\n\t.byte 0\n\t.byte 0\n"
                                     "\t.uleb128 2\n\t.uleb128 0x24\n\t.byte 0\n"
                                     "\t.uleb128 0x3\n\t.uleb128 0x8\n\t.uleb128 0x3e\n\t.uleb128 0xb\n"
                                     "\t.uleb128 0xb\n\t.uleb128 0xb\n\t.byte 0\n\t.byte 0\n"
                                     "\t.uleb128 3\n\t.uleb128 0x34\n\t.byte 0\n"
                                     "\t.uleb128 0x3\n\t.uleb128 0x8\n\t.uleb128 0x49\n\t.uleb128 0x13\n"
                                     "\t.uleb128 0x3f\n\t.uleb128 0x19\n\t.uleb128 0x2\n\t.uleb128 0x18\n\t.byte 0\n\t.byte 0\n"
                                     "\t.uleb128 4\n\t.uleb128 0x34\n\t.byte 0\n"
                                     "\t.uleb128 0x3\n\t.uleb128 0x8\n\t.uleb128 0x49\n\t.uleb128 0x13\n"
                                     "\t.uleb128 0x2\n\t.uleb128 0x18\n\t.byte 0\n\t.byte 0\n"
                                     "\t.uleb128 5\n\t.uleb128 0x13\n\t.byte 1\n"
                                     "\t.uleb128 0x3\n\t.uleb128 0x8\n\t.uleb128 0xb\n\t.uleb128 0xb\n\t.byte 0\n\t.byte 0\n"
                                     "\t.uleb128 6\n\t.uleb128 0xd\n\t.byte 0\n"
                                     "\t.uleb128 0x3\n\t.uleb128 0x8\n\t.uleb128 0x49\n\t.uleb128 0x13\n"
                                     "\t.uleb128 0x38\n\t.uleb128 0xb\n\t.byte 0\n\t.byte 0\n"
                                     "\t.byte 0\n";
    // One file per core, assembled side by side.
    const int files = qBound(1, QThread::idealThreadCount(), units);
    QStringList sources;
    for (int f = 0; f < files; ++f) {
        QByteArray text = abbreviations;
        // Units are dealt out in turn, so file sizes differ by one unit at most: 10 units in 4
        // files put 0, 4 and 8 in the first and 3 and 7 in the last. The order of units in the ELF
        // thus depends on the number of cores.
        for (int unit = f; unit < units; unit += files)
            text += UnitAssembly(unit);
        // One file alone defines main, since a second would clash at the link. The switch to .text
        // is needed because UnitAssembly leaves the debug section selected.
        if (f == 0)
            text += "\t.text\n\t.global main\n\t.thumb_func\nmain:\n\tbx lr\n";
        const QString source = QDir(folder).filePath(QStringLiteral("units%1.s").arg(f));
        if (!WriteFile(source, text, error))
            return QString();
        sources << source;
    }
    // Write is not used here, so the linker script is written separately, before Build links with
    // it. No flags are passed, as the sources bring their own debug entries.
    if (!WriteFile(QDir(folder).filePath(LinkerScriptName()), kLinkerScript, error)
        || !Build(sources, {}, folder, elf, error))
        return QString();
    return elf;
}
