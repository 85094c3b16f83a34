// The engine asked for first by a thread other than the GUI thread (an MCP tool call that
// arrives before any window has touched the engine): it still lives in the GUI thread, so the
// GUI thread collects the windows' variables and the engine's queued calls are delivered.
#include "fakeenginewindow.h"
#include "globalparams.h"
#include "linktype.h"
#include "vardef.h"
#include "varhandle.h"

#include <QTest>

class tst_EngineFirstUse : public QObject
{
    Q_OBJECT

private slots:
    void engineFirstAskedForByAWorker();
};

void tst_EngineFirstUse::engineFirstAskedForByAWorker()
{
    g_globalParams.linkType = -1;
    FakeEngineWindow window;
    window.Install();
    window.makeVars = [](QList<VarDef *> &vars) {
        vars << MakeVar(QStringLiteral("g_counter"), 0x20000000, 4, QStringLiteral("uint32_t"));
    };

    VarHandle *fromWorker = nullptr;
    bool foundByWorker = true;
    QThread *worker = QThread::create([&] {
        // What a tool call's worker does before the window has collected anything.
        VarHandle::RecordHold hold;
        fromWorker = VarHandle::instance();
        foundByWorker = fromWorker->FindVar(QStringLiteral("g_counter")) != nullptr;
    });
    worker->start();
    QVERIFY(worker->wait(30000));
    delete worker;

    QVERIFY(fromWorker);
    QCOMPARE(fromWorker->thread(), QCoreApplication::instance()->thread());
    // The worker may not look at the windows; the GUI thread does.
    QVERIFY(!foundByWorker);
    fromWorker->ReloadVars();
    QVERIFY(fromWorker->FindVar(QStringLiteral("g_counter")));
    QCOMPARE(fromWorker->GetAllVars().size(), 1);

    // A hold that ends in another thread while dropped records wait hands them to the GUI
    // thread, which deletes them.
    auto *hold = new VarHandle::RecordHold;
    window.makeVars = [](QList<VarDef *> &) {};
    fromWorker->ReloadVars();
    QCOMPARE(fromWorker->DeferredRecordCount(), 1);
    QThread *ender = QThread::create([hold] { delete hold; });
    ender->start();
    QVERIFY(ender->wait(30000));
    delete ender;
    QTRY_COMPARE(fromWorker->DeferredRecordCount(), 0);
}

QTEST_MAIN(tst_EngineFirstUse)
#include "tst_enginefirstuse.moc"
