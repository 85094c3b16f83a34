// Deletes a selection of 1 MiB and of 100 MiB from data held in memory and undoes it, and
// prints the time and the peak memory of each step (min/median/max over the rounds).
//
//   buffer, block command      UndoStack::removeBytes and undo on a Chunks buffer: one
//                              command per deletion (what the editor does)
//   buffer, byte commands      the same deletion as one macro of one command per byte (the
//                              former way), at 1 MiB only: at 100 MiB it would need ~10 GiB
//   copy of the selection      stand-in reference at 100 MiB: copying the selected bytes
//                              once, the least any undo that keeps them must spend
//   editor, Delete key         the user's road at 100 MiB: selection, Delete key in insert
//                              mode, undo, with the widget painted into an image each time
//
// The reference runs paired with the product's path in the same run (A B A B ...).
// Goal: deleting and undoing 100 MiB each under 200 ms and under 2x the selection in memory.
// Exits with 1 when data read back differs from what it must be, 3 when the goal is missed.
// Run: build/bin/hexedit_undo_bench [--quick]   (--quick: selections of 64 KiB and 4 MiB, once,
//      for a smoke test, whose figures say nothing)
#include "charcommand.h"
#include "chunks.h"
#include "undostack.h"

#include <qhexedit.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QUndoStack>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const qint64 kMiB = qint64(1) << 20;
// The rounds of the run; --quick makes them few, and the selections small.
int g_rounds = 5;
// The byte commands take tens of seconds per round.
int g_byteRounds = 3;

// Current and peak resident memory of the process; the peak can be reset (Linux).
qint64 ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

qint64 PeakBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// Time and memory above the level before the step, at its peak.
struct Step
{
    double ms = 0;
    double peakMiB = 0;
};

Step Measure(const std::function<void()> &work)
{
    // Memory freed earlier goes back to the system first, so that what the step takes
    // shows as resident memory instead of reusing pages the process still holds.
    malloc_trim(0);
    const qint64 before = ResidentBytes();
    ResetPeak();
    QElapsedTimer timer;
    timer.start();
    work();
    Step step;
    step.ms = timer.nsecsElapsed() / 1e6;
    step.peakMiB = double(qMax<qint64>(0, PeakBytes() - before)) / double(kMiB);
    return step;
}

struct Series
{
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double at(double q) const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.at(size_t(q * double(sorted.size() - 1) + 0.5));
    }
    double min() const { return at(0); }
    double median() const { return at(0.5); }
    double max() const { return at(1); }
};

struct Row
{
    const char *name;
    const char *first = "delete";
    const char *second = "undo";
    Series deleteMs{}, deleteMiB{}, undoMs{}, undoMiB{};
    void add(const Step &del, const Step &undo)
    {
        deleteMs.add(del.ms);
        deleteMiB.add(del.peakMiB);
        undoMs.add(undo.ms);
        undoMiB.add(undo.peakMiB);
    }
};

void Print(const Row &row)
{
    std::printf("  %-24s %-7s %8.2f /%8.2f /%8.2f ms %6.1f /%6.1f /%6.1f MiB   %-7s %8.2f /%8.2f /%8.2f ms "
                "%6.1f /%6.1f /%6.1f MiB\n",
                row.name, row.first, row.deleteMs.min(), row.deleteMs.median(), row.deleteMs.max(), row.deleteMiB.min(),
                row.deleteMiB.median(), row.deleteMiB.max(), row.second, row.undoMs.min(), row.undoMs.median(), row.undoMs.max(),
                row.undoMiB.min(), row.undoMiB.median(), row.undoMiB.max());
}

QByteArray MakeData(qint64 size)
{
    QByteArray data(int(size), Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[int(i)] = char((i * 7 + i / 4093) & 0xff);
    return data;
}

bool g_dataOk = true;

void Expect(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "data check failed: %s\n", what);
        g_dataOk = false;
    }
}

// One deletion of `length` bytes at `pos` and its undo on a fresh buffer, by block command
// or by a macro of byte commands.
void BufferRound(const QByteArray &data, qint64 pos, qint64 length, bool byteCommands, Row &row)
{
    QBuffer device;
    device.setData(data);
    Chunks chunks;
    chunks.setDevice(device);
    UndoStack stack(&chunks);
    const Step del = Measure([&] {
        if (!byteCommands) {
            stack.removeBytes(pos, length);
            return;
        }
        stack.beginMacro(QStringLiteral("Delete %1 chars").arg(length));
        for (qint64 i = 0; i < length; ++i)
            stack.push(new CharCommand(&chunks, CharCommand::CharRemove, pos, char(0)));
        stack.endMacro();
    });
    Expect(chunks.size() == data.size() - length && chunks.readRange(pos, 64) == data.mid(int(pos + length), 64),
           "after the deletion");
    const Step undo = Measure([&] { stack.undo(); });
    Expect(chunks.size() == data.size() && chunks.readRange(pos, 64) == data.mid(int(pos), 64)
               && chunks.readRange(pos + length - 64, 64) == data.mid(int(pos + length - 64), 64),
           "after the undo");
    row.add(del, undo);
}

