/*
 * Drives a CFlowRunner and its run window with small tickets and checks which hooks are called, in
 * what order and when, and what the user gets to see. FakeRunner overrides the hooks, records each
 * call and answers as the test tells it to. A test usually writes a ticket into the shared folder,
 * passes that folder to InitExec, starts the file with RunTicket and lets the event loop turn
 * until IsRunning is false; then it compares the recorded calls and tips. The free helper
 * functions look at the window and the run status from outside. The last tests cover the ticket
 * chooser and the change of language.
 */
#include "cflowmodel.h"
#include "cflowrunner.h"
#include "modalscript.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

const int kSecondMs = 20;   // one ticket second in these tests

// Short form of a step for WriteTicket. The condition "null" is not skipped by the runner: it
// reaches the hook as text and is recorded as "C:null".
struct StepSpec
{
    QString desc;
    int delay;
    QString condition = QStringLiteral("null");
};

// A runner whose hooks record every call and answer from scripted functions.
class FakeRunner : public CFlowRunner
{
public:
    // A ticket delay of 3 now takes about 60 ms.
    FakeRunner() { SetSecondLength(kSecondMs); }

    // The call is noted before it is answered, so a failing check is in the list as well. Each
    // call adds one entry to calls and one to stamps, which makes stamps.at(i) the time of
    // calls.at(i) as long as neither list is cleared. The times mean something only in tests that
    // start the clock before the run.
    bool CheckActCondition(QString& condition) override
    {
        calls << QStringLiteral("C:") + condition;
        stamps << clock.elapsed();
        return onCondition ? onCondition(condition) : true;
    }
    bool DoAction(QString& actType, QString& actObj) override
    {
        // A wrong type is put into the recorded text, so a plain comparison of the calls also
        // checks the type.
        if (actType != QStringLiteral("写值"))
            actObj = QStringLiteral("wrong type ") + actType;
        calls << QStringLiteral("A:") + actObj;
        stamps << clock.elapsed();
        const bool ok = onAction ? onAction(actObj) : true;
        // The reason is given from inside the hook, before it returns false, and the runner adds
        // it to its failure message.
        if (!ok && !failReason.isEmpty())
            SetFailReason(failReason);
        return ok;
    }
    void ShowTip(const QString& text) override { tips << text; }
    bool PreStart() override
    {
        ++preStarts;
        return preStartResult;
    }
    bool PostStop() override
    {
        ++postStops;
        return true;
    }

    QStringList calls;
    QList<qint64> stamps;
    QStringList tips;
    int preStarts = 0;
    int postStops = 0;
    bool preStartResult = true;
    // When left unset, conditions hold and actions succeed.
    std::function<bool(const QString&)> onCondition;
    std::function<bool(const QString&)> onAction;
    QString failReason;   // given by a failing action
    QElapsedTimer clock;
};

// Finds the window by its object name among the top-level widgets, or returns null if there is
// none. It stays findable after a run has ended, which lets the tests read its final state.
QWidget* RunWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("RunDlg"))
            return w;
    return nullptr;
}

QString Status()
{
    QWidget* dlg = RunWindow();
    return dlg ? dlg->findChild<QLabel*>(QStringLiteral("labelStatus"))->text() : QString();
}

// The start values are ones the runner would not report, so a field that it leaves alone can be
// told from one that it sets to zero or empty.
struct RunStatus
{
    bool running = false;
    QString name = QStringLiteral("untouched");
    int step = -7;
    int steps = -7;
    int round = -7;
    int rounds = -7;
    QString desc = QStringLiteral("untouched");
};

// GetRunStatus fills its arguments only during a run; otherwise it returns false and the start
// values stay.
RunStatus StatusOf(const CFlowRunner& runner)
{
    RunStatus s;
    s.running = runner.GetRunStatus(s.name, s.step, s.steps, s.round, s.rounds, s.desc);
    return s;
}

// QIcon has no comparison of its own, so both icons are drawn at 16 pixels and the images
// compared. An icon that is not set never matches.
bool SameIcon(const QIcon& a, const QString& resource)
{
    return !a.isNull() && a.pixmap(16).toImage() == QIcon(resource).pixmap(16).toImage();
}

} // namespace

