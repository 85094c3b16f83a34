#pragma once

#include "fftparams.h"
#include "fftresult.h"

#include <QString>

struct FftSpan;
struct FftSteps;

// The amplitude spectrum of the samples in params: the sample rate from the X steps (or the
// manual rate), the transform length (the largest power of two not above the sample count
// unless one is given), the last min(count, length) samples with their mean removed and the
// window over them, then zeros up to the length; amplitudes are single-sided and scaled by the
// window's sum over the samples used, so a sine of amplitude A reads about A with or without
// zero padding. Resets result first; on failure returns false with a translated message and
// result holds partial values. The vectors of a result analysed into before are refilled in
// place unless another result shares them, so a caller that keeps one result for its analyses
// touches no fresh memory after the first; the transform's arrays are kept per thread for the
// last length used.
// Without params.withDb, result.db stays empty (FillSpectrumDb makes it when it is shown).
// span: SpectrumSpan(params), steps: SpectrumSteps(params), when the caller has them already.
// earlierTime: the caller knows that result holds, from an analysis before, the timeX and timeY
// of the very samples that enter this transform; they are then kept rather than written again.
bool ComputeSpectrum(const FftParams &params, FftResult &result, QString &error, const FftSpan *span = nullptr,
                     const FftSteps *steps = nullptr, bool earlierTime = false);

// Fills result.db from result.amp when it does not hold every bin yet.
void FillSpectrumDb(FftResult &result);

// The transform length ComputeSpectrum takes for count samples when none is given: the largest
// power of two not above count.
int AutoFftSize(int count);

// The samples of params that enter the transform: used of them from offset on, and the mean
// that is taken off them (0 when removeDc is not set), as ComputeSpectrum takes them; finite is
// false when one of them is not a finite number. Used is 0 when there are fewer than 8 samples.
// What the time plot shows is x[offset + i] and y[offset + i] − dc, i < used.
struct FftSpan
{
    int offset = 0;
    int used = 0;
    double dc = 0.0;
    bool finite = true;
};
FftSpan SpectrumSpan(const FftParams &params);

// The X steps of params as ComputeSpectrum takes them: whether every one rises, their mean and
// the largest deviation of one from the mean (both meaningful only when they rise). Fewer than
// 8 samples give the defaults.
struct FftSteps
{
    bool rising = true;
    double mean = 0.0;
    double deviation = 0.0;
};
FftSteps SpectrumSteps(const FftParams &params);

// Makes ahead, on other threads, the transform an analysis of count samples at fftSize (0 or
// less: the automatic length) will run, with its arrays, and the memory its first analyses
// fill (PrepareFftMemory), and starts the plots' workers that share its passes
// (StartPlotWorkers), so that the first analysis of that length does not wait for them.
// Returns at once; lengths below 8 and lengths already prepared are left alone. Called where
// the length becomes known before the analysis: as a curve grows, when the dialog opens, when
// its FFT size is chosen.
void PlanSpectrum(int count, int fftSize);
