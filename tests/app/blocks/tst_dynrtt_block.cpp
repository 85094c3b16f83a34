// The dynamic-RTT block and its data frames, byte for byte, and how a variable becomes a
// dynamic-RTT item.
#include "dynrttblock.h"
#include "fakemainwindow.h"
#include "vardef.h"

#include <QTest>

#include <cstring>

namespace {
// The item is created on the heap because AddItem() takes a pointer that outlives this function.
// Name and display type stay at their defaults.
DynRttItem *Item(quint32 addr, int size, int kind)
{
    auto *item = new DynRttItem;
    item->addr = addr;
    item->size = size;
    item->kind = kind;
    return item;
}

// Two items of 4 and 2 bytes (a float and an unsigned 16-bit value).
DynRttConfig TwoItems(int crcMode)
{
    DynRttConfig config;
    // Divider 0 is a deliberate edge case: the block carries it as 1, which
    // buildBlockByteForByte() and parseBlock() both check.
    config.sampleDiv = 0;
    config.crcMode = crcMode;
    config.AddItem(Item(0x20000000, 4, DynRttItem::KIND_REAL));
    config.AddItem(Item(0x08000000, 2, DynRttItem::KIND_UNSIGNED));
    return config;
}

// Framed layout: 'Z', sequence number, payload, then the sum of all bytes before it modulo 256.
// For sequence 7 and payload 00 00 C0 3F 34 12 the sum is 422, so the last byte is 422 - 256 = 166
// (0xA6). A 6-byte payload gives a 9-byte frame.
QByteArray Frame(quint8 seq, const QByteArray &payload)
{
    QByteArray frame;
    frame.append('Z').append(char(seq)).append(payload);
    quint8 sum = 0;
    for (char c : frame)
        sum = quint8(sum + quint8(c));
    return frame.append(char(sum));
}

QList<double> Doubles(const QVector<VarValue> &values)
{
    QList<double> doubles;
    for (const VarValue &v : values)
        doubles << v.ToDouble();
    return doubles;
}

// Copies the float in the host's byte order, so the expected frames hold on a little-endian host,
// as the stream itself is little-endian.
QByteArray FloatBytes(float value)
{
    QByteArray bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}
} // namespace

class tst_DynRttBlock : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void buildBlockByteForByte();
    void parseBlock_data();
    void parseBlock();
    void parseFrames_data();
    void parseFrames();
    void decodeValue_data();
    void decodeValue();
    void bitFieldsAndEnumsAsTheVariable_data();
    void bitFieldsAndEnumsAsTheVariable();
    void variableToItem_data();
    void variableToItem();
    void pointerVariableAddress_data();
    void pointerVariableAddress();
    void resolveByName();
};

// The lookup is set through a free function and outlives a test. Some tests install lambdas that
// refer to their own local variables, so it must be emptied before the next test runs.
void tst_DynRttBlock::cleanup()
{
    SetDynRttLookup({});
}

void tst_DynRttBlock::buildBlockByteForByte()
{
    // Header positions: magic at 0 and 1, version 2, state 3, divider 4, item count 5, apply flag
    // 6, error code 7, check mode 8. The divider byte is 1 although the config says 0.
    QByteArray expected = QByteArray::fromHex("565902010102000001000000"); // "VY", 2, 1, 1, 2, 0, 0, 1, 0, 0, 0
    // A slot takes eight bytes: the address in little-endian order, size, kind and two zero bytes.
    // Here that is 0x20000000, size 4, kind 2 (real).
    expected += QByteArray::fromHex("0000002004020000");
    expected += QByteArray::fromHex("0000000802000000");
    // Unused slots are still part of the block: eight of them make 64 bytes, and 12 + 10 * 8 gives
    // the fixed 92.
    expected.append(QByteArray(64, '\0'));
    QCOMPARE(expected.size(), 92);
    QCOMPARE(BuildDynRttBlock(TwoItems(1), 0), expected);

    // Apply flag at byte 6; at most 10 items, with a count to match.
    QCOMPARE(BuildDynRttBlock(TwoItems(1), 1).at(6), char(1));
    // The builder cuts twelve items down to ten and writes a matching count, so the firmware does
    // not read past the last slot. The adaptor's write function is stricter and refuses such a
    // config.
    DynRttConfig many;
    for (int i = 0; i < 12; ++i)
        many.AddItem(Item(0x20000000 + quint32(i), 1, 0));
    const QByteArray block = BuildDynRttBlock(many, 0);
    QCOMPARE(block.size(), 92);
    QCOMPARE(block.at(5), char(10));
}

