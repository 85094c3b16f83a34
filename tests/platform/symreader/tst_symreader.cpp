// Reads firmware files that the test compiles itself with every installed tool chain and
// checks the records against the symbol table (readelf) and against the values that the
// sources put into the file's initial data.
#include "readertestutil.h"
#include "symreader.h"

#include <elf.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstring>

using ReaderTestUtil::Run;
using ReaderTestUtil::WriteFile;

namespace {

// The build has to define SYMREADER_FIXTURES as a string literal, because QStringLiteral accepts
// nothing else.
const QString kFixtures = QStringLiteral(SYMREADER_FIXTURES);

// Toolchains() fills this by position, so a new field belongs at the end and its default applies
// to the rows that leave it out.
struct Toolchain
{
    QString compiler;
    QStringList flags;
    bool arm = false;
    bool linkWithArmGcc = false;   // compile only, link with arm-none-eabi-gcc
};

// The key serves as test row name, as key of the build cache and, with blanks replaced, as file
// name. Some tests also ask for "gcc DWARF 5" or "arm-none-eabi-gcc Cortex-M4" by text; after a
// renaming, value() would hand them an empty Toolchain without a compiler.
const QHash<QString, Toolchain> &Toolchains()
{
    // Without position independence the linker writes final addresses into initialised pointers.
    // ElfData::Resolve() depends on that, because it follows pointers in the file's own bytes and
    // applies no relocations.
    static const QStringList host = {QStringLiteral("-O0"), QStringLiteral("-no-pie"), QStringLiteral("-fno-pie")};
    // -fdata-sections gives each variable a section of its own, which lets --gc-sections drop
    // unused variables one by one in variablesDroppedByLinkerAreLeftOut().
    static const QStringList arm = {QStringLiteral("-mcpu=cortex-m4"), QStringLiteral("-mthumb"), QStringLiteral("-O0"),
                                    QStringLiteral("-ffreestanding"), QStringLiteral("-fdata-sections")};
    static const QHash<QString, Toolchain> chains = {
        {QStringLiteral("gcc DWARF 5"), {QStringLiteral("gcc"), QStringList{QStringLiteral("-g"), QStringLiteral("-gdwarf-5")} + host, false, false}},
        {QStringLiteral("gcc DWARF 4"), {QStringLiteral("gcc"), QStringList{QStringLiteral("-gdwarf-4")} + host, false, false}},
        {QStringLiteral("gcc DWARF 2"), {QStringLiteral("gcc"), QStringList{QStringLiteral("-gdwarf-2")} + host, false, false}},
        {QStringLiteral("gcc strict DWARF 2"),
         {QStringLiteral("gcc"), QStringList{QStringLiteral("-gdwarf-2"), QStringLiteral("-gstrict-dwarf")} + host, false, false}},
        {QStringLiteral("clang DWARF 4"),
         {QStringLiteral("clang"), {QStringLiteral("-gdwarf-4"), QStringLiteral("-O0"), QStringLiteral("-no-pie"), QStringLiteral("-fno-pic")}, false, false}},
        {QStringLiteral("clang DWARF 5"),
         {QStringLiteral("clang"), {QStringLiteral("-gdwarf-5"), QStringLiteral("-O0"), QStringLiteral("-no-pie"), QStringLiteral("-fno-pic")}, false, false}},
        {QStringLiteral("arm-none-eabi-gcc Cortex-M4"),
         {QStringLiteral("arm-none-eabi-gcc"), QStringList{QStringLiteral("-g")} + arm, true, false}},
        {QStringLiteral("clang Cortex-M4 DWARF 4"),
         {QStringLiteral("clang"), QStringList{QStringLiteral("--target=arm-none-eabi"), QStringLiteral("-gdwarf-4")} + arm, true, true}},
    };
    return chains;
}

// The initial bytes of a linked ELF file at target addresses (.bss reads as zeros).
class ElfData
{
public:
    bool Load(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        m_bytes = file.readAll();
        // The identification bytes must be there before the class byte among them is read.
        if (m_bytes.size() < EI_NIDENT)
            return false;
        // The class byte selects the 64-bit or 32-bit header layout, and with it the size of a
        // target pointer.
        m_is64 = m_bytes.at(EI_CLASS) == ELFCLASS64;
        if (m_is64)
            ReadSections<Elf64_Ehdr, Elf64_Shdr>();
        else
            ReadSections<Elf32_Ehdr, Elf32_Shdr>();
        return true;
    }

    int PointerSize() const { return m_is64 ? 8 : 4; }
    bool IsArm() const { return m_machine == EM_ARM; }

    QByteArray Read(quint64 address, int size) const
    {
        // The range has to lie in one section as a whole. With a section of 0x10 bytes at
        // 0x20000000, four bytes at 0x2000000C are served, while four at 0x2000000E end at
        // 0x20000012 and are not.
        for (const Section &s : m_sections) {
            if (address < s.address || address + size > s.address + s.size)
                continue;
            // A NOBITS section takes no room in the file, so its offset leads to no data of its
            // own; the program would find zeros there at start.
            if (s.noBits)
                return QByteArray(size, '\0');
            // The distance from the section's start is the same in the file as on the target:
            // address 0x20000008 in a section at 0x20000000 with file offset 0x3000 is read from
            // 0x3008.
            return m_bytes.mid(int(s.offset + (address - s.address)), size);
        }
        // An empty array means that no section holds the range; ReadUnsigned() turns that into 0.
        return QByteArray();
    }

    quint64 ReadUnsigned(quint64 address, int size) const
    {
        const QByteArray bytes = Read(address, size);
        quint64 value = 0;
        // Goes from the last byte to the first because the targets are little-endian: 34 12 gives
        // 0x12 and then 0x1234. Sizes up to 8 fit the result.
        for (int i = bytes.size() - 1; i >= 0; --i)
            value = (value << 8) | quint8(bytes.at(i));
        return value;
    }

    // Where a record's bytes start once its pointer chain is followed.
    quint64 Resolve(const VarInfo &var) const
    {
        // With base 16, toULongLong() accepts the 0x in front of the record's address text.
        quint64 address = var.addr.toULongLong(nullptr, 16);
        // Each offset stands for one dereference: load the pointer at the current address, then
        // add the offset. For g_head->pin->x this loads g_head, adds the offset of pin, loads pin
        // and adds 0 for x. Without offsets the address is returned as it is.
        for (quint32 offset : var.ptrOffsets)
            address = ReadUnsigned(address, PointerSize()) + offset;
        return address;
    }

private:
    struct Section
    {
        quint64 address, offset, size;
        bool noBits;
    };

    template <typename Ehdr, typename Shdr>
    void ReadSections()
    {
        Ehdr h;
        // Copied out because the byte array gives no guarantee of the alignment that the header
        // types need; the same holds for the section headers below.
        std::memcpy(&h, m_bytes.constData(), sizeof h);
        m_machine = h.e_machine;
        for (int i = 0; i < h.e_shnum; ++i) {
            Shdr s;
            // The step from one header to the next is the size the file states, not sizeof(Shdr).
            std::memcpy(&s, m_bytes.constData() + h.e_shoff + i * h.e_shentsize, sizeof s);
            // Only allocated sections occupy target memory. Debug sections carry address 0 in a
            // linked file, so keeping them would let Read() answer low addresses with debug data.
            // Empty sections can hold no variable.
            if ((s.sh_flags & SHF_ALLOC) && s.sh_size > 0)
                m_sections.append({s.sh_addr, s.sh_offset, s.sh_size, s.sh_type == SHT_NOBITS});
        }
    }

    QByteArray m_bytes;
    bool m_is64 = false;
    int m_machine = 0;
    QVector<Section> m_sections;
};

// One tool chain's file as the reader returned it.
struct Parsed
{
    QString elf;
    VarInfoList vars;
    // Holds one record per name, the last one inserted; expansionShape() checks on vars that no
    // name occurs twice.
    QHash<QString, VarInfo> byName;
    EnumHandle enums;
    ElfData data;
};

// For a data symbol in a linked file, value is its target address and size its length in bytes.
struct ElfSymbol
{
    QString name;
    quint64 value;
    quint64 size;
};

// The OBJECT symbols of a file as readelf lists them.
QList<ElfSymbol> ReadelfObjects(const QString &elf)
{
    bool ok = false;
    // -W keeps readelf from shortening lines and names to fit a terminal width.
    const QString out = Run(QStringLiteral("readelf"), {QStringLiteral("-sW"), elf}, &ok);
    QList<ElfSymbol> symbols;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        // A row such as "12: 20000010 4 OBJECT GLOBAL DEFAULT 2 g_int" splits into eight fields:
        // value at 1, size at 2, type at 3 and name at 7. Headings and rows without a name have
        // fewer and fall out by the count.
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() < 8 || f.at(3) != QLatin1String("OBJECT"))
            continue;
        // The value column is hexadecimal without a prefix. Base 0 for the size accepts both plain
        // decimal and a number with 0x in front, as readelf prints large sizes.
        symbols.append({f.at(7), f.at(1).toULongLong(nullptr, 16), f.at(2).toULongLong(nullptr, 0)});
    }
    return symbols;
}

// The name a symbol table uses for a record's variable: GCC names a function-scope
// static "calls.0", clang "tick.calls"; a file's name in front is ours.
bool SymbolMatches(const QString &record, const QString &symbol)
{
    QString plain = record;
    QString function;
    // For "tick::s_calls" this gives plain "s_calls" and function "tick", which match the symbols
    // "s_calls", "tick.s_calls" and "s_calls.0". With more parts in front, only the last two
    // count.
    const QStringList parts = record.split(QStringLiteral("::"));
    if (parts.size() > 1) {
        plain = parts.last();
        function = parts.at(parts.size() - 2);
    }
    if (symbol == plain || symbol == function + QLatin1Char('.') + plain)
        return true;
    // Anchored at both ends so that just a numeric suffix is accepted: "s_calls.0" fits,
    // "s_calls.old" and "my_s_calls.0" do not.
    return QRegularExpression(QStringLiteral("^%1\\.\\d+$").arg(QRegularExpression::escape(plain)))
        .match(symbol).hasMatch();
}

