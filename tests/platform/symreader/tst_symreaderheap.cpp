// The reader in a process of its own that has not parsed before, as the program is when it
// starts with a project: the heap its parse takes comes in huge pages made at once, not a
// page fault for every 4 KiB of it. The firmware is compiled by the test.
#include "readertestutil.h"
#include "symreader.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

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

} // namespace

class TestSymReaderHeap : public QObject
{
    Q_OBJECT

private slots:
    void parseTakesItsHeapAtOnce();
};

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

    SymReader reader;
    VarInfoList vars;
    EnumHandle enums;
    const long before = MinorFaults();
    QVERIFY2(reader.DoParse(elf, vars, &enums), qPrintable(reader.LastError()));
    const long faults = MinorFaults() - before;
    QCOMPARE(vars.Name(0), QStringLiteral("g_var0"));
    // A page fault for every 4 KiB of heap that the parse takes is over 300 of them.
    QVERIFY2(faults < 150, qPrintable(QStringLiteral("%1 page faults").arg(faults)));
}

QTEST_GUILESS_MAIN(TestSymReaderHeap)
#include "tst_symreaderheap.moc"
