// Generates large Cortex-M firmwares (2,000 to 100,000 globals), compiles them with debug
// information and compares, on each, one SymReader::DoParse followed by the read of every
// record's name and address with gdb ("info variables") and readelf ("--debug-dump=info"),
// each as a whole process: a fresh process that parses once, reads the records and exits,
// started, timed and measured (peak memory) exactly as the two tools are. The three run in
// turn, round after round (A B C A B C ...); the growth table shows median and max of each with
// the ratios. Goals, in every round: faster than readelf, under half of gdb, less peak memory
// than gdb.
//   symreader_bench [--globals N[,N...]] [--structs N] [--rounds N] [--keep FOLDER] [--gdb PROGRAM]
// With --keep the firmwares stay in FOLDER/g<N>/, and a later run with the same FOLDER uses
// them (modelform_bench and pointsel_bench keep theirs the same way).
//
// Then a compile-unit growth table: firmwares of 25,000 to 200,000 small compilation units (each
// an external int, a static int and a static structure of two ints, five records), the same
// parse A beside readelf B, round after round (A B A B); per unit, A's time and peak memory, and
// how they grow: the cost per unit at the largest size over the cost at the smallest. Goal:
// linear in units, both ratios under 1.5 in every round. gdb is left out of this table: it
// takes minutes for the largest sizes.
//   symreader_bench ... [--units N[,N...]]   (FOLDER/u<N>/ with --keep)
#include "firmwaregen.h"
#include "growthrun.h"
#include "symreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

bool WriteResult(const QString &path, const QString &line)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(line.toUtf8()) > 0;
}

QStringList ReadResult(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(in.readAll()).simplified().split(QLatin1Char(' '));
}

// Child mode: one parse, as the program makes it on opening a project, then every record's
// name and address read, as the program's variable tree and engine come to read them; the
// record and enumeration counts go to the result file, then the process ends. The program
// keeps the records it parsed, so the process ends without taking them apart one by one
// (_exit), as the two tools end without freeing what they read.
int ParseOnce(const QString &elf, const QString &resultFile)
{
    SymReader reader;
    auto *vars = new VarInfoList;
    auto *enums = new EnumHandle;
    if (!reader.DoParse(elf, *vars, enums))
        return 1;
    qint64 nameChars = 0;
    quint64 addresses = 0;
    for (int i = 0; i < vars->size(); ++i) {
        nameChars += vars->Name(i).size();
        addresses += vars->Address(i);
    }
    const bool written = WriteResult(resultFile, QStringLiteral("%1 %2 %3 %4\n")
                                                     .arg(vars->size())
                                                     .arg(enums->Count())
                                                     .arg(nameChars)
                                                     .arg(addresses));
    _exit(written ? 0 : 1);
}

