// Fills a variable tree with the names of a firmware of many globals, each a struct with two
// members (three names per global, parents first), through addVarPathItem as the variable
// forms do. Reference, paired in the same run: the same names into a plain QTreeWidget, where
// addVarPathItem looks each component up by scanning the sibling list.
// Goal: 30,000 names (10,000 globals, the default) filled in under 1,000 ms on the product path,
// in every round; a run of another size reports its figures without a verdict.
// Usage: vartree_bench [globals, default 10000] [rounds, default 3]
#include "vartreefunc.h"
#include "vartreewidget.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kGoalNames = 30000;
constexpr double kGoalMs = 1000;

QList<QStringList> MakeNames(int globals)
{
    QList<QStringList> rows;
    rows.reserve(globals * 3);
    for (int i = 0; i < globals; ++i) {
        const QString base = QStringLiteral("g_module%1").arg(i);
        const QString addr = QString::number(0x20000000u + uint(i) * 8u, 16);
        rows.append({base, QString(), addr, "8", "struct Module", "module.c", "false", "0", "",
                     "0", "0", ""});
        rows.append({base + ".state", QString(), addr, "4", "int", "module.c", "false", "0", "",
                     "0", "0", ""});
        rows.append({base + ".count", QString(), addr, "4", "unsigned int", "module.c", "false",
                     "0", "", "0", "0", ""});
    }
    return rows;
}

double FillMs(QTreeWidget *tree, const QList<QStringList> &rows)
{
    QElapsedTimer timer;
    timer.start();
    for (const QStringList &row : rows)
        addVarPathItem(tree, row);
    return timer.nsecsElapsed() / 1e6;
}

void Print(const char *label, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-46s min %9.1f  median %9.1f  max %9.1f ms\n", label, ms.first(),
                ms.at(ms.size() / 2), ms.last());
}

double Max(const QList<double> &ms)
{
    return *std::max_element(ms.cbegin(), ms.cend());
}

double Median(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms.at(ms.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                       : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int globals = argc > 1 ? std::max(1, std::atoi(argv[1])) : kGoalNames / 3;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const QList<QStringList> rows = MakeNames(globals);

    QList<double> product;
    QList<double> reference;
    for (int round = 0; round < rounds; ++round) {
        {
            VarTreeWidget tree;
            product << FillMs(&tree, rows);
        }
        {
            QTreeWidget tree;
            tree.setColumnCount(VAR_COL_COUNT);
            reference << FillMs(&tree, rows);
        }
    }
    std::printf("%d names (%d globals with two members), %d rounds\n", int(rows.size()), globals,
                rounds);
    Print("VarTreeWidget (indexed lookup)", product);
    Print("reference: plain QTreeWidget (sibling scan)", reference);
    std::printf("ratio reference / product (median): %.1f\n", Median(reference) / Median(product));
    if (rows.size() == kGoalNames) {
        std::printf("goal: %d names in under %.0f ms on the product path in every round: %s (max %.1f ms)\n",
                    kGoalNames, kGoalMs, Max(product) < kGoalMs ? "met" : "NOT met", Max(product));
    } else {
        std::printf("goal: %d names in under %.0f ms on the product path; this run filled %d names: no verdict\n",
                    kGoalNames, kGoalMs, int(rows.size()));
    }
    return 0;
}
