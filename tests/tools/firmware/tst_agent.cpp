// The firmware's packet agent, spoken to over the emulator's UART socket.
#include "firmwarefixture.h"
#include "packet.h"

#include <QSet>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <limits>

// All test functions talk to one firmware instance booted in initTestCase, and nothing is reset
// between them. What one function writes to g_setpoint or g_scratch is still there for the next,
// so a new test must not assume boot values for variables that another one writes.
class TestFirmwareAgent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void counterAdvancesBetweenReads();
    void liveVariablesFollowTheCounter();
    void writeChangesWhatTheFirmwareReports_data();
    void writeChangesWhatTheFirmwareReports();
    void chunkRoundTrip_data();
    void chunkRoundTrip();
    void multiChunkRoundTrip();
    void initialisedGlobals();
    void unmappedAddressIsAnsweredNotFatal();
    void oversizedReadGetsEmptyReply();
    void badFramesAreSkipped_data();
    void badFramesAreSkipped();

private:
    quint32 Addr(const char *name) const { return m_fw.Addr(QString::fromLatin1(name)); }

    CFirmwareFixture m_fw;
};

void TestFirmwareAgent::initTestCase()
{
    FIRMWARE_BOOT_OR_SKIP(m_fw);
}

void TestFirmwareAgent::counterAdvancesBetweenReads()
{
    QString error;
    quint32 first = 0;
    QVERIFY2(m_fw.m_agent.ReadValue<quint32>(Addr("g_cnt32"), first, error), qPrintable(error));
    quint32 second = first;
    // The macro evaluates the whole expression again until it holds or the time is up, so a failed
    // read counts as "not yet" and is retried. Starting second at first keeps the comparison false
    // until a newer value has been read.
    QTRY_VERIFY_WITH_TIMEOUT(m_fw.m_agent.ReadValue<quint32>(Addr("g_cnt32"), second, error)
                                 && second > first,
                             CFirmwareFixture::WAIT_MS);
}

// One read covers g_cnt32 and the variables derived from it in the same tick, so each can be
// predicted from the counter (see demovars.h).
void TestFirmwareAgent::liveVariablesFollowTheCounter()
{
    // The block runs from g_cnt32 to the single byte of g_state, so the firmware has to place the
    // derived variables between these two. 240 bytes is the largest chunk; a longer range would be
    // split over several transactions, and a tick between them could make the values disagree.
    const quint32 base = Addr("g_cnt32");
    const quint32 end = Addr("g_state") + 1;
    // One transaction, which the agent serves between two ticks.
    QVERIFY(base != 0 && Addr("g_scnt64") + 8 <= end && end - base <= 240);
    // Gives the position of a variable inside the block. It checks nothing, so the name must be
    // one that lies between base and end.
    auto at = [&](const QByteArray &block, const char *name) {
        return block.constData() + (Addr(name) - base);
    };
    const char *stateNames[4] = {"IDLE", "RUN", "FAULT", "CALIBRATE"};
    // The values are not consecutive, so the table maps the position in the cycle to the stored
    // byte: position 3 is stored as 5.
    const quint8 stateValues[4] = {0, 1, 2, 5};
    QSet<quint8> statesSeen;
    quint32 previous = 0;
    // Until the reads have crossed a second boundary, where g_state changes.
    for (int i = 0; i < 40 && statesSeen.size() < 2; ++i) {
        QByteArray block;
        QString error;
        QVERIFY2(m_fw.m_agent.Read(base, int(end - base), block, error), qPrintable(error));
        const quint32 t = qFromLittleEndian<quint32>(at(block, "g_cnt32"));
        // With previous starting at 0, this also demands that the counter has left 0 by the first
        // read.
        QVERIFY(t > previous);
        previous = t;
        QCOMPARE(quint8(*at(block, "g_cnt8")), quint8(t));
        QCOMPARE(qFromLittleEndian<quint16>(at(block, "g_cnt16")), quint16(t));
        // The constant sets bits above the low 32, so a firmware or read that handled only the
        // lower word would be noticed.
        QCOMPARE(qFromLittleEndian<quint64>(at(block, "g_cnt64")), 0x500000000ull + t);
        // For t = 200 the byte reads as -56 and the expected value is 56. For t = 128 it is -128,
        // whose negation does not fit and comes back as -128.
        QCOMPARE(qint8(*at(block, "g_scnt8")), qint8(-qint8(quint8(t))));
        // Negating in unsigned arithmetic wraps instead of overflowing: t = 1 gives 0xFFFF, which
        // is -1 as a qint16.
        QCOMPARE(qFromLittleEndian<qint16>(at(block, "g_scnt16")), qint16(quint16(0u - quint16(t))));
        QCOMPARE(qFromLittleEndian<qint32>(at(block, "g_scnt32")), qint32(0u - t));
        QCOMPARE(qFromLittleEndian<qint64>(at(block, "g_scnt64")), -qint64(0x500000000ull + t));
        // One sine period spans 1000 counts, so t % 1000 = 250 gives 1.0.
        const double expected = std::sin(2.0 * M_PI * double(t % 1000) / 1000.0);
        double sineF64;
        float sineF32;
        // Copied out with memcpy because the bytes in the block need not be aligned for a double
        // or a float.
        memcpy(&sineF64, at(block, "g_sineF64"), sizeof(sineF64));
        memcpy(&sineF32, at(block, "g_sineF32"), sizeof(sineF32));
        QVERIFY2(std::fabs(sineF64 - expected) < 1e-9, qPrintable(QString::number(sineF64 - expected)));
        QVERIFY(std::fabs(double(sineF32) - expected) < 1e-6);
        // t = 3500 gives index 3, so the byte must be 5; the state's name is the failure message.
        const int stateIndex = int((t / 1000) % 4);
        QVERIFY2(quint8(*at(block, "g_state")) == stateValues[stateIndex], stateNames[stateIndex]);
        statesSeen.insert(quint8(*at(block, "g_state")));
        QTest::qWait(97);
    }
    // Each round adds at most one state and the loop stops at two, so any other size means that
    // the time ran out before a change was seen.
    QCOMPARE(statesSeen.size(), 2);
}