// The "::" of a static's prefix does not count as a step into a member, so "tick::s_calls" is top
// level while "g_outer.in", "g_inners[1]" and "g_head->next" are not.
bool IsTopLevel(const QString &name)
{
    return !name.contains(QLatin1Char('.')) && !name.contains(QLatin1Char('['))
        && !name.contains(QLatin1String("->"));
}

QString ParentName(const QString &name)
{
    // The recursion marker is removed as one piece, so that its own text has no influence on the
    // search for the last separator below.
    const QString marker = QStringLiteral("->") + SymReader::RecursionMarker();
    if (name.endsWith(marker))
        return name.left(name.size() - marker.size());
    const int cut = qMax(qMax(name.lastIndexOf(QLatin1Char('.')), name.lastIndexOf(QLatin1String("->"))),
                         name.lastIndexOf(QLatin1Char('[')));
    // Cuts at the rightmost separator: "g_outer.gains[1][2]" gives "g_outer.gains[1]", and
    // "g_head->pin" gives "g_head". lastIndexOf() returns -1 for a separator that is absent, so a
    // top-level name yields an empty string.
    return cut > 0 ? name.left(cut) : QString();
}

// Gives "name|address|size|location|type", with "|ptr 8,0" behind it for a record reached through
// pointers. mapFormats() compares this text literally, so a change of the format also changes the
// expectations there.
QString Describe(const VarInfo &v)
{
    QStringList chain;
    for (quint32 o : v.ptrOffsets)
        chain.append(QString::number(o));
    return QStringLiteral("%1|%2|%3|%4|%5").arg(v.name, v.addr, v.size, v.location, v.type)
        + (v.isPtr ? QStringLiteral("|ptr ") + chain.join(QLatin1Char(',')) : QString());
}

} // namespace

// Qt Test runs the private slots in the order of declaration and takes the rows of a test from the
// slot of the same name with _data. Five tests run once per tool chain through ToolchainRows() and
// ParseRow(); Build() compiles each tool chain's file once and keeps it for all of them. The other
// tests write their own sources, maps or damaged copies into the shared temporary folder.
class TestSymReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void addressesMatchSymbolTable_data() { ToolchainRows(); }
    void addressesMatchSymbolTable();
    void typesAndSizes_data() { ToolchainRows(); }
    void typesAndSizes();
    void valuesDecodeFromInitialData_data() { ToolchainRows(); }
    void valuesDecodeFromInitialData();
    void expansionShape_data() { ToolchainRows(); }
    void expansionShape();
    void enumerations_data() { ToolchainRows(); }
    void enumerations();

    void variablesDroppedByLinkerAreLeftOut();
    void typesOfOneNameInSeveralUnits();
    void unitsTakenInTheirOrder_data();
    void unitsTakenInTheirOrder();
    void damagedUnitAmongGoodOnes();
    void gnuMapFromLinker();
    void mapFormats_data();
    void mapFormats();

    void errors_data();
    void errors();
    void damagedDebugInfoDoesNotCrash_data();
    void damagedDebugInfoDoesNotCrash();
    void recordsOverSeveralBlocks();
    void manyVariablesOfOneUnit();
    void variablesInTheOrderOfTheirNames_data();
    void variablesInTheOrderOfTheirNames();

private:
    void ToolchainRows();
    QString Build(const QString &toolchain);
    QString Compile(const QString &toolchain, const QStringList &sources, const QString &output,
                    const QStringList &extra, QString *error);
    QString HostElf();
    // The program `text` as stem.c, compiled by the host's gcc with DWARF 5 into stem.elf; empty
    // with the error set when it cannot be built.
    QString CompileHostSource(const QString &stem, const QByteArray &text, QString *error);
    // Parses the file of the current row; skips or fails the test when that is not possible.
    bool ParseRow(Parsed &parsed);
    // A program of `units` units that all use one structure, one enumeration and one common
    // variable (see unitsTakenInTheirOrder); empty, with the test skipped or failed, when it
    // cannot be built.
    QString UnitsElf(int units);

    // Holds everything the tests write, and is removed with the test object. All tests share it,
    // so file names must differ wherever a file is still needed later.
    QTemporaryDir m_dir;
    QHash<QString, QString> m_built;      // tool chain -> ELF path
    // An empty text means that a compiler is not installed, which ParseRow() turns into a skip;
    // any other text is a build log and makes the test fail.
    QHash<QString, QString> m_buildErrors;
};

// A failure or a skip here applies to the whole class, since Qt Test then runs none of the other
// tests.
void TestSymReader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("readelf")).isEmpty())
        QSKIP("readelf is not installed");
}

void TestSymReader::ToolchainRows()
{
    QTest::addColumn<QString>("toolchain");
    // QHash returns its keys in no fixed order, so they are sorted to keep the rows the same from
    // run to run. Rows are also made for compilers that are not installed; ParseRow() skips those.
    QStringList names = Toolchains().keys();
    names.sort();
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << name;
}

// Returns the output path, or an empty string with the collected tool output in *error. Compiling
// and linking is one call, except for a chain with linkWithArmGcc, where each source becomes an
// object first. There `extra` reaches the link step only, so compiler options passed that way have
// no effect on such a chain.
QString TestSymReader::Compile(const QString &toolchain, const QStringList &sources, const QString &output,
                               const QStringList &extra, QString *error)
{
    // value() returns a copy, and the const reference keeps that copy alive to the end of the
    // function.
    const Toolchain &chain = Toolchains().value(toolchain);
    QStringList common = chain.flags;
    common << QStringLiteral("-I") + kFixtures;
    const QString ld = kFixtures + QStringLiteral("/cortex_m4.ld");
    const QStringList armLink = {QStringLiteral("-nostdlib"), QStringLiteral("-T"), ld};
    bool ok = false;
    QString log;
    if (chain.linkWithArmGcc) {
        QStringList objects;
        for (const QString &source : sources) {
            // The object's name is built from the output and the source, for example
            // "x.elf.fw_main.o", so different outputs do not overwrite each other's objects. Two
            // sources of one call need different base names.
            const QString object = output + QLatin1Char('.') + QFileInfo(source).completeBaseName() + QStringLiteral(".o");
            log += Run(chain.compiler, common + QStringList{QStringLiteral("-c"), source, QStringLiteral("-o"), object}, &ok);
            // Leaving the loop with ok false skips the link, and the log then ends with the
            // messages of the source that failed.
            if (!ok)
                break;
            objects << object;
        }
        if (ok)
            log += Run(QStringLiteral("arm-none-eabi-gcc"), armLink + extra + objects + QStringList{QStringLiteral("-o"), output}, &ok);
    } else {
        QStringList args = common + extra;
        // Bare ARM has no start files or C library here, so the fixture's linker script alone
        // decides where sections go.
        if (chain.arm)
            args += armLink;
        log = Run(chain.compiler, args + sources + QStringList{QStringLiteral("-o"), output}, &ok);
    }
    if (!ok)
        *error = log;
    return ok ? output : QString();
}

QString TestSymReader::Build(const QString &toolchain)
{
    // Failures are remembered as well: for them value() returns an empty path at once, and the
    // compiler is not started again for each test of the same tool chain.
    if (m_built.contains(toolchain) || m_buildErrors.contains(toolchain))
        return m_built.value(toolchain);
    const Toolchain &chain = Toolchains().value(toolchain);
    // An ARM chain needs arm-none-eabi-gcc even when clang compiles, because the linking is done
    // with it.
    if (QStandardPaths::findExecutable(chain.compiler).isEmpty()
        || (chain.arm && QStandardPaths::findExecutable(QStringLiteral("arm-none-eabi-gcc")).isEmpty())) {
        m_buildErrors.insert(toolchain, QString());
        return QString();
    }
    const QString output = m_dir.filePath(QString(toolchain).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(".elf"));
    QStringList extra;
    // gnuMapFromLinker() reads this map and derives its path from the ELF path in the same way.
    if (chain.arm)
        extra << QStringLiteral("-Wl,-Map=") + output + QStringLiteral(".map");
    QString error;
    const QString elf = Compile(toolchain, {kFixtures + QStringLiteral("/fw_main.c"), kFixtures + QStringLiteral("/fw_other.c")},
                                output, extra, &error);
    // The replacement text keeps a failed build without any output from looking like a missing
    // compiler, which is recorded as an empty text.
    if (elf.isEmpty())
        m_buildErrors.insert(toolchain, error.isEmpty() ? QStringLiteral("build failed") : error);
    else
        m_built.insert(toolchain, elf);
    return elf;
}

QString TestSymReader::CompileHostSource(const QString &stem, const QByteArray &text, QString *error)
{
    const QString source = m_dir.filePath(stem + QLatin1String(".c"));
    if (!WriteFile(source, text)) {
        *error = QStringLiteral("cannot write ") + source;
        return QString();
    }
    // The stem also becomes the unit's name, which the tests see in records, as in "many.c(.bss)".
    // Callers look for gcc beforehand, so a missing compiler is a skip and not a failed build.
    return Compile(QStringLiteral("gcc DWARF 5"), {source}, m_dir.filePath(stem + QLatin1String(".elf")), {}, error);
}

QString TestSymReader::HostElf()
{
    return Build(QStringLiteral("gcc DWARF 5"));
}

bool TestSymReader::ParseRow(Parsed &parsed)
{
    // Fetches the row of the test that is running, so this only works below a test whose data
    // comes from ToolchainRows().
    QFETCH(QString, toolchain);
    parsed.elf = Build(toolchain);
    if (parsed.elf.isEmpty()) {
        const QString why = m_buildErrors.value(toolchain);
        // The functions are called directly because QSKIP and QFAIL contain a plain return, which
        // a function returning bool cannot use. They just record the outcome; the caller has to
        // return when it gets false.
        if (why.isEmpty())
            QTest::qSkip(qPrintable(toolchain + QStringLiteral(": compiler not installed")), __FILE__, __LINE__);
        else
            QTest::qFail(qPrintable(toolchain + QStringLiteral(" build failed: ") + why), __FILE__, __LINE__);
        return false;
    }
    SymReader reader;
    QString error;
    if (!reader.DoParse(parsed.elf, parsed.vars, &parsed.enums, &error)) {
        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return false;
    }
    if (!parsed.data.Load(parsed.elf)) {
        QTest::qFail("cannot read the ELF file", __FILE__, __LINE__);
        return false;
    }
    for (const VarInfo &var : qAsConst(parsed.vars))
        parsed.byName.insert(var.name, var);
    return true;
}

