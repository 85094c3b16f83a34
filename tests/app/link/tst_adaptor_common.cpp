// What every link adaptor shares: the factory's choice by link type, the closed state of a new
// adaptor, and the BLE link that never opens.
#include "globalparams.h"
#include "linkadaptor.h"
#include "linkadaptorfactory.h"
#include "linkble.h"

#include <QTest>

#include <memory>

// Makes adaptors through CreateLinkAdaptor for types 0 to 5 and checks what each one answers
// before it was ever opened, then checks that other type numbers yield no object. The BLE link is
// constructed directly, because it must refuse Open and its transfers even with settings in place.
// The tests need no device and share no state: each one that needs settings or a link makes its
// own.
class tst_AdaptorCommon : public QObject
{
    Q_OBJECT

private slots:
    void factoryMakesEachLinkType_data();
    void factoryMakesEachLinkType();
    void factoryKnowsNoOtherType_data();
    void factoryKnowsNoOtherType();
    void bleNeverOpensOrTransfers();
};

void tst_AdaptorCommon::factoryMakesEachLinkType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("closedDescription");

    QTest::newRow("J-Link") << 0 << QStringLiteral("JLink 已关闭");
    QTest::newRow("ULINK") << 1 << QStringLiteral("ULink 已关闭");
    QTest::newRow("serial") << 2 << QStringLiteral("串口[COM7:9600] 已关闭");
    QTest::newRow("BLE") << 3 << QStringLiteral("蓝牙[HC-05] 已关闭");
    QTest::newRow("TCP server") << 4 << QStringLiteral("TCP服务端[127.0.0.1:6001] 未连接");
    QTest::newRow("TCP client") << 5 << QStringLiteral("TCP客户端[10.0.0.2:6002] 未连接");
}

void tst_AdaptorCommon::factoryMakesEachLinkType()
{
    QFETCH(int, type);
    QFETCH(QString, closedDescription);
    // Declared before the link and so destroyed after it, because SetParams is handed its address.
    GlobalParams params;
    params.commPort = QStringLiteral("COM7");
    params.bleName = QStringLiteral("HC-05");
    params.localPort = QStringLiteral("6001");
    params.remoteIP = QStringLiteral("10.0.0.2");
    params.remotePort = QStringLiteral("6002");

    std::unique_ptr<CLinkAdaptor> link(CreateLinkAdaptor(type));
    QVERIFY(link);
    QCOMPARE(link->LinkType(), type);
    link->SetParams(&params);
    QVERIFY(!link->IsOpen());
    QCOMPARE(link->Description(), closedDescription);
    QVERIFY(!link->ResetTarget());
    // Closing never fails, except on the J-Link link whose probe steps fail unopened.
    QCOMPARE(link->Close(), type != 0);
    QByteArray out;
    QVERIFY(!link->ReadMem(0x20000000, 4, out, 50));
}

void tst_AdaptorCommon::factoryKnowsNoOtherType_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("none (6)") << 6;
    QTest::newRow("7") << 7;
    QTest::newRow("negative") << -1;
}

void tst_AdaptorCommon::factoryKnowsNoOtherType()
{
    QFETCH(int, type);
    // A type outside 0 to 5 must give a null pointer, not some default link.
    QVERIFY(!CreateLinkAdaptor(type));
}

void tst_AdaptorCommon::bleNeverOpensOrTransfers()
{
    GlobalParams params;
    params.bleName = QStringLiteral("Motor-BLE");
    CLinkBLE link;
    // Description must also work before SetParams, leaving the brackets empty.
    QCOMPARE(link.Description(), QStringLiteral("蓝牙[] 已关闭"));
    link.SetParams(&params);
    // Has to precede Open; Qt Test also fails the test if the warning never arrives.
    QTest::ignoreMessage(QtWarningMsg, "BLE links are not supported");
    QVERIFY(!link.Open());
    QVERIFY(!link.IsOpen());
    QCOMPARE(link.Description(), QStringLiteral("蓝牙[Motor-BLE] 已关闭"));

    // Starts non-empty, so that isEmpty below proves the refused read cleared it.
    QByteArray out("old");
    QVERIFY(!link.ReadTransact(0x20000000, 4, out, 50));
    QVERIFY(out.isEmpty());
    QVERIFY(!link.WriteTransact(0x20000000, 4, QByteArray(4, '\1'), 50));
    QVERIFY(!link.ReadMem(0x20000000, 4, out, 50));
    QVERIFY(!link.WriteMem(0x20000000, 4, QByteArray(4, '\1')));
    QVERIFY(!link.WriteU32(0x20000000, 1));
    QVERIFY(!link.CheckedRead(0x20000000, 4, out));
    QVERIFY(!link.CheckedWrite(0x20000000, 4, QByteArray(4, '\1')));
    QVERIFY(!link.ResetTarget());
    QVERIFY(link.Close());
}

QTEST_GUILESS_MAIN(tst_AdaptorCommon)
#include "tst_adaptor_common.moc"
