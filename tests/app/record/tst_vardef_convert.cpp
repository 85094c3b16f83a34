// Conversions of the variable record between raw target bytes, numbers and texts.
#include "enumtable.h"
#include "showtype.h"
#include "vardef.h"

#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Checks how a variable record turns target bytes into text and numbers, and typed text back into
// bytes. Each row of a data table describes a variable; MakeVar builds a fresh record from it in
// most tests, so no raw bytes carry over between rows. Reading goes through FormatRaw,
// FormatValue, RawToDouble, DecodeSamples and ParseRecord, writing through TextToRaw or
// ConvertText, with MergeBitField run after TextToRaw for bit fields. Enumeration names come from
// a global table filled before the first test and cleared after the last.
struct VarSpec
{
    quint32 length;
    QString cType;
    QString showType;
    // A bit size of 0 means the whole variable, so specs without a bit field can leave out both
    // members.
    quint32 bitSize = 0;
    quint32 bitOffset = 0;
};

// Init takes the address as hex text and the length as decimal text. The C type and the show type
// are set separately because they answer different questions: the first what the bytes hold, the
// second how they are displayed. The bit field is then written straight into its two members.
std::unique_ptr<VarDef> MakeVar(const VarSpec &spec)
{
    auto v = std::make_unique<VarDef>();
    v->Init(QStringLiteral("v"), QStringLiteral("20000000"), QString::number(spec.length), QString());
    v->SetOriginType(spec.cType);
    v->SetShowType(spec.showType, QStringLiteral("10"));
    v->bitSize = spec.bitSize;
    v->bitOffset = spec.bitOffset;
    return v;
}

// Sixteen groups of four bits with only bits 63 and 0 set, the text of 0x8000000000000001.
const char kBin64High1Low1[] =
    "1000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0001b";
// Only bit 32 is set, which is 2^32; a conversion that kept 32 bits would print all zeros.
const char kBin64Bit32[] =
    "0000 0000 0000 0000 0000 0000 0000 0001 0000 0000 0000 0000 0000 0000 0000 0000b";

} // namespace

// The parseRecord table carries layouts built from this type, and Qt Test handles column types
// through the metatype system.
Q_DECLARE_METATYPE(RttDataField)

class tst_VarDefConvert : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before the first test and cleanupTestCase once after the last.
    void initTestCase();
    void cleanupTestCase();

    void formatRaw_data();
    void formatRaw();
    void formatValue_data();
    void formatValue();
    void unknownIndex();
    void textToRaw_data();
    void textToRaw();
    void textToRawLeavesRawOnFailure();
    void convertText_data();
    void convertText();
    void mergeBitField_data();
    void mergeBitField();
    void rawToDouble_data();
    void rawToDouble();
    void decodeSamples_data();
    void decodeSamples();
    void parseRecord_data();
    void parseRecord();
    void roundTrip_data();
    void roundTrip();
};

void tst_VarDefConvert::initTestCase()
{
    // State has the single enumerator 3, so value 3 shows a name and value 5 stands for one
    // without a name.
    g_enumHandle.insert(QStringLiteral("State"), {{3, QStringLiteral("STATE_RUN")}});
}

void tst_VarDefConvert::cleanupTestCase()
{
    g_enumHandle.clear();
}

