// Analysis batches against reloads of the variable set: a batch decoded before a reload points
// at records the reload deleted, so the receiver must drop it before it touches any of them.
// The handler below reads and writes every entry's record, as the main window does; built with
// AddressSanitizer (scripts/sanitize.sh) a stale batch that got through is a use after free.
#include "anaworker.h"
#include "fakeenginewindow.h"
#include "globalparams.h"
#include "linkmanager.h"
#include "linktype.h"
#include "simtarget.h"
#include "vardef.h"
#include "varhandle.h"

#include <QTest>

#include <QElapsedTimer>
#include <QThread>

namespace {
const quint32 kRam = 0x20000000;
const int kVars = 40;
} // namespace

class tst_BatchReload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void staleBatchIsDroppedWhole();
    void reloadWhileBatchesAreInFlight();

private:
    // Waits until a watched record holds samples the analysis has not taken.
    bool WaitForSamples(int timeoutMs);
    // One analysis in its own thread; true when it posted a batch.
    bool PostBatch();

    CSimTarget *m_sim = nullptr;
    FakeEngineWindow *m_window = nullptr;
    int m_touched = 0;
};

void tst_BatchReload::initTestCase()
{
    VarHandle::instance();
}

void tst_BatchReload::init()
{
    m_sim = new CSimTarget(LINK_JLINK);
    m_sim->AddRegion(kRam, 0x1000);
    LinkManager::instance()->InstallAdaptor(LINK_JLINK, m_sim);
    g_globalParams.linkType = LINK_JLINK;
    m_window = new FakeEngineWindow;
    m_window->Install();
    // Every reload makes the records anew, as the variable tabs do.
    m_window->makeVars = [](QList<VarDef *> &vars) {
        for (int i = 0; i < kVars; ++i)
            vars << MakeVar(QStringLiteral("v%1").arg(i), kRam + quint32(16 * i), 4, QStringLiteral("uint32_t"),
                            QStringLiteral("Unsigned"));
    };
    PollPicks picks;
    for (int i = 0; i < kVars; ++i)
        picks << qMakePair(QStringLiteral("v%1").arg(i), 1 + i % 3);
    m_window->collect = CollectPicks(picks);
    m_touched = 0;
    // The main window's handling of a current batch: every entry's record is read and its
    // statistics flag cleared.
    m_window->onBatch = [this](const SampleBatch &batch) {
        QVERIFY(VarHandle::instance()->IsCurrentBatch(batch));
        for (const VarSamples *entry : batch) {
            QCOMPARE(entry->var->name, entry->name);
            entry->var->statsChanged = false;
            ++m_touched;
        }
    };
}

void tst_BatchReload::cleanup()
{
    m_window->DoDisConnect();
    m_window->onBatch = nullptr;
    m_window->makeVars = [](QList<VarDef *> &) {};
    m_window->collect = nullptr;
    VarHandle::instance()->ReloadVars();
    delete m_window;
    m_window = nullptr;
    LinkManager::instance()->InstallAdaptor(LINK_JLINK, nullptr);
    delete m_sim;
    m_sim = nullptr;
}

bool tst_BatchReload::WaitForSamples(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const QList<VarDef *> watched = VarHandle::instance()->GetViewVars();
        for (const VarDef *v : watched) {
            if (v->HasNewData())
                return true;
        }
        QThread::msleep(1);
    }
    return false;
}

bool tst_BatchReload::PostBatch()
{
    QMetaObject::invokeMethod(m_window->Worker(), &AnaWorker::doAna, Qt::BlockingQueuedConnection);
    return m_window->Worker()->IsBusy();
}

// The batch waits in the event queue while the variable set is reloaded: it is dropped, the
// worker is free again, and the new records deliver.
void tst_BatchReload::staleBatchIsDroppedWhole()
{
    // Reloads while not connected start no timers: the samples are only the test's own.
    VarHandle *engine = VarHandle::instance();
    engine->ReloadVars();
    const quint64 before = engine->Generation();
    engine->FindVar(QStringLiteral("v0"))->AppendSample(QByteArray(4, '\x01'));
    m_window->connected = true;
    QVERIFY(PostBatch());

    m_window->connected = false;
    engine->ReloadVars();
    m_window->connected = true;
    QCOMPARE(engine->Generation(), before + 1);
    QCoreApplication::sendPostedEvents(m_window);
    QCOMPARE(m_window->staleBatches, 1);
    QCOMPARE(m_window->batches, 0);
    QCOMPARE(m_touched, 0);
    QVERIFY(!m_window->Worker()->IsBusy());

    engine->FindVar(QStringLiteral("v0"))->AppendSample(QByteArray(4, '\x02'));
    QVERIFY(PostBatch());
    QCoreApplication::sendPostedEvents(m_window);
    QCOMPARE(m_window->batches, 1);
    QCOMPARE(m_window->values.value(QStringLiteral("v0")), QList<double>{double(0x02020202)});
    QCOMPARE(m_touched, 1);
}

// The timer thread reads all the while; each round a batch is posted, and every other round
// the variable set is reloaded before the batch is handled.
void tst_BatchReload::reloadWhileBatchesAreInFlight()
{
    QVERIFY(m_window->DoConnect());
    VarHandle *engine = VarHandle::instance();
    const int rounds = 30;
    int reloads = 0;
    for (int round = 0; round < rounds; ++round) {
        QVERIFY2(WaitForSamples(10000), "the timer thread reads nothing");
        QVERIFY(PostBatch());
        if (round % 2 == 0) {
            engine->ReloadVars();
            ++reloads;
        }
        QCoreApplication::sendPostedEvents(m_window);
        QVERIFY(!m_window->Worker()->IsBusy());
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(m_window->staleBatches, reloads);
    QCOMPARE(m_window->batches, rounds - reloads);
    QVERIFY(m_touched >= rounds - reloads);
}

QTEST_MAIN(tst_BatchReload)
#include "tst_batch_reload.moc"
