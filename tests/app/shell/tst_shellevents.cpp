// The main window's custom events and timers that need no target: the hand-out of an analysis
// batch, the dynamic-RTT warning, the mirrored view settings, the RTT show while disconnected,
// and the UI tick while disconnected.
#include "anaworker.h"
#include "formtype.h"
#include "frmlog.h"
#include "frmvarset.h"
#include "frmvarview.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "qcustomevent.h"
#include "traymessagedlg.h"
#include "treevarview.h"
#include "vardef.h"
#include "varhandle.h"
#include "varitem.h"
#include "varsamples.h"
#include "varviewcolumn.h"

#include <QAction>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTextBrowser>

#include <memory>

namespace {

// The search goes through the window's whole object tree by object name and gives null when
// nothing matches, so a renamed action breaks the callers, which use the result unchecked.
QAction *Action(MainWindow *window, const char *name)
{
    return window->findChild<QAction *>(QLatin1String(name));
}

const QString kSpeed = QStringLiteral("speed");

// FromTexts takes its fields by position, so the order of this list matters. The name fills the
// first two, and only name, address and type vary between callers.
VarItemInfo Item(const QString &name, const QString &addr, const QString &type)
{
    return VarItemInfo::FromTexts({name, name, addr, QStringLiteral("4"), type, QString(), QStringLiteral("false"),
                                   QStringLiteral("0"), QString(), QStringLiteral("0"), QStringLiteral("0")});
}

// Joins title and text with a bar so that one comparison checks both. The result is empty when no
// tip is showing.
QString TipText()
{
    TrayMessageDlg *tip = TrayMessageDlg::Current();
    return tip ? tip->Title() + QLatin1Char('|') + tip->Text() : QString();
}

// An analysis entry for the record, owned by the batch.
void AddEntry(SampleBatch &batch, VarDef *var, int generation)
{
    auto *entry = new VarSamples;
    entry->var = var;
    entry->name = var->name;
    // This stamp belongs to the entry and is separate from the batch's own generation. The tests
    // pass 0 for an entry that is accepted and 12345 for one that must not clear the flag.
    entry->generation = generation;
    // One sample is spread over three parallel lists, so values, texts and raws must each get an
    // element.
    entry->values << VarValue::FromDouble(1.5);
    entry->texts << QStringLiteral("1.5");
    entry->raws << QByteArray(4, '\0');
    InsertSamples(batch, entry);
}

} // namespace

class tst_ShellEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init and cleanup around every test function and every data row, so each row
    // gets a new window.
    void init();
    void cleanup();

    void batchFeedsViewsAndClearsOnlyTheStatsFlag();
    void staleAndEmptyBatchesTouchNothing();
    void dynRttWarningNamesItsCounts_data();
    void dynRttWarningNamesItsCounts();
    void unitSyncReachesEveryValueWindow();
    void disconnectedTickAndRttShowDoNothing();

private:
    // The fixture owns the window, so this is usable only between init and cleanup.
    MainWindow *window() const { return m_fixture->window(); }
    FrmVarView *m_view = nullptr;
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void tst_ShellEvents::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    // The long duration keeps a tip from expiring before TipText reads it.
    TrayMessageDlg::SetDuration(60000);
}

void tst_ShellEvents::init()
{
    m_fixture = std::make_unique<MainWindowFixture>();
    // The variable enters the set first and the reload follows, so that FindVar and the view's
    // AddVars can find it by name.
    window()->GetFrmVarSet()->AddVarItem(Item(kSpeed, QStringLiteral("20000100"), QStringLiteral("float")));
    VarHandle::instance()->ReloadVars();
    window()->CreateDock(FORM_VALUE, QStringLiteral("数值1"), Qt::RightDockWidgetArea, -1);
    m_view = qobject_cast<FrmVarView *>(window()->FindForm(FORM_VALUE, QStringLiteral("数值1")));
    QVERIFY(m_view);
    m_view->AddVars({kSpeed});
    // The collection sets the windows' active flags, as a connect does.
    QList<VarDef *> all = VarHandle::instance()->GetAllVars();
    QList<VarDef *> poll;
    // Only the side effect on the active flags is wanted here; the collected list is not used.
    window()->CollectPollVars(all, poll);
    QVERIFY(m_view->IsActive());
}

