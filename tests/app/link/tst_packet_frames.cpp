// The "h" frames: exact request bytes, the frame-complete predicate, and every defect a reply
// can have.
#include "packet.h"

#include <QTest>

namespace {

// Rows write their bytes apart for reading, so the spaces are taken out before the digits are
// decoded.
QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A reply frame with a correct check byte: 'h', seq, N, check, command, body.
QByteArray Reply(quint8 seq, const QByteArray &body, quint8 command = 1)
{
    // The order of the appends is the frame layout: start byte at 0, sequence at 1, N at 2, check
    // at 3, command at 4, body from 5.
    QByteArray frame("h");
    frame.append(char(seq));
    // N counts the command byte and the body but not the four bytes before them. It is one byte
    // wide, so a body of more than 254 bytes would wrap it.
    frame.append(char(body.size() + 1));
    // Holds the place of the check byte, so that the command lands at index 4 before the sum is
    // taken.
    frame.append('\0');
    frame.append(char(command));
    frame.append(body);
    // The check is the XOR of the N bytes from the command on; start byte, sequence and N are
    // outside it. For Reply(5, 11 22 33 44) it is 01^11^22^33^44 = 45, which gives 68 05 05 45 01
    // 11 22 33 44.
    frame[3] = char(xorChecksum(reinterpret_cast<const quint8 *>(frame.constData()) + 4, body.size() + 1));
    return frame;
}

} // namespace

class tst_PacketFrames : public QObject
{
    Q_OBJECT

private slots:
    void checksum_data();
    void checksum();
    void encodeRequests_data();
    void encodeRequests();
    void repliesEncodeNothing();
    void frameComplete_data();
    void frameComplete();
    void frameAfterStrayBytes_data();
    void frameAfterStrayBytes();
    void decodeReadReply_data();
    void decodeReadReply();
    void decodeWriteReply_data();
    void decodeWriteReply();
};

void tst_PacketFrames::checksum_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("sum");
    QTest::newRow("none") << QByteArray() << 0 << 0;
    // One byte is there to read, so a loop that took -1 for a large unsigned count would not give
    // 0.
    QTest::newRow("negative length") << Hex("ff") << -1 << 0;
    QTest::newRow("01 02 03") << Hex("010203") << 3 << 0;
    // 01^20^04 = 25; the zero bytes of the address leave the sum alone.
    QTest::newRow("read body") << Hex("01 00 00 00 20 04") << 6 << 0x25;
}

void tst_PacketFrames::checksum()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    QFETCH(int, sum);
    QCOMPARE(int(xorChecksum(reinterpret_cast<const quint8 *>(bytes.constData()), length)), sum);
}

void tst_PacketFrames::encodeRequests_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<quint32>("addr");
    QTest::addColumn<quint32>("size");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("seq");
    QTest::addColumn<QByteArray>("frame");

    // A read body is command 1, the address with its low byte first, and one size byte: 1 + 4 + 1
    // gives N 6.
    QTest::newRow("read 4 at 0x20000000")
        << false << 0x20000000u << 4u << QByteArray() << 1 << Hex("68 01 06 25 01 00 00 00 20 04");
    // 0x1F4 is 500, and the size field has one byte, so F4 goes out. The check covers the byte as
    // sent: 01^34^12^00^08^f4 = db.
    QTest::newRow("read keeps the low byte of the size")
        << false << 0x08001234u << 0x1F4u << QByteArray() << 255
        << Hex("68 ff 06 db 01 34 12 00 08 f4");
    // A write carries no size byte; its data length follows from N, here 1 + 4 + 2 = 7.
    QTest::newRow("write 34 12 at 0x20000000")
        << true << 0x20000000u << 2u << Hex("3412") << 2 << Hex("68 02 07 04 02 00 00 00 20 34 12");
    QTest::newRow("empty write")
        << true << 0x10u << 0u << QByteArray() << 0 << Hex("68 00 05 12 02 10 00 00 00");

    // Command, address and 246 data bytes make N 251 (fb) and a whole frame of 255 bytes.
    QByteArray full(246, '\x01');
    QByteArray fullFrame = Hex("68 07 fb 00 02 00 00 00 20") + full;
    fullFrame[3] = char(0x02 ^ 0x20); // 246 bytes of 01 cancel out
    QTest::newRow("246 data bytes fill the length byte")
        << true << 0x20000000u << 246u << full << 7 << fullFrame;
    // One data byte more would make a frame of 256 bytes. Encode refuses it with an empty array
    // rather than sending a cut or wrapped length.
    QTest::newRow("247 data bytes do not fit")
        << true << 0x20000000u << 247u << QByteArray(247, '\x01') << 7 << QByteArray();
}

