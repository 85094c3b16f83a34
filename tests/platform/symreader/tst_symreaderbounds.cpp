// Debug information written by hand in assembler: type cycles, deep nesting, huge offsets
// and sizes, records far from their variable, and the reader's record limit.
#include "readertestutil.h"
#include "symreader.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

using ReaderTestUtil::Run;
using ReaderTestUtil::WriteFile;

namespace {

// A linked ELF file whose debug information is written by hand: one unit with the variable
// g_var (64 bytes in .data) of the type labelled .LT_var, and the type entries `types`
// (assembler lines; references are written ".long .LT_x - .Linfo"). `variable` replaces
// the variable entry, to place it elsewhere. Abbreviations: 1 unit, 2 variable, 3 structure
// (name, byte size), 4 member (name, type, offset), 5 base type (name, size, encoding),
// 6 lexical block, 7 array (type), 8 subrange (count), 9 function (name), 10 typedef (name,
// type), 11 const (type), 12 pointer (size, type), 13 union (name, byte size); the ones with
// children end them with ".byte 0".
const char kHostileAbbrev[] = R"(
    .section .debug_abbrev,"",@progbits
.Labbrev:
    .uleb128 1
    .uleb128 0x11
    .byte 1
    .uleb128 0x03
    .uleb128 0x08
    .byte 0,0
    .uleb128 2
    .uleb128 0x34
    .byte 0
    .uleb128 0x03
    .uleb128 0x08
    .uleb128 0x49
    .uleb128 0x13
    .uleb128 0x3f
    .uleb128 0x0c
    .uleb128 0x02
    .uleb128 0x18
    .byte 0,0
    .uleb128 3
    .uleb128 0x13
    .byte 1
    .uleb128 0x03
    .uleb128 0x08
    .uleb128 0x0b
    .uleb128 0x0f
    .byte 0,0
    .uleb128 4
    .uleb128 0x0d
    .byte 0
    .uleb128 0x03
    .uleb128 0x08
    .uleb128 0x49
    .uleb128 0x13
    .uleb128 0x38
    .uleb128 0x0f
    .byte 0,0
    .uleb128 5
    .uleb128 0x24
    .byte 0
    .uleb128 0x03
    .uleb128 0x08
    .uleb128 0x0b
    .uleb128 0x0b
    .uleb128 0x3e
    .uleb128 0x0b
    .byte 0,0
    .uleb128 6
    .uleb128 0x0b
    .byte 1
    .byte 0,0
    .uleb128 7
    .uleb128 0x01
    .byte 1
    .uleb128 0x49
    .uleb128 0x13
    .byte 0,0
    .uleb128 8
    .uleb128 0x21
    .byte 0
    .uleb128 0x37
    .uleb128 0x0f
    .byte 0,0
    .uleb128 9
    .uleb128 0x2e
    .byte 1
    .uleb128 0x03
    .uleb128 0x08
    .byte 0,0
    .uleb128 10
    .uleb128 0x16
    .byte 0
    .uleb128 0x03
    .uleb128 0x08
    .uleb128 0x49
    .uleb128 0x13
    .byte 0,0
    .uleb128 11
    .uleb128 0x26
    .byte 0
    .uleb128 0x49
    .uleb128 0x13
    .byte 0,0
    .uleb128 12
    .uleb128 0x0f
    .byte 0
    .uleb128 0x0b
    .uleb128 0x0b
    .uleb128 0x49
    .uleb128 0x13
    .byte 0,0
    .uleb128 13
    .uleb128 0x17
    .byte 1
    .uleb128 0x03
    .uleb128 0x08
    .uleb128 0x0b
    .uleb128 0x0f
    .byte 0,0
    .byte 0
)";

const char kHostileVariable[] = R"(
    .uleb128 2
    .string "g_var"
    .long .LT_var - .Linfo
    .byte 1
    .uleb128 9
    .byte 3
    .quad g_var
)";

QByteArray HostileAssembly(const QByteArray &types, const QByteArray &variable = kHostileVariable)
{
    return QByteArray("    .data\n    .globl g_var\ng_var: .zero 64\n") + kHostileAbbrev
           + "    .section .debug_info,\"\",@progbits\n.Linfo:\n    .long .Linfo_end - .Linfo - 4\n"
             "    .value 4\n    .long .Labbrev\n    .byte 8\n    .uleb128 1\n    .string \"hostile.c\"\n"
           + variable + types + "    .byte 0\n.Linfo_end:\n";
}