void tst_DynRttBlock::parseBlock_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("sampleDiv");
    QTest::addColumn<int>("crcMode");

    const QByteArray good = BuildDynRttBlock(TwoItems(1), 0);
    QTest::newRow("built block") << good << 2 << 1 << 1;
    // A refused block yields a default config: no items, divider 1, check mode 0. The other
    // refused rows expect the same, so nothing of a bad block may leak into the result.
    QTest::newRow("91 bytes") << good.left(91) << 0 << 1 << 0;
    QByteArray magic = good;
    magic[1] = 'X';
    QTest::newRow("other magic") << magic << 0 << 1 << 0;
    QByteArray version = good;
    version[2] = 3;
    QTest::newRow("other version") << version << 0 << 1 << 0;
    QByteArray mode = good;
    mode[8] = 2;
    QTest::newRow("unknown check mode") << mode << 0 << 1 << 0;
    QByteArray count = good;
    // As a signed char, 200 is -56. The count must be read as unsigned and then limited to 10; the
    // eight empty slots then count as items too.
    count[5] = char(200);
    QTest::newRow("item count above 10 reads 10 slots") << count << 10 << 1 << 1;
}

void tst_DynRttBlock::parseBlock()
{
    QFETCH(QByteArray, block);
    QFETCH(int, items);
    QFETCH(int, sampleDiv);
    QFETCH(int, crcMode);

    const DynRttConfig config = ParseDynRttBlock(block);
    QCOMPARE(config.items.size(), items);
    QCOMPARE(config.sampleDiv, sampleDiv);
    QCOMPARE(config.crcMode, crcMode);
    // Just the "built block" row has two items; the checks on names and content apply to it.
    if (items == 2) {
        // The block has no room for names, so parsing makes them up from the slot index.
        QCOMPARE(config.items.at(0)->name, QStringLiteral("var0"));
        QCOMPARE(config.items.at(1)->name, QStringLiteral("var1"));
        QVERIFY(config.SameAs(TwoItems(1)) == false); // divider 0 was written as 1
        // The divider is the one field that changes on the way through the block. With it set to
        // 1, the parsed config equals the one that was written.
        DynRttConfig written = TwoItems(1);
        written.sampleDiv = 1;
        QVERIFY(config.SameAs(written));
    }
}

void tst_DynRttBlock::parseFrames_data()
{
    QTest::addColumn<int>("crcMode");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<double>>("values");
    // Number of bytes the caller may drop from its buffer. What lies behind them has to be offered
    // again together with the data that follows.
    QTest::addColumn<int>("consumed");
    QTest::addColumn<int>("lost");
    QTest::addColumn<int>("crcErrors");

    const QByteArray payload = FloatBytes(1.5f) + QByteArray::fromHex("3412");
    const QByteArray f7 = Frame(7, payload);
    const QByteArray f10 = Frame(10, payload);
    // The bytes 34 12 are a little-endian 0x1234, or 4660. The float 1.5 is exact in binary, so
    // the doubles can be compared without tolerance.
    const QList<double> one{1.5, 0x1234};
    const QList<double> two = one + one;

    // From 7 to 10 the numbers 8 and 9 are missing, hence two lost frames. The first frame has no
    // predecessor, so starting at 7 counts as no loss.
    QTest::newRow("framed, sequence gap of 2") << 1 << f7 + f10 << two << 18 << 2 << 0;
    QTest::newRow("framed, junk before Z") << 1 << QByteArray("\x01") + f7 << one << 10 << 0 << 0;
    QByteArray bad = f7;
    // Index 8 is the checksum, the last byte of a 9-byte frame; flipping one bit of it leaves the
    // payload intact.
    bad[8] = char(bad.at(8) ^ 0x01);
    // After a bad checksum the parser steps over one byte, not the whole frame, because a real
    // frame could begin inside it. The eight bytes left are too few for a frame and stay.
    QTest::newRow("framed, corrupted checksum") << 1 << bad << QList<double>{} << 1 << 0 << 1;
    // Five of nine bytes of the second frame are there. They are not consumed, and their missing
    // rest is no checksum error.
    QTest::newRow("framed, partial frame stays") << 1 << f7 + f10.left(5) << one << 9 << 0 << 0;
    // The sequence number is one byte, so 0 directly follows 255 and the gap has to be computed
    // modulo 256.
    QTest::newRow("framed, sequence wraps") << 1 << Frame(255, payload) + Frame(0, payload) << two
                                            << 18 << 0 << 0;
    // Raw data has no marker to synchronise on. Only whole payloads are taken: of 10 bytes 6 are
    // used, and the 4 left over wait even though they would complete the float.
    QTest::newRow("raw, 10 bytes of 6-byte payloads") << 0 << payload + payload.left(4) << one << 6 << 0 << 0;
    QTest::newRow("unknown check mode drops the data") << 2 << f7 << QList<double>{} << 9 << 0 << 0;
}

