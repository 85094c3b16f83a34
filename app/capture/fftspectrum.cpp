#include "fftspectrum.h"

#include "fftmemory.h"
#include "realfft.h"

#include <cplotparallel.h>
#include <cplotmemory.h>

#include <QObject>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const int kMinSamples = 8;
const double kUniformJitterPercent = 5.0;
const double kAmplitudeFloor = 1e-12;
const double kFloorDb = -240.0;                    // 20·log10(kAmplitudeFloor)
const double kDbPerNeper = 20.0 / std::log(10.0);  // 20·log10(a) = kDbPerNeper·ln(a), ln being the cheaper
const int kBinChunk = 1 << 15;                     // bins per chunk of the amplitude and peak passes
const int kStepChunk = 1 << 16;                    // X steps per chunk of their check

double DbOf(double amp)
{
    return amp < kAmplitudeFloor ? kFloorDb : kDbPerNeper * std::log(amp);
}

// The transform of the last length used on this thread, kept with its arrays: analyses repeated
// at one length touch no fresh memory for the transform. Null when the arrays or the plan
// cannot be had.
CRealFft *Workspace(int n)
{
    thread_local std::unique_ptr<CRealFft> fft;
    if (!fft || fft->Size() != n) {
        fft.reset();
        fft = CRealFft::Take(n);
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
    ResizeLarge(v, count);
}

// Whether bin k of amp is a bin of the peak list ahead of bin j: the stronger, and of equal
// ones the lower.
struct PeakOrder
{
    const double *amp;
    bool operator()(int k, int j) const { return amp[k] > amp[j] || (amp[k] == amp[j] && k < j); }
};

// The best max(count, 1) local maxima (ties count) among the bins first .. last − 1, each
// compared with its two neighbours, as a heap whose top is the weakest of them.
std::vector<int> PeakCandidates(const double *amp, int first, int last, int count)
{
    const PeakOrder better{amp};
    const size_t wanted = size_t(std::max(count, 1));
    std::vector<int> best;
    // A bin weaker than the weakest kept so far cannot enter whatever its neighbours: that test
    // comes first, and once the heap is full it turns nearly every bin away with one comparison
    // (a spectrum's bins are mostly far below its strongest peaks).
    double weakest = -std::numeric_limits<double>::infinity();
    for (int k = first; k < last; ++k) {
        const double a = amp[k];
        if (a < weakest)
            continue;
        if (!(a >= amp[k - 1] && a >= amp[k + 1]))
            continue;
        if (best.size() < wanted) {
            best.push_back(k);
            std::push_heap(best.begin(), best.end(), better);
        } else if (better(k, best.front())) {
            std::pop_heap(best.begin(), best.end(), better);
            best.back() = k;
            std::push_heap(best.begin(), best.end(), better);
        } else {
            continue;
        }
        if (best.size() == wanted)
            weakest = amp[best.front()];
    }
    return best;
}

// Local maxima of the bins 1 .. N/2 − 1 (ties count), strongest first, equal amplitudes in
// rising frequency, at most max(count, 1) of them. Long spectra are searched in chunks side by
// side on the plots' workers; the order is a total one, so the best of the chunks' best are
// the best of all.
void FindPeaks(FftResult &result, int count)
{
    const double *amp = result.amp.constData();
    const int bins = result.amp.size();
    const PeakOrder better{amp};
    const int chunks = std::max(1, (bins - 2 + kBinChunk - 1) / kBinChunk);
    std::vector<std::vector<int>> found(static_cast<size_t>(chunks));
    const auto search = [&](int chunk) {
        const int first = 1 + chunk * kBinChunk;
        found[size_t(chunk)] = PeakCandidates(amp, first, std::min(first + kBinChunk, bins - 1), count);
    };
    if (chunks > 1)
        RunPlotWork(chunks, search);
    else
        search(0);
    std::vector<int> best = std::move(found.front());
    for (size_t chunk = 1; chunk < found.size(); ++chunk)
        best.insert(best.end(), found[chunk].begin(), found[chunk].end());
    std::sort(best.begin(), best.end(), better);
    best.resize(std::min(best.size(), size_t(std::max(count, 1))));
    result.peaks.reserve(int(best.size()));
    for (int k : best)
        result.peaks.append(FftPeak{result.freq.at(k), amp[k], DbOf(amp[k])});
}

} // namespace

void FillSpectrumDb(FftResult &result)
{
    const int bins = result.amp.size();
    if (result.db.size() == bins)
        return;
    ResizeLarge(result.db, bins);
    const double *amp = result.amp.constData();
    double *db = result.db.data();
    const int chunks = (bins + kBinChunk - 1) / kBinChunk;
    const auto fill = [&](int chunk) {
        const int last = std::min((chunk + 1) * kBinChunk, bins);
        for (int k = chunk * kBinChunk; k < last; ++k)
            db[k] = DbOf(amp[k]);
    };
    if (chunks > 1)
        RunPlotWork(chunks, fill);
    else if (chunks == 1)
        fill(0);
}

