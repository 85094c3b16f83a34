// Reading a file within a bound: the size is decided before anything is read, a file larger
// than the bound is refused unread (a sparse file of gigabytes costs nothing), exactly the
// decided bytes are taken, and a file that grows or is cut short meanwhile is refused with a
// text that says so; what is not a regular file is refused without blocking.
#include "boundedfilereader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class tst_BoundedFileReader : public QObject
{
    Q_OBJECT

private slots:
    void withinTheBound();
    void largerThanTheBoundIsRefusedUnread();
    void changedWhileRead_data();
    void changedWhileRead();
    void namedPipeAndMissingFile();
};

void tst_BoundedFileReader::withinTheBound()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("0123456789");
    file.close();
    QByteArray bytes;
    QString error;
    QVERIFY2(CBoundedFileReader::ReadFile(path, 10, bytes, &error), qPrintable(error));
    QCOMPARE(bytes, QByteArray("0123456789"));
    QVERIFY(!CBoundedFileReader::ReadFile(path, 9, bytes, &error));
    QVERIFY2(error.contains(QStringLiteral(" 9 ")) && error.contains(path), qPrintable(error));
    QVERIFY(bytes.isEmpty());
}

void tst_BoundedFileReader::largerThanTheBoundIsRefusedUnread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(qint64(3) << 30)); // sparse: nothing is written
    file.close();
    CBoundedFileReader reader(path, qint64(1) << 30);
    QString error;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!reader.Open(&error));
    QVERIFY2(error.contains(QString::number(qint64(3) << 30)) && error.contains(QString::number(qint64(1) << 30)),
             qPrintable(error));
    QVERIFY2(clock.elapsed() < 5000, "the file was read");
}

void tst_BoundedFileReader::changedWhileRead_data()
{
    QTest::addColumn<bool>("grown");
    QTest::addColumn<QString>("said");
    QTest::newRow("grown") << true << QStringLiteral("变大");
    QTest::newRow("cut short") << false << QStringLiteral("截短");
}

void tst_BoundedFileReader::changedWhileRead()
{
    QFETCH(bool, grown);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("changing"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'a'));
    file.flush();
    CBoundedFileReader reader(path, 1 << 20);
    QString error;
    QVERIFY2(reader.Open(&error), qPrintable(error));
    QCOMPARE(reader.Size(), qint64(4096));
    // Between the decision and the read, a writer goes on.
    if (grown)
        file.write(QByteArray(4096, 'b'));
    else
        file.resize(100);
    file.close();
    QByteArray bytes;
    QVERIFY(!reader.Read(bytes, &error));
    QVERIFY2(error.contains(said) && error.contains(path), qPrintable(error));
    QVERIFY(bytes.isEmpty());
}

void tst_BoundedFileReader::namedPipeAndMissingFile()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray bytes;
    QString error;
    QVERIFY(!CBoundedFileReader::ReadFile(fifo, 1024, bytes, &error));
    QVERIFY2(error.contains(QStringLiteral("命名管道")), qPrintable(error));

    const QString missing = dir.filePath(QStringLiteral("missing"));
    QVERIFY(!CBoundedFileReader::ReadFile(missing, 1024, bytes, &error));
    QVERIFY2(error.contains(missing), qPrintable(error));
    QVERIFY(CBoundedFileReader::ReadFile(missing, 1024, bytes, &error, true));
    QVERIFY(bytes.isEmpty());
}

QTEST_GUILESS_MAIN(tst_BoundedFileReader)
#include "tst_boundedfilereader.moc"
