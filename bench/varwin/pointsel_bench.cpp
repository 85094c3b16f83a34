// Opening the point chooser ("添加测点") with a large firmware loaded in the code-variable tab,
// the tab shown and painted first as the user has it: the dialog made with a point
// preselected, shown and painted, then closed, as a window's
// "添加测点" opens it, again and again. Paired in the same process, opening for opening (A B A
// B): the same dialog with the code-variable tab empty, what the dialog costs of itself. The
// process's resident memory is taken after every opening with the firmware. Each size runs in
// a fresh process, with a growth table from 2,000 to 100,000 globals.
//
// Goals (every opening): at 20,000 globals the dialog open and painted in under 100 ms; the
// resident memory does not grow with openings: after every later opening within 1 MiB of after
// the second. The first opening's window surface (640 x 614 pixels, 1.5 MiB) is taken from the
// system and given back when the dialog goes; the C library then keeps memory of that size in
// the heap, where the second opening's surface comes from and every later one's again, so that
// the process is larger by it from the second opening on, once. The table shows the memory
// after the first, the second and the last opening.
//   pointsel_bench [--globals N[,N...]] [--openings N] [--keep FOLDER]
// With --keep the firmwares stay in FOLDER, and a later run with the same FOLDER uses them.
#include "fakemainwindow.h"
#include "firmwaregen.h"
#include "frmvarmap.h"
#include "growthrun.h"
#include "pointseldlg.h"
#include "pointseltree.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kGoalGlobals = 20000;
constexpr double kGoalMs = 100;
constexpr double kGrowthMiB = 1;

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

double RssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

// One opening: made with the point preselected, shown, painted, closed and gone.
double Open(QApplication &app, const QString &preName)
{
    QElapsedTimer timer;
    timer.start();
    {
        PointSelDlg dialog;
        dialog.SelectName(preName);
        PaintCounter paints;
        dialog.Tree()->viewport()->installEventFilter(&paints);
        dialog.show();
        while (paints.paints == 0)
            app.processEvents(QEventLoop::AllEvents, 5);
        app.processEvents();
        dialog.close();
    }
    app.processEvents();
    return timer.nsecsElapsed() / 1e6;
}

