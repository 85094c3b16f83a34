// Memory reads of 4, 64 and 1024 bytes per exchange through the two probe back ends, beside
// the packet agent, on this machine and in this run:
//
//   OpenOCD back end, scripted server
//               the OpenOCD back end against the test's scripted Tcl server on a RAM image,
//               not a real openocd: openocd cannot answer memory reads here, as it reaches no
//               target (the emulator offers no JTAG or SWD port), so this row shows what the
//               back end's own protocol handling costs, not what a real openocd takes;
//   GDB remote  the GDB remote back end against QEMU's stub on the test firmware: each read
//               halts the core, reads and resumes it;
//   GDB halted  the same reads with the core kept halted (the protocol client alone), which
//               shows what the halt and resume around each read cost;
//   agent       the TCP-client link's chunked reads from the firmware's packet agent over
//               QEMU's UART (the same emulated target), the reference.
//
// Runs alternate (OpenOCD back end, GDB remote, GDB halted, agent, then again) for the given
// number of rounds; each path prints min/median/max exchanges/s and the median bytes/s, with its
// ratio to the agent. Goal: 4-byte reads through each back end at 1,000 exchanges/s or more in
// every round. Exits with 1 when a path could not be set up, 3 when the goal is missed.
//
// Run: build/bin/probe_bench [seconds per run, default 1] [rounds, default 3]
#include "gdbremoteclient.h"
#include "gdbremoteprobe.h"
#include "globalparams.h"
#include "linktcpc.h"
#include "openocdprobe.h"
#include "qemutarget.h"
#include "scriptedopenocd.h"
#include "firmwaresymbols.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace {

const quint32 kRam = 0x20000000;
// Free RAM of the firmware, above its globals.
const quint32 kFreeRam = 0x20010000;
const QList<int> kSizes = {4, 64, 1024};
// Each read must be at least this fast to count as usable for a 1 ms watch interval.
const double kGoalExchanges = 1000.0;

double Measure(double seconds, const std::function<bool()> &read, int &failures)
{
    QElapsedTimer timer;
    timer.start();
    qint64 done = 0;
    while (timer.nsecsElapsed() < qint64(seconds * 1e9)) {
        if (!read())
            ++failures;
        ++done;
    }
    return done / (timer.nsecsElapsed() / 1e9);
}