// Checks both directions: each top-level record needs a matching symbol at its address with its
// size, and each fixture symbol needs a record. The first alone would pass if the reader lost
// variables, the second alone if it invented some.
void TestSymReader::addressesMatchSymbolTable()
{
    Parsed p;
    if (!ParseRow(p))
        return;
    const QList<ElfSymbol> symbols = ReadelfObjects(p.elf);
    QVERIFY(!symbols.isEmpty());

    // Keyed by address, because statics of one name, such as the two s_count, can only be told
    // apart by where they are.
    QHash<quint64, QString> topLevel;
    for (const VarInfo &var : qAsConst(p.vars)) {
        if (!IsTopLevel(var.name))
            continue;
        const quint64 address = var.addr.toULongLong(nullptr, 16);
        topLevel.insert(address, var.name);
        bool found = false;
        // The search goes on after a hit, so every symbol that matches by name and address has to
        // agree on the size.
        for (const ElfSymbol &s : symbols) {
            if (SymbolMatches(var.name, s.name) && s.value == address) {
                QCOMPARE(var.size.toULongLong(), s.size);
                found = true;
            }
        }
        QVERIFY2(found, qPrintable(QStringLiteral("no symbol at the address of ") + Describe(var)));
    }
    // Every variable of the fixtures is there (statics and function statics included).
    const QRegularExpression fixtureSymbol(QStringLiteral("^(\\w+\\.)?[gs]_\\w+(\\.\\d+)?$"));
    for (const ElfSymbol &s : symbols) {
        // The pattern takes the fixtures' own names, g_ or s_ with an optional function in front
        // or number behind, like "g_alias", "tick.s_calls" and "s_calls.0". Symbols that the C
        // library adds to a host program are passed over.
        if (!fixtureSymbol.match(s.name).hasMatch())
            continue;
        QVERIFY2(topLevel.contains(s.value) && SymbolMatches(topLevel.value(s.value), s.name),
                 qPrintable(QStringLiteral("symbol %1 has no record").arg(s.name)));
    }
}

void TestSymReader::typesAndSizes()
{
    Parsed p;
    if (!ParseRow(p))
        return;
    const QString ptr = QString::number(p.data.PointerSize());
    // Plain char is unsigned in the ARM ABI and signed on the host, which changes the type
    // expected for g_char and g_name.
    const QString charType = p.data.IsArm() ? QStringLiteral("uint8_t") : QStringLiteral("int8_t");
    // unsigned long follows the pointer size on these targets: 8 bytes on the 64-bit host, 4 on
    // ARM.
    const QString longType = p.data.PointerSize() == 8 ? QStringLiteral("uint64_t") : QStringLiteral("uint32_t");
    // name, C type text, size ("" when it depends on the ABI's padding or enum size)
    const QList<QStringList> expected = {
        {"g_cv", "uint16_t", "2"},                   // const volatile seen through
        {"g_alias", "uint32_t", "4"},                // two typedefs seen through
        {"g_ulong", longType, QString::number(p.data.PointerSize())},
        {"g_ll", "int64_t", "8"},
        {"g_short", "int16_t", "2"},
        {"g_ushort", "uint16_t", "2"},
        {"g_schar", "int8_t", "1"},
        {"g_char", charType, "1"},
        {"g_flag", "bool", "1"},
        {"g_float", "float", "4"},
        {"g_double", "double", "8"},
        {"g_int", "int32_t", "4"},
        {"g_uint", "uint32_t", "4"},
        {"g_outer", "struct outer", "44"},
        {"g_outer.in", "struct inner", "6"},
        {"g_outer.word", "uint32_t", "4"},           // anonymous union lifted
        {"g_outer.bytes", "array[4] of uint8_t", "4"},
        {"g_outer.hi", "uint16_t", "2"},             // anonymous struct lifted
        {"g_outer.gains", "array[2][3] of float", "24"},
        {"g_outer.gains[1]", "array[3] of float", "12"},
        {"g_outer.gains[1][2]", "float", "4"},
        {"g_outer.color", "enum color", ""},
        {"g_bits.d", "int32_t", "1"},
        {"g_bits.col", "enum color", "1"},
        {"g_wide.big", "uint64_t", "8"},
        {"g_conv", "union conv", "4"},
        {"g_conv.f", "float", "4"},
        {"g_matrix", "array[2][3] of int16_t", "12"},
        {"g_matrix[1]", "array[3] of int16_t", "6"},
        {"g_big", "array[1000] of uint8_t", "1000"},
        {"g_inners", "array[2] of struct inner", "12"},
        {"g_inners[1].arr", "array[3] of uint8_t", "3"},
        {"g_head", "pointer to struct node", ptr},
        {"g_head->next", "pointer to struct node", ptr},
        {"g_head->pin->arr[1]", "uint8_t", "1"},
        {"g_opaque_ptr", "pointer to struct opaque", ptr},
        {"g_opaque_ptr->j", "uint16_t", "2"},        // completed from the other unit
        {"g_name", "pointer to " + charType, ptr},
        {"g_cb", "pointer to function", ptr},
        {"g_color", "enum color", ""},
        {"g_mode", "motor_mode_t", ""},
        {"tick::s_calls", "int32_t", "4"},
        {"fw_main::s_count", "uint32_t", "4"},
        {"fw_other::s_count", "uint32_t", "4"},
    };
    // The type text must be equal for every entry, the size only where one is given. Array sizes
    // follow from the elements: array[2][3] of float is 2 * 3 * 4 = 24 bytes, and one row of it
    // 12.
    for (const QStringList &e : expected) {
        QVERIFY2(p.byName.contains(e.at(0)), qPrintable(QStringLiteral("missing ") + e.at(0)));
        const VarInfo var = p.byName.value(e.at(0));
        QCOMPARE(var.type, e.at(1));
        if (!e.at(2).isEmpty())
            QCOMPARE(var.size, e.at(2));
    }
    // The location names the unit's source file and the section of the linked file. It stays .bss
    // and .data even for the ARM builds, where -fdata-sections first puts each variable into a
    // section of its own.
    QCOMPARE(p.byName.value(QStringLiteral("g_zero")).location, QStringLiteral("fw_main.c(.bss)"));
    QCOMPARE(p.byName.value(QStringLiteral("g_opaque_obj")).location, QStringLiteral("fw_other.c(.data)"));
    // This is the line number within the fixture, so inserting lines above the member in fw_main.c
    // means changing it here.
    QVERIFY(p.byName.value(QStringLiteral("g_outer.in.x")).source.endsWith(QStringLiteral("fw_main.c:65")));
}

// Uses a record the way a reader of target memory would: resolve its address, fetch size bytes,
// cut out the bits and compare with the source. A wrong address, offset, size or bit position
// shows up as a wrong value, also behind pointers and in bit-fields.
void TestSymReader::valuesDecodeFromInitialData()
{
    Parsed p;
    if (!ParseRow(p))
        return;
    // Integers as the source sets them; the check cuts them to the record's width.
    const QList<QPair<QString, qint64>> integers = {
        {"g_cv", 0x1234}, {"g_alias", 0xDEADBEEF}, {"g_ulong", 7}, {"g_ll", -5}, {"g_short", -300},
        {"g_ushort", 60000}, {"g_schar", -7}, {"g_char", 'A'}, {"g_flag", 1}, {"g_int", -123456},
        {"g_uint", 4000000000LL}, {"g_zero", 0},
        {"g_outer.tag", 9}, {"g_outer.in.x", -2}, {"g_outer.in.arr[2]", 3}, {"g_outer.word", 0x11223344},
        {"g_outer.bytes[0]", 0x44}, {"g_outer.bytes[3]", 0x11}, {"g_outer.lo", 0x5566}, {"g_outer.hi", 0x7788},
        {"g_outer.color", 6},
        {"g_bits.a", 5}, {"g_bits.b", 17}, {"g_bits.c", 1234}, {"g_bits.d", -3}, {"g_bits.e", 1},
        {"g_bits.f", 300}, {"g_bits.col", 6},
        {"g_wide.x", 6}, {"g_wide.big", 0x123456789ALL}, {"g_wide.tail", 0x1ABCDE},
        {"g_conv.u", 0x3FC00000},
        {"g_matrix[0][1]", -2}, {"g_matrix[1][2]", -6}, {"g_big[0]", 1}, {"g_big[63]", 7},
        {"g_inners[1].x", -20}, {"g_inners[1].arr[2]", 6},
        {"g_n1.v", 1}, {"g_n1.pin->arr[0]", 4},
        {"g_head->v", 1}, {"g_head->pin->x", -20}, {"g_head->pin->arr[1]", 5},
        {"g_opaque_ptr->k", 77}, {"g_opaque_ptr->j", 5}, {"g_opaque_obj.k", 77},
        {"g_color", 6}, {"g_color_other", 5}, {"g_mode", -2}, {"g_state_main", 9}, {"g_state_other", 2},
        {"fw_main::s_count", 42}, {"fw_other::s_count", 43}, {"tick::s_calls", 9},
    };
    const QList<QPair<QString, double>> reals = {
        {"g_float", 1.5}, {"g_double", -2.25}, {"g_conv.f", 1.5},
        {"g_outer.gains[0][0]", 0.5}, {"g_outer.gains[1][2]", 5.5},
    };

    for (const auto &e : integers) {
        QVERIFY2(p.byName.contains(e.first), qPrintable(QStringLiteral("missing ") + e.first));
        const VarInfo var = p.byName.value(e.first);
        const int size = var.size.toInt();
        // Read as a variable record reads it: `size` bytes, shifted by the bit offset.
        quint64 value = p.data.ReadUnsigned(p.data.Resolve(var), size);
        int bits = size * 8;
        // For a bit-field the bytes read contain its neighbours too. A field of 5 bits at offset
        // 3, for example, is shifted right by 3 and then masked with 0x1F.
        if (var.bitSize != 0) {
            value >>= var.bitOffset;
            bits = int(var.bitSize);
        }
        // A shift by 64 is undefined in C++, so a full-width value gets a mask of all ones
        // instead.
        const quint64 mask = bits >= 64 ? ~quint64(0) : (quint64(1) << bits) - 1;
        // Masking both sides lets negative values be compared without sign extension: -300 in 16
        // bits is 0xFED4 on either side.
        QVERIFY2((value & mask) == (quint64(e.second) & mask),
                 qPrintable(QStringLiteral("%1 reads 0x%2, expected %3").arg(Describe(var)).arg(value & mask, 0, 16).arg(e.second)));
    }
    for (const auto &e : reals) {
        // There is no separate check for a missing record: it would come back empty, take the
        // branch for double and fail there because no bytes were read.
        const VarInfo var = p.byName.value(e.first);
        const QByteArray bytes = p.data.Read(p.data.Resolve(var), var.size.toInt());
        double value = 0;
        if (var.type == QLatin1String("float")) {
            float f = 0;
            QCOMPARE(bytes.size(), 4);
            std::memcpy(&f, bytes.constData(), 4);
            value = f;
        } else {
            QCOMPARE(bytes.size(), 8);
            std::memcpy(&value, bytes.constData(), 8);
        }
        // The expected values are exact in binary, so widening a float to double does not change
        // them.
        QCOMPARE(value, e.second);
    }
}

