// The UDP command port: started only when the settings say so, on the loopback address unless
// a wider one is set; datagrams from this machine reach the console as typed lines with the
// same checks, oversized ones are dropped, nothing is sent back, and the port is not reachable
// on another local address by default.
#include "consoletarget.h"
#include "udpserver.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QUdpSocket>

namespace {

const QHostAddress kLoopback(QHostAddress::LocalHost);
// Another address of this machine, in the loopback range; a socket bound to 127.0.0.1 does not
// receive what is sent there.
const QHostAddress kOtherLocal(QStringLiteral("127.0.0.2"));

} // namespace

class tst_UdpServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsOnlyWhenEnabled_data();
    void startsOnlyWhenEnabled();
    void datagramsFromThisMachineArrive();
    void notReachableOnAnotherLocalAddress();
    void widerBindingIsAnExplicitSetting();
    void commandRunsInTheConsoleAndNothingComesBack();

private:
    // Sends one datagram from a socket of its own; false when it could not be sent.
    bool Send(const QHostAddress &to, quint16 port, const QByteArray &bytes);

    FakeMainWindow *m_window = nullptr;
    QUdpSocket m_sender;
};

void tst_UdpServer::init()
{
    m_window = new FakeMainWindow;
    m_window->Install();
}

void tst_UdpServer::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

bool tst_UdpServer::Send(const QHostAddress &to, quint16 port, const QByteArray &bytes)
{
    return m_sender.writeDatagram(bytes, to, port) == bytes.size();
}

void tst_UdpServer::startsOnlyWhenEnabled_data()
{
    QTest::addColumn<QVariant>("ena");
    QTest::addColumn<QVariant>("bind");
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("address");

    QTest::newRow("absent") << QVariant() << QVariant() << false << QString();
    QTest::newRow("0") << QVariant(0) << QVariant() << false << QString();
    QTest::newRow("2") << QVariant(2) << QVariant(QStringLiteral("0.0.0.0")) << false << QString();
    QTest::newRow("1, loopback by default") << QVariant(1) << QVariant() << true << QStringLiteral("127.0.0.1");
    QTest::newRow("1, every address") << QVariant(1) << QVariant(QStringLiteral("0.0.0.0")) << true << QStringLiteral("0.0.0.0");
    QTest::newRow("1, no address") << QVariant(1) << QVariant(QStringLiteral("all")) << true << QStringLiteral("127.0.0.1");
}

void tst_UdpServer::startsOnlyWhenEnabled()
{
    QFETCH(QVariant, ena);
    QFETCH(QVariant, bind);
    QFETCH(bool, started);
    QFETCH(QString, address);

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("orvane.ini"));
    {
        QSettings settings(ini, QSettings::IniFormat);
        if (ena.isValid())
            settings.setValue(QStringLiteral("UDP/ENA"), ena);
        if (bind.isValid())
            settings.setValue(QStringLiteral("UDP/BIND"), bind);
    }
    UDPServer server;
    // The port may be taken on a busy machine; what counts is whether a socket was made, and
    // where it was to listen.
    server.StartFromSettings(ini);
    QCOMPARE(server.HasSocket(), started);
    if (started)
        QCOMPARE(server.BindAddress(), QHostAddress(address));
}

void tst_UdpServer::datagramsFromThisMachineArrive()
{
    UDPServer server;
    QVERIFY(server.Start(0));
    const quint16 port = server.LocalPort();
    QVERIFY(port != 0);
    // A second start changes nothing.
    QVERIFY(server.Start(0));
    QCOMPARE(server.LocalPort(), port);

    QVERIFY(Send(kLoopback, port, "read-var speed"));
    QTRY_COMPARE(m_window->consoleCommands, QList<QByteArray>{"read-var speed"});

    // Too long for a command line: dropped whole; the next one arrives.
    QVERIFY(Send(kLoopback, port, QByteArray(UDPServer::MAX_DATAGRAM_SIZE + 1, 'x')));
    QVERIFY(Send(kLoopback, port, QByteArray(UDPServer::MAX_DATAGRAM_SIZE, 'y')));
    QVERIFY(Send(kLoopback, port, "write-var speed=5"));
    QTRY_COMPARE(m_window->consoleCommands.size(), 3);
    QCOMPARE(m_window->consoleCommands.at(1), QByteArray(UDPServer::MAX_DATAGRAM_SIZE, 'y'));
    QCOMPARE(m_window->consoleCommands.at(2), QByteArray("write-var speed=5"));
}

void tst_UdpServer::notReachableOnAnotherLocalAddress()
{
    UDPServer server;
    QVERIFY(server.Start(0));
    QCOMPARE(server.BindAddress(), kLoopback);
    const quint16 port = server.LocalPort();
    if (!Send(kOtherLocal, port, "from elsewhere"))
        QSKIP(qPrintable(QStringLiteral("this machine sends nothing to %1: %2")
                             .arg(kOtherLocal.toString(), m_sender.errorString())));
    // Sent after it on the same machine: once this one is in, the first would have been too.
    QVERIFY(Send(kLoopback, port, "from loopback"));
    QTRY_VERIFY(!m_window->consoleCommands.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(m_window->consoleCommands, QList<QByteArray>{"from loopback"});
}

void tst_UdpServer::widerBindingIsAnExplicitSetting()
{
    UDPServer server;
    server.SetBindAddress(QHostAddress(QHostAddress::AnyIPv4));
    QVERIFY(server.Start(0));
    const quint16 port = server.LocalPort();
    if (!Send(kOtherLocal, port, "from elsewhere"))
        QSKIP(qPrintable(QStringLiteral("this machine sends nothing to %1").arg(kOtherLocal.toString())));
    QTRY_COMPARE(m_window->consoleCommands, QList<QByteArray>{"from elsewhere"});
}

void tst_UdpServer::commandRunsInTheConsoleAndNothingComesBack()
{
    delete m_window;
    m_window = nullptr;
    ConsoleTarget target;
    FrmCmd *console = target.console;
    const auto viewLines = [console] {
        return console->findChild<QTextBrowser *>(QStringLiteral("textBrowser"))->toPlainText().split(QLatin1Char('\n'));
    };
    UDPServer server;
    QVERIFY(server.Start(0));
    const quint16 port = server.LocalPort();

    // Not connected: the same check as a typed line.
    QVERIFY(Send(kLoopback, port, "read-var g_setpoint"));
    QTRY_COMPARE(viewLines().last(), QStringLiteral("[错误] 命令执行失败，请先启动连接"));

    QVERIFY(target.Connect());
    QVERIFY(Send(kLoopback, port, "read-var g_setpoint"));
    QTRY_COMPARE(viewLines().last(), QStringLiteral("[应答] g_setpoint = 1000"));
    QCOMPARE(viewLines().at(viewLines().size() - 2), QStringLiteral("[命令] read-var g_setpoint"));
    // Decoded as UTF-8, as typed: an unknown command named in Chinese.
    QVERIFY(Send(kLoopback, port, QStringLiteral("读取 x").toUtf8()));
    QTRY_COMPARE(viewLines().last(), QStringLiteral("[错误] 错误: 未知指令: 读取"));

    // An inactive console drops what comes in.
    console->SetActive(false);
    const int lines = viewLines().size();
    QVERIFY(Send(kLoopback, port, "read-var g_setpoint"));
    QTRY_COMPARE(target.window->consoleCommands.size(), 4);
    QCOMPARE(viewLines().size(), lines);

    QVERIFY(!m_sender.hasPendingDatagrams());
}

QTEST_MAIN(tst_UdpServer)
#include "tst_udpserver.moc"
