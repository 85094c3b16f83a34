#include "fftspectrum.h"

#include "realfft.h"

#include <QObject>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

const int kMinSamples = 8;
const double kUniformJitterPercent = 5.0;
const double kAmplitudeFloor = 1e-12;
const double kFloorDb = -240.0;                    // 20·log10(kAmplitudeFloor)
const double kDbPerNeper = 20.0 / std::log(10.0);  // 20·log10(a) = kDbPerNeper·ln(a), ln being the cheaper

// The largest power of two not above count.
int AutoFftSize(int count)
{
    int n = 1;
    while (n <= count / 2)
        n *= 2;
    return n;
}

// The transform of the last length used on this thread, kept with its arrays: analyses repeated
// at one length touch no fresh memory for the transform. Null when the arrays or the plan
// cannot be had.
CRealFft *Workspace(int n)
{
    thread_local std::unique_ptr<CRealFft> fft;
    if (!fft || fft->Size() != n) {
        fft.reset();
        fft = std::make_unique<CRealFft>(n);
    }
    if (!fft->IsValid()) {
        fft.reset();
        return nullptr;
    }
    return fft.get();
}

// Sizes v to count, on the memory of spare (a vector of an earlier result) unless another
// result shares it: analysing into the same result again touches no fresh memory.
void Refill(QVector<double> &v, QVector<double> &spare, int count)
{
    if (spare.isDetached())
        v.swap(spare);
    v.resize(count);
}

// Local maxima of the bins 1 .. N/2 − 1 (ties count), strongest first, equal amplitudes in
// rising frequency, at most max(count, 1) of them. The best ones so far are kept in a heap
// whose top is the weakest of them.
void FindPeaks(FftResult &result, int count)
{
    const double *amp = result.amp.constData();
    const int bins = result.amp.size();
    const auto better = [amp](int a, int b) { return amp[a] > amp[b] || (amp[a] == amp[b] && a < b); };
    const size_t wanted = size_t(std::max(count, 1));
    std::vector<int> best;
    for (int k = 1; k + 1 < bins; ++k) {
        if (!(amp[k] >= amp[k - 1] && amp[k] >= amp[k + 1]))
            continue;
        if (best.size() < wanted) {
            best.push_back(k);
            std::push_heap(best.begin(), best.end(), better);
        } else if (better(k, best.front())) {
            std::pop_heap(best.begin(), best.end(), better);
            best.back() = k;
            std::push_heap(best.begin(), best.end(), better);
        }
    }
    std::sort_heap(best.begin(), best.end(), better);
    result.peaks.reserve(int(best.size()));
    for (int k : best)
        result.peaks.append(FftPeak{result.freq.at(k), amp[k], result.db.at(k)});
}

} // namespace

bool ComputeSpectrum(const FftParams &params, FftResult &result, QString &error)
{
    FftResult earlier = std::move(result);
    result = FftResult();
    const int sampleCount = std::min(params.x.size(), params.y.size());
    result.sampleCount = sampleCount;
    result.windowType = params.windowType;
    result.manualRate = params.manualSampleRate > 0;
    if (sampleCount < kMinSamples) {
        error = QObject::tr("FFT分析至少需要8个采样点");
        return false;
    }

    const double *x = params.x.constData();
    const double *y = params.y.constData();
    double stepSum = 0.0;
    for (int i = 1; i < sampleCount; ++i) {
        const double step = x[i] - x[i - 1];
        if (!(step > 0)) {
            error = QObject::tr("X轴数据不是递增序列，无法估算采样率");
            return false;
        }
        stepSum += step;
    }
    const double meanStep = stepSum / double(sampleCount - 1);
    double deviation = 0.0;
    for (int i = 1; i < sampleCount; ++i)
        deviation = std::max(deviation, std::abs(x[i] - x[i - 1] - meanStep));
    result.jitterPercent = deviation / meanStep * 100.0;
    result.uniform = result.jitterPercent <= kUniformJitterPercent;

    // A rate or bin spacing of 0 or infinity (X steps beyond the range of a double, an infinite
    // manual rate) leaves no frequency axis to draw.
    result.sampleRate = result.manualRate ? params.manualSampleRate : 1.0 / meanStep;
    if (!std::isfinite(result.sampleRate) || !(result.sampleRate > 0)) {
        error = QObject::tr("采样率无效，无法计算频率轴");
        return false;
    }

    const int n = params.fftSize > 0 ? params.fftSize : AutoFftSize(sampleCount);
    if (n < kMinSamples) {
        error = QObject::tr("有效FFT点数不足");
        return false;
    }
    result.fftSize = n;
    result.usedCount = std::min(sampleCount, n);
    result.resolution = result.sampleRate / double(n);
    if (!(result.resolution > 0)) {
        error = QObject::tr("采样率无效，无法计算频率轴");
        return false;
    }
    const int used = result.usedCount;
    const int offset = sampleCount - used;
    const double *usedY = y + offset;

    double dc = 0.0;
    for (int i = 0; i < used; ++i) {
        if (!std::isfinite(usedY[i])) {
            error = QObject::tr("Y轴数据含有无效数值（NaN或无穷大）");
            return false;
        }
        dc += usedY[i];
    }
    dc = params.removeDc ? dc / double(used) : 0.0;

    CRealFft *fft = Workspace(n);
    if (!fft) {
        error = QObject::tr("FFT初始化失败");
        return false;
    }
    double *buffer = fft->Input();
    if (offset == 0 && used == params.x.size()) {
        result.timeX = params.x;
    } else {
        Refill(result.timeX, earlier.timeX, used);
        std::copy(x + offset, x + offset + used, result.timeX.data());
    }
    Refill(result.timeY, earlier.timeY, used);
    double *timeY = result.timeY.data();
    for (int i = 0; i < used; ++i) {
        buffer[i] = usedY[i] - dc;
        timeY[i] = buffer[i];
    }
    std::fill(buffer + used, buffer + n, 0.0);
    // The window covers the samples, not the zeros after them, and its sum over the samples is
    // what a sine's bin is divided by: zero padding changes the bin spacing, not the amplitude.
    const double windowSum = ApplyFftWindow(params.windowType, buffer, used);
    fft->Forward();

    const int bins = fft->BinCount();
    Refill(result.freq, earlier.freq, bins);
    Refill(result.amp, earlier.amp, bins);
    Refill(result.db, earlier.db, bins);
    double *freq = result.freq.data();
    double *amp = result.amp.data();
    double *db = result.db.data();
    const std::complex<double> *out = fft->Output();
    const double scale = 2.0 / windowSum;
    // Only an even length has a Nyquist bin without a mirror image.
    const int nyquist = n % 2 == 0 ? n / 2 : -1;
    for (int k = 0; k < bins; ++k) {
        const double re = out[k].real();
        const double im = out[k].imag();
        double a = std::sqrt(re * re + im * im) * scale;
        if (k == 0 || k == nyquist)
            a *= 0.5;
        freq[k] = double(k) * result.resolution;
        amp[k] = a;
        db[k] = a < kAmplitudeFloor ? kFloorDb : kDbPerNeper * std::log(a);
        if (k >= 1 && a > result.peakAmp) {
            result.peakAmp = a;
            result.peakFreq = freq[k];
        }
    }
    FindPeaks(result, params.peakCount);
    return true;
}
