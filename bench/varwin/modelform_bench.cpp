// Loading a large firmware as the user does: the model file chosen in the code-variable tab
// (FrmVarMap shown, a value window watching twenty of its variables), the file read, the tree
// filled and painted, the engine reloaded (the value window picks its records) and the value
// window's addresses refreshed; beside it the reader's parse of the same file alone
// (SymReader::DoParse). Each is a fresh process, started and measured whole (peak memory from
// the kernel), so first use counts; the two run in turn, round after round (A B A B). The load's
// process then loads the same file a second time, and its resident memory after each load is
// shown. A growth table covers firmwares of 2,000 to 100,000 globals.
//
// Goals (every round): at 20,000 globals the load under 500 ms with a peak under 200 MiB, at
// 100,000 globals under 2,000 ms and 600 MiB; the load adds under 30% to the parse; the second
// load takes no more memory than the first.
//   modelform_bench [--globals N[,N...]] [--rounds N] [--keep FOLDER]
// With --keep the firmwares stay in FOLDER, and a later run with the same FOLDER uses them.
#include "fakemainwindow.h"
#include "firmwaregen.h"
#include "frmvarmap.h"
#include "frmvarview.h"
#include "growthrun.h"
#include "ivarsource.h"
#include "rttvarrow.h"
#include "symreader.h"
#include "treevarmap.h"
#include "vardef.h"
#include "varhandle.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTextStream>

#include <unistd.h>

#include <cstdio>

namespace {

constexpr double kAddedGoal = 0.30;
constexpr int kWatched = 20;

struct SizeGoal
{
    int globals;
    double ms;
    double peakMiB;
};
const SizeGoal kSizeGoals[] = {{20000, 500, 200}, {100000, 2000, 600}};

// The main window as far as a load needs it: the model-file tab's variables go to the engine as
// a source, and the value windows pick the records they watch.
class BenchHost : public FakeMainWindow
{
public:
    QSharedPointer<IVarSource> ModelVarSource() override
    {
        return frmVarMap ? frmVarMap->VarSource() : QSharedPointer<IVarSource>();
    }
    void CollectPollVars(QList<VarDef *> &allVars, QList<VarDef *> &watched) override
    {
        for (FrmVarView *view : qAsConst(viewForms))
            view->CollectReadVars(allVars, watched);
    }
    void ReloadValueWindows() override
    {
        for (FrmVarView *view : qAsConst(viewForms))
            view->RefreshAddresses();
    }
};

// Counts the paint events of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

qint64 StatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool WriteResult(const QString &path, const QString &line)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(line.toUtf8()) > 0;
}

// Child: the reader's parse alone, timed inside the process.
int ParseChild(const QString &elf, const QString &result)
{
    QElapsedTimer timer;
    timer.start();
    SymReader reader;
    auto *vars = new VarInfoList;
    if (!reader.DoParse(elf, *vars, nullptr))
        return 1;
    const double ms = timer.nsecsElapsed() / 1e6;
    const bool written = WriteResult(result, QStringLiteral("%1 %2\n").arg(ms).arg(vars->size()));
    // The program keeps what it read: the process ends without taking it apart.
    _exit(written ? 0 : 1);
}

// Times one load from the file chosen to the tab painted with the engine reloaded.
double TimedLoad(QApplication &app, FrmVarMap &form, PaintCounter &paints, const QString &elf)
{
    QElapsedTimer timer;
    timer.start();
    const int before = paints.paints;
    form.slotMapFileSelected(elf, false, true);
    while (paints.paints == before)
        app.processEvents(QEventLoop::AllEvents, 5);
    app.processEvents();
    return timer.nsecsElapsed() / 1e6;
}

