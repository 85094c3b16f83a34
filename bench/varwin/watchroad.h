#pragma once

// The road of the watch-view benchmarks: the simulated target program behind the TCP-client
// link, the firmware variables that move on every read, and a timer of the GUI thread's work
// per UI tick.
#include "fakeenginewindow.h"
#include "globalparams.h"
#include "linktype.h"
#include "simtargetrunner.h"
#include "tickstats.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QString>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>

// One of the firmware's moving variables.
struct MovingVar
{
    QString name;
    quint32 size;
    QString type;
};

// Starts the simulated target and points the link settings at it (UI tick 20 ms, rows read
// at rowInterval ms); false with the reason printed.
inline bool StartWatchRoad(CSimTargetRunner &target, int rowInterval, QTextStream &out)
{
    QString error;
    if (!target.Start({QStringLiteral("--listen"), QStringLiteral("0")}, error)) {
        out << "cannot start the simulated target: " << error << '\n';
        return false;
    }
    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.remotePort = QString::number(target.Port());
    g_globalParams.uiInterval = 20;
    g_globalParams.sampleInterval = rowInterval;
    return true;
}

// The moving variables in address order, so the rows that alias them read as few blocks.
inline QList<MovingVar> MovingVars(const CSimTargetRunner &target)
{
    QList<MovingVar> moving{{QStringLiteral("g_counter"), 4, QStringLiteral("uint32_t")},
                            {QStringLiteral("g_sine"), 4, QStringLiteral("float")},
                            {QStringLiteral("g_motor.position"), 4, QStringLiteral("int32_t")},
                            {QStringLiteral("g_motor.temperature"), 4, QStringLiteral("float")},
                            {QStringLiteral("g_motor.speed"), 2, QStringLiteral("int16_t")}};
    std::sort(moving.begin(), moving.end(), [&target](const MovingVar &a, const MovingVar &b) {
        return target.Address(a.name) < target.Address(b.name);
    });
    return moving;
}

// One run's figures.
struct TickRun
{
    TickStats tickMs;
    TickStats updateMs;
    TickStats paintMs;
    TickStats cpuMs;
    TickStats counts;
    double batchesPerSecond = 0;
};

// Times the GUI thread's work on each batch the window receives: update(batch), then the
// painting of the view until the next batch (the view adds it up in paintNs and, as thread
// CPU time, in paintCpuNs). count, when set, is read as one more figure per tick and reset
// before each batch.
class CTickTimer
{
public:
    template <class View>
    CTickTimer(FakeEngineWindow &window, TimedView<View> &view)
        : m_window(window), m_paintNs(view.paintNs), m_paintCpuNs(view.paintCpuNs)
    {
        m_window.onBatch = [this](const SampleBatch &batch) {
            Close();
            ++m_batches;
            m_paintNs = 0;
            m_paintCpuNs = 0;
            if (count)
                *count = 0;
            QElapsedTimer tick;
            tick.start();
            const qint64 cpu = ThreadCpuNs();
            update(batch);
            m_updateCpuMs = (ThreadCpuNs() - cpu) / 1e6;
            m_updateMs = tick.nsecsElapsed() / 1e6;
            m_open = true;
        };
    }
    ~CTickTimer() { m_window.onBatch = nullptr; }

    std::function<void(const SampleBatch &)> update;
    int *count = nullptr;

    // Records for seconds after a warm-up.
    void Run(int warmUpMs, int seconds, TickRun &result)
    {
        m_run = &result;
        QEventLoop loop;
        m_recording = false;
        QTimer::singleShot(warmUpMs, &loop, [this] {
            m_recording = true;
            m_batches = 0;
        });
        QTimer::singleShot(warmUpMs + seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        Close();
        result.batchesPerSecond = m_batches / double(seconds);
        m_recording = false;
        m_run = nullptr;
        m_window.ClearReceived();
    }

private:
    void Close()
    {
        if (m_open && m_recording && m_run) {
            m_run->tickMs.Add(m_updateMs + m_paintNs / 1e6);
            m_run->updateMs.Add(m_updateMs);
            m_run->paintMs.Add(m_paintNs / 1e6);
            m_run->cpuMs.Add(m_updateCpuMs + m_paintCpuNs / 1e6);
            if (count)
                m_run->counts.Add(*count);
        }
        m_open = false;
    }

    FakeEngineWindow &m_window;
    qint64 &m_paintNs;
    qint64 &m_paintCpuNs;
    TickRun *m_run = nullptr;
    bool m_recording = false;
    bool m_open = false;
    double m_updateMs = 0;
    double m_updateCpuMs = 0;
    int m_batches = 0;
};

// The figures of all rounds, product and reference.
struct PairedTicks
{
    TickRun product;
    TickRun reference;
    TickStats productRate;
    TickStats referenceRate;
};

// The GUI thread's time per tick, awake and on its CPU clock.
struct GuiTicks
{
    TickStats busy;
    TickStats cpu;