void tst_DynRttBlock::parseFrames()
{
    QFETCH(int, crcMode);
    QFETCH(QByteArray, data);
    QFETCH(QList<double>, values);
    QFETCH(int, consumed);
    QFETCH(int, lost);
    QFETCH(int, crcErrors);

    DynRttConfig config = TwoItems(crcMode);
    DynRttStats stats;
    // Starts at -1, which is no valid count, so the test notices if the parser leaves it unset.
    int used = -1;
    QCOMPARE(Doubles(ParseDynRttFrames(data, config, used, &stats)), values);
    QCOMPARE(used, consumed);
    QCOMPARE(stats.lostFrames, lost);
    QCOMPARE(stats.crcErrors, crcErrors);

    // Without items everything is consumed; without stats nothing is counted.
    DynRttConfig empty;
    QVERIFY(ParseDynRttFrames(data, empty, used, nullptr).isEmpty());
    QCOMPARE(used, data.size());
}

void tst_DynRttBlock::decodeValue_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("kind");
    // Values are compared as text because a double could not tell neighbouring 64-bit integers
    // apart.
    QTest::addColumn<QString>("value");

    QTest::newRow("u16 FFFF") << QByteArray::fromHex("FFFF") << 2 << 0 << "65535";
    QTest::newRow("s16 FFFF") << QByteArray::fromHex("FFFF") << 2 << 1 << "-1";
    QTest::newRow("s8 80") << QByteArray::fromHex("80") << 1 << 1 << "-128";
    QTest::newRow("u32") << QByteArray::fromHex("78563412") << 4 << 0 << "305419896";
    QTest::newRow("s64 -2") << QByteArray::fromHex("FEFFFFFFFFFFFFFF") << 8 << 1 << "-2";
    QTest::newRow("u64 max") << QByteArray::fromHex("FFFFFFFFFFFFFFFF") << 8 << 0 << "18446744073709551615";
    QTest::newRow("s64 max") << QByteArray::fromHex("FFFFFFFFFFFFFF7F") << 8 << 1 << "9223372036854775807";
    // 2^53 + 1 is the first positive integer a double cannot hold; decoding by way of a double
    // would end in 992 instead of 993.
    QTest::newRow("s64 2^53+1") << QByteArray::fromHex("0100000000002000") << 8 << 1 << "9007199254740993";
    QTest::newRow("float") << FloatBytes(-2.25f) << 4 << 2 << "-2.25";
    // The nearest float to 0.1 is about 0.10000000149. The text has to use float precision, or
    // those extra digits would show.
    QTest::newRow("float 0.1") << FloatBytes(0.1f) << 4 << 2 << "0.1";
    QTest::newRow("double") << QByteArray::fromHex("000000000000F83F") << 8 << 2 << "1.5";
    QTest::newRow("real of 2 bytes reads signed") << QByteArray::fromHex("FFFF") << 2 << 2 << "-1";
    QTest::newRow("size 3") << QByteArray::fromHex("010203") << 3 << 0 << "0";
    // One byte for a size of 4 gives 0: the decoder has to check the length before it reads.
    QTest::newRow("fewer bytes than the size") << QByteArray::fromHex("01") << 4 << 0 << "0";
}

void tst_DynRttBlock::decodeValue()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, size);
    QFETCH(int, kind);
    QFETCH(QString, value);

    DynRttItem item;
    item.size = size;
    item.kind = kind;
    QCOMPARE(DecodeDynRttValue(bytes, item).Text(), value);
}

