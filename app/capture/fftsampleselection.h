#pragma once

#include "fftparams.h"

#include <QString>
#include <QVector>

// The data values of the FFT dialog's interval choice.
enum FftIntervalMode {
    FFT_INTERVAL_ALL = 0,          // "全部缓存": the first to the last X of the curve data
    FFT_INTERVAL_SOURCE_VIEW = 1,  // "源曲线当前视野": the X range the curve's plot showed
    FFT_INTERVAL_RANGE = 2,        // "指定起止X": the start and end typed in the dialog
    FFT_INTERVAL_TIME_VIEW = 3     // "时域图当前视野": the X range of the dialog's time plot
};

// The data values of the FFT dialog's sample-rate choice.
enum FftRateMode {
    FFT_RATE_AUTO = 0,
    FFT_RATE_MANUAL = 1
};

// What the FFT dialog's controls and its hand-over say at the moment of an analysis.
struct FftSampleChoice
{
    int intervalMode = FFT_INTERVAL_ALL;
    double startX = 0.0;                // FFT_INTERVAL_RANGE
    double endX = 0.0;
    bool sourceViewValid = false;       // FFT_INTERVAL_SOURCE_VIEW, valid only when upper > lower
    double sourceViewLower = 0.0;
    double sourceViewUpper = 0.0;
    double timeViewLower = 0.0;         // FFT_INTERVAL_TIME_VIEW
    double timeViewUpper = 0.0;
    bool removeDc = true;
    int windowType = FFT_WINDOW_HANN;
    int fftSize = 0;
    int sampleRateMode = FFT_RATE_AUTO;
    double manualSampleRate = 0.0;      // used in FFT_RATE_MANUAL only
    // The caller knows that the X values (the first min(count of x, count of y)) rise from one
    // to the next: the samples inside the interval are then found by bisection.
    bool xRising = false;
};

// Fills params with the samples of the curve data (x, y) whose X lies in the chosen closed
// interval, in curve order, and with the choice's settings (10 peaks). Returns false with a
// message translated in the dialog's context when the data, the interval or the samples in it
// do not allow an analysis.
bool SelectFftSamples(const QVector<double> &x, const QVector<double> &y, const FftSampleChoice &choice,
                      FftParams &params, QString &error);
