// The reader in a process of its own that has not parsed before, as the program is when it
// starts with a project: the heap its parse takes comes in huge pages made at once, not a
// page fault for every 4 KiB of it. The firmware is compiled by the test; each parse runs in
// a fresh process (this program started again with kParseArgument).
#include "readertestutil.h"
#include "symreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using ReaderTestUtil::Run;
using ReaderTestUtil::WriteFile;

namespace {

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Whether the system gives huge pages to a program that asks for them.
bool HugePagesOnRequest()
{
    QFile file(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray mode = file.readAll();
    return mode.contains("[always]") || mode.contains("[madvise]");
}

// 300 structure types and 2,000 variables of them: about 90 KiB of debug entries, and a
// parse that takes over 1 MiB of heap.
QByteArray FirmwareSource()
{
    QByteArray text;
    for (int t = 0; t < 300; ++t)
        text += QStringLiteral("struct T%1 { int id%1; float gain[%2]; struct { short x; short y; } pts[%3]; "
                               "unsigned char flags; double sum; char name[%4]; struct T%1 *next; };\n")
                    .arg(t)
                    .arg(2 + t % 5)
                    .arg(1 + t % 7)
                    .arg(4 + t % 9)
                    .toUtf8();
    for (int g = 0; g < 2000; ++g)
        text += QStringLiteral("struct T%1 g_var%2;\n").arg(g % 300).arg(g).toUtf8();
    return text + "int main(void) { return 0; }\n";
}

// Leaves the heap's free end with pages in use on both sides of a 2 MiB boundary, as a
// program's heap is after a piece lying across the boundary was freed. Returns the pieces
// before it, which stay in use until the caller frees them.
std::vector<void *> UseHeapEndAcrossBoundary()
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    constexpr std::uintptr_t kAcross = 32 << 10;
    constexpr std::size_t kPiece = 4000;
    std::vector<void *> pieces;
    std::uintptr_t boundary = 0;
    for (int i = 0; i < 2048; ++i) {
        void *piece = std::malloc(kPiece);
        std::memset(piece, 1, kPiece);
        pieces.push_back(piece);
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(piece);
        if (boundary == 0)
            boundary = (at + kAcross + kHugePage - 1) & ~(kHugePage - 1);
        if (at > boundary + kAcross)
            break;
    }
    // Newest first, so that each joins the heap's free end.
    while (!pieces.empty() && reinterpret_cast<std::uintptr_t>(pieces.back()) + kAcross >= boundary) {
        std::free(pieces.back());
        pieces.pop_back();
    }
    return pieces;
}

const char kParseArgument[] = "--parse-in-fresh-process";

// The child's work: parse the firmware, with the heap's end used first where asked, and
// print the page faults the parse took.
int ParseInFreshProcess(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const std::vector<void *> kept =
        qstrcmp(argv[2], "used") == 0 ? UseHeapEndAcrossBoundary() : std::vector<void *>();
    SymReader reader;
    VarInfoList vars;
    EnumHandle enums;
    const long before = MinorFaults();
    if (!reader.DoParse(QString::fromLocal8Bit(argv[3]), vars, &enums)) {
        std::printf("parse failed: %s\n", qPrintable(reader.LastError()));
        return 1;
    }
    const long faults = MinorFaults() - before;
    for (void *piece : kept)
        std::free(piece);
    std::printf("first %s faults %ld\n", qPrintable(vars.Name(0)), faults);
    return 0;
}

} // namespace

class TestSymReaderHeap : public QObject
{
    Q_OBJECT

private slots:
    void parseTakesItsHeapAtOnce_data();
    void parseTakesItsHeapAtOnce();
};

void TestSymReaderHeap::parseTakesItsHeapAtOnce_data()
{
    QTest::addColumn<QString>("heap");
    QTest::newRow("fresh heap") << QStringLiteral("fresh");
    QTest::newRow("heap end used across a huge-page boundary") << QStringLiteral("used");
}

void TestSymReaderHeap::parseTakesItsHeapAtOnce()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the sanitizer's allocator keeps a heap of its own");
#endif
    if (!HugePagesOnRequest())
        QSKIP("the system gives no huge pages");
    if (QStandardPaths::findExecutable(QStringLiteral("gcc")).isEmpty())
        QSKIP("gcc is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("fw.c"));
    const QString elf = dir.filePath(QStringLiteral("fw.elf"));
    QVERIFY(WriteFile(source, FirmwareSource()));
    bool built = false;
    const QString output = Run(QStringLiteral("gcc"),
                               {QStringLiteral("-g"), QStringLiteral("-O0"), QStringLiteral("-no-pie"),
                                QStringLiteral("-fno-pie"), source, QStringLiteral("-o"), elf},
                               &built);
    QVERIFY2(built, qPrintable(output));

    QFETCH(QString, heap);
    bool parsed = false;
    const QString result = Run(QCoreApplication::applicationFilePath(),
                               {QString::fromLatin1(kParseArgument), heap, elf}, &parsed);
    QVERIFY2(parsed, qPrintable(result));
    const QRegularExpression line(QStringLiteral("^first (\\S+) faults (\\d+)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(result);
    QVERIFY2(match.hasMatch(), qPrintable(result));
    QCOMPARE(match.captured(1), QStringLiteral("g_var0"));
    // A page fault for every 4 KiB of heap that the parse takes is over 300 of them.
    const long faults = match.captured(2).toLong();
    QVERIFY2(faults < 150, qPrintable(QStringLiteral("%1 page faults").arg(faults)));
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], kParseArgument) == 0)
        return ParseInFreshProcess(argc, argv);
    QCoreApplication app(argc, argv);
    TestSymReaderHeap test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_symreaderheap.moc"
