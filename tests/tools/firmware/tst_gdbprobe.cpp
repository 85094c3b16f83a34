// The J-Link link through the GDB remote back end against QEMU's GDB stub, on the test
// firmware: the back end on its own first (registers, errors, the halt around each access),
// then the adaptor as the program uses it: RTT control block, live counter, writes, RTT text.
#include "firmwarefixture.h"

#include "fakemainwindow.h"
#include "gdbremoteprobe.h"
#include "globalparams.h"
#include "linkj.h"
#include "probeone.h"

#include <QElapsedTimer>
#include <QTest>
#include <QtEndian>

#include <memory>

namespace {

const int kOpenWaitMs = 10000;

quint32 Le32(const QByteArray &bytes)
{
    return bytes.size() >= 4 ? qFromLittleEndian<quint32>(bytes.constData()) : 0;
}

} // namespace

class tst_GdbProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void backendReadsRegistersAndRunsBetweenAccesses();
    void serverErrorsBecomeErrors();
    void linkFindsTheRttControlBlock();
    void counterChangesWhileRead();
    void writeReadsBack();
    void rttTextBothWays();

private:
    // The back end, opened and connected; the stub listens only once the emulator runs.
    std::unique_ptr<CGdbRemoteProbe> OpenBackend(QString &error);
    // A J-Link link of the function's own through the GDB back end, opened, its RTT control
    // block found and RTT started; false with the reason when it does not come up.
    bool OpenLink(QString &error);
    quint32 ReadU32(quint32 addr);

    CFirmwareFixture m_fw;
    FakeMainWindow m_window;
    GlobalParams m_params;
    std::unique_ptr<CLinkJ> m_link;
    quint16 m_gdbPort = 0;
};

void tst_GdbProbe::initTestCase()
{
    m_fw.m_qemu.EnableGdbStub(true);
    FIRMWARE_BOOT_OR_SKIP(m_fw);
    m_gdbPort = m_fw.m_qemu.GdbPort();
    QVERIFY(m_gdbPort != 0);
    m_window.varAddrs.insert(QStringLiteral("_SEGGER_RTT.acID"), m_fw.Addr(QStringLiteral("_SEGGER_RTT")));
    m_window.Install();
    const quint16 port = m_gdbPort;
    ProbeOne::SetBackendFactory([port] { return std::make_unique<CGdbRemoteProbe>(QStringLiteral("127.0.0.1"), port); });
}

void tst_GdbProbe::cleanupTestCase()
{
    ProbeOne::SetBackendFactory({});
}

// The stub serves one debugger at a time: a function's link is gone before the next begins.
void tst_GdbProbe::cleanup()
{
    if (m_link)
        m_link->Close();
    m_link.reset();
}

std::unique_ptr<CGdbRemoteProbe> tst_GdbProbe::OpenBackend(QString &error)
{
    auto probe = std::make_unique<CGdbRemoteProbe>(QStringLiteral("127.0.0.1"), m_gdbPort);
    QElapsedTimer waited;
    waited.start();
    while (!probe->Open(0, 0, error)) {
        if (waited.elapsed() > kOpenWaitMs)
            return nullptr;
        QTest::qWait(50);
    }
    if (!probe->Connect(4000000, error))
        return nullptr;
    return probe;
}

quint32 tst_GdbProbe::ReadU32(quint32 addr)
{
    QByteArray out;
    if (!m_link->ReadMem(addr, 4, out, 1000) || out.size() != 4)
        return 0;
    return Le32(out);
}

void tst_GdbProbe::backendReadsRegistersAndRunsBetweenAccesses()
{
    QString error;
    std::unique_ptr<CGdbRemoteProbe> probe = OpenBackend(error);
    QVERIFY2(probe, qPrintable(error));
    QCOMPARE(probe->Version(), QStringLiteral("GDB remote 127.0.0.1:%1").arg(m_gdbPort));

    // The firmware idles in its main loop in flash, its stack in RAM.
    quint32 pc = 0;
    quint32 sp = 0;
    QVERIFY2(probe->ReadReg(ARM_REG_R15, pc), qPrintable(probe->LastError()));
    QVERIFY2(probe->ReadReg(ARM_REG_R13, sp), qPrintable(probe->LastError()));
    QVERIFY2(pc < 0x00400000, qPrintable(QString::number(pc, 16)));
    QVERIFY2(sp >= 0x20000000 && sp < 0x20400000, qPrintable(QString::number(sp, 16)));
    // QEMU's target description names no system registers.
    quint32 msp = 0;
    QTest::ignoreMessage(QtWarningMsg, "probe: the GDB server has no register msp");
    QVERIFY(!probe->ReadReg(ARM_REG_MSP, msp));
    quint32 xpsr = 0;
    QVERIFY2(probe->ReadReg(ARM_REG_XPSR, xpsr), qPrintable(probe->LastError()));
    QVERIFY2(xpsr & (1u << 24), "the Thumb bit of xPSR is set on a Cortex-M core");

    // Each access halts the core once and lets it run again: the counter moves on between.
    const quint32 counter = m_fw.Addr(QStringLiteral("g_cnt32"));
    const quint64 haltsBefore = probe->Halts();
    quint8 bytes[4];
    QVERIFY(probe->ReadMem(counter, 4, bytes));
    const quint32 first = qFromLittleEndian<quint32>(bytes);
    QTRY_VERIFY_WITH_TIMEOUT(probe->ReadMem(counter, 4, bytes) && qFromLittleEndian<quint32>(bytes) > first + 20,
                             CFirmwareFixture::WAIT_MS);
    QVERIFY(probe->Halts() >= haltsBefore + 2);
    QVERIFY(probe->Close());
    QVERIFY(!probe->IsOpen());
}

