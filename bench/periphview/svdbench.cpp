// Generates a CMSIS-SVD file of 200 peripherals with 100 registers of 8 fields each (160,000
// fields) and measures the first load as a user meets it: a fresh process loads the file once
// with SDevice::LoadSvd. Beside it, each in a fresh process of its own, the same file read by
// a streaming XML parse (QXmlStreamReader, every token) and parsed into a DOM tree
// (QDomDocument, which LoadSvd builds first). The three run in turn, round after round
// (A B C A B C ...); each prints the time of its one load, and the parent takes the peak
// memory of the whole process. The table shows min, median and max, the ratios and the goal
// (first load under 500 ms).
//   periphview_bench [rounds, default 5] [--quick]   (--quick: a file of 10 peripherals, for a
//                                                    smoke test, whose figures say nothing)
#include "sdevice.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QXmlStreamReader>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The file's size; --quick makes it small.
int g_peripherals = 200;
// Registers lie 4 bytes apart from offset 0, so the hundredth sits at 0x18c, inside the 0x400
// address block and well short of the next peripheral, 0x1000 further on.
constexpr int kRegisters = 100;
// Eight fields of 4 bits fill a 32-bit register exactly (F7 is bits 31 to 28); a ninth would run
// past its end.
constexpr int kFields = 8;

// The size comes from g_peripherals, so that must be set before the call. False means the file
// could not be opened or a write to it failed.
bool WriteSvd(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<device schemaVersion=\"1.3\">\n"
           "  <vendor>Bench</vendor>\n  <name>BENCH1</name>\n  <version>1.0</version>\n"
           "  <description>Generated device</description>\n"
           "  <addressUnitBits>8</addressUnitBits>\n  <width>32</width>\n"
           "  <size>0x20</size>\n  <access>read-write</access>\n"
           "  <resetValue>0x00000000</resetValue>\n  <resetMask>0xFFFFFFFF</resetMask>\n"
           "  <peripherals>\n";
    for (int p = 0; p < g_peripherals; ++p) {
        // Base addresses step by 0x1000: peripheral 199 starts at 0x400c7000. The group is p % 10,
        // so 200 peripherals share ten groups of twenty.
        out << "    <peripheral>\n      <name>PERIPH" << p << "</name>\n"
            << "      <description>Peripheral number " << p << "</description>\n"
            << "      <groupName>GROUP" << p % 10 << "</groupName>\n"
            << "      <baseAddress>0x" << QString::number(0x40000000u + uint(p) * 0x1000u, 16) << "</baseAddress>\n"
            << "      <addressBlock><offset>0x0</offset><size>0x400</size><usage>registers</usage></addressBlock>\n"
            << "      <interrupt><name>PERIPH" << p << "_IRQ</name><value>" << p << "</value></interrupt>\n"
            << "      <registers>\n";
        for (int r = 0; r < kRegisters; ++r) {
            out << "        <register>\n          <name>REG" << r << "</name>\n"
                << "          <description>Register " << r << " of peripheral " << p << "</description>\n"
                << "          <addressOffset>0x" << QString::number(r * 4, 16) << "</addressOffset>\n"
                << "          <size>32</size>\n          <access>read-write</access>\n"
                << "          <resetValue>0x00000000</resetValue>\n"
                << "          <fields>\n";
            // Field f covers bits f * 4 to f * 4 + 3, and the notation rotates with f % 3: F0 is
            // written as [3:0], F1 as offset 4 with width 4, F2 as lsb 8 and msb 11, and F3 is a
            // bit range again.
            for (int f = 0; f < kFields; ++f) {
                out << "            <field>\n              <name>F" << f << "</name>\n"
                    << "              <description>Field " << f << " of register " << r << "</description>\n";
                // The three notations of a bit position all occur in shipped files.
                if (f % 3 == 0)
                    out << "              <bitRange>[" << f * 4 + 3 << ":" << f * 4 << "]</bitRange>\n";
                else if (f % 3 == 1)
                    out << "              <bitOffset>" << f * 4 << "</bitOffset>\n              <bitWidth>4</bitWidth>\n";
                else
                    out << "              <lsb>" << f * 4 << "</lsb>\n              <msb>" << f * 4 + 3 << "</msb>\n";
                out << "              <access>read-write</access>\n";
                // One field in eight carries enumerated values, which makes 20,000 such lists in
                // the full file.
                if (f == 0) {
                    out << "              <enumeratedValues>\n"
                           "                <enumeratedValue><name>OFF</name><description>Off</description><value>0</value></enumeratedValue>\n"
                           "                <enumeratedValue><name>ON</name><description>On</description><value>1</value></enumeratedValue>\n"
                           "              </enumeratedValues>\n";
                }
                out << "            </field>\n";
            }
            out << "          </fields>\n        </register>\n";
        }
        out << "      </registers>\n    </peripheral>\n";
    }
    out << "  </peripherals>\n</device>\n";
    // The stream holds text in its own buffer; without the flush, an error in writing the last
    // part would come after the check below.
    out.flush();
    return file.error() == QFile::NoError;
}

