/*
 * Checks the readers that take single values out of embedded JSON messages and the functions that
 * pack and split length-prefixed frames. The number readers are driven by data tables, while
 * strings, lists, field sets and frames are checked step by step. Most cases sit directly on
 * either side of a limit. A rule tested throughout is that a reader which refuses its input leaves
 * the output variable as it was, so callers can rely on their earlier value.
 */
#include "embeddedfields.h"
#include "embeddedframe.h"

#include <QJsonArray>
#include <QTest>

#include <limits>

namespace {

// Not exactly representable as a double: converted to one it rounds up to 2^64, which is why the
// limit needs its own rows below.
constexpr quint64 kMax64 = std::numeric_limits<quint64>::max();

QJsonObject one(const QJsonValue &value)
{
    // The readers take an object and a key, so each value under test is wrapped as the field "v".
    return QJsonObject{{QStringLiteral("v"), value}};
}

} // namespace

class TestEmbeddedFields : public QObject
{
    Q_OBJECT

private slots:
    void boundedInteger_data();
    void boundedInteger();
    void decimalText_data();
    void decimalText();
    void stringsAndLists();
    void exactFields();
    void frameOffsets();
};

void TestEmbeddedFields::boundedInteger_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<quint64>("maximum");
    QTest::addColumn<bool>("ok");
    // Counts only in rows with ok = true; in the refused rows the 0 is a filler, and the test
    // expects the old value instead.
    QTest::addColumn<quint64>("value");

    QTest::newRow("0") << one(0) << quint64(65535) << true << quint64(0);
    QTest::newRow("negative zero") << one(-0.0) << quint64(65535) << true << quint64(0);
    QTest::newRow("at the maximum") << one(65535) << quint64(65535) << true << quint64(65535);
    QTest::newRow("1.0 is 1") << one(1.0) << quint64(65535) << true << quint64(1);
    QTest::newRow("above the maximum") << one(65536) << quint64(65535) << false << quint64(0);
    // Truncating before the comparison would turn 65535.5 into 65535 and let it pass.
    QTest::newRow("just above, fractional") << one(65535.5) << quint64(65535) << false << quint64(0);
    QTest::newRow("negative") << one(-1) << quint64(65535) << false << quint64(0);
    QTest::newRow("fraction") << one(0.25) << quint64(65535) << false << quint64(0);
    QTest::newRow("1e300") << one(1e300) << kMax64 << false << quint64(0);
    // 2^64 is the double nearest to the 64-bit maximum; converting it would be undefined.
    QTest::newRow("2^64 against the 64-bit maximum") << one(18446744073709551616.0) << kMax64 << false << quint64(0);
    // Too large for a signed 64-bit integer but exact as a double, so it must be accepted and not
    // go through qint64.
    QTest::newRow("2^63") << one(9223372036854775808.0) << kMax64 << true << quint64(9223372036854775808ull);
    QTest::newRow("32-bit maximum") << one(4294967295.0) << quint64(4294967295u) << true << quint64(4294967295u);
    QTest::newRow("2^32 against the 32-bit maximum") << one(4294967296.0) << quint64(4294967295u) << false << quint64(0);
    QTest::newRow("text") << one(QStringLiteral("1")) << quint64(65535) << false << quint64(0);
    // A boolean is not converted to 1, just as the text "1" above is not converted to a number.
    QTest::newRow("boolean") << one(true) << quint64(65535) << false << quint64(0);
    QTest::newRow("null") << one(QJsonValue()) << quint64(65535) << false << quint64(0);
    QTest::newRow("missing") << QJsonObject() << quint64(65535) << false << quint64(0);
}

void TestEmbeddedFields::boundedInteger()
{
    QFETCH(QJsonObject, object);
    QFETCH(quint64, maximum);
    QFETCH(bool, ok);
    QFETCH(quint64, value);

    // 777 is an arbitrary mark that is not the value of any row. If it is still there after a
    // refusal, the reader did not write to its output.
    quint64 read = 777;
    QCOMPARE(readBoundedInteger(object, QStringLiteral("v"), maximum, &read), ok);
    QCOMPARE(read, ok ? value : quint64(777));
}

