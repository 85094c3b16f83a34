#pragma once

#include <complex>
#include <memory>

struct fftw_plan_s;

// Forward FFT of real samples in double precision: Size() samples in, BinCount() = Size()/2 + 1
// complex bins out, unscaled: bin k = sum over i of x[i]·exp(−2πj·k·i/N).
//
// The plan for a length is made when the first object of that length is constructed, or ahead
// of it by PlanAhead, and kept for the rest of the process; making plans is serialised, running
// them is not. Each object owns its input and output arrays, so one object serves one thread at
// a time while objects of the same length may transform in several threads at once. Forward
// leaves the input as it was. A long transform (2^16 samples and more) is split over a few of
// FFTW's own threads; Forward returns when it is whole.
class CRealFft
{
public:
    explicit CRealFft(int size);
    ~CRealFft();
    CRealFft(const CRealFft &) = delete;
    CRealFft &operator=(const CRealFft &) = delete;

    // Makes the plan for a length on the layer's own planning thread, with an object of that
    // length whose arrays have been through one transform, and keeps that object for the next
    // Take of the length: the plan (for long transforms the most costly step) and the first
    // touch of the memory are then no longer paid by whoever transforms first. Returns at once;
    // a length planned or being planned is left alone. Any thread.
    static void PlanAhead(int size);
    // An object of this length: the one made ahead when there is one, else a new one (waiting
    // for a plan of that length still being made rather than making it twice). Any thread.
    static std::unique_ptr<CRealFft> Take(int size);

    // False when the length is below 1 or the arrays or the plan could not be had; nothing
    // else may be called then.
    bool IsValid() const { return m_plan != nullptr; }
    int Size() const { return m_size; }
    int BinCount() const { return m_size / 2 + 1; }

    // Size() samples, filled by the caller before Forward.
    double *Input() { return m_in; }
    // BinCount() bins, valid after Forward.
    const std::complex<double> *Output() const { return m_out; }

    void Forward();

private:
    int m_size = 0;
    double *m_in = nullptr;
    std::complex<double> *m_out = nullptr;
    fftw_plan_s *m_plan = nullptr;
};
