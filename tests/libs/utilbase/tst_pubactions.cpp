/*
 * Checks how CPubActions stores settings in ini files: where a file lands, how values of each kind
 * come back, when they reach the disk and who may read them. Values are addressed by group, key
 * and file, and the getters also take a default. Where a test writes in an inner block, the
 * writing object is gone before another one reads, so the answer has to come from the file. All
 * paths lie in one temporary folder, which initTestCase sets up before any test asks for a
 * directory.
 */
#include "functool.h"
#include "pubactions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestPubActions : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    // A file that cannot be opened gives an empty array, so a contains() check on it fails just as
    // it does on wrong content.
    static QByteArray ReadAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The application-data folder and the data directory both inside the temporary folder.
        qputenv("XDG_DATA_HOME", m_home.filePath("xdg").toUtf8());
        FuncTool::SetVYTDirOverride(m_home.filePath("vyt"));
    }

    void relativeFileLivesInSettingsFolder_data()
    {
        QTest::addColumn<bool>("useDataDir");
        QTest::addColumn<QString>("folder");
        QTest::newRow("application data") << false << FuncTool::GetAppDataDir() + "ini/";
        QTest::newRow("data directory") << true << FuncTool::GetVYTDir() + "ini/";
    }
    void relativeFileLivesInSettingsFolder()
    {
        QFETCH(bool, useDataDir);
        QFETCH(QString, folder);
        // Guards the user's real settings: if the overrides from initTestCase did not take hold,
        // the test stops here, before it writes anything.
        QVERIFY(folder.startsWith(m_home.path()));
        {
            CPubActions pub(useDataDir);
            QVERIFY(pub.WriteString("SET", "SKIN", ":/qss/blue.css", "rel.ini"));
        }
        QVERIFY(ReadAll(folder + "rel.ini").contains("[SET]\nSKIN=:/qss/blue.css"));
        CPubActions pub(useDataDir);
        QCOMPARE(pub.GetString("SET", "SKIN", "empty.css", "rel.ini"), QStringLiteral(":/qss/blue.css"));
    }

    void absolutePathUsedAsItIs()
    {
        // The folders embedded/config do not exist yet, so the write has to create them.
        const QString path = m_home.filePath("embedded/config/orvane.ini");
        {
            CPubActions pub(false);
            pub.WriteInt("UI", "LANGUAGE", 1, path);
        }
        QVERIFY(ReadAll(path).contains("LANGUAGE=1"));
        // Made with the other flag than the writer, to show that the flag plays no part for an
        // absolute path.
        CPubActions pub(true);
        QCOMPARE(pub.GetInt("UI", "LANGUAGE", 0, path), 1);
    }

    void roundTrips()
    {
        const QString file = m_home.filePath("rt.ini");
        {
            CPubActions pub;
            pub.WriteString("S", "text", "中文,含逗号", file);
            pub.WriteStringList("S", "list", {"a", "b"}, file);
            pub.WriteString("S", "single", "a", file);
            pub.WriteString("S", "notnum", "x1", file);
            pub.WriteInt("S", "num", -42, file);
            pub.WriteString("T", "k", "v", file);
        }
        // the file holds plain UTF-8, not escapes
        QVERIFY(ReadAll(file).contains(QStringLiteral("中文").toUtf8()));

        CPubActions pub;
        QCOMPARE(pub.GetString("S", "text", "", file), QStringLiteral("中文,含逗号"));
        // A list read as a string is joined with commas, while the comma inside "text" above must
        // not split that value.
        QCOMPARE(pub.GetString("S", "list", "", file), QStringLiteral("a,b"));
        QCOMPARE(pub.GetStringList("S", "list", {}, file), (QStringList{"a", "b"}));
        QCOMPARE(pub.GetStringList("S", "single", {}, file), QStringList{"a"});
        QCOMPARE(pub.GetStringList("S", "absent", {"d1", "d2"}, file), (QStringList{"d1", "d2"}));
        QCOMPARE(pub.GetInt("S", "num", 0, file), -42);
        // The default stands in for a missing key only: "x1" is present but no number, so the
        // result is 0 and not 5.
        QCOMPARE(pub.GetInt("S", "notnum", 5, file), 0);
        QCOMPARE(pub.GetInt("S", "absent", 5, file), 5);
        QCOMPARE(pub.GetString("S", "absent", "def", file), QStringLiteral("def"));
        QStringList keys = pub.GetKeys("S", file);
        // Sorted because the test does not depend on the order in which GetKeys returns the names.
        keys.sort();
        QCOMPARE(keys, (QStringList{"list", "notnum", "num", "single", "text"}));

        pub.DeleteItem("S", "num", file);
        // The default 7 differs from the stored -42, so getting it back proves that the key is
        // gone.
        QCOMPARE(pub.GetInt("S", "num", 7, file), 7);
        pub.DeleteGroup("S", file);
        QVERIFY(pub.GetKeys("S", file).isEmpty());
        QCOMPARE(pub.GetString("T", "k", "", file), QStringLiteral("v"));
    }

    // A write is on disk before the call returns (a signal or a crash right after cannot lose
    // it), and moving on to another file keeps what the first one holds.
    void writesReachTheFileAtOnce()
    {
        const QString a = m_home.filePath("a.ini");
        const QString b = m_home.filePath("b.ini");
        CPubActions pub;
        QVERIFY(pub.WriteInt("G", "k", 1, a));
        // pub is still alive here, so a flush in its destructor cannot be what put the value on
        // disk.
        QVERIFY(ReadAll(a).contains("k=1"));
        QCOMPARE(pub.GetInt("G", "k", 0, a), 1);
        pub.GetInt("G", "k", 0, b);
        QVERIFY(ReadAll(a).contains("k=1"));
        QCOMPARE(pub.GetInt("G", "k", 0, a), 1);
    }

    void fileReadableByOwnerOnly()
    {
        const QString path = m_home.filePath("secret.ini");
        {
            CPubActions pub;
            pub.WriteString("MCP", "APIKEY", "k-123", path);
        }
        const QFile::Permissions p = QFile::permissions(path);
        QVERIFY(p & QFile::ReadOwner);
        QVERIFY(!(p & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
    }

    void lastModify()
    {
        CPubActions pub(false);
        QVERIFY(!pub.GetLastModify("none.ini").isValid());
        {
            CPubActions data(true);
            data.WriteInt("G", "k", 1, "stamp.ini");
        }
        // pub was made with false, yet it must find the file written through an object made with
        // true, so the lookup is not confined to the folder that its own flag selects.
        const QDateTime t = pub.GetLastModify("stamp.ini");
        QVERIFY(t.isValid());
        QVERIFY(qAbs(t.secsTo(QDateTime::currentDateTime())) < 60);
    }
};

QTEST_GUILESS_MAIN(TestPubActions)
#include "tst_pubactions.moc"
