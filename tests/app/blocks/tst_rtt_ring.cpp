// RTT ring-buffer transfers through plain memory accesses: up-buffer reads and down-buffer
// writes against the firmware's side of the rings in the simulated target, wrap-around both
// ways, full buffers and descriptors that do not make sense.
#include "fakemainwindow.h"
#include "rttcontrolblock.h"
#include "simtarget.h"

#include <QRegularExpression>
#include <QTest>

namespace {
const quint32 kRam = 0x20000000;
const quint32 kCb = kRam + 0x100;
const quint32 kUpSize = 1024;
// Small enough to work out each wrap by hand, and just 15 bytes can be pending at once.
const quint32 kDownSize = 16;

// The period of 251 does not divide the buffer size, so bytes 256 apart differ and a span read
// from the wrong place shows up. Offset 900, for instance, holds 900 - 3 * 251 = 147.
QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

struct Span
{
    int offset;
    int size;
};
} // namespace

Q_DECLARE_METATYPE(QList<int>)

class tst_RttRing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void upRead_data();
    void upRead();
    void failedUpReadKeepsTheBytesForNextTime_data();
    void failedUpReadKeepsTheBytesForNextTime();
    void upDescriptorsThatMakeNoSense_data();
    void upDescriptorsThatMakeNoSense();
    void firmwareRoundTripWrapsAndFills();
    void downWrite_data();
    void downWrite();
    void failedSecondPartAdvancesOnlyOverTheFirst();
    void downDescriptorsThatMakeNoSense();

private:
    // Takes the descriptor from target memory on each call, so it shows offsets the host has just
    // written back.
    RttBufferDesc Up0() const { return m_target->UpDesc(0); }
    // The data reads of the last transfer, as offsets into up buffer 0.
    QList<Span> DataReads() const;

    CSimTarget *m_target = nullptr;
    FakeMainWindow *m_window = nullptr;
};

void tst_RttRing::init()
{
    m_window = new FakeMainWindow;
    m_window->debugLibType = 1;
    m_window->Install();
    m_target = new CSimTarget;
    m_target->AddRegion(kRam, 0x10000);
    m_target->InstallRtt(kCb, kRam + 0x1000,
                         {{QStringLiteral("Terminal"), kUpSize}, {QStringLiteral("JScope_u4"), 256}},
                         {{QStringLiteral("Terminal"), kDownSize}});
    // The transfers need the descriptors, so the control block is located here. Its search reads
    // are then cleared from the log, which lets the tests count accesses exactly.
    QVERIFY(m_target->findRttControlBlock());
    // Filling the whole buffer gives every offset a known value, whatever offsets a row sets
    // later.
    m_target->SetBytes(Up0().pBuffer, Pattern(int(kUpSize)));
    m_target->ClearLog();
}

void tst_RttRing::cleanup()
{
    delete m_target;
    delete m_window;
}

QList<Span> tst_RttRing::DataReads() const
{
    const quint32 buffer = Up0().pBuffer;
    QList<Span> spans;
    for (const CSimTarget::Transfer &t : m_target->Reads()) {
        // The log also holds reads of the descriptors; they lie outside the buffer and are left
        // out.
        if (t.addr >= buffer && t.addr < buffer + kUpSize)
            spans << Span{int(t.addr - buffer), t.size};
    }
    return spans;
}

void tst_RttRing::upRead_data()
{
    QTest::addColumn<int>("rdOff");
    QTest::addColumn<int>("wrOff");
    QTest::addColumn<QList<int>>("reads"); // offset, size pairs
    QTest::addColumn<QList<int>>("spans"); // the bytes expected: offset, size pairs

    QTest::newRow("empty") << 100 << 100 << QList<int>{} << QList<int>{};
    QTest::newRow("straight") << 10 << 50 << QList<int>{10, 40} << QList<int>{10, 40};
    // Pending are 124 bytes up to the end plus 300 from the start, 424 in all. That is more than a
    // third of 1024 (about 341), so one large read replaces two and the wanted parts are cut out
    // of it.
    QTest::newRow("wrapped, a third or more pending: whole buffer")
        << 900 << 300 << QList<int>{0, 1024} << QList<int>{900, 124, 0, 300};
    // Only 24 + 10 = 34 bytes are pending, so two short reads cost less than fetching all 1024.
    QTest::newRow("wrapped, little pending: two reads")
        << 1000 << 10 << QList<int>{1000, 24, 0, 10} << QList<int>{1000, 24, 0, 10};
    QTest::newRow("wrapped to offset 0") << 1000 << 0 << QList<int>{1000, 24} << QList<int>{1000, 24};
    // 924 bytes are far more than a third, but they lie in one piece, so neither a second read nor
    // the whole buffer is needed.
    QTest::newRow("wrapped to 0 with much pending") << 100 << 0 << QList<int>{100, 924}
                                                    << QList<int>{100, 924};
}

