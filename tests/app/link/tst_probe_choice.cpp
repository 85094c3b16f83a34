// The choice of the J-Link and ULINK links' debug server in the settings file: OpenOCD by
// default, a GDB server on request, and a clear failure for settings in error. The links open
// through the link manager's installation against the scripted OpenOCD server.
#include "apppaths.h"
#include "globalparams.h"
#include "linkj.h"
#include "linkmanager.h"
#include "linku.h"
#include "probebackendchoice.h"
#include "pubactions.h"
#include "scriptedopenocd.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Listening on port 0 lets the system pick a free port. The server closes when the function
// returns, so the number is free at that moment but not reserved. A failed listen gives 0.
quint16 FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

const quint32 kRam = 0x20000000;

} // namespace

class tst_ProbeChoice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void linksOpenThroughTheChosenServer();
    void settingsInErrorFailTheOpen_data();
    void settingsInErrorFailTheOpen();

private:
    void Set(const QString &key, const QString &value);

    QTemporaryDir m_dir;
    // One scripted server serves the whole run, so its memory and its command list carry over from
    // one test function to the next.
    CScriptedOpenOcd m_peer;
    GlobalParams m_params;
};

void tst_ProbeChoice::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The settings path is moved into the temporary directory before the link manager is made, so
    // the tests write their keys there.
    SetIniFile(m_dir.filePath(QStringLiteral("orvane.ini")));
    QString error;
    m_peer.AddRam(kRam, 4096);
    QVERIFY2(m_peer.Start(error), qPrintable(error));
    // The link manager installs the choice when it is made.
    LinkManager::instance();
}

void tst_ProbeChoice::cleanupTestCase()
{
    // The path set at the start points into m_dir, whose directory is removed with the test
    // object.
    SetIniFile(QString());
}

void tst_ProbeChoice::init()
{
    // Qt Test calls this before every data row as well, so a BACKEND or PORT from one row cannot
    // decide the next. The row for the default server relies on both keys being absent.
    CPubActions settings(false);
    settings.DeleteGroup(QStringLiteral("PROBE"), GetIniFile());
}

void tst_ProbeChoice::Set(const QString &key, const QString &value)
{
    CPubActions settings(false);
    settings.WriteString(QStringLiteral("PROBE"), key, value, GetIniFile());
}

void tst_ProbeChoice::linksOpenThroughTheChosenServer()
{
    // BACKEND stays unset, so this also covers the default choice; the port alone leads the links
    // to the scripted server.
    Set(QStringLiteral("PORT"), QString::number(m_peer.Port()));
    m_peer.SetRam(kRam, QByteArray::fromHex("78563412"));

    CLinkJ jlink;
    jlink.SetParams(&m_params);
    QVERIFY(jlink.Open());
    QCOMPARE(jlink.Description(), QStringLiteral("JLink[Open On-Chip Debugger 0.12.0] %1").arg(CLinkJ::tr("已打开")));
    QByteArray out;
    QVERIFY(jlink.ReadMem(kRam, 4, out, 1000));
    QCOMPARE(out, QByteArray::fromHex("78563412"));
    // The J-Link clock goes to the adapter, in kHz.
    QVERIFY(m_peer.Commands().contains(QStringLiteral("adapter speed %1").arg(m_params.jClock / 1000)));
    QVERIFY(jlink.Close());

    CLinkU ulink;
    ulink.SetParams(&m_params);
    QVERIFY(ulink.Open());
    // The ULINK link takes its clock from uClock, not jClock, and it too is divided by 1000 before
    // it is sent.
    QVERIFY(m_peer.Commands().contains(QStringLiteral("adapter speed %1").arg(m_params.uClock / 1000)));
    QVERIFY(ulink.WriteU32(kRam, 0xCAFEF00D));
    // The word goes to the target low byte first: 0xCAFEF00D is stored as 0d f0 fe ca.
    QCOMPARE(m_peer.Ram(kRam, 4), QByteArray::fromHex("0df0feca"));
    QVERIFY(ulink.Close());
}

void tst_ProbeChoice::settingsInErrorFailTheOpen_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("warning");
    const QString free = QString::number(FreePort());
    // Nothing listens on a port that was just free.
    QTest::newRow("default server absent")
        << QString() << QString()
        << QStringLiteral("^J-Link open failed: OpenOCD is not reachable: cannot connect to 127\\.0\\.0\\.1:6666: ");
    QTest::newRow("gdb server absent")
        << QStringLiteral("gdb") << free
        << QStringLiteral("^J-Link open failed: the GDB server is not reachable: cannot connect to 127\\.0\\.0\\.1:%1: ").arg(free);
    QTest::newRow("unknown back end")
        << QStringLiteral("jtag") << QString()
        << QStringLiteral("^J-Link open failed: the probe back end \"jtag\" is unknown; set \"openocd\" or \"gdb\"$");
    // The number 66 at the front must not be accepted; the text has to be a port as a whole.
    QTest::newRow("port not a number")
        << QStringLiteral("openocd") << QStringLiteral("66x")
        << QStringLiteral("^J-Link open failed: the probe port \"66x\" is no number from 1 to 65535$");
}

void tst_ProbeChoice::settingsInErrorFailTheOpen()
{
    QFETCH(QString, backend);
    QFETCH(QString, port);
    QFETCH(QString, warning);
    // An empty column means the key is not written at all, which differs from writing an empty
    // value.
    if (!backend.isEmpty())
        Set(QStringLiteral("BACKEND"), backend);
    if (!port.isEmpty())
        Set(QStringLiteral("PORT"), port);
    CLinkJ jlink;
    jlink.SetParams(&m_params);
    // This has to come before Open. Qt Test fails the function if no matching warning arrives, so
    // the line checks the message as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QVERIFY(!jlink.Open());
    // A failed open must not leave the link marked as open.
    QVERIFY(!jlink.IsOpen());
}

QTEST_MAIN(tst_ProbeChoice)
#include "tst_probe_choice.moc"
