// The J-Link probe layer: without a back end, and on the simulated board.
#include "probeone.h"
#include "rtthost.h"
#include "simboard.h"
#include "simprobe.h"
#include "simrttfirmware.h"

#include <QElapsedTimer>
#include <QTest>

namespace {
const quint32 kRam = 0x20000000;
const int kRamSize = 0x2000;
const quint32 kControlBlock = kRam + 0x100;

// The board's memory through a probe whose next 32-bit writes fail: either after the target
// took them (the reply was lost) or before (the request was).
class LossyMemory : public IProbeBackend
{
public:
    // The board is shared with the simulated firmware, so both sides work on the same memory.
    explicit LossyMemory(std::shared_ptr<CSimBoard> board) : m_board(std::move(board)) {}

    // Arms the next count calls of WriteU32. A new call replaces what is left of the previous
    // count.
    void FailWrites(int count, bool landed)
    {
        m_failures = count;
        m_landed = landed;
    }

    bool Open(int, int, QString &) override { return true; }
    bool Connect(unsigned int, QString &) override { return true; }
    bool Disconnect() override { return true; }
    bool Close() override { return true; }
    bool IsOpen() const override { return true; }
    bool ResetTarget() override { return false; }
    bool ReadMem(quint32 address, int size, quint8 *buffer) override { return m_board->Read(address, size, buffer); }
    bool WriteMem(quint32 address, int size, const quint8 *buffer) override { return m_board->Write(address, size, buffer); }
    // The caller gets false in both failure cases and cannot tell them apart; only m_landed
    // decides whether the memory changed. Reads and WriteMem are not affected.
    bool WriteU32(quint32 address, quint32 value) override
    {
        if (m_failures == 0)
            return m_board->WriteU32(address, value);
        --m_failures;
        if (m_landed)
            m_board->WriteU32(address, value);
        return false;
    }

private:
    std::shared_ptr<CSimBoard> m_board;
    int m_failures = 0;
    bool m_landed = false;
};
} // namespace

class tst_ProbeOne : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void withoutBackendOpenFailsAtOnce();
    void openFailures_data();
    void openFailures();
    void memoryOfConnectedTarget();
    void operationsNeedConnectedTarget();
    void pulledProbeFailsEverything();
    void registersAndReset();
    void rttUpAndDownChannels();
    void rttOnDamagedOrMissingBlock();
    void rttReadOffsetWriteBackLost_data();
    void rttReadOffsetWriteBackLost();

private:
    bool OpenSim();

    std::shared_ptr<CSimBoard> m_board;
    std::unique_ptr<ProbeOne> m_probe;
};

// Runs before each test function and each data row, so no board state carries over. The factory
// has to be set before the probe opens.
void tst_ProbeOne::init()
{
    m_board = std::make_shared<CSimBoard>();
    m_board->AddRegion(kRam, kRamSize);
    // The lambda captures a local copy of the pointer, not the test object, so the factory itself
    // keeps the board alive.
    std::shared_ptr<CSimBoard> board = m_board;
    ProbeOne::SetBackendFactory([board] { return std::make_unique<CSimProbe>(board); });
    m_probe = std::make_unique<ProbeOne>();
}

// The probe goes first, while its surroundings still exist. The factory is shared by all ProbeOne
// objects, so it is emptied to release the board and leave nothing for later users.
void tst_ProbeOne::cleanup()
{
    m_probe.reset();
    ProbeOne::SetBackendFactory({});
}

// Drops the error text, and leaves the probe open when only Connect failed.
bool tst_ProbeOne::OpenSim()
{
    QString error;
    return m_probe->OpenJLink(0, 0, error) && m_probe->Connect(4000000, error);
}

void tst_ProbeOne::withoutBackendOpenFailsAtOnce()
{
    // Takes away the factory that init has set, so this probe has no back end at all.
    ProbeOne::SetBackendFactory({});
    ProbeOne probe;
    QElapsedTimer timer;
    timer.start();
    QString error;
    QVERIFY(!probe.OpenJLink(0, 0, error));
    QVERIFY(timer.elapsed() < 1000);
    QVERIFY2(error.contains(QStringLiteral("J-Link")), qPrintable(error));
    QVERIFY(!probe.IsOpen());
    QVERIFY(!probe.Connect(4000000, error));
    QCOMPARE(probe.GetDllVersion(), QString());
    unsigned char byte = 0;
    QVERIFY(!probe.ReadMem(kRam, 1, &byte));
    QVERIFY(!probe.WriteU32(kRam, 1));
    // Failure looks different from method to method: RTTRead gives -1, ReadReg gives 0 and the
    // others false. A 0 from ReadReg can therefore also be a real register value.
    QCOMPARE(probe.RTTRead(0, 1, reinterpret_cast<char *>(&byte)), -1);
    QCOMPARE(probe.ReadReg(ARM_REG_R15), 0u);
    QVERIFY(!probe.RTTStop());
    QVERIFY(!probe.Disconnect());
    QVERIFY(!probe.CloseJLink());
}