void TestFirmwareAgent::writeChangesWhatTheFirmwareReports_data()
{
    QTest::addColumn<qint32>("setpoint");
    QTest::newRow("positive") << 1234;
    QTest::newRow("negative") << -5;
    QTest::newRow("zero") << 0;
    QTest::newRow("wraps") << std::numeric_limits<qint32>::max();
}

void TestFirmwareAgent::writeChangesWhatTheFirmwareReports()
{
    QFETCH(qint32, setpoint);
    QString error;
    QVERIFY2(m_fw.m_agent.WriteValue<qint32>(Addr("g_setpoint"), setpoint, error), qPrintable(error));
    // Computed modulo 2^32, so no signed overflow occurs here: -5 gives 0xFFFFFFF7, which is -9 as
    // a signed value, and the largest qint32 gives 0xFFFFFFFF.
    const quint32 expected = 2u * quint32(setpoint) + 1u;
    quint32 feedback = 0;
    QVERIFY2(m_fw.WaitForU32(Addr("g_feedback"), expected, CFirmwareFixture::WAIT_MS, feedback, error), qPrintable(error));
}

void TestFirmwareAgent::chunkRoundTrip_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("size");
    QTest::newRow("one byte") << 0 << 1;
    QTest::newRow("half-word") << 2 << 2;
    QTest::newRow("word") << 4 << 4;
    QTest::newRow("odd offset, odd size") << 1 << 7;
    // The sizes end at 240, the largest chunk; oversizedReadGetsEmptyReply covers 241. The highest
    // byte touched is 13 + 240 = 253 bytes into g_scratch, which holds 512.
    QTest::newRow("239 bytes") << 3 << 239;
    QTest::newRow("240 bytes aligned") << 0 << 240;
    QTest::newRow("240 bytes unaligned") << 13 << 240;
}

