// A watch tree of many variables fed by the engine's road against the simulated target program
// (orvane_simtarget over the TCP-client link): 1,000 top-level rows, of which every tenth is an
// expanded structure with five members (the layout of the firmware's motor structure), the
// others scalars; every row aliases one of the firmware's moving variables, so the rows change
// on every tick. The timer thread reads the rows at 10 ms, the analysis thread decodes them
// (the structures' members from their parent's samples), and on every 20 ms UI tick the batch
// reaches the tree's UpdateValues on the GUI thread. Measured per tick, from one batch to the
// next: all of the GUI thread's work (the time it is awake, and its CPU time: the UI timer, the
// batch's delivery, the update, the painting of the viewport, the header and the scroll bars,
// the backing store's flush), and apart from it the update and the viewport's painting. The
// tree is shown (offscreen) at 1200 x 800 pixels, about 30 rows.
//
// Reference, paired A B A B in the same run: the update as the algorithm reads literally, every
// row of a sampled variable rewritten on every tick (each record looked up by name, every
// value, statistics and address cell formatted and set, each with its signal to the view).
// The engine's batch rate is printed beside both.
//
// Goal, in every run: the GUI thread's work per tick under 2 ms at the median and under 4 ms at
// the 99th percentile.
//
// Run: build/bin/watchtree_bench [seconds per run, default 2] [rows, default 1000]
//      [rounds, default 5]
#include "guibusy.h"
#include "treevarview.h"
#include "treeviewdelegate.h"
#include "vardef.h"
#include "varhandle.h"
#include "watchroad.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QStandardItemModel>
#include <QTextStream>

namespace {

constexpr double kGoalP99Ms = 4.0;
constexpr double kGoalMedianMs = 2.0;
constexpr int kWarmUpMs = 300;
constexpr int kRowInterval = 10;
// Every tenth row is a structure.
constexpr int kStructEvery = 10;

using TimedTree = TimedView<TreeVarView>;

// One member of the firmware's motor structure.
struct Member
{
    const char *name;
    quint32 offset;
    quint32 size;
    const char *type;
};

const Member kMembers[] = {{"speed", 0, 2, "int16_t"},
                           {"current", 2, 2, "uint16_t"},
                           {"temperature", 4, 4, "float"},
                           {"position", 8, 4, "int32_t"},
                           {"mode", 12, 1, "uint8_t"}};

void NaiveRow(TreeVarView &tree, QStandardItem *item)
{
    VarDef *var = VarHandle::instance()->FindVar(tree.GetCellText(item, VIEW_COL_NAME));
    if (!var)
        return;
    const QModelIndex index = item->index();
    tree.SetCellText(index, VIEW_COL_ADDR, var->EffectiveAddrText());
    if (!item->hasChildren() || var->isRegister) {
        tree.SetCellText(index, VIEW_COL_VALUE, var->FormatValue(var->lastVal));
        tree.SetCellText(index, VIEW_COL_AVG, var->FormatValue(var->avgVal));
        tree.SetCellText(index, VIEW_COL_MAX, var->FormatValue(var->maxVal));
        tree.SetCellText(index, VIEW_COL_MIN, var->FormatValue(var->minVal));
    }
    for (int row = 0; row < item->rowCount(); ++row)
        NaiveRow(tree, item->child(row, 0));
}

// The reference: every row of a sampled variable rewritten.
void NaiveUpdate(TreeVarView &tree, const SampleBatch &batch)
{
    QStandardItemModel *model = tree.Model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem *item = model->item(row, 0);
        if (batch.contains(tree.GetCellText(item, VIEW_COL_NAME)))
            NaiveRow(tree, item);
    }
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
    const int rounds = argc > 3 ? qMax(1, atoi(argv[3])) : 5;
    QTextStream out(stdout);

    CSimTargetRunner target;
    if (!StartWatchRoad(target, kRowInterval, out))
        return 1;
    const QList<MovingVar> moving = MovingVars(target);
    const quint32 motor = target.Address(QStringLiteral("g_motor"));
    QStringList names;
    int structs = 0;
    for (int i = 0; i < rows; ++i) {
        const bool isStruct = i % kStructEvery == 0;
        structs += isStruct;
        names << QStringLiteral("%1%2").arg(isStruct ? QLatin1Char('s') : QLatin1Char('w')).arg(i, 4, 10, QLatin1Char('0'));
    }

    VarHandle::instance();
    FakeEngineWindow window;
    // As the program's main window, the window hands each batch on and keeps nothing of it.
    window.keepReceived = false;
    window.Install();
    TimedTree tree;
    tree.resize(1200, 800);
    window.makeVars = [&](QList<VarDef *> &vars) {
        for (int i = 0; i < rows; ++i) {
            const QString &name = names.at(i);
            if (!name.startsWith(QLatin1Char('s'))) {
                const MovingVar &m = moving.at(i * moving.size() / rows);
                vars << MakeVar(name, target.Address(m.name), m.size, m.type);
                continue;
            }
            VarDef *parent = MakeVar(name, motor, 16, QStringLiteral("struct motor_state"));
            vars << parent;
            for (const Member &member : kMembers) {
                VarDef *child = MakeVar(name + QLatin1Char('.') + QLatin1String(member.name), motor + member.offset,
                                        member.size, QLatin1String(member.type));
                parent->children << child;
                vars << child;
            }
        }
    };
    window.collect = [&tree](QList<VarDef *> &all, QList<VarDef *> &watched) {
        tree.CollectReadVars(all, watched);
    };
    VarHandle::instance()->ReloadVars();
    if (tree.AddVars(names, false) != rows) {
        out << "the tree did not take every row\n";
        return 1;
    }
    tree.show();
    int shownRows = 0;
    for (QModelIndex index = tree.Model()->index(0, 0); index.isValid(); index = tree.indexBelow(index))
        ++shownRows;

