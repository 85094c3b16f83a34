// Opens a sparse 4 GiB file in the hex editor and, at its end and at its start in turn (A B
// A B ...), jumps there, types 500 bytes as hexadecimal digits (1,000 keys) and undoes them
// with Ctrl+Z (500 steps, typing merges the two digits of a byte), as a user does: each key
// goes to the editor as a key event and the window is painted (paint and backing-store flush)
// before the next key. Prints min/median/max of each step at both places, the time per key
// (median, p99, max), the ratio end/start and the peak memory. Goal: at the end every step
// costs no more than twice the same step at the start (the editor reads only what it shows,
// wherever that lies). Exits with 1 when the data read back is not what was typed or when a
// key was not painted, 3 when the goal is missed.
// Run: build/bin/hexedit_bench [--quick] [folder for the file]   (--quick: a few keys once, for
//      a smoke test, whose figures say nothing)
#include <qhexedit.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWindow>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const qint64 kFileSize = Q_INT64_C(4) << 30;
// The size of the run; --quick makes it small.
int g_bytes = 500;
int g_rounds = 3;
const double kGoalRatio = 2.0;

// The machine's load average over 1, 5 and 15 minutes.
QByteArray LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("unknown");
}

qint64 PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double TimeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

struct Series
{
    std::vector<double> values;
    double at(double q) const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted.at(size_t(q * double(sorted.size() - 1) + 0.5));
    }
};

struct Place
{
    Series jump, overwrite, undo, key;
    bool ok = true;
};

// The editor with the paints of its viewport counted.
class CountedHexEdit : public QHexEdit
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        QHexEdit::paintEvent(event);
    }
};

// Lets the window paint what changed: the update request the editor posted is handled (paint
// and backing-store flush) before this returns.
void Paint()
{
    QApplication::processEvents();
}

// One key press and release as the user types it, then its paint; the time goes into perKey.
void Press(QHexEdit &edit, int key, Qt::KeyboardModifiers modifiers, const QString &text, Series &perKey)
{
    perKey.values.push_back(TimeMs([&] {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&edit, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(&edit, &release);
        Paint();
    }));
}

void EditAt(CountedHexEdit &edit, qint64 pos, Place &place)
{
    const QByteArray before = edit.dataAt(pos, g_bytes);
    QByteArray written(g_bytes, Qt::Uninitialized);
    for (int i = 0; i < g_bytes; ++i)
        written[i] = char(0x5a ^ i);
    const QByteArray digits = written.toHex();

    place.jump.values.push_back(TimeMs([&] {
        edit.setCursorPosition(2 * pos);
        edit.ensureVisible();
        Paint();
    }));
    const int paintsBefore = edit.paints;
    place.overwrite.values.push_back(TimeMs([&] {
        for (const char digit : digits) {
            const int key = digit <= '9' ? Qt::Key_0 + (digit - '0') : Qt::Key_A + (digit - 'a');
            Press(edit, key, Qt::NoModifier, QString(QLatin1Char(digit)), place.key);
        }
    }));
    const bool overwritten = edit.dataAt(pos, g_bytes) == written;
    place.undo.values.push_back(TimeMs([&] {
        for (int i = 0; i < g_bytes; ++i)
            Press(edit, Qt::Key_Z, Qt::ControlModifier, QString(), place.key);
    }));
    const bool everyKeyPainted = edit.paints - paintsBefore >= digits.size() + g_bytes;
    place.ok = place.ok && overwritten && everyKeyPainted && edit.dataAt(pos, g_bytes) == before
               && !edit.isModified();
}

