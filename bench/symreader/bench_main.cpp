// Generates a large Cortex-M firmware, compiles it with debug information and compares
// SymReader::DoParse with gdb ("info variables") and readelf ("--debug-dump=info") on the
// same file: wall time and peak memory of each, in one run, with the ratios.
//   symreader_bench [--globals N] [--structs N] [--rounds N] [--keep FOLDER]
//
// Every measurement runs in a fresh process, several rounds in turn, and the table shows
// the fastest and the median round: on a shared machine single runs vary widely.
//
// Beside the tools it measures the record list alone: a fresh process builds a list of
// the same records (same names, same address texts, shared type and location texts) from
// a copy, without parsing anything. That is the time and memory that the list itself
// costs, the part of DoParse that no parser can take away.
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

// Memory this process has touched for the first time (minor page faults), in bytes.
double FreshBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt) * double(sysconf(_SC_PAGESIZE));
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

// Child mode: parse three times and write "records enumerations first-ms repeat-ms
// first-fresh-bytes". The first parse pays for memory the process never had; the later
// ones reuse what the earlier result gave back, as a reload of a rebuilt firmware does.
int ParseOnly(const QString &elf, const QString &resultFile)
{
    qint64 first = 0;
    qint64 repeat = -1;
    double fresh = 0;
    int records = 0;
    int enumerations = 0;
    for (int run = 0; run < 3; ++run) {
        const double freshBefore = FreshBytes();
        QElapsedTimer timer;
        timer.start();
        SymReader reader;
        QList<VarInfo> vars;
        EnumHandle enums;
        if (!reader.DoParse(elf, vars, &enums))
            return 1;
        const qint64 ms = timer.elapsed();
        records = vars.size();
        enumerations = enums.Count();
        if (run == 0) {
            first = ms;
            fresh = FreshBytes() - freshBefore;
        } else {
            repeat = repeat < 0 ? ms : qMin(repeat, ms);
        }
    }
    return WriteResult(resultFile, QStringLiteral("%1 %2 %3 %4 %5\n").arg(records).arg(enumerations).arg(first)
                                       .arg(repeat).arg(fresh, 0, 'f', 0)) ? 0 : 1;
}

// Child mode: write the name and address text of every record, one "name\taddress" line each.
int DumpRecords(const QString &elf, const QString &dumpFile)
{
    SymReader reader;
    QList<VarInfo> vars;
    if (!reader.DoParse(elf, vars, nullptr))
        return 1;
    QByteArray text;
    for (const VarInfo &var : qAsConst(vars))
        text += var.name.toUtf8() + '\t' + var.addr.toUtf8() + '\n';
    QFile out(dumpFile);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text) == text.size() ? 0 : 1;
}

// Child mode: build the record list of the dump in fresh memory, as the reader builds it
// (a name and, where it changes, an address text per record; the other texts shared),
// and write "ms fresh-bytes".
int BuildListOnly(const QString &dumpFile, const QString &resultFile)
{
    QFile in(dumpFile);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray text = in.readAll();
    const QString shared = QStringLiteral("shared text");
    const double freshBefore = FreshBytes();
    QElapsedTimer timer;
    timer.start();
    QList<VarInfo> vars;
    VarInfo proto;
    proto.unit = proto.location = proto.source = shared;
    const char *line = text.constData();
    const char *const end = line + text.size();
    const char *lastAddress = nullptr;
    int lastAddressSize = 0;
    QString addressText;
    while (line < end) {
        const char *tab = static_cast<const char *>(std::memchr(line, '\t', size_t(end - line)));
        const char *newline = tab ? static_cast<const char *>(std::memchr(tab, '\n', size_t(end - tab))) : nullptr;
        if (!newline)
            return 1;
        const char *address = tab + 1;
        const int addressSize = int(newline - address);
        if (!lastAddress || addressSize != lastAddressSize || std::memcmp(address, lastAddress, size_t(addressSize)) != 0) {
            addressText = QString::fromLatin1(address, addressSize);
            lastAddress = address;
            lastAddressSize = addressSize;
        }
        vars.append(proto);
        VarInfo &var = vars.last();
        var.name = QString::fromUtf8(line, int(tab - line));
        var.addr = addressText;
        var.size = var.type = shared;
        line = newline + 1;
    }
    const qint64 ms = timer.elapsed();
    const double fresh = FreshBytes() - freshBefore;
    return WriteResult(resultFile, QStringLiteral("%1 %2 %3\n").arg(ms).arg(fresh, 0, 'f', 0).arg(vars.size())) ? 0 : 1;
}