void TestSymReader::expansionShape()
{
    Parsed p;
    if (!ParseRow(p))
        return;
    QSet<QString> seen;
    int bigElements = 0;
    const QRegularExpression addressText(QStringLiteral("^0x[0-9a-f]{8,}$"));
    for (const VarInfo &var : qAsConst(p.vars)) {
        // The name is added to `seen` only after both checks. That makes the loop prove two rules
        // at once: no name occurs twice, and a parent stands in the list before its members.
        QVERIFY2(!seen.contains(var.name), qPrintable(QStringLiteral("name twice: ") + var.name));
        const QString parent = ParentName(var.name);
        QVERIFY2(parent.isEmpty() || seen.contains(parent), qPrintable(QStringLiteral("member before parent: ") + var.name));
        seen.insert(var.name);
        QVERIFY2(addressText.match(var.addr).hasMatch(), qPrintable(var.addr));
        // isPtr, ptrOffset and ptrOffsets describe one fact three ways: the flag is set exactly
        // when there are offsets, and the single offset equals the last of them, or 0 when there
        // are none.
        QCOMPARE(var.isPtr, !var.ptrOffsets.isEmpty());
        QCOMPARE(var.ptrOffset, var.ptrOffsets.isEmpty() ? 0u : var.ptrOffsets.last());
        if (var.bitSize != 0) {
            // The bit offset counts from the record's own address, so whole bytes must already be
            // in the address. A 3-bit field at bit 10 belongs at byte 1 with offset 2, and it has
            // to fit into the record's size.
            QVERIFY(var.bitOffset < 8);
            QVERIFY(var.bitOffset + var.bitSize <= var.size.toUInt() * 8);
        }
        if (var.name.startsWith(QLatin1String("g_big[")))
            ++bigElements;
        // A recursion record is a mere note in the list and has no bytes; each of the other
        // records must have some.
        if (var.name.endsWith(SymReader::RecursionMarker()))
            QCOMPARE(var.size, QStringLiteral("0"));
        else
            QVERIFY2(var.size.toULongLong() > 0, qPrintable(Describe(var)));
    }
    QCOMPARE(bigElements, SymReader::kMaxArrayElements);
    // g_big has 1000 elements, of which the reader lists the first 64. The names here spell that
    // limit out, so a change of kMaxArrayElements needs a change here too.
    QVERIFY(seen.contains(QStringLiteral("g_big[63]")));
    QVERIFY(!seen.contains(QStringLiteral("g_big[64]")));
    // A pointer back to a structure already on the path stops there.
    QVERIFY(seen.contains(QStringLiteral("g_head->next->") + SymReader::RecursionMarker()));
    QVERIFY(seen.contains(QStringLiteral("g_n1.next->") + SymReader::RecursionMarker()));
    QVERIFY(!seen.contains(QStringLiteral("g_head->next->v")));
    QVERIFY(!seen.contains(QStringLiteral("g_n1.next->v")));
    // The pointer chain of a member two pointers away: one offset per dereference.
    const VarInfo &x = *std::find_if(p.vars.cbegin(), p.vars.cend(),
                                     [](const VarInfo &v) { return v.name == QLatin1String("g_head->pin->x"); });
    QCOMPARE(x.ptrOffsets.size(), 2);
    // The final 0 is the offset of x, the first member of its structure.
    QCOMPARE(x.ptrOffsets.last(), 0u);
    const VarInfo &head = *std::find_if(p.vars.cbegin(), p.vars.cend(),
                                        [](const VarInfo &v) { return v.name == QLatin1String("g_head"); });
    // A member reached through pointers carries the address of the variable where the chain
    // starts, not an address worked out from initial data.
    QCOMPARE(x.addr, head.addr);
    // isPtr tells that a record is reached through a pointer. g_head is a pointer itself, but it
    // lies at a fixed address, so the flag is false.
    QVERIFY(!head.isPtr);

    // The list's own account of a record's place: the record it is a member or an element of;
    // and of its definition, address and size as numbers, as its texts give them.
    int elements = 0;
    for (int i = 0; i < p.vars.size(); ++i) {
        const QString name = p.vars.Name(i);
        // The same record is fetched as a whole and piece by piece, and the two must agree; a
        // definition gives address and size as numbers where the record has them as text.
        const VarInfo whole = p.vars.at(i);
        QCOMPARE(name, whole.name);
        VarInfoList::Definition definition;
        QVERIFY(p.vars.DefinitionOf(i, definition));
        QCOMPARE(definition.name, whole.name);
        QCOMPARE(definition.type, whole.type);
        QCOMPARE(definition.location, whole.location);
        QCOMPARE(definition.address, whole.addr.toULongLong(nullptr, 16));
        QCOMPARE(definition.size, whole.size.toULongLong());
        QCOMPARE(definition.ptrOffsets, whole.ptrOffsets);
        QCOMPARE(definition.bitSize, whole.bitSize);
        QCOMPARE(definition.bitOffset, whole.bitOffset);
        const int parent = p.vars.Parent(i);
        // Parents come before their members, and a top-level record has parent -1, so both cases
        // are below i.
        QVERIFY(parent < i);
        if (parent < 0) {
            QVERIFY(!p.vars.IsElement(i));
            continue;
        }
        const QString parentName = p.vars.Name(parent);
        QVERIFY2(name.startsWith(parentName), qPrintable(name));
        // The view refers to the characters of `name`, which therefore has to outlive it. For
        // g_outer.gains[1][2] the parent is g_outer.gains[1] and the step is "[2]".
        const QStringView step = QStringView(name).mid(parentName.size());
        QVERIFY2(step.startsWith(QLatin1Char('.')) || step.startsWith(QLatin1String("->")) || step.startsWith(QLatin1Char('[')),
                 qPrintable(name));
        // An element is recognised by the bracket alone; members behind "." or "->" are not
        // elements even when their parent is one.
        QCOMPARE(p.vars.IsElement(i), step.startsWith(QLatin1Char('[')));
        elements += p.vars.IsElement(i) ? 1 : 0;
    }
    // g_big alone supplies kMaxArrayElements elements, so a smaller count means that the flag got
    // lost somewhere.
    QVERIFY(elements >= SymReader::kMaxArrayElements);

    // A copy takes records of its own from the first change on.
    VarInfoList copy = p.vars;
    VarInfo extra;
    extra.name = QStringLiteral("extra");
    // A record added by hand has no parent and no definition, as the checks below show, while the
    // copied ones keep their names and the original list does not change.
    copy.append(extra);
    QCOMPARE(copy.size(), p.vars.size() + 1);
    QCOMPARE(copy.last().name, extra.name);
    QCOMPARE(copy.Parent(copy.size() - 1), -1);
    VarInfoList::Definition none;
    QVERIFY(!copy.DefinitionOf(copy.size() - 1, none));
    QCOMPARE(copy.Name(0), p.vars.Name(0));
    QVERIFY(p.vars.last().name != extra.name);
}

void TestSymReader::enumerations()
{
    Parsed p;
    if (!ParseRow(p))
        return;
    // The table is compared as a whole, so an extra enumerator would fail as surely as a missing
    // one.
    const EnumHandle::ValueTable color{{0, QStringLiteral("RED")}, {5, QStringLiteral("GREEN")}, {6, QStringLiteral("BLUE")}};
    QCOMPARE(p.enums.Values(QStringLiteral("enum color")), color);
    // Negative values survive; of two enumerators with one value the first names it.
    const EnumHandle::ValueTable mode{{-2, QStringLiteral("MODE_FAULT")}, {0, QStringLiteral("MODE_IDLE")},
                                      {3, QStringLiteral("MODE_RUN")}};
    QCOMPARE(p.enums.Values(QStringLiteral("motor_mode_t")), mode);

    for (const VarInfo &var : qAsConst(p.vars)) {
        if (var.type.startsWith(QLatin1String("enum ")))
            QVERIFY2(p.enums.Contains(var.type), qPrintable(Describe(var)));
    }
    // Two units each name another enumeration state_t: each variable keeps its own.
    const QString mainType = p.byName.value(QStringLiteral("g_state_main")).type;
    const QString otherType = p.byName.value(QStringLiteral("g_state_other")).type;
    // Both tables are needed side by side, so the reader has to give the two types different
    // names; the look-ups below then show that each name leads to the right one.
    QVERIFY(mainType != otherType);
    QCOMPARE(p.enums.ValueName(mainType, 9), QStringLiteral("ST_Y"));
    QCOMPARE(p.enums.ValueName(otherType, 2), QStringLiteral("ST_B"));
    // The four are enum color, motor_mode_t and the two different state_t, so a type used in both
    // units must not be counted twice.
    QCOMPARE(p.enums.Count(), 4);
}