// Child mode: write the name and address text of every record, one "name\taddress" line each.
int DumpRecords(const QString &elf, const QString &dumpFile)
{
    SymReader reader;
    VarInfoList vars;
    if (!reader.DoParse(elf, vars, nullptr))
        return 1;
    QByteArray text;
    for (const VarInfo &var : qAsConst(vars))
        text += var.name.toUtf8() + '\t' + var.addr.toUtf8() + '\n';
    QFile out(dumpFile);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text) == text.size() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The parsing child needs no application object, as the two tools have none: DoParse
    // reads the file and builds the records on its own.
    if (argc == 4 && QByteArray(argv[1]) == "--parse-once")
        return ParseOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 4 && QByteArray(argv[1]) == "--dump")
        return DumpRecords(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QCoreApplication app(argc, argv);

    QTextStream out(stdout);
    QTextStream err(stderr);
    FirmwareShape shape;
    QList<int> sizes{2000, 20000, 50000, 100000};
    QList<int> unitSizes{25000, 50000, 100000, 200000};
    QString keep;
    QString gdbProgram = QStringLiteral("gdb");
    int rounds = 3;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        bool ok = i + 1 < args.size();
        if (ok && args.at(i) == QLatin1String("--globals")) {
            ok = ParseSizeList(args.at(++i), sizes);
        } else if (ok && args.at(i) == QLatin1String("--structs")) {
            shape.structs = args.at(++i).toInt(&ok);
        } else if (ok && args.at(i) == QLatin1String("--units")) {
            ok = ParseSizeList(args.at(++i), unitSizes);
        } else if (ok && args.at(i) == QLatin1String("--rounds")) {
            rounds = args.at(++i).toInt(&ok);
        } else if (ok && args.at(i) == QLatin1String("--keep")) {
            keep = args.at(++i);
        } else if (ok && args.at(i) == QLatin1String("--gdb")) {
            gdbProgram = args.at(++i);
        } else {
            ok = false;
        }
        if (!ok || shape.structs < 0 || rounds < 1) {
            err << "usage: symreader_bench [--globals N[,N...]] [--structs N] [--rounds N] [--keep FOLDER] "
                   "[--gdb PROGRAM] [--units N[,N...]]\n";
            return 2;
        }
    }
    for (const QString &tool : {QStringLiteral("arm-none-eabi-gcc"), gdbProgram, QStringLiteral("readelf")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            err << tool << " is not installed\n";
            return 1;
        }
    }
    QTemporaryDir temporary;
    const QString root = keep.isEmpty() ? temporary.path() : keep;
    const QString self = app.applicationFilePath();

    out << "A: symreader_bench --parse-once (one DoParse, then every record's name and address read); "
           "B: readelf --debug-dump=info; C: "
        << gdbProgram << " -batch -ex \"info variables\"\n"
        << "whole processes, " << rounds << " rounds A B C per size; figures median/max\n";
    const QString header = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10\n");
    out << header.arg(QStringLiteral("globals"), 8)
               .arg(QStringLiteral("records"), 8)
               .arg(QStringLiteral("A ms"), 12)
               .arg(QStringLiteral("B ms"), 12)
               .arg(QStringLiteral("C ms"), 12)
               .arg(QStringLiteral("A/B max"), 8)
               .arg(QStringLiteral("A/C max"), 8)
               .arg(QStringLiteral("A MiB"), 12)
               .arg(QStringLiteral("B MiB"), 12)
               .arg(QStringLiteral("C MiB"), 12)
        << Qt::flush;
    bool met = true;
    QStringList verdicts;
    for (const int globals : qAsConst(sizes)) {
        shape.globals = globals;
        QString error;
        const QString elf = CFirmwareGenerator::Prepare(root, shape, &error);
        if (elf.isEmpty()) {
            err << error << "\n";
            return 1;
        }
        const QString result = QFileInfo(elf).dir().filePath(QStringLiteral("result.txt"));
        const QStringList mineCommand = {self, QStringLiteral("--parse-once"), elf, result};
        const QStringList gdbCommand = {gdbProgram, QStringLiteral("-nx"), QStringLiteral("-batch"),
                                        QStringLiteral("-iex"), QStringLiteral("set debuginfod enabled off"),
                                        QStringLiteral("-ex"), QStringLiteral("info variables"), elf};
        const QStringList readelfCommand = {QStringLiteral("readelf"), QStringLiteral("--debug-dump=info"), elf};

        CGrowthSeries mine, minePeak, gdb, gdbPeak, readelf, readelfPeak, toReadelf, toGdb, peakToGdb;
        QStringList counts;
        int failures = 0;
        for (int round = 0; round < rounds; ++round) {
            QFile::remove(result);
            const ChildRun m = RunChild(mineCommand);
            const ChildRun r = RunChild(readelfCommand);
            const ChildRun g = RunChild(gdbCommand);
            if (!m.ok || (counts = ReadResult(result)).size() != 4 || !r.ok || !g.ok) {
                ++failures;
                continue;
            }
            mine.Add(m.wallMs);
            minePeak.Add(m.peakMiB);
            readelf.Add(r.wallMs);
            readelfPeak.Add(r.peakMiB);
            gdb.Add(g.wallMs);
            gdbPeak.Add(g.peakMiB);
            toReadelf.Add(m.wallMs / r.wallMs);
            toGdb.Add(m.wallMs / g.wallMs);
            peakToGdb.Add(m.peakMiB / g.peakMiB);
        }
        if (mine.IsEmpty()) {
            err << "every round failed at " << globals << " globals\n";
            return 1;
        }
        out << header.arg(globals, 8)
                   .arg(counts.value(0), 8)
                   .arg(mine.Text(), 12)
                   .arg(readelf.Text(), 12)
                   .arg(gdb.Text(), 12)
                   .arg(QString::number(toReadelf.Max(), 'f', 2), 8)
                   .arg(QString::number(toGdb.Max(), 'f', 2), 8)
                   .arg(minePeak.Text(1), 12)
                   .arg(readelfPeak.Text(1), 12)
                   .arg(gdbPeak.Text(1), 12)
            << Qt::flush;
        const bool fast = toReadelf.Max() < 1.0;
        const bool halfGdb = toGdb.Max() < 0.5;
        const bool light = peakToGdb.Max() < 1.0;
        met = met && fast && halfGdb && light && failures == 0;
        verdicts << QStringLiteral("%1 globals: A/readelf %2 at most (goal under 1.00) %3; A/gdb %4 at most (goal under "
                                   "0.50) %5; peak A/gdb %6 at most (goal under 1.00) %7%8")
                        .arg(globals)
                        .arg(QString::number(toReadelf.Max(), 'f', 2))
                        .arg(fast ? QStringLiteral("met") : QStringLiteral("NOT met"))
                        .arg(QString::number(toGdb.Max(), 'f', 2))
                        .arg(halfGdb ? QStringLiteral("met") : QStringLiteral("NOT met"))
                        .arg(QString::number(peakToGdb.Max(), 'f', 2))
                        .arg(light ? QStringLiteral("met") : QStringLiteral("NOT met"))
                        .arg(failures ? QStringLiteral(" (%1 rounds failed)").arg(failures) : QString());
    }
    for (const QString &verdict : qAsConst(verdicts))
        out << verdict << "\n";

    out << "\ncompile units: A as above, B readelf --debug-dump=info; " << rounds
        << " rounds A B per size; figures median/max\n";
    const QString unitHeader = QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n");
    out << unitHeader.arg(QStringLiteral("units"), 8)
               .arg(QStringLiteral("records"), 8)
               .arg(QStringLiteral("A ms"), 14)
               .arg(QStringLiteral("A MiB"), 14)
               .arg(QStringLiteral("B ms"), 14)
               .arg(QStringLiteral("A us/unit"), 12)
               .arg(QStringLiteral("A KiB/unit"), 12)
        << Qt::flush;
    CGrowthSeries firstTime, firstPeak;
    CGrowthSeries lastTime, lastPeak;
    int unitFailures = 0;
    for (int size = 0; size < unitSizes.size(); ++size) {
        const int units = unitSizes.at(size);
        QString error;
        const QString elf = CFirmwareGenerator::PrepareUnits(root, units, &error);
        if (elf.isEmpty()) {
            err << error << "\n";
            return 1;
        }
        const QString result = QFileInfo(elf).dir().filePath(QStringLiteral("result.txt"));
        CGrowthSeries time, peak, readelf, perUnit, kibPerUnit;
        QStringList counts;
        for (int round = 0; round < rounds; ++round) {
            QFile::remove(result);
            const ChildRun m = RunChild({self, QStringLiteral("--parse-once"), elf, result});
            const ChildRun r = RunChild({QStringLiteral("readelf"), QStringLiteral("--debug-dump=info"), elf});
            if (!m.ok || (counts = ReadResult(result)).size() != 4 || !r.ok) {
                ++unitFailures;
                continue;
            }
            time.Add(m.wallMs);
            peak.Add(m.peakMiB);
            readelf.Add(r.wallMs);
            perUnit.Add(m.wallMs * 1000.0 / units);
            kibPerUnit.Add(m.peakMiB * 1024.0 / units);
        }
        if (time.IsEmpty()) {
            err << "every round failed at " << units << " units\n";
            return 1;
        }
        out << unitHeader.arg(units, 8)
                   .arg(counts.value(0), 8)
                   .arg(time.Text(), 14)
                   .arg(peak.Text(1), 14)
                   .arg(readelf.Text(), 14)
                   .arg(perUnit.Text(1), 12)
                   .arg(kibPerUnit.Text(2), 12)
            << Qt::flush;
        if (size == 0) {
            firstTime = perUnit;
            firstPeak = kibPerUnit;
        }
        lastTime = perUnit;
        lastPeak = kibPerUnit;
    }
    if (unitSizes.size() > 1) {
        // Medians against medians and slowest rounds against slowest rounds; the larger counts.
        const double timeGrowth = qMax(lastTime.Median() / firstTime.Median(), lastTime.Max() / firstTime.Max());
        const double peakGrowth = qMax(lastPeak.Median() / firstPeak.Median(), lastPeak.Max() / firstPeak.Max());
        const bool linear = timeGrowth < 1.5 && peakGrowth < 1.5 && unitFailures == 0;
        met = met && linear;
        out << QStringLiteral("growth per unit, %1 units over %2: time %3, peak memory %4 (goal: both under 1.50) %5%6\n")
                   .arg(unitSizes.last())
                   .arg(unitSizes.first())
                   .arg(timeGrowth, 0, 'f', 2)
                   .arg(peakGrowth, 0, 'f', 2)
                   .arg(linear ? QStringLiteral("met") : QStringLiteral("NOT met"))
                   .arg(unitFailures ? QStringLiteral(" (%1 rounds failed)").arg(unitFailures) : QString());
    }
    out << "load average at the end: " << MachineLoadText() << "\n";
    out << "verdict: " << (met ? "goals met" : "goals missed") << "\n";
    return 0;
}
