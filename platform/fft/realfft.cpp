#include "realfft.h"

#include <fftw3.h>

#include <mutex>
#include <unordered_map>

namespace {

// The planner keeps global state and is not reentrant; the plans themselves are read-only once
// made and run from any thread through the new-array interface.
std::mutex &PlannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Made on first use against the first object's arrays: every array from fftw_malloc has the
// alignment the plan was made for, so the plan serves the arrays of every later object.
fftw_plan SharedPlan(int size, double *in, fftw_complex *out)
{
    static std::unordered_map<int, fftw_plan> plans;
    std::lock_guard<std::mutex> lock(PlannerMutex());
    const auto found = plans.find(size);
    if (found != plans.end())
        return found->second;
    fftw_plan plan = fftw_plan_dft_r2c_1d(size, in, out, FFTW_ESTIMATE);
    if (plan)
        plans.emplace(size, plan);
    return plan;
}

} // namespace

CRealFft::CRealFft(int size)
{
    if (size < 1)
        return;
    m_size = size;
    m_in = fftw_alloc_real(size_t(size));
    fftw_complex *out = fftw_alloc_complex(size_t(BinCount()));
    m_out = reinterpret_cast<std::complex<double> *>(out);
    if (m_in && out)
        m_plan = SharedPlan(size, m_in, out);
}

CRealFft::~CRealFft()
{
    fftw_free(m_in);
    fftw_free(m_out);
}

void CRealFft::Forward()
{
    fftw_execute_dft_r2c(m_plan, m_in, reinterpret_cast<fftw_complex *>(m_out));
}