void TestEmbeddedFields::decimalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint64>("value");

    // The enum values travel through the table as int, which Qt Test can store and print without
    // registering the type.
    const int canonical = int(DecimalText::Canonical);
    const int notCanonical = int(DecimalText::NotCanonical);
    const int outOfRange = int(DecimalText::OutOfRange);
    QTest::newRow("0") << "0" << canonical << quint64(0);
    QTest::newRow("7") << "7" << canonical << quint64(7);
    QTest::newRow("64-bit maximum") << "18446744073709551615" << canonical << kMax64;
    // Also 20 digits long, like the maximum itself, so counting digits is not enough to find the
    // overflow.
    QTest::newRow("one above") << "18446744073709551616" << outOfRange << quint64(0);
    QTest::newRow("twenty nines") << "99999999999999999999" << outOfRange << quint64(0);
    QTest::newRow("thirty digits") << "123456789012345678901234567890" << outOfRange << quint64(0);
    // Text that is not a plain decimal number is NotCanonical; OutOfRange is left for well-formed
    // numbers that are too large.
    QTest::newRow("empty") << "" << notCanonical << quint64(0);
    QTest::newRow("00") << "00" << notCanonical << quint64(0);
    QTest::newRow("leading zero") << "01" << notCanonical << quint64(0);
    QTest::newRow("sign") << "-1" << notCanonical << quint64(0);
    QTest::newRow("space") << " 1" << notCanonical << quint64(0);
    QTest::newRow("letter") << "1a" << notCanonical << quint64(0);
    // An Arabic-Indic three. QChar::isDigit() accepts it, so the parser has to compare with the
    // ASCII digits.
    QTest::newRow("other script digit") << QStringLiteral("\u0663") << notCanonical << quint64(0);
}

void TestEmbeddedFields::decimalText()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(quint64, value);

    quint64 parsed = 777;
    QCOMPARE(int(parseDecimalText(text, &parsed)), kind);
    QCOMPARE(parsed, kind == int(DecimalText::Canonical) ? value : quint64(777));

    // The envelope reader: a JSON string, 0 only when allowed.
    quint64 read = 777;
    const bool valid = kind == int(DecimalText::Canonical);
    QCOMPARE(readDecimalText(one(text), QStringLiteral("v"), true, &read), valid);
    // With the flag off a zero is refused too: "7" passes both calls, "0" only the one before.
    QCOMPARE(readDecimalText(one(text), QStringLiteral("v"), false, &read), valid && value != 0);
}

void TestEmbeddedFields::stringsAndLists()
{
    const QString key = QStringLiteral("v");
    QString text;
    // The limit itself is allowed: 16 characters pass, 17 do not.
    QVERIFY(readBoundedString(one(QString(16, QLatin1Char('s'))), key, 16, &text));
    QVERIFY(!readBoundedString(one(QString(17, QLatin1Char('s'))), key, 16, &text));
    QVERIFY(!readBoundedString(one(QString()), key, 16, &text));
    // Lengths are UTF-16 units: one character outside the BMP takes two.
    QVERIFY(!readBoundedString(one(QString::fromUtf8("\xF0\x9F\x94\xA7")), key, 1, &text));
    // Still the 16 characters of the first call, so the three refusals did not touch the output.
    QCOMPARE(text, QString(16, QLatin1Char('s')));

    QStringList list;
    QStringList thirtyTwo;
    // The entries t0 to t31 all differ, since a repeated entry would be refused for another reason
    // than the count.
    for (int i = 0; i < 32; ++i)
        thirtyTwo.append(QStringLiteral("t%1").arg(i));
    QVERIFY(readStringList(one(QJsonArray::fromStringList(thirtyTwo)), key, 32, 64, &list));
    QCOMPARE(list, thirtyTwo);
    // An empty list is valid and clears the output, whereas an empty string is refused, both alone
    // and as an entry.
    QVERIFY(readStringList(one(QJsonArray()), key, 32, 64, &list));
    QCOMPARE(list, QStringList());
    // Marks the output for the refusals that follow: 33 entries, a duplicate, an empty entry, a
    // number, an entry of 65 characters, and a string in place of the array.
    list = QStringList{QStringLiteral("kept")};
    QVERIFY(!readStringList(one(QJsonArray::fromStringList(thirtyTwo + QStringList{QStringLiteral("x")})), key, 32, 64, &list));
    QVERIFY(!readStringList(one(QJsonArray{QStringLiteral("a"), QStringLiteral("a")}), key, 32, 64, &list));
    QVERIFY(!readStringList(one(QJsonArray{QStringLiteral("a"), QString()}), key, 32, 64, &list));
    QVERIFY(!readStringList(one(QJsonArray{QStringLiteral("a"), 1}), key, 32, 64, &list));
    QVERIFY(!readStringList(one(QJsonArray{QString(65, QLatin1Char('a'))}), key, 32, 64, &list));
    QVERIFY(!readStringList(one(QStringLiteral("a")), key, 32, 64, &list));
    QCOMPARE(list, QStringList{QStringLiteral("kept")});
}