// Child modes: one load of the file, its time in ms on standard output.
int LoadOnce(const QString &mode, const QString &path)
{
    // Started before the file is opened, so each mode's time includes opening and reading it.
    QElapsedTimer timer;
    timer.start();
    // Each mode counts something different (registers, start elements, children of the root), so
    // the counts cannot be compared between modes. The parent only needs the number to be there.
    long items = 0;
    if (mode == QLatin1String("--load")) {
        auto *device = new SDevice; // kept, as the program keeps it
        QString error;
        if (!device->LoadSvd(path, &error))
            return 1;
        for (const SPeripheral *p : device->peripherals)
            items += p->registers.size();
    } else if (mode == QLatin1String("--stream")) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        QXmlStreamReader reader(&file);
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement)
                ++items;
        }
        // The loop also ends at a parse error, since atEnd() is then true; this check tells a
        // broken file from one read to its end.
        if (reader.hasError())
            return 1;
    } else if (mode == QLatin1String("--dom")) {
        QFile file(path);
        // On the heap and not deleted, so that freeing the tree enters neither the load time nor
        // the process time.
        auto *doc = new QDomDocument;
        if (!file.open(QIODevice::ReadOnly) || !doc->setContent(&file))
            return 1;
        items = doc->documentElement().childNodes().count();
    } else {
        return 2;
    }
    std::printf("%.3f %ld\n", double(timer.nsecsElapsed()) / 1e6, items);
    // _exit does not flush stdio, and output to a pipe is buffered, so without this the parent
    // would receive nothing.
    std::fflush(stdout);
    _exit(0);
}

// ok stays false on every early return of RunChild, and loadMs is set only when ok is true; the
// figures of a run that is not ok must not be used.
struct Run
{
    bool ok = false;
    double loadMs = 0;
    double wallMs = 0;
    double peakMiB = 0;
};

// Runs this program in a child mode; the child prints its load time, the kernel reports the
// whole process's peak memory.
Run RunChild(const QString &self, const QString &mode, const QString &path)
{
    // Converted before the fork, so the child has nothing to allocate between fork and exec.
    const QByteArray a0 = self.toLocal8Bit(), a1 = mode.toLocal8Bit(), a2 = path.toLocal8Bit();
    int pipeFds[2];
    Run run;
    if (pipe(pipeFds) != 0)
        return run;
    // Covers fork, exec, program start, the load and the exit, so wallMs exceeds the child's own
    // loadMs.
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        execl(a0.constData(), a0.constData(), a1.constData(), a2.constData(), static_cast<char *>(nullptr));
        // Reached only if exec fails. _exit keeps the child from flushing its copy of the parent's
        // unwritten output, which would then appear twice.
        _exit(127);
    }
    // The parent must give up its write end, or the read loop below would never see the end of the
    // data.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return run;
    }
    QByteArray text;
    char buffer[256];
    ssize_t n = 0;
    // Reads until the child's end of the pipe closes, before waiting for it, so a child with much
    // output cannot block on a full pipe while the parent waits.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, int(n));
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child; RUSAGE_CHILDREN would give the largest peak among
    // all children so far and hide the differences between modes.
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallMs = double(timer.nsecsElapsed()) / 1e6;
    // Linux reports ru_maxrss in KiB, so 524288 becomes 512 MiB.
    run.peakMiB = usage.ru_maxrss / 1024.0;
    // simplified() drops the line end, so "123.456 20000\n" yields exactly two parts; any other
    // number of parts marks the run as failed.
    const QList<QByteArray> parts = text.simplified().split(' ');
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && parts.size() == 2;
    if (run.ok)
        run.loadMs = parts.at(0).toDouble();
    return run;
}

