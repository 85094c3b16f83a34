// The J-Link and ULINK links through the probe layers' simulated back end, on a board that
// runs the simulated firmware.
#include "fakemainwindow.h"
#include "globalparams.h"
#include "linkj.h"
#include "linku.h"
#include "simboard.h"
#include "simfirmware.h"
#include "simprobe.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

#include <memory>

namespace {

// Runs the J-Link and ULINK adaptors against a simulated board, with the shared tests repeated for
// each probe. Before a test, init builds the board, the firmware on it, the settings and a window,
// and registers factories that give both probe layers a CSimProbe on that same board. Make then
// creates the link under test. Tests move the target on with Advance or set a fault on the board,
// and check the outcome through the link or on the board itself. Afterwards cleanup drops the link
// first and the factories last.
enum Probe { JLink, ULink };

// Looks the address up by symbol name, so no test repeats the address of a firmware variable.
// Dotted names such as g_motor.speed reach a member.
quint32 Addr(const char *name)
{
    return CSimFirmware::Symbol(QLatin1String(name)).addr;
}

// Decodes the first four bytes, lowest first: FA 00 00 00 gives 250. Shorter input gives 0 instead
// of a read past its end.
quint32 Le32(const QByteArray &bytes)
{
    return bytes.size() >= 4 ? qFromLittleEndian<quint32>(bytes.constData()) : 0;
}

// Shared by the _data slots below. The values are cast to int because the column type must match
// the type named in QFETCH.
void AddProbes()
{
    QTest::addColumn<int>("probe");
    QTest::newRow("J-Link") << int(JLink);
    QTest::newRow("ULINK") << int(ULink);
}

} // namespace

class tst_AdaptorProbe : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after each test function, and around each row of a
    // data-driven one, so every row starts with a new board.
    void init();
    void cleanup();

    void openConnectsAtTheClock_data() { AddProbes(); }
    void openConnectsAtTheClock();
    void openFails_data();
    void openFails();
    void memoryThroughTheProbe_data() { AddProbes(); }
    void memoryThroughTheProbe();
    void resetAndRegisters_data() { AddProbes(); }
    void resetAndRegisters();
    void probePulledFailsEveryTransfer_data() { AddProbes(); }
    void probePulledFailsEveryTransfer();

    void jlinkRttThroughTheProbe();
    void jlinkRttNeedsAControlBlock();
    void ulinkRttThroughMemory();
    void jlinkDescriptionWithoutVersion();

private:
    CLinkAdaptor *Make(int probe);
    void UseSimBackend();

    // Shared ownership, because the factory lambdas keep copies of this pointer.
    std::shared_ptr<CSimBoard> m_board;
    std::unique_ptr<CSimFirmware> m_firmware;
    // The link gets the address of this member, so openFails can still change the clocks after
    // Make.
    GlobalParams m_params;
    std::unique_ptr<CLinkAdaptor> m_link;
    FakeMainWindow *m_window = nullptr;
};

void tst_AdaptorProbe::init()
{
    m_board = std::make_shared<CSimBoard>();
    m_firmware = std::make_unique<CSimFirmware>(m_board);
    // Starts from defaults again, since openFails sets both clocks to 0. The two clocks differ so
    // that openConnectsAtTheClock can tell which one a link used.
    m_params = GlobalParams();
    m_params.jClock = 4000000;
    m_params.uClock = 2000000;
    UseSimBackend();
    m_window = new FakeMainWindow;
    m_window->Install();
}

void tst_AdaptorProbe::cleanup()
{
    // The link goes first, while the window and the back-end factories still exist.
    m_link.reset();
    delete m_window;
    m_window = nullptr;
    // The factories are set through static calls and would otherwise outlast this test. An empty
    // one means no back end, as the "backend" fault in openFails uses it.
    ProbeOne::SetBackendFactory({});
    ProbeTwo::SetBackendFactory({});
}

