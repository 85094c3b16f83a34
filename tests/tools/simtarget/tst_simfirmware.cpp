// The simulated firmware on its board: variables that move with its clock, what the host writes,
// the RTT text channel and the control blocks, seen the way a probe sees them.
#include "simboard.h"
#include "simfirmware.h"
#include "simprobe.h"
#include "viewerblock.h"

#include <QTest>
#include <QtEndian>

#include <cstring>
#include <memory>

namespace {

// An unknown name gives address 0, as symbolTableListsEveryVariable checks, so a misspelt one is
// not reported here.
quint32 Addr(const char *name)
{
    return CSimFirmware::Symbol(QLatin1String(name)).addr;
}

// The word is copied bit for bit: a cast would convert the number, and reading it through a float
// pointer would break the aliasing rules.
float FloatAt(const CSimBoard &board, quint32 addr)
{
    const quint32 bits = board.ReadU32(addr);
    float value = 0;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

void WriteFloat(CSimBoard &board, quint32 addr, float value)
{
    quint32 bits = 0;
    memcpy(&bits, &value, sizeof(bits));
    board.WriteU32(addr, bits);
}

// Signed, so that a negative set point such as -20 reads back as -20 and not as 65516.
qint16 Speed(const CSimBoard &board)
{
    return qFromLittleEndian<qint16>(board.Read(Addr("g_motor.speed"), 2).constData());
}

} // namespace

class tst_SimFirmware : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test and every data row, so each starts from a new board
    // with the clock at 0.
    void init();

    void variablesFollowTheClock_data();
    void variablesFollowTheClock();
    void hostWritesAreHonoured();
    void rttTextChannel();
    void controlBlocksAreWhereTheSymbolsSay();
    void symbolTableListsEveryVariable();

private:
    // Shared, because the firmware and the probe in rttTextChannel work on the same board.
    std::shared_ptr<CSimBoard> m_board;
    std::unique_ptr<CSimFirmware> m_firmware;
};

void tst_SimFirmware::init()
{
    m_board = std::make_shared<CSimBoard>();
    m_firmware = std::make_unique<CSimFirmware>(m_board);
}

void tst_SimFirmware::variablesFollowTheClock_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<float>("sine");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("blink");
    QTest::addColumn<int>("level");

    QTest::newRow("start") << 0 << 0.0f << 0 << false << 0;
    // The sine has a period of 2000 ms and an amplitude of 100. The speed climbs by 1 each
    // millisecond up to the set point of 1000. The blink bit flips every 500 ms: 1500 ms is the
    // third flip, so it is on.
    QTest::newRow("quarter period") << 500 << 100.0f << 500 << true << 0;
    QTest::newRow("half period") << 1000 << 0.0f << 1000 << false << 1;
    QTest::newRow("three quarters") << 1500 << -100.0f << 1000 << true << 1;
    // The level is the seconds modulo 16.
    QTest::newRow("17 s") << 17000 << 0.0f << 1000 << false << 1;
}

void tst_SimFirmware::variablesFollowTheClock()
{
    QFETCH(int, ms);
    QFETCH(float, sine);
    QFETCH(int, speed);
    QFETCH(bool, blink);
    QFETCH(int, level);
    // In two steps: the firmware goes on from where it stopped.
    m_firmware->Advance(ms / 2);
    m_firmware->Advance(ms - ms / 2);

    QCOMPARE(m_firmware->Uptime(), quint32(ms));
    QCOMPARE(m_board->ReadU32(Addr("g_counter")), quint32(ms));
    QVERIFY(qAbs(FloatAt(*m_board, Addr("g_sine")) - sine) < 0.01f);
    QCOMPARE(int(Speed(*m_board)), speed);
    // At 500 ms the speed of 500 gives a current of 125 and, below, a temperature of 25 + 5 = 30.
    QCOMPARE(int(qFromLittleEndian<quint16>(m_board->Read(Addr("g_motor.current"), 2).constData())), speed / 4);
    QCOMPARE(FloatAt(*m_board, Addr("g_motor.temperature")), 25.0f + float(speed) / 100.0f);
    const quint32 status = m_board->ReadU32(Addr("g_status"));
    QCOMPARE(status & 1u, 1u);
    QCOMPARE(bool(status & 2u), blink);
    // The level sits in bits 4 to 7; bit 0 is set from the start and bit 1 blinks.
    QCOMPARE(int((status >> 4) & 0xF), level);
}

