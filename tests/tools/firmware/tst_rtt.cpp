// The firmware's SEGGER RTT control block, read and driven through the packet agent.
#include "firmwarefixture.h"

#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

// The slots run in the order declared and share one firmware, booted once in initTestCase. They
// also share up channel 0, so each echo test reads all its own echoes before it ends; one left
// unread would turn up in the next test.
class TestFirmwareRtt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controlBlockAtItsSymbol();
    void ramScanFindsTheBlockFirst();
    void upChannelGetsALineEachSecond();
    void commandsComeBackOnTheUpChannel_data();
    void commandsComeBackOnTheUpChannel();
    void manyCommandsWrapTheDownBuffer();

private:
    // Reads channel 0 until it holds every expected echo line; the uptime lines in between
    // are dropped.
    void ExpectEchoes(const QStringList &expected);

    CFirmwareFixture m_fw;
    quint32 m_block = 0;
};

void TestFirmwareRtt::initTestCase()
{
    FIRMWARE_BOOT_OR_SKIP(m_fw);
    m_block = m_fw.Addr(QStringLiteral("_SEGGER_RTT"));
    QVERIFY(m_block != 0);
}

void TestFirmwareRtt::controlBlockAtItsSymbol()
{
    QString error;
    QByteArray header;
    // The header is 24 bytes: a 16-byte identifier, then the numbers of up and down buffers as two
    // little-endian words.
    QVERIFY2(m_fw.m_agent.Read(m_block, 24, header, error), qPrintable(error));
    QVERIFY(header.startsWith("SEGGER RTT"));
    const quint32 upCount = qFromLittleEndian<quint32>(header.constData() + 16);
    const quint32 downCount = qFromLittleEndian<quint32>(header.constData() + 20);
    QCOMPARE(upCount, 5u);
    QCOMPARE(downCount, 1u);
    // Header plus one 24-byte descriptor for each buffer: 24 + 24 * (5 + 1) = 168 bytes.
    QCOMPARE(m_fw.m_symbols.Size(QStringLiteral("_SEGGER_RTT")), 24u + 24u * (upCount + downCount));

    const QStringList upNames = {"Terminal", "Scope", "Recorder2", "Recorder3", "Recorder4"};
    QList<QPair<quint32, quint32>> buffers;
    for (int i = 0; i < int(upCount + downCount); ++i) {
        const bool up = i < int(upCount);
        // The up channels go first: i = 0 to 4 are up channels 0 to 4, and i = 5 is down channel
        // 0.
        const int channel = up ? i : i - int(upCount);
        CFirmwareFixture::RttDesc d;
        QVERIFY2(m_fw.ReadRttDesc(up, channel, d, error), qPrintable(error));
        QVERIFY(d.buffer >= 0x20000000 && d.buffer + d.size <= 0x20040000);
        QVERIFY(d.size >= 16 && d.size <= 8192);
        // Both offsets are indexes into the ring, so they go back to 0 instead of reaching size.
        QVERIFY(d.wrOff < d.size && d.rdOff < d.size);
        QByteArray name;
        QVERIFY2(m_fw.m_agent.Read(d.name, 32, name, error), qPrintable(error));
        // The read takes a fixed 32 bytes, so whatever follows the string in memory is cut off at
        // its first NUL.
        name.truncate(name.indexOf('\0'));
        QCOMPARE(QString::fromLatin1(name), up ? upNames.at(channel) : QStringLiteral("Terminal"));
        // No buffer overlaps the block or another buffer.
        QVERIFY(d.buffer >= m_block + 24 + 24 * (upCount + downCount) || d.buffer + d.size <= m_block);
        // Looking at the buffers already passed is enough: each pair meets once, when its later
        // member is checked.
        for (const auto &other : buffers)
            QVERIFY(d.buffer >= other.first + other.second || d.buffer + d.size <= other.first);
        buffers.append({d.buffer, d.size});
    }
}

// A host without debug information scans RAM from its start in 0x420-byte windows.
void TestFirmwareRtt::ramScanFindsTheBlockFirst()
{
    QString error;
    QByteArray window;
    QVERIFY2(m_fw.m_agent.Read(0x20000000, 0x420, window, error), qPrintable(error));
    // indexOf gives the first match, so an earlier copy of the identifier in RAM would fail this.
    // So would a block beyond the window: -1 gives 0x1FFFFFFF, just below RAM.
    QCOMPARE(quint32(0x20000000 + window.indexOf("SEGGER RTT")), m_block);
}

