#include "fftmemory.h"

#include <cplotmemory.h>

#include <QRunnable>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>
#include <type_traits>

namespace {

const int kMinLength = 8;
const int kResults = 2;

// What was made for one length, buffer by buffer as the worker gets it done.
class Store
{
public:
    Store() { m_worker.setMaxThreadCount(1); }

    void Prepare(int n)
    {
        quint64 generation = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (n == m_length && (m_making || Holds()))
                return;
            Drop();
            m_length = n;
            m_making = true;
            generation = ++m_generation;
        }
        m_worker.start(QRunnable::create([this, n, generation] { Make(n, generation); }));
    }

    bool TakeResult(int n, FftResult &result)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return !Waits(n) || m_resultsTaken < m_resultsMade; });
        if (n != m_length || m_resultsTaken >= m_resultsMade)
            return false;
        FftResult &made = m_results[m_resultsTaken++];
        result.timeX.swap(made.timeX);
        result.timeY.swap(made.timeY);
        result.freq.swap(made.freq);
        result.amp.swap(made.amp);
        result.db.swap(made.db);
        made = FftResult();
        return true;
    }

    template <typename T>
    QVector<T> TakeBuffer(int n, QVector<T> Store::*buffer)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return !Waits(n) || !(this->*buffer).isEmpty(); });
        QVector<T> taken;
        if (n == m_length)
            taken.swap(this->*buffer);
        return taken;
    }

    // An index made ready, and whether it was.
    struct Index
    {
        CPlotMinMaxIndex index;
        bool made = false;
    };

    // The first made of the two indexes given, waiting while neither is made and the worker is
    // still making buffers for length n.
    CPlotMinMaxIndex TakeIndex(int n, Index Store::*first, Index Store::*second)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto made = [&] { return (this->*first).made || (this->*second).made; };
        m_changed.wait(lock, [&] { return !Waits(n) || made(); });
        CPlotMinMaxIndex taken;
        if (n != m_length || !made())
            return taken;
        Index &buffer = (this->*first).made ? this->*first : this->*second;
        std::swap(taken, buffer.index);
        buffer = Index();
        return taken;
    }

    // The curves' points and indexes, twice: the dialog builds the next points beside the
    // shown ones and exchanges them.
    QVector<QCPGraphData> m_time;
    QVector<QCPGraphData> m_spareTime;
    QVector<QCPGraphData> m_spectrum;
    QVector<QCPGraphData> m_spareSpectrum;
    QVector<QCPBarsData> m_bars;
    Index m_timeIndex;
    Index m_spareTimeIndex;
    Index m_spectrumIndex;
    Index m_spareSpectrumIndex;

