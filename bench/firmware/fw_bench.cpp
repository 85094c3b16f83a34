// Raw exchange rate with the test firmware's packet agent in qemu-system-arm, over the
// emulated UART's loopback socket: exchanges per second and bytes per second for reads of
// 4 and 240 bytes and for writes of 240 bytes.
// Run: build/bin/firmware_bench [seconds per run, default 2]
#include "agentclient.h"
#include "firmwaresymbols.h"
#include "qemutarget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <functional>

namespace {

struct Rate
{
    qint64 exchanges = 0;
    qint64 bytes = 0;
    int failures = 0;
    double seconds = 0;
};

Rate Measure(int seconds, int bytesPerExchange, const std::function<bool()> &exchange)
{
    Rate rate;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000) {
        if (exchange())
            rate.bytes += bytesPerExchange;
        else
            ++rate.failures;
        ++rate.exchanges;
    }
    rate.seconds = timer.elapsed() / 1000.0;
    return rate;
}

void Print(QTextStream &out, const QString &what, const Rate &rate)
{
    out << QStringLiteral("%1  %2 exchanges/s  %3 bytes/s  (%4 exchanges, %5 failed)\n")
               .arg(what, -16)
               .arg(rate.exchanges / rate.seconds, 8, 'f', 1)
               .arg(rate.bytes / rate.seconds, 10, 'f', 0)
               .arg(rate.exchanges)
               .arg(rate.failures);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 2;
    QTextStream out(stdout);

    const QString missing = CQemuTarget::MissingPrerequisites();
    if (!missing.isEmpty()) {
        out << "firmware_bench: " << missing << "\n";
        return 1;
    }
    const QString elf = CQemuTarget::DefaultFirmwareElf();
    QString error;
    CFirmwareSymbols symbols;
    CQemuTarget qemu;
    CAgentClient agent;
    if (!symbols.Load(elf, error) || !qemu.Start(elf, error) || !agent.Connect(qemu.Port(), error)) {
        out << "firmware_bench: " << error << "\n";
        return 1;
    }
    const quint32 counter = symbols.Address(QStringLiteral("g_cnt32"));
    const quint32 scratch = symbols.Address(QStringLiteral("g_scratch"));
    const QByteArray block(240, '\x5A');
    QByteArray payload;

    out << "Packet agent in qemu-system-arm (mps2-an385), UART0 on 127.0.0.1:" << qemu.Port() << ", "
        << seconds << " s per run\n";
    Print(out, QStringLiteral("read 4 bytes"), Measure(seconds, 4, [&] {
              return agent.ReadChunk(counter, 4, payload, error) && payload.size() == 4;
          }));
    Print(out, QStringLiteral("read 240 bytes"), Measure(seconds, 240, [&] {
              return agent.ReadChunk(scratch, 240, payload, error) && payload.size() == 240;
          }));
    Print(out, QStringLiteral("write 240 bytes"), Measure(seconds, 240, [&] {
              return agent.WriteChunk(scratch, block, error);
          }));
    return 0;
}