// An empty series answers 0 throughout, so the table and the ratios can be printed even when every
// run of a mode failed.
class Series
{
public:
    void Add(double v) { m_values.push_back(v); }
    bool IsEmpty() const { return m_values.empty(); }
    double Min() const { return m_values.empty() ? 0 : *std::min_element(m_values.cbegin(), m_values.cend()); }
    double Max() const { return m_values.empty() ? 0 : *std::max_element(m_values.cbegin(), m_values.cend()); }
    double Median() const
    {
        if (m_values.empty())
            return 0;
        // Sorts a copy, as the method is const. An even count averages the middle two: 10, 20, 30,
        // 40 gives 25.
        std::vector<double> v = m_values;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }

private:
    std::vector<double> m_values;
};

} // namespace

int main(int argc, char **argv)
{
    // Handled before QCoreApplication exists, so a child's time and memory do not include it.
    // LoadOnce returns only on failure; a successful load ends the process itself.
    if (argc == 3 && (qstrcmp(argv[1], "--load") == 0 || qstrcmp(argv[1], "--stream") == 0
                      || qstrcmp(argv[1], "--dom") == 0))
        return LoadOnce(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Removing the flag wherever it stands leaves the round count, if given, as the first
    // argument.
    const bool quick = args.removeAll(QStringLiteral("--quick")) > 0;
    if (quick)
        g_peripherals = 10;
    // Text that is not a number converts to 0 and so gives one round.
    const int rounds = !args.isEmpty() ? qMax(1, args.first().toInt()) : 5;
    // Deletes the folder and the generated file when main returns; RunChild waits for each child
    // it starts, so none still needs the file then.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("bench.svd"));
    if (!WriteSvd(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("file: %d peripherals, %d registers, %d fields, %.1f MiB\n", g_peripherals, g_peripherals * kRegisters,
                g_peripherals * kRegisters * kFields, double(QFile(path).size()) / (1024.0 * 1024.0));
    // execl does not search PATH, so the full path of the program is needed.
    const QString self = app.applicationFilePath();
    // The index into modes, labels and the three series is the same throughout; the ratios and the
    // goal below rely on 0 being LoadSvd, 1 the stream and 2 the DOM.
    const char *modes[3] = {"--load", "--stream", "--dom"};
    const char *labels[3] = {"SDevice::LoadSvd, first load", "QXmlStreamReader, every token", "QDomDocument::setContent"};
    Series load[3], wall[3], peak[3];
    int failures = 0;
    std::printf("%d rounds of LoadSvd, stream, DOM, each in a fresh process:", rounds);
    for (int round = 0; round < rounds; ++round) {
        for (int m = 0; m < 3; ++m) {
            const Run run = RunChild(self, QString::fromLatin1(modes[m]), path);
            if (!run.ok) {
                // A failed run is left out of all three series, which keeps them equally long for
                // a mode, though perhaps shorter than the number of rounds.
                ++failures;
                continue;
            }
            load[m].Add(run.loadMs);
            wall[m].Add(run.wallMs);
            peak[m].Add(run.peakMiB);
        }
        std::printf(" %d", round + 1);
        std::fflush(stdout);
    }
    std::printf("\n\n%-32s %28s %28s %10s\n", "", "load ms (min/med/max)", "whole process ms (min/med/max)", "peak MiB");
    for (int m = 0; m < 3; ++m)
        std::printf("%-32s %8.0f %8.0f %8.0f    %8.0f %8.0f %8.0f %10.1f\n", labels[m], load[m].Min(), load[m].Median(),
                    load[m].Max(), wall[m].Min(), wall[m].Median(), wall[m].Max(), peak[m].Median());
    if (failures)
        std::printf("%d runs failed and are left out\n", failures);
    std::printf("\nratios of the median load times\n");
    // With no stream time to divide by, the ratio is printed as 0.00x.
    std::printf("  LoadSvd / QXmlStreamReader: %.2fx\n", load[1].Median() > 0 ? load[0].Median() / load[1].Median() : 0.0);
    std::printf("  LoadSvd / QDomDocument:     %.2fx\n", load[2].Median() > 0 ? load[0].Median() / load[2].Median() : 0.0);
    // Judged by the slowest run, not the median: loads of 480, 490 and 501 ms miss the goal.
    const bool met = !load[0].IsEmpty() && load[0].Max() < 500;
    std::printf("goal: first load under 500 ms: %s (median %.0f ms, max %.0f ms)\n",
                quick ? "no verdict, a quick run" : met ? "met in every round" : "missed", load[0].Median(), load[0].Max());
    // The exit code tells whether any LoadSvd run gave a time; a missed goal still returns 0.
    return load[0].IsEmpty() ? 1 : 0;
}