void tst_AdaptorProbe::UseSimBackend()
{
    // The lambdas capture this copy rather than the test object, so a factory keeps the board it
    // was made for even after init replaces m_board.
    const std::shared_ptr<CSimBoard> board = m_board;
    ProbeOne::SetBackendFactory([board] { return std::make_unique<CSimProbe>(board); });
    ProbeTwo::SetBackendFactory([board] { return std::make_unique<CSimProbe>(board); });
}

// Creates the link and gives it the settings, but leaves opening to the test. The returned pointer
// is owned by m_link and is valid until the next Make or cleanup.
CLinkAdaptor *tst_AdaptorProbe::Make(int probe)
{
    if (probe == JLink)
        m_link = std::make_unique<CLinkJ>();
    else
        m_link = std::make_unique<CLinkU>();
    m_link->SetParams(&m_params);
    return m_link.get();
}

void tst_AdaptorProbe::openConnectsAtTheClock()
{
    QFETCH(int, probe);
    CLinkAdaptor *link = Make(probe);
    const bool jlink = probe == JLink;
    QCOMPARE(link->LinkType(), jlink ? 0 : 1);
    QCOMPARE(link->Description(), jlink ? QStringLiteral("JLink 已关闭") : QStringLiteral("ULink 已关闭"));

    QVERIFY(link->Open());
    QVERIFY(link->IsOpen());
    QCOMPARE(m_board->LastClock(), jlink ? m_params.jClock : m_params.uClock);
    QCOMPARE(link->Description(), jlink ? QStringLiteral("JLink[SimProbe 1.0] 已打开") : QStringLiteral("ULink 已打开"));
    // The J-Link link reconnects on a second open; the ULINK link keeps its probe.
    QVERIFY(link->Open());
    QVERIFY(link->IsOpen());

    QVERIFY(link->Close());
    QVERIFY(!link->IsOpen());
    QCOMPARE(link->Description(), jlink ? QStringLiteral("JLink 已关闭") : QStringLiteral("ULink 已关闭"));
    QByteArray out;
    // The board still runs, so only the closed link can be what refuses this read.
    QVERIFY(!link->ReadMem(Addr("g_counter"), 4, out, 1000));
}

void tst_AdaptorProbe::openFails_data()
{
    QTest::addColumn<int>("probe");
    QTest::addColumn<QString>("fault");

    // Two probes with five faults each give ten rows.
    for (int probe : {int(JLink), int(ULink)}) {
        const char *name = probe == JLink ? "J-Link" : "ULINK";
        QTest::addRow("%s, no probe driver", name) << probe << QStringLiteral("backend");
        QTest::addRow("%s, probe does not open", name) << probe << QStringLiteral("open");
        QTest::addRow("%s, target does not answer", name) << probe << QStringLiteral("connect");
        QTest::addRow("%s, clock 0", name) << probe << QStringLiteral("clock");
        QTest::addRow("%s, no settings", name) << probe << QStringLiteral("params");
    }
}

void tst_AdaptorProbe::openFails()
{
    QFETCH(int, probe);
    QFETCH(QString, fault);
    CLinkAdaptor *link = Make(probe);
    // The fault is put in place after Make and before Open, so Open itself has to notice it.
    if (fault == QLatin1String("backend")) {
        ProbeOne::SetBackendFactory({});
        ProbeTwo::SetBackendFactory({});
    } else if (fault == QLatin1String("open")) {
        m_board->SetOpenError(QStringLiteral("no probe on USB"));
    } else if (fault == QLatin1String("connect")) {
        m_board->SetConnectError(QStringLiteral("target not powered"));
    } else if (fault == QLatin1String("clock")) {
        m_params.jClock = 0;
        m_params.uClock = 0;
    } else {
        link->SetParams(nullptr);
    }
    // A pattern, because the reason after the colon differs by fault; it must be registered before
    // Open gives the warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(" open failed: .+")));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!link->Open());
    // A failed open must report at once instead of retrying or waiting for the probe.
    QVERIFY(timer.elapsed() < 1000);
    QVERIFY(!link->IsOpen());
    QByteArray out;
    QVERIFY(!link->ReadMem(Addr("g_counter"), 4, out, 1000));
}