// The opened column is the expected result of OpenJLink. In the last two rows opening works and it
// is Connect that has to fail.
void tst_ProbeOne::openFailures_data()
{
    QTest::addColumn<QString>("openError");
    QTest::addColumn<QString>("connectError");
    QTest::addColumn<unsigned int>("clock");
    QTest::addColumn<bool>("opened");

    QTest::newRow("probe refuses to open") << QStringLiteral("probe busy") << QString() << 4000000u << false;
    QTest::newRow("target does not answer") << QString() << QStringLiteral("no target") << 4000000u << true;
    // The board reports no error here, so the refusal has to come from the clock value alone.
    QTest::newRow("clock 0") << QString() << QString() << 0u << true;
}

void tst_ProbeOne::openFailures()
{
    QFETCH(QString, openError);
    QFETCH(QString, connectError);
    QFETCH(unsigned int, clock);
    QFETCH(bool, opened);
    m_board->SetOpenError(openError);
    m_board->SetConnectError(connectError);

    QString error;
    QCOMPARE(m_probe->OpenJLink(0, 0, error), opened);
    if (opened)
        QVERIFY(!m_probe->Connect(clock, error));
    QVERIFY(!error.isEmpty());
    if (!openError.isEmpty())
        QCOMPARE(error, openError);
    if (!connectError.isEmpty())
        QCOMPARE(error, connectError);
    // A failed Connect leaves the probe open, yet memory stays out of reach, as the read below
    // shows.
    QCOMPARE(m_probe->IsOpen(), opened);
    unsigned char byte = 0;
    QVERIFY(!m_probe->ReadMem(kRam, 1, &byte));
}

void tst_ProbeOne::memoryOfConnectedTarget()
{
    QVERIFY(OpenSim());
    QVERIFY(m_probe->IsOpen());
    QCOMPARE(m_board->LastClock(), 4000000u);
    QCOMPARE(m_probe->GetDllVersion(), QStringLiteral("SimProbe 1.0"));

    // Five bytes at offset 3 are neither aligned nor a whole number of words, so the transfer must
    // cope with odd edges.
    const QByteArray data("\x01\x02\x03\x04\x05", 5);
    QVERIFY(m_probe->WriteMem(kRam + 3, data.size(), reinterpret_cast<const unsigned char *>(data.constData())));
    QByteArray back(data.size(), '\0');
    QVERIFY(m_probe->ReadMem(kRam + 3, back.size(), reinterpret_cast<unsigned char *>(back.data())));
    QCOMPARE(back, data);

    QVERIFY(m_probe->WriteU32(kRam + 0x40, 0x11223344));
    QCOMPARE(m_board->Read(kRam + 0x40, 4), QByteArray("\x44\x33\x22\x11", 4));

    // Nothing partial: a block that leaves the RAM fails as a whole.
    unsigned char edge[8] = {};
    // The block starts 4 bytes before the end of the RAM and would run 4 bytes past it. The last
    // read below ends exactly at the end and has to work.
    QVERIFY(!m_probe->ReadMem(kRam + kRamSize - 4, 8, edge));
    QVERIFY(!m_probe->WriteMem(kRam + kRamSize - 4, 8, edge));
    QVERIFY(!m_probe->ReadMem(0x08000000, 4, edge));
    QVERIFY(!m_probe->ReadMem(kRam, -1, edge));
    QVERIFY(m_probe->ReadMem(kRam + kRamSize - 8, 8, edge));

    // Stopping RTT succeeds on a connected probe even though it was never started.
    QVERIFY(m_probe->RTTStop());
    QVERIFY(m_probe->Disconnect());
    QVERIFY(m_probe->CloseJLink());
    QVERIFY(!m_probe->IsOpen());
}

