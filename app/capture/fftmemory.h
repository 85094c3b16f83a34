#pragma once

#include "fftresult.h"

#include <cplotminmaxindex.h>

#include <QVector>

#include <cplotqcp.h>

// The memory that the first analyses of one transform length fill: two results' vectors (the
// dialog keeps the shown result and a spare one to analyse into) and the point storage of the
// dialog's time curve, spectrum curve and spectrum bars, with the block indexes of the two
// curves. Memory the process touches for the first time costs a page fault per page, which for
// the tens of MiB of a long transform takes longer than the analysis itself; made ready here on
// a worker thread (its pages touched side by side on the plots' workers) as soon as the length
// is known, it is filled by the analysis without a fault.
//
// One length is kept: asking for another drops what was made for the last one. Each buffer is
// handed out once; a buffer still being made is waited for, a buffer not made (another length,
// or already taken) is not: the caller then takes new memory as before. Any thread.

// Starts making the memory for the transform length n on a worker thread, unless it is there
// or being made already. Returns at once; lengths below 8 are left alone.
void PrepareFftMemory(int n);

// Moves the vectors of a result made ready for length n into result, each sized for that
// length (timeX and timeY n values, freq, amp and db n/2 + 1); false, result untouched, when
// there is none.
bool TakeFftResultMemory(int n, FftResult &result);

// The point storage made ready for the dialog's plots of length n: the time curve's (n
// points) and the spectrum curve's (n/2 + 1), each twice over (the second call gets the
// second), and the spectrum bars' (n/2 + 1); empty when there is none.
QVector<QCPGraphData> TakeFftTimePoints(int n);
QVector<QCPGraphData> TakeFftSpectrumPoints(int n);
QVector<QCPBarsData> TakeFftSpectrumBars(int n);
// The block index made ready for the time curve's points (n) and for the spectrum curve's
// (n/2 + 1), twice over as their storage; an empty index without memory when there is none.
CPlotMinMaxIndex TakeFftTimeIndex(int n);
CPlotMinMaxIndex TakeFftSpectrumIndex(int n);