void TestSymReader::variablesDroppedByLinkerAreLeftOut()
{
    const QString toolchain = QStringLiteral("arm-none-eabi-gcc Cortex-M4");
    if (QStandardPaths::findExecutable(Toolchains().value(toolchain).compiler).isEmpty())
        QSKIP("arm-none-eabi-gcc is not installed");
    QString error;
    // The chain compiles and links in one call, so the option goes to the compiler driver, which
    // passes it on to the linker.
    const QString elf = Compile(toolchain, {kFixtures + QStringLiteral("/gc.c")}, m_dir.filePath(QStringLiteral("gc.elf")),
                                {QStringLiteral("-Wl,--gc-sections")}, &error);
    QVERIFY2(!elf.isEmpty(), qPrintable(error));
    SymReader reader;
    VarInfoList vars;
    QVERIFY(reader.DoParse(elf, vars, nullptr));
    QStringList names;
    for (const VarInfo &var : qAsConst(vars))
        names << var.name;
    // Debug information can still describe a variable whose section the linker threw away. Such a
    // variable has no place in the program, so the list must hold the kept one and nothing else.
    QCOMPARE(names, QStringList{QStringLiteral("g_kept")});
}

// Units that declare a type of the same name: where the members are the same, the records are
// too; where a unit's structure of that name and size has other members, its variables keep
// them, also behind a pointer back to the structure.
void TestSymReader::typesOfOneNameInSeveralUnits()
{
    const QString toolchain = QStringLiteral("gcc DWARF 5");
    if (QStandardPaths::findExecutable(Toolchains().value(toolchain).compiler).isEmpty())
        QSKIP("gcc is not installed");
    const QByteArray nodeType = "struct node { struct node *next; int v; };\n";
    // struct cfg is 16 bytes in all three units: 4 + 2 + 2 + 8 in a and c, 4 + 4 + 8 in b. Name
    // and size therefore cannot tell them apart, only the members can. The differing unit stands
    // between the two equal ones, so c must not pick up b's version.
    const QList<QPair<QString, QByteArray>> units = {
        {QStringLiteral("unit_a.c"), nodeType + "struct cfg { int a; short b; short c; struct cfg *self; };\n"
                                            "struct cfg g_cfg_a; struct node g_node_a;\n"
                                            "int main(void) { return g_cfg_a.a + g_node_a.v; }\n"},
        {QStringLiteral("unit_b.c"), nodeType + "struct cfg { int x; int y; struct cfg *self; };\n"
                                            "struct cfg g_cfg_b; struct node g_node_b;\n"},
        {QStringLiteral("unit_c.c"), nodeType + "struct cfg { int a; short b; short c; struct cfg *self; };\n"
                                            "struct cfg g_cfg_c; struct node g_node_c;\n"}};
    QStringList sources;
    for (const auto &unit : units) {
        QFile file(m_dir.filePath(unit.first));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(unit.second) == unit.second.size());
        sources << file.fileName();
    }
    QString error;
    const QString elf = Compile(toolchain, sources, m_dir.filePath(QStringLiteral("units.elf")), {}, &error);
    QVERIFY2(!elf.isEmpty(), qPrintable(error));
    SymReader reader;
    VarInfoList vars;
    QVERIFY2(reader.DoParse(elf, vars, nullptr), qPrintable(reader.LastError()));
    // Each variable's records, their names after the variable's own and their types.
    const auto records = [&vars](const QString &variable) {
        QStringList shown;
        for (const VarInfo &var : qAsConst(vars)) {
            if (var.name == variable || var.name.startsWith(variable + QLatin1Char('.')))
                shown << var.name.mid(variable.size()) + QLatin1Char(' ') + var.type + QLatin1Char(' ') + var.size;
        }
        return shown;
    };
    // A recursion record has no type and size 0, which is why two blanks stand before the 0.
    const QString marker = QStringLiteral(".self->") + SymReader::RecursionMarker() + QStringLiteral("  0");
    const QStringList cfgA = {QStringLiteral(" struct cfg 16"), QStringLiteral(".a int32_t 4"), QStringLiteral(".b int16_t 2"),
                              QStringLiteral(".c int16_t 2"), QStringLiteral(".self pointer to struct cfg 8"), marker};
    QCOMPARE(records(QStringLiteral("g_cfg_a")), cfgA);
    QCOMPARE(records(QStringLiteral("g_cfg_b")),
             QStringList({QStringLiteral(" struct cfg 16"), QStringLiteral(".x int32_t 4"), QStringLiteral(".y int32_t 4"),
                          QStringLiteral(".self pointer to struct cfg 8"), marker}));
    QCOMPARE(records(QStringLiteral("g_cfg_c")), cfgA);
    // Here 8 + 4 bytes are padded to 16, because the pointer demands an alignment of 8. The three
    // units declare the same structure, so one list fits all their variables.
    const QStringList node = {QStringLiteral(" struct node 16"), QStringLiteral(".next pointer to struct node 8"),
                              QStringLiteral(".next->") + SymReader::RecursionMarker() + QStringLiteral("  0"),
                              QStringLiteral(".v int32_t 4")};
    for (const QString &variable : {QStringLiteral("g_node_a"), QStringLiteral("g_node_b"), QStringLiteral("g_node_c")})
        QCOMPARE(records(variable), node);
}

// Every unit gets g_common, a static s_count, a pointer to struct opaque and an enum mode. What
// differs from unit to unit, such as which ones define struct opaque, depends on the unit's
// number, and unitsTakenInTheirOrder() calculates the same numbers again. The two must be changed
// together.
QString TestSymReader::UnitsElf(int units)
{
    const QString toolchain = QStringLiteral("gcc DWARF 5");
    if (QStandardPaths::findExecutable(Toolchains().value(toolchain).compiler).isEmpty()) {
        QTest::qSkip("gcc is not installed", __FILE__, __LINE__);
        return QString();
    }
    // The folder is named after the number of units, so programs of different sizes do not
    // overwrite each other's sources.
    const QDir dir(m_dir.filePath(QStringLiteral("units%1").arg(units)));
    // Types enough that a file of many units holds megabytes of entries, as a large firmware
    // does, and is read by several threads.
    QByteArray padding;
    // Each unit gets 600 structures of 10 members, which makes 6000 member entries besides those
    // of pad_all.
    for (int k = 0; k < 600; ++k) {
        padding += "struct pad" + QByteArray::number(k) + " {";
        for (int m = 0; m < 10; ++m)
            padding += " int a" + QByteArray::number(m) + ";";
        padding += " };\n";
    }
    padding += "struct pad_all {";
    for (int k = 0; k < 600; ++k)
        padding += " struct pad" + QByteArray::number(k) + " p" + QByteArray::number(k) + ";";
    padding += " };\n";
    QStringList sources;
    for (int i = 0; i < units; ++i) {
        QByteArray text = "int g_common;\n"
                          "static int s_count = " + QByteArray::number(i + 1) + ";\n"
                          "int f_u" + QByteArray::number(i) + "(void) { return s_count; }\n"
                          "struct opaque;\n"
                          "struct opaque *p_u" + QByteArray::number(i) + ";\n"
                          "enum mode { MODE_A = 0, MODE_B = " + (i < (units + 1) / 2 ? "1" : "5") + " };\n"
                          "enum mode m_u" + QByteArray::number(i) + ";\n";
        // With three units, unit 1 defines struct opaque with `first` and unit 2 with `second`,
        // while unit 0 only declares it. With a single unit both numbers are 0, so just the first
        // definition is made.
        if (i == units / 3)
            text += "struct opaque { int first; };\nstruct opaque o_u" + QByteArray::number(i) + ";\n";
        else if (i == 2 * units / 3)
            text += "struct opaque { short second; short third; };\nstruct opaque o_u" + QByteArray::number(i) + ";\n";
        // Only unit 0 has main, since a second one would not link.
        if (i == 0)
            text += "int main(void) { return f_u0(); }\n";
        // The variable of type pad_all keeps the padding in the debug information, because GCC
        // leaves out types that nothing uses.
        text += padding + "struct pad_all pad_u" + QByteArray::number(i) + ";\n";
        // mkpath(".") creates the folder itself, which has to exist before the first source is
        // written.
        if (!dir.mkpath(QStringLiteral(".")) || !WriteFile(dir.filePath(QStringLiteral("u%1.c").arg(i)), text)) {
            QTest::qFail("cannot write the sources", __FILE__, __LINE__);
            return QString();
        }
        sources << dir.filePath(QStringLiteral("u%1.c").arg(i));
    }
    QString error;
    // -fcommon merges the g_common of all units into one variable. With -fno-common, which GCC can
    // have as its default, the repeated definitions would not link.
    const QString elf = Compile(toolchain, sources, dir.filePath(QStringLiteral("units.elf")), {QStringLiteral("-fcommon")}, &error);
    if (elf.isEmpty())
        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
    return elf;
}

namespace {

// Every field of every record, and the enumerations, as lines.
QStringList Listing(const VarInfoList &vars, const EnumHandle &enums)
{
    QStringList lines;
    for (int i = 0; i < vars.size(); ++i) {
        const VarInfo v = vars.at(i);
        QStringList offsets;
        for (quint32 offset : v.ptrOffsets)
            offsets << QString::number(offset);
        // Comparing two listings covers just what is joined here, so a new field of VarInfo has to
        // be added to take part. Parent and element flag come from the list, not from the record.
        lines << QStringList{v.name, v.unit, v.addr, v.size, v.type, v.location, QString::number(v.isPtr),
                             QString::number(v.ptrOffset), offsets.join(QLatin1Char(',')), QString::number(v.bitSize),
                             QString::number(v.bitOffset), v.source, QString::number(vars.Parent(i)),
                             QString::number(vars.IsElement(i))}
                     .join(QLatin1Char('|'));
    }
    QStringList names = enums.TypeNames();
    // Sorted because the order of the type names is not under test; the order of the records above
    // is, and stays as read.
    names.sort();
    for (const QString &name : qAsConst(names)) {
        const EnumHandle::ValueTable values = enums.Values(name);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            lines << name + QLatin1Char('=') + QString::number(it.key()) + QLatin1Char(':') + it.value();
    }
    return lines;
}

} // namespace