void tst_ProbeOne::operationsNeedConnectedTarget()
{
    QString error;
    QVERIFY(m_probe->OpenJLink(0, 0, error));
    unsigned char byte = 0;
    QVERIFY(!m_probe->ReadMem(kRam, 1, &byte));
    QVERIFY(!m_probe->ResetTarget());
    QVERIFY(!m_probe->RTTStart(kControlBlock));
    // The reset was refused before it reached the board, not merely reported as failed.
    QCOMPARE(m_board->Resets(), 0);

    QVERIFY(m_probe->Connect(1000000, error));
    QVERIFY(m_probe->ReadMem(kRam, 1, &byte));
    QVERIFY(m_probe->Disconnect());
    // Disconnect leads back to the state after OpenJLink, in which memory accesses are refused.
    QVERIFY(!m_probe->ReadMem(kRam, 1, &byte));
}

void tst_ProbeOne::pulledProbeFailsEverything()
{
    QVERIFY(OpenSim());
    m_board->SetUnplugged(true);
    // The probe notices the loss by itself, without CloseJLink having been called.
    QVERIFY(!m_probe->IsOpen());
    unsigned char byte = 0;
    QVERIFY(!m_probe->ReadMem(kRam, 1, &byte));
    QVERIFY(!m_probe->WriteU32(kRam, 1));
    QVERIFY(!m_probe->ResetTarget());
    QCOMPARE(m_probe->RTTRead(0, 1, reinterpret_cast<char *>(&byte)), -1);
    m_probe->CloseJLink();

    QString error;
    QVERIFY(!m_probe->OpenJLink(0, 0, error));
    m_board->SetUnplugged(false);
    // The same ProbeOne object can be opened again once the probe is back.
    QVERIFY(OpenSim());
    QVERIFY(m_probe->ReadMem(kRam, 1, &byte));
}

void tst_ProbeOne::registersAndReset()
{
    m_board->SetRegister(ARM_REG_R15, 0x08000101);
    m_board->SetRegister(ARM_REG_MSP, 0x20002000);
    QVERIFY(OpenSim());
    QCOMPARE(m_probe->ReadReg(ARM_REG_R15), 0x08000101u);
    QCOMPARE(m_probe->ReadReg(ARM_REG_MSP), 0x20002000u);
    // An index past the last register gives 0, not an error.
    QCOMPARE(m_probe->ReadReg(ARM_REG_COUNT), 0u);
    QVERIFY(m_probe->ResetTarget());
    QCOMPARE(m_board->Resets(), 1);
}

void tst_ProbeOne::rttUpAndDownChannels()
{
    // Up rings of 32 and 16 bytes and a down ring of 8. The firmware has to exist before RTTStart,
    // which looks for its control block in the RAM.
    CSimRttFirmware firmware(m_board, kControlBlock, {32, 16}, {8});
    QVERIFY(OpenSim());
    QVERIFY(!m_probe->RTTStart(kControlBlock + 4));
    QVERIFY(m_probe->RTTStart(kControlBlock));

    char buffer[64] = {};
    QCOMPARE(m_probe->RTTRead(0, int(sizeof(buffer)), buffer), 0);
    QCOMPARE(firmware.Put(1, "hello"), 5);
    QCOMPARE(m_probe->RTTRead(1, int(sizeof(buffer)), buffer), 5);
    QCOMPARE(QByteArray(buffer, 5), QByteArray("hello"));
    QCOMPARE(m_probe->RTTRead(1, int(sizeof(buffer)), buffer), 0);

    // The ring wraps; the host takes at most what it asks for.
    QByteArray sent;
    QByteArray got;
    // Six rounds of 20 bytes pass through a ring of 32. The second round starts at 20 and ends at
    // 40 - 32 = 8, so it wraps. Each round is read out fully, which leaves room for the next 20
    // bytes.
    for (int round = 0; round < 6; ++round) {
        const QByteArray chunk = QByteArray::number(round).repeated(20);
        QCOMPARE(firmware.Put(0, chunk), 20);
        sent += chunk;
        while (got.size() < sent.size()) {
            const int n = m_probe->RTTRead(0, 7, buffer);
            // Besides the limit, this ends the test when nothing arrives; a result of 0 would
            // otherwise keep the loop running forever.
            QVERIFY(n > 0 && n <= 7);
            got.append(buffer, n);
        }
    }
    QCOMPARE(got, sent);
    // A full up ring keeps one byte free.
    QCOMPARE(firmware.Put(1, QByteArray(40, 'x')), 15);

    // Down: a ring of 8 takes 7 bytes at a time.
    QCOMPARE(m_probe->RTTWrite(0, 10, "0123456789"), 7);
    QCOMPARE(firmware.Take(0), QByteArray("0123456"));
    QCOMPARE(m_probe->RTTWrite(0, 3, "789"), 3);
    QCOMPARE(firmware.Take(0), QByteArray("789"));

    // Channels 0 and 1 exist upwards but only 0 downwards, so these are the first invalid indexes.
    QCOMPARE(m_probe->RTTRead(2, 1, buffer), -1);
    QCOMPARE(m_probe->RTTWrite(1, 1, "x"), -1);
    QVERIFY(m_probe->RTTStop());
    QCOMPARE(m_probe->RTTRead(0, 1, buffer), -1);
}

