/*
 * Drives ScanStrictJson, which sorts a JSON byte string into accepted (0), refused (1) or holding
 * a repeated key (2). The scan_data table feeds scan, which calls the function once for the
 * verdict alone and once with a QJsonDocument to fill. The two remaining tests build large
 * documents in memory and put bounds on the time of a scan and on the heap it leaves behind.
 */
#include "strictjson.h"

#include <QJsonDocument>
#include <QTest>

#include <malloc.h>

class TestStrictJson : public QObject
{
    Q_OBJECT

private slots:
    void scan_data();
    void scan();
    void largeDocumentScansInOnePass();
    void repeatedKeysLoseNoMemory();
};

namespace {

// Depth counts only the brackets put around inner: Nested(2, "1") gives [[1]], and without inner
// the innermost array is empty.
QByteArray Nested(int depth, const QByteArray &inner = {})
{
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

} // namespace

void TestStrictJson::scan_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("expected");

    // What Qt's parser refuses never reaches the strict scan.
    QTest::newRow("empty") << QByteArray() << 1;
    QTest::newRow("whitespace only") << QByteArray(" \r\n\t") << 1;
    QTest::newRow("bare number") << QByteArray("12") << 1;
    QTest::newRow("bare string") << QByteArray("\"a\"") << 1;
    QTest::newRow("invalid utf-8") << QByteArray("{\"a\":\"\xff\"}") << 1;
    // The trailing comma makes Qt refuse the text, and that outranks the repeated key: the result
    // is 1, not 2.
    QTest::newRow("duplicate inside refused document") << QByteArray("{\"a\":1,\"a\":2,}") << 1;
    QTest::newRow("duplicate, then a closer too many") << QByteArray("{\"a\":[1],\"a\":[2]}}") << 1;
    QTest::newRow("duplicate keys of invalid utf-8") << QByteArray("{\"a\xff\":1,\"a\xff\":2}") << 1;

    QTest::newRow("empty object") << QByteArray("{}") << 0;
    QTest::newRow("empty array") << QByteArray("[]") << 0;
    QTest::newRow("all value kinds")
        << QByteArray("{\"s\":\"x\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\",\"n\":-0.5e+3,\"i\":10,"
                      "\"z\":0,\"t\":true,\"f\":false,\"nul\":null,\"a\":[1,{},[]]}")
        << 0;
    QTest::newRow("trailing whitespace") << QByteArray("{\"a\":1} \n\r\t") << 0;
    QTest::newRow("leading whitespace") << QByteArray(" \n{}") << 0;
    QTest::newRow("raw multi-byte letters") << QByteArray("{\"键\":\"值 ü\"}") << 0;
    // Keys are compared only within one object, so a parent, a child or a sibling may use the same
    // name again.
    QTest::newRow("same key in child object") << QByteArray("{\"a\":{\"a\":1},\"b\":{\"a\":2}}") << 0;
    QTest::newRow("same key in sibling objects") << QByteArray("[{\"a\":1},{\"a\":2}]") << 0;
    QTest::newRow("keys differing in case") << QByteArray("{\"a\":1,\"A\":2}") << 0;

    QTest::newRow("duplicate at top") << QByteArray("{\"a\":1,\"b\":2,\"a\":3}") << 2;
    QTest::newRow("duplicate nested") << QByteArray("{\"x\":[{\"k\":1,\"k\":1}]}") << 2;
    QTest::newRow("duplicate via u escape") << QByteArray("{\"a\":1,\"\\u0061\":2}") << 2;
    QTest::newRow("duplicate via escaped solidus") << QByteArray("{\"a/b\":1,\"a\\/b\":2}") << 2;
    // The four raw bytes are U+1F600 in UTF-8. The escaped pair decodes to the same character:
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    QTest::newRow("duplicate via surrogate pair")
        << QByteArray("{\"\xf0\x9f\x98\x80\":1,\"\\ud83d\\ude00\":2}") << 2;
    QTest::newRow("duplicate empty key") << QByteArray("{\"\":1,\"\":2}") << 2;
    QTest::newRow("duplicate, then a number only Qt takes") << QByteArray("{\"a\":1,\"a\":2,\"b\":1.}") << 2;
    QTest::newRow("duplicate with colons in strings")
        << QByteArray("{\"k0_a\":\"x:\",\"a\":[\"y\",\":\"],\"a\":{\"q\\\"\":1}}") << 2;
    // Once Qt has accepted the text, the first finding in reading order decides. Here the second
    // "a" is read before its deep value, so the result is 2; the next row has the order reversed
    // and gives 1.
    QTest::newRow("duplicate before too deep")
        << QByteArray("{\"a\":1,\"a\":" + Nested(200) + "}") << 2;
    QTest::newRow("too deep before duplicate")
        << QByteArray("[" + Nested(200) + ",{\"a\":1,\"a\":2}]") << 1;