void tst_SimFirmware::hostWritesAreHonoured()
{
    // These go into target memory before the clock moves, so the firmware has to take its inputs
    // from there rather than use values of its own.
    WriteFloat(*m_board, Addr("g_gain"), 2.0f);
    m_board->WriteU32(Addr("g_counter"), 5000);
    m_board->WriteU32(Addr("g_setpoint"), quint32(-20));
    m_board->Write(Addr("g_motor.mode"), QByteArray(1, '\3'));
    m_firmware->Advance(500);

    // 500 ms is the quarter period, where 100 times the gain of 2 gives 200. The sine follows the
    // uptime and not the counter the host changed: at 5500 it would be -200.
    QVERIFY(qAbs(FloatAt(*m_board, Addr("g_sine")) - 200.0f) < 0.01f);
    QCOMPARE(m_board->ReadU32(Addr("g_counter")), 5500u);
    QCOMPARE(int(Speed(*m_board)), -20);
    QCOMPARE(m_board->Read(Addr("g_motor.mode"), 1), QByteArray(1, '\3'));
    // A set point beyond the 16-bit speed is held at its limit.
    m_board->WriteU32(Addr("g_setpoint"), 100000);
    // At 1 per millisecond the climb from -20 to 32767 takes 32787 ms, so 40000 is enough to reach
    // the limit.
    m_firmware->Advance(40000);
    QCOMPARE(int(Speed(*m_board)), 32767);
}

void tst_SimFirmware::rttTextChannel()
{
    CSimProbe probe(m_board);
    QString error;
    QVERIFY(probe.Open(0, 0, error));
    QVERIFY(probe.Connect(4000000, error));
    QVERIFY(probe.RTTStart(CSimFirmware::RTT_ADDR));

    char buffer[256] = {};
    m_firmware->Advance(999);
    // Nothing is there one millisecond early, and an empty channel reads as 0 bytes.
    QCOMPARE(probe.RTTRead(0, sizeof(buffer), buffer), 0);
    m_firmware->Advance(1);
    int n = probe.RTTRead(0, sizeof(buffer), buffer);
    QCOMPARE(QByteArray(buffer, n), QByteArray("uptime 1 s, counter=1000\n"));

    // One echo per line; empty lines and a line still open are not answered yet.
    const QByteArray commands("help\r\n\nreset");
    QCOMPARE(probe.RTTWrite(0, commands.size(), commands.constData()), commands.size());
    m_firmware->Advance(1);
    n = probe.RTTRead(0, sizeof(buffer), buffer);
    QCOMPARE(QByteArray(buffer, n), QByteArray("echo: help\n"));
    // The lone newline completes the reset sent before, which shows that the firmware kept the
    // open line.
    QCOMPARE(probe.RTTWrite(0, 1, "\n"), 1);
    m_firmware->Advance(1);
    n = probe.RTTRead(0, sizeof(buffer), buffer);
    QCOMPARE(QByteArray(buffer, n), QByteArray("echo: reset\n"));
}

void tst_SimFirmware::controlBlocksAreWhereTheSymbolsSay()
{
    QCOMPARE(Addr("_SEGGER_RTT"), CSimFirmware::RTT_ADDR);
    QVERIFY(m_board->Read(Addr("_SEGGER_RTT.acID"), 16).startsWith("SEGGER RTT"));
    // Up channel 0 and down channel 0 are both named "Terminal".
    const quint32 upName = m_board->ReadU32(CSimFirmware::RTT_ADDR + 24);
    // Descriptors start at offset 24 and take 24 bytes, so down channel 0 at 48 follows a single
    // up channel. The first word of each points to its name.
    const quint32 downName = m_board->ReadU32(CSimFirmware::RTT_ADDR + 48);
    QCOMPARE(m_board->Read(upName, 9), QByteArray("Terminal", 9));
    QCOMPARE(downName, upName);

    const quint32 viewer = Addr("_VYT_VIEWER");
    QCOMPARE(Addr("_VYT_VIEWER.name"), viewer);
    ViewerBlockImage image;
    QVERIFY(ViewerBlockImage::Parse(viewer, m_board->Read(viewer, ViewerLayout::HEADER_READ_SIZE), image));
    QCOMPARE(image.count, CSimFirmware::VIEWER_CHANNELS);
    QCOMPARE(image.timeBase, 1u);
}

void tst_SimFirmware::symbolTableListsEveryVariable()
{
    const QList<SimSymbol> symbols = CSimFirmware::Symbols();
    const QStringList lines = CSimFirmware::SymbolTable().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line more than there are symbols, for the heading that starts with #.
    QCOMPARE(lines.size(), symbols.size() + 1);
    QVERIFY(lines.first().startsWith(QLatin1Char('#')));
    // 4@4 is a field of 4 bits from bit 4, the place where variablesFollowTheClock reads the
    // level.
    QVERIFY(lines.contains(QStringLiteral("0x2000070c 4 4@4 g_status.level unsigned int")));
    for (const SimSymbol &symbol : symbols) {
        QVERIFY2(m_board->Read(symbol.addr, symbol.size).size() == symbol.size, qPrintable(symbol.name));
        // A member lies inside the variable it belongs to.
        const int dot = symbol.name.indexOf(QLatin1Char('.'));
        if (dot > 0) {
            const SimSymbol whole = CSimFirmware::Symbol(symbol.name.left(dot));
            QVERIFY(symbol.addr >= whole.addr && symbol.addr + symbol.size <= whole.addr + whole.size);
        }
    }
    QCOMPARE(CSimFirmware::Symbol(QStringLiteral("g_nothing")).addr, 0u);
}

QTEST_GUILESS_MAIN(tst_SimFirmware)
#include "tst_simfirmware.moc"
