// The agent's side of the "h" frames: cutting requests out of a byte stream, decoding them and
// building replies the link layer accepts.
#include "agentcodec.h"
#include "packet.h"

#include <QTest>

Q_DECLARE_METATYPE(AgentRequest)

namespace {

QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// Valid requests are built, and replies checked, by the packet classes, so the codec is tested
// against its counterpart; the malformed frames are written out by hand.
class tst_AgentCodec : public QObject
{
    Q_OBJECT

private slots:
    void decodesRequests_data();
    void decodesRequests();
    void takesFramesOffAStream();
    void repliesPassTheLinkChecks();
};

void tst_AgentCodec::decodesRequests_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("command");
    QTest::addColumn<quint32>("addr");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("data");

    ReadReqPacket read;
    read.Set(0x20000000, 4);
    WriteReqPacket write;
    write.Set(0x20000000, 2, Hex("3412"));
    QTest::newRow("read") << read.Encode(1) << true << 1 << 0x20000000u << 4 << QByteArray();
    QTest::newRow("write") << write.Encode(2) << true << 2 << 0x20000000u << 2 << Hex("3412");
    QTest::newRow("bytes after the frame") << read.Encode(1) + "xy" << true << 1 << 0x20000000u << 4 << QByteArray();
    // The check byte is the fourth one: 24 stands here where the other read frames below carry 25.
    QTest::newRow("check byte wrong") << Hex("68010624010000002004") << false << 0 << 0u << 0 << QByteArray();
    QTest::newRow("one byte short") << Hex("680106250100000020") << false << 0 << 0u << 0 << QByteArray();
    QTest::newRow("unknown command") << Hex("68010627030000002004") << false << 0 << 0u << 0 << QByteArray();
    // A read request is always N = 6; N = 7 carries a stray byte.
    QTest::newRow("read of the wrong length") << Hex("6801072501000000200400") << false << 0 << 0u << 0 << QByteArray();
    // The third byte is N. The command and a four-byte address already take 5, so 4 cannot hold a
    // request.
    QTest::newRow("N below 5") << Hex("680104010100000020") << false << 0 << 0u << 0 << QByteArray();
}

void tst_AgentCodec::decodesRequests()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, valid);
    AgentRequest request;
    QCOMPARE(CAgentCodec::DecodeRequest(frame, request), valid);
    // For a refused frame the remaining columns are only fillers.
    if (!valid)
        return;
    QFETCH(int, command);
    QFETCH(quint32, addr);
    QFETCH(int, size);
    QFETCH(QByteArray, data);
    // The expected sequence number is the frame's second byte, the one given to Encode, so it
    // needs no column.
    QCOMPARE(request.seq, quint8(frame.at(1)));
    QCOMPARE(int(request.command), command);
    QCOMPARE(request.addr, addr);
    QCOMPARE(request.size, size);
    QCOMPARE(request.data, data);
}

void tst_AgentCodec::takesFramesOffAStream()
{
    ReadReqPacket read;
    read.Set(0x20000010, 8);
    const QByteArray first = read.Encode(7);
    const QByteArray second = read.Encode(8);

    // Noise before a frame is dropped; a frame split over two arrivals waits for its rest.
    QByteArray stream = "noise" + first + second.left(4);
    QByteArray frame;
    QVERIFY(CAgentCodec::TakeFrame(stream, frame));
    QCOMPARE(frame, first);
    // A failed call has to leave the four bytes in the stream, as the rest is appended to them
    // below.
    QVERIFY(!CAgentCodec::TakeFrame(stream, frame));
    QCOMPARE(stream, second.left(4));
    stream += second.mid(4);
    QVERIFY(CAgentCodec::TakeFrame(stream, frame));
    QCOMPARE(frame, second);
    QVERIFY(stream.isEmpty());

    // The text must not contain an h, the start byte 0x68; the word noise above avoids it too.
    // With no start byte there is nothing worth keeping, and the stream is emptied.
    stream = "no start byte at all";
    QVERIFY(!CAgentCodec::TakeFrame(stream, frame));
    QVERIFY(stream.isEmpty());
}

void tst_AgentCodec::repliesPassTheLinkChecks()
{
    const QByteArray payload = Hex("0102030405");
    QByteArray decoded;
    QVERIFY(ReadRespPacket().Decode(9, CAgentCodec::ReplyFrame(9, PacketFrame::CMD_READ, payload), decoded));
    QCOMPARE(decoded, payload);
    // Only the sequence number differs, so a late reply to request 9 cannot pass as the answer to
    // 10.
    QVERIFY(!ReadRespPacket().Decode(10, CAgentCodec::ReplyFrame(9, PacketFrame::CMD_READ, payload), decoded));

    QVERIFY(WriteRespPacket().Decode(3, CAgentCodec::ReplyFrame(3, PacketFrame::CMD_WRITE, Hex("01"))));
    // A write reply holds one status byte: 01 is accepted and 00 is a refusal.
    QVERIFY(!WriteRespPacket().Decode(3, CAgentCodec::ReplyFrame(3, PacketFrame::CMD_WRITE, Hex("00"))));
    // A read the agent cannot serve is answered with no data.
    QVERIFY(ReadRespPacket().Decode(4, CAgentCodec::ReplyFrame(4, PacketFrame::CMD_READ, QByteArray()), decoded));
    // decoded is reused from above, so an empty reply must not leave earlier bytes in it.
    QVERIFY(decoded.isEmpty());
}

QTEST_GUILESS_MAIN(tst_AgentCodec)
#include "tst_agentcodec.moc"