bool Compile(const QStringList &sources, const QString &folder, const QString &elf, QString *error)
{
    const QString compiler = QStringLiteral("arm-none-eabi-gcc");
    const QStringList flags = {QStringLiteral("-mcpu=cortex-m4"), QStringLiteral("-mthumb"), QStringLiteral("-g"),
                               QStringLiteral("-O0"), QStringLiteral("-ffreestanding")};
    const int parallel = qMax(1, QThread::idealThreadCount());
    QStringList objects;
    QList<QProcess *> running;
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
        const QString object = QDir(folder).filePath(QFileInfo(source).completeBaseName() + QStringLiteral(".o"));
        objects << object;
        auto *p = new QProcess;
        p->start(compiler, flags + QStringList{QStringLiteral("-c"), source, QStringLiteral("-o"), object});
        running << p;
        if (running.size() >= parallel)
            ok = finish(running.takeFirst()) && ok;
    }
    while (!running.isEmpty())
        ok = finish(running.takeFirst()) && ok;
    if (!ok)
        return false;
    QProcess link;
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

// The rounds of one measured quantity; failed rounds leave no value.
class CSeries
{
public:
    void Add(double value) { m_values.push_back(value); }
    bool IsEmpty() const { return m_values.empty(); }
    double Min() const { return m_values.empty() ? -1 : *std::min_element(m_values.cbegin(), m_values.cend()); }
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
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--parse")
        return ParseOnly(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 4 && QByteArray(argv[1]) == "--dump")
        return DumpRecords(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 4 && QByteArray(argv[1]) == "--list")
        return BuildListOnly(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    QTextStream out(stdout);
    QTextStream err(stderr);
    FirmwareShape shape;
    QString keep;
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
        else
            ok = false;
        if (!ok || shape.globals < 1 || shape.structs < 0 || rounds < 1) {
            err << "usage: symreader_bench [--globals N] [--structs N] [--rounds N] [--keep FOLDER]\n";
            return 2;
        }
    }
    for (const char *tool : {"arm-none-eabi-gcc", "gdb-multiarch", "readelf"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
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
    if (sources.isEmpty() || !Compile(sources, folder, elf, &error)) {
        err << error << "\n";
        return 1;
    }
    out << "compiled " << elf << " (" << QFileInfo(elf).size() / 1024 << " KiB) in "
        << buildTimer.elapsed() / 1000.0 << " s\n" << Qt::flush;

    const QString self = app.applicationFilePath();
    const QString result = QDir(folder).filePath(QStringLiteral("result.txt"));
    const QString dump = QDir(folder).filePath(QStringLiteral("records.txt"));
    if (!RunMeasured({self, QStringLiteral("--dump"), elf, dump}).ok) {
        err << "SymReader::DoParse failed on " << elf << "\n";
        return 1;
    }

    CSeries first, repeat, parsePeak, parseFresh, list, listFresh, gdb, gdbPeak, readelf, readelfPeak;
    QString records;
    QString enumerations;
    out << rounds << " rounds:" << Qt::flush;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(result);
        const Measurement parse = RunMeasured({self, QStringLiteral("--parse"), elf, result});
        const QStringList parsed = ReadResult(result);
        if (parse.ok && parsed.size() == 5) {
            records = parsed.at(0);
            enumerations = parsed.at(1);
            first.Add(parsed.at(2).toDouble());
            repeat.Add(parsed.at(3).toDouble());
            parseFresh.Add(parsed.at(4).toDouble() / kMiB);
            parsePeak.Add(parse.peakMiB);
        }
        QFile::remove(result);
        const QStringList built = RunMeasured({self, QStringLiteral("--list"), dump, result}).ok ? ReadResult(result)
                                                                                                  : QStringList();
        if (built.size() == 3) {
            list.Add(built.at(0).toDouble());
            listFresh.Add(built.at(1).toDouble() / kMiB);
        }
        const Measurement g = RunMeasured({QStringLiteral("gdb-multiarch"), QStringLiteral("-nx"), QStringLiteral("-batch"),
                                           QStringLiteral("-iex"), QStringLiteral("set debuginfod enabled off"),
                                           QStringLiteral("-ex"), QStringLiteral("info variables"), elf});
        if (g.ok) {
            gdb.Add(g.wallMs);
            gdbPeak.Add(g.peakMiB);
        }
        const Measurement r = RunMeasured({QStringLiteral("readelf"), QStringLiteral("--debug-dump=info"), elf});
        if (r.ok) {
            readelf.Add(r.wallMs);
            readelfPeak.Add(r.peakMiB);
        }
        out << " " << round + 1 << Qt::flush;
    }
    out << "\n\n";

    auto row = [&](const QString &what, const CSeries &ms, const CSeries &peak, const QString &note) {
        out << what.leftJustified(40) << Number(ms.Min()).rightJustified(9) << Number(ms.Median()).rightJustified(9)
            << (peak.IsEmpty() ? QString() : Number(peak.Median(), 1)).rightJustified(11) << "   " << note << "\n";
    };
    out << QString().leftJustified(40) << QStringLiteral("min ms").rightJustified(9)
        << QStringLiteral("med ms").rightJustified(9) << QStringLiteral("peak MiB").rightJustified(11) << "\n";
    row(QStringLiteral("SymReader::DoParse, first parse"), first, parsePeak,
        QStringLiteral("%1 records, %2 enumerations; %3 MiB of fresh memory")
            .arg(records, enumerations, Number(parseFresh.Median(), 1)));
    row(QStringLiteral("SymReader::DoParse, repeated parse"), repeat, CSeries(),
        QStringLiteral("same process, as a reload of a rebuilt firmware"));
    row(QStringLiteral("the record list alone, nothing parsed"), list, CSeries(),
        QStringLiteral("%1 MiB of fresh memory: what QList<VarInfo> of these records costs")
            .arg(Number(listFresh.Median(), 1)));
    row(QStringLiteral("gdb-multiarch -batch \"info variables\""), gdb, gdbPeak, QStringLiteral("whole process"));
    row(QStringLiteral("readelf --debug-dump=info"), readelf, readelfPeak, QStringLiteral("whole process"));

    out << "\nDoParse / reference, medians (below 1.00x: DoParse is faster or smaller)\n";
    auto ratios = [&](const QString &what, const CSeries &mine, const CSeries &gdbSide, const CSeries &readelfSide) {
        out << "  " << what.leftJustified(20) << "vs gdb " << Ratio(mine, gdbSide).rightJustified(7)
            << "    vs readelf " << Ratio(mine, readelfSide).rightJustified(7) << "\n";
    };
    ratios(QStringLiteral("first parse"), first, gdb, readelf);
    ratios(QStringLiteral("repeated parse"), repeat, gdb, readelf);
    ratios(QStringLiteral("peak memory"), parsePeak, gdbPeak, readelfPeak);

    const double parsing = first.Median() - list.Median();
    out << "\nOf the first parse, the record list alone takes " << Number(list.Median()) << " ms ("
        << Number(listFresh.Median(), 1) << " MiB); reading the file and the debug information takes the other "
        << Number(parsing < 0 ? 0 : parsing) << " ms.\n";
    auto verdict = [](const CSeries &mine, const CSeries &other) {
        return !mine.IsEmpty() && !other.IsEmpty() && mine.Median() < other.Median() ? "yes" : "no";
    };
    out << "DoParse faster than gdb: first parse " << verdict(first, gdb) << ", repeated parse " << verdict(repeat, gdb)
        << "; faster than readelf: first parse " << verdict(first, readelf) << ", repeated parse "
        << verdict(repeat, readelf) << "; less memory than gdb: " << verdict(parsePeak, gdbPeak)
        << ", than readelf: " << verdict(parsePeak, readelfPeak) << "\n";
    return first.IsEmpty() ? 1 : 0;
}