// Child: the user's load, twice, with the resident memory after each.
int LoadChild(const QString &elf, const QString &result)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "modelform_bench";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    VarHandle::instance();
    BenchHost host;
    host.Install();
    FrmVarMap form;
    host.frmVarMap = &form;
    // A project's value window watches some of the firmware's globals.
    FrmVarView view;
    for (int i = 0; i < kWatched; ++i) {
        RttVarRow row;
        row.name = QStringLiteral("g%1").arg(i * 7);
        view.AddVar(row);
    }
    host.viewForms << &view;
    form.resize(900, 700);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    app.processEvents();
    PaintCounter paints;
    form.Tree()->viewport()->installEventFilter(&paints);

    const double ms = TimedLoad(app, form, paints, elf);
    if (!form.LastError().isEmpty())
        return 1;
    const qint64 rssFirst = StatusKiB("VmRSS:");
    const int tops = form.Tree()->model()->rowCount();
    int watched = 0;
    for (const VarDef *var : VarHandle::instance()->GetViewVars())
        watched += var->name.startsWith(QLatin1Char('g'));
    TimedLoad(app, form, paints, elf);
    const qint64 rssSecond = StatusKiB("VmRSS:");
    const bool written = WriteResult(result, QStringLiteral("%1 %2 %3 %4 %5\n")
                                                 .arg(ms)
                                                 .arg(rssFirst)
                                                 .arg(rssSecond)
                                                 .arg(tops)
                                                 .arg(watched));
    _exit(written ? 0 : 1);
}