void tst_DynRttBlock::bitFieldsAndEnumsAsTheVariable_data()
{
    QTest::addColumn<QString>("cType");
    QTest::addColumn<QString>("showType");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("bitSize");
    QTest::addColumn<int>("bitOffset");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");

    // 0x2D = 0b101101: the field of 3 bits at bit 0 holds 5, the whole byte 45.
    QTest::newRow("unsigned field of a byte") << "uint8_t" << "" << 1 << 3 << 0 << QByteArray::fromHex("2D") << 0 << "5";
    // 0xF5 shifted right by 4 and masked to four bits gives 15; the low 5 belongs to a
    // neighbouring field and must not show.
    QTest::newRow("unsigned field at bit 4 of a word") << "unsigned int" << "" << 4 << 4 << 4
                                                        << QByteArray::fromHex("F5000000") << 0 << "15";
    // 0x1C is 0b11100. Shifted right by 2 it leaves 0b111, whose top bit is the sign of a 3-bit
    // field, so the value is -1 and not 7.
    QTest::newRow("signed field, sign bit set") << "int" << "Signed" << 4 << 3 << 2
                                                << QByteArray::fromHex("1C000000") << 1 << "-1";
    // For a bit field the sign comes from the C type; the display type "Unsigned" does not turn -1
    // into 7.
    QTest::newRow("signed field shown Unsigned stays signed") << "int" << "Unsigned" << 4 << 3 << 2
                                                              << QByteArray::fromHex("1C000000") << 1 << "-1";
    QTest::newRow("Enum of an unsigned type") << "unsigned int" << "Enum" << 4 << 0 << 0
                                                              << QByteArray::fromHex("FFFFFFFF") << 0 << "4294967295";
}

// A bit field is streamed as the bytes that hold it and taken apart by the host as every other
// road does; an enumeration decodes by the sign of its type.
void tst_DynRttBlock::bitFieldsAndEnumsAsTheVariable()
{
    QFETCH(QString, cType);
    QFETCH(QString, showType);
    QFETCH(int, length);
    QFETCH(int, bitSize);
    QFETCH(int, bitOffset);
    QFETCH(QByteArray, payload);
    QFETCH(int, kind);
    QFETCH(QString, value);

    VarDef var;
    var.name = QStringLiteral("g_field");
    var.addr = 0x20000010;
    var.length = quint32(length);
    var.bitSize = quint32(bitSize);
    var.bitOffset = quint32(bitOffset);
    var.SetOriginType(cType);
    if (!showType.isEmpty())
        var.SetShowTypeText(showType);
    auto *item = new DynRttItem;
    QVERIFY(VarToDynRttItem(&var, *item));
    // The item covers the whole storage unit, not just the bits of the field, because the firmware
    // can copy nothing smaller than bytes.
    QCOMPARE(item->size, length);
    QCOMPARE(item->kind, kind);

    DynRttConfig config;
    config.crcMode = 1;
    config.AddItem(item);
    int used = 0;
    // The parser gets the config and not the variable, so the position and width of the bit field
    // must have been carried over into the item.
    const QVector<VarValue> values = ParseDynRttFrames(Frame(1, payload), config, used, nullptr);
    QCOMPARE(values.size(), 1);
    QCOMPARE(values.first().Text(), value);
    // The engine's own decoding of the same bytes agrees.
    QCOMPARE(var.DecodeValue(payload).Text(), value);
}

void tst_DynRttBlock::variableToItem_data()
{
    QTest::addColumn<QString>("cType");
    QTest::addColumn<QString>("showType");
    QTest::addColumn<int>("showTypeIndex");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("itemType");

    QTest::newRow("uint16_t") << "uint16_t" << "" << 1 << 2 << true << 0 << "Unsigned";
    QTest::newRow("Hex") << "int" << "Hex" << 2 << 4 << true << 0 << "Hex";
    QTest::newRow("Enum") << "int" << "Enum" << 6 << 4 << true << 1 << "Enum";
    QTest::newRow("float") << "float" << "" << 1 << 4 << true << 2 << "Real";
    // A real needs 4 or 8 bytes. Such a variable is refused here, while DecodeDynRttValue() falls
    // back to a signed reading for the same combination.
    QTest::newRow("Real of 2 bytes") << "int16_t" << "Real" << 5 << 2 << false << 0 << "";
    QTest::newRow("Ascii") << "char" << "Ascii" << 4 << 1 << false << 0 << "";
    QTest::newRow("size 3") << "uint32_t" << "" << 1 << 3 << false << 0 << "";
    // The display type wins over the C type: a signed int shown as unsigned gets kind 0, and its
    // localized name is stored as the plain "Unsigned".
    QTest::newRow("Chinese display name") << "int" << "无符号数" << 0 << 4 << true << 0 << "Unsigned";
    QTest::newRow("C type as display text") << "uint8_t" << "uint8_t" << 0 << 1 << true << 0 << "Unsigned";
}