    bool naive = false;
    int cells = 0;
    tree.setItemDelegate(new CountingDelegate<TreeViewDelegate, TreeVarView>(&tree, &cells));
    CTickTimer timer(window, tree);
    timer.count = &cells;
    // The whole GUI thread per tick, for the run being recorded (after its warm-up).
    CGuiBusyClock clock;
    TickStats *busyRun = nullptr;
    TickStats *cpuRun = nullptr;
    QElapsedTimer runClock;
    timer.update = [&](const SampleBatch &batch) {
        double busy = 0;
        double cpu = 0;
        const qint64 at = runClock.elapsed();
        if (clock.Mark(busy, cpu) && busyRun && at > kWarmUpMs && at <= kWarmUpMs + seconds * 1000) {
            busyRun->Add(busy);
            cpuRun->Add(cpu);
        }
        if (naive)
            NaiveUpdate(tree, batch);
        else
            tree.UpdateValues(batch);
    };
    if (!window.DoConnect()) {
        out << "cannot connect to the simulated target\n";
        return 1;
    }

    out << QStringLiteral("watch tree, %1 rows (%2 expanded structures of 5 members, %3 rows in all) read at "
                          "%4 ms, UI tick %5 ms, %6 s per run, %7 rounds of product then naive\n")
               .arg(rows)
               .arg(structs)
               .arg(shownRows)
               .arg(kRowInterval)
               .arg(g_globalParams.uiInterval)
               .arg(seconds)
               .arg(rounds);
    out.flush();
    using Whole = GuiTicks;
    Whole productAll, naiveAll;
    TickRun productParts, naiveParts;
    int runsMet = 0;
    for (int round = 1; round <= rounds; ++round) {
        Whole product, reference;
        TickRun a, b;
        for (const bool useNaive : {false, true}) {
            naive = useNaive;
            Whole &whole = useNaive ? reference : product;
            busyRun = &whole.busy;
            cpuRun = &whole.cpu;
            clock.Reset();
            runClock.start();
            timer.Run(kWarmUpMs, seconds, useNaive ? b : a);
            busyRun = nullptr;
            cpuRun = nullptr;
        }
        const bool met = product.busy.Median() < kGoalMedianMs && product.busy.At(0.99) < kGoalP99Ms;
        runsMet += met;
        PrintGuiRound(out, round, QStringLiteral("product GUI thread per tick"), product, a.batchesPerSecond, met,
                      QStringLiteral("naive"), reference);
        productAll.Append(product);
        naiveAll.Append(reference);
        AppendRun(productParts, a);
        AppendRun(naiveParts, b);
    }
    window.DoDisConnect();

    const double ratio = productAll.busy.Median() > 0 ? naiveAll.busy.Median() / productAll.busy.Median() : 0;
    out << QStringLiteral("all runs, GUI thread awake per tick (product):      %1 ms\n").arg(productAll.busy.Text(3));
    out << QStringLiteral("all runs, GUI thread awake per tick (naive):        %1 ms\n").arg(naiveAll.busy.Text(3));
    out << QStringLiteral("  ratio naive / product (medians):                 %1\n").arg(ratio, 0, 'f', 1);
    out << QStringLiteral("all runs, GUI-thread CPU per tick (product):       %1 ms\n").arg(productAll.cpu.Text(3));
    out << QStringLiteral("all runs, GUI-thread CPU per tick (naive):         %1 ms\n").arg(naiveAll.cpu.Text(3));
    out << QStringLiteral("  of which UpdateValues (product):                 %1 ms\n").arg(productParts.updateMs.Text(3));
    out << QStringLiteral("  of which painting the viewport (product):        %1 ms\n").arg(productParts.paintMs.Text(3));
    out << QStringLiteral("cells painted per tick (product):                  %1\n").arg(productParts.counts.Text(0));
    out << QStringLiteral("cells painted per tick (naive):                    %1\n").arg(naiveParts.counts.Text(0));
    out << QStringLiteral("load average at the end:                           %1\n").arg(LoadAverage());
    out << QStringLiteral("goal: the GUI thread's work per tick under %1 ms at the median and under %2 ms at p99, "
                          "%3 rows (%4 expanded structures), in every run: %5 of %6 runs met (%7)\n")
               .arg(kGoalMedianMs)
               .arg(kGoalP99Ms)
               .arg(rows)
               .arg(structs)
               .arg(runsMet)
               .arg(rounds)
               .arg(runsMet == rounds ? QStringLiteral("met") : QStringLiteral("missed"));
    return 0;
}