void tst_ShellEvents::cleanup()
{
    // The view goes away with the window, so the pointer is dropped before the fixture is reset.
    m_view = nullptr;
    m_fixture.reset();
    // The handle is a singleton that outlives the fixture, so it is reloaded once the window is
    // gone and before the next init.
    VarHandle::instance()->ReloadVars();
}

void tst_ShellEvents::batchFeedsViewsAndClearsOnlyTheStatsFlag()
{
    VarDef *var = VarHandle::instance()->FindVar(kSpeed);
    QVERIFY(var);
    // Appending raises the new-data flag. With statsChanged set as well, the test can tell which
    // of the two the event clears.
    var->AppendSample(QByteArray(4, '\0'));
    QVERIFY(var->HasNewData());
    var->statsChanged = true;

    SampleBatch batch;
    // The batch must carry the handle's current generation, or the window drops it as stale.
    batch.generation = VarHandle::instance()->Generation();
    AddEntry(batch, var, 0);
    QCustomEvent event(EVENT_ANA_DONE, &batch);
    // sendEvent returns only after the window has handled the event, so event and batch can live
    // on the stack and the results can be checked at once.
    QCoreApplication::sendEvent(window(), &event);

    // The view showed the value; the batch is left whole to the worker, which frees its
    // entries on its own thread when it fills the batch again.
    QStandardItemModel *model = m_view->Tree()->Model();
    QVERIFY(!model->item(0, VIEW_COL_VALUE)->text().isEmpty());
    QCOMPARE(batch.size(), 1);
    QVERIFY(!var->statsChanged);
    // The reader's flag stays: samples read meanwhile are not hidden from the analysis.
    QVERIFY(var->HasNewData());
    // No worker will refill this batch, so the test clears it itself.
    ClearSampleBatch(batch);
}

void tst_ShellEvents::staleAndEmptyBatchesTouchNothing()
{
    VarDef *var = VarHandle::instance()->FindVar(kSpeed);
    var->statsChanged = true;

    SampleBatch empty;
    empty.generation = VarHandle::instance()->Generation();
    QCustomEvent emptyEvent(EVENT_ANA_DONE, &empty);
    QCoreApplication::sendEvent(window(), &emptyEvent);
    // The flag is cleared through a batch's entries, so a batch without entries leaves it set even
    // though its generation is current.
    QVERIFY(var->statsChanged);

    // A batch decoded before a reload is dropped before any record is read.
    SampleBatch stale;
    // The generation is taken before the reload below, which is what makes this batch stale.
    stale.generation = VarHandle::instance()->Generation();
    AddEntry(stale, var, 0);
    VarHandle::instance()->ReloadVars();
    QCustomEvent staleEvent(EVENT_ANA_DONE, &stale);
    QCoreApplication::sendEvent(window(), &staleEvent);
    // Unlike an accepted batch, which is left whole, a stale one is emptied by the window.
    QVERIFY(stale.isEmpty());
    QVERIFY(m_view->Tree()->Model()->item(0, VIEW_COL_VALUE)->text().isEmpty());
    // A batch of an entry stamped with another dynamic-RTT generation keeps the flag.
    var = VarHandle::instance()->FindVar(kSpeed);
    // The reload came after the first lookup, so the record is looked up again before its flag is
    // set.
    var->statsChanged = true;
    SampleBatch foreign;
    foreign.generation = VarHandle::instance()->Generation();
    AddEntry(foreign, var, 12345);
    QCustomEvent foreignEvent(EVENT_ANA_DONE, &foreign);
    QCoreApplication::sendEvent(window(), &foreignEvent);
    QVERIFY(var->statsChanged);

    QVERIFY(!window()->GetAnaWorker()->IsBusy());
}