struct Figures
{
    QList<double> rates;
    int failures = 0;
    double Median() const
    {
        QList<double> sorted = rates;
        std::sort(sorted.begin(), sorted.end());
        return sorted.isEmpty() ? 0.0 : sorted.at(sorted.size() / 2);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QStringList args = app.arguments();
    const double seconds = args.size() > 1 ? qMax(0.1, args.at(1).toDouble()) : 1.0;
    const int rounds = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 3;
    QTextStream out(stdout);

    // The OpenOCD back end against the scripted server.
    CScriptedOpenOcd peer;
    peer.AddRam(kRam, 64 * 1024);
    QString error;
    if (!peer.Start(error)) {
        out << "probe_bench: " << error << "\n";
        return 1;
    }
    COpenOcdProbe openocd(QStringLiteral("127.0.0.1"), peer.Port());
    if (!openocd.Open(0, 0, error) || !openocd.Connect(4000000, error)) {
        out << "probe_bench: " << error << "\n";
        return 1;
    }

    // QEMU with the packet agent on UART0 and the GDB stub.
    const QString missing = CQemuTarget::MissingPrerequisites();
    if (!missing.isEmpty()) {
        out << "probe_bench: " << missing << "\n";
        return 1;
    }
    CFirmwareSymbols symbols;
    CQemuTarget qemu;
    qemu.EnableGdbStub(true);
    if (!symbols.Load(CQemuTarget::DefaultFirmwareElf(), error) || !qemu.Start(CQemuTarget::DefaultFirmwareElf(), error)) {
        out << "probe_bench: " << error << "\n";
        return 1;
    }
    GlobalParams params;
    params.remoteIP = QStringLiteral("127.0.0.1");
    params.remotePort = QString::number(qemu.Port());
    CLinkTcpC agent;
    agent.SetParams(&params);
    if (!agent.Open()) {
        out << "probe_bench: the TCP-client link did not connect to the agent\n";
        return 1;
    }
    // The stub listens once the emulator runs.
    auto gdb = std::make_unique<CGdbRemoteProbe>(QStringLiteral("127.0.0.1"), qemu.GdbPort());
    QElapsedTimer waited;
    waited.start();
    while (!gdb->Open(0, 0, error)) {
        if (waited.elapsed() > 10000) {
            out << "probe_bench: " << error << "\n";
            return 1;
        }
        QThread::msleep(50);
    }
    if (!gdb->Connect(4000000, error)) {
        out << "probe_bench: " << error << "\n";
        return 1;
    }

    out << "Memory reads per exchange, " << seconds << " s per run, " << rounds << " rounds (A B A B)\n";
    out << "  OpenOCD back end: against the scripted Tcl server on 127.0.0.1:" << peer.Port()
        << " (not a real openocd); GDB remote and agent: qemu-system-arm "
        << "mps2-an385, stub on 127.0.0.1:" << qemu.GdbPort() << ", UART0 on 127.0.0.1:" << qemu.Port() << "\n";
    out.flush();

    const QString kOpenOcd = QStringLiteral("OpenOCD back end, scripted server");
    const QStringList paths = {kOpenOcd, "GDB remote", "GDB halted", "agent"};
    std::map<int, std::map<QString, Figures>> figures;
    QByteArray buffer(4096, '\0');
    quint64 halts = 0;
    for (int size : kSizes) {
        for (int round = 0; round < rounds; ++round) {
            for (const QString &path : paths) {
                Figures &f = figures[size][path];
                if (path == kOpenOcd) {
                    f.rates << Measure(seconds, [&] {
                        return openocd.ReadMem(kRam, size, reinterpret_cast<quint8 *>(buffer.data()));
                    }, f.failures);
                } else if (path == QLatin1String("GDB remote")) {
                    const quint64 before = gdb->Halts();
                    f.rates << Measure(seconds, [&] {
                        return gdb->ReadMem(kFreeRam, size, reinterpret_cast<quint8 *>(buffer.data()));
                    }, f.failures);
                    halts += gdb->Halts() - before;
                } else if (path == QLatin1String("GDB halted")) {
                    // The stub takes one client: the back end steps aside for the bare client.
                    gdb->Close();
                    CGdbRemoteClient client;
                    QByteArray reply;
                    bool ok = false;
                    for (int attempt = 0; attempt < 100 && !ok; ++attempt) {
                        ok = client.Connect(QStringLiteral("127.0.0.1"), qemu.GdbPort(), 3000, error)
                             && client.Request("QStartNoAckMode", 2000, reply, error);
                        if (!ok)
                            QThread::msleep(20);
                    }
                    client.SetAckMode(false);
                    client.Request("?", 2000, reply, error, true);
                    const QByteArray request = "m" + QByteArray::number(kFreeRam, 16) + ',' + QByteArray::number(size, 16);
                    f.rates << Measure(seconds, [&] {
                        return client.Request(request, 2000, reply, error) && reply.size() == 2 * size;
                    }, f.failures);
                    client.Request("D", 2000, reply, error);
                    client.Close();
                    gdb = std::make_unique<CGdbRemoteProbe>(QStringLiteral("127.0.0.1"), qemu.GdbPort());
                    waited.restart();
                    while (!gdb->Open(0, 0, error) && waited.elapsed() < 10000)
                        QThread::msleep(20);
                    if (!gdb->Connect(4000000, error)) {
                        out << "probe_bench: " << error << "\n";
                        return 1;
                    }
                } else {
                    QByteArray read;
                    f.rates << Measure(seconds, [&] {
                        return agent.ReadMem(kFreeRam, size, read, 1000) && read.size() == size;
                    }, f.failures);
                }
            }
        }
    }

    bool met = true;
    for (int size : kSizes) {
        out << "\n" << size << " bytes per read:\n";
        const double reference = figures[size]["agent"].Median();
        for (const QString &path : paths) {
            const Figures &f = figures[size][path];
            const double median = f.Median();
            out << QStringLiteral("  %1 exchanges/s min %2 median %3 max %4   %5 bytes/s   x%6 the agent%7\n")
                       .arg(path, -33)
                       .arg(*std::min_element(f.rates.begin(), f.rates.end()), 8, 'f', 0)
                       .arg(median, 8, 'f', 0)
                       .arg(*std::max_element(f.rates.begin(), f.rates.end()), 8, 'f', 0)
                       .arg(median * size, 10, 'f', 0)
                       .arg(reference > 0 ? median / reference : 0.0, 6, 'f', 2)
                       .arg(f.failures ? QStringLiteral("  (%1 failed)").arg(f.failures) : QString());
            if (path != QLatin1String("GDB halted") && path != QLatin1String("agent") && size == 4)
                met = met && *std::min_element(f.rates.begin(), f.rates.end()) >= kGoalExchanges;
        }
        const double halting = figures[size]["GDB remote"].Median();
        const double halted = figures[size]["GDB halted"].Median();
        if (halting > 0 && halted > 0)
            out << QStringLiteral("  halt and resume around each GDB read: %1 us more per read\n")
                       .arg(1e6 / halting - 1e6 / halted, 0, 'f', 0);
    }
    out << "\nGDB remote halted the core " << halts << " times.\n";
    out << "Goal: 4-byte reads through each back end at " << kGoalExchanges
        << " exchanges/s or more (a 1 ms watch interval), in every round: " << (met ? "met" : "NOT met") << "\n";
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    if (loadAverage.open(QIODevice::ReadOnly))
        out << "load " << loadAverage.readAll().split(' ').mid(0, 3).join(' ') << "\n";
    gdb->Close();
    agent.Close();
    return met ? 0 : 3;
}