class TstFlowRunner : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Ends with a slash, because file names are appended to it directly. It is a subfolder of
    // m_dir, so that a ticket can also be placed outside it but still within the temporary folder.
    QString m_folder;

    // Returns the bare file name that RunTicket expects, or a null string if writing fails. Each
    // step's text is also its action object, so a recorded "A:s2" names the step that ran. Steps
    // are numbered from 1, and an existing ticket of the same name is replaced.
    QString WriteTicket(const QString& name, const QList<StepSpec>& specs)
    {
        SeqTicket t;
        t.name = name;
        t.desc = name + QStringLiteral(" desc");
        for (int i = 0; i < specs.size(); ++i) {
            SeqStep s;
            s.no = i + 1;
            s.desc = specs.at(i).desc;
            s.actCondition = specs.at(i).condition;
            s.actType = QStringLiteral("写值");
            s.actObj = specs.at(i).desc;
            s.timeDelay = specs.at(i).delay;
            t.steps << s;
        }
        const QString file = name + QStringLiteral(".ticket");
        if (!CFlowModel::WriteTicketFile(&t, m_folder + file))
            return QString();
        return file;
    }

    // A completed step gives two entries, its condition and then its action. Steps a and b over 3
    // rounds thus make 12. This fits only steps that keep the default condition.
    static QStringList ExpectedCalls(const QStringList& descs, int rounds = 1)
    {
        QStringList calls;
        for (int r = 0; r < rounds; ++r)
            for (const QString& d : descs)
                calls << QStringLiteral("C:null") << QStringLiteral("A:") + d;
        return calls;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_folder = m_dir.path() + QStringLiteral("/tickets/");
        QVERIFY(QDir().mkpath(m_folder));
    }

    // Runs after each test and each data row. QTRY_VERIFY keeps the event loop turning while it
    // waits, so a window that is only deleted from the loop has time to go.
    void cleanup()
    {
        // Each test makes its own runner; make sure none left a window behind.
        QTRY_VERIFY(RunWindow() == nullptr);
    }

    void zeroDelayTicketEndsInsideStart()
    {
        FakeRunner runner;
        runner.InitExec(m_folder);
        // The delay of -4 must act like 0 and neither wait nor fail.
        const QString file = WriteTicket(QStringLiteral("quick"), {{"s1", 0}, {"s2", 0}, {"s3", -4}});
        // The arguments after the file are: start at once, the number of rounds, and the delay
        // between rounds in ticket seconds. With nothing to wait for, the whole run takes place
        // inside this call, so the checks below need no event loop.
        QVERIFY(runner.RunTicket(file, true, 1, 0));

        QVERIFY(!runner.IsRunning());
        QCOMPARE(runner.calls, ExpectedCalls({"s1", "s2", "s3"}));
        QCOMPARE(runner.tips, (QStringList{"开始执行quick", "\n正在执行第1/1轮 第1步...", "\n正在执行第1/1轮 第2步...",
                                           "\n正在执行第1/1轮 第3步...", "操作全部完成"}));
        QCOMPARE(Status(), QStringLiteral("操作全部完成"));
        auto* tree = RunWindow()->findChild<QTreeWidget*>(QStringLiteral("treeStep"));
        QCOMPARE(tree->topLevelItemCount(), 3);
        QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("2"));
        QCOMPARE(tree->topLevelItem(1)->text(1), QStringLiteral("s2"));
        for (int i = 0; i < 3; ++i)
            QVERIFY(SameIcon(tree->topLevelItem(i)->icon(0), QStringLiteral(":/images/success.png")));
        QVERIFY(RunWindow()->findChild<QPushButton*>(QStringLiteral("btnStart"))->isEnabled());
        QVERIFY(!RunWindow()->findChild<QPushButton*>(QStringLiteral("btnStop"))->isEnabled());

        // No timer left behind: nothing more happens.
        QTest::qWait(5 * kSecondMs);
        QCOMPARE(runner.calls.size(), 6);
    }

    void hookFailureEndsRun_data()
    {
        QTest::addColumn<bool>("conditionFails");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("calls");
        // If a condition fails, the action of that step is not called, so "A:s2" is missing here
        // but present in the next row.
        QTest::newRow("condition") << true << "" << "操作流程执行失败，第2步执行条件不满足."
                                   << QStringList{"C:null", "A:s1", "C:check"};
        QTest::newRow("action") << false << "" << "操作流程执行失败，第2步执行失败."
                                << QStringList{"C:null", "A:s1", "C:check", "A:s2"};
        // A reason given by the hook follows the standard message on a new line.
        QTest::newRow("action with its reason")
            << false << "needs a link with RTT" << "操作流程执行失败，第2步执行失败.\nneeds a link with RTT"
            << QStringList{"C:null", "A:s1", "C:check", "A:s2"};
    }

    void hookFailureEndsRun()
    {
        QFETCH(bool, conditionFails);
        FakeRunner runner;
        QFETCH(QString, reason);
        runner.failReason = reason;
        runner.InitExec(m_folder);
        // Both variants fail at step 2, one by its condition text "check" and the other by its
        // action object "s2".
        if (conditionFails)
            runner.onCondition = [](const QString& c) { return c != QLatin1String("check"); };
        else
            runner.onAction = [](const QString& o) { return o != QLatin1String("s2"); };
        const QString file = WriteTicket(QStringLiteral("fails"), {{"s1", 0}, {"s2", 0, "check"}, {"s3", 0}});
        // Three rounds are asked for, yet the failure in the first must end the whole run, not
        // just the step or the round.
        QVERIFY(runner.RunTicket(file, true, 3, 0));

        QVERIFY(!runner.IsRunning());
        QTEST(runner.calls, "calls");
        QTEST(runner.tips.last(), "message");
        QTEST(Status(), "message");
        // PostStop belongs to StopTicket; a run that ends by failing does not call it.
        QCOMPARE(runner.postStops, 0);
        auto* tree = RunWindow()->findChild<QTreeWidget*>(QStringLiteral("treeStep"));
        QVERIFY(SameIcon(tree->topLevelItem(0)->icon(0), QStringLiteral(":/images/success.png")));
        QVERIFY(SameIcon(tree->topLevelItem(1)->icon(0), QStringLiteral(":/images/fail.png")));
        // Step 3 was never reached, so it has no icon at all.
        QVERIFY(tree->topLevelItem(2)->icon(0).isNull());
        QTest::qWait(3 * kSecondMs);
        QCOMPARE(runner.calls.size(), conditionFails ? 3 : 4);
    }

    void stepDelaysCountTimerTicks()
    {
        FakeRunner runner;
        runner.InitExec(m_folder);
        const QString file = WriteTicket(QStringLiteral("slow"), {{"s1", 3}, {"s2", 0}, {"s3", 1}});
        // Must start before RunTicket, since the first hooks are called inside it.
        runner.clock.start();
        QVERIFY(runner.RunTicket(file, true, 1, 0));

        // The first step's condition and action run inside the start; then it waits.
        QCOMPARE(runner.calls, ExpectedCalls({"s1"}));
        QVERIFY(runner.IsRunning());
        RunStatus status = StatusOf(runner);
        QVERIFY(status.running);
        QCOMPARE(status.name, QStringLiteral("slow"));
        // Step and round are counted from 0 here, while the tips shown to the user count from 1.
        QCOMPARE(status.step, 0);
        QCOMPARE(status.steps, 3);
        QCOMPARE(status.round, 0);
        QCOMPARE(status.rounds, 1);
        QCOMPARE(status.desc, QStringLiteral("s1"));

        QTRY_VERIFY_WITH_TIMEOUT(!runner.IsRunning(), 5000);
        // Entries 0 and 1 are the condition and action of s1, 2 and 3 those of s2, and 4 and 5
        // those of s3. A delay therefore lies between an action and the next condition. Three
        // ticks are 60 ms, but 54 are accepted, as Qt's coarse timers may fire slightly early.
        QCOMPARE(runner.calls, ExpectedCalls({"s1", "s2", "s3"}));
        // s2 follows s1 by three timer events; s3 follows s2 at once (delay 0).
        QVERIFY2(runner.stamps.at(2) - runner.stamps.at(1) >= 3 * kSecondMs * 9 / 10,
                 qPrintable(QString::number(runner.stamps.at(2) - runner.stamps.at(1))));
        // Only an upper bound: 60 ms leaves slack for a busy machine although no wait is expected
        // here.
        QVERIFY(runner.stamps.at(4) - runner.stamps.at(3) < 3 * kSecondMs);
        QCOMPARE(runner.tips.last(), QStringLiteral("操作全部完成"));
        // The outputs are filled during the run and not touched after it.
        status = StatusOf(runner);
        QVERIFY(!status.running);
        QCOMPARE(status.name, QStringLiteral("untouched"));   // outputs left alone
        QCOMPARE(status.step, -7);
    }

    void roundsAndRoundDelay_data()
    {
        QTest::addColumn<int>("roundDelay");
        QTest::newRow("no delay") << 0;
        QTest::newRow("delay 2") << 2;
    }

    void roundsAndRoundDelay()
    {
        QFETCH(int, roundDelay);
        FakeRunner runner;
        runner.InitExec(m_folder);
        const QString file = WriteTicket(QStringLiteral("rounds"), {{"a", 0}, {"b", 0}});
        runner.clock.start();
        QVERIFY(runner.RunTicket(file, true, 3, roundDelay));
        if (roundDelay == 0) {
            QVERIFY(!runner.IsRunning());   // nothing to wait for
        } else {
            // In the pause the finished round is already counted, so round is 1. The step index
            // equals the number of steps, which is why there is no description to report.
            const RunStatus status = StatusOf(runner);
            QVERIFY(status.running);
            QCOMPARE(status.step, 2);   // between rounds: past the last step
            QCOMPARE(status.steps, 2);
            QCOMPARE(status.round, 1);
            QCOMPARE(status.rounds, 3);
            QCOMPARE(status.desc, QString());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!runner.IsRunning(), 5000);
        QCOMPARE(runner.calls, ExpectedCalls({"a", "b"}, 3));
        // The tip about waiting for the next round appears even when the round delay is 0.
        QVERIFY(runner.tips.contains(QStringLiteral("已完成1/3轮操作，正在等待下一轮启动...")));
        QVERIFY(runner.tips.contains(QStringLiteral("已完成2/3轮操作，正在等待下一轮启动...")));
        QVERIFY(runner.tips.contains(QStringLiteral("\n正在执行第3/3轮 第2步...")));
        // With a delay of 2 the pause is 40 ms, of which at least 36 must be seen. Entry 3 is the
        // action of b in the first round and entry 4 the condition of a in the second.
        QCOMPARE(runner.tips.last(), QStringLiteral("操作全部完成"));
        if (roundDelay > 0)
            QVERIFY(runner.stamps.at(4) - runner.stamps.at(3) >= roundDelay * kSecondMs * 9 / 10);
    }

    // A round count below 1 or not a number repeats until stopped; with no delays at all
    // the window must still get its events (the stop below arrives by timer).
    void endlessRoundsRunUntilStopped_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("withSteps");
        QTest::newRow("0, steps") << "0" << true;
        QTest::newRow("-3, steps") << "-3" << true;
        QTest::newRow("text, steps") << "abc" << true;
        QTest::newRow("0, no steps") << "0" << false;
    }

    void endlessRoundsRunUntilStopped()
    {
        QFETCH(QString, count);
        QFETCH(bool, withSteps);
        FakeRunner runner;
        runner.InitExec(m_folder);
        QList<StepSpec> specs;
        if (withSteps)
            specs = {{"x", 0}, {"y", 0}};
        const QString file = WriteTicket(QStringLiteral("endless"), specs);
        // Loads the ticket without starting it, so that the round count and delay can be entered
        // in the window first. The start button then takes them from there.
        QVERIFY(runner.RunTicket(file, false));
        QWidget* dlg = RunWindow();
        dlg->findChild<QComboBox*>(QStringLiteral("comboCount"))->setCurrentText(count);
        dlg->findChild<QComboBox*>(QStringLiteral("comboDelay"))->setCurrentText(QStringLiteral("0"));

        int roundSeen = 0;
        // Set before the click. It can fire only when the event loop turns, so it also proves that
        // an endless run without delays lets go of control.
        QTimer::singleShot(150, [&] {
            roundSeen = StatusOf(runner).round;
            runner.StopTicket();
        });
        dlg->findChild<QPushButton*>(QStringLiteral("btnStart"))->click();
        QCOMPARE(runner.preStarts, 1);
        // The click has returned while the run is still going on; the rest of it happens from the
        // event loop.
        QVERIFY(runner.IsRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!runner.IsRunning(), 5000);

        // A ticket without steps has to count rounds as well. With two steps, more than 20
        // finished rounds mean over 80 calls, well above the 40 asked for below.
        QVERIFY2(roundSeen > 20, qPrintable(QString::number(roundSeen)));
        QCOMPARE(runner.postStops, 1);
        QCOMPARE(runner.tips.last(), QStringLiteral("流程终止"));
        const int calls = runner.calls.size();
        if (withSteps)
            QVERIFY(calls > 40);
        QTest::qWait(3 * kSecondMs);
        QCOMPARE(runner.calls.size(), calls);
    }

    void hundredThousandZeroDelaySteps()
    {
        // Written directly: building it through the document writer takes longer than the run.
        const int n = 100000;
        QByteArray xml = "<ticket name=\"huge\">\n";
        // actType is left out, so FakeRunner records each action as one of the wrong type. That
        // does not matter here, because only the number of calls is checked.
        for (int i = 0; i < n; ++i)
            xml += "<step actCondition=\"null\" actObj=\"\" timeDelay=\"0\"/>\n";
        xml += "</ticket>\n";
        QFile out(m_folder + QStringLiteral("huge.ticket"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(xml), qint64(xml.size()));
        out.close();
        const QString file = QStringLiteral("huge.ticket");
        FakeRunner runner;
        runner.InitExec(m_folder);

        // Counts the timer events that get through during the run. If the runner worked through
        // all steps in one go, no event would arrive while IsRunning is true and the count would
        // stay 0.
        int turnsWhileRunning = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (runner.IsRunning())
                ++turnsWhileRunning;
        });
        probe.start(1);
        QVERIFY(runner.RunTicket(file, true, 1, 0));
        // A hang check: a few seconds, many more on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(!runner.IsRunning(), 240000);

        QCOMPARE(runner.calls.size(), 2 * n);
        QCOMPARE(runner.tips.last(), QStringLiteral("操作全部完成"));
        QVERIFY(turnsWhileRunning > 0);
    }

    void stopWhileWaiting()
    {
        FakeRunner runner;
        runner.InitExec(m_folder);
        // The delay of 100 after s2 lasts about two seconds, which leaves ample time to stop the
        // run while it waits.
        const QString file = WriteTicket(QStringLiteral("stop"), {{"s1", 2}, {"s2", 100}, {"s3", 0}});
        QVERIFY(runner.RunTicket(file, true, 2, 0));
        QTRY_COMPARE_WITH_TIMEOUT(runner.calls.size(), 4, 5000);   // s2 done, now waiting
        QVERIFY(runner.StopTicket());
        // Stopping takes effect at once: the state, the hook count and the label are checked
        // without turning the event loop.
        QVERIFY(!runner.IsRunning());
        QCOMPARE(runner.postStops, 1);
        QCOMPARE(Status(), QStringLiteral("流程终止"));
        QTest::qWait(4 * kSecondMs);
        QCOMPARE(runner.calls.size(), 4);
    }

    // The delay of a stopped run must not start a round of the run that follows it.
    void stopDuringRoundDelayThenRestart()
    {
        FakeRunner runner;
        runner.InitExec(m_folder);
        const QString file = WriteTicket(QStringLiteral("gap"), {{"g", 1}});
        // After its step the ticket waits one tick and then five more, about 100 ms, before the
        // second round.
        QVERIFY(runner.RunTicket(file, true, 3, 5));
        QTRY_VERIFY_WITH_TIMEOUT(runner.tips.contains(QStringLiteral("已完成1/3轮操作，正在等待下一轮启动...")), 5000);
        QVERIFY(runner.StopTicket());
        QCOMPARE(runner.tips.last(), QStringLiteral("流程终止"));

        // Leaves only the calls of the second run for the comparison below. The tips are kept, so
        // only the last of them is checked.
        runner.calls.clear();
        QVERIFY(runner.RunTicket(file, true, 1, 0));   // waits one second after its step
        // Waits 140 ms. A round delay left over from the stopped run would end within that time
        // and add a further "g".
        QTest::qWait(7 * kSecondMs);                   // past the old round delay
        QTRY_VERIFY_WITH_TIMEOUT(!runner.IsRunning(), 5000);
        QCOMPARE(runner.calls, ExpectedCalls({"g"}));
        QCOMPARE(runner.tips.last(), QStringLiteral("操作全部完成"));
    }

    // Hooks may run a local event loop (a wait, a dialog); timer events arriving meanwhile
    // must neither run a step twice nor skip one. A stop from inside a hook ends the run.
    void hooksWithLocalEventLoops()
    {
        FakeRunner runner;
        runner.InitExec(m_folder);
        // The local loop lasts 60 ms, three times the tick of 20 ms, so timer events do arrive
        // while the action is still busy.
        runner.onAction = [&](const QString& obj) {
            QEventLoop loop;
            QTimer::singleShot(3 * kSecondMs, &loop, &QEventLoop::quit);
            loop.exec();
            // The hook goes on to return true after the stop. The stop has to win: no further step
            // runs and the last tip is the one for a stopped run.
            if (obj == QLatin1String("stop"))
                runner.StopTicket();
            return true;
        };
        const QString file = WriteTicket(QStringLiteral("nested"),
                                         {{"n1", 1}, {"n2", 1}, {"n3", 0}, {"stop", 1}, {"never", 0}});
        QVERIFY(runner.RunTicket(file, true, 1, 0));
        QTRY_VERIFY_WITH_TIMEOUT(!runner.IsRunning(), 5000);
        QCOMPARE(runner.calls, ExpectedCalls({"n1", "n2", "n3", "stop"}));
        QCOMPARE(runner.postStops, 1);
        QCOMPARE(runner.tips.last(), QStringLiteral("流程终止"));
        QTest::qWait(3 * kSecondMs);
        // Four steps with two calls each; "never" is not among them.
        QCOMPARE(runner.calls.size(), 8);
    }

    void runTicketWhileRunningIsRefused()
    {
        FakeRunner runner;
        runner.InitExec(m_folder);
        // The delay of 50, about one second, keeps the first run alive while the second is
        // attempted.
        const QString first = WriteTicket(QStringLiteral("first"), {{"f1", 50}, {"f2", 0}});
        const QString second = WriteTicket(QStringLiteral("second"), {{"z", 0}});
        QVERIFY(runner.RunTicket(first, true, 1, 0));
        QTest::ignoreMessage(QtWarningMsg, "sequence is already running!");
        QVERIFY(!runner.RunTicket(second, true, 1, 0));
        QVERIFY(runner.IsRunning());
        // The refused call must leave the status and the window as they were, still showing the
        // first ticket.
        const RunStatus status = StatusOf(runner);
        QCOMPARE(status.name, QStringLiteral("first"));
        QCOMPARE(status.steps, 2);
        QCOMPARE(RunWindow()->findChild<QLineEdit*>(QStringLiteral("editName"))->text(), QStringLiteral("first"));
        QVERIFY(runner.StopTicket());
    }

    // A ticket that cannot be read is reported and never run as an empty ticket.
    void unreadableTicketDoesNotStart_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("warning");
        QTest::newRow("missing") << "missing.ticket" << "文件不存在: .*missing\\.ticket";
        QTest::newRow("bad xml") << "bad.ticket" << "解析xml文件失败.*";
        // The test writes a valid ticket at this very place, so it is the check of the name, not a
        // missing file, that stops it.
        QTest::newRow("parent folder") << "../outside.ticket" << "ticket file name refused: \\.\\./outside\\.ticket";
        QTest::newRow("absolute") << "/etc/hostname" << "ticket file name refused: /etc/hostname";
    }

    void unreadableTicketDoesNotStart()
    {
        QFETCH(QString, file);
        QFETCH(QString, warning);
        QFile bad(m_folder + QStringLiteral("bad.ticket"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("<ticket><step>");
        bad.close();
        // This file and bad.ticket are written for each row, whether or not the row uses them.
        SeqTicket outside;
        outside.name = QStringLiteral("outside");
        outside.steps << SeqStep();
        QVERIFY(CFlowModel::WriteTicketFile(&outside, m_dir.path() + QStringLiteral("/outside.ticket")));

        FakeRunner runner;
        runner.InitExec(m_folder);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        // A refused name logs two warnings, the refusal itself and then a second one matched here;
        // the rows without a slash log one.
        if (file.contains(QLatin1Char('/')))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("未指定文件")));
        QVERIFY(!runner.RunTicket(file, true, 1, 0));
        QVERIFY(!runner.IsRunning());
        QVERIFY(runner.calls.isEmpty());
        // The failure is the only tip, so the run was not even announced.
        QCOMPARE(runner.tips, QStringList{QStringLiteral("读取流程定义文件失败!")});
        QCOMPARE(Status(), QStringLiteral("读取流程定义文件失败!"));

        // The start button neither asks PreStart nor runs the emptied record.
        RunWindow()->findChild<QPushButton*>(QStringLiteral("btnStart"))->click();
        QCOMPARE(runner.preStarts, 0);
        QVERIFY(!runner.IsRunning());
        QVERIFY(!runner.tips.contains(QStringLiteral("操作全部完成")));

        // A good ticket loaded next is shown ready, not under the stale failure.
        QVERIFY(runner.RunTicket(WriteTicket(QStringLiteral("good"), {{"g1", 0}}), false));
        QVERIFY2(Status().contains(QStringLiteral("就绪")), qPrintable(Status()));
        QCOMPARE(RunWindow()->findChild<QLineEdit*>(QStringLiteral("editName"))->text(), QStringLiteral("good"));
    }

    void startButtonAsksPreStart()
    {
        FakeRunner runner;
        runner.InitExec(m_folder);
        const QString file = WriteTicket(QStringLiteral("button"), {{"b1", 0}});
        QVERIFY(runner.RunTicket(file, false));
        QVERIFY(!runner.IsRunning());
        QVERIFY(runner.calls.isEmpty());
        auto* start = RunWindow()->findChild<QPushButton*>(QStringLiteral("btnStart"));

        // A refusal by PreStart keeps the steps from running but does not disable the ticket: the
        // next click asks again.
        runner.preStartResult = false;
        start->click();
        QCOMPARE(runner.preStarts, 1);
        QVERIFY(runner.calls.isEmpty());

        runner.preStartResult = true;
        start->click();
        QCOMPARE(runner.preStarts, 2);
        QCOMPARE(runner.calls, ExpectedCalls({"b1"}));

        // Started through RunTicket, PreStart is not asked.
        QVERIFY(runner.RunTicket(file, true));
        QCOMPARE(runner.preStarts, 2);
        // The calls add up over both runs, so the 2 stands for one round started by the button and
        // one by RunTicket with its default count.
        QCOMPARE(runner.calls, ExpectedCalls({"b1"}, 2));
    }

    void stopTicketWithoutAndWithDialog()
    {
        FakeRunner runner;
        // Before InitExec and without a window there is nothing to stop. The call still returns
        // true, but gives no tip and does not call PostStop.
        QVERIFY(runner.StopTicket());
        QCOMPARE(runner.postStops, 0);
        QVERIFY(runner.tips.isEmpty());
        const RunStatus status = StatusOf(runner);
        QVERIFY(!status.running);
        QCOMPARE(status.name, QStringLiteral("untouched"));
        QCOMPARE(status.rounds, -7);

        runner.InitExec(m_folder);
        QVERIFY(runner.RunTicket(WriteTicket(QStringLiteral("idle"), {{"i", 0}}), false));
        // Once a ticket is loaded, PostStop and the tip come even though no run was started.
        QVERIFY(runner.StopTicket());
        QCOMPARE(runner.postStops, 1);
        QCOMPARE(runner.tips.last(), QStringLiteral("流程终止"));
        QVERIFY(!runner.IsRunning());
    }

    void chooser()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        // The files stay empty, as the chooser only needs their names.
        for (const char* f : {"beta.ticket", "alpha.ticket", "x.ticket.ticket"}) {
            QFile file(folder + QLatin1String(f));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        FakeRunner runner;
        runner.InitExec(folder);

        // OK without a row warns and stays open; then a chosen row gives its file name.
        QString warning;
        // The script has to be in place before SelectTicket, which does not return until the
        // dialog is closed.
        OnModal<QDialog>([&](QDialog* dlg) {
            AnswerMessageBox(&warning);
            // Makes sure that no row is current, so that OK has nothing to accept.
            dlg->findChild<QTreeWidget*>(QStringLiteral("treeTicket"))->setCurrentItem(nullptr);
            // Runs from the dialog's own event loop. The first click brings up the warning, whose
            // text ends up in the string passed to AnswerMessageBox. When that has arrived the row
            // at index 1 is picked; the list is sorted, so this is beta.
            QTimer::singleShot(0, dlg, [dlg, &warning] {
                dlg->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
                QTRY_VERIFY(!warning.isEmpty());
                auto* tree = dlg->findChild<QTreeWidget*>(QStringLiteral("treeTicket"));
                QCOMPARE(tree->topLevelItemCount(), 3);
                tree->setCurrentItem(tree->topLevelItem(1));
                dlg->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
            });
        });
        QCOMPARE(runner.SelectTicket(), QStringLiteral("beta.ticket"));
        QCOMPARE(warning, QStringLiteral("请选择一个流程名称"));

        // A listed name that itself ends in ".ticket" still leads to its own file.
        OnModal<QDialog>([](QDialog* dlg) {
            auto* tree = dlg->findChild<QTreeWidget*>(QStringLiteral("treeTicket"));
            // The third row stands for "x.ticket.ticket". Only the last suffix is removed for
            // display, and adding it again gives the right file.
            QTreeWidgetItem* row = tree->topLevelItem(2);
            QCOMPARE(row->text(0), QStringLiteral("x.ticket"));
            tree->setCurrentItem(row);
            // A double click on a row accepts it without the OK button.
            emit tree->itemDoubleClicked(row, 0);
        });
        QCOMPARE(runner.SelectTicket(), QStringLiteral("x.ticket.ticket"));

        OnModal<QDialog>([](QDialog* dlg) { dlg->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click(); });
        QCOMPARE(runner.SelectTicket(), QString());

        // The same chooser for a caller that runs it itself: nothing chosen until it is
        // accepted with a row.
        std::unique_ptr<QDialog> dlg(runner.CreateTicketChooser());
        // CreateTicketChooser hands the dialog over to its caller, who has to delete it.
        QCOMPARE(dlg->windowTitle(), QStringLiteral("序列化流程选择"));
        auto* tree = dlg->findChild<QTreeWidget*>(QStringLiteral("treeTicket"));
        QCOMPARE(tree->topLevelItemCount(), 3);
        tree->setCurrentItem(tree->topLevelItem(0));
        // Marking a row is not enough; the dialog must have been accepted.
        QCOMPARE(CFlowRunner::ChosenTicket(dlg.get()), QString());
        dlg->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QCOMPARE(CFlowRunner::ChosenTicket(dlg.get()), QStringLiteral("alpha.ticket"));
        // Cancelling after OK takes the choice back, although the row is still marked. A null
        // dialog, checked last, also gives an empty name.
        dlg->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        QCOMPARE(CFlowRunner::ChosenTicket(dlg.get()), QString());
        QCOMPARE(CFlowRunner::ChosenTicket(nullptr), QString());
    }

    void englishTexts()
    {
        FakeRunner runner;
        runner.InitExec(m_folder);
        // Set before the window is first opened by RunTicket, so its title is checked as well.
        runner.LoadLanguage(LanguageEnglish);
        const QString file = WriteTicket(QStringLiteral("lang"), {{"l", 0}});
        QVERIFY(runner.RunTicket(file, true, 1, 0));
        QVERIFY(RunWindow()->windowTitle() != QStringLiteral("序列化执行"));
        QVERIFY(!runner.tips.last().isEmpty());
        // Apart from the start tip, the English wording is not fixed here; it only has to be
        // present and differ from the Chinese.
        QVERIFY(runner.tips.last() != QStringLiteral("操作全部完成"));
        QCOMPARE(runner.tips.first(), QStringLiteral("Running lang"));
        // The same runner can change language between runs, and the next run already uses the new
        // texts.
        runner.LoadLanguage(LanguageChinese);
        QVERIFY(runner.RunTicket(file, true, 1, 0));
        QCOMPARE(runner.tips.last(), QStringLiteral("操作全部完成"));
    }
};

// Sets up a QApplication, which the run window and the chooser need as widgets.
QTEST_MAIN(TstFlowRunner)
#include "tst_flowrunner.moc"
