#pragma once

#include "fftwindow.h"

#include <QVector>

// The inputs of one spectrum computation: the samples of the chosen interval and the analysis
// settings. X is taken to be in seconds; a sample index gives frequencies per sample.
struct FftParams
{
    QVector<double> x;                    // X of each sample, in curve order
    QVector<double> y;                    // Y of the same samples
    bool removeDc = true;                 // subtract the mean of the used samples first
    int windowType = FFT_WINDOW_HANN;
    int fftSize = 0;                      // transform length; 0 or less chooses it
    double manualSampleRate = 0.0;        // Hz; 0 estimates the rate from X
    int peakCount = 10;
    bool withDb = true;                   // every bin in dB as well (else only the peaks')
};