// Assembler lines of a structure or union entry with its members: (name, type label, offset).
QByteArray Members(const QList<std::tuple<QByteArray, QByteArray, QByteArray>> &members)
{
    QByteArray lines;
    for (const auto &m : members)
        lines += "    .uleb128 4\n    .string \"" + std::get<0>(m) + "\"\n    .long " + std::get<1>(m)
                 + " - .Linfo\n    .uleb128 " + std::get<2>(m) + "\n";
    return lines + "    .byte 0\n";
}

const QByteArray kIntType = ".LT_int:\n    .uleb128 5\n    .string \"int\"\n    .byte 4\n    .byte 5\n";

} // namespace

class TestSymReaderBounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void typeCycles_data();
    void typeCycles();
    void deepNesting();
    void hugeOffsetsAndSizes();
    void recordsFarFromTheirVariable();
    void recordLimit();

private:
    // Assembles and links a hand-written file with gcc; empty (and the test skipped or
    // failed) when that is not possible.
    QString HostileElf(const QString &name, const QByteArray &assembly);
    // Parses a hand-written file, which must succeed.
    bool ParseHostile(const QString &name, const QByteArray &assembly, VarInfoList &vars);

    QTemporaryDir m_dir;
};

QString TestSymReaderBounds::HostileElf(const QString &name, const QByteArray &assembly)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gcc")).isEmpty()) {
        QTest::qSkip("gcc is not installed", __FILE__, __LINE__);
        return QString();
    }
    const QString source = m_dir.filePath(name + QStringLiteral(".s"));
    const QString elf = m_dir.filePath(name + QStringLiteral(".elf"));
    if (!WriteFile(source, assembly)) {
        QTest::qFail("cannot write the assembler file", __FILE__, __LINE__);
        return QString();
    }
    bool ok = false;
    const QString log = Run(QStringLiteral("gcc"), {QStringLiteral("-nostdlib"), QStringLiteral("-no-pie"),
                                                    QStringLiteral("-Wl,-e,g_var"), source, QStringLiteral("-o"), elf},
                            &ok);
    if (!ok) {
        QTest::qFail(qPrintable(QStringLiteral("cannot assemble %1: %2").arg(name, log)), __FILE__, __LINE__);
        return QString();
    }
    return elf;
}

bool TestSymReaderBounds::ParseHostile(const QString &name, const QByteArray &assembly, VarInfoList &vars)
{
    const QString elf = HostileElf(name, assembly);
    if (elf.isEmpty())
        return false;
    SymReader reader;
    QString error;
    if (!reader.DoParse(elf, vars, nullptr, &error)) {
        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return false;
    }
    return true;
}

