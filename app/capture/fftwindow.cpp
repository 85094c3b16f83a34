#include "fftwindow.h"

#include <QObject>

#include <cplotparallel.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The weight of each window as a function of c = cos θ; cos 2θ, 3θ and 4θ follow from c by the
// Chebyshev recurrence.
// Function objects rather than functions: each is inlined into the pass over the samples.
struct Hann
{
    double operator()(double c) const { return 0.5 * (1.0 - c); }
};
struct Hamming
{
    double operator()(double c) const { return 0.54 - 0.46 * c; }
};
struct Blackman
{
    double operator()(double c) const
    {
        const double c2 = 2.0 * c * c - 1.0;
        return 0.42 - 0.5 * c + 0.08 * c2;
    }
};
struct FlatTop
{
    double operator()(double c) const
    {
        const double c2 = 2.0 * c * c - 1.0;
        const double c3 = 2.0 * c * c2 - c;
        const double c4 = 2.0 * c2 * c2 - 1.0;
        return 0.21557895 - 0.41663158 * c + 0.277263158 * c2 - 0.083578947 * c3 + 0.006947368 * c4;
    }
};

// The window is symmetric, so each weight serves a sample and its mirror. cos θ comes from
// cos and sin at the start of each block of kBlock samples, rotated by one step per sample in
// between: a few ulps from the exact value, at a fraction of the cost of one cos per sample.
const int kBlock = 64;
// Long windows go in chunks of this many samples (and their mirrors) side by side on the
// plots' workers; the sum adds the chunks' sums in their order, whatever thread ran them.
const int kChunk = 1 << 15;

// windowed[i] = (samples[i] − offset)·w(i) and, when centred is given, centred[i] =
// samples[i] − offset, in one pass; samples may be windowed itself. Returns the sum of the
// weights.
template <typename Weight>
double Apply(Weight weight, const double *samples, double offset, double *windowed, double *centred, int count)
{
    if (count < 1)
        return 0.0;
    const double step = count > 1 ? 2.0 * std::acos(-1.0) / double(count - 1) : 0.0;
    const double stepCos = std::cos(step);
    const double stepSin = std::sin(step);
    const int half = (count - 1) / 2; // samples 0 .. half and their mirrors
    const int chunks = half / kChunk + 1;
    std::vector<double> sums(size_t(chunks), 0.0);
    const auto run = [&](int chunk) {
        // Locals rather than the captures: the stores into the arrays could otherwise alias
        // them, and every one would be read again per sample.
        const double *in = samples;
        double *out = windowed;
        double *plain = centred;
        const double dc = offset;
        const double cosStep = stepCos;
        const double sinStep = stepSin;
        const double angle = step;
        const int lastIndex = count - 1;
        const int first = chunk * kChunk;
        const int last = std::min(first + kChunk - 1, half);
        double sum = 0.0;
        for (int block = first; block <= last; block += kBlock) {
            double c = std::cos(angle * double(block));
            double s = std::sin(angle * double(block));
            const int blockEnd = std::min(block + kBlock - 1, last);
            for (int i = block; i <= blockEnd; ++i) {
                const double w = weight(c);
                const int j = lastIndex - i;
                const double vi = in[i] - dc;
                const double vj = in[j] - dc;
                if (plain) {
                    plain[i] = vi;
                    plain[j] = vj;
                }
                out[i] = vi * w;
                sum += w;
                if (j != i) {
                    out[j] = vj * w;
                    sum += w;
                }
                const double next = c * cosStep - s * sinStep;
                s = s * cosStep + c * sinStep;
                c = next;
            }
        }
        sums[size_t(chunk)] = sum;
    };
    if (chunks > 1)
        RunPlotWork(chunks, run);
    else
        run(0);
    double sum = 0.0;
    for (double part : sums)
        sum += part;
    return sum;
}

struct Flat
{
    double operator()(double) const { return 1.0; }
};

} // namespace

QString WindowTypeName(int windowType)
{
    switch (windowType) {
    case FFT_WINDOW_NONE: return QObject::tr("无窗");
    case FFT_WINDOW_HANN: return QObject::tr("Hann");
    case FFT_WINDOW_HAMMING: return QObject::tr("Hamming");
    case FFT_WINDOW_BLACKMAN: return QObject::tr("Blackman");
    case FFT_WINDOW_FLAT_TOP: return QObject::tr("Flat Top");
    default: return QObject::tr("未知");
    }
}

double ApplyFftWindow(int windowType, double *samples, int count)
{
    return ApplyFftWindow(windowType, samples, 0.0, samples, nullptr, count);
}

double ApplyFftWindow(int windowType, const double *samples, double offset, double *windowed, double *centred,
                      int count)
{
    switch (windowType) {
    case FFT_WINDOW_HANN: return Apply(Hann(), samples, offset, windowed, centred, count);
    case FFT_WINDOW_HAMMING: return Apply(Hamming(), samples, offset, windowed, centred, count);
    case FFT_WINDOW_BLACKMAN: return Apply(Blackman(), samples, offset, windowed, centred, count);
    case FFT_WINDOW_FLAT_TOP: return Apply(FlatTop(), samples, offset, windowed, centred, count);
    default: return Apply(Flat(), samples, offset, windowed, centred, count);
    }
}
