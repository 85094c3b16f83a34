// Opens a sparse 4 GiB file in the hex editor and, at its end and at its start in turn (A B
// A B ...), jumps there, overwrites 1,000 bytes one by one and undoes them, painting the
// editor into an image after each step. Prints min/median/max of each step at both places,
// the ratio end/start and the peak memory. Goal: the end costs no more than twice the start
// (the editor reads only what it shows, wherever that lies). Exits with 1 when the data read
// back is not what was written, 3 when the goal is missed.
#include <qhexedit.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWindow>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const qint64 kFileSize = Q_INT64_C(4) << 30;
const int kBytes = 1000;
const int kRounds = 5;
const double kGoalRatio = 2.0;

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
    Series jump, overwrite, undo;
    bool ok = true;
};

// Paints the whole editor, viewport included, as a screen would show it.
void Paint(QHexEdit &edit, QImage &image)
{
    image.fill(Qt::white);
    edit.render(&image);
}

void EditAt(QHexEdit &edit, QImage &image, qint64 pos, Place &place)
{
    const QByteArray before = edit.dataAt(pos, kBytes);
    QByteArray written(kBytes, Qt::Uninitialized);
    for (int i = 0; i < kBytes; ++i)
        written[i] = char(0x5a ^ i);

    place.jump.values.push_back(TimeMs([&] {
        edit.setCursorPosition(2 * pos);
        edit.ensureVisible();
        Paint(edit, image);
    }));
    place.overwrite.values.push_back(TimeMs([&] {
        for (int i = 0; i < kBytes; ++i)
            edit.replace(pos + i, written.at(i));
        Paint(edit, image);
    }));
    const bool overwritten = edit.dataAt(pos, kBytes) == written;
    place.undo.values.push_back(TimeMs([&] {
        for (int i = 0; i < kBytes; ++i)
            edit.undo();
        Paint(edit, image);
    }));
    place.ok = place.ok && overwritten && edit.dataAt(pos, kBytes) == before && !edit.isModified();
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

    QTemporaryDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hexedit_bench-XXXXXX")
                               : QString());
    const QString path = dir.filePath(QStringLiteral("sparse4g.bin"));
    {
        QFile file(path);
        if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || !file.resize(kFileSize)) {
            std::fprintf(stderr, "cannot make a sparse %lld-byte file in %s\n", static_cast<long long>(kFileSize),
                         qPrintable(dir.path()));
            return 2;
        }
        // Some non-zero bytes where the edits go, so that undo has something to restore.
        for (const qint64 pos : {qint64(0), kFileSize - kBytes}) {
            file.seek(pos);
            file.write(QByteArray(kBytes, 'o'));
        }
    }
    const qint64 rssBefore = PeakKiB();

    QHexEdit edit;
    edit.resize(900, 600);
    edit.show();
    // The editor paints once its window is exposed; the measured paints go into an image.
    QElapsedTimer exposure;
    exposure.start();
    while ((!edit.windowHandle() || !edit.windowHandle()->isExposed()) && exposure.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QImage image(edit.size(), QImage::Format_ARGB32_Premultiplied);
    QFile file(path);
    bool opened = false;
    const double openMs = TimeMs([&] {
        opened = edit.setData(file);
        Paint(edit, image);
    });
    if (!opened) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 2;
    }
    QApplication::processEvents();

    Place atEnd, atStart;
    for (int round = 0; round < kRounds; ++round) {
        EditAt(edit, image, kFileSize - kBytes, atEnd);
        EditAt(edit, image, 0, atStart);
    }
    const qint64 rssAfter = PeakKiB();

    std::printf("hex editor on a sparse %lld-byte file, %d bytes edited one by one, painted into an image after "
                "each step; min / median / max of %d rounds, end and start in turn\n",
                static_cast<long long>(kFileSize), kBytes, kRounds);
    std::printf("open and paint: %.3f ms\n", openMs);
    std::printf("%-22s %34s   %34s   %6s\n", "step", "at the end", "at the start", "end/start");
    bool goal = PrintRow("jump and paint", atEnd.jump, atStart.jump);
    goal = PrintRow("overwrite 1000 bytes", atEnd.overwrite, atStart.overwrite) && goal;
    goal = PrintRow("undo 1000 steps", atEnd.undo, atStart.undo) && goal;
    std::printf("peak memory: %lld KiB before opening, %lld KiB after all edits (+%lld KiB)\n",
                static_cast<long long>(rssBefore), static_cast<long long>(rssAfter),
                static_cast<long long>(rssAfter - rssBefore));
    std::printf("goal: every step at the end within %.0fx of the same step at the start: %s\n", kGoalRatio,
                goal ? "met" : "MISSED");

    if (!atEnd.ok || !atStart.ok) {
        std::printf("FAILED: the data read back differs from what was written or restored\n");
        return 1;
    }
    std::printf("data verified after overwrite and undo\n");
    return goal ? 0 : 3;
}