void tst_RttRing::upRead()
{
    QFETCH(int, rdOff);
    QFETCH(int, wrOff);
    QFETCH(QList<int>, reads);
    QFETCH(QList<int>, spans);

    m_target->SetUpOffsets(0, quint32(rdOff), quint32(wrOff));
    m_target->ClearLog();
    QByteArray out;
    // Address 0 selects up channel 0. The size of 4 does not limit the result, which holds
    // everything pending, up to 924 bytes in these rows.
    QVERIFY(m_target->CheckedRead(0, 4, out));

    QByteArray expected;
    const QByteArray pattern = Pattern(int(kUpSize));
    for (int i = 0; i + 1 < spans.size(); i += 2)
        expected += pattern.mid(spans.at(i), spans.at(i + 1));
    QCOMPARE(out, expected);

    QList<int> seen;
    for (const Span &s : DataReads())
        seen << s.offset << s.size;
    QCOMPARE(seen, reads);

    QCOMPARE(Up0().rdOff, quint32(wrOff));
    const bool wroteBack = !m_target->Writes().isEmpty();
    // An empty ring causes no write at all, which saves an access on each idle poll.
    QCOMPARE(wroteBack, rdOff != wrOff);
    if (wroteBack) {
        QCOMPARE(m_target->Writes().size(), 1);
        // Offset 16 of the descriptor is the read offset, the one field the host owns in an up
        // buffer. Writing anything else could overwrite a write offset the firmware has just
        // moved.
        QCOMPARE(m_target->Writes().first().addr, m_target->UpDescAddress(0) + 16);
    }
}

void tst_RttRing::failedUpReadKeepsTheBytesForNextTime_data()
{
    QTest::addColumn<int>("rdOff");
    QTest::addColumn<int>("wrOff");
    QTest::addColumn<bool>("failWriteBack"); // else the data read fails

    QTest::newRow("straight, data read fails") << 10 << 50 << false;
    QTest::newRow("whole buffer, data read fails") << 900 << 300 << false;
    QTest::newRow("two reads, data read fails") << 1000 << 10 << false;
    // The data arrives here, but the firmware's ring still counts it as unread. It has to be
    // dropped, or the next read would deliver the same bytes twice.
    QTest::newRow("read offset not written back") << 10 << 50 << true;
}

void tst_RttRing::failedUpReadKeepsTheBytesForNextTime()
{
    QFETCH(int, rdOff);
    QFETCH(int, wrOff);
    QFETCH(bool, failWriteBack);

    m_target->SetUpOffsets(0, quint32(rdOff), quint32(wrOff));
    const quint32 buffer = Up0().pBuffer;
    const quint32 rdOffAddr = m_target->UpDescAddress(0) + 16;
    if (failWriteBack)
        m_target->SetWriteFault([=](quint32 addr, int) { return addr == rdOffAddr; });
    else
        m_target->SetReadFault([=](quint32 addr, int) { return addr >= buffer && addr < buffer + kUpSize; });

    QByteArray out;
    QVERIFY(!m_target->CheckedRead(0, 4, out));
    QVERIFY(out.isEmpty());
    QCOMPARE(Up0().rdOff, quint32(rdOff));

    m_target->SetReadFault({});
    m_target->SetWriteFault({});
    QByteArray again;
    QVERIFY(m_target->CheckedRead(0, 4, again));
    // Adding the size before the modulo keeps the difference from going negative: (10 - 1000 +
    // 1024) % 1024 = 34.
    const int pending = (wrOff - rdOff + int(kUpSize)) % int(kUpSize);
    QCOMPARE(again.size(), pending);
    QCOMPARE(again.left(1), Pattern(int(kUpSize)).mid(rdOff, 1));
}

void tst_RttRing::upDescriptorsThatMakeNoSense_data()
{
    QTest::addColumn<quint32>("size");
    QTest::addColumn<quint32>("rdOff");
    QTest::addColumn<quint32>("wrOff");

    QTest::newRow("buffer above 8192 bytes") << 0x2001u << 0u << 10u;
    QTest::newRow("write offset past the end") << 1024u << 0u << 5000u;
    // As a signed number 0x80000000 is negative and would pass a check for "less than the size",
    // so the offsets have to be compared unsigned.
    QTest::newRow("read offset past the end") << 1024u << 0x80000000u << 10u;
}

void tst_RttRing::upDescriptorsThatMakeNoSense()
{
    QFETCH(quint32, size);
    QFETCH(quint32, rdOff);
    QFETCH(quint32, wrOff);

    const quint32 desc = m_target->UpDescAddress(0);
    m_target->SetU32(desc + 8, size);
    m_target->SetUpOffsets(0, rdOff, wrOff);
    m_target->ClearLog();
    if (size > 0x2000)
        QTest::ignoreMessage(QtWarningMsg, "Error ringBuffer.SizeOfBuffer");
    else
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("offsets outside the buffer"));

    QByteArray out;
    QVERIFY(!m_target->CheckedRead(0, 4, out));
    // The refusal must come before the offsets are used for a data read, and the read offset must
    // stay as it is.
    QCOMPARE(m_target->Reads().size(), 1); // the descriptor only
    QVERIFY(m_target->Writes().isEmpty());
}

