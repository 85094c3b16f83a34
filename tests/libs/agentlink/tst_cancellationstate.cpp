#include "agentlinkcancellationstate.h"

#include <QTest>

#include <atomic>
#include <thread>

using Phase = AgentLinkCancellationState::Phase;

class TestCancellationState : public QObject
{
    Q_OBJECT

private slots:
    void transitions_data();
    void transitions();
    void cancelRacesWithExecution();
};

void TestCancellationState::transitions_data()
{
    QTest::addColumn<QByteArray>("steps");   // s = TryStartExecution, f = FinishExecution, c = RequestCancel
    QTest::addColumn<QByteArray>("startResults");
    QTest::addColumn<int>("phase");

    QTest::newRow("fresh") << QByteArray() << QByteArray() << int(AgentLinkCancellationState::Pending);
    QTest::newRow("started") << QByteArray("s") << QByteArray("1") << int(AgentLinkCancellationState::Executing);
    QTest::newRow("started twice") << QByteArray("ss") << QByteArray("10") << int(AgentLinkCancellationState::Executing);
    QTest::newRow("finished") << QByteArray("sf") << QByteArray("1") << int(AgentLinkCancellationState::Finished);
    QTest::newRow("finish without start") << QByteArray("f") << QByteArray() << int(AgentLinkCancellationState::Pending);
    QTest::newRow("restart after finish") << QByteArray("sfs") << QByteArray("10") << int(AgentLinkCancellationState::Finished);
    QTest::newRow("cancel before start") << QByteArray("cs") << QByteArray("0") << int(AgentLinkCancellationState::CancelledBeforeExecution);
    QTest::newRow("cancel while running, then finish") << QByteArray("scf") << QByteArray("1") << int(AgentLinkCancellationState::CancelledDuringExecution);
    QTest::newRow("cancel after finish") << QByteArray("sfc") << QByteArray("1") << int(AgentLinkCancellationState::CancelledAfterFinish);
    QTest::newRow("cancelled phases are final") << QByteArray("sccfsc") << QByteArray("10") << int(AgentLinkCancellationState::CancelledDuringExecution);
}

void TestCancellationState::transitions()
{
    QFETCH(QByteArray, steps);
    QFETCH(QByteArray, startResults);
    QFETCH(int, phase);

    AgentLinkCancellationState state;
    QByteArray starts;
    for (char step : steps) {
        if (step == 's')
            starts += state.TryStartExecution() ? '1' : '0';
        else if (step == 'f')
            state.FinishExecution();
        else
            state.RequestCancel();
    }
    QCOMPARE(starts, startResults);
    QCOMPARE(int(state.CurrentPhase()), phase);
    QCOMPARE(state.IsCancellationRequested(), phase >= AgentLinkCancellationState::CancelledBeforeExecution);
    QCOMPARE(state.WasCancelledBeforeExecution(), phase == AgentLinkCancellationState::CancelledBeforeExecution);
    QCOMPARE(state.WasCancelledDuringExecution(), phase == AgentLinkCancellationState::CancelledDuringExecution);
}

namespace {

// Holds each of the two racing threads until both have started, so that their steps meet. A
// thread that has to wait gives its core away: on a machine with fewer free cores than
// threads, spinning would only keep the other thread from starting.
void AwaitBoth(const std::atomic<int> &ready)
{
    while (ready.load() < 2)
        std::this_thread::yield();
}

} // namespace

// The server's thread cancels while the handler's thread starts and finishes. Whatever the
// interleaving, the outcome must be one that some order of the three steps explains.
void TestCancellationState::cancelRacesWithExecution()
{
    for (int round = 0; round < 2000; ++round) {
        AgentLinkCancellationState state;
        std::atomic<int> ready{0};
        bool started = false;
        std::thread handler([&]() {
            ++ready;
            AwaitBoth(ready);
            started = state.TryStartExecution();
            if (started)
                state.FinishExecution();
        });
        std::thread server([&]() {
            ++ready;
            AwaitBoth(ready);
            state.RequestCancel();
        });
        handler.join();
        server.join();

        const Phase phase = state.CurrentPhase();
        if (started) {
            QVERIFY2(phase == AgentLinkCancellationState::CancelledDuringExecution
                         || phase == AgentLinkCancellationState::CancelledAfterFinish,
                     qPrintable(QString::number(phase)));
        } else {
            QCOMPARE(phase, AgentLinkCancellationState::CancelledBeforeExecution);
        }
    }
}

QTEST_GUILESS_MAIN(TestCancellationState)
#include "tst_cancellationstate.moc"
