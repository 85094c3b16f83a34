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
    timer.update = [&](const SampleBatch &batch) {
        if (rebuild)
            Rebuild(table, names, batch);
        else
            table.UpdateValues(batch);
    };
    if (!window.DoConnect()) {
        out << "cannot connect to the simulated target\n";
        return 1;
    }

    out << QStringLiteral("watch table, %1 rows read at %2 ms, UI tick %3 ms, %4 s per run, %5 rounds\n")
               .arg(rows)
               .arg(kRowInterval)
               .arg(g_globalParams.uiInterval)
               .arg(seconds)
               .arg(rounds);
    out.flush();
    PairedTicks all;
    RunPairedRounds(timer, rounds, kWarmUpMs, seconds, rebuild, QStringLiteral("update"),
                    QStringLiteral("rebuild"), out, all);
    window.DoDisConnect();

    const TickStats &update = all.product.tickMs;
    const TickStats &reference = all.reference.tickMs;
    const double ratio = update.Median() > 0 ? reference.Median() / update.Median() : 0;
    out << QStringLiteral("GUI time per tick, changed cells only (product): %1 ms\n").arg(update.Text(3));
    out << QStringLiteral("  of which UpdateValues:                         %1 ms\n").arg(all.product.updateMs.Text(3));
    out << QStringLiteral("  of which painting the viewport:                %1 ms\n").arg(all.product.paintMs.Text(3));
    out << QStringLiteral("GUI time per tick, rebuilt table (reference):    %1 ms\n").arg(reference.Text(3));
    out << QStringLiteral("  ratio reference / product (medians):           %1\n").arg(ratio, 0, 'f', 1);
    out << QStringLiteral("cells painted per tick (product):                %1\n").arg(all.product.counts.Text(0));
    out << QStringLiteral("engine batch rate with the product:              %1 batches/s\n").arg(all.productRate.Text(1));
    out << QStringLiteral("engine batch rate with the reference:            %1 batches/s\n").arg(all.referenceRate.Text(1));
    PrintCpuAndGoal(out, all, kGoalMs, QStringLiteral("%1 rows").arg(rows));
    return 0;
}