void tst_GdbProbe::serverErrorsBecomeErrors()
{
    QString error;
    std::unique_ptr<CGdbRemoteProbe> probe = OpenBackend(error);
    QVERIFY2(probe, qPrintable(error));
    quint8 bytes[8];
    // Nothing is mapped at the top of the address space: the stub answers "E14".
    QVERIFY(!probe->ReadMem(0xFFFFFFF8u, 8, bytes));
    QVERIFY2(probe->LastError().contains(QStringLiteral("refused to read 8 bytes at 0xfffffff8: error 14")),
             qPrintable(probe->LastError()));
    // The conversation goes on after an error reply.
    QVERIFY2(probe->ReadMem(m_fw.Addr(QStringLiteral("g_cnt32")), 4, bytes), qPrintable(probe->LastError()));
    QVERIFY(probe->Close());
}

bool tst_GdbProbe::OpenLink(QString &error)
{
    m_link = std::make_unique<CLinkJ>();
    m_link->SetParams(&m_params);
    QElapsedTimer waited;
    waited.start();
    while (!m_link->Open()) {
        if (waited.elapsed() > kOpenWaitMs) {
            error = QStringLiteral("the J-Link link did not open through the GDB server");
            return false;
        }
        QTest::qWait(50);
    }
    if (!m_link->findRttControlBlock()) {
        error = QStringLiteral("no RTT control block found over the link");
        return false;
    }
    if (!m_link->RTTStart()) {
        error = QStringLiteral("RTT did not start on the link");
        return false;
    }
    return true;
}

void tst_GdbProbe::linkFindsTheRttControlBlock()
{
    QString error;
    QVERIFY2(OpenLink(error), qPrintable(error));
    QVERIFY(m_link->IsOpen());
    QVERIFY2(m_link->Description().startsWith(QStringLiteral("JLink[GDB remote 127.0.0.1:")),
             qPrintable(m_link->Description()));
    QCOMPARE(m_link->RttControlBlockAddr(), m_fw.Addr(QStringLiteral("_SEGGER_RTT")));
    QCOMPARE(m_link->UpCount(), 5u);
    QCOMPARE(m_link->UpChannelName(0), QStringLiteral("Terminal"));
}

void tst_GdbProbe::counterChangesWhileRead()
{
    QString error;
    QVERIFY2(OpenLink(error), qPrintable(error));
    const quint32 counter = m_fw.Addr(QStringLiteral("g_cnt32"));
    QList<quint32> seen;
    QElapsedTimer timer;
    timer.start();
    while (seen.size() < 5 && timer.elapsed() < CFirmwareFixture::WAIT_MS) {
        const quint32 value = ReadU32(counter);
        QVERIFY(value != 0);
        if (seen.isEmpty() || value != seen.last())
            seen << value;
        QTest::qWait(20);
    }
    QVERIFY2(seen.size() == 5, "the counter did not move between reads");
    for (int i = 1; i < seen.size(); ++i)
        QVERIFY(seen.at(i) > seen.at(i - 1));
}

void tst_GdbProbe::writeReadsBack()
{
    QString error;
    QVERIFY2(OpenLink(error), qPrintable(error));
    const quint32 setpoint = m_fw.Addr(QStringLiteral("g_setpoint"));
    const quint32 feedback = m_fw.Addr(QStringLiteral("g_feedback"));
    QByteArray value(4, '\0');
    qToLittleEndian<qint32>(-4321, value.data());
    QVERIFY(m_link->WriteMem(setpoint, 4, value));
    QCOMPARE(qint32(ReadU32(setpoint)), -4321);
    // The firmware ran after the write and answered it.
    QTRY_COMPARE_WITH_TIMEOUT(qint32(ReadU32(feedback)), -8641, CFirmwareFixture::WAIT_MS);
    QVERIFY(m_link->WriteU32(setpoint, 77));
    QTRY_COMPARE_WITH_TIMEOUT(qint32(ReadU32(feedback)), 155, CFirmwareFixture::WAIT_MS);
}

void tst_GdbProbe::rttTextBothWays()
{
    QString error;
    QVERIFY2(OpenLink(error), qPrintable(error));
    QVERIFY(m_link->RTTWrite(0, QByteArrayLiteral("probe says hi\n")));
    QByteArray text;
    QByteArray chunk;
    QTRY_VERIFY_WITH_TIMEOUT((m_link->RTTRead(0, chunk) && (text += chunk, true)
                              && text.contains("echo: probe says hi\n")),
                             CFirmwareFixture::WAIT_MS);
    // The once-a-second line comes too.
    QTRY_VERIFY_WITH_TIMEOUT((m_link->RTTRead(0, chunk) && (text += chunk, true) && text.contains("uptime ")),
                             CFirmwareFixture::WAIT_MS);
}

QTEST_MAIN(tst_GdbProbe)
#include "tst_gdbprobe.moc"