void TestSymReader::unitsTakenInTheirOrder_data()
{
    QTest::addColumn<int>("units");
    QTest::newRow("one unit") << 1;
    QTest::newRow("three units") << 3;
    // More units than threads means that some have to wait for others, and at least seven units
    // come out even on a single core.
    QTest::newRow("more units than cores") << 2 * QThread::idealThreadCount() + 5;
}

// The units are read side by side; what one unit's reading depends on is taken in the order of
// the units, whichever unit is read first: a declaration is completed by the first definition,
// an enumeration of one name keeps it in the first unit that defines it, a variable described
// in several units is the first unit's, and the same static in several units gets its unit's
// name in front.
void TestSymReader::unitsTakenInTheirOrder()
{
    // The number of units is all this test needs to know what each unit contains, since UnitsElf()
    // places the differences by the same formulas.
    QFETCH(int, units);
    const QString elf = UnitsElf(units);
    if (elf.isEmpty())
        return;
    SymReader reader;
    VarInfoList vars;
    EnumHandle enums;
    QVERIFY2(reader.DoParse(elf, vars, &enums), qPrintable(reader.LastError()));
    QHash<QString, VarInfo> byName;
    QStringList common;
    for (const VarInfo &var : qAsConst(vars)) {
        byName.insert(var.name, var);
        if (var.name == QLatin1String("g_common"))
            common << var.unit;
    }
    // Every unit describes g_common, but there is one variable, so there must be one record, and
    // it must name unit 0.
    QCOMPARE(common.size(), 1);
    QVERIFY2(common.first().endsWith(QLatin1String("/u0.c")), qPrintable(common.first()));
    // Has to equal the limit in UnitsElf(), up to which MODE_B is 1.
    const int firstFive = (units + 1) / 2;
    for (int i = 0; i < units; ++i) {
        const QString unit = QStringLiteral("u%1").arg(i);
        // The prefix appears only when several units have a static of that name, so the program of
        // one unit has plain s_count.
        const QString count = units > 1 ? unit + QStringLiteral("::s_count") : QStringLiteral("s_count");
        QVERIFY2(byName.contains(count), qPrintable(count));
        QVERIFY2(byName.value(count).unit.endsWith(QStringLiteral("/%1.c").arg(unit)), qPrintable(byName.value(count).unit));
        QVERIFY2(byName.value(count).source.endsWith(QStringLiteral("%1.c:2").arg(unit)), qPrintable(byName.value(count).source));
        QCOMPARE(byName.value(count).location, unit + QStringLiteral(".c(.data)"));
        // Only the unit of the second definition sees its own; every other unit the first.
        const QString pointer = QStringLiteral("p_u%1").arg(i);
        // With three units this is true for unit 2 only. A single unit has no second definition,
        // although 2 * 1 / 3 would name unit 0.
        const bool second = units >= 3 && i == 2 * units / 3;
        QVERIFY2(byName.contains(pointer + (second ? QStringLiteral("->second") : QStringLiteral("->first"))), qPrintable(pointer));
        // Together with the line above, each pointer shows the members of exactly one of the two
        // definitions.
        QCOMPARE(byName.contains(pointer + QStringLiteral("->first")), !second);
        const QString mode = QStringLiteral("m_u%1").arg(i);
        QCOMPARE(byName.value(mode).type, i < firstFive ? QStringLiteral("enum mode") : QStringLiteral("enum mode@%1.c").arg(unit));
    }
    QCOMPARE(enums.Values(QStringLiteral("enum mode")),
             EnumHandle::ValueTable({{0, QStringLiteral("MODE_A")}, {1, QStringLiteral("MODE_B")}}));
    // One table is shared by the first half, and each later unit has its own: 1 + 3 - 2 = 2 for
    // three units, and 1 for a single one.
    QCOMPARE(enums.Count(), 1 + units - firstFive);

    // Read again, the same records come in the same order.
    const QStringList first = Listing(vars, enums);
    // Threads may finish in another order each time, so several readings have a better chance to
    // expose a dependence on it.
    for (int again = 0; again < 3; ++again) {
        SymReader other;
        VarInfoList otherVars;
        EnumHandle otherEnums;
        QVERIFY(other.DoParse(elf, otherVars, &otherEnums));
        QCOMPARE(Listing(otherVars, otherEnums), first);
    }
}

// A unit whose entries are garbage among good ones: its variables are lost, those of every
// other unit found as ever, and the outcome is the same at every reading.
void TestSymReader::damagedUnitAmongGoodOnes()
{
    const int units = 2 * QThread::idealThreadCount() + 5;
    // The middle unit is none of those with a special part: unit 0 holds main and gives g_common
    // its record, and units / 3 and 2 * units / 3 define struct opaque. With 7 units these are 0,
    // 2 and 4, and unit 3 is damaged.
    const int damaged = units / 2;
    const QString elf = UnitsElf(units);
    if (elf.isEmpty())
        return;
    bool ok = false;
    const QString headers = Run(QStringLiteral("readelf"), {QStringLiteral("-SW"), elf}, &ok);
    // A section row lists name, type, address, offset and size; the two groups capture offset and
    // size, in hexadecimal without a prefix.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\]\\s+\\.debug_info\\s+\\S+\\s+[0-9a-f]+\\s+([0-9a-f]+)\\s+([0-9a-f]+)"))
                                          .match(headers);
    QVERIFY2(m.hasMatch(), qPrintable(headers));
    // The damaged unit keeps its 12-byte DWARF 5 header; readelf tells where it starts.
    const QString dump = Run(QStringLiteral("readelf"), {QStringLiteral("--debug-dump=info"), elf}, &ok);
    // The part [^@]*? cannot run past the next unit's heading, which contains an @, so the name
    // found belongs to the unit whose offset was captured.
    const QRegularExpression unitRow(QStringLiteral("Compilation Unit @ offset (0x[0-9a-f]+):[^@]*?DW_AT_name[^\\n]*/u%1\\.c\\n")
                                         .arg(damaged));
    const QRegularExpressionMatch unit = unitRow.match(dump);
    QVERIFY2(unit.hasMatch(), "the unit to damage was not found");
    // readelf counts the unit's offset from the start of .debug_info, so the section's place in
    // the file is added.
    const qint64 unitStart = m.captured(1).toLongLong(nullptr, 16) + unit.captured(1).toLongLong(nullptr, 16);
    QFile file(elf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    quint32 length = 0;
    std::memcpy(&length, bytes.constData() + unitStart, 4);
    // The length field does not count its own four bytes: a unit at 0x100 with length 0x50 ends at
    // 0x154.
    const qint64 unitEnd = unitStart + 4 + length;
    // Makes sure that the damage stays inside .debug_info before anything is overwritten.
    QVERIFY(unitEnd <= m.captured(1).toLongLong(nullptr, 16) + m.captured(2).toLongLong(nullptr, 16));
    quint32 seed = 777;
    // The header, and the length in it, stays whole, so the start of the next unit can still be
    // found.
    for (qint64 i = unitStart + 12; i < unitEnd; ++i) {
        // A fixed seed makes the garbage the same in every run, so a failure can be repeated. The
        // upper bits are taken because the low ones of such a generator repeat after a short
        // period.
        seed = seed * 1103515245u + 12345u;
        bytes[int(i)] = char(seed >> 16);
    }
    const QString path = m_dir.filePath(QStringLiteral("damaged_unit.elf"));
    QVERIFY(WriteFile(path, bytes));

    QStringList first;
    for (int reading = 0; reading < 4; ++reading) {
        SymReader reader;
        VarInfoList vars;
        EnumHandle enums;
        QVERIFY2(reader.DoParse(path, vars, &enums), qPrintable(reader.LastError()));
        QSet<QString> names;
        for (const VarInfo &var : qAsConst(vars))
            names.insert(var.name);
        for (int i = 0; i < units; ++i) {
            const QString pointer = QStringLiteral("p_u%1").arg(i);
            // Demands both: the damaged unit's pointer is gone, and that of every other unit is
            // present.
            QCOMPARE(names.contains(pointer), i != damaged);
        }
        const QStringList listing = Listing(vars, enums);
        if (reading == 0)
            first = listing;
        else
            QCOMPARE(listing, first);
    }
}

void TestSymReader::gnuMapFromLinker()
{
    const QString elf = Build(QStringLiteral("arm-none-eabi-gcc Cortex-M4"));
    if (elf.isEmpty())
        QSKIP("arm-none-eabi-gcc is not installed");
    SymReader reader;
    VarInfoList vars;
    EnumHandle enums;
    // Filled beforehand to show that a successful read replaces the old contents. A map has no
    // enumerations, so the table must end up empty.
    enums.SetValues(QStringLiteral("kept"), {{1, QStringLiteral("ONE")}});
    QVERIFY2(reader.DoParse(elf + QStringLiteral(".map"), vars, &enums), qPrintable(reader.LastError()));
    QVERIFY(enums.IsEmpty());

    const QList<ElfSymbol> symbols = ReadelfObjects(elf);
    QSet<QString> mapped;
    for (const VarInfo &var : qAsConst(vars)) {
        QVERIFY(var.type.isEmpty());
        // The ELF file from the same link serves as the reference, so each address and size taken
        // from the map can be compared with what readelf reports.
        const auto it = std::find_if(symbols.cbegin(), symbols.cend(), [&](const ElfSymbol &s) { return s.name == var.name; });
        QVERIFY2(it != symbols.cend(), qPrintable(QStringLiteral("not a data symbol: ") + Describe(var)));
        QCOMPARE(var.addr.toULongLong(nullptr, 16), it->value);
        QCOMPARE(var.size.toULongLong(), it->size);
        // The location has to name the object file and its input section, as in "main.o(.data)",
        // and not a source file as with debug information.
        QVERIFY2(var.location.contains(QLatin1String(".o(.")), qPrintable(var.location));
        mapped.insert(var.name);
    }
    // GNU maps list the global symbols.
    for (const char *name : {"g_alias", "g_outer", "g_bits", "g_big", "g_head", "g_opaque_obj", "g_zero"})
        QVERIFY2(mapped.contains(name), qPrintable(name));
}

void TestSymReader::mapFormats_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("expected");   // Describe() of each record, in order

    const QByteArray armlink =
        "==============================================================================\n\n"
        "    Image Symbol Table\n\n"
        "    Local Symbols\n\n"
        "    Symbol Name                              Value     Ov Type        Size  Object(Section)\n\n"
        "    ../Src/main.c                            0x00000000   Number         0  main.o ABSOLUTE\n"
        "    s_state                                  0x20000000   Data           1  main.o(.data)\n"
        "    i.main                                   0x08000100   Section        0  main.o(i.main)\n\n"
        "    Global Symbols\n\n"
        "    main                                     0x08000101   Thumb Code    24  main.o(i.main)\n"
        "    g_speed                                  20000010     Data           4  main.o(.data)\n"
        "    g_buf                                    0x20000014   Data         128  uart.o(.bss)\n"
        "    g_extra                                  0x20000094   Data           4  uart.o(.bss)  more\n";
    // Only Data rows become records, so the section, code and number rows drop out. g_speed shows
    // that a value without 0x is accepted, and the g_extra row, with a word too many behind it, is
    // not taken. The records are ordered by name, not by address.
    const QStringList armlinkExpected = {
        "g_buf|0x20000014|128|uart.o(.bss)|",
        "g_speed|0x20000010|4|main.o(.data)|",
        "s_state|0x20000000|1|main.o(.data)|",
    };
    QTest::newRow("armlink") << armlink << armlinkExpected;
    QTest::newRow("armlink, CR LF") << QByteArray(armlink).replace("\n", "\r\n") << armlinkExpected;

    const QByteArray gnu =
        "Memory Configuration\n\n"
        "Name             Origin             Length             Attributes\n"
        "RAM              0x20000000         0x00020000         xrw\n\n"
        "Linker script and memory map\n\n"
        ".text           0x08000000      0x100\n"
        " *(.text*)\n"
        " .text          0x08000000       0x40 build/main.o\n"
        "                0x08000000                main\n"
        ".data           0x20000000       0x10 load address 0x08000100\n"
        "                0x20000000                _sdata = .\n"
        " *(.data*)\n"
        " .data          0x20000000        0xc build/main.o\n"
        "                0x20000000                g_a\n"
        "                0x20000004                g_b\n"
        " .data.a_very_long_variable_name_here\n"
        "                0x2000000c        0x4 build/uart.o\n"
        "                0x2000000c                a_very_long_variable_name_here\n"
        "                0x20000010                _edata = .\n"
        ".bss            0x20000010       0x18\n"
        " COMMON         0x20000010       0x18 build/uart.o\n"
        "                0x20000010                g_common\n"
        "                0x20000018                g_common2\n"
        " *fill*         0x20000028        0x8 \n"
        "                0x20000030                PROVIDE (end = .)\n";
    // A GNU map gives addresses but no symbol sizes, so a size reaches to the next symbol or to
    // the end of the input section. g_a has 4 bytes up to g_b, and g_b 0xc - 4 = 8. g_common2 runs
    // from 0x20000018 to 0x20000028, so 16. Assignments like _sdata and the function main make no
    // records.
    QTest::newRow("GNU ld") << gnu << QStringList{
        "a_very_long_variable_name_here|0x2000000c|4|build/uart.o(.data.a_very_long_variable_name_here)|",
        "g_a|0x20000000|4|build/main.o(.data)|",
        "g_b|0x20000004|8|build/main.o(.data)|",
        "g_common|0x20000010|8|build/uart.o(COMMON)|",
        "g_common2|0x20000018|16|build/uart.o(COMMON)|",
    };
    // The heading alone makes it a valid map without variables. It must be read successfully,
    // unlike the "not a map" case in errors_data(), where the heading is absent.
    QTest::newRow("GNU ld, nothing after the header") << QByteArray("Linker script and memory map\n") << QStringList();
}