void tst_AdaptorProbe::memoryThroughTheProbe()
{
    QFETCH(int, probe);
    CLinkAdaptor *link = Make(probe);
    QVERIFY(link->Open());

    m_firmware->Advance(250);
    // Old content must be replaced, not appended to: otherwise Le32 would decode the letters
    // "stal" instead of 250.
    QByteArray out("stale");
    QVERIFY(link->ReadMem(Addr("g_counter"), 4, out, 1000));
    QCOMPARE(Le32(out), 250u);
    QVERIFY(link->CheckedRead(Addr("g_motor"), 16, out));
    QCOMPARE(qFromLittleEndian<qint16>(out.constData()), qint16(250));

    QVERIFY(link->WriteU32(Addr("g_setpoint"), 40));
    m_firmware->Advance(300);
    // The counter has now reached 550, but the speed must read 40, the setpoint just written
    // through the link.
    QVERIFY(link->ReadMem(Addr("g_motor.speed"), 2, out, 1000));
    QCOMPARE(qFromLittleEndian<qint16>(out.constData()), qint16(40));

    // The bytes count down from 255 and wrap: index 255 holds 0 and index 256 holds 255 again.
    // Neighbours always differ, so a block shifted by one byte would show.
    QByteArray block(300, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(255 - i);
    QVERIFY(link->CheckedWrite(Addr("g_scratch"), block.size(), block));
    // Read from the board directly, so that an error in the link's own read cannot hide one in its
    // write.
    QCOMPARE(m_board->Read(Addr("g_scratch"), block.size()), block);
    unsigned char raw[8] = {};
    QVERIFY(link->ReadMem(Addr("g_scratch"), 8, raw, 1000));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(raw), 8), block.left(8));

    // Data shorter than the size given is not written; memory the board lacks is not read.
    QVERIFY(!link->WriteMem(Addr("g_scratch"), 8, block.left(4)));
    QVERIFY(!link->ReadMem(0x10000000, 4, out, 1000));
}

void tst_AdaptorProbe::resetAndRegisters()
{
    QFETCH(int, probe);
    CLinkAdaptor *link = Make(probe);
    QVERIFY(!link->ResetTarget());
    QVERIFY(link->Open());
    QVERIFY(link->ResetTarget());
    // Exactly one: the reset refused before Open never reached the board.
    QCOMPARE(m_board->Resets(), 1);

    m_board->SetRegister(ARM_REG_R15, 0x08000411);
    // Only the J-Link link reads core registers; the other keeps the base answer.
    QCOMPARE(link->ReadReg(ARM_REG_R15), probe == JLink ? 0x08000411u : 1u);
    if (probe == JLink) {
        // ARM_REG_COUNT and -1 lie outside the register range and must answer 0.
        QCOMPARE(link->ReadReg(ARM_REG_COUNT), 0u);
        QCOMPARE(link->ReadReg(-1), 0u);
    }
}

void tst_AdaptorProbe::probePulledFailsEveryTransfer()
{
    QFETCH(int, probe);
    CLinkAdaptor *link = Make(probe);
    QVERIFY(link->Open());
    m_board->SetUnplugged(true);
    QByteArray out;
    QVERIFY(!link->ReadMem(Addr("g_counter"), 4, out, 1000));
    QVERIFY(!link->WriteU32(Addr("g_setpoint"), 1));
    QVERIFY(!link->ResetTarget());
    // The J-Link link asks the probe; the ULINK link keeps its open flag until closed.
    QCOMPARE(link->IsOpen(), probe == ULink);
    QCOMPARE(link->Close(), probe == ULink);
    QVERIFY(!link->IsOpen());
}