void TestEmbeddedFields::exactFields()
{
    // Deliberately not in alphabetical order, so the message below shows whether the list or the
    // sorted object sets the order.
    const QStringList required{QStringLiteral("b"), QStringLiteral("a")};
    const QString context = QStringLiteral("test payload");
    QString error;
    QVERIFY(checkExactFields(QJsonObject{{"a", 1}, {"b", 2}}, required, {}, context, &error));
    QVERIFY(checkExactFields(QJsonObject{{"a", 1}, {"b", 2}, {"c", 3}}, required, {QStringLiteral("c")}, context, &error));
    QVERIFY(error.isEmpty());
    // Required keys in list order, and missing before unknown.
    QVERIFY(!checkExactFields(QJsonObject{{"z", 1}}, required, {}, context, &error));
    QCOMPARE(error, QStringLiteral("Embedded test payload is missing b"));
    // Unknown keys in ascending order.
    QVERIFY(!checkExactFields(QJsonObject{{"a", 1}, {"b", 2}, {"y", 3}, {"x", 4}}, required, {}, context, &error));
    QCOMPARE(error, QStringLiteral("Embedded test payload contains unknown field x"));
}

void TestEmbeddedFields::frameOffsets()
{
    const QByteArray first = encodeEmbeddedFrame("{\"a\":1}");
    const QByteArray second = encodeEmbeddedFrame(QByteArray(300, ' ') + "{}");
    // The length takes four bytes, lowest first, and counts the body alone: 7 for the first frame,
    // and 300 + 2 = 302 = 0x12e, hence 2e 01, for the second.
    QCOMPARE(first.left(4), QByteArray::fromHex("07000000"));
    QCOMPARE(second.left(4), QByteArray::fromHex("2e010000"));

    // Two whole frames and the start of a third, as a read from a stream may deliver them.
    const QByteArray buffer = first + second + second.left(3);
    int offset = 0;
    QByteArray body;
    QString error;
    QCOMPARE(takeEmbeddedFrame(buffer, &offset, &body, &error), EmbeddedFrameStatus::Frame);
    QCOMPARE(body, QByteArray("{\"a\":1}"));
    // The offset moves past the length and the body, from 0 to 4 + 7 = 11, and the next call goes
    // on from there.
    QCOMPARE(offset, first.size());
    QCOMPARE(takeEmbeddedFrame(buffer, &offset, &body, &error), EmbeddedFrameStatus::Frame);
    QCOMPARE(body.size(), 302);
    QCOMPARE(offset, first.size() + second.size());
    // Three bytes of the next length field: wait, consume nothing.
    QCOMPARE(takeEmbeddedFrame(buffer, &offset, &body, &error), EmbeddedFrameStatus::Incomplete);
    QCOMPARE(offset, first.size() + second.size());
    QVERIFY(error.isEmpty());

    // The length alone decides, before any body byte.
    offset = 0;
    // 01 00 01 00 reads as 65537 and is refused at once, while 65536 below is still allowed and
    // only waits for its body. The limit is therefore 65536 bytes.
    QCOMPARE(takeEmbeddedFrame(QByteArray::fromHex("01000100"), &offset, &body, &error), EmbeddedFrameStatus::Invalid);
    QCOMPARE(error, QStringLiteral("Embedded protocol frame length is invalid"));
    QCOMPARE(offset, 0);
    QCOMPARE(takeEmbeddedFrame(QByteArray::fromHex("00000100"), &offset, &body, &error), EmbeddedFrameStatus::Incomplete);
}

QTEST_GUILESS_MAIN(TestEmbeddedFields)
#include "tst_embeddedfields.moc"
