// Generates a large Cortex-M firmware, compiles it with debug information and compares one
// SymReader::DoParse with gdb ("info variables") and readelf ("--debug-dump=info") on the
// same file, each as a whole process: a fresh process that parses once and exits, started,
// timed and measured (peak memory) exactly as the two tools are. The three run in turn, round
// after round (A B C A B C ...), and the table shows min, median and max of each with the
// ratios and the goal: faster than readelf, under half of gdb, less peak memory than gdb.
//   symreader_bench [--globals N] [--structs N] [--rounds N] [--keep FOLDER] [--gdb PROGRAM]
#include "firmwaregen.h"
#include "symreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

struct Measurement
{
    bool ok = false;
    double wallMs = 0;
    double peakMiB = 0;
};

// Runs a program with its output thrown away; the kernel reports its peak memory.
Measurement RunMeasured(const QStringList &command)
{
    std::vector<QByteArray> storage;
    for (const QString &arg : command)
        storage.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    Measurement m;
    if (pid < 0)
        return m;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return m;
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    m.wallMs = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
    m.peakMiB = usage.ru_maxrss / 1024.0;
    return m;
}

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

// Child mode: one parse, as the program makes it on opening a project; the record and
// enumeration counts go to the result file, then the process ends. The program keeps the
// records it parsed, so the process ends without taking them apart one by one (_exit), as
// the two tools end without freeing what they read.
int ParseOnce(const QString &elf, const QString &resultFile)
{
    SymReader reader;
    auto *vars = new VarInfoList;
    auto *enums = new EnumHandle;
    if (!reader.DoParse(elf, *vars, enums))
        return 1;
    const bool written = WriteResult(resultFile, QStringLiteral("%1 %2\n").arg(vars->size()).arg(enums->Count()));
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

// The rounds of one measured quantity; failed rounds leave no value.
class CSeries
{
public:
    void Add(double value) { m_values.push_back(value); }
    bool IsEmpty() const { return m_values.empty(); }
    double Min() const { return m_values.empty() ? -1 : *std::min_element(m_values.cbegin(), m_values.cend()); }
    double Max() const { return m_values.empty() ? -1 : *std::max_element(m_values.cbegin(), m_values.cend()); }
    double Median() const
    {
        if (m_values.empty())
            return -1;
        std::vector<double> sorted = m_values;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

private:
    std::vector<double> m_values;
};

QString Number(double value, int decimals = 0)
{
    return value < 0 ? QStringLiteral("-") : QString::number(value, 'f', decimals);
}

QString Ratio(const CSeries &a, const CSeries &b)
{
    if (a.IsEmpty() || b.IsEmpty() || b.Median() <= 0)
        return QStringLiteral("-");
    return QString::number(a.Median() / b.Median(), 'f', 2) + QLatin1Char('x');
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
    QString keep;
    QString gdbProgram = QStringLiteral("gdb");
    int rounds = 5;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        bool ok = i + 1 < args.size();
        if (ok && args.at(i) == QLatin1String("--globals"))
            shape.globals = args.at(++i).toInt(&ok);
        else if (ok && args.at(i) == QLatin1String("--structs"))
            shape.structs = args.at(++i).toInt(&ok);
        else if (ok && args.at(i) == QLatin1String("--rounds"))
            rounds = args.at(++i).toInt(&ok);
        else if (ok && args.at(i) == QLatin1String("--keep"))
            keep = args.at(++i);
        else if (ok && args.at(i) == QLatin1String("--gdb"))
            gdbProgram = args.at(++i);
        else
            ok = false;
        if (!ok || shape.globals < 1 || shape.structs < 0 || rounds < 1) {
            err << "usage: symreader_bench [--globals N] [--structs N] [--rounds N] [--keep FOLDER] [--gdb PROGRAM]\n";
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
    const QString folder = keep.isEmpty() ? temporary.path() : keep;
    QString error;
    out << "generating " << shape.globals << " globals, " << shape.structs << " structures, "
        << shape.enums << " enumerations in " << shape.modules << " modules\n" << Qt::flush;
    const QStringList sources = CFirmwareGenerator(shape).Write(folder, &error);
    const QString elf = QDir(folder).filePath(QStringLiteral("firmware.elf"));
    QElapsedTimer buildTimer;
    buildTimer.start();
    if (sources.isEmpty() || !CFirmwareGenerator::Compile(sources, folder, elf, &error)) {
        err << error << "\n";
        return 1;
    }
    out << "compiled " << elf << " (" << QFileInfo(elf).size() / 1024 << " KiB) in "
        << buildTimer.elapsed() / 1000.0 << " s\n" << Qt::flush;

    const QString self = app.applicationFilePath();
    const QString result = QDir(folder).filePath(QStringLiteral("result.txt"));
    const QStringList mineCommand = {self, QStringLiteral("--parse-once"), elf, result};
    const QStringList gdbCommand = {gdbProgram, QStringLiteral("-nx"), QStringLiteral("-batch"),
                                    QStringLiteral("-iex"), QStringLiteral("set debuginfod enabled off"),
                                    QStringLiteral("-ex"), QStringLiteral("info variables"), elf};
    const QStringList readelfCommand = {QStringLiteral("readelf"), QStringLiteral("--debug-dump=info"), elf};

    CSeries mine, minePeak, gdb, gdbPeak, readelf, readelfPeak;
    QStringList counts;
    int failures = 0;
    out << rounds << " rounds of DoParse, readelf, gdb:" << Qt::flush;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(result);
        const Measurement m = RunMeasured(mineCommand);
        if (m.ok && (counts = ReadResult(result)).size() == 2) {
            mine.Add(m.wallMs);
            minePeak.Add(m.peakMiB);
        } else {
            ++failures;
        }
        const Measurement r = RunMeasured(readelfCommand);
        if (r.ok) {
            readelf.Add(r.wallMs);
            readelfPeak.Add(r.peakMiB);
        } else {
            ++failures;
        }
        const Measurement g = RunMeasured(gdbCommand);
        if (g.ok) {
            gdb.Add(g.wallMs);
            gdbPeak.Add(g.peakMiB);
        } else {
            ++failures;
        }
        out << " " << round + 1 << Qt::flush;
    }
    out << "\n\n";

    auto row = [&](const QString &what, const CSeries &ms, const CSeries &peak) {
        out << what.leftJustified(44) << Number(ms.Min()).rightJustified(8) << Number(ms.Median()).rightJustified(8)
            << Number(ms.Max()).rightJustified(8) << Number(peak.Min(), 1).rightJustified(10)
            << Number(peak.Median(), 1).rightJustified(10) << Number(peak.Max(), 1).rightJustified(10) << "\n";
    };
    out << "whole processes, wall time and peak memory\n";
    out << QString().leftJustified(44) << QStringLiteral("min ms").rightJustified(8)
        << QStringLiteral("med ms").rightJustified(8) << QStringLiteral("max ms").rightJustified(8)
        << QStringLiteral("min MiB").rightJustified(10) << QStringLiteral("med MiB").rightJustified(10)
        << QStringLiteral("max MiB").rightJustified(10) << "\n";
    row(QStringLiteral("symreader_bench --parse-once (one DoParse)"), mine, minePeak);
    row(QStringLiteral("readelf --debug-dump=info"), readelf, readelfPeak);
    row(gdbProgram + QStringLiteral(" -batch -ex \"info variables\""), gdb, gdbPeak);
    if (counts.size() == 2)
        out << "DoParse gave " << counts.at(0) << " records and " << counts.at(1) << " enumerations\n";
    if (failures)
        out << failures << " runs failed and are left out\n";

    out << "\nratios of the medians\n";
    out << "  time,   DoParse / readelf: " << Ratio(mine, readelf) << "   (goal below 1.00x)\n";
    out << "  time,   DoParse / gdb:     " << Ratio(mine, gdb) << "   (goal below 0.50x)\n";
    out << "  memory, DoParse / gdb:     " << Ratio(minePeak, gdbPeak) << "   (goal below 1.00x)\n";
    out << "  memory, DoParse / readelf: " << Ratio(minePeak, readelfPeak) << "\n";
    const bool met = !mine.IsEmpty() && !readelf.IsEmpty() && !gdb.IsEmpty()
                     && mine.Median() < readelf.Median() && mine.Median() < 0.5 * gdb.Median()
                     && minePeak.Median() < gdbPeak.Median();
    out << "verdict: " << (met ? "goal met" : "goal missed") << "\n";
    return mine.IsEmpty() ? 1 : 0;
}
