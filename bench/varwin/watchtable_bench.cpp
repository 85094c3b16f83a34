// A watch table of many variables fed by the engine's road against the simulated target
// program (orvane_simtarget over the TCP-client link): the timer thread reads the rows at
// 10 ms, the analysis thread decodes them, and on every 20 ms UI tick the batch reaches the
// table's UpdateValues on the GUI thread. Measured per tick, from one batch to the next: all of
// the GUI thread's work (the time it is awake, and its CPU time: the UI timer, the batch's
// delivery, the update, the painting of the viewport, the header and the scroll bars, the
// backing store's flush), and apart from it the update and the viewport's painting. Every row
// aliases one of the firmware's moving variables (counter, sine, motor position, temperature
// and speed), so the rows change on every tick. The table is shown (offscreen) at 1200 x 800
// pixels, about 25 rows.
//
// Reference, paired A B A B in the same run: the table rebuilt on every tick through its own
// operations (all rows removed, added again by name, then the batch shown), which is what the
// update avoids. The engine's batch rate is printed beside both.
//
// Goal, in every run: the GUI thread's work per tick under 4 ms at the median and at the 99th
// percentile.
//
// Run: build/bin/watchtable_bench [seconds per run, default 2] [rows, default 1000]
//      [rounds, default 3]
#include "guibusy.h"
#include "tablevarview.h"
#include "tableviewdelegate.h"
#include "vardef.h"
#include "varhandle.h"
#include "watchroad.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QStandardItemModel>
#include <QTextStream>

namespace {

constexpr double kGoalMs = 4.0;
constexpr int kWarmUpMs = 300;
constexpr int kRowInterval = 10;

using TimedTable = TimedView<TableVarView>;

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
    CGuiBusyClock::ChooseDispatcher();
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 2;
    const int rows = argc > 2 ? qMax(1, atoi(argv[2])) : 1000;
    const int rounds = argc > 3 ? qMax(1, atoi(argv[3])) : 3;
    QTextStream out(stdout);

    CSimTargetRunner target;
    if (!StartWatchRoad(target, kRowInterval, out))
        return 1;
    const QList<MovingVar> moving = MovingVars(target);
    QStringList names;
    for (int i = 0; i < rows; ++i)
        names << QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0'));

    VarHandle::instance();
    FakeEngineWindow window;
    // As the program's main window, the window hands each batch on and keeps nothing of it.
    window.keepReceived = false;
    window.Install();
    TimedTable table;
    table.resize(1200, 800);
    window.makeVars = [&](QList<VarDef *> &vars) {
        for (int i = 0; i < rows; ++i) {
            const MovingVar &m = moving.at(i * moving.size() / rows);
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
    int cells = 0;
    table.setItemDelegate(new CountingDelegate<TableViewDelegate, TableVarView>(&table, &cells));
    CTickTimer timer(window, table);
    timer.count = &cells;
    // The whole GUI thread per tick, for the run being recorded (after its warm-up).
    CGuiBusyClock clock;
    using Whole = GuiTicks;
    Whole *recording = nullptr;
    QElapsedTimer runClock;
    timer.update = [&](const SampleBatch &batch) {
        double busy = 0;
        double cpu = 0;
        const qint64 at = runClock.elapsed();
        if (clock.Mark(busy, cpu) && recording && at > kWarmUpMs && at <= kWarmUpMs + seconds * 1000) {
            recording->busy.Add(busy);
            recording->cpu.Add(cpu);
        }
        if (rebuild)
            Rebuild(table, names, batch);
        else
            table.UpdateValues(batch);
    };
    if (!window.DoConnect()) {
        out << "cannot connect to the simulated target\n";
        return 1;
    }

    out << QStringLiteral("watch table, %1 rows read at %2 ms, UI tick %3 ms, %4 s per run, %5 rounds of "
                          "update then rebuild; load %6\n")
               .arg(rows)
               .arg(kRowInterval)
               .arg(g_globalParams.uiInterval)
               .arg(seconds)
               .arg(rounds)
               .arg(LoadAverage());
    out.flush();
    Whole productAll, referenceAll;
    TickRun productParts, referenceParts;
    TickStats productRate, referenceRate;
    int runsMet = 0;
    for (int round = 1; round <= rounds; ++round) {
        Whole product, reference;
        TickRun a, b;
        for (const bool useReference : {false, true}) {
            rebuild = useReference;
            recording = useReference ? &reference : &product;
            clock.Reset();
            runClock.start();
            timer.Run(kWarmUpMs, seconds, useReference ? b : a);
            recording = nullptr;
        }
        const bool met = product.busy.Median() < kGoalMs && product.busy.At(0.99) < kGoalMs;
        runsMet += met;
        PrintGuiRound(out, round, QStringLiteral("update, GUI thread per tick"), product, a.batchesPerSecond, met,
                      QStringLiteral("rebuild"), reference);
        productAll.Append(product);
        referenceAll.Append(reference);
        AppendRun(productParts, a);
        AppendRun(referenceParts, b);
        productRate.Add(a.batchesPerSecond);
        referenceRate.Add(b.batchesPerSecond);
    }
    window.DoDisConnect();

    const double ratio = productAll.busy.Median() > 0 ? referenceAll.busy.Median() / productAll.busy.Median() : 0;
    out << QStringLiteral("all runs, GUI thread awake per tick (update):      %1 ms\n").arg(productAll.busy.Text(3));
    out << QStringLiteral("all runs, GUI thread awake per tick (rebuild):     %1 ms\n").arg(referenceAll.busy.Text(3));
    out << QStringLiteral("  ratio rebuild / update (medians):                %1\n").arg(ratio, 0, 'f', 1);
    out << QStringLiteral("all runs, GUI-thread CPU per tick (update):        %1 ms\n").arg(productAll.cpu.Text(3));
    out << QStringLiteral("all runs, GUI-thread CPU per tick (rebuild):       %1 ms\n").arg(referenceAll.cpu.Text(3));
    out << QStringLiteral("  of which UpdateValues (update):                  %1 ms\n").arg(productParts.updateMs.Text(3));
    out << QStringLiteral("  of which painting the viewport (update):         %1 ms\n").arg(productParts.paintMs.Text(3));
    out << QStringLiteral("cells painted per tick (update):                   %1\n").arg(productParts.counts.Text(0));
    out << QStringLiteral("engine batch rate with the update:                 %1 batches/s\n").arg(productRate.Text(1));
    out << QStringLiteral("engine batch rate with the rebuild:                %1 batches/s\n").arg(referenceRate.Text(1));
    out << QStringLiteral("load average at the end:                           %1\n").arg(LoadAverage());
    out << QStringLiteral("goal: the GUI thread's work per tick under %1 ms at the median and at p99, %2 rows, "
                          "in every run: %3 of %4 runs met (%5)\n")
               .arg(kGoalMs)
               .arg(rows)
               .arg(runsMet)
               .arg(rounds)
               .arg(runsMet == rounds ? QStringLiteral("met") : QStringLiteral("missed"));
    return 0;
}
