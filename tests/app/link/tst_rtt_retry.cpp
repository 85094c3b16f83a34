// RTT ring reads over the TCP-client link to the simulated target program, through a proxy
// that loses the acknowledgements of the read-offset write-back, loses those write requests
// themselves, or delivers every request twice. The terminal text that comes out of the reads
// must be the firmware's stream byte for byte.
#include "faultproxy.h"
#include "globalparams.h"
#include "linktcpc.h"
#include "rttterminal.h"
#include "simtargetrunner.h"

#include <QTest>

namespace {

constexpr int kWaitMs = 15000;

} // namespace

class tst_RttRetry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void terminalStreamSurvivesFaults_data();
    void terminalStreamSurvivesFaults();

private:
    CSimTargetRunner m_target;
};

void tst_RttRetry::initTestCase()
{
    QString error;
    QVERIFY2(m_target.Start({QStringLiteral("--listen"), QStringLiteral("0")}, error), qPrintable(error));
}

void tst_RttRetry::terminalStreamSurvivesFaults_data()
{
    RttTerminal::AddExchangeFaultRows();
}

void tst_RttRetry::terminalStreamSurvivesFaults()
{
    QFETCH(int, fault);
    QFETCH(int, aim);
    QFETCH(int, frames);

    CFaultProxy proxy;
    QString why;
    QVERIFY2(proxy.Start(QStringLiteral("127.0.0.1"), m_target.Port(), why), qPrintable(why));
    GlobalParams params;
    params.remoteIP = QStringLiteral("127.0.0.1");
    params.remotePort = QString::number(proxy.Port());
    CLinkTcpC link;
    link.SetParams(&params);
    QVERIFY(link.Open());
    QVERIFY(link.findRttControlBlock());

    const RttTerminal::Fault armed{CFaultProxy::Fault(fault), CFaultProxy::Aim(aim), frames};
    static const QRegularExpression status(QStringLiteral("^uptime (\\d+) s, counter=\\d+$"));
    QVERIFY2(RttTerminal::StreamSurvives(link, proxy, armed, {"command-0", "command-1", "command-2", "command-3"},
                                         status, kWaitMs, why),
             qPrintable(why));
}

QTEST_GUILESS_MAIN(tst_RttRetry)
#include "tst_rtt_retry.moc"
