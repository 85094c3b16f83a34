// The custom event and the seams through which the engine reaches the main window and the
// RTT data window.
#include "fakemainwindow.h"
#include "fakerttwindow.h"
#include "imainwindowhost.h"
#include "irttwindowhost.h"
#include "qcustomevent.h"
#include "vardef.h"
#include "varsamples.h"

#include <QTest>
#include <QThread>

#include <thread>

namespace {

// Counts its own deletions.
struct Payload
{
    explicit Payload(int *deaths) : m_deaths(deaths) {}
    ~Payload() { ++*m_deaths; }
    int *m_deaths;
};

// Takes the owned payload of the events it receives, or leaves it to the event.
class Receiver : public QObject
{
public:
    bool take = true;
    int received = 0;
    Payload *taken = nullptr;

protected:
    void customEvent(QEvent *event) override
    {
        ++received;
        if (take)
            taken = static_cast<QCustomEvent *>(event)->TakePayload<Payload>();
    }
};

} // namespace

class tst_Seams : public QObject
{
    Q_OBJECT

private slots:
    void ownedPayloadBelongsToTheTaker();
    void untakenPayloadDiesWithTheEvent();
    void borrowedPayloadIsNeverDeleted();
    void undeliveredEventsFreeTheirPayload();
    void postToMainWindow();
    void postFromTheTimerThreadArrivesOnTheGuiThread();
    void rttWindowThroughTheMainWindow();
};

void tst_Seams::ownedPayloadBelongsToTheTaker()
{
    int deaths = 0;
    Receiver receiver;
    PostCustomEvent(&receiver, QCustomEvent::WithOwned(EVENT_OPEN_PROJECT, new Payload(&deaths)));
    QTRY_COMPARE(receiver.received, 1);
    QVERIFY(receiver.taken);
    QCOMPARE(deaths, 0);
    delete receiver.taken;
    QCOMPARE(deaths, 1);
}

void tst_Seams::untakenPayloadDiesWithTheEvent()
{
    int deaths = 0;
    Receiver receiver;
    receiver.take = false;
    PostCustomEvent(&receiver, QCustomEvent::WithOwned(EVENT_OPEN_PROJECT, new Payload(&deaths)));
    QTRY_COMPARE(receiver.received, 1);
    QTRY_COMPARE(deaths, 1);
}

void tst_Seams::borrowedPayloadIsNeverDeleted()
{
    int deaths = 0;
    Payload borrowed(&deaths);
    {
        Receiver receiver;
        PostCustomEvent(&receiver, new QCustomEvent(EVENT_UNIT_SYNC, &borrowed));
        QTRY_COMPARE(receiver.received, 1);
        QCOMPARE(receiver.taken, &borrowed); // taking a borrowed payload hands out the pointer only
    }
    auto *event = new QCustomEvent(EVENT_UNIT_SYNC, &borrowed);
    QVERIFY(!event->OwnsPayload());
    delete event;
    QCOMPARE(deaths, 0);
}

void tst_Seams::undeliveredEventsFreeTheirPayload()
{
    int deaths = 0;
    PostCustomEvent(nullptr, QCustomEvent::WithOwned(EVENT_READ_NOW, new Payload(&deaths)));
    QCOMPARE(deaths, 1);

    // A receiver deleted before the event queue reaches it.
    auto *receiver = new Receiver;
    PostCustomEvent(receiver, QCustomEvent::WithOwned(EVENT_READ_NOW, new Payload(&deaths)));
    delete receiver;
    QCOMPARE(deaths, 2);

    // No main window.
    QVERIFY(!g_mainWindow);
    PostToMainWindow(QCustomEvent::WithOwned(EVENT_DYNRTT_WARN, new Payload(&deaths)));
    QCOMPARE(deaths, 3);
}