void tst_ProbeOne::rttOnDamagedOrMissingBlock()
{
    CSimRttFirmware firmware(m_board, kControlBlock, {16}, {16});
    QVERIFY(OpenSim());
    QVERIFY(m_probe->RTTStart(kControlBlock));
    // A write offset beyond the ring, as a crashed firmware may leave it.
    const quint32 upDescriptor = kControlBlock + 24;
    QVERIFY(m_board->WriteU32(upDescriptor + 12, 999));
    char buffer[32];
    QCOMPARE(m_probe->RTTRead(0, int(sizeof(buffer)), buffer), -1);
    // A ring placed outside the RAM.
    QVERIFY(m_board->WriteU32(upDescriptor + 12, 0));
    QVERIFY(m_board->WriteU32(upDescriptor + 4, 0x30000000));
    // A pending byte is needed, since with equal offsets the ring is empty and its bad address
    // need not be touched.
    QVERIFY(m_board->WriteU32(upDescriptor + 12, 1));
    QCOMPARE(m_probe->RTTRead(0, int(sizeof(buffer)), buffer), -1);

    // No block at all.
    QVERIFY(m_board->Write(kControlBlock, QByteArray(16, '\0')));
    QVERIFY(!m_probe->RTTStart(kControlBlock));
}

// Reads of up to 64 bytes can take all that a ring of 32 holds, while reads of up to 7 split a
// round's 9 to 11 bytes, so the failure also hits with data still waiting.
void tst_ProbeOne::rttReadOffsetWriteBackLost_data()
{
    QTest::addColumn<bool>("landed");
    QTest::addColumn<int>("maxCount");
    QTest::newRow("acknowledgement lost") << true << 64;
    QTest::newRow("acknowledgement lost, small reads") << true << 7;
    QTest::newRow("write lost") << false << 64;
    QTest::newRow("write lost, small reads") << false << 7;
}

// A read whose read-offset write-back fails neither skips nor repeats a byte, whether the
// target took the new offset or not.
void tst_ProbeOne::rttReadOffsetWriteBackLost()
{
    QFETCH(bool, landed);
    QFETCH(int, maxCount);
    CSimRttFirmware firmware(m_board, kControlBlock, {32}, {8});
    LossyMemory memory(m_board);
    CRttHost host;
    // The host runs directly on the lossy memory, without a ProbeOne in between.
    QVERIFY(host.Start(memory, kControlBlock));

    QByteArray sent;
    QByteArray got;
    char buffer[64];
    for (int round = 0; round < 8; ++round) {
        // Rounds send 9, 10 or 11 copies of their own digit, so a lost or repeated byte shows as a
        // wrong run length. The 79 bytes in all make the ring of 32 wrap.
        const QByteArray chunk = QByteArray::number(round).repeated(9 + round % 3);
        QCOMPARE(firmware.Put(0, chunk), chunk.size());
        sent += chunk;
        // One or two writes fail in turn, so the host also meets a failure while it is still
        // making up for the one before.
        memory.FailWrites(1 + round % 2, landed);
        int failures = 0;
        int reads = 0;
        while (got.size() < sent.size()) {
            // Bounds the loop in case the host keeps returning 0 and makes no progress.
            QVERIFY2(++reads < 20, qPrintable(QString::fromLatin1(got)));
            const int n = host.Read(memory, 0, maxCount, buffer);
            QVERIFY(n <= maxCount);
            // A failed read hands over no bytes, so nothing is appended and a later read has to
            // deliver them.
            if (n < 0)
                ++failures;
            else
                got.append(buffer, n);
            // No more than two writes are made to fail in a round, so a third failed read would
            // mean that the host does not recover.
            QVERIFY2(failures <= 2, qPrintable(QString::fromLatin1(got)));
        }
        QCOMPARE(got, sent);
    }
    // Nothing may be left over: a byte offered again after the last round would show up here.
    QCOMPARE(host.Read(memory, 0, maxCount, buffer), 0);
}

QTEST_GUILESS_MAIN(tst_ProbeOne)
#include "tst_probeone.moc"