void tst_AdaptorProbe::jlinkRttThroughTheProbe()
{
    CLinkAdaptor *link = Make(JLink);
    QVERIFY(link->Open());
    m_window->varAddrs.insert(QStringLiteral("_SEGGER_RTT.acID"), Addr("_SEGGER_RTT.acID"));
    m_window->varAddrs.insert(QStringLiteral("_VYT_VIEWER.name"), Addr("_VYT_VIEWER.name"));
    QCOMPARE(link->FindViewerBlock(), 2);
    QCOMPARE(link->ViewerChannelCount(), CSimFirmware::VIEWER_CHANNELS);
    QCOMPARE(link->UpChannelName(0), QStringLiteral("Terminal"));
    QVERIFY(link->RTTStart());
    // Set by hand to the value that FindViewerBlock returned above.
    m_window->debugLibType = 2;

    // Channel 0 is read and written by its number, through the probe's RTT.
    m_firmware->Advance(1000);
    QByteArray text;
    QVERIFY(link->CheckedRead(0, 1, text));
    QVERIFY2(text.contains("uptime 1 s"), text.constData());
    QVERIFY(link->CheckedWrite(0, 6, QByteArray("hello\n")));
    // The firmware needs a step to take the input and queue its echo.
    m_firmware->Advance(1);
    // The size of 1 does not cap the read: the whole 12-byte echo line comes back. The read also
    // consumes it, so the next one succeeds with no text.
    QVERIFY(link->CheckedRead(0, 1, text));
    QCOMPARE(text, QByteArray("echo: hello\n"));
    QVERIFY(link->CheckedRead(0, 1, text));
    QVERIFY(text.isEmpty());

    QVERIFY(link->RTTStop());
    QVERIFY(!link->RTTRead(0, text));
    QVERIFY(text.isEmpty());
}

void tst_AdaptorProbe::jlinkRttNeedsAControlBlock()
{
    CLinkAdaptor *link = Make(JLink);
    QVERIFY(link->Open());
    // No control block found yet: the probe's RTT is not started and reads fail.
    QVERIFY(!link->RTTStart());
    QByteArray out("old");
    QVERIFY(!link->RTTRead(0, out));
    QVERIFY(out.isEmpty());
    QVERIFY(!link->RTTWrite(0, "x"));
}

void tst_AdaptorProbe::ulinkRttThroughMemory()
{
    CLinkAdaptor *link = Make(ULink);
    QVERIFY(link->Open());
    QVERIFY(link->findRttControlBlock());
    QVERIFY(link->RTTStart());
    // RTT is searched at connect on the J-Link link only.
    QCOMPARE(link->FindViewerBlock(), 0);

    // The firmware writes a line every 1000 steps, so 2000 steps leave two lines waiting, and one
    // read returns both.
    m_firmware->Advance(2000);
    QByteArray text;
    QVERIFY(link->RTTRead(0, text));
    QCOMPARE(text, QByteArray("uptime 1 s, counter=1000\nuptime 2 s, counter=2000\n"));
    QVERIFY(link->RTTWrite(0, "go\n"));
    m_firmware->Advance(1);
    QVERIFY(link->RTTRead(0, text));
    QCOMPARE(text, QByteArray("echo: go\n"));
}

void tst_AdaptorProbe::jlinkDescriptionWithoutVersion()
{
    const std::shared_ptr<CSimBoard> board = m_board;
    // Replaces the factory from init before the link opens. The probe now reports no version, and
    // the description must drop the brackets too.
    ProbeOne::SetBackendFactory([board] { return std::make_unique<CSimProbe>(board, QString()); });
    CLinkAdaptor *link = Make(JLink);
    QVERIFY(link->Open());
    QCOMPARE(link->Description(), QStringLiteral("JLink 已打开"));
}

QTEST_MAIN(tst_AdaptorProbe)
#include "tst_adaptor_probe.moc"