void TestSymReaderBounds::typeCycles_data()
{
    QTest::addColumn<QByteArray>("types");
    QTest::addColumn<QStringList>("names");   // the records, in order

    const QString cycle = QStringLiteral(".") + SymReader::TypeCycleMarker();
    QTest::newRow("structure holds itself")
        << QByteArray(".LT_var:\n    .uleb128 3\n    .string \"S\"\n    .uleb128 16\n"
                      + Members({{"a", ".LT_int", "0"}, {"self", ".LT_var", "8"}}) + kIntType)
        << QStringList{"g_var", "g_var.a", "g_var.self", "g_var.self" + cycle};
    QTest::newRow("structure holds an array of itself")
        << QByteArray(".LT_var:\n    .uleb128 3\n    .string \"S\"\n    .uleb128 16\n"
                      + Members({{"arr", ".LT_arr", "0"}})
                      + ".LT_arr:\n    .uleb128 7\n    .long .LT_var - .Linfo\n    .uleb128 8\n    .uleb128 2\n"
                        "    .byte 0\n")
        << QStringList{"g_var", "g_var.arr", "g_var.arr[0]", "g_var.arr[0]" + cycle, "g_var.arr[1]",
                       "g_var.arr[1]" + cycle};
    QTest::newRow("union holds itself")
        << QByteArray(".LT_var:\n    .uleb128 13\n    .string \"U\"\n    .uleb128 8\n"
                      + Members({{"u", ".LT_var", "0"}}))
        << QStringList{"g_var", "g_var.u", "g_var.u" + cycle};
    QTest::newRow("two structures hold each other")
        << QByteArray(".LT_var:\n    .uleb128 3\n    .string \"A\"\n    .uleb128 8\n"
                      + Members({{"b", ".LT_b", "0"}}) + ".LT_b:\n    .uleb128 3\n    .string \"B\"\n"
                      "    .uleb128 8\n" + Members({{"a", ".LT_var", "0"}}))
        << QStringList{"g_var", "g_var.b", "g_var.b.a", "g_var.b.a" + cycle};
    // Types that never reach a structure have no size and give no record.
    QTest::newRow("typedef of itself")
        << QByteArray(".LT_var:\n    .uleb128 10\n    .string \"T\"\n    .long .LT_var - .Linfo\n")
        << QStringList{};
    QTest::newRow("const of itself")
        << QByteArray(".LT_var:\n    .uleb128 11\n    .long .LT_var - .Linfo\n") << QStringList{};
    QTest::newRow("array of itself")
        << QByteArray(".LT_var:\n    .uleb128 7\n    .long .LT_var - .Linfo\n    .uleb128 8\n    .uleb128 2\n"
                      "    .byte 0\n")
        << QStringList{};
    QTest::newRow("pointer to itself")
        << QByteArray(".LT_var:\n    .uleb128 12\n    .byte 8\n    .long .LT_var - .Linfo\n")
        << QStringList{"g_var"};
}

// Types that contain themselves, whatever the kind: the reader ends, with a marker where a
// structure would hold itself.
void TestSymReaderBounds::typeCycles()
{
    QFETCH(QByteArray, types);
    QFETCH(QStringList, names);
    VarInfoList vars;
    if (!ParseHostile(QStringLiteral("cycle"), HostileAssembly(types), vars))
        return;
    QStringList got;
    for (const VarInfo &var : qAsConst(vars))
        got << var.name;
    QCOMPARE(got, names);
    for (const VarInfo &var : qAsConst(vars)) {
        if (var.name.endsWith(SymReader::TypeCycleMarker()))
            QCOMPARE(var.size, QStringLiteral("0"));
    }
}

// Entries nested far deeper than any compiler writes them (blocks inside blocks): no stack
// overflow, no endless stepping over them; what lies below the depth limit is left out and
// said so, what lies above it is read.
void TestSymReaderBounds::deepNesting()
{
    auto nested = [](int depth, const QByteArray &name) -> QByteArray {
        QByteArray lines = "    .uleb128 9\n    .string \"" + name + "\"\n";
        for (int i = 0; i < depth; ++i)
            lines += "    .uleb128 6\n";
        lines += QByteArray(kHostileVariable);
        for (int i = 0; i < depth; ++i)
            lines += "    .byte 0\n";
        return lines + "    .byte 0\n";
    };
    const QByteArray variables = nested(200, "shallow") + nested(20000, "deep");
    const QString elf = HostileElf(QStringLiteral("deep"), HostileAssembly(".LT_var:\n" + kIntType.mid(8), variables));
    if (elf.isEmpty())
        return;
    SymReader reader;
    VarInfoList vars;
    QString error;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^SymReader: .*nested deeper than 256 levels")));
    QElapsedTimer timer;
    timer.start();
    QVERIFY2(reader.DoParse(elf, vars, nullptr, &error), qPrintable(error));
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(vars.size(), 1);
    QCOMPARE(vars.first().name, QStringLiteral("shallow::g_var"));
    QCOMPARE(vars.first().type, QStringLiteral("int32_t"));
}

