// RTT ring reads over the TCP-client link to the simulated target program, through a proxy
// that loses the acknowledgements of the read-offset write-back, loses those write requests
// themselves, or delivers every request twice. The terminal text that comes out of the reads
// must be the firmware's stream byte for byte.
#include "faultproxy.h"
#include "globalparams.h"
#include "linkcommu.h"
#include "linktcpc.h"
#include "rttterminal.h"
#include "simtargetrunner.h"

#include <QtTest>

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
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("aim");
    QTest::addColumn<int>("frames");
    // Every try of the write-back (a write is tried three times) loses its reply: the target
    // has taken the new read offset, the host does not know.
    QTest::newRow("lost acknowledgements") << int(CFaultProxy::DROP_REPLY) << int(CFaultProxy::WRITES)
                                           << CLinkCommu::WRITE_CHUNK_ATTEMPTS;
    // The write-back never reaches the target: the same bytes are there to be read again.
    QTest::newRow("lost write requests") << int(CFaultProxy::DROP_REQUEST) << int(CFaultProxy::WRITES)
                                         << CLinkCommu::WRITE_CHUNK_ATTEMPTS;
    QTest::newRow("duplicated requests") << int(CFaultProxy::DUPLICATE) << int(CFaultProxy::ANY) << 12;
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

    QByteArray text;
    QVERIFY2(RttTerminal::SyncToStatusLine(link, text, kWaitMs, why), qPrintable(why));
    const QStringList commands = {"command-0", "command-1", "command-2", "command-3"};
    int failedReads = 0;
    const RttTerminal::Fault armed{CFaultProxy::Fault(fault), CFaultProxy::Aim(aim), frames};
    QVERIFY2(RttTerminal::RunEchoRounds(link, proxy, armed, commands, text, failedReads, kWaitMs, why),
             qPrintable(why));
    QVERIFY2(RttTerminal::ReadToLineEnd(link, text, kWaitMs, why), qPrintable(why));
    static const QRegularExpression status(QStringLiteral("^uptime (\\d+) s, counter=\\d+$"));
    QVERIFY2(RttTerminal::CheckStream(text, status, commands, why),
             qPrintable(why + QLatin1Char('\n') + QString::fromLatin1(text)));
    // A lost write-back fails the read that made it; the next reads make up for it.
    if (fault != CFaultProxy::DUPLICATE)
        QVERIFY(failedReads >= commands.size());
}

QTEST_GUILESS_MAIN(tst_RttRetry)
#include "tst_rtt_retry.moc"
