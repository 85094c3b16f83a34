// Generates a large Cortex-M firmware, compiles it with debug information and compares
// SymReader::DoParse with gdb ("info variables") and readelf ("--debug-dump=info") on the
// same file: wall time and peak memory of each, in one run.
//   symreader_bench [--globals N] [--structs N] [--keep FOLDER]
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

#include <ctime>
#include <vector>

namespace {

struct Measurement
{
    bool ok = false;
    double wallMs = 0;
    double peakMb = 0;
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
    m.peakMb = usage.ru_maxrss / 1024.0;
    return m;
}

// Child mode: parse three times and write "records enumerations first-ms repeat-ms" to a
// file. The first parse pays for mapping fresh memory; the later ones reuse the memory the
// earlier result gave back, as a reload of a rebuilt firmware does.
int ParseOnly(const QString &elf, const QString &resultFile)
{
    qint64 first = 0;
    qint64 repeat = -1;
    int records = 0;
    int enumerations = 0;
    for (int run = 0; run < 3; ++run) {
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
        if (run == 0)
            first = ms;
        else
            repeat = repeat < 0 ? ms : qMin(repeat, ms);
    }
    QFile out(resultFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    out.write(QStringLiteral("%1 %2 %3 %4\n").arg(records).arg(enumerations).arg(first).arg(repeat).toUtf8());
    return 0;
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

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--parse") {
        QCoreApplication app(argc, argv);
        return ParseOnly(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    FirmwareShape shape;
    QString keep;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        bool ok = i + 1 < args.size();
        if (ok && args.at(i) == QLatin1String("--globals"))
            shape.globals = args.at(++i).toInt(&ok);
        else if (ok && args.at(i) == QLatin1String("--structs"))
            shape.structs = args.at(++i).toInt(&ok);
        else if (ok && args.at(i) == QLatin1String("--keep"))
            keep = args.at(++i);
        else
            ok = false;
        if (!ok || shape.globals < 1 || shape.structs < 0) {
            err << "usage: symreader_bench [--globals N] [--structs N] [--keep FOLDER]\n";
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
        << buildTimer.elapsed() / 1000.0 << " s\n\n" << Qt::flush;

    const QString result = QDir(folder).filePath(QStringLiteral("parse.txt"));
    const Measurement parse = RunMeasured({app.applicationFilePath(), QStringLiteral("--parse"), elf, result});
    const Measurement gdb = RunMeasured({QStringLiteral("gdb-multiarch"), QStringLiteral("-nx"), QStringLiteral("-batch"),
                                         QStringLiteral("-iex"), QStringLiteral("set debuginfod enabled off"),
                                         QStringLiteral("-ex"), QStringLiteral("info variables"), elf});
    const Measurement readelf = RunMeasured({QStringLiteral("readelf"), QStringLiteral("--debug-dump=info"), elf});
    QFile resultFile(result);
    const QStringList counts = resultFile.open(QIODevice::ReadOnly)
        ? QString::fromUtf8(resultFile.readAll()).simplified().split(QLatin1Char(' ')) : QStringList();

    const bool counted = parse.ok && counts.size() == 4;
    const double first = counted ? counts.at(2).toDouble() : -1;
    const double repeat = counted ? counts.at(3).toDouble() : -1;
    auto row = [&](const QString &tool, double ms, const QString &peak, const QString &note) {
        out << tool.leftJustified(36) << (ms >= 0 ? QString::number(ms, 'f', 0) : QStringLiteral("failed")).rightJustified(8)
            << peak.rightJustified(14) << "   " << note << "\n";
    };
    auto mib = [](const Measurement &m) { return QString::number(m.peakMb, 'f', 1); };
    out << QStringLiteral("tool").leftJustified(36) << QStringLiteral("ms").rightJustified(8)
        << QStringLiteral("peak RSS MiB").rightJustified(14) << "\n";
    row(QStringLiteral("SymReader::DoParse, first parse"), first, mib(parse),
        counted ? QStringLiteral("%1 records, %2 enumerations").arg(counts.at(0), counts.at(1)) : QString());
    row(QStringLiteral("SymReader::DoParse, repeated parse"), repeat, QString(),
        QStringLiteral("same process, as a reload of a rebuilt firmware"));
    row(QStringLiteral("gdb-multiarch -batch info variables"), gdb.ok ? gdb.wallMs : -1, mib(gdb), QStringLiteral("whole process"));
    row(QStringLiteral("readelf --debug-dump=info"), readelf.ok ? readelf.wallMs : -1, mib(readelf), QStringLiteral("whole process"));
    auto verdict = [&](double ms) { return counted && ms < gdb.wallMs && ms < readelf.wallMs ? "yes" : "no"; };
    out << "\nDoParse faster than both: first parse " << verdict(first) << ", repeated parse " << verdict(repeat)
        << "; smaller peak memory than both: "
        << (parse.ok && parse.peakMb < gdb.peakMb && parse.peakMb < readelf.peakMb ? "yes" : "no") << "\n";
    return parse.ok ? 0 : 1;
}