int AutoFftSize(int count)
{
    int n = 1;
    while (n <= count / 2)
        n *= 2;
    return n;
}

FftSpan SpectrumSpan(const FftParams &params)
{
    FftSpan span;
    const int sampleCount = std::min(params.x.size(), params.y.size());
    const int n = params.fftSize > 0 ? params.fftSize : AutoFftSize(sampleCount);
    if (sampleCount < kMinSamples || n < kMinSamples)
        return span;
    span.used = std::min(sampleCount, n);
    span.offset = sampleCount - span.used;
    const double *usedY = params.y.constData() + span.offset;
    double sum = 0.0;
    for (int i = 0; i < span.used; ++i)
        sum += usedY[i];
    // A NaN or an infinity among the samples makes the sum one; only then are they looked at
    // one by one (a finite sum too large for a double is no such sample).
    if (!std::isfinite(sum)) {
        for (int i = 0; i < span.used; ++i) {
            if (!std::isfinite(usedY[i])) {
                span.finite = false;
                return span;
            }
        }
    }
    span.dc = params.removeDc ? sum / double(span.used) : 0.0;
    return span;
}

FftSteps SpectrumSteps(const FftParams &params)
{
    FftSteps found;
    const int sampleCount = std::min(params.x.size(), params.y.size());
    if (sampleCount < kMinSamples)
        return found;
    const double *x = params.x.constData();
    // The steps' mean is their sum over their count, and the sum is the span: one pass checks
    // that the X values rise and finds the largest deviation from the mean.
    // Long curves in chunks side by side on the plots' workers: the largest deviation is the
    // largest of the chunks' whatever their order.
    const double meanStep = (x[sampleCount - 1] - x[0]) / double(sampleCount - 1);
    const int stepChunks = (sampleCount - 1 + kStepChunk - 1) / kStepChunk;
    std::vector<double> deviations(size_t(stepChunks), 0.0);
    std::vector<char> rising(size_t(stepChunks), 1);
    const auto steps = [&](int chunk) {
        const double *xs = x;
        const double mean = meanStep;
        const int first = 1 + chunk * kStepChunk;
        const int last = std::min(first + kStepChunk, sampleCount);
        double largest = 0.0;
        // Whether every step rises is noted, not tested per step: the loop then runs without a
        // branch on the data.
        bool allRising = true;
        for (int i = first; i < last; ++i) {
            const double step = xs[i] - xs[i - 1];
            allRising &= step > 0;
            const double deviation = std::abs(step - mean);
            largest = deviation > largest ? deviation : largest;
        }
        if (!allRising)
            rising[size_t(chunk)] = 0;
        else
            deviations[size_t(chunk)] = largest;
    };
    if (stepChunks > 1)
        RunPlotWork(stepChunks, steps);
    else
        steps(0);
    found.rising = std::find(rising.begin(), rising.end(), 0) == rising.end();
    found.mean = meanStep;
    found.deviation = *std::max_element(deviations.begin(), deviations.end());
    return found;
}

void PlanSpectrum(int count, int fftSize)
{
    const int n = fftSize > 0 ? fftSize : AutoFftSize(count);
    if (n >= kMinSamples) {
        CRealFft::PlanAhead(n);
        PrepareFftMemory(n);
        StartPlotWorkers();
    }
}

