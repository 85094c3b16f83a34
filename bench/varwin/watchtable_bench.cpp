// A watch table of many variables fed by the engine's road against the simulated target
// program (orvane_simtarget over the TCP-client link): the timer thread reads the rows at
// 10 ms, the analysis thread decodes them, and on every 20 ms UI tick the batch reaches the
// table's UpdateValues on the GUI thread. Measured per tick on the GUI thread: the time spent
// in the table's update plus the time its viewport takes to paint what changed before the next
// batch. Every row aliases one of the firmware's moving variables (counter, sine, motor
// position, temperature and speed), so the rows change on every tick. The table is shown
// (offscreen) at 1200 x 800 pixels, about 25 rows.
//
// Reference, paired A B A B in the same run: the table rebuilt on every tick through its own
// operations (all rows removed, added again by name, then the batch shown), which is what the
// update avoids. The engine's batch rate is printed beside both.
//
// Run: build/bin/watchtable_bench [seconds per run, default 2] [rows, default 1000]
//      [rounds, default 3]
#include "fakeenginewindow.h"
#include "globalparams.h"
#include "linktype.h"
#include "simtargetrunner.h"
#include "tablevarview.h"
#include "tickstats.h"
#include "vardef.h"
#include "varhandle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QStandardItemModel>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double kGoalMs = 4.0;
constexpr int kWarmUpMs = 300;
constexpr int kRowInterval = 10;

using Stats = TickStats;
using TimedTable = TimedView<TableVarView>;

// One run's figures.
struct Run
{
    Stats tickMs;
    Stats updateMs;
    Stats paintMs;
    Stats cellsChanged;
    double batchesPerSecond = 0;
};

