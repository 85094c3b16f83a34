// The FFT analysis's spectrum computation (ComputeSpectrum: mean removal, Hann window, real FFT,
// amplitudes, decibels, peaks) on 2^20 samples, beside the direct O(N²) DFT of the tests on
// 2^12 samples as a sanity reference, and the spectrum computation on the same 2^12 samples.
//
// The 2^20 spectrum runs twice per round: into a result analysed into before, whose vectors it
// refills in place (the goal's row), and into a fresh result, whose 20 MiB of vectors are memory
// the process touches for the first time. The cost of that first touch alone (allocating and
// filling vectors of the same sizes) is the last row: on machines with slow page faults it
// dwarfs the computation. The runs alternate row by row; the first spectrum run, which also
// makes the transform's plan, is reported on its own, and the 2^12 spectrum runs after the
// rounds (the transform keeps its arrays for the last length only, as the dialog uses it).
// The computation is single-threaded: beside the wall time, the goal's row and the reference
// are also given as the thread's own CPU time, which other programs on a busy machine do not
// inflate by taking the processor away; the goal is judged on each.
//
// Run: build/bin/fft_bench [rounds, default 9]
#include "directdft.h"
#include "fftspectrum.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const double kGoalMs = 30.0;

FftParams Signal(int count)
{
    const double pi = std::acos(-1.0);
    const double rate = 10000.0;
    FftParams params;
    params.x.resize(count);
    params.y.resize(count);
    QRandomGenerator random(7);
    for (int i = 0; i < count; ++i) {
        const double t = i / rate;
        params.x[i] = t;
        params.y[i] = 0.5 + 1.5 * std::sin(2 * pi * 50 * t) + 0.3 * std::sin(2 * pi * 1234.5 * t)
                      + 0.1 * (random.generateDouble() - 0.5);
    }
    return params;
}

struct Figures
{
    std::vector<double> ms;
    double Min() const { return *std::min_element(ms.begin(), ms.end()); }
    double Max() const { return *std::max_element(ms.begin(), ms.end()); }
    double Median() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const size_t mid = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2.0;
    }
};

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '))
           + QStringLiteral(" on %1 cores").arg(QThread::idealThreadCount());
}

// Wall milliseconds of work(); its CPU milliseconds on this thread go to cpu when given.
template <typename Work>
double TimeMs(Work work, std::vector<double> *cpu = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = ThreadCpuMs();
    work();
    if (cpu)
        cpu->push_back(ThreadCpuMs() - cpuStart);
    return timer.nsecsElapsed() / 1e6;
}

bool Spectrum(const FftParams &params, FftResult &result, double &peakFreq)
{
    QString error;
    if (!ComputeSpectrum(params, result, error)) {
        std::fprintf(stderr, "ComputeSpectrum failed: %s\n", qPrintable(error));
        return false;
    }
    peakFreq = result.peakFreq;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 9;
    const QString startLoad = LoadAverage();
    const FftParams big = Signal(1 << 20);
    const FftParams small = Signal(1 << 12);
    const QVector<double> smallY = small.y;

    double peak = 0.0;
    bool ok = true;
    FftResult reused;
    const double firstMs = TimeMs([&] { ok = Spectrum(big, reused, peak); });
    if (!ok)
        return 1;
    Figures spectrumBig;
    Figures spectrumFresh;
    Figures firstTouch;
    Figures direct;
    Figures spectrumSmall;
    Figures spectrumBigCpu;
    Figures directCpu;
    double sink = 0.0;
    for (int round = 0; round < rounds && ok; ++round) {
        spectrumBig.ms.push_back(TimeMs([&] { ok = ok && Spectrum(big, reused, peak); }, &spectrumBigCpu.ms));
        direct.ms.push_back(TimeMs([&] { sink += DirectAmplitudeSpectrum(smallY, true, FFT_WINDOW_HANN, 1 << 12)[1]; },
                                   &directCpu.ms));
        spectrumFresh.ms.push_back(TimeMs([&] {
            FftResult fresh;
            ok = ok && Spectrum(big, fresh, peak);
        }));
        firstTouch.ms.push_back(TimeMs([&] {
            QVector<double> timeY(reused.timeY.size(), 1.0);
            QVector<double> freq(reused.freq.size(), 1.0);
            QVector<double> amp(reused.amp.size(), 1.0);
            QVector<double> db(reused.db.size(), 1.0);
            sink += timeY.last() + freq.last() + amp.last() + db.last();
        }));
    }
    // Apart from the rounds above: the transform's arrays are kept for the last length only.
    for (int round = 0; round < rounds && ok; ++round) {
        FftResult smallResult;
        spectrumSmall.ms.push_back(TimeMs([&] { ok = ok && Spectrum(small, smallResult, peak); }));
    }
    if (!ok)
        return 1;

    QTextStream out(stdout);
    out << "FFT spectrum (mean removal, Hann window, real FFT, amplitudes, dB, peaks), " << rounds
        << " alternating rounds\n";
    out << "load average at the start: " << startLoad << "\n";
    out << QString("%1 %2 %3 %4\n").arg("", -40).arg("min ms", 10).arg("median ms", 10).arg("max ms", 10);
    const auto row = [&out](const char *name, const Figures &f) {
        out << QString("%1 %2 %3 %4\n")
                   .arg(QString::fromLatin1(name), -40)
                   .arg(f.Min(), 10, 'f', 3)
                   .arg(f.Median(), 10, 'f', 3)
                   .arg(f.Max(), 10, 'f', 3);
    };
    row("ComputeSpectrum, 2^20, result reused", spectrumBig);
    row("direct DFT, 2^12 (reference)", direct);
    row("ComputeSpectrum, 2^20, fresh result", spectrumFresh);
    row("ComputeSpectrum, 2^12, fresh result", spectrumSmall);
    row("first touch of a fresh result's 20 MiB", firstTouch);
    row("thread CPU: ComputeSpectrum, 2^20, reused", spectrumBigCpu);
    row("thread CPU: direct DFT, 2^12", directCpu);
    out << QString("first ComputeSpectrum at 2^20 (plan made): %1 ms\n").arg(firstMs, 0, 'f', 3);
    out << QString("ratio direct DFT 2^12 / ComputeSpectrum 2^20 (median): %1\n")
               .arg(direct.Median() / spectrumBig.Median(), 0, 'f', 2);
    out << QString("ratio direct DFT 2^12 / ComputeSpectrum 2^12 (median): %1\n")
               .arg(direct.Median() / spectrumSmall.Median(), 0, 'f', 1);
    out << QString("ratio direct DFT 2^12 / ComputeSpectrum 2^20 (thread CPU medians): %1\n")
               .arg(directCpu.Median() / spectrumBigCpu.Median(), 0, 'f', 2);
    out << "load average at the end: " << LoadAverage() << "\n";
    const auto verdict = [](const Figures &f) { return f.Median() < kGoalMs ? "met" : "NOT met"; };
    out << QString("goal: ComputeSpectrum of 2^20 samples (result reused) under %1 ms: wall median %2 ms, %3; "
                   "thread CPU median %4 ms, %5\n")
               .arg(kGoalMs, 0, 'f', 0)
               .arg(spectrumBig.Median(), 0, 'f', 3)
               .arg(verdict(spectrumBig))
               .arg(spectrumBigCpu.Median(), 0, 'f', 3)
               .arg(verdict(spectrumBigCpu));
    out << QString("(peak %1 Hz, checksum %2)\n").arg(peak, 0, 'f', 3).arg(sink, 0, 'g', 6);
    return 0;
}