bool ComputeSpectrum(const FftParams &params, FftResult &result, QString &error, const FftSpan *known,
                     const FftSteps *knownSteps, bool earlierTime)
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
    const FftSteps steps = knownSteps ? *knownSteps : SpectrumSteps(params);
    if (!steps.rising) {
        error = QObject::tr("X轴数据不是递增序列，无法估算采样率");
        return false;
    }
    const double meanStep = steps.mean;
    const double deviation = steps.deviation;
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
    const FftSpan span = known ? *known : SpectrumSpan(params);
    if (!span.finite) {
        error = QObject::tr("Y轴数据含有无效数值（NaN或无穷大）");
        return false;
    }
    const int used = span.used;
    const int offset = span.offset;
    const double *usedY = y + offset;
    const double dc = span.dc;

    CRealFft *fft = Workspace(n);
    // The first analyses of a length fill memory made ready for them, when there is some.
    bool freshMemory = false;
    if (earlier.amp.capacity() < n / 2 + 1 || !earlier.amp.isDetached())
        freshMemory = TakeFftResultMemory(n, earlier);
    if (!fft) {
        error = QObject::tr("FFT初始化失败");
        return false;
    }
    double *buffer = fft->Input();
    const bool keepTime = earlierTime && !freshMemory && earlier.timeX.size() == used && earlier.timeY.size() == used
                          && earlier.timeX.isDetached() && earlier.timeY.isDetached();
    if (keepTime) {
        result.timeX.swap(earlier.timeX);
        result.timeY.swap(earlier.timeY);
    } else if (offset == 0 && used == params.x.size()) {
        result.timeX = params.x;
    } else {
        Refill(result.timeX, earlier.timeX, used);
        std::copy(x + offset, x + offset + used, result.timeX.data());
    }
    if (!keepTime)
        Refill(result.timeY, earlier.timeY, used);
    // The mean removed, the samples kept for the time plot and windowed into the transform's
    // input in one pass. The window covers the samples, not the zeros after them, and its sum
    // over the samples is what a sine's bin is divided by: zero padding changes the bin
    // spacing, not the amplitude.
    const double windowSum =
        ApplyFftWindow(params.windowType, usedY, dc, buffer, keepTime ? nullptr : result.timeY.data(), used);
    std::fill(buffer + used, buffer + n, 0.0);
    fft->Forward();

    const int bins = fft->BinCount();
    // The frequency axis of the result analysed into before holds the same values when its
    // spacing and length are the same: it is kept rather than written again.
    const bool fillFreq = freshMemory || earlier.freq.size() != bins || !earlier.freq.isDetached()
                          || earlier.resolution != result.resolution;
    Refill(result.freq, earlier.freq, bins);
    Refill(result.amp, earlier.amp, bins);
    if (params.withDb)
        Refill(result.db, earlier.db, bins);
    double *freq = result.freq.data();
    double *amp = result.amp.data();
    double *db = params.withDb ? result.db.data() : nullptr;
    const std::complex<double> *out = fft->Output();
    const double scale = 2.0 / windowSum;
    const double resolution = result.resolution;
    // Only an even length has a Nyquist bin without a mirror image.
    const int nyquist = n % 2 == 0 ? n / 2 : -1;
    // The bins in chunks side by side on the plots' workers; each chunk notes its largest bin
    // above DC, the first of equal ones, and the chunks are compared in order, so the lowest
    // of equal maxima wins as in one pass.
    const int chunks = (bins + kBinChunk - 1) / kBinChunk;
    std::vector<std::pair<double, int>> chunkPeaks(size_t(chunks), {0.0, -1});
    const auto amplitudes = [&](int chunk) {
        // Locals rather than the captures, which the stores into the arrays could alias.
        const double *bin = reinterpret_cast<const double *>(out);
        double *freqs = freq;
        double *amps = amp;
        double *dbs = db;
        const double factor = scale;
        const double spacing = resolution;
        const int first = chunk * kBinChunk;
        const int last = std::min(first + kBinChunk, bins);
        double best = 0.0;
        int bestBin = -1;
        int k = first;
#if defined(__SSE2__)
        // Two bins at a time: the same operations in the same order, so the same values.
        const __m128d factors = _mm_set1_pd(factor);
        for (; k + 1 < last; k += 2) {
            const __m128d one = _mm_loadu_pd(bin + 2 * k);     // re, im of bin k
            const __m128d other = _mm_loadu_pd(bin + 2 * k + 2); // of bin k + 1
            const __m128d squares0 = _mm_mul_pd(one, one);
            const __m128d squares1 = _mm_mul_pd(other, other);
            const __m128d sums = _mm_add_pd(_mm_unpacklo_pd(squares0, squares1), _mm_unpackhi_pd(squares0, squares1));
            _mm_storeu_pd(amps + k, _mm_mul_pd(_mm_sqrt_pd(sums), factors));
        }
#endif
        for (; k < last; ++k) {
            const double re = bin[2 * k];
            const double im = bin[2 * k + 1];
            amps[k] = std::sqrt(re * re + im * im) * factor;
        }
        // DC and the Nyquist bin have no mirror image.
        if (first == 0)
            amps[0] *= 0.5;
        if (nyquist >= first && nyquist < last)
            amps[nyquist] *= 0.5;
        if (fillFreq) {
            for (int k = first; k < last; ++k)
                freqs[k] = double(k) * spacing;
        }
        for (int k = std::max(first, 1); k < last; ++k) {
            if (amps[k] > best) {
                best = amps[k];
                bestBin = k;
            }
        }
        if (dbs) {
            for (int k = first; k < last; ++k)
                dbs[k] = DbOf(amps[k]);
        }
        chunkPeaks[size_t(chunk)] = {best, bestBin};
    };
    if (chunks > 1)
        RunPlotWork(chunks, amplitudes);
    else if (chunks == 1)
        amplitudes(0);
    for (const auto &peak : chunkPeaks) {
        if (peak.second >= 1 && peak.first > result.peakAmp) {
            result.peakAmp = peak.first;
            result.peakFreq = freq[peak.second];
        }
    }
    FindPeaks(result, params.peakCount);
    return true;
}