// One write transaction and one read transaction of the same bytes.
void TestFirmwareAgent::chunkRoundTrip()
{
    QFETCH(int, offset);
    QFETCH(int, size);
    const quint32 addr = Addr("g_scratch") + quint32(offset);
    QByteArray pattern(size, '\0');
    // Offset 1 and size 7 start with 8, 45, 82. Mixing offset and size into the pattern gives
    // every address a different byte in each row that covers it, so data left by an earlier row
    // cannot pass for a successful write.
    for (int i = 0; i < size; ++i)
        pattern[i] = char((i * 37 + offset + size) & 0xFF);
    QString error;
    QVERIFY2(m_fw.m_agent.WriteChunk(addr, pattern, error), qPrintable(error));
    QByteArray back;
    QVERIFY2(m_fw.m_agent.ReadChunk(addr, size, back, error), qPrintable(error));
    QCOMPARE(back.toHex(), pattern.toHex());
}

void TestFirmwareAgent::multiChunkRoundTrip()
{
    const quint32 addr = Addr("g_scratch");
    // 512 bytes exceed two full chunks of 240, so at least three transactions are needed each way.
    QCOMPARE(m_fw.m_symbols.Size(QStringLiteral("g_scratch")), 512u);
    QByteArray pattern(512, '\0');
    // The period of 251 does not match the chunk size, so chunks that were swapped or repeated
    // would show: byte 0 is 255, byte 240 is 15.
    for (int i = 0; i < pattern.size(); ++i)
        pattern[i] = char(255 - (i % 251));
    QString error;
    QVERIFY2(m_fw.m_agent.Write(addr, pattern, error), qPrintable(error));
    QByteArray back;
    QVERIFY2(m_fw.m_agent.Read(addr, pattern.size(), back, error), qPrintable(error));
    QCOMPARE(back, pattern);
}

// The initialised globals come from the image's data section, copied at start-up.
void TestFirmwareAgent::initialisedGlobals()
{
    QString error;
    QByteArray motor;
    QVERIFY2(m_fw.m_agent.Read(Addr("g_motor"), 16, motor, error), qPrintable(error));
    // The fields fill one little-endian word from the low end: 3 + 1 + 1 + 11 bits, then 16 bits
    // of trim. The expected values together make 0xFED4612D, with -300 as 0xFED4 in the upper
    // half.
    const quint32 bits = qFromLittleEndian<quint32>(motor.constData());
    QCOMPARE(bits & 0x7u, 5u);                 // mode
    QCOMPARE((bits >> 3) & 0x1u, 1u);          // enabled
    QCOMPARE((bits >> 4) & 0x1u, 0u);          // fault
    QCOMPARE((bits >> 5) & 0x7FFu, 777u);      // level
    QCOMPARE(qint16(bits >> 16), qint16(-300)); // trim
    QCOMPARE(qFromLittleEndian<quint16>(motor.constData() + 6), quint16(3000));
    float voltage;
    memcpy(&voltage, motor.constData() + 12, 4);
    QCOMPARE(voltage, 24.5f);

    quint32 pointer = 0;
    QVERIFY2(m_fw.m_agent.ReadValue<quint32>(Addr("g_pMotor"), pointer, error), qPrintable(error));
    // The pointer's initial value must be the address that the symbol table gives for g_motor.
    QCOMPARE(pointer, Addr("g_motor"));
    quint32 word = 0;
    QVERIFY2(m_fw.m_agent.ReadValue<quint32>(Addr("g_word"), word, error), qPrintable(error));
    QCOMPARE(word, 0x3F800000u);

    QByteArray arrays;
    QVERIFY2(m_fw.m_agent.Read(Addr("g_arrU8"), 16, arrays, error), qPrintable(error));
    for (int i = 0; i < 16; ++i)
        QCOMPARE(int(arrays.at(i)), i);
    QVERIFY2(m_fw.m_agent.Read(Addr("g_arrF64"), 32, arrays, error), qPrintable(error));
    double first;
    memcpy(&first, arrays.constData(), 8);
    QCOMPARE(first, 3.141592653589793);
}