void TestSymReader::mapFormats()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, expected);
    // The upper-case suffix is part of the test: the reader has to take the file for a map all the
    // same.
    const QString path = m_dir.filePath(QStringLiteral("sample.MAP"));
    QVERIFY(WriteFile(path, text));
    SymReader reader;
    VarInfoList vars;
    QVERIFY2(reader.DoParse(path, vars, nullptr), qPrintable(reader.LastError()));
    QStringList described;
    for (const VarInfo &var : qAsConst(vars))
        described << Describe(var);
    QCOMPARE(described, expected);
}

void TestSymReader::errors_data()
{
    QTest::addColumn<QString>("kind");
    // errors() compares these texts literally. A new kind without a branch of its own there would
    // be treated like the last case and lose just its final byte.
    for (const char *kind : {"missing", "folder", "empty", "text named .elf", "not a map", "header only",
                             "cut in half", "last byte missing", "no debug information", "relocatable object"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// Prepares one unreadable input per row and then asks the same of each: DoParse() fails, logs a
// warning, gives an error that names the file, and leaves the caller's lists as they were.
void TestSymReader::errors()
{
    QFETCH(QString, kind);
    QString path = m_dir.filePath(QStringLiteral("bad_") + QString(kind).replace(QLatin1Char(' '), QLatin1Char('_')));
    auto write = [&](const QByteArray &bytes) { QVERIFY(WriteFile(path, bytes)); };
    auto goodElf = [&]() {
        const QString elf = HostElf();
        if (elf.isEmpty())
            return QByteArray();
        QFile file(elf);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QString error;
    // Nothing is written here, so the path names a file that does not exist.
    if (kind == QLatin1String("missing")) {
        path += QStringLiteral(".elf");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(m_dir.path()).mkpath(path));
    } else if (kind == QLatin1String("empty")) {
        path += QStringLiteral(".elf");
        write(QByteArray());
    } else if (kind == QLatin1String("text named .elf")) {
        path += QStringLiteral(".elf");
        write("int main(void) { return 0; }\n");
    } else if (kind == QLatin1String("not a map")) {
        path += QStringLiteral(".map");
        write("Archive member included to satisfy reference by file (symbol)\n");
    } else if (kind == QLatin1String("no debug information") || kind == QLatin1String("relocatable object")) {
        if (QStandardPaths::findExecutable(QStringLiteral("gcc")).isEmpty())
            QSKIP("gcc is not installed");
        // The object file has debug information but is not linked, so its variables have no final
        // addresses. The other kind is linked but has no debug information. Neither path gets a
        // suffix.
        const bool object = kind == QLatin1String("relocatable object");
        bool ok = false;
        const QString log = Run(QStringLiteral("gcc"),
                                {object ? QStringLiteral("-g") : QStringLiteral("-g0"), object ? QStringLiteral("-c") : QStringLiteral("-O0"),
                                 QStringLiteral("-I") + kFixtures, kFixtures + QStringLiteral("/gc.c"), QStringLiteral("-o"), path},
                                &ok);
        QVERIFY2(ok, qPrintable(log));
    } else {
        const QByteArray elf = goodElf();
        if (elf.isEmpty())
            QSKIP("gcc is not installed");
        path += QStringLiteral(".elf");
        // 40 bytes include the identification but not all of the 64-byte ELF header of a 64-bit
        // file.
        if (kind == QLatin1String("header only"))
            write(elf.left(40));
        else if (kind == QLatin1String("cut in half"))
            write(elf.left(elf.size() / 2));
        else
            write(elf.left(elf.size() - 1));
    }

    SymReader reader;
    VarInfoList vars;
    VarInfo earlier;
    earlier.name = QStringLiteral("earlier");
    // The list and the enumerations start with an entry each, so that a failed read which clears
    // or extends them is noticed below.
    vars.append(earlier);
    EnumHandle enums;
    enums.SetValues(QStringLiteral("enum earlier"), {{1, QStringLiteral("E")}});
    // Has to stand before the call it is meant for. Qt Test also fails the test when no such
    // message arrives, so this line demands the warning as well as hiding it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^SymReader: .+")));
    QVERIFY(!reader.DoParse(path, vars, &enums, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(reader.LastError(), error);
    // The path is looked for with the platform's own separators, the form in which a user would
    // see it.
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QCOMPARE(vars.size(), 1);
    QCOMPARE(vars.first().name, QStringLiteral("earlier"));
    QCOMPARE(enums.TypeNames(), QStringList{QStringLiteral("enum earlier")});
}

void TestSymReader::damagedDebugInfoDoesNotCrash_data()
{
    QTest::addColumn<QString>("section");
    // A value from 0 to 255 is the byte to fill with; -1 asks for pseudo-random bytes instead.
    QTest::addColumn<int>("pattern");
    for (const char *section : {".debug_info", ".debug_abbrev", ".debug_str", ".debug_line"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 all ones").arg(section))) << section << 0xFF;
        QTest::newRow(qPrintable(QStringLiteral("%1 zeroed").arg(section))) << section << 0x00;
        QTest::newRow(qPrintable(QStringLiteral("%1 scrambled").arg(section))) << section << -1;
    }
}

// Debug sections whose contents are garbage while the headers are intact: whatever the
// outcome, no crash, no hang, and a failure says why.
void TestSymReader::damagedDebugInfoDoesNotCrash()
{
    QFETCH(QString, section);
    QFETCH(int, pattern);
    const QString elf = HostElf();
    if (elf.isEmpty())
        QSKIP("gcc is not installed");
    bool ok = false;
    const QString headers = Run(QStringLiteral("readelf"), {QStringLiteral("-SW"), elf}, &ok);
    // The three groups are address, offset and size, so the file offset is group 2 here. The name
    // is escaped because its dot would otherwise match any character.
    const QRegularExpression row(QStringLiteral("\\]\\s+%1\\s+\\S+\\s+([0-9a-f]+)\\s+([0-9a-f]+)\\s+([0-9a-f]+)")
                                     .arg(QRegularExpression::escape(section)));
    const QRegularExpressionMatch m = row.match(headers);
    QVERIFY2(m.hasMatch(), qPrintable(headers));
    const qint64 offset = m.captured(2).toLongLong(nullptr, 16);
    const qint64 size = m.captured(3).toLongLong(nullptr, 16);

    QFile source(elf);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    // The first 12 bytes (a DWARF 5 unit header) stay; in .debug_info only the first
    // unit's entries are damaged, so that the units behind it are still found.
    qint64 end = offset + size;
    if (section == QLatin1String(".debug_info")) {
        // The first four bytes of the section are the length of its first unit, not counting those
        // four bytes themselves.
        quint32 unitLength = 0;
        std::memcpy(&unitLength, bytes.constData() + offset, 4);
        // Limited by the section's end, so that the damage never reaches the data behind it.
        end = qMin<qint64>(end, offset + 4 + unitLength);
    }
    quint32 seed = 12345;
    // In a section of less than 24 bytes only the first half is kept, so that something is still
    // damaged: with 10 bytes the damage starts at byte 5.
    for (qint64 i = offset + qMin<qint64>(12, size / 2); i < end; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[int(i)] = char(pattern >= 0 ? pattern : int(seed >> 16));
    }
    const QString path = m_dir.filePath(QStringLiteral("damaged.elf"));
    QVERIFY(WriteFile(path, bytes));

    SymReader reader;
    VarInfoList vars;
    EnumHandle enums;
    QString error;
    // Either outcome is allowed, since some damage still leaves readable variables; only a failure
    // without a message is wrong.
    if (!reader.DoParse(path, vars, &enums, &error))
        QVERIFY(!error.isEmpty());
}

// Half a million records fill several of the list's blocks, which are made while the records
// are: every record in its place, at its address.
void TestSymReader::recordsOverSeveralBlocks()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gcc")).isEmpty())
        QSKIP("gcc is not installed");
    const int variables = 5;
    QByteArray text = "int main(void) { return 0; }\n";
    for (int i = 0; i < variables; ++i)
        text += "unsigned char big" + QByteArray::number(i) + "[64][64][64];\n";
    QString error;
    const QString elf = CompileHostSource(QStringLiteral("blocks"), text, &error);
    QVERIFY2(!elf.isEmpty(), qPrintable(error));
    SymReader reader;
    VarInfoList vars;
    QVERIFY2(reader.DoParse(elf, vars, nullptr), qPrintable(reader.LastError()));
    // A full expansion of one variable would take 1 + 64 + 4096 + 262144 = 266305 records. The
    // reader stops at its limit and adds one record with the limit marker, hence the + 1.
    const int each = SymReader::kMaxRecordsPerVariable + 1;
    QCOMPARE(vars.size(), variables * each);
    for (int i = 0; i < variables; ++i) {
        // Equal blocks of records per variable let the position be calculated. big0 to big4 are
        // also in the order of their names, so variable i starts at i * each.
        const int first = i * each;
        const QString name = QStringLiteral("big%1").arg(i);
        QCOMPARE(vars.Name(first), name);
        QCOMPARE(vars.Name(first + each - 1), name + QLatin1Char('.') + SymReader::LimitMarker());
        // The records of the first element's elements come depth first: [0], [0][0], [0][0][0..63], [0][1] ...
        const int inner = first + 1 + 1 + 1 + 63;
        // Counted from the variable's own record: [0] is 1 further, [0][0] 2, [0][0][0] 3 and
        // [0][0][63] therefore 66.
        QCOMPARE(vars.Name(inner), name + QStringLiteral("[0][0][63]"));
        QCOMPARE(vars.Address(inner), vars.Address(first) + 63);
        // The record in between is the row [0][1] itself, so its first element follows two places
        // later, 64 bytes from the start of the variable.
        QCOMPARE(vars.Name(inner + 2), name + QStringLiteral("[0][1][0]"));
        QCOMPARE(vars.Address(inner + 2), vars.Address(first) + 64);
        QCOMPARE(vars.Parent(inner + 2), inner + 1);
    }
}

void TestSymReader::variablesInTheOrderOfTheirNames_data()
{
    QTest::addColumn<QStringList>("expected"); // the variables' names in the order read
    // Letters compared without their case first, then with it: names that share a module's
    // prefix, that differ within their first sixteen characters only by case or by one being
    // the start of the other, or only after those sixteen.
    QTest::newRow("ASCII") << QStringList{QStringLiteral("g_motor_Ab"), QStringLiteral("g_motor_aC"),
                                          QStringLiteral("g_motor_current"), QStringLiteral("g_motor_currentLimit"),
                                          QStringLiteral("g_motor_Speed"), QStringLiteral("g_motor_speed"),
                                          QStringLiteral("g_state_machine_long_tail_10"),
                                          QStringLiteral("g_state_machine_long_tail_2")};
    // A letter beyond ASCII among the first sixteen characters, after a shared prefix.
    QTest::newRow("beyond ASCII") << QStringList{QStringLiteral("g_motor_eta"), QStringLiteral("g_motor_Zeta"),
                                                 QString::fromUtf8("g_motor_\xc3\xa9t")};
}

// Compiles the names in a mixed order and expects them back in the order of the row, so the order
// must come from the reader and not from the source.
void TestSymReader::variablesInTheOrderOfTheirNames()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gcc")).isEmpty())
        QSKIP("gcc is not installed");
    QFETCH(QStringList, expected);
    // Declared in another order than they are read in.
    QStringList declared = expected;
    // Reversing and then rotating by half leaves neither the expected order nor its mirror image:
    // eight names are declared as 4 3 2 1 8 7 6 5, three as 2 1 3.
    std::reverse(declared.begin(), declared.end());
    std::rotate(declared.begin(), declared.begin() + declared.size() / 2, declared.end());
    QByteArray text = "int main(void) { return 0; }\n";
    for (const QString &name : qAsConst(declared))
        text += "int " + name.toUtf8() + ";\n";
    QString error;
    // The number of names tells the rows' files apart, names8 and names3; a new row of equal
    // length would write over the earlier file.
    const QString elf = CompileHostSource(QStringLiteral("names%1").arg(expected.size()), text, &error);
    QVERIFY2(!elf.isEmpty(), qPrintable(error));
    SymReader reader;
    VarInfoList vars;
    QVERIFY2(reader.DoParse(elf, vars, nullptr), qPrintable(reader.LastError()));
    QStringList names;
    for (int i = 0; i < vars.size(); ++i)
        names << vars.Name(i);
    // "Ab" comes before "aC" because b is before c whatever the case, and "Speed" before "speed"
    // because capitals win a tie. "tail_10" precedes "tail_2" since digits are compared as
    // characters, not as numbers. The é comes after Z, by its code and not by a dictionary's
    // order.
    QCOMPARE(names, expected);
}

void TestSymReader::manyVariablesOfOneUnit()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gcc")).isEmpty())
        QSKIP("gcc is not installed");
    // More variables than a walker keeps in one piece, at file scope and in a function, each
    // on a line of its own.
    const int globals = 6000;
    const int statics = 3000;
    // The source is laid out so that a variable's line follows from its number. Adding a line
    // above changes both formulas for `line` below.
    QByteArray text = "int main(void) { return 0; }\n";   // line 1
    for (int i = 0; i < globals; ++i)
        text += "int g_many" + QByteArray::number(i) + ";\n";   // line i + 2
    text += "int *f_many(int i) {\n";
    // Each static has its address returned, so the compiler has to keep it although nothing else
    // uses it.
    for (int i = 0; i < statics; ++i)
        text += "    static int s" + QByteArray::number(i) + "; if (i == " + QByteArray::number(i) + ") return &s"
                + QByteArray::number(i) + ";\n";   // line globals + 3 + i
    text += "    return 0;\n}\n";
    QString error;
    const QString elf = CompileHostSource(QStringLiteral("many"), text, &error);
    QVERIFY2(!elf.isEmpty(), qPrintable(error));
    SymReader reader;
    VarInfoList vars;
    QVERIFY2(reader.DoParse(elf, vars, nullptr), qPrintable(reader.LastError()));
    QHash<QString, VarInfo> byName;
    for (const VarInfo &var : qAsConst(vars)) {
        QVERIFY2(!byName.contains(var.name), qPrintable(var.name));
        byName.insert(var.name, var);
    }
    // Together with the check for repeated names, this rules out both lost and additional records.
    QCOMPARE(byName.size(), globals + statics);
    QSet<QString> addresses;
    for (int i = 0; i < globals + statics; ++i) {
        const bool global = i < globals;
        // A static inside a function carries the function's name in front, so s0 is listed as
        // f_many::s0.
        const QString name = global ? QStringLiteral("g_many%1").arg(i) : QStringLiteral("f_many::s%1").arg(i - globals);
        const VarInfo var = byName.value(name);
        // value() returns an empty record for an unknown name, so an empty name here means that
        // the variable is missing.
        QVERIFY2(!var.name.isEmpty(), qPrintable(name));
        QCOMPARE(var.location, QStringLiteral("many.c(.bss)"));
        const int line = global ? i + 2 : globals + 3 + (i - globals);
        QVERIFY2(var.source.endsWith(QStringLiteral("many.c:%1").arg(line)), qPrintable(name + QLatin1Char(' ') + var.source));
        QCOMPARE(var.type, QStringLiteral("int32_t"));
        addresses.insert(var.addr);
    }
    // As many different addresses as variables: no two records may share a place, which would
    // happen if one variable's data were kept for another.
    QCOMPARE(addresses.size(), globals + statics);
}

QTEST_GUILESS_MAIN(TestSymReader)
#include "tst_symreader.moc"