// Child: the firmware loaded, then openings with it and without it in turn.
int OpenChild(const QString &elf, int openings, const QString &preName, const QString &result)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "pointsel_bench";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    FakeMainWindow host;
    host.Install();
    FrmVarMap loaded;
    FrmVarMap empty;
    loaded.slotMapFileSelected(elf, false, false);
    if (!loaded.LastError().isEmpty())
        return 1;
    // The user has the firmware's tab in front of him when he asks for the chooser.
    loaded.resize(900, 700);
    loaded.show();
    if (!QTest::qWaitForWindowExposed(&loaded))
        return 1;
    app.processEvents();
    QString line;
    for (int i = 0; i < openings; ++i) {
        host.frmVarMap = &loaded;
        const double withFirmware = Open(app, preName);
        const double rss = RssMiB();
        host.frmVarMap = &empty;
        const double without = Open(app, preName);
        line += QStringLiteral("%1 %2 %3\n").arg(withFirmware).arg(without).arg(rss);
    }
    QFile out(result);
    const bool written = out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(line.toUtf8()) > 0
                         && out.flush();
    _exit(written ? 0 : 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 6 && QByteArray(argv[1]) == "--open")
        return OpenChild(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), QString::fromLocal8Bit(argv[4]),
                         QString::fromLocal8Bit(argv[5]));

    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QList<int> sizes{2000, 20000, 50000, 100000};
    int openings = 10;
    QString keep;
    const QStringList args = app.arguments().mid(1);
    bool usage = args.size() % 2 != 0;
    for (int i = 0; !usage && i + 1 < args.size(); i += 2) {
        bool ok = true;
        if (args.at(i) == QLatin1String("--globals")) {
            ok = ParseSizeList(args.at(i + 1), sizes);
        } else if (args.at(i) == QLatin1String("--openings")) {
            openings = args.at(i + 1).toInt(&ok);
            ok = ok && openings > 2;
        } else if (args.at(i) == QLatin1String("--keep")) {
            keep = args.at(i + 1);
        } else {
            ok = false;
        }
        usage = !ok;
    }
    if (usage) {
        std::fprintf(stderr, "usage: pointsel_bench [--globals N[,N...]] [--openings N] [--keep FOLDER]\n");
        return 2;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("arm-none-eabi-gcc")).isEmpty()) {
        std::fprintf(stderr, "arm-none-eabi-gcc is needed to build the firmware\n");
        return 1;
    }
    QTemporaryDir temp;
    const QString root = keep.isEmpty() ? temp.path() : keep;
    const QString result = QDir(root).filePath(QStringLiteral("pointsel.txt"));
    const QString self = app.applicationFilePath();

    out << "point chooser opened, painted and closed with the firmware in the code-variable tab (A) and with the "
           "tab empty (B), "
        << openings << " openings each in turn per size, one process per size\n";
    out << QStringLiteral("%1 %2 %3 %4 %5\n")
               .arg(QStringLiteral("globals"), 8)
               .arg(QStringLiteral("A ms median/max"), 17)
               .arg(QStringLiteral("B ms median/max"), 17)
               .arg(QStringLiteral("A/B"), 6)
               .arg(QStringLiteral("RSS after 1st/2nd/last opening MiB"), 36);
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
        QFile::remove(result);
        const QString preName = QStringLiteral("g%1").arg(globals / 2);
        QFile in(result);
        if (!RunChild({self, QStringLiteral("--open"), elf, QString::number(openings), preName, result}).ok
            || !in.open(QIODevice::ReadOnly) || in.size() == 0) {
            std::fprintf(stderr, "the openings failed at %d globals\n", globals);
            return 1;
        }
        CGrowthSeries with, without;
        std::vector<double> rss;
        for (const QByteArray &line : in.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() != 3)
                continue;
            with.Add(fields.at(0).toDouble());
            without.Add(fields.at(1).toDouble());
            rss.push_back(fields.at(2).toDouble());
        }
        if (rss.size() < 3) {
            std::fprintf(stderr, "the openings failed at %d globals\n", globals);
            return 1;
        }
        const double growth = *std::max_element(rss.cbegin() + 1, rss.cend()) - rss.at(1);
        out << QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg(globals, 8)
                   .arg(with.Text(1), 17)
                   .arg(without.Text(1), 17)
                   .arg(with.Median() / without.Median(), 6, 'f', 1)
                   .arg(QStringLiteral("%1/%2/%3")
                            .arg(rss.front(), 0, 'f', 1)
                            .arg(rss.at(1), 0, 'f', 1)
                            .arg(rss.back(), 0, 'f', 1),
                        36);
        out.flush();
        const bool flat = growth <= kGrowthMiB;
        met = met && flat;
        verdicts << QStringLiteral("%1 globals: memory grew by %2 MiB at most after the second of %3 openings (goal "
                                   "within %4 MiB) %5")
                        .arg(globals)
                        .arg(growth, 0, 'f', 1)
                        .arg(openings)
                        .arg(kGrowthMiB)
                        .arg(flat ? QStringLiteral("met") : QStringLiteral("NOT met"));
        if (globals == kGoalGlobals) {
            const bool fast = with.Max() < kGoalMs;
            met = met && fast;
            verdicts << QStringLiteral("%1 globals: opening %2 ms at most (goal under %3 ms) %4")
                            .arg(globals)
                            .arg(with.Max(), 0, 'f', 1)
                            .arg(kGoalMs)
                            .arg(fast ? QStringLiteral("met") : QStringLiteral("NOT met"));
        }
    }
    for (const QString &verdict : qAsConst(verdicts))
        out << verdict << '\n';
    out << "load average at the end: " << MachineLoadText() << "\n";
    out << "verdict: " << (met ? "goals met" : "goals missed") << '\n';
    return 0;
}