bool PrintRow(const char *what, const Series &end, const Series &start)
{
    const double ratio = end.at(0.5) / start.at(0.5);
    std::printf("%-22s %8.3f /%8.3f /%8.3f ms   %8.3f /%8.3f /%8.3f ms   %6.2f\n", what, end.at(0), end.at(0.5),
                end.at(1), start.at(0), start.at(0.5), start.at(1), ratio);
    return ratio <= kGoalRatio;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QStringList args = app.arguments().mid(1);
    const bool quick = args.removeAll(QStringLiteral("--quick")) > 0;
    if (quick) {
        g_bytes = 20;
        g_rounds = 1;
    }
    QTemporaryDir dir(!args.isEmpty() ? args.first() + QStringLiteral("/hexedit_bench-XXXXXX") : QString());
    const QString path = dir.filePath(QStringLiteral("sparse4g.bin"));
    {
        QFile file(path);
        if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || !file.resize(kFileSize)) {
            std::fprintf(stderr, "cannot make a sparse %lld-byte file in %s\n", static_cast<long long>(kFileSize),
                         qPrintable(dir.path()));
            return 2;
        }
        // Some non-zero bytes where the edits go, so that undo has something to restore.
        for (const qint64 pos : {qint64(0), kFileSize - g_bytes}) {
            file.seek(pos);
            file.write(QByteArray(g_bytes, 'o'));
        }
    }
    const qint64 rssBefore = PeakKiB();

    CountedHexEdit edit;
    edit.resize(900, 600);
    edit.show();
    // The editor paints once its window is exposed; from then on every update goes to the window.
    QElapsedTimer exposure;
    exposure.start();
    while ((!edit.windowHandle() || !edit.windowHandle()->isExposed()) && exposure.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    edit.setFocus();
    QFile file(path);
    bool opened = false;
    const double openMs = TimeMs([&] {
        opened = edit.setData(file);
        Paint();
    });
    if (!opened) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 2;
    }
    QApplication::processEvents();

    Place atEnd, atStart;
    for (int round = 0; round < g_rounds; ++round) {
        EditAt(edit, kFileSize - g_bytes, atEnd);
        EditAt(edit, 0, atStart);
    }
    const qint64 rssAfter = PeakKiB();

    std::printf("hex editor on a sparse %lld-byte file, %d bytes typed as %d hexadecimal keys and undone in %d "
                "Ctrl+Z steps, the window painted after every key; min / median / max of %d rounds, end and start "
                "in turn\n",
                static_cast<long long>(kFileSize), g_bytes, 2 * g_bytes, g_bytes, g_rounds);
    std::printf("open and paint: %.3f ms\n", openMs);
    std::printf("%-22s %34s   %34s   %6s\n", "step", "at the end", "at the start", "end/start");
    bool goal = PrintRow("jump and paint", atEnd.jump, atStart.jump);
    goal = PrintRow(qPrintable(QStringLiteral("type %1 keys").arg(2 * g_bytes)), atEnd.overwrite, atStart.overwrite)
           && goal;
    goal = PrintRow(qPrintable(QStringLiteral("undo %1 steps").arg(g_bytes)), atEnd.undo, atStart.undo) && goal;
    std::printf("one key and its paint: at the end median %.3f ms, p99 %.3f ms, max %.3f ms; at the start median "
                "%.3f ms, p99 %.3f ms, max %.3f ms\n",
                atEnd.key.at(0.5), atEnd.key.at(0.99), atEnd.key.at(1), atStart.key.at(0.5), atStart.key.at(0.99),
                atStart.key.at(1));
    std::printf("peak memory: %lld KiB before opening, %lld KiB after all edits (+%lld KiB)\n",
                static_cast<long long>(rssBefore), static_cast<long long>(rssAfter),
                static_cast<long long>(rssAfter - rssBefore));
    std::printf("goal: every step at the end within %.0fx of the same step at the start: %s\n", kGoalRatio,
                goal ? "met" : "MISSED");
    std::printf("load %s\n", LoadAverage().constData());

    if (!atEnd.ok || !atStart.ok) {
        std::printf("FAILED: the data read back differs from what was typed or restored, or a key was not painted\n");
        return 1;
    }
    std::printf("data verified after typing and undo; every key painted (%d paints)\n", edit.paints);
    return goal ? 0 : 3;
}