void tst_VarDefConvert::formatRaw_data()
{
    QTest::addColumn<quint32>("length");
    QTest::addColumn<QString>("cType");
    QTest::addColumn<QString>("showType");
    QTest::addColumn<quint32>("bitSize");
    QTest::addColumn<quint32>("bitOffset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // The bytes are given as hex in memory order, lowest byte first, and the last argument is the
    // text FormatRaw must return.
    auto row = [](const char *name, quint32 len, const char *cType, const char *show, quint32 bs,
                  quint32 bo, const char *hex, const QString &expected) {
        QTest::newRow(name) << len << QString::fromLatin1(cType) << QString::fromLatin1(show) << bs
                            << bo << QByteArray::fromHex(hex) << expected;
    };

    row("u32 max unsigned", 4, "uint32_t", "Unsigned", 0, 0, "ffffffff", "4294967295");
    // The show type decides the sign here, not the C type: the same four ff bytes print as
    // 4294967295 or -1 for one uint32_t.
    row("u32 max signed", 4, "uint32_t", "Signed", 0, 0, "ffffffff", "-1");
    // Hex and binary are padded to the variable's width and split into groups of four digits.
    row("u32 max hex", 4, "uint32_t", "Hex", 0, 0, "ffffffff", "0xFFFF FFFF");
    row("u8 hex", 1, "uint8_t", "Hex", 0, 0, "2a", "0x2A");
    row("u8 binary", 1, "uint8_t", "Binary", 0, 0, "05", "0000 0101b");
    // Bytes 34 12 form 0x1234, which is 4660.
    row("u16 unsigned", 2, "uint16_t", "Unsigned", 0, 0, "3412", "4660");
    row("s16 signed", 2, "int16_t", "Signed", 0, 0, "feff", "-2");
    // Only widths of 1, 2, 4 and 8 decode as integers; three bytes give 0 and not a 24-bit number.
    row("length 3 decodes to 0", 3, "uint32_t", "Unsigned", 0, 0, "ffffff", "0");
    // A buffer shorter than the variable is filled up with zeros, so the single byte 01 reads as
    // 1.
    row("short buffer reads zeros", 4, "uint32_t", "Unsigned", 0, 0, "01", "1");

    // 64-bit variables at their full width.
    row("u64 unsigned", 8, "uint64_t", "Unsigned", 0, 0, "ffffffffffffffff", "18446744073709551615");
    row("u64 signed", 8, "uint64_t", "Signed", 0, 0, "ffffffffffffffff", "-1");
    row("s64 min", 8, "int64_t", "Signed", 0, 0, "0000000000000080", "-9223372036854775808");
    row("u64 hex", 8, "uint64_t", "Hex", 0, 0, "0123456789abcdef", "0xEFCD AB89 6745 2301");
    row("u64 binary", 8, "uint64_t", "Binary", 0, 0, "0100000000000080", QLatin1String(kBin64High1Low1));
    // This is 2^53 + 1, which a double cannot hold: a detour through one would print
    // 9007199254740992.
    row("u64 above 2^53", 8, "uint64_t", "Unsigned", 0, 0, "0100000000002000", "9007199254740993");

    // Bit fields; signed ones extend the sign from the field's width.
    row("bits 3@5 unsigned", 1, "uint8_t", "Unsigned", 3, 5, "e0", "7");
    // e0 is 1110 0000, so bits 5 to 7 are 111. Unsigned that is 7; with a 3-bit sign it is 7 - 8 =
    // -1.
    row("bits 3@5 signed -1", 1, "int8_t", "Signed", 3, 5, "e0", "-1");
    // 7f is 0111 1111, so the field is 011. Its top bit is clear and the value stays 3, whatever
    // the bits below it hold.
    row("bits 3@5 signed 3", 1, "int8_t", "Signed", 3, 5, "7f", "3");
    row("bits 4@12 unsigned", 4, "uint32_t", "Unsigned", 4, 12, "00a00000", "10");
    // The word is 0xA000 and the field is 0xA. With bit 3 as its sign, 10 - 16 gives -6.
    row("bits 4@12 signed", 4, "int32_t", "Signed", 4, 12, "00a00000", "-6");
    // The word is 0x013FFFFF; shifted right by 20 it leaves 0x13, or 19. The ones below the field
    // must not leak in.
    row("bits 5@20 unsigned", 4, "uint32_t", "Unsigned", 5, 20, "ffff3f01", "19");
    // 0x1E00 shifted right by 9 is 0xF, padded to the two bytes of storage and not to the four
    // bits of the field.
    row("bits 4@9 hex", 2, "uint16_t", "Hex", 4, 9, "001e", "0x000F");
    // The word is 0x0003FFC0, whose bits 6 to 17 are all ones. The field spans three bytes, so the
    // shift must act on the whole word.
    row("bits 12@6 across bytes", 4, "uint32_t", "Unsigned", 12, 6, "c0ff0300", "4095");
    row("bits 8@8 signed full byte", 2, "int16_t", "Signed", 8, 8, "00ff", "-1");

    // Text ends at the first zero byte, so the 41 42 behind it are ignored.
    row("ascii up to zero", 8, "char", "Ascii", 0, 0, "4869004142000000", "Hi");
    row("ascii no zero", 2, "char", "Ascii", 0, 0, "4142", "AB");
    row("real float", 4, "float", "Real", 0, 0, "0000c03f", "1.5");
    row("real double", 8, "double", "Real", 0, 0, "0000000000000240", "2.25");
    // An integer shown as Real is converted by value. Reinterpreting fe ff ff ff as a float would
    // give no number at all.
    row("real on integer", 4, "int32_t", "Real", 0, 0, "feffffff", "-2");
    row("enum known", 1, "State", "Enum", 0, 0, "03", "3:STATE_RUN");
    // Without a matching enumerator the text keeps the number and a bare colon; a type that is no
    // enumeration behaves the same.
    row("enum missing value", 1, "State", "Enum", 0, 0, "05", "5:");
    row("enum not an enumeration", 1, "uint8_t", "Enum", 0, 0, "03", "3:");

    row("array u8", 4, "uint8_t", "Array-Unsigned8", 0, 0, "01ff0203", "1, 255, 2, 3");
    row("array s8", 4, "int8_t", "Array-Signed8", 0, 0, "01ff0203", "1, -1, 2, 3");
    row("array s16", 4, "int16_t", "Array-Signed16", 0, 0, "0100ffff", "1, -1");
    row("array u16", 4, "uint16_t", "Array-Unsigned16", 0, 0, "0100ffff", "1, 65535");
    row("array u32", 8, "uint32_t", "Array-Unsigned32", 0, 0, "01000000ffffffff", "1, 4294967295");
    row("array s32", 8, "int32_t", "Array-Signed32", 0, 0, "01000000ffffffff", "1, -1");
    row("array hex8", 2, "uint8_t", "Array-Hex8", 0, 0, "0aff", "0xa, 0xff");
    row("array hex16", 4, "uint16_t", "Array-Hex16", 0, 0, "3412cdab", "0x1234, 0xabcd");
    row("array hex32", 4, "uint32_t", "Array-Hex32", 0, 0, "efbeadde", "0xdeadbeef");
    // Three bytes hold one 16-bit element, and the odd byte left over is dropped.
    row("array partial element dropped", 3, "uint16_t", "Array-Unsigned16", 0, 0, "010002", "1");
    // Arrays of 64-bit integers have no text form in any of their three show types and answer ERR.
    row("array u64", 8, "uint64_t", "Array-Unsigned64", 0, 0, "0100000000000000", "ERR");
    row("array s64", 8, "int64_t", "Array-Signed64", 0, 0, "0100000000000000", "ERR");
    row("array hex64", 8, "uint64_t", "Array-Hex64", 0, 0, "0100000000000000", "ERR");
    // The element count follows the buffer and not the length: with length 4, eight bytes still
    // give two floats.
    row("array real floats", 4, "float", "Array-Real", 0, 0, "0000c03f00002040", "1.5, 2.5");
    row("array real doubles", 8, "double", "Array-Real", 0, 0,
        "000000000000f83f00000000000000c0", "1.5, -2");
    row("array real on integer type", 2, "int16_t", "Array-Real", 0, 0, "0100ffff", "1, -1");
    // Two bytes are no size for a real number, so the result is empty text rather than ERR or a
    // guess.
    row("array real odd length", 2, "real", "Array-Real", 0, 0, "0100ffff", "");
}

void tst_VarDefConvert::formatRaw()
{
    QFETCH(quint32, length);
    QFETCH(QString, cType);
    QFETCH(QString, showType);
    QFETCH(quint32, bitSize);
    QFETCH(quint32, bitOffset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    auto v = MakeVar({length, cType, showType, bitSize, bitOffset});
    QCOMPARE(v->FormatRaw(bytes), expected);
}

void tst_VarDefConvert::formatValue_data()
{
    QTest::addColumn<quint32>("length");
    QTest::addColumn<QString>("cType");
    QTest::addColumn<QString>("showType");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    auto row = [](const char *name, quint32 len, const char *cType, const char *show, double value,
                  const QString &expected) {
        QTest::newRow(name) << len << QString::fromLatin1(cType) << QString::fromLatin1(show) << value
                            << expected;
    };
    row("u32 max", 4, "uint32_t", "Unsigned", 4294967295.0, "4294967295");
    // The value is cut to the variable's width: 256 is 0x100, whose low byte is 0.
    row("u8 cut to width", 1, "uint8_t", "Unsigned", 256.0, "0");
    // Halves round towards positive infinity, so 2.5 becomes 3 while -1.5 in the next row becomes
    // -1, not -2.
    row("half rounds up", 2, "uint16_t", "Unsigned", 2.5, "3");
    row("negative half rounds up", 2, "int16_t", "Signed", -1.5, "-1");
    // 255 is the byte ff, which reads as -1 with an 8-bit sign.
    row("s8 from 255", 1, "int8_t", "Signed", 255.0, "-1");
    // Here an unsupported width gives empty text, unlike FormatRaw, which prints 0 for it.
    row("length 3", 3, "uint32_t", "Unsigned", 5.0, "");
    row("s64 -1", 8, "int64_t", "Signed", -1.0, "-1");
    // 1e19 lies above the signed 64-bit maximum of about 9.22e18, so the conversion has to go
    // through an unsigned integer.
    row("u64 1e19", 8, "uint64_t", "Unsigned", 1e19, "10000000000000000000");
    // A negative number is shown as its two's complement pattern: 32 bits for this variable, 64
    // bits for the one in the next row.
    row("hex -1 in 4 bytes", 4, "int32_t", "Hex", -1.0, "0xFFFF FFFF");
    row("hex -1 in 8 bytes", 8, "int64_t", "Hex", -1.0, "0xFFFF FFFF FFFF FFFF");
    row("hex 2^40 in 8 bytes", 8, "uint64_t", "Hex", 1099511627776.0, "0x0000 0100 0000 0000");
    // Hex is not cut to narrow widths: 0x12345 needs 17 bits yet prints in full for a two-byte
    // variable. Digits are grouped from the right.
    row("hex keeps low 32 bits below 8 bytes", 2, "uint16_t", "Hex", double(0x12345), "0x1 2345");
    row("binary u8", 1, "uint8_t", "Binary", 5.0, "0000 0101b");
    row("binary 2^32 in 8 bytes", 8, "uint64_t", "Binary", 4294967296.0, QLatin1String(kBin64Bit32));
    // The number is printed from the double it came in as; narrowing it to a float first would
    // alter the last digits.
    row("real", 4, "float", "Real", 3.14159265, "3.14159265");
    row("real large", 8, "double", "Real", 1e7, "1e+07");
    row("enum", 1, "State", "Enum", 3.0, "3:STATE_RUN");
    // Text and arrays need the bytes themselves, so a single number cannot be formatted and gives
    // ERR.
    row("ascii", 4, "char", "Ascii", 1.0, "ERR");
    row("array", 4, "uint8_t", "Array-Unsigned8", 1.0, "ERR");
}

void tst_VarDefConvert::formatValue()
{
    QFETCH(quint32, length);
    QFETCH(QString, cType);
    QFETCH(QString, showType);
    QFETCH(double, value);
    QFETCH(QString, expected);

    auto v = MakeVar({length, cType, showType});
    QCOMPARE(v->FormatValue(value), expected);
}

void tst_VarDefConvert::unknownIndex()
{
    auto v = MakeVar({4, QStringLiteral("uint32_t"), QStringLiteral("Unsigned")});
    // Assigning the field directly gets past the setter's range check, which is how an index
    // outside the table reaches the conversions. Each answers in its own way: ERR, empty text or
    // false.
    v->showTypeIndex = 25;
    QCOMPARE(v->FormatRaw(QByteArray::fromHex("01000000")), QStringLiteral("ERR"));
    QCOMPARE(v->FormatValue(1.0), QString());
    QVERIFY(!v->TextToRaw(QStringLiteral("1")));
    // An index outside the table falls back to Signed.
    v->SetShowTypeIndex(25);
    QCOMPARE(v->showTypeIndex.load(), int(SHOW_SIGNED));
    QCOMPARE(v->FormatRaw(QByteArray::fromHex("ffffffff")), QStringLiteral("-1"));
}

void tst_VarDefConvert::textToRaw_data()
{
    QTest::addColumn<quint32>("length");
    QTest::addColumn<QString>("showType");
    QTest::addColumn<quint32>("bitSize");
    QTest::addColumn<quint32>("bitOffset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("cType");

    auto typedRow = [](const char *name, const char *cType, quint32 len, const char *show, quint32 bs,
                       quint32 bo, const char *text, bool ok, const char *hex) {
        QTest::newRow(name) << len << QString::fromLatin1(show) << bs << bo << QString::fromUtf8(text)
                            << ok << QByteArray::fromHex(hex) << QString::fromLatin1(cType);
    };
    // Sets the C type to uint32_t whatever the length, so in these rows the width comes from the
    // length alone. Rows that depend on the C type use typedRow.
    auto row = [&](const char *name, quint32 len, const char *show, quint32 bs, quint32 bo,
                   const char *text, bool ok, const char *hex) {
        typedRow(name, "uint32_t", len, show, bs, bo, text, ok, hex);
    };
    // 305419896 is 0x12345678, stored lowest byte first as 78 56 34 12.
    row("unsigned 32", 4, "Unsigned", 0, 0, "305419896", true, "78563412");
    row("unsigned u8 max", 1, "Unsigned", 0, 0, "255", true, "ff");
    row("unsigned u8 too big", 1, "Unsigned", 0, 0, "256", false, "");
    // A fraction is rounded with halves going up, so 1.5 is stored as 2.
    row("unsigned decimal point rounds", 1, "Unsigned", 0, 0, "1.5", true, "02");
    row("unsigned negative", 1, "Unsigned", 0, 0, "-1", false, "");
    row("unsigned negative decimal", 1, "Unsigned", 0, 0, "-1.0", false, "");
    row("unsigned length 3", 3, "Unsigned", 0, 0, "1", false, "");
    row("unsigned u64 max", 8, "Unsigned", 0, 0, "18446744073709551615", true, "ffffffffffffffff");
    // The whole text has to be a number; leading digits are not enough.
    row("unsigned garbage", 4, "Unsigned", 0, 0, "12abc", false, "");
    row("unsigned blanks trimmed", 2, "Unsigned", 0, 0, " 7 ", true, "0700");
    row("hex with prefix", 2, "Hex", 0, 0, "0xBEEF", true, "efbe");
    row("hex without prefix", 2, "Hex", 0, 0, "beef", true, "efbe");
    // 0x1BEEF needs 17 bits, and a value too wide is refused instead of being cut as FormatValue
    // does.
    row("hex too big", 2, "Hex", 0, 0, "1BEEF", false, "");
    row("hex 64", 8, "Hex", 0, 0, "0x8000000000000001", true, "0100000000000080");
    row("binary", 1, "Binary", 0, 0, "101", true, "05");
    row("binary bad digit", 1, "Binary", 0, 0, "102", false, "");
    row("signed negative", 2, "Signed", 0, 0, "-2", true, "feff");
    row("signed min", 2, "Signed", 0, 0, "-32768", true, "0080");
    row("signed below min", 2, "Signed", 0, 0, "-32769", false, "");
    // With an unsigned C type the Signed view also takes the bit pattern of the width: 65535 is
    // stored as ff ff, the same bytes as -1. The next value up, 65536, no longer fits in two
    // bytes.
    row("signed bit pattern of the width", 2, "Signed", 0, 0, "65535", true, "ffff");
    row("signed too big", 2, "Signed", 0, 0, "65536", false, "");
    row("signed decimal rounds up", 4, "Signed", 0, 0, "-1.5", true, "ffffffff");
    row("signed 64 min", 8, "Signed", 0, 0, "-9223372036854775808", true, "0000000000000080");
    row("enum", 1, "Enum", 0, 0, "3", true, "03");
    // 5 shifted left by 5 is 0xA0. The raw bytes hold the field in place with all other bits zero,
    // so MergeBitField has to restore the neighbours.
    row("bits 3@5", 1, "Unsigned", 3, 5, "5", true, "a0");
    // Three bits hold 0 to 7, so 8 is refused although it would fit in the byte.
    row("bits 3@5 too big", 1, "Unsigned", 3, 5, "8", false, "");
    row("bits 4@12", 4, "Unsigned", 4, 12, "10", true, "00a00000");
    row("signed bits -1", 1, "Signed", 3, 5, "-1", true, "e0");
    // -4 is 100 in three bits, and shifting it by 5 gives 0x80. It is the lowest value of the
    // field, so -5 in the next row fails.
    row("signed bits -4", 1, "Signed", 3, 5, "-4", true, "80");
    row("signed bits -5", 1, "Signed", 3, 5, "-5", false, "");
    // A 3-bit field at offset 6 ends at bit 9, beyond the 8 bits of storage.
    row("bits outside storage", 1, "Unsigned", 3, 6, "1", false, "");
    // Text is filled with zeros to the variable's length and cut when too long. A text that fills
    // it leaves no room for a closing zero, and empty text clears the variable.
    row("ascii padded", 4, "Ascii", 0, 0, "Hi", true, "48690000");
    row("ascii cut", 4, "Ascii", 0, 0, "Hello", true, "48656c6c");
    row("ascii empty", 2, "Ascii", 0, 0, "", true, "0000");
    typedRow("real 4", "float", 4, "Real", 0, 0, "1.5", true, "0000c03f");
    typedRow("real 8", "double", 8, "Real", 0, 0, "2.25", true, "0000000000000240");
    // 1e39 exceeds the largest float, about 3.4e38, and is refused instead of being stored as
    // infinity.
    typedRow("real 4 out of range", "float", 4, "Real", 0, 0, "1e39", false, "");
    typedRow("real bad text", "float", 4, "Real", 0, 0, "abc", false, "");
    // Real numbers need a length of 4 or 8.
    typedRow("real length 2", "float", 2, "Real", 0, 0, "1.5", false, "");
    // The range is the C type's: a signed type holds no value past its signed maximum.
    typedRow("int32 signed max", "int32_t", 4, "Signed", 0, 0, "2147483647", true, "ffffff7f");
    typedRow("int32 signed past max", "int32_t", 4, "Signed", 0, 0, "3000000000", false, "");
    // 9.3e18 is past the signed maximum of about 9.22e18. The range has to hold for numbers typed
    // with a point or exponent too.
    typedRow("int64 signed past max with a point", "int64_t", 8, "Signed", 0, 0, "9.3e18", false, "");
    typedRow("uint64 signed view of its max", "uint64_t", 8, "Signed", 0, 0, "18446744073709551615", true,
             "ffffffffffffffff");
    // A signed 3-bit field ends at 3. Writing 4 would store 100, which reads back as -4.
    typedRow("int bits past max", "int", 1, "Signed", 3, 5, "4", false, "");
    // An integer shown as Real takes the number rounded, within its own range.
    typedRow("int32 shown as real", "int32_t", 4, "Real", 0, 0, "1.5", true, "02000000");
    typedRow("int32 shown as real out of range", "int32_t", 4, "Real", 0, 0, "1e20", false, "");
    typedRow("uint8 shown as real negative", "uint8_t", 1, "Real", 0, 0, "-1", false, "");
    row("array refused", 4, "Array-Unsigned8", 0, 0, "1", false, "");
}

void tst_VarDefConvert::textToRaw()
{
    QFETCH(quint32, length);
    QFETCH(QString, showType);
    QFETCH(quint32, bitSize);
    QFETCH(quint32, bitOffset);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, raw);
    QFETCH(QString, cType);

    auto v = MakeVar({length, cType, showType, bitSize, bitOffset});
    QCOMPARE(v->TextToRaw(text), ok);
    // The raw bytes are compared on success only; what a refused text leaves behind is checked in
    // textToRawLeavesRawOnFailure.
    if (ok)
        QCOMPARE(v->raw.toHex(), raw.toHex());
}

void tst_VarDefConvert::textToRawLeavesRawOnFailure()
{
    auto v = MakeVar({1, QStringLiteral("uint8_t"), QStringLiteral("Unsigned")});
    // A known byte is put in first, so any write by a failing call would show. One text is out of
    // range and the other is no number, which covers both ways to fail.
    v->raw = QByteArray::fromHex("55");
    QVERIFY(!v->TextToRaw(QStringLiteral("300")));
    QVERIFY(!v->TextToRaw(QStringLiteral("x")));
    QCOMPARE(v->raw, QByteArray::fromHex("55"));
}

// What a write stores and what it answers, by the C type and by how a window shows the record
// ("" when none does).
void tst_VarDefConvert::convertText_data()
{
    QTest::addColumn<QString>("cType");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<QString>("showType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("error");

    // An empty hex string marks a row that must fail, since the test derives the expected result
    // from it. The last two texts are decoded as UTF-8 because the error messages contain Chinese
    // characters.
    const auto row = [](const char *name, const char *cType, quint32 length, const char *showType,
                        const char *text, const char *hex, const char *stored, const char *error) {
        QTest::newRow(name) << QString::fromLatin1(cType) << length << QString::fromLatin1(showType)
                            << QString::fromLatin1(text) << QByteArray::fromHex(hex)
                            << QString::fromUtf8(stored) << QString::fromUtf8(error);
    };
    // A float holds the number, whatever base or sign its window shows it in.
    row("float shown as Signed", "float", 4, "Signed", "2.5", "00002040", "2.5", "");
    // The text is parsed as hex, but 16 is stored as the float 0x41800000 and not as the integer
    // pattern 0x10.
    row("float shown as Hex", "float", 4, "Hex", "0x10", "00008041", "0x10", "");
    row("float shown nowhere", "float", 4, "", "2.5", "00002040", "2.5", "");
    // 16777217 is 2^24 + 1, one more than a float can hold exactly. The stored text names the
    // neighbour that was kept, so the caller sees the change.
    row("float to its nearest", "float", 4, "Real", "16777217", "0000804b", "16777216", "");
    // The nearest float is not exactly 0.1, yet the answer stays 0.1 and does not spell out the
    // rounding error.
    row("float of a decimal fraction", "float", 4, "Real", "0.1", "cdcccc3d", "0.1", "");
    row("double of a decimal fraction", "double", 8, "Real", "0.1", "9a9999999999b93f", "0.1", "");
    row("float overflow", "float", 4, "Real", "1e39", "", "",
        "数值超出范围: 1e39 (可写 0 或绝对值 1e-45 ~ 3.4028235e+38 之间的数)");
    // An integer takes an exponent, and a fraction rounded; the answer names the whole number.
    row("int32 with an exponent", "int32_t", 4, "Signed", "1e3", "e8030000", "1e3", "");
    row("int32 rounded", "int32_t", 4, "Signed", "2.5", "03000000", "3", "");
    row("int8 out of range", "int8_t", 1, "Signed", "200", "", "", "数值超出范围: 200 (可写 -128 ~ 127)");
    // This is 2^64, one past the maximum, and must be seen as too large rather than wrap to 0.
    row("uint64 past 64 bits", "uint64_t", 8, "", "18446744073709551616", "", "",
        "数值超出范围: 18446744073709551616 (可写 0 ~ 18446744073709551615)");
    row("no number", "int32_t", 4, "Signed", "x1", "", "", "不是有效的数值: x1");
    row("bool", "_Bool", 1, "", "1.0", "01", "1.0", "");
    // A boolean takes only 0 and 1, although 2 would fit in its byte.
    row("bool shown as Hex", "bool", 1, "Hex", "0x2", "", "", "数值超出范围: 0x2 (可写 0 ~ 1)");
    row("array", "uint8_t", 4, "Array-Unsigned8", "1", "", "", "数组变量不能按一个值写入");
}

void tst_VarDefConvert::convertText()
{
    QFETCH(QString, cType);
    QFETCH(quint32, length);
    QFETCH(QString, showType);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, stored);
    QFETCH(QString, error);

    auto v = MakeVar({length, cType, showType});
    if (showType.isEmpty()) {
        // Starts over with a record on which SetShowType is not called, which stands for a
        // variable no window shows. Its index says Hex, yet "2.5" must still be read as a plain
        // number.
        v = std::make_unique<VarDef>();
        v->Init(QStringLiteral("v"), QStringLiteral("20000000"), QString::number(length), QString());
        v->SetOriginType(cType);
        // What a read-once leaves on a record no window shows.
        v->SetShowTypeIndex(SHOW_HEX);
    }
    QByteArray converted;
    QString written;
    QString why;
    // Success is expected exactly when the row has bytes; on failure the output array must stay
    // empty, as the next check shows.
    QCOMPARE(v->ConvertText(text, converted, &written, &why), !bytes.isEmpty());
    QCOMPARE(converted.toHex(), bytes.toHex());
    QCOMPARE(written, stored);
    QCOMPARE(why, error);
    // The result goes to the output arguments only. Unlike TextToRaw, this call leaves the
    // record's own bytes alone, whether it succeeds or fails.
    QVERIFY(v->raw.isEmpty());
}

void tst_VarDefConvert::mergeBitField_data()
{
    QTest::addColumn<quint32>("length");
    QTest::addColumn<quint32>("bitSize");
    QTest::addColumn<quint32>("bitOffset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QByteArray>("merged");

    // The field becomes a0 and the five lower bits keep their ones, 1f, which together give bf.
    QTest::newRow("3@5 into ff") << 1u << 3u << 5u << "5" << QByteArray::fromHex("ff")
                                 << QByteArray::fromHex("bf");
    QTest::newRow("3@5 into 00") << 1u << 3u << 5u << "5" << QByteArray::fromHex("00")
                                 << QByteArray::fromHex("a0");
    // Only bits 12 to 15 change from f to a, so 0xFFFFFFFF becomes 0xFFFFAFFF.
    QTest::newRow("4@12 into ffffffff") << 4u << 4u << 12u << "10" << QByteArray::fromHex("ffffffff")
                                        << QByteArray::fromHex("ffafffff");
    // Writing 0 must clear the field, so the old bits have to be masked out and not just combined:
    // 0xFFFFFFFF without bits 6 to 17 is 0xFFFC003F.
    QTest::newRow("12@6 across bytes") << 4u << 12u << 6u << "0" << QByteArray::fromHex("ffffffff")
                                       << QByteArray::fromHex("3f00fcff");
}

void tst_VarDefConvert::mergeBitField()
{
    QFETCH(quint32, length);
    QFETCH(quint32, bitSize);
    QFETCH(quint32, bitOffset);
    QFETCH(QString, text);
    QFETCH(QByteArray, current);
    QFETCH(QByteArray, merged);

    auto v = MakeVar({length, QStringLiteral("uint32_t"), QStringLiteral("Unsigned"), bitSize, bitOffset});
    QVERIFY(v->TextToRaw(text));
    // The order matters: TextToRaw puts the shifted field into raw, and the merge then fills the
    // bits around it from what the target holds now. Without the merge, the neighbouring bits
    // would be written as zero.
    v->MergeBitField(current);
    QCOMPARE(v->raw.toHex(), merged.toHex());
    // What was written reads back as the field's value.
    QCOMPARE(v->FormatRaw(v->raw), QString::number(text.toULongLong()));
}

void tst_VarDefConvert::rawToDouble_data()
{
    QTest::addColumn<quint32>("length");
    QTest::addColumn<QString>("cType");
    QTest::addColumn<quint32>("bitSize");
    QTest::addColumn<quint32>("bitOffset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("expected");

    auto row = [](const char *name, quint32 len, const char *cType, quint32 bs, quint32 bo,
                  const char *hex, double expected) {
        QTest::newRow(name) << len << QString::fromLatin1(cType) << bs << bo << QByteArray::fromHex(hex)
                            << expected;
    };
    row("uint16", 2, "uint16_t", 0, 0, "feff", 65534.0);
    row("int16", 2, "int16_t", 0, 0, "feff", -2.0);
    // An enumeration is signed only with a negative enumerator, as the compiler makes it.
    row("enum without negative enumerators", 1, "State", 0, 0, "ff", 255.0);
    row("enum with a negative enumerator", 1, "Trim", 0, 0, "ff", -1.0);
    // State has no negative enumerator, so its bit field 111 stays 7 and is not extended to -1.
    row("enum bit field", 1, "State", 3, 5, "e0", 7.0);
    row("float", 4, "float", 0, 0, "0000c03f", 1.5);
    row("double", 8, "double", 0, 0, "0000000000000240", 2.25);
    row("int64", 8, "int64_t", 0, 0, "feffffffffffffff", -2.0);
    row("signed bits", 1, "int8_t", 3, 5, "e0", -1.0);
    row("unsigned bits past 8", 4, "uint32_t", 4, 12, "00a00000", 10.0);
    row("gcc unsigned short", 2, "short unsigned int", 0, 0, "ffff", 65535.0);
    // The array spelling is not classed as unsigned, so the two ff bytes read as a signed 16-bit
    // -1.
    row("array type decodes as signed", 2, "array[2] of uint8_t", 0, 0, "ffff", -1.0);
    row("width 3", 3, "uint32_t", 0, 0, "ffffff", 0.0);
}

void tst_VarDefConvert::rawToDouble()
{
    QFETCH(quint32, length);
    QFETCH(QString, cType);
    QFETCH(quint32, bitSize);
    QFETCH(quint32, bitOffset);
    QFETCH(QByteArray, bytes);
    QFETCH(double, expected);

    // The rows need both enumerations: Trim has the enumerator -1, which makes the byte ff read as
    // -1, while State reads it as 255.
    g_enumHandle.insert(QStringLiteral("State"), {{3, QStringLiteral("STATE_RUN")}});
    g_enumHandle.insert(QStringLiteral("Trim"), {{-1, QStringLiteral("TRIM_DOWN")}, {1, QStringLiteral("TRIM_UP")}});
    // The show type is Hex for every row, so the sign of the result can only come from the C type.
    auto v = MakeVar({length, cType, QStringLiteral("Hex"), bitSize, bitOffset});
    QCOMPARE(v->RawToDouble(bytes), expected);
}

void tst_VarDefConvert::decodeSamples_data()
{
    QTest::addColumn<quint32>("length");
    QTest::addColumn<QString>("cType");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QList<double>>("expected");

    // Five bytes hold two samples of two bytes; the 03 at the end is an incomplete sample and is
    // dropped.
    QTest::newRow("int16 with partial tail") << 2u << "int16_t" << QByteArray::fromHex("0100feff03")
                                             << QList<double>{1.0, -2.0};
    QTest::newRow("floats") << 4u << "float" << QByteArray::fromHex("0000c03f00002040")
                            << QList<double>{1.5, 2.5};
    QTest::newRow("empty block") << 4u << "float" << QByteArray() << QList<double>{};
    // A sample length of 0 gives no samples. It needs its own answer, since the block can't be
    // divided into steps of zero bytes.
    QTest::newRow("length 0") << 0u << "uint8_t" << QByteArray::fromHex("0102") << QList<double>{};
}

void tst_VarDefConvert::decodeSamples()
{
    QFETCH(quint32, length);
    QFETCH(QString, cType);
    QFETCH(QByteArray, block);
    QFETCH(QList<double>, expected);

    // Decoding needs only the length and the C type, so the record is used without Init or a show
    // type.
    VarDef v;
    v.length = length;
    v.SetOriginType(cType);
    QCOMPARE(v.DecodeSamples(block), expected);
}

void tst_VarDefConvert::parseRecord_data()
{
    QTest::addColumn<RttDataFields>("fields");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<double>>("expected");
    QTest::addColumn<int>("position");

    const RttDataFields uf = {{QStringLiteral("u"), 2}, {QStringLiteral("f"), 4}};
    // One record takes 2 + 4 = 6 bytes. The 13 bytes hold two of them, and the position stops at
    // 12, in front of the byte that belongs to an incomplete record.
    QTest::newRow("two records, partial tail")
        << uf << QByteArray::fromHex("0100" "0000c03f" "feff" "00002040" "ff") << 0
        << QList<double>{1.0, 1.5, 65534.0, 2.5} << 12;
    // Parsing starts at byte 2 and skips the leading ff ff; the position counts from the start of
    // the data, so it ends at 2 + 6 = 8.
    QTest::newRow("from a position") << uf << QByteArray::fromHex("ffff" "0700" "0000c03f") << 2
                                     << QList<double>{7.0, 1.5} << 8;
    QTest::newRow("signed letters and double")
        << RttDataFields{{QStringLiteral("i"), 1}, {QStringLiteral("s"), 2}, {QStringLiteral("n"), 4},
                         {QStringLiteral("d"), 8}}
        << QByteArray::fromHex("ff" "feff" "fdffffff" "0000000000000240") << 0
        << QList<double>{-1.0, -2.0, -3.0, 2.25} << 15;
    // A field that can't be decoded yields 0 but still moves on by its size. Otherwise the last
    // field would read ff and give 255 instead of 5.
    QTest::newRow("unknown letter and odd real size consume their bytes")
        << RttDataFields{{QStringLiteral("x"), 2}, {QStringLiteral("r"), 2}, {QStringLiteral("u"), 1}}
        << QByteArray::fromHex("ffff" "ffff" "05") << 0 << QList<double>{0.0, 0.0, 5.0} << 5;
    // An empty layout makes no progress through the data, so all bytes count as consumed and the
    // position goes to the end.
    QTest::newRow("empty layout consumes all") << RttDataFields{} << QByteArray::fromHex("010203") << 0
                                               << QList<double>{} << 3;
    // Two bytes are less than one record, so nothing is decoded and the position stays put,
    // leaving the bytes available.
    QTest::newRow("too short") << uf << QByteArray::fromHex("0102") << 0 << QList<double>{} << 0;
}

void tst_VarDefConvert::parseRecord()
{
    QFETCH(RttDataFields, fields);
    QFETCH(QByteArray, data);
    QFETCH(int, start);
    QFETCH(QList<double>, expected);
    QFETCH(int, position);

    VarDef v;
    // The position goes in as the start and comes back as the first byte not consumed.
    int pos = start;
    QCOMPARE(v.ParseRecord(data, fields, pos), expected);
    QCOMPARE(pos, position);
}

// A value written through TextToRaw reads back through FormatRaw as the same text.
void tst_VarDefConvert::roundTrip_data()
{
    QTest::addColumn<quint32>("length");
    QTest::addColumn<QString>("showType");
    QTest::addColumn<quint32>("bitSize");
    QTest::addColumn<quint32>("bitOffset");
    QTest::addColumn<QString>("text");

    QTest::newRow("u64 max") << 8u << "Unsigned" << 0u << 0u << "18446744073709551615";
    QTest::newRow("s64 min") << 8u << "Signed" << 0u << 0u << "-9223372036854775808";
    QTest::newRow("s32") << 4u << "Signed" << 0u << 0u << "-123456";
    QTest::newRow("hex 64") << 8u << "Hex" << 0u << 0u << "0x8000 0000 0000 0001";
    // -20 is held as 64 - 20 = 44 in bits 17 to 22, and the sign has to be extended from six bits
    // to get it back.
    QTest::newRow("signed bits past 8") << 4u << "Signed" << 6u << 17u << "-20";
    QTest::newRow("ascii") << 6u << "Ascii" << 0u << 0u << "abc";
}

void tst_VarDefConvert::roundTrip()
{
    QFETCH(quint32, length);
    QFETCH(QString, showType);
    QFETCH(quint32, bitSize);
    QFETCH(quint32, bitOffset);
    QFETCH(QString, text);

    // The C type is int64_t in every row, so the outcome depends on the length, the show type and
    // the bit field.
    auto v = MakeVar({length, QStringLiteral("int64_t"), showType, bitSize, bitOffset});
    QString input = text;
    // FormatRaw groups hex digits with blanks. They are removed for the input, while the result is
    // compared with the grouped text.
    input.remove(QLatin1Char(' '));
    QVERIFY(v->TextToRaw(input));
    QCOMPARE(v->FormatRaw(v->raw), text);
}

QTEST_GUILESS_MAIN(tst_VarDefConvert)
#include "tst_vardef_convert.moc"
