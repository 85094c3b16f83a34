// Loading the model-file form from a large generated firmware: the time from the file to a
// filled code-variable tree (FrmVarMap's load: the reader's parse, the enumerations, the tree)
// beside the reader's own parse of the same file (SymReader::DoParse), paired in one run
// (A B A B). Goal: filling the tree adds under 30% to the parse.
//   modelform_bench [--globals N] [--rounds N] [--keep FOLDER]
// With --keep the firmware stays in FOLDER, and a later run with the same FOLDER uses it.
#include "firmwaregen.h"
#include "frmvarmap.h"
#include "symreader.h"
#include "treevarmap.h"
#include "varhandle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double kGoal = 0.30;

struct Series
{
    QList<double> ms;

    double Min() const { return *std::min_element(ms.cbegin(), ms.cend()); }
    double Max() const { return *std::max_element(ms.cbegin(), ms.cend()); }
    double Median() const
    {
        QList<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const int n = sorted.size();
        return n % 2 ? sorted.at(n / 2) : (sorted.at(n / 2 - 1) + sorted.at(n / 2)) / 2;
    }
};

void Print(const char *label, const Series &s)
{
    std::printf("%-44s min %9.1f  median %9.1f  max %9.1f ms\n", label, s.Min(), s.Median(), s.Max());
}

int CountItems(QTreeWidget *tree)
{
    int count = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++count;
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    FirmwareShape shape;
    int rounds = 5;
    QString keep;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i + 1 < args.size(); i += 2) {
        bool ok = true;
        if (args.at(i) == QLatin1String("--globals"))
            shape.globals = args.at(i + 1).toInt(&ok);
        else if (args.at(i) == QLatin1String("--rounds"))
            rounds = args.at(i + 1).toInt(&ok);
        else if (args.at(i) == QLatin1String("--keep"))
            keep = args.at(i + 1);
        else
            ok = false;
        if (!ok || shape.globals < 1 || rounds < 1) {
            std::fprintf(stderr, "usage: modelform_bench [--globals N] [--rounds N] [--keep FOLDER]\n");
            return 2;
        }
    }
    if (QStandardPaths::findExecutable(QStringLiteral("arm-none-eabi-gcc")).isEmpty()) {
        std::fprintf(stderr, "arm-none-eabi-gcc is needed to build the firmware\n");
        return 1;
    }

    QTemporaryDir temp;
    const QString folder = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(folder);
    const QString elf = QDir(folder).filePath(QStringLiteral("firmware.axf"));
    QString error;
    if (keep.isEmpty() || !QFileInfo(elf).isFile()) {
        std::printf("building a firmware of %d globals ...\n", shape.globals);
        std::fflush(stdout);
        const QStringList sources = CFirmwareGenerator(shape).Write(folder, &error);
        if (sources.isEmpty() || !CFirmwareGenerator::Compile(sources, folder, elf, &error)) {
            std::fprintf(stderr, "cannot build the firmware: %s\n", qPrintable(error));
            return 1;
        }
    } else {
        std::printf("using the firmware built before in %s\n", qPrintable(folder));
    }
    VarHandle::instance();

    Series parse;
    Series load;
    int records = 0;
    int items = 0;
    for (int round = 0; round < rounds; ++round) {
        {
            QElapsedTimer timer;
            timer.start();
            SymReader reader;
            VarInfoList vars;
            EnumHandle enums;
            if (!reader.DoParse(elf, vars, &enums, &error)) {
                std::fprintf(stderr, "the reader failed: %s\n", qPrintable(error));
                return 1;
            }
            parse.ms << timer.nsecsElapsed() / 1e6;
            records = vars.size();
        }
        {
            FrmVarMap form;
            QElapsedTimer timer;
            timer.start();
            form.slotMapFileSelected(elf, false, false);
            load.ms << timer.nsecsElapsed() / 1e6;
            if (!form.LastError().isEmpty()) {
                std::fprintf(stderr, "the form failed: %s\n", qPrintable(form.LastError()));
                return 1;
            }
            items = CountItems(form.Tree());
        }
    }

    std::printf("%d globals, %d records, %d tree items, %d rounds\n", shape.globals, records, items, rounds);
    Print("A  SymReader::DoParse (reference)", parse);
    Print("B  FrmVarMap load to a filled tree", load);
    const double added = load.Median() / parse.Median() - 1.0;
    std::printf("ratio B/A (median) %.2f: filling the tree adds %.0f%% to the parse (goal: under %.0f%%) %s\n",
                load.Median() / parse.Median(), 100 * added, 100 * kGoal, added < kGoal ? "met" : "NOT met");
    return 0;
}
