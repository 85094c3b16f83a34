// The ULINK probe layer: without a back end, and on the simulated board.
#include "probeone.h"
#include "probetwo.h"
#include "simboard.h"
#include "simprobe.h"

#include <QElapsedTimer>
#include <QTest>

namespace {
// The simulated region covers 0x20000000 to 0x20000FFF, since UseSim() adds 0x1000 bytes from
// here.
const quint32 kRam = 0x20000000;
} // namespace

class tst_ProbeTwo : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void withoutBackendOpenFailsAtOnce();
    void memoryAndReset();
    void connectNeedsOpenProbeAndClock();

private:
    std::shared_ptr<CSimBoard> UseSim();
};

void tst_ProbeTwo::cleanup()
{
    // The factories belong to the classes, not to a probe, so one left set would reach the next
    // test.
    ProbeOne::SetBackendFactory({});
    ProbeTwo::SetBackendFactory({});
}

std::shared_ptr<CSimBoard> tst_ProbeTwo::UseSim()
{
    auto board = std::make_shared<CSimBoard>();
    board->AddRegion(kRam, 0x1000);
    // The lambda holds a share of the board, and the returned pointer lets a test inspect the same
    // board the probe drives.
    ProbeTwo::SetBackendFactory([board] { return std::make_unique<CSimProbe>(board); });
    return board;
}

void tst_ProbeTwo::withoutBackendOpenFailsAtOnce()
{
    // The J-Link layer's back end does not make a ULINK reachable.
    auto board = std::make_shared<CSimBoard>();
    ProbeOne::SetBackendFactory([board] { return std::make_unique<CSimProbe>(board); });

    ProbeTwo probe;
    QElapsedTimer timer;
    timer.start();
    QString error;
    QVERIFY(!probe.OpenULink(0, 0, error));
    // The failure has to come at once, not after a wait for hardware.
    QVERIFY(timer.elapsed() < 1000);
    QVERIFY2(error.contains(QStringLiteral("ULINK")), qPrintable(error));
    QVERIFY(!probe.Connect(1000000, error));
    unsigned char byte = 0;
    QVERIFY(!probe.ReadMem(kRam, 1, &byte));
    QVERIFY(!probe.ResetTarget());
    QVERIFY(!probe.Disconnect());
    probe.CloseULink();
}

void tst_ProbeTwo::memoryAndReset()
{
    auto board = UseSim();
    ProbeTwo probe;
    QString error;
    QVERIFY(probe.OpenULink(0, 0, error));
    QVERIFY(probe.Connect(500000, error));
    QCOMPARE(board->LastClock(), 500000u);

    const QByteArray data("\xAA\xBB\xCC", 3);
    QVERIFY(probe.WriteMem(kRam + 1, data.size(), reinterpret_cast<const unsigned char *>(data.constData())));
    QVERIFY(probe.WriteU32(kRam + 8, 0xCAFEF00D));
    QByteArray back(12, '\0');
    QVERIFY(probe.ReadMem(kRam, back.size(), reinterpret_cast<unsigned char *>(back.data())));
    // The three bytes land at offsets 1 to 3 and the word at 8, low byte first: 0xCAFEF00D reads
    // back as 0D F0 FE CA.
    QCOMPARE(back, QByteArray("\0\xAA\xBB\xCC\0\0\0\0\x0D\xF0\xFE\xCA", 12));
    // Starts inside the region, but 0xFFE + 4 = 0x1002 ends two bytes past it, so the whole read
    // must fail.
    QVERIFY(!probe.ReadMem(kRam + 0xFFE, 4, reinterpret_cast<unsigned char *>(back.data())));

    QVERIFY(probe.ResetTarget());
    QCOMPARE(board->Resets(), 1);
    QVERIFY(probe.Disconnect());
    probe.CloseULink();
    QVERIFY(!probe.ReadMem(kRam, 1, reinterpret_cast<unsigned char *>(back.data())));
}

void tst_ProbeTwo::connectNeedsOpenProbeAndClock()
{
    UseSim();
    ProbeTwo probe;
    QString error;
    QVERIFY(!probe.Connect(1000000, error));
    QVERIFY(!error.isEmpty());
    QVERIFY(probe.OpenULink(0, 0, error));
    // Cleared so that the next check sees the message for the zero clock, not the earlier one.
    error.clear();
    QVERIFY(!probe.Connect(0, error));
    QVERIFY(!error.isEmpty());
    // The rejected clock must leave the probe open, so a valid one succeeds without another
    // OpenULink.
    QVERIFY(probe.Connect(1000000, error));
}

QTEST_GUILESS_MAIN(tst_ProbeTwo)
#include "tst_probetwo.moc"