void tst_PacketFrames::encodeRequests()
{
    QFETCH(bool, write);
    QFETCH(quint32, addr);
    QFETCH(quint32, size);
    QFETCH(QByteArray, data);
    QFETCH(int, seq);
    QFETCH(QByteArray, frame);

    QByteArray encoded;
    if (write) {
        // Both branches encode through a const Packet reference, so the rows cover what a caller
        // holding just the base type gets.
        WriteReqPacket packet;
        packet.Set(addr, size, data);
        encoded = static_cast<const Packet &>(packet).Encode(quint8(seq));
    } else {
        ReadReqPacket packet;
        packet.Set(addr, size);
        encoded = static_cast<const Packet &>(packet).Encode(quint8(seq));
    }
    QCOMPARE(encoded.toHex(' '), frame.toHex(' '));
    // What Encode builds must also satisfy the predicate that judges incoming bytes. A refused
    // request is empty and has no frame to judge.
    if (!frame.isEmpty())
        QVERIFY(IsFrameComplete(encoded));
}

// Replies are decoded and not sent, so the base type and both reply types yield no bytes to put on
// the link.
void tst_PacketFrames::repliesEncodeNothing()
{
    QVERIFY(Packet().Encode(1).isEmpty());
    QVERIFY(ReadRespPacket().Encode(1).isEmpty());
    QVERIFY(WriteRespPacket().Encode(1).isEmpty());
}

void tst_PacketFrames::frameComplete_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("complete");

    const QByteArray read = Hex("68 01 06 25 01 00 00 00 20 04");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("3 bytes") << Hex("68 01 06") << false;
    // N 6 asks for 6 + 4 = 10 bytes in all, so the ninth is still one short.
    QTest::newRow("9 of 10") << read.left(9) << false;
    QTest::newRow("10 of 10") << read << true;
    // Bytes past N + 4 do not undo completeness; the predicate asks for at least that many.
    QTest::newRow("followed by junk") << read + Hex("ffee68") << true;
    QTest::newRow("other start byte") << Hex("69 01 01 00 01") << false;
    QTest::newRow("N 1, 5 bytes") << Hex("68 01 01 01 01") << true;
    // N + 4 must not wrap to 0..3 in 8 bits and make a 5-byte head look complete.
    QTest::newRow("N 252, 5 bytes") << Hex("68 01 fc 00 01") << false;
    QTest::newRow("N 255, 258 bytes") << Hex("68 01 ff 00 01") + QByteArray(253, '\0') << false;
    // The largest N needs 255 + 4 = 259 bytes, and the row before stops one short. The check byte
    // 00 does not match the command 01 here, so completeness rests on the length and not on the
    // check.
    QTest::newRow("N 255, 259 bytes") << Hex("68 01 ff 00 01") + QByteArray(254, '\0') << true;
}

void tst_PacketFrames::frameComplete()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, complete);
    QCOMPARE(IsFrameComplete(bytes), complete);
    // The assignment compiles as long as the predicate fits the callback type, and the call
    // through it must agree with the direct one.
    FrameCompleteCheck check = &IsFrameComplete;
    QCOMPARE(check(bytes), complete);
}

void tst_PacketFrames::frameAfterStrayBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("complete");

    const QByteArray read = Hex("68 01 06 25 01 00 00 00 20 04");
    // The whole frame would have N 241 and 245 bytes; 8 of them are kept, so its start byte stays
    // open for the rest.
    const QByteArray longHead = Reply(9, QByteArray(240, char(0xEE))).left(8);
    QByteArray spoilt = read;
    // The right check is 25. One wrong check byte leaves start byte, N and length intact, so the
    // frame is complete but does not verify.
    spoilt[3] = char(0x26);
    QTest::newRow("frame at the start") << read << true;
    QTest::newRow("noise, then a frame") << Hex("0d 0a 41") + read << true;
    QTest::newRow("noise alone") << Hex("0d 0a 41") << false;
    QTest::newRow("noise, then an unfinished frame") << Hex("0d 0a") + read.left(9) << false;
    QTest::newRow("first bytes of a long frame, then a frame") << longHead + read << true;
    QTest::newRow("first bytes of a long frame alone") << longHead << false;
    // The stray 68 reads as a start byte with sequence 09 and N 0x68, so it waits for 108 bytes
    // and has 12. The search has to go on past it to find the real frame.
    QTest::newRow("start byte in noise, then a frame") << Hex("00 68 09") + read << true;
    QTest::newRow("start byte in noise, then an unfinished frame") << Hex("00 68 09") + read.left(9) << false;
    // Only a check byte that holds tells a frame behind a start byte that is still open.
    QTest::newRow("start byte in noise, then a spoilt frame") << Hex("00 68 09") + spoilt << false;
    // With no open start byte before it, length alone decides. The wrong check is left for Decode
    // to refuse.
    QTest::newRow("spoilt frame at the start") << spoilt << true;
}