void CopyRound(const QByteArray &data, qint64 pos, qint64 length, Row &row)
{
    QByteArray kept;
    const Step copy = Measure([&] { kept = data.mid(int(pos), int(length)); });
    Expect(kept.size() == length, "copy");
    const Step release = Measure([&] { kept = QByteArray(); });
    row.add(copy, release);
}

// The editor: select, press Delete in insert mode, undo; painted into an image after each.
void EditorRound(QHexEdit &edit, const QByteArray &data, qint64 pos, qint64 length, Row &row)
{
    edit.setData(data);
    edit.setOverwriteMode(false);
    edit.JumpSelect(pos, length);
    QImage image(edit.size(), QImage::Format_ARGB32);
    const Step del = Measure([&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(&edit, &press);
        edit.render(&image);
    });
    Expect(edit.dataAt(pos, 64) == data.mid(int(pos + length), 64), "editor after the deletion");
    const Step undo = Measure([&] {
        edit.undo();
        edit.render(&image);
    });
    Expect(edit.dataAt(pos, 64) == data.mid(int(pos), 64) && !edit.isModified(), "editor after the undo");
    row.add(del, undo);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    if (quick) {
        g_rounds = 1;
        g_byteRounds = 1;
    }
    const qint64 small = quick ? kMiB / 16 : kMiB;
    const qint64 large = quick ? 4 * kMiB : 100 * kMiB;
    const QByteArray smallData = MakeData(small + 2 * kMiB);
    const QByteArray largeData = MakeData(large + 4 * kMiB);
    const qint64 smallPos = kMiB / 2 + 3;
    const qint64 largePos = 2 * kMiB + 5;

    Row smallBlock{"buffer, block command"};
    Row smallBytes{"buffer, byte commands"};
    for (int round = 0; round < g_byteRounds; ++round) {
        BufferRound(smallData, smallPos, small, false, smallBlock);
        BufferRound(smallData, smallPos, small, true, smallBytes);
    }
    Row largeBlock{"buffer, block command"};
    Row largeCopy{"copy of the selection", "copy", "release"};
    for (int round = 0; round < g_rounds; ++round) {
        BufferRound(largeData, largePos, large, false, largeBlock);
        CopyRound(largeData, largePos, large, largeCopy);
    }
    QHexEdit edit;
    edit.resize(900, 600);
    Row largeEditor{"editor, Delete key"};
    for (int round = 0; round < g_rounds; ++round)
        EditorRound(edit, largeData, largePos, large, largeEditor);

    std::printf("Deleting a selection and undoing it; min / median / max over the rounds; memory is the "
                "peak above the level before each step\n");
    std::printf("%lld KiB selection (data %lld bytes, %d rounds):\n", static_cast<long long>(small / 1024),
                static_cast<long long>(smallData.size()), g_byteRounds);
    Print(smallBlock);
    Print(smallBytes);
    std::printf("  ratio byte commands / block command (medians): delete %.0fx, undo %.0fx\n",
                smallBytes.deleteMs.median() / smallBlock.deleteMs.median(),
                smallBytes.undoMs.median() / smallBlock.undoMs.median());
    std::printf("%lld MiB selection (data %lld bytes, %d rounds):\n", static_cast<long long>(large / kMiB),
                static_cast<long long>(largeData.size()), g_rounds);
    Print(largeBlock);
    Print(largeCopy);
    Print(largeEditor);
    std::printf("  ratio block command delete / copy of the selection (medians): %.2fx\n",
                largeBlock.deleteMs.median() / largeCopy.deleteMs.median());

    const double selectionMiB = double(large) / double(kMiB);
    const bool goal = largeEditor.deleteMs.max() < 200 && largeEditor.undoMs.max() < 200
                      && largeBlock.deleteMs.max() < 200 && largeBlock.undoMs.max() < 200
                      && largeEditor.deleteMiB.max() < 2 * selectionMiB && largeEditor.undoMiB.max() < 2 * selectionMiB
                      && largeBlock.deleteMiB.max() < 2 * selectionMiB && largeBlock.undoMiB.max() < 2 * selectionMiB;
    std::printf("goal: 100 MiB delete and undo each under 200 ms and under 200 MiB (2x the selection): %s\n",
                quick ? "no verdict, a quick run" : goal ? "met" : "MISSED");
    if (!g_dataOk) {
        std::printf("FAILED: data read back differs\n");
        return 1;
    }
    return goal || quick ? 0 : 3;
}