void tst_DynRttBlock::variableToItem()
{
    QFETCH(QString, cType);
    QFETCH(QString, showType);
    QFETCH(int, showTypeIndex);
    QFETCH(int, length);
    QFETCH(bool, ok);
    QFETCH(int, kind);
    QFETCH(QString, itemType);

    VarDef var;
    var.name = QStringLiteral("g_speed");
    var.addr = 0x20000010;
    var.length = quint32(length);
    var.SetOriginType(cType);
    var.SetShowTypeText(showType);
    var.showTypeIndex = showTypeIndex;

    DynRttItem item;
    // A refused variable ends the test here, since the contents of the item are not specified in
    // that case.
    QCOMPARE(VarToDynRttItem(&var, item), ok);
    if (!ok)
        return;
    QCOMPARE(item.name, QStringLiteral("g_speed"));
    QCOMPARE(item.addr, 0x20000010u);
    QCOMPARE(item.size, length);
    QCOMPARE(item.kind, kind);
    QCOMPARE(item.showType, itemType);

    VarDef child;
    var.children << &child;
    QVERIFY(!VarToDynRttItem(&var, item)); // a container has no value of its own
    QVERIFY(!VarToDynRttItem(nullptr, item));
    // The child is taken out again so that the last check can fail for one reason alone, the
    // address 0.
    var.children.clear();
    var.addr = 0;
    QVERIFY(!VarToDynRttItem(&var, item));
}

void tst_DynRttBlock::pointerVariableAddress_data()
{
    QTest::addColumn<bool>("resolved");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("resolver");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("addr");

    QTest::newRow("already resolved") << true << true << false << true << 0x20000800u;
    QTest::newRow("not connected: own address") << false << false << false << true << 0x20000010u;
    QTest::newRow("connected, resolved over the link") << false << true << true << true << 0x20000900u;
    // With a link but no way to follow the pointer the variable is refused, because streaming from
    // its own address would show the pointer instead of the value behind it.
    QTest::newRow("connected, no resolver") << false << true << false << false << 0u;
}

void tst_DynRttBlock::pointerVariableAddress()
{
    QFETCH(bool, resolved);
    QFETCH(bool, connected);
    QFETCH(bool, resolver);
    QFETCH(bool, ok);
    QFETCH(quint32, addr);

    FakeMainWindow window;
    window.connected = connected;
    window.Install();
    if (resolver) {
        // The resolver returns an address that occurs nowhere else in the test, so a match proves
        // that it was asked. cleanup() removes it again.
        DynRttLookup lookup;
        lookup.resolveAddress = [](VarDef *, quint32 &a) {
            a = 0x20000900;
            return true;
        };
        SetDynRttLookup(lookup);
    }

    VarDef var;
    var.name = QStringLiteral("p->speed");
    var.addr = 0x20000010;
    var.length = 4;
    var.SetOriginType(QStringLiteral("pointer to uint16_t"));
    var.SetPtrOffsets({0});
    // Set in every row, resolved or not. The rows that are not resolved expect another address or
    // a refusal, so a stale value must not be used without the flag.
    var.effectiveAddr = 0x20000800;
    var.resolved = resolved;

    DynRttItem item;
    QCOMPARE(VarToDynRttItem(&var, item), ok);
    if (ok) {
        QCOMPARE(item.addr, addr);
        // The variable's own length is 4, the size of the pointer. The item has to take the 2
        // bytes of the uint16_t it points to.
        QCOMPARE(item.size, 2); // the pointed-to type
        QCOMPARE(item.kind, 0);
    }
}

void tst_DynRttBlock::resolveByName()
{
    VarDef var;
    var.name = QStringLiteral("g_count");
    var.addr = 0x20000040;
    var.length = 4;
    var.SetOriginType(QStringLiteral("int32_t"));

    DynRttItem item;
    VarDef *found = nullptr;
    // No lookup is installed yet, so resolving a name has to fail without calling an empty
    // function.
    QVERIFY(!ResolveDynRttItem(QStringLiteral("g_count"), &item, &found));

    DynRttLookup lookup;
    // The lambda refers to the local variable by reference and hands out its address, so it must
    // not be called once this test has returned.
    lookup.findVar = [&var](const QString &name) { return name == var.name ? &var : nullptr; };
    SetDynRttLookup(lookup);
    QVERIFY(ResolveDynRttItem(QStringLiteral("g_count"), &item, &found));
    QCOMPARE(found, &var);
    QCOMPARE(item.addr, 0x20000040u);
    QCOMPARE(item.kind, 1);
    // Both outputs are optional; passing null for them asks whether the name can be streamed at
    // all.
    QVERIFY(ResolveDynRttItem(QStringLiteral("g_count"), nullptr, nullptr));
    QVERIFY(!ResolveDynRttItem(QStringLiteral("missing"), &item, &found));
}

QTEST_MAIN(tst_DynRttBlock)
#include "tst_dynrtt_block.moc"