void tst_PacketFrames::frameAfterStrayBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, complete);
    QCOMPARE(HoldsCompleteFrame(bytes), complete);
}

void tst_PacketFrames::decodeReadReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("payload");

    const QByteArray good = Reply(5, Hex("11223344"));
    QTest::newRow("good") << good << true << Hex("11223344");
    QTest::newRow("junk after the frame") << good + Hex("68 05") << true << Hex("11223344");
    // Decode is given the sequence number and the reply but not the size asked for, so a caller
    // that needs an exact count must compare it.
    QTest::newRow("fewer bytes than asked still decodes") << Reply(5, Hex("11")) << true << Hex("11");
    QTest::newRow("empty payload") << Reply(5, QByteArray()) << true << QByteArray();
    // Reply computes the check over command 9, so nothing but the command differs from a good
    // frame.
    QTest::newRow("command byte not examined") << Reply(5, Hex("aa"), 9) << true << Hex("aa");

    QByteArray otherSeq = Reply(6, Hex("11223344"));
    QTest::newRow("other sequence number") << otherSeq << false << QByteArray();
    QByteArray badStart = good;
    badStart[0] = 'H';
    QTest::newRow("other start byte") << badStart << false << QByteArray();
    QByteArray badCheck = good;
    badCheck[3] = char(badCheck.at(3) ^ 0x01);
    QTest::newRow("wrong check") << badCheck << false << QByteArray();
    // N 5 needs 9 bytes and 8 are there.
    QTest::newRow("one byte short of its length") << good.left(good.size() - 1) << false << QByteArray();
    QTest::newRow("4 bytes") << good.left(4) << false << QByteArray();
    QTest::newRow("nothing") << QByteArray() << false << QByteArray();
    // N 0 leaves no command byte; the payload length N - 1 would be negative.
    QTest::newRow("N 0") << Hex("68 05 00 00 01") << false << QByteArray();
    // N 252 with 6 bytes: an 8-bit N + 4 wraps to 0 and the check would read 252 bytes.
    QTest::newRow("N 252 in 6 bytes") << Hex("68 05 fc 01 01 00") << false << QByteArray();
}

void tst_PacketFrames::decodeReadReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, payload);

    // Filled beforehand to show two rules: a refused reply leaves the caller's buffer as it was,
    // and an accepted one replaces the contents, even with an empty payload.
    QByteArray out("untouched");
    QCOMPARE(ReadRespPacket().Decode(5, reply, out), accepted);
    QCOMPARE(out, accepted ? payload : QByteArray("untouched"));
}

void tst_PacketFrames::decodeWriteReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("ack 1") << Reply(9, Hex("01"), 2) << true;
    // A non-zero acknowledgement counts as success, not just 1; zero is a refusal although the
    // frame itself is sound.
    QTest::newRow("ack ff") << Reply(9, Hex("ff"), 2) << true;
    QTest::newRow("ack 0") << Reply(9, Hex("00"), 2) << false;
    QTest::newRow("ack then junk") << Reply(9, Hex("01"), 2) + Hex("0000") << true;
    QTest::newRow("other sequence number") << Reply(10, Hex("01"), 2) << false;
    QByteArray badCheck = Reply(9, Hex("01"), 2);
    // The right check is 02^01 = 03; flipping the top bit makes it 83.
    badCheck[3] = char(badCheck.at(3) ^ 0x80);
    QTest::newRow("wrong check") << badCheck << false;
    // N 1 ends the frame before the acknowledgement byte; a trailing byte is not part of it.
    QTest::newRow("no acknowledgement byte") << Reply(9, QByteArray(), 2) << false;
    // The 01 sits where an acknowledgement would be, but N 1 ends the frame at the command byte,
    // so it must not be taken for one.
    QTest::newRow("no acknowledgement, junk after") << Reply(9, QByteArray(), 2) + Hex("01") << false;
    QTest::newRow("short") << Reply(9, Hex("01"), 2).left(5) << false;
}

void tst_PacketFrames::decodeWriteReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    QCOMPARE(WriteRespPacket().Decode(9, reply), accepted);
}

QTEST_GUILESS_MAIN(tst_PacketFrames)
#include "tst_packet_frames.moc"