void tst_Seams::postToMainWindow()
{
    VarDef var;
    {
        FakeMainWindow window;
        window.Install();
        QCOMPARE(g_mainWindow.get(), static_cast<IMainWindowHost *>(&window));

        PostToMainWindow(QCustomEvent::WithOwned(EVENT_READ_NOW,
                                                 new QStringList{QStringLiteral("a"), QStringLiteral("b.c")}));
        PostToMainWindow(QCustomEvent::WithOwned(EVENT_DYNRTT_WARN, new QString(QStringLiteral("1|3|0"))));
        PostToMainWindow(new QCustomEvent(EVENT_FORMULA_SYNC, &var));
        PostToMainWindow(new QCustomEvent(EVENT_FAIL_DISCONNECT));
        QTRY_COMPARE(window.events.size(), 4);
        QCOMPARE(window.events.at(0).type, int(EVENT_READ_NOW));
        QCOMPARE(window.events.at(0).names, (QStringList{QStringLiteral("a"), QStringLiteral("b.c")}));
        QCOMPARE(window.events.at(1).text, QStringLiteral("1|3|0"));
        QCOMPARE(window.events.at(2).borrowed, static_cast<void *>(&var));
        QCOMPARE(window.events.at(3).type, int(EVENT_FAIL_DISCONNECT));
    }
    // The window cleared the pointer when it went away.
    QVERIFY(!g_mainWindow);
}

// What the read worker does from the timer thread: it finds the main window through the
// program-wide pointer, asks it for the connected flag and an address, and posts an event,
// which the window handles on its own thread.
void tst_Seams::postFromTheTimerThreadArrivesOnTheGuiThread()
{
    struct Window : FakeMainWindow
    {
        QThread *handledOn = nullptr;
        void customEvent(QEvent *event) override
        {
            handledOn = QThread::currentThread();
            FakeMainWindow::customEvent(event);
        }
    } window;
    window.connected = true;
    window.varAddrs.insert(QStringLiteral("_SEGGER_RTT.acID"), 0x20000400);
    window.Install();
    quint32 addr = 0;
    bool connected = false;
    std::thread reader([&] {
        if (IMainWindowHost *w = g_mainWindow) {
            connected = w->IsConnected();
            addr = w->GetVarAddr(QStringLiteral("_SEGGER_RTT.acID"));
            PostToMainWindow(new QCustomEvent(EVENT_FAIL_DISCONNECT));
        }
    });
    reader.join();
    QVERIFY(connected);
    QCOMPARE(addr, 0x20000400u);
    QVERIFY(!window.handledOn); // posted, not sent: nothing ran on the reading thread
    QTRY_COMPARE(window.events.size(), 1);
    QCOMPARE(window.events.at(0).type, int(EVENT_FAIL_DISCONNECT));
    QCOMPARE(window.handledOn, QThread::currentThread());
    // An event without a payload carries none.
    QCustomEvent bare(EVENT_READ_NOW);
    QCOMPARE(int(bare.type()), int(EVENT_READ_NOW));
    QVERIFY(!bare.data());
    g_mainWindow = nullptr;
}

void tst_Seams::rttWindowThroughTheMainWindow()
{
    FakeRttWindow rtt;
    rtt.SetFields({{QStringLiteral("u"), 2}, {QStringLiteral("f"), 4}});
    rtt.generation = 3;
    FakeMainWindow window;
    window.rttWindow = &rtt;
    window.Install();

    // What the analysis does with channel 1: decode by the window's layout, hand the values back.
    IRttWindowHost *host = g_mainWindow->GetFrmRTT();
    QVERIFY(host);
    QVERIFY(!host->IsDynamicRtt());
    QCOMPARE(host->GetRttFields(), host->GetDynRttItems());
    VarDef decoder;
    int position = 0;
    const QList<double> values = decoder.ParseRecord(
        QByteArray::fromHex("0100" "0000c03f" "0200" "00002040"), host->GetDynRttItems(), position);
    SampleBatch batch;
    host->DispatchRttSamples(DoubleValues(values), batch);

    QCOMPARE(batch.size(), 2);
    const VarSamples *series0 = batch.value(QStringLiteral("rtt_channel1.data0"));
    const VarSamples *series1 = batch.value(QStringLiteral("rtt_channel1.data1"));
    QVERIFY(series0 && series1);
    QCOMPARE(ToDoubles(series0->values), (QList<double>{1.0, 2.0}));
    QCOMPARE(ToDoubles(series1->values), (QList<double>{1.5, 2.5}));
    QCOMPARE(series0->generation, 3);
    QCOMPARE(series1->var->lastVal.ToDouble(), 2.5);
    QCOMPARE(series1->var->count, 2);
    ClearSampleBatch(batch);
    g_mainWindow = nullptr;
}

QTEST_MAIN(tst_Seams)
#include "tst_seams.moc"
