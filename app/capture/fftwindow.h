#pragma once

#include <QString>

// The windows of the FFT analysis; the values are stored in the settings file.
enum FftWindowType {
    FFT_WINDOW_NONE = 0,
    FFT_WINDOW_HANN = 1,
    FFT_WINDOW_HAMMING = 2,
    FFT_WINDOW_BLACKMAN = 3,
    FFT_WINDOW_FLAT_TOP = 4
};

// "无窗", "Hann", "Hamming", "Blackman", "Flat Top" for 0 to 4, "未知" for any other value,
// translated.
QString WindowTypeName(int windowType);

// Multiplies count samples by the symmetric window w(i), θ = 2π·i/(count − 1), and returns the
// sum of the weights. An unknown type weighs every sample 1.
double ApplyFftWindow(int windowType, double *samples, int count);
// The same in one pass from samples into windowed, with offset subtracted from each sample
// first; centred, when not null, receives the samples with the offset subtracted and without
// the window. windowed may be samples itself.
double ApplyFftWindow(int windowType, const double *samples, double offset, double *windowed, double *centred,
                      int count);