private:
    // The worker is still making buffers for length n.
    bool Waits(int n) const { return m_making && n == m_length; }

    bool Holds() const
    {
        return m_resultsTaken < m_resultsMade || !m_time.isEmpty() || !m_spectrum.isEmpty() || !m_bars.isEmpty()
               || !m_spareTime.isEmpty() || !m_spareSpectrum.isEmpty() || m_timeIndex.made || m_spareTimeIndex.made
               || m_spectrumIndex.made || m_spareSpectrumIndex.made;
    }

    void Drop()
    {
        for (FftResult &result : m_results)
            result = FftResult();
        m_resultsMade = 0;
        m_resultsTaken = 0;
        m_time.clear();
        m_time.squeeze();
        m_spectrum.clear();
        m_spectrum.squeeze();
        m_bars.clear();
        m_bars.squeeze();
        m_spareTime.clear();
        m_spareTime.squeeze();
        m_spareSpectrum.clear();
        m_spareSpectrum.squeeze();
        m_timeIndex = Index();
        m_spareTimeIndex = Index();
        m_spectrumIndex = Index();
        m_spareSpectrumIndex = Index();
    }

    // Hands a buffer over, unless another length was asked for meanwhile; false then.
    template <typename Publish>
    bool Hand(quint64 generation, Publish publish)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (generation != m_generation)
                return false;
            publish();
        }
        m_changed.notify_all();
        return true;
    }

    template <typename T>
    static QVector<T> Touched(int count)
    {
        QVector<T> v;
        ResizeTouched(v, count);
        return v;
    }

    // The buffers in the order the first analysis needs them: a result, the plots' points and
    // indexes, then what the second one needs: the spare result, the curves' spare points and
    // indexes.
    void Make(int n, quint64 generation)
    {
        const int bins = n / 2 + 1;
        bool going = true;
        const auto result = [&] {
            FftResult made;
            made.timeX = Touched<double>(n);
            made.timeY = Touched<double>(n);
            made.freq = Touched<double>(bins);
            made.amp = Touched<double>(bins);
            made.db = Touched<double>(bins);
            going = going && Hand(generation, [&] { m_results[m_resultsMade++] = std::move(made); });
        };
        // A buffer of point storage, and an index with its memory made, for count points.
        const auto points = [&](auto buffer, int count) {
            if (!going)
                return;
            auto made = Touched<typename std::remove_reference_t<decltype(this->*buffer)>::value_type>(count);
            going = Hand(generation, [&] { (this->*buffer).swap(made); });
        };
        const auto index = [&](Index Store::*buffer, int count) {
            if (!going)
                return;
            CPlotMinMaxIndex made;
            made.Reserve(count);
            going = Hand(generation, [&] { this->*buffer = Index{std::move(made), true}; });
        };
        result();
        points(&Store::m_time, n);
        points(&Store::m_spectrum, bins);
        index(&Store::m_timeIndex, n);
        points(&Store::m_bars, bins);
        index(&Store::m_spectrumIndex, bins);
        for (int i = 1; i < kResults && going; ++i)
            result();
        points(&Store::m_spareTime, n);
        index(&Store::m_spareTimeIndex, n);
        points(&Store::m_spareSpectrum, bins);
        index(&Store::m_spareSpectrumIndex, bins);
        Hand(generation, [&] { m_making = false; });
    }

    // One length at a time, in the order asked: a length asked for while another is being made
    // starts when that one has stopped, which it does at its next buffer.
    QThreadPool m_worker;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_length = 0;
    bool m_making = false;
    quint64 m_generation = 0;
    FftResult m_results[kResults];
    int m_resultsMade = 0;
    int m_resultsTaken = 0;
};

// Never destroyed: a worker may still be making buffers while statics are torn down.
Store &TheStore()
{
    static auto *store = new Store;
    return *store;
}

} // namespace

void PrepareFftMemory(int n)
{
    if (n >= kMinLength)
        TheStore().Prepare(n);
}

bool TakeFftResultMemory(int n, FftResult &result)
{
    return n >= kMinLength && TheStore().TakeResult(n, result);
}

QVector<QCPGraphData> TakeFftTimePoints(int n)
{
    if (n < kMinLength)
        return QVector<QCPGraphData>();
    QVector<QCPGraphData> points = TheStore().TakeBuffer(n, &Store::m_time);
    return points.isEmpty() ? TheStore().TakeBuffer(n, &Store::m_spareTime) : points;
}

QVector<QCPGraphData> TakeFftSpectrumPoints(int n)
{
    if (n < kMinLength)
        return QVector<QCPGraphData>();
    QVector<QCPGraphData> points = TheStore().TakeBuffer(n, &Store::m_spectrum);
    return points.isEmpty() ? TheStore().TakeBuffer(n, &Store::m_spareSpectrum) : points;
}

QVector<QCPBarsData> TakeFftSpectrumBars(int n)
{
    return n >= kMinLength ? TheStore().TakeBuffer(n, &Store::m_bars) : QVector<QCPBarsData>();
}

CPlotMinMaxIndex TakeFftTimeIndex(int n)
{
    return n >= kMinLength ? TheStore().TakeIndex(n, &Store::m_timeIndex, &Store::m_spareTimeIndex)
                           : CPlotMinMaxIndex();
}

CPlotMinMaxIndex TakeFftSpectrumIndex(int n)
{
    return n >= kMinLength ? TheStore().TakeIndex(n, &Store::m_spectrumIndex, &Store::m_spareSpectrumIndex)
                           : CPlotMinMaxIndex();
}
