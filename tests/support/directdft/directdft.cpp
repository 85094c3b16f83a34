/*
 * Computes a reference amplitude spectrum straight from the definition of the discrete Fourier
 * transform, so its cost grows with the sample count times the bin count. DirectAmplitudeSpectrum
 * weights the samples with ReferenceWindowWeight, sums every bin through shared angle tables and
 * scales by the sum of the weights.
 */
#include "directdft.h"

#include <cmath>

double ReferenceWindowWeight(int windowType, int i, int count)
{
    const double pi = std::acos(-1.0);
    const double t = 2.0 * pi * double(i) / double(count - 1);
    switch (windowType) {
    case 1: return 0.5 * (1.0 - std::cos(t));
    case 2: return 0.54 - 0.46 * std::cos(t);
    case 3: return 0.42 - 0.5 * std::cos(t) + 0.08 * std::cos(2.0 * t);
    case 4:
        return 0.21557895 - 0.41663158 * std::cos(t) + 0.277263158 * std::cos(2.0 * t)
               - 0.083578947 * std::cos(3.0 * t) + 0.006947368 * std::cos(4.0 * t);
    default: return 1.0;
    }
}

QVector<double> DirectAmplitudeSpectrum(const QVector<double> &samples, bool removeDc, int windowType, int n)
{
    const int used = samples.size();
    double mean = 0.0;
    if (removeDc) {
        for (double v : samples)
            mean += v;
        mean /= used;
    }
    QVector<double> weighted(n, 0.0);
    // The padding adds nothing to this sum, so a larger n does not lower the amplitudes.
    double windowSum = 0.0;
    for (int i = 0; i < used; ++i) {
        const double w = ReferenceWindowWeight(windowType, i, used);
        weighted[i] = (samples[i] - mean) * w;
        windowSum += w;
    }

    // exp(−2πj·k·i/n) depends on k·i mod n only: one table of n angles keeps every term exact.
    const double pi = std::acos(-1.0);
    QVector<double> cosTable(n);
    QVector<double> sinTable(n);
    for (int m = 0; m < n; ++m) {
        cosTable[m] = std::cos(2.0 * pi * m / n);
        sinTable[m] = std::sin(2.0 * pi * m / n);
    }
    QVector<double> amp(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k) {
        double re = 0.0;
        double im = 0.0;
        qint64 m = 0;
        for (int i = 0; i < used; ++i) {
            re += weighted[i] * cosTable[int(m)];
            im -= weighted[i] * sinTable[int(m)];
            // Steps k·i mod n without a product; k < n, so one subtraction is enough. For n = 8
            // and k = 3, m runs 0, 3, 6, 1, 4.
            m += k;
            if (m >= n)
                m -= n;
        }
        double a = 2.0 * std::sqrt(re * re + im * im) / windowSum;
        // These bins have no mirror bin, so the doubling above is undone: bins 0 and 4 for n = 8,
        // bin 0 alone for n = 7.
        if (k == 0 || (n % 2 == 0 && k == n / 2))
            a *= 0.5;
        amp[k] = a;
    }
    return amp;
}