    void Append(const GuiTicks &other)
    {
        busy.Append(other.busy);
        cpu.Append(other.cpu);
    }
};

// One round's line of a GUI-thread benchmark: the product's figures, whether its goal held,
// and the reference's.
inline void PrintGuiRound(QTextStream &out, int round, const QString &productName, const GuiTicks &product,
                          double batchesPerSecond, bool met, const QString &referenceName,
                          const GuiTicks &reference)
{
    out << QStringLiteral("run %1: %2 median %3 ms, p99 %4 ms (CPU %5 / %6 ms, %7 ticks, %8 batches/s) %9; "
                          "%10 median %11 ms, p99 %12 ms\n")
               .arg(round)
               .arg(productName)
               .arg(product.busy.Median(), 0, 'f', 3)
               .arg(product.busy.At(0.99), 0, 'f', 3)
               .arg(product.cpu.Median(), 0, 'f', 3)
               .arg(product.cpu.At(0.99), 0, 'f', 3)
               .arg(product.busy.values.size())
               .arg(batchesPerSecond, 0, 'f', 1)
               .arg(met ? QStringLiteral("met") : QStringLiteral("missed"))
               .arg(referenceName)
               .arg(reference.busy.Median(), 0, 'f', 3)
               .arg(reference.busy.At(0.99), 0, 'f', 3);
    out.flush();
}

inline void AppendRun(TickRun &all, const TickRun &run)
{
    all.tickMs.Append(run.tickMs);
    all.updateMs.Append(run.updateMs);
    all.paintMs.Append(run.paintMs);
    all.cpuMs.Append(run.cpuMs);
    all.counts.Append(run.counts);
}

// Rounds of the product's run then the reference's (useReference tells the update which),
// one line per round.
inline void RunPairedRounds(CTickTimer &timer, int rounds, int warmUpMs, int seconds,
                            bool &useReference, const QString &productName,
                            const QString &referenceName, QTextStream &out, PairedTicks &all)
{
    for (int round = 1; round <= rounds; ++round) {
        TickRun a;
        TickRun b;
        useReference = false;
        timer.Run(warmUpMs, seconds, a);
        useReference = true;
        timer.Run(warmUpMs, seconds, b);
        AppendRun(all.product, a);
        AppendRun(all.reference, b);
        all.productRate.Add(a.batchesPerSecond);
        all.referenceRate.Add(b.batchesPerSecond);
        out << QStringLiteral("round %1: %2 %3 ms median, %4 ms p99 (%5 ticks, %6 batches/s); "
                              "%7 %8 ms median, %9 ms p99 (%10 ticks, %11 batches/s)\n")
                   .arg(round)
                   .arg(productName)
                   .arg(a.tickMs.Median(), 0, 'f', 3)
                   .arg(a.tickMs.At(0.99), 0, 'f', 3)
                   .arg(a.tickMs.values.size())
                   .arg(a.batchesPerSecond, 0, 'f', 1)
                   .arg(referenceName)
                   .arg(b.tickMs.Median(), 0, 'f', 3)
                   .arg(b.tickMs.At(0.99), 0, 'f', 3)
                   .arg(b.tickMs.values.size())
                   .arg(b.batchesPerSecond, 0, 'f', 1);
        out.flush();
    }
}

// The GUI thread's CPU time per tick of both, the machine's load, and the goal judged on the
// product's wall time and, apart from it, on its CPU time (median and p99 under goalMs).
inline void PrintCpuAndGoal(QTextStream &out, const PairedTicks &all, double goalMs, const QString &scope)
{
    const TickStats &cpu = all.product.cpuMs;
    const TickStats &referenceCpu = all.reference.cpuMs;
    const double ratio = cpu.Median() > 0 ? referenceCpu.Median() / cpu.Median() : 0;
    out << QStringLiteral("GUI-thread CPU per tick (product):                 %1 ms\n").arg(cpu.Text(3));
    out << QStringLiteral("GUI-thread CPU per tick (reference):               %1 ms\n").arg(referenceCpu.Text(3));
    out << QStringLiteral("  ratio reference / product (CPU medians):         %1\n").arg(ratio, 0, 'f', 1);
    out << QStringLiteral("load average at the end:                           %1\n").arg(LoadAverage());
    const auto verdict = [goalMs](const TickStats &stats) {
        return stats.Median() < goalMs && stats.At(0.99) < goalMs ? QStringLiteral("met")
                                                                  : QStringLiteral("missed");
    };
    out << QStringLiteral("goal: under %1 ms per tick at %2 (median and p99): wall %3, GUI-thread CPU %4\n")
               .arg(goalMs)
               .arg(scope, verdict(all.product.tickMs), verdict(cpu));
}
