/*
 * Turns the dialog's choice into the input of ComputeSpectrum in three stages: the interval's
 * bounds are settled, the samples inside are counted, then they are shared or copied. Counting
 * comes first because it decides between sharing and copying and gives the copies their exact
 * size. The settings are filled in last, so after a failure params holds defaults for them, though
 * it may already hold samples.
 */
#include "fftsampleselection.h"

#include <cplotmemory.h>

#include <QCoreApplication>

#include <algorithm>

namespace {

const int kMinSelectionSamples = 8;
const int kPeakCount = 10;

} // namespace

bool SelectFftSamples(const QVector<double> &x, const QVector<double> &y, const FftSampleChoice &choice,
                      FftParams &params, QString &error)
{
    params = FftParams();
    // Also guards first() and last() below, which need a non-empty vector.
    if (x.size() < kMinSelectionSamples || y.size() < kMinSelectionSamples) {
        error = QCoreApplication::translate("FftAnalysisDlg", "FFT分析至少需要8个采样点");
        return false;
    }

    double start = x.first();
    double end = x.last();
    switch (choice.intervalMode) {
    case FFT_INTERVAL_SOURCE_VIEW:
        if (!choice.sourceViewValid || !(choice.sourceViewUpper > choice.sourceViewLower)) {
            error = QCoreApplication::translate("FftAnalysisDlg", "源曲线当前视野不可用");
            return false;
        }
        start = choice.sourceViewLower;
        end = choice.sourceViewUpper;
        break;
    case FFT_INTERVAL_RANGE:
        start = choice.startX;
        end = choice.endX;
        break;
    case FFT_INTERVAL_TIME_VIEW:
        start = choice.timeViewLower;
        end = choice.timeViewUpper;
        break;
    default:
        break;
    }
    // Written as a negation so that a NaN bound is refused too, as is an interval of zero width.
    if (!(start < end)) {
        error = QCoreApplication::translate("FftAnalysisDlg", "分析区间起止X无效");
        return false;
    }

    const int count = std::min(x.size(), y.size());
    const double *xs = x.constData();
    const auto inside = [start, end, xs](int i) { return start <= xs[i] && xs[i] <= end; };
    int taken = 0;
    if (choice.xRising) {
        // Rising X: the samples inside are one run, from the first not below start to the last
        // not above end.
        const double *from = std::lower_bound(xs, xs + count, start);
        // Searching on from the first hit keeps the count from going negative; an interval lying
        // in a gap between samples gives 0.
        const double *to = std::upper_bound(from, xs + count, end);
        taken = int(to - from);
        if (taken < x.size() || taken < y.size()) {
            ResizeLarge(params.x, taken);
            ResizeLarge(params.y, taken);
            std::copy(from, to, params.x.data());
            std::copy(y.constData() + (from - xs), y.constData() + (to - xs), params.y.data());
        }
    } else {
        // Mostly every sample lies inside: they are counted one by one only from the first that
        // does not.
        while (taken < count && inside(taken))
            ++taken;
        // Sample number taken is known to be outside, so counting resumes after it: in, in, out,
        // in stops at 2, resumes at index 3 and ends at 3.
        for (int i = taken + 1; i < count; ++i)
            taken += inside(i) ? 1 : 0;
    }
    // Vectors of unequal length never pass: with 10 X and 9 Y values taken is at most 9, and the
    // pairs are copied.
    if (taken == x.size() && taken == y.size()) {
        // Every sample: the curve data itself, shared rather than copied.
        params.x = x;
        params.y = y;
    } else if (!choice.xRising) {
        ResizeLarge(params.x, taken);
        ResizeLarge(params.y, taken);
        double *px = params.x.data();
        double *py = params.y.data();
        for (int i = 0, j = 0; i < count; ++i) {
            if (inside(i)) {
                px[j] = xs[i];
                py[j++] = y[i];
            }
        }
    }
    if (params.x.size() < kMinSelectionSamples) {
        error = QCoreApplication::translate("FftAnalysisDlg", "当前分析区间内采样点不足8个");
        return false;
    }

    params.removeDc = choice.removeDc;
    params.windowType = choice.windowType;
    params.fftSize = choice.fftSize;
    // 0 makes ComputeSpectrum derive the rate from the X steps.
    params.manualSampleRate = choice.sampleRateMode == FFT_RATE_MANUAL ? choice.manualSampleRate : 0.0;
    params.peakCount = kPeakCount;
    return true;
}