void tst_RttRing::firmwareRoundTripWrapsAndFills()
{
    QByteArray fed;
    QByteArray got;
    // Fill, drain, then feed across the end of the ring several times.
    for (int round = 0; round < 5; ++round) {
        QByteArray chunk(700, '\0');
        for (int i = 0; i < chunk.size(); ++i)
            chunk[i] = char((round * 31 + i) & 0xFF);
        // From offset 0 the write offset moves to 700, 376, 52, 752 and 428, so the second, third
        // and fifth rounds cross the end of the ring.
        QCOMPARE(m_target->FeedUp(0, chunk), 700);
        fed += chunk;
        QByteArray out;
        QVERIFY(m_target->CheckedRead(0, 4, out));
        got += out;
    }
    QCOMPARE(got, fed);

    // A full ring holds one byte less than its size; the host reads exactly that.
    QCOMPARE(m_target->FeedUp(0, QByteArray(2000, 'x')), int(kUpSize) - 1);
    QByteArray out;
    QVERIFY(m_target->CheckedRead(0, 4, out));
    QCOMPARE(out, QByteArray(int(kUpSize) - 1, 'x'));
    // An empty ring is a success with no data, and the bytes of the previous read must be gone
    // from the output.
    QVERIFY(m_target->CheckedRead(0, 4, out));
    QVERIFY(out.isEmpty());
}

void tst_RttRing::downWrite_data()
{
    QTest::addColumn<int>("rdOff");
    QTest::addColumn<int>("wrOff");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("placed");
    QTest::addColumn<int>("newWrOff");

    // Slots 10 to 14 take five bytes. Filling slot 15 as well would wrap the write offset to 0,
    // onto the reader, and the ring would look empty.
    QTest::newRow("one slot stays free before a reader at 0") << 0 << 10 << 10 << 5 << 15;
    QTest::newRow("fits at the end") << 0 << 0 << 5 << 5 << 5;
    QTest::newRow("wraps and fits") << 5 << 10 << 8 << 8 << 2;
    // Free are 16 - 5 pending - 1 = 10 slots: six up to the end and four from the start, which
    // leaves the write offset at 4, one short of the reader.
    QTest::newRow("wraps and fills") << 5 << 10 << 20 << 10 << 4;
    // Six bytes reach the end and the offset wraps to 0. Slot 0 is the one that has to stay free
    // before the reader at 1, so there is no second part.
    QTest::newRow("wraps onto a reader at 1") << 1 << 10 << 10 << 6 << 0;
    QTest::newRow("behind the reader") << 12 << 3 << 20 << 8 << 11;
    QTest::newRow("full") << 4 << 3 << 2 << 0 << 3;
}

void tst_RttRing::downWrite()
{
    QFETCH(int, rdOff);
    QFETCH(int, wrOff);
    QFETCH(int, length);
    QFETCH(int, placed);
    QFETCH(int, newWrOff);

    m_target->SetDownOffsets(0, quint32(rdOff), quint32(wrOff));
    QByteArray data(length, '\0');
    for (int i = 0; i < length; ++i)
        data[i] = char('a' + i);
    if (placed < length)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("bytes written"));

    // Address 0 is below the down count: a write on down channel 0.
    QCOMPARE(m_target->CheckedWrite(0, length, data), placed == length);
    QCOMPARE(m_target->DownDesc(0).wrOff, quint32(newWrOff));
    // The firmware had not yet taken what lay between its read and write offsets.
    const int unread = (wrOff - rdOff + int(kDownSize)) % int(kDownSize);
    QCOMPARE(m_target->TakeDown(0).mid(unread), data.left(placed));
}

void tst_RttRing::failedSecondPartAdvancesOnlyOverTheFirst()
{
    m_target->SetDownOffsets(0, 5, 10);
    const quint32 buffer = m_target->DownDesc(0).pBuffer;
    // Fails the part that starts again at the beginning of the buffer; the six bytes for slots 10
    // to 15 have already gone through.
    m_target->SetWriteFault([=](quint32 addr, int) { return addr == buffer; });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("6 of 8 bytes written"));

    QVERIFY(!m_target->CheckedWrite(0, 8, QByteArray("abcdefgh")));
    // Those six bytes are published by moving the write offset from 10 to 16, which wraps to 0.
    // Moving it to 2 would hand the firmware two bytes that were not written.
    QCOMPARE(m_target->DownDesc(0).wrOff, 0u);
    QCOMPARE(m_target->TakeDown(0).mid(5), QByteArray("abcdef"));
}

void tst_RttRing::downDescriptorsThatMakeNoSense()
{
    m_target->SetDownOffsets(0, 0, kDownSize); // the write offset never reaches the size
    m_target->ClearLog();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("offsets outside the buffer"));
    QVERIFY(!m_target->CheckedWrite(0, 3, QByteArray("abc")));
    QVERIFY(m_target->Writes().isEmpty());
}

QTEST_MAIN(tst_RttRing)
#include "tst_rtt_ring.moc"