// Offsets and sizes near 2^63 and 2^64: such members are left out and such types have no
// size, so no record gets an address outside its variable.
void TestSymReaderBounds::hugeOffsetsAndSizes()
{
    const QByteArray types = ".LT_var:\n    .uleb128 3\n    .string \"S\"\n    .uleb128 16\n"
        + Members({{"ok", ".LT_int", "4"},
                   {"far", ".LT_int", "0x7ffffffffffffff8"},
                   {"wrap", ".LT_int", "0xfffffffffffffff0"},
                   {"big", ".LT_big", "8"},
                   {"huge", ".LT_harr", "8"}})
        + kIntType
        + ".LT_big:\n    .uleb128 3\n    .string \"BIG\"\n    .uleb128 0x7fffffffffffffff\n"
        + Members({{"x", ".LT_int", "0x7ffffffffffffff0"}})
        + ".LT_harr:\n    .uleb128 7\n    .long .LT_big2 - .Linfo\n    .uleb128 8\n    .uleb128 0xffffffff\n    .byte 0\n"
        + ".LT_big2:\n    .uleb128 3\n    .string \"B2\"\n    .uleb128 0x100000000\n" + Members({});
    VarInfoList vars;
    if (!ParseHostile(QStringLiteral("offsets"), HostileAssembly(types), vars))
        return;
    QStringList got;
    for (const VarInfo &var : qAsConst(vars))
        got << var.name + QLatin1Char('@') + var.addr;
    QVERIFY(!vars.isEmpty());
    const quint64 base = vars.first().addr.toULongLong(nullptr, 16);
    QCOMPARE(got, (QStringList{QStringLiteral("g_var@") + vars.first().addr,
                               QStringLiteral("g_var.ok@") + QStringLiteral("0x%1").arg(base + 4, 8, 16, QLatin1Char('0'))}));
}

// Records keep their addresses as distances from their variable's; a variable of more than
// 4 GiB has members and elements further away than that.
void TestSymReaderBounds::recordsFarFromTheirVariable()
{
    const QByteArray types = ".LT_var:\n    .uleb128 3\n    .string \"W\"\n    .uleb128 0x200000000\n"
        + Members({{"lo", ".LT_int", "0"}, {"hi", ".LT_int", "0x100000010"}, {"arr", ".LT_arr", "0x1ffffff00"}})
        + kIntType + ".LT_arr:\n    .uleb128 7\n    .long .LT_int - .Linfo\n    .uleb128 8\n    .uleb128 2\n    .byte 0\n";
    VarInfoList vars;
    if (!ParseHostile(QStringLiteral("far"), HostileAssembly(types), vars))
        return;
    QVERIFY(!vars.isEmpty());
    const quint64 base = vars.Address(0);
    const QList<QPair<QString, quint64>> expected = {
        {QStringLiteral("g_var"), base},
        {QStringLiteral("g_var.lo"), base},
        {QStringLiteral("g_var.hi"), base + 0x100000010},
        {QStringLiteral("g_var.arr"), base + 0x1ffffff00},
        {QStringLiteral("g_var.arr[0]"), base + 0x1ffffff00},
        {QStringLiteral("g_var.arr[1]"), base + 0x1ffffff04},
    };
    QCOMPARE(vars.size(), expected.size());
    for (int i = 0; i < vars.size(); ++i) {
        const VarInfo var = vars.at(i);
        QCOMPARE(var.name, expected.at(i).first);
        QCOMPARE(vars.Address(i), expected.at(i).second);
        QCOMPARE(var.addr, QStringLiteral("0x%1").arg(expected.at(i).second, 8, 16, QLatin1Char('0')));
    }
}

// One variable of 64 * 64 * 64 * 64 bytes would give 17 million records: it gets the
// limit's worth and a marker that says so.
void TestSymReaderBounds::recordLimit()
{
    const QByteArray types = ".LT_var:\n    .uleb128 7\n    .long .LT_char - .Linfo\n"
        + QByteArray("    .uleb128 8\n    .uleb128 64\n").repeated(4)
        + "    .byte 0\n.LT_char:\n    .uleb128 5\n    .string \"char\"\n    .byte 1\n    .byte 6\n";
    VarInfoList vars;
    if (!ParseHostile(QStringLiteral("limit"), HostileAssembly(types), vars))
        return;
    QCOMPARE(vars.size(), SymReader::kMaxRecordsPerVariable + 1);
    QCOMPARE(vars.first().name, QStringLiteral("g_var"));
    QCOMPARE(vars.first().size, QStringLiteral("16777216"));
    QCOMPARE(vars.last().name, QStringLiteral("g_var.") + SymReader::LimitMarker());
    QCOMPARE(vars.last().size, QStringLiteral("0"));
    QCOMPARE(vars.at(1).name, QStringLiteral("g_var[0]"));
}

QTEST_GUILESS_MAIN(TestSymReaderBounds)
#include "tst_symreaderbounds.moc"