// A child of this program in that mode; its result file's fields, "" when it failed.
QStringList RunMode(const QString &self, const QString &mode, const QString &elf, const QString &result,
                    double &peakMiB)
{
    QFile::remove(result);
    const ChildRun run = RunChild({self, mode, elf, result});
    peakMiB = run.peakMiB;
    QFile in(result);
    if (!run.ok || !in.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(in.readAll()).simplified().split(QLatin1Char(' '));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--parse")
        return ParseChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 4 && QByteArray(argv[1]) == "--load")
        return LoadChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QList<int> sizes{2000, 20000, 50000, 100000};
    int rounds = 3;
    QString keep;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i + 1 < args.size(); i += 2) {
        bool ok = true;
        if (args.at(i) == QLatin1String("--globals")) {
            ok = ParseSizeList(args.at(i + 1), sizes);
        } else if (args.at(i) == QLatin1String("--rounds")) {
            rounds = args.at(i + 1).toInt(&ok);
            ok = ok && rounds > 0;
        } else if (args.at(i) == QLatin1String("--keep")) {
            keep = args.at(i + 1);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "usage: modelform_bench [--globals N[,N...]] [--rounds N] [--keep FOLDER]\n");
            return 2;
        }
    }
    if (args.size() % 2 != 0) {
        std::fprintf(stderr, "usage: modelform_bench [--globals N[,N...]] [--rounds N] [--keep FOLDER]\n");
        return 2;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("arm-none-eabi-gcc")).isEmpty()) {
        std::fprintf(stderr, "arm-none-eabi-gcc is needed to build the firmware\n");
        return 1;
    }
    QTemporaryDir temp;
    const QString root = keep.isEmpty() ? temp.path() : keep;
    const QString self = app.applicationFilePath();
    const QString result = QDir(root).filePath(QStringLiteral("result.txt"));

    out << "model-file load on the user's road (B) against the reader's parse alone (A), whole processes, "
        << rounds << " rounds A B A B per size; figures median/max\n";
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
               .arg(QStringLiteral("globals"), 8)
               .arg(QStringLiteral("records"), 8)
               .arg(QStringLiteral("top rows"), 9)
               .arg(QStringLiteral("A parse ms"), 13)
               .arg(QStringLiteral("B load ms"), 13)
               .arg(QStringLiteral("B/A"), 11)
               .arg(QStringLiteral("B peak MiB"), 12)
               .arg(QStringLiteral("A peak MiB"), 12)
               .arg(QStringLiteral("RSS 1st/2nd load MiB"), 22);
    out.flush();
    bool met = true;
    QStringList verdicts;
    for (const int globals : qAsConst(sizes)) {
        FirmwareShape shape;
        shape.globals = globals;
        QString error;
        const QString elf = CFirmwareGenerator::Prepare(root, shape, &error);
        if (elf.isEmpty()) {
            std::fprintf(stderr, "cannot build the firmware: %s\n", qPrintable(error));
            return 1;
        }
        CGrowthSeries parse, load, ratio, loadPeak, parsePeak, rssFirst, rssSecond;
        QString records, tops;
        int failures = 0;
        bool secondLight = true;
        for (int round = 0; round < rounds; ++round) {
            double parsePeakMiB = 0;
            double loadPeakMiB = 0;
            const QStringList a = RunMode(self, QStringLiteral("--parse"), elf, result, parsePeakMiB);
            const QStringList b = RunMode(self, QStringLiteral("--load"), elf, result, loadPeakMiB);
            if (a.size() < 2 || b.size() < 5) {
                ++failures;
                continue;
            }
            parse.Add(a.at(0).toDouble());
            load.Add(b.at(0).toDouble());
            ratio.Add(b.at(0).toDouble() / a.at(0).toDouble());
            parsePeak.Add(parsePeakMiB);
            loadPeak.Add(loadPeakMiB);
            rssFirst.Add(b.at(1).toDouble() / 1024);
            rssSecond.Add(b.at(2).toDouble() / 1024);
            secondLight = secondLight && b.at(2).toDouble() <= b.at(1).toDouble();
            records = a.at(1);
            tops = b.at(3);
        }
        if (failures == rounds) {
            std::fprintf(stderr, "every round failed at %d globals\n", globals);
            return 1;
        }
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
                   .arg(globals, 8)
                   .arg(records, 8)
                   .arg(tops, 9)
                   .arg(parse.Text(), 13)
                   .arg(load.Text(), 13)
                   .arg(ratio.Text(2), 11)
                   .arg(loadPeak.Text(), 12)
                   .arg(parsePeak.Text(), 12)
                   .arg(rssFirst.Text() + QLatin1Char('/') + rssSecond.Text(), 22);
        out.flush();
        const bool added = ratio.Max() < 1.0 + kAddedGoal;
        met = met && added && secondLight && failures == 0;
        verdicts << QStringLiteral("%1 globals: the load adds %2% to the parse at most (goal under %3%) %4; "
                                   "second load no heavier than the first %5%6")
                        .arg(globals)
                        .arg(100 * (ratio.Max() - 1), 0, 'f', 0)
                        .arg(100 * kAddedGoal, 0, 'f', 0)
                        .arg(added ? QStringLiteral("met") : QStringLiteral("NOT met"))
                        .arg(secondLight ? QStringLiteral("met") : QStringLiteral("NOT met"))
                        .arg(failures ? QStringLiteral(" (%1 rounds failed)").arg(failures) : QString());
        for (const SizeGoal &goal : kSizeGoals) {
            if (goal.globals != globals)
                continue;
            const bool fast = load.Max() < goal.ms;
            const bool light = loadPeak.Max() < goal.peakMiB;
            met = met && fast && light;
            verdicts << QStringLiteral("%1 globals: load %2 ms at most (goal under %3) %4; peak %5 MiB at most "
                                       "(goal under %6) %7")
                            .arg(globals)
                            .arg(load.Max(), 0, 'f', 0)
                            .arg(goal.ms)
                            .arg(fast ? QStringLiteral("met") : QStringLiteral("NOT met"))
                            .arg(loadPeak.Max(), 0, 'f', 0)
                            .arg(goal.peakMiB)
                            .arg(light ? QStringLiteral("met") : QStringLiteral("NOT met"));
        }
    }
    for (const QString &verdict : qAsConst(verdicts))
        out << verdict << '\n';
    out << "load average at the end: " << MachineLoadText() << "\n";
    out << "verdict: " << (met ? "goals met" : "goals missed") << '\n';
    return 0;
}