void tst_ShellEvents::dynRttWarningNamesItsCounts_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("lost");
    QTest::addColumn<QString>("checksum");
    // The engine sends channel, lost-frame total, checksum-error total.
    QTest::newRow("three fields") << "1|4|9" << "4" << "9";
    // A missing or empty field leaves its place in the message blank instead of suppressing the
    // warning.
    QTest::newRow("channel only") << "1" << "" << "";
    QTest::newRow("empty middle") << "1||7" << "" << "7";
}

void tst_ShellEvents::dynRttWarningNamesItsCounts()
{
    QFETCH(QString, payload);
    QFETCH(QString, lost);
    QFETCH(QString, checksum);
    // For "1|4|9" the expected text has 4 for %1 and 9 for %2; the channel does not appear in it.
    const QString message = MainWindow::tr("动态RTT通信异常告警：序号跳号丢帧累计 %1 帧，校验失败帧累计 %2 帧。").arg(lost, checksum)
                            + MainWindow::tr(" 请检查链路稳定性或降低采样率。");

    // A posted event must be on the heap because the queue deletes it, and WithOwned hands the
    // payload string over with it. sendPostedEvents then delivers it without waiting for the event
    // loop.
    QCoreApplication::postEvent(window(), QCustomEvent::WithOwned(EVENT_DYNRTT_WARN, new QString(payload)));
    QCoreApplication::sendPostedEvents(window());
    QCOMPARE(TipText(), MainWindow::tr("动态RTT异常") + QLatin1Char('|') + message);
    // The log view may take the line later than the tip, so this check retries.
    QTRY_VERIFY(window()->GetFrmLog()->View()->toPlainText().contains(message));
}

void tst_ShellEvents::unitSyncReachesEveryValueWindow()
{
    window()->CreateDock(FORM_VALUE, QStringLiteral("数值2"), Qt::RightDockWidgetArea, -1);
    auto *second = qobject_cast<FrmVarView *>(window()->FindForm(FORM_VALUE, QStringLiteral("数值2")));
    // Both windows now show the same variable, so a sync that reached only one of them would fail
    // the loop below.
    second->AddVars({kSpeed});
    VarDef *var = VarHandle::instance()->FindVar(kSpeed);
    var->SetUnit(QStringLiteral("rpm"));
    // The unit is already set on the record; the event carries the record so that the windows can
    // refresh their cells.
    QCoreApplication::postEvent(window(), new QCustomEvent(EVENT_UNIT_SYNC, var));
    QCoreApplication::sendPostedEvents(window());
    for (FrmVarView *view : {m_view, second})
        QCOMPARE(view->Tree()->Model()->item(0, VIEW_COL_UNIT)->text(), QStringLiteral("rpm"));
}

void tst_ShellEvents::disconnectedTickAndRttShowDoNothing()
{
    QSignalSpy ticks(window(), &MainWindow::sigAnaData);
    window()->StartUiTimer();
    QVERIFY(window()->IsUiTimerRunning());
    // The wait gives the running timer time to fire, so a count of zero means that its ticks sent
    // no analysis request.
    QTest::qWait(200);
    QCOMPARE(ticks.count(), 0);
    window()->StopUiTimer();
    QVERIFY(!window()->IsUiTimerRunning());

    // The spy starts just before the event, so earlier changes to the action are not counted.
    QSignalSpy actionChanges(Action(window(), "actionopen"), &QAction::changed);
    QCoreApplication::postEvent(window(), new QCustomEvent(EVENT_RTT_SHOW));
    QCoreApplication::sendPostedEvents(window());
    QCOMPARE(actionChanges.count(), 0);
    QVERIFY(Action(window(), "actionopen")->isEnabled());
    // The model-file check timer runs from the start.
    QVERIFY(window()->IsCheckTimerRunning());
}

QTEST_MAIN(tst_ShellEvents)
#include "tst_shellevents.moc"