// Rebuilds the table from the engine's records, then shows the batch: the reference.
void Rebuild(TableVarView &table, const QStringList &names, const SampleBatch &batch)
{
    table.ClearRows();
    VarHandle *engine = VarHandle::instance();
    for (const QString &name : names) {
        const VarDef *var = engine->FindVar(name);
        if (var)
            table.AddVar(name, var->desc, var->addr, var->ShowTypeText(),
                         QString::number(kRowInterval), var->unit, var->Formula(), QString());
    }
    table.UpdateValues(batch);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 2;
    const int rows = argc > 2 ? qMax(1, atoi(argv[2])) : 1000;
    const int rounds = argc > 3 ? qMax(1, atoi(argv[3])) : 3;
    QTextStream out(stdout);

    CSimTargetRunner target;
    QString error;
    if (!target.Start({QStringLiteral("--listen"), QStringLiteral("0")}, error)) {
        out << "cannot start the simulated target: " << error << '\n';
        return 1;
    }
    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.remotePort = QString::number(target.Port());
    g_globalParams.uiInterval = 20;
    g_globalParams.sampleInterval = kRowInterval;

    // The moving variables in address order, so the rows that alias them read as few blocks.
    struct Moving
    {
        QString name;
        quint32 size;
        QString type;
    };
    QList<Moving> moving{{QStringLiteral("g_counter"), 4, QStringLiteral("uint32_t")},
                         {QStringLiteral("g_sine"), 4, QStringLiteral("float")},
                         {QStringLiteral("g_motor.position"), 4, QStringLiteral("int32_t")},
                         {QStringLiteral("g_motor.temperature"), 4, QStringLiteral("float")},
                         {QStringLiteral("g_motor.speed"), 2, QStringLiteral("int16_t")}};
    std::sort(moving.begin(), moving.end(), [&target](const Moving &a, const Moving &b) {
        return target.Address(a.name) < target.Address(b.name);
    });
    QStringList names;
    for (int i = 0; i < rows; ++i)
        names << QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0'));

    VarHandle::instance();
    FakeEngineWindow window;
    window.Install();
    TimedTable table;
    table.resize(1200, 800);
    window.makeVars = [&](QList<VarDef *> &vars) {
        for (int i = 0; i < rows; ++i) {
            const Moving &m = moving.at(i * moving.size() / rows);
            vars << MakeVar(names.at(i), target.Address(m.name), m.size, m.type);
        }
    };
    window.collect = [&table](QList<VarDef *> &all, QList<VarDef *> &watched) {
        table.CollectReadVars(all, watched);
    };
    VarHandle::instance()->ReloadVars();
    if (table.AddVars(names) != rows) {
        out << "the table did not take every row\n";
        return 1;
    }
    table.show();

    bool rebuild = false;
    bool recording = false;
    Run *run = nullptr;
    QElapsedTimer tick;
    bool tickOpen = false;
    double updateMs = 0;
    int cells = 0;
    QObject::connect(table.Model(), &QAbstractItemModel::dataChanged, [&cells] { ++cells; });
    const auto closeTick = [&] {
        if (tickOpen && recording && run) {
            run->tickMs.Add(updateMs + table.paintNs / 1e6);
            run->updateMs.Add(updateMs);
            run->paintMs.Add(table.paintNs / 1e6);
            run->cellsChanged.Add(cells);
        }
        tickOpen = false;
    };
    int batches = 0;
    window.onBatch = [&](const SampleBatch &batch) {
        closeTick();
        ++batches;
        table.paintNs = 0;
        cells = 0;
        tick.start();
        if (rebuild)
            Rebuild(table, names, batch);
        else
            table.UpdateValues(batch);
        updateMs = tick.nsecsElapsed() / 1e6;
        tickOpen = true;
    };

    if (!window.DoConnect()) {
        out << "cannot connect to the simulated target\n";
        return 1;
    }
    const auto runFor = [&](bool useRebuild, Run &result) {
        rebuild = useRebuild;
        run = &result;
        QEventLoop loop;
        recording = false;
        QTimer::singleShot(kWarmUpMs, &loop, [&] {
            recording = true;
            batches = 0;
        });
        QTimer::singleShot(kWarmUpMs + seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        closeTick();
        result.batchesPerSecond = batches / double(seconds);
        recording = false;
        run = nullptr;
        window.ClearReceived();
    };

    out << QStringLiteral("watch table, %1 rows read at %2 ms, UI tick %3 ms, %4 s per run, %5 rounds\n")
               .arg(rows)
               .arg(kRowInterval)
               .arg(g_globalParams.uiInterval)
               .arg(seconds)
               .arg(rounds);
    out.flush();
    Stats update;
    Stats reference;
    Stats updateRate;
    Stats referenceRate;
    Stats updateCells;
    Stats updateOnly;
    Stats paintOnly;
    for (int round = 1; round <= rounds; ++round) {
        Run a;
        Run b;
        runFor(false, a);
        runFor(true, b);
        for (double v : qAsConst(a.tickMs.values))
            update.Add(v);
        for (double v : qAsConst(b.tickMs.values))
            reference.Add(v);
        for (double v : qAsConst(a.cellsChanged.values))
            updateCells.Add(v);
        for (double v : qAsConst(a.updateMs.values))
            updateOnly.Add(v);
        for (double v : qAsConst(a.paintMs.values))
            paintOnly.Add(v);
        updateRate.Add(a.batchesPerSecond);
        referenceRate.Add(b.batchesPerSecond);
        out << QStringLiteral("round %1: update %2 ms median, %3 ms p99 (%4 ticks, %5 batches/s); "
                              "rebuild %6 ms median, %7 ms p99 (%8 ticks, %9 batches/s)\n")
                   .arg(round)
                   .arg(a.tickMs.Median(), 0, 'f', 3)
                   .arg(a.tickMs.At(0.99), 0, 'f', 3)
                   .arg(a.tickMs.values.size())
                   .arg(a.batchesPerSecond, 0, 'f', 1)
                   .arg(b.tickMs.Median(), 0, 'f', 3)
                   .arg(b.tickMs.At(0.99), 0, 'f', 3)
                   .arg(b.tickMs.values.size())
                   .arg(b.batchesPerSecond, 0, 'f', 1);
        out.flush();
    }
    window.onBatch = nullptr;
    window.DoDisConnect();

    const double ratio = update.Median() > 0 ? reference.Median() / update.Median() : 0;
    out << QStringLiteral("GUI time per tick, changed cells only (product): %1 ms\n").arg(update.Text(3));
    out << QStringLiteral("  of which UpdateValues:                         %1 ms\n").arg(updateOnly.Text(3));
    out << QStringLiteral("  of which painting the viewport:                %1 ms\n").arg(paintOnly.Text(3));
    out << QStringLiteral("GUI time per tick, rebuilt table (reference):    %1 ms\n").arg(reference.Text(3));
    out << QStringLiteral("  ratio reference / product (medians):           %1\n").arg(ratio, 0, 'f', 1);
    out << QStringLiteral("visible cells changed per tick (product):        %1\n").arg(updateCells.Text(0));
    out << QStringLiteral("engine batch rate with the product:              %1 batches/s\n").arg(updateRate.Text(1));
    out << QStringLiteral("engine batch rate with the reference:            %1 batches/s\n").arg(referenceRate.Text(1));
    const bool met = update.Median() < kGoalMs && update.At(0.99) < kGoalMs;
    out << QStringLiteral("goal: under %1 ms per tick at %2 rows (median and p99): %3\n")
               .arg(kGoalMs)
               .arg(rows)
               .arg(met ? QStringLiteral("met") : QStringLiteral("missed"));
    return 0;
}