    // The limit is 128 levels, and a scalar takes up a level of its own: 127 arrays plus the 1
    // make 128 and pass, 128 arrays plus the 1 make 129 and fail.
    QTest::newRow("128 nested arrays") << Nested(128) << 0;
    QTest::newRow("129 nested arrays") << Nested(129) << 1;
    QTest::newRow("scalar inside 127 arrays") << Nested(127, "1") << 0;
    QTest::newRow("scalar inside 128 arrays") << Nested(128, "1") << 1;

    QTest::newRow("raw tab in string") << QByteArray("{\"a\":\"x\ty\"}") << 1;
    QTest::newRow("raw line feed in string") << QByteArray("{\"a\":\"x\ny\"}") << 1;
    QTest::newRow("trailing comma in array") << QByteArray("[1,2,]") << 1;
    QTest::newRow("trailing comma in object") << QByteArray("{\"a\":1,}") << 1;
    QTest::newRow("leading zero") << QByteArray("[01]") << 1;
    QTest::newRow("negative leading zero") << QByteArray("[-01]") << 1;
    QTest::newRow("byte after document") << QByteArray("{}x") << 1;
    QTest::newRow("second document") << QByteArray("{}{}") << 1;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{}") << 1;
    QTest::newRow("form feed as whitespace") << QByteArray("{\f}") << 1;
}

void TestStrictJson::scan()
{
    QFETCH(QByteArray, json);
    QFETCH(int, expected);
    QCOMPARE(static_cast<int>(ScanStrictJson(json)), expected);

    // The parsed document comes back only with a clean scan.
    QJsonDocument document;
    QCOMPARE(static_cast<int>(ScanStrictJson(json, &document)), expected);
    if (expected == StrictJsonOk)
        QCOMPARE(document, QJsonDocument::fromJson(json));
    else
        QVERIFY(document.isNull());
}

// A body at the server's limit with many members must scan quickly and without copying values.
void TestStrictJson::largeDocumentScansInOnePass()
{
    QByteArray json = "{";
    for (int i = 0; i < 20000; ++i)
        json += "\"key" + QByteArray::number(i) + "\":\"" + QByteArray(10, 'v') + "\",";
    json += "\"last\":[" + QByteArray("1,").repeated(50000) + "1]}";
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(ScanStrictJson(json), StrictJsonOk);
    // Goes in right after the opening brace, so the repeat shows up only at the last of the 20000
    // generated keys and the scan has to remember all of them.
    json.insert(1, "\"key19999\":0,");
    QCOMPARE(ScanStrictJson(json), StrictJsonDuplicateKey);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

// Qt 5's parser keeps the memory of non-empty values whose key it drops as a repeat; bodies
// with thousands of repeated keys must not let that pile up.
void TestStrictJson::repeatedKeysLoseNoMemory()
{
    QByteArray json = "{";
    for (int i = 0; i < 50000; ++i)
        json += "\"a\":[1],";
    json += "\"b\":{}}";
    QCOMPARE(ScanStrictJson(json), StrictJsonDuplicateKey);
    // Taken after a first scan, so that allocations made only once are already part of the
    // baseline. uordblks is the number of bytes malloc has handed out.
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 20; ++i)
        QCOMPARE(ScanStrictJson(json), StrictJsonDuplicateKey);
    // The casts to a signed type matter because usage may also fall, and an unsigned difference
    // would wrap. Twenty scans drop about a million repeated values, so keeping even two bytes of
    // each would exceed the 1024 KiB limit.
    const long grownKiB = (static_cast<long>(mallinfo2().uordblks) - static_cast<long>(before)) / 1024;
    QVERIFY2(grownKiB < 1024, qPrintable(QStringLiteral("%1 KiB").arg(grownKiB)));
}

QTEST_GUILESS_MAIN(TestStrictJson)
#include "tst_strictjson.moc"
