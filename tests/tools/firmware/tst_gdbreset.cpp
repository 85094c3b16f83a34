// "MCU复位" on the GDB remote back end against QEMU's stub on the test firmware: what the back
// end says of a reset agrees with the firmware, read past the program over its own agent link.
// A reset counts as done only when the target restarted (its millisecond counter starts again);
// one the emulator acknowledges while the firmware runs on is said to be just that, and the
// core runs in either case.
#include "firmwarefixture.h"

#include "gdbremoteprobe.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

class tst_GdbReset : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resetSaysWhatHappened();

private:
    quint32 Counter();

    CFirmwareFixture m_fw;
};

void tst_GdbReset::initTestCase()
{
    m_fw.m_qemu.EnableGdbStub(true);
    FIRMWARE_BOOT_OR_SKIP(m_fw);
}

quint32 tst_GdbReset::Counter()
{
    quint32 value = 0;
    QString error;
    if (!m_fw.m_agent.ReadValue(m_fw.Addr(QStringLiteral("g_cnt32")), value, error))
        qWarning("agent: %s", qPrintable(error));
    return value;
}

void tst_GdbReset::resetSaysWhatHappened()
{
    CGdbRemoteProbe probe(QStringLiteral("127.0.0.1"), m_fw.m_qemu.GdbPort());
    QString error;
    QElapsedTimer waited;
    waited.start();
    while (!probe.Open(0, 0, error) && waited.elapsed() < CFirmwareFixture::WAIT_MS)
        QTest::qWait(50);
    QVERIFY2(probe.IsOpen() && probe.Connect(4000000, error), qPrintable(error));
    // Long enough running that a restart shows as a counter far below it.
    QTRY_VERIFY_WITH_TIMEOUT(Counter() > 2000, CFirmwareFixture::WAIT_MS);
    const quint32 before = Counter();

    const bool reset = probe.ResetTarget();
    const QString said = probe.LastError();
    const quint32 after = Counter();
    if (reset) {
        QVERIFY2(after < before, qPrintable(QStringLiteral("reported as done, counter %1 -> %2").arg(before).arg(after)));
    } else {
        QVERIFY2(said.contains(QStringLiteral("acknowledged")) && said.contains(QStringLiteral("did not restart")),
                 qPrintable(said));
        QVERIFY2(after >= before, qPrintable(QStringLiteral("reported as not done, counter %1 -> %2").arg(before).arg(after)));
    }
    // The core runs on, and the back end goes on working.
    QTRY_VERIFY_WITH_TIMEOUT(Counter() > after + 100, CFirmwareFixture::WAIT_MS);
    quint8 bytes[4];
    QVERIFY2(probe.ReadMem(m_fw.Addr(QStringLiteral("g_cnt32")), 4, bytes), qPrintable(probe.LastError()));
    QVERIFY(probe.Close());
}

QTEST_GUILESS_MAIN(tst_GdbReset)
#include "tst_gdbreset.moc"
