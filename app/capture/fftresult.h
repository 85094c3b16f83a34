#pragma once

#include "fftwindow.h"

#include <QVector>

// One listed peak of a spectrum.
struct FftPeak
{
    double freq = 0.0;  // Hz
    double amp = 0.0;   // single-sided amplitude, in the curve's Y unit
    double db = 0.0;    // 20·log10 of amp
};

// The amplitude spectrum of one analysis and what went into it.
struct FftResult
{
    QVector<double> freq;       // bin k at k·resolution, k = 0 .. fftSize/2
    QVector<double> amp;        // single-sided amplitude of each bin
    QVector<double> db;         // 20·log10(amp), amplitudes below 1e-12 counted as 1e-12;
                                // empty when left to FillSpectrumDb
    QVector<double> timeX;      // X of the samples that entered the transform
    QVector<double> timeY;      // their Y after mean removal, before the window
    QVector<FftPeak> peaks;     // strongest local maxima, strongest first
    double sampleRate = 0.0;    // Hz
    double resolution = 0.0;    // bin spacing, sampleRate / fftSize
    double peakFreq = 0.0;      // the largest bin above DC
    double peakAmp = 0.0;
    int fftSize = 0;
    int sampleCount = 0;        // samples handed in
    int usedCount = 0;          // samples that entered the transform
    bool uniform = true;        // the X steps vary by at most 5 % of their mean
    double jitterPercent = 0.0; // largest deviation of one X step from the mean, % of the mean
    bool manualRate = false;    // sampleRate came from the manual rate
    int windowType = FFT_WINDOW_HANN;
};