void TestFirmwareAgent::unmappedAddressIsAnsweredNotFatal()
{
    // The agent treats the two directions differently here: the read succeeds with an empty
    // payload, while the write is reported as failed.
    const quint32 unmapped = 0x30000000;
    QString error;
    QByteArray out;
    QVERIFY2(m_fw.m_agent.ReadChunk(unmapped, 4, out, error), qPrintable(error));
    QVERIFY(out.isEmpty());
    QVERIFY(!m_fw.m_agent.WriteChunk(unmapped, QByteArray(4, 'x'), error));
    // A range that runs off the end of RAM yields the readable part only.
    QVERIFY2(m_fw.m_agent.ReadChunk(0x2003FFF0, 32, out, error), qPrintable(error));
    // The start is 16 bytes below 0x20040000, so a read cut off there has 16 bytes; a full answer
    // of 32 is accepted as well.
    QVERIFY2(out.size() == 16 || out.size() == 32, qPrintable(QString::number(out.size())));

    // A counter that still advances shows that both the agent and the tick outlived the accesses
    // above.
    quint32 before = 0;
    quint32 after = 0;
    QVERIFY2(m_fw.m_agent.ReadValue<quint32>(Addr("g_cnt32"), before, error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(m_fw.m_agent.ReadValue<quint32>(Addr("g_cnt32"), after, error) && after > before,
                             CFirmwareFixture::WAIT_MS);
}

void TestFirmwareAgent::oversizedReadGetsEmptyReply()
{
    // The size byte may say more than a chunk; the agent answers with no data.
    ReadReqPacket request;
    // The packet is built by hand and sent with SendForAck, so the raw reply can be decoded here.
    // Decode gets the same sequence number that went into the request.
    request.Set(Addr("g_scratch"), 241);
    const quint8 seq = 0xA5;
    QByteArray reply;
    QVERIFY(m_fw.m_agent.SendForAck(request.Encode(seq), reply, CAgentClient::DEFAULT_TIMEOUT_MS));
    QByteArray payload;
    QVERIFY(ReadRespPacket().Decode(seq, reply, payload));
    QVERIFY(payload.isEmpty());
}

void TestFirmwareAgent::badFramesAreSkipped_data()
{
    QTest::addColumn<QByteArray>("garbage");
    // A read request for the counter with the given command byte and a correct check.
    auto frame = [this](quint8 command) {
        // Byte 3 is the check over the six bytes from 4 on: the command, four address bytes and
        // the size. It has to be computed last, after those bytes are final. The sequence 0x11
        // differs from the good request's 0x42, so a reply to one of these frames would be
        // recognised.
        QByteArray f = ReadReqPacket().Encode(0x11);
        f[4] = char(command);
        qToLittleEndian<quint32>(Addr("g_cnt32"), f.data() + 5);
        f[9] = 4;
        f[3] = char(xorChecksum(reinterpret_cast<const quint8 *>(f.constData()) + 4, 6));
        return f;
    };
    QByteArray badCheck = frame(1);
    // XOR with a non-zero value is certain to change the check byte.
    badCheck[3] = char(badCheck.at(3) ^ 0x5A);
    const QByteArray unknownCommand = frame(7);
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    QTest::newRow("noise") << QByteArray("\x00\x01\xFFxyz", 6);
    QTest::newRow("bad check") << badCheck;
    QTest::newRow("unknown command") << unknownCommand;
    // Six bytes end just after the first address byte, so the good request begins where the rest
    // of this frame would be.
    QTest::newRow("truncated frame") << badCheck.left(6);
    QTest::newRow("start byte alone") << QByteArray("h");
}

// Whatever precedes a good request, the first reply is the good request's.
void TestFirmwareAgent::badFramesAreSkipped()
{
    QFETCH(QByteArray, garbage);
    ReadReqPacket request;
    request.Set(Addr("g_arrU8") + 4, 4);
    const quint8 seq = 0x42;
    QByteArray reply;
    // Garbage and request go out in one send, so the agent meets the good frame directly behind
    // the bad bytes, with no pause to recover in.
    QVERIFY(m_fw.m_agent.SendForAck(garbage + request.Encode(seq), reply, CAgentClient::DEFAULT_TIMEOUT_MS));
    QCOMPARE(quint8(reply.at(1)), seq);
    QByteArray payload;
    QVERIFY(ReadRespPacket().Decode(seq, reply, payload));
    // g_arrU8 holds its own indexes, as initialisedGlobals checks, so four bytes from index 4 are
    // 4 to 7.
    QCOMPARE(payload.toHex(), QByteArray("04050607"));
}

QTEST_GUILESS_MAIN(TestFirmwareAgent)
#include "tst_agent.moc"
