#pragma once

#include <QVector>

// w(i) of the window table, θ = 2π·i/(count − 1), each cosine term evaluated on its own; an
// unknown type gives 1.
double ReferenceWindowWeight(int windowType, int i, int count);

// The single-sided amplitude spectrum of n points summed term by term: the samples (mean
// removed when asked), weighted by the window over the samples, then zeros up to n; bin k is
// 2·|X[k]| / (sum of the weights), halved for k = 0 and for k = n/2 when n is even; n/2 + 1
// bins. The samples must not outnumber n.
QVector<double> DirectAmplitudeSpectrum(const QVector<double> &samples, bool removeDc, int windowType, int n);