void TestFirmwareRtt::upChannelGetsALineEachSecond()
{
    // The closing newline is part of the pattern, so a line that has only partly arrived is not
    // parsed with a shortened number.
    static const QRegularExpression line(QStringLiteral("uptime (\\d+) s, cnt32=(\\d+)\n"));
    QElapsedTimer timer;
    timer.start();
    QByteArray text;
    QString error;
    const bool got = m_fw.RttCollect(0, CFirmwareFixture::WAIT_MS, [](const QByteArray &t) { return t.count("uptime") >= 3; },
                                     text, error);
    QVERIFY2(got, qPrintable(error));
    QList<int> seconds;
    auto it = line.globalMatch(QString::fromLatin1(text));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        seconds.append(m.captured(1).toInt());
        // cnt32 counts milliseconds: the line for 3 s has to say cnt32=3000 exactly.
        QCOMPARE(m.captured(2).toInt(), m.captured(1).toInt() * 1000);
    }
    QVERIFY2(seconds.size() >= 3, text.constData());
    for (int i = 1; i < seconds.size(); ++i)
        QCOMPARE(seconds.at(i), seconds.at(i - 1) + 1);
    // Three lines a second apart cannot come much faster than two seconds.
    QVERIFY(timer.elapsed() > 1500);
}

void TestFirmwareRtt::commandsComeBackOnTheUpChannel_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QStringList>("echoes");
    const QByteArray longLine(130, 'x');
    QTest::newRow("one line") << QList<QByteArray>{"status\n"} << QStringList{"echo: status"};
    QTest::newRow("CR LF, two lines") << QList<QByteArray>{"a 1\r\nb 2\r\n"}
                                      << QStringList{"echo: a 1", "echo: b 2"};
    // The first write has no line end, so its text has to be held until the second one completes
    // the line; the single echo shows that.
    QTest::newRow("line split over two writes") << QList<QByteArray>{"set spe", "ed 100\n"}
                                                << QStringList{"echo: set speed 100"};
    QTest::newRow("command without a line end") << QList<QByteArray>{"status"} << QStringList{"echo: status"};
    // What goes past 120 characters is not lost: 130 come back as lines of 120 and 10.
    QTest::newRow("over-long line is cut") << QList<QByteArray>{longLine + "\n"}
                                           << QStringList{"echo: " + QString(120, 'x'), "echo: " + QString(10, 'x')};
}

void TestFirmwareRtt::commandsComeBackOnTheUpChannel()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QStringList, echoes);
    QString error;
    for (const QByteArray &w : writes)
        QVERIFY2(m_fw.RttWrite(0, w, error), qPrintable(error));
    ExpectEchoes(echoes);
}

// 200 bytes of commands twice go through a 256-byte down buffer and wrap around its end.
void TestFirmwareRtt::manyCommandsWrapTheDownBuffer()
{
    QStringList expected;
    for (int round = 0; round < 2; ++round) {
        QByteArray batch;
        for (int i = 0; i < 10; ++i) {
            // Ten commands make 10 * 19 = 190 bytes in round 0 and, with two-digit numbers, 200 in
            // round 1.
            const QByteArray cmd = QByteArray("command-") + QByteArray::number(round * 10 + i) + "-" + QByteArray(8, char('a' + i));
            batch += cmd + '\n';
            expected.append(QStringLiteral("echo: ") + QString::fromLatin1(cmd));
        }
        // Two batches above 128 bytes add up to more than the 256-byte buffer, so together they
        // have to pass its end.
        QVERIFY(batch.size() > 128);
        QString error;
        QVERIFY2(m_fw.RttWrite(0, batch, error), qPrintable(error));
        // Let the firmware take this batch before the next one, which would not fit beside it.
        CFirmwareFixture::RttDesc d;
        // Equal offsets mean an empty ring. Each try reads the descriptor again, and a failed read
        // only counts as not yet.
        QTRY_VERIFY_WITH_TIMEOUT(m_fw.ReadRttDesc(false, 0, d, error) && d.rdOff == d.wrOff,
                                 CFirmwareFixture::WAIT_MS);
    }
    ExpectEchoes(expected);
}

// A failed check in here returns from this method only, not from its caller, so the callers keep
// the call as their last statement.
void TestFirmwareRtt::ExpectEchoes(const QStringList &expected)
{
    QByteArray text;
    QString error;
    // Counting the echoes is not enough, as the last one may still be arriving; the text also has
    // to end with a newline.
    auto complete = [&](const QByteArray &t) {
        const QString all = QString::fromLatin1(t);
        return all.count(QStringLiteral("echo: ")) >= expected.size() && all.endsWith('\n');
    };
    QVERIFY2(m_fw.RttCollect(0, CFirmwareFixture::WAIT_MS, complete, text, error), qPrintable(error));
    QStringList echoes;
    for (const QString &line : QString::fromLatin1(text).split('\n', Qt::SkipEmptyParts)) {
        // Only uptime lines are dropped, so other unexpected text stays in the list and fails the
        // comparison.
        if (!line.startsWith(QStringLiteral("uptime ")))
            echoes.append(line);
    }
    QCOMPARE(echoes, expected);
}

QTEST_GUILESS_MAIN(TestFirmwareRtt)
#include "tst_rtt.moc"
