// Opens a sparse 4 GiB file in the hex editor, jumps to its end, overwrites 1,000 bytes one
// by one and undoes them, then does the same at the start of the file. Prints each time, the
// ratio to a plain QFile seek and read of the same bytes, the ratio of end to start, and the
// peak memory. Exits with 1 when the data read back is not what was written.
#include <qhexedit.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <functional>

namespace {

const qint64 kFileSize = Q_INT64_C(4) << 30;
const int kBytes = 1000;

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

// The same bytes through a plain QFile: open, seek, read, close.
double PlainReadMs(const QString &path, qint64 pos)
{
    return TimeMs([&] {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.seek(pos))
            file.read(kBytes);
    });
}

struct Run
{
    double jump = 0;
    double overwrite = 0;
    double undo = 0;
    double plain = 0;
    bool ok = false;
};

Run EditAt(QHexEdit &edit, const QString &path, qint64 pos)
{
    Run run;
    const QByteArray before = edit.dataAt(pos, kBytes);
    QByteArray written(kBytes, Qt::Uninitialized);
    for (int i = 0; i < kBytes; ++i)
        written[i] = char(0x5a ^ i);

    run.jump = TimeMs([&] {
        edit.setCursorPosition(2 * pos);
        edit.ensureVisible();
        edit.viewport()->repaint();
    });
    run.overwrite = TimeMs([&] {
        for (int i = 0; i < kBytes; ++i)
            edit.replace(pos + i, written.at(i));
        edit.viewport()->repaint();
    });
    const bool overwritten = edit.dataAt(pos, kBytes) == written;
    run.undo = TimeMs([&] {
        for (int i = 0; i < kBytes; ++i)
            edit.undo();
        edit.viewport()->repaint();
    });
    run.plain = PlainReadMs(path, pos);
    run.ok = overwritten && edit.dataAt(pos, kBytes) == before && !edit.isModified();
    return run;
}

void PrintRow(const char *what, double endMs, double startMs, double plainMs)
{
    std::printf("%-28s %10.3f ms  %10.3f ms  %8.2f  %10.1f\n", what, endMs, startMs, endMs / startMs, endMs / plainMs);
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
    QFile file(path);
    bool opened = false;
    const double openMs = TimeMs([&] {
        opened = edit.setData(file);
        edit.viewport()->repaint();
    });
    const double plainOpenMs = TimeMs([&] {
        QFile plain(path);
        plain.open(QIODevice::ReadOnly);
        plain.size();
    });
    if (!opened) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 2;
    }

    const Run atEnd = EditAt(edit, path, kFileSize - kBytes);
    const Run atStart = EditAt(edit, path, 0);
    const qint64 rssAfter = PeakKiB();

    std::printf("hex editor on a sparse %lld-byte file, %d bytes edited one by one\n",
                static_cast<long long>(kFileSize), kBytes);
    std::printf("open: %.3f ms (plain QFile open: %.3f ms, ratio %.1f)\n", openMs, plainOpenMs, openMs / plainOpenMs);
    std::printf("%-28s %13s  %13s  %8s  %10s\n", "operation", "at the end", "at the start", "end/start",
                "end/plain");
    PrintRow("jump and repaint", atEnd.jump, atStart.jump, atEnd.plain);
    PrintRow("overwrite 1000 bytes", atEnd.overwrite, atStart.overwrite, atEnd.plain);
    PrintRow("undo 1000 steps", atEnd.undo, atStart.undo, atEnd.plain);
    std::printf("plain QFile seek+read of the 1000 bytes: %.3f ms at the end, %.3f ms at the start\n", atEnd.plain,
                atStart.plain);
    std::printf("peak memory: %lld KiB before opening, %lld KiB after all edits (+%lld KiB)\n",
                static_cast<long long>(rssBefore), static_cast<long long>(rssAfter),
                static_cast<long long>(rssAfter - rssBefore));

    if (!atEnd.ok || !atStart.ok) {
        std::printf("FAILED: the data read back differs from what was written or restored\n");
        return 1;
    }
    std::printf("data verified after overwrite and undo\n");
    return 0;
}
