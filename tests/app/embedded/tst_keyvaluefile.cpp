/*
 * Checks the key=value file reader and writer against real files in a temporary directory. A table
 * of byte contents drives the reader, and each row gives the error suffix expected, or none for
 * success. Two further tests show that a failed read keeps the caller's map and that what the
 * writer produces can be read back.
 */
#include "datadirfixture.h"
#include "keyvaluefile.h"

#include <QTest>

namespace {
// The caller chooses the prefix and the reason is appended to it, as in
// ORVANE_DATA_SCHEMA_JOURNAL_INVALID:SIZE_INVALID.
const QString kPrefix = QStringLiteral("ORVANE_DATA_SCHEMA_JOURNAL_INVALID");
// The exact set of keys a file must hold: one missing, repeated, unknown or in another letter case
// makes the read fail, while their order is free.
const QStringList kKeys = {QStringLiteral("formatVersion"), QStringLiteral("migrationId")};
} // namespace

class TestKeyValueFile : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void failureLeavesValuesUnchanged();
    void writeThenRead();

private:
    // One test object runs all the slots, so files stay here from one slot to the next; a new test
    // needs file names of its own.
    QTemporaryDir m_dir;
};

void TestKeyValueFile::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("suffix"); // empty: success

    const QString format = QStringLiteral(":FORMAT_INVALID");
    QTest::newRow("valid") << QByteArray("formatVersion=1\nmigrationId=abc\n") << QString();
    QTest::newRow("any order") << QByteArray("migrationId=abc\nformatVersion=1\n") << QString();
    QTest::newRow("no final line feed") << QByteArray("formatVersion=1\nmigrationId=abc") << format;
    QTest::newRow("empty last line") << QByteArray("formatVersion=1\nmigrationId=abc\n\n") << format;
    QTest::newRow("empty line inside") << QByteArray("formatVersion=1\n\nmigrationId=abc\n") << format;
    QTest::newRow("carriage returns") << QByteArray("formatVersion=1\r\nmigrationId=abc\r\n") << format;
    QTest::newRow("NUL byte") << QByteArray("formatVersion=1\nmigrationId=a\0c\n", 33) << format;
    QTest::newRow("space in value") << QByteArray("formatVersion=1\nmigrationId=a c\n") << format;
    QTest::newRow("non-ASCII value") << QByteArray("formatVersion=1\nmigrationId=\xe4\n") << format;
    QTest::newRow("two separators") << QByteArray("formatVersion=1\nmigrationId=a=c\n") << format;
    QTest::newRow("line starts with =") << QByteArray("=1\nformatVersion=1\nmigrationId=abc\n") << format;
    QTest::newRow("no separator") << QByteArray("formatVersion=1\nmigrationId\n") << format;
    QTest::newRow("empty value") << QByteArray("formatVersion=1\nmigrationId=\n") << format;
    QTest::newRow("hyphen in key") << QByteArray("format-Version=1\nmigrationId=abc\n") << format;
    QTest::newRow("unknown third key") << QByteArray("formatVersion=1\nmigrationId=abc\nextra=1\n") << format;
    QTest::newRow("key twice") << QByteArray("formatVersion=1\nformatVersion=1\nmigrationId=abc\n") << format;
    QTest::newRow("key missing") << QByteArray("formatVersion=1\n") << format;
    QTest::newRow("key in other case") << QByteArray("FormatVersion=1\nmigrationId=abc\n") << format;
    QTest::newRow("empty file") << QByteArray() << QStringLiteral(":SIZE_INVALID");
    // The text around the value takes 29 bytes: 16 for the first line, 12 for migrationId= and 1
    // for the last line feed. So 65537 - 29 letters make a file one byte over the largest size
    // accepted, and the next row hits that size exactly.
    QTest::newRow("65537 bytes")
        << QByteArray("formatVersion=1\nmigrationId=" + QByteArray(65537 - 29, 'a') + "\n")
        << QStringLiteral(":SIZE_INVALID");
    QTest::newRow("65536 bytes")
        << QByteArray("formatVersion=1\nmigrationId=" + QByteArray(65536 - 29, 'a') + "\n") << QString();
}

void TestKeyValueFile::read()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, suffix);
    const QString path = m_dir.filePath(QStringLiteral("journal"));
    QVERIFY(writeBytes(path, content));

    QMap<QString, QString> values;
    QString error;
    QCOMPARE(readKeyValueFile(path, kKeys, &values, &error, kPrefix), suffix.isEmpty());
    if (suffix.isEmpty()) {
        QVERIFY(error.isEmpty());
        QCOMPARE(values.value(QStringLiteral("formatVersion")), QStringLiteral("1"));
        QCOMPARE(values.size(), 2);
    } else {
        QCOMPARE(error, kPrefix + suffix);
    }
}

void TestKeyValueFile::failureLeavesValuesUnchanged()
{
    // A key outside kKeys, so the final comparison shows it if a failed read clears the map or
    // adds to it.
    QMap<QString, QString> values{{QStringLiteral("kept"), QStringLiteral("yes")}};
    QString error;
    QVERIFY(!readKeyValueFile(m_dir.filePath(QStringLiteral("missing")), kKeys, &values, &error, kPrefix));
    QCOMPARE(error, kPrefix + QStringLiteral(":READ_FAILED"));
    const QString path = m_dir.filePath(QStringLiteral("bad"));
    // The single line is well formed but migrationId is absent, so a reader that stored pairs
    // while parsing would leave formatVersion in the map.
    QVERIFY(writeBytes(path, "formatVersion=1\n"));
    QVERIFY(!readKeyValueFile(path, kKeys, &values, &error, kPrefix));
    QCOMPARE(values, (QMap<QString, QString>{{QStringLiteral("kept"), QStringLiteral("yes")}}));
}

void TestKeyValueFile::writeThenRead()
{
    const QString path = m_dir.filePath(QStringLiteral("manifest"));
    // The reverse order of kKeys, to show that the writer keeps the order of the entries and the
    // reader accepts it.
    const KeyValueEntries entries = {{QStringLiteral("migrationId"), QStringLiteral("0123abcd")},
                                     {QStringLiteral("formatVersion"), QStringLiteral("1")}};
    QString error;
    QVERIFY2(writeKeyValueFile(path, entries, &error, kPrefix), qPrintable(error));
    QCOMPARE(readBytes(path), QByteArray("migrationId=0123abcd\nformatVersion=1\n"));
    QMap<QString, QString> values;
    QVERIFY2(readKeyValueFile(path, kKeys, &values, &error, kPrefix), qPrintable(error));
    QCOMPARE(values.value(QStringLiteral("migrationId")), QStringLiteral("0123abcd"));

    // The manifest path is a plain file by now, so nothing can be opened beneath it; this call has
    // to come after the successful write.
    QVERIFY(!writeKeyValueFile(m_dir.filePath(QStringLiteral("manifest/inside")), entries, &error,
                               QStringLiteral("ORVANE_DATA_SCHEMA_BACKUP_MANIFEST_FAILED")));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_SCHEMA_BACKUP_MANIFEST_FAILED:OPEN_FAILED"));
}

QTEST_GUILESS_MAIN(TestKeyValueFile)
#include "tst_keyvaluefile.moc"
