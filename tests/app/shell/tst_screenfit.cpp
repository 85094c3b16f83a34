// The program on a laptop's screen: the real main window, maximised on an X server of the
// test's own with one 1366 x 768 screen, the demo project open and connected to the simulated
// target program. Every dialog and window a user opens on the README's path opens whole within
// the screen's available area, with no text cut and no menu entry doubled, in Chinese and in
// English; new windows that float over a crowded page do not hide each other.
#include "cuttexts.h"
#include "demoproject.h"
#include "formtype.h"
#include "frmrecorder.h"
#include "frmrtt.h"
#include "frmsvd.h"
#include "frmtrigger.h"
#include "frmvarplot.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "myflowdesign.h"
#include "recplotkit.h"
#include "simtargetrunner.h"
#include "traymessagedlg.h"
#include "trigplotkit.h"
#include "varplotkit.h"
#include "xvfbscreen.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <tuple>
#include <memory>

namespace {

constexpr int kWaitMs = 15000;
// Both the size asked of the X server and the available area initTestCase expects, so no panel may
// take a part of it.
const QSize kScreen(1366, 768);
// Title of the demo project's curve window, used unchanged for the lookup in the English rows too.
const QString kCurveTitle = QStringLiteral("曲线0");

// Text for failure messages: class, title, outer frame and the smallest size the layout asks for,
// which shows whether a window was placed badly or cannot shrink enough.
QString Describe(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    return QStringLiteral("%1 \"%2\" at %3,%4 %5 x %6, minimum %7 x %8")
        .arg(QString::fromLatin1(window->metaObject()->className()), window->windowTitle())
        .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
        .arg(window->minimumSizeHint().width()).arg(window->minimumSizeHint().height());
}

} // namespace

// One screen, one simulated target and one demo project serve all rows, while each row builds its
// own main window in m_fixture and cleanup destroys it. A row therefore starts without windows
// left by the row before.
class tst_ScreenFit : public QObject
{
    Q_OBJECT

public:
    explicit tst_ScreenFit(const XvfbScreen &screen) : m_screen(screen) {}

private slots:
    void initTestCase();
    void cleanup();
    void windowsOpenWithinTheScreen_data();
    void windowsOpenWithinTheScreen();
    void newWindowsOnACrowdedPageDoNotHideEachOther_data();
    void newWindowsOnACrowdedPageDoNotHideEachOther();

private:
    // Valid only while m_fixture is set, which cleanup checks before it calls this.
    MainWindow *window() const { return m_fixture->window(); }
    // The window shown whole inside the screen's available area, its texts whole; else the
    // reasons.
    QString Outside(QWidget *shown) const;

    // Kept by reference: the screen has to outlive the test object.
    const XvfbScreen &m_screen;
    CSimTargetRunner m_target;
    QTemporaryDir m_dir;
    QString m_project;
    // Declared after the target and the folder, so that, should it still be set at the end, it is
    // destroyed before them.
    std::unique_ptr<MainWindowFixture> m_fixture;
    // The application's palette from before any theme was applied; each row of the first test goes
    // back to it.
    QPalette m_palette;
};

void tst_ScreenFit::initTestCase()
{
    // Without a display there is nothing to measure, so the tests are skipped with the screen's
    // own reason.
    if (m_screen.Display().isEmpty())
        QSKIP(qPrintable(m_screen.Why()));
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), kScreen);
    m_palette = QApplication::palette();
    MainWindowFixture::EnableTestPaths();
    TrayMessageDlg::SetDuration(60000);
    QString error;
    // Port 0 leaves the choice of a free port to the system; the project made below is given the
    // number actually taken.
    QVERIFY2(m_target.Start({QStringLiteral("--listen"), QStringLiteral("0")}, error), qPrintable(error));
    QVERIFY(m_dir.isValid());
    m_project = m_dir.filePath(QStringLiteral("demo-sim.orvane"));
    QVERIFY2(MakeDemoProject({QStringLiteral("--target"), QStringLiteral("sim"),
                QStringLiteral("--model"), QStringLiteral(SIMDEMO_ELF), QStringLiteral("--port"),
                QString::number(m_target.Port()), QStringLiteral("--out"), m_project}, error), qPrintable(error));
    // A ticket for the runner.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("tickets")));
    QFile ticket(m_dir.filePath(QStringLiteral("tickets/demo.ticket")));
    QVERIFY(ticket.open(QIODevice::WriteOnly));
    // One ticket with one step is enough: the ticket rows select the first entry of the chooser
    // and need one to be there. The file is flushed and closed when the function returns, before a
    // row reads it.
    ticket.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<ticket name=\"demo\" desc=\"\" appName=\"orvane\" createTime=\"\" modifyTime=\"\">\n"
                 "    <step no=\"1\" desc=\"wait\" actCondition=\"\" actType=\"描述\" actObj=\"\" timeOut=\"0\" timeDelay=\"1\"/>\n"
                 "</ticket>\n");
}

// Runs after each row, failed ones included, where windows may still be open and the target
// connected. Other windows are hidden first, then the connection is closed, and only then is the
// main window destroyed.
void tst_ScreenFit::cleanup()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // With no fixture, as after a row that failed early, the comparison is with null and each
        // top-level widget is hidden.
        if (top != (m_fixture ? window() : nullptr))
            top->hide();
    }
    if (m_fixture && window()->IsConnected())
        window()->DoDisConnect();
    m_fixture.reset();
}

// Returns an empty string when all is well, otherwise the first reason found: no window, not
// visible, outside the screen, or cut texts. Callers compare with empty and print the rest as the
// failure message.
QString tst_ScreenFit::Outside(QWidget *shown) const
{
    if (!shown)
        return QStringLiteral("no window");
    if (!shown->isVisible())
        return QStringLiteral("not shown: ") + Describe(shown);
    // Laid out as the event loop lays it out before the next paint.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A window docked in the main window is placed by it.
    if (!shown->isWindow()) {
        // Its place on the screen is not compared, only its texts.
        const QStringList cut = CutTexts(shown);
        return cut.isEmpty() ? QString() : Describe(shown) + QStringLiteral(" cuts: ") + cut.join(QStringLiteral("; "));
    }
    const QRect area = shown->screen()->availableGeometry();
    QRect frame = shown->frameGeometry();
    // This X server runs no window manager; on a desktop one frames the window where it is
    // placed, with a title bar and borders that make it taller and wider.
    if (frame == shown->geometry())
        frame.adjust(0, 0, 4, 34);
    // A window 700 high at y 50 counts as 734 high here, ends at 784 and fails on a screen 768
    // high, although it would fit without the allowance for a frame.
    if (!area.contains(frame))
        return QStringLiteral("outside %1 x %2 with a frame: ").arg(area.width()).arg(area.height()) + Describe(shown);
    const QStringList cut = CutTexts(shown);
    if (!cut.isEmpty())
        return Describe(shown) + QStringLiteral(" cuts: ") + cut.join(QStringLiteral("; "));
    return QString();
}

// Each of the 24 things to open is combined with four looks, which makes 96 rows.
void tst_ScreenFit::windowsOpenWithinTheScreen_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("switched");
    QTest::addColumn<QString>("opens");
    // Entries written as one word, such as "actionset", are also the object names of the actions
    // to trigger, so they must match the program's. The others are labels that the test's open
    // step tells apart.
    const QStringList opens{
        QStringLiteral("actionset"), QStringLiteral("actionconnset"), QStringLiteral("actionlibset"),
        QStringLiteral("actionmcp"), QStringLiteral("actionskin"), QStringLiteral("register browser"),
        QStringLiteral("ticket editor"), QStringLiteral("ticket chooser"), QStringLiteral("ticket runner"),
        QStringLiteral("FFT"), QStringLiteral("curve settings"), QStringLiteral("point chooser"),
        QStringLiteral("trigger settings"), QStringLiteral("recorder settings"), QStringLiteral("dynamic RTT"),
        QStringLiteral("main window"), QStringLiteral("motor panel"), QStringLiteral("RTT data"),
        QStringLiteral("run log"), QStringLiteral("actionBuffer"), QStringLiteral("scroll settings"),
        QStringLiteral("filter settings"), QStringLiteral("condition editor"), QStringLiteral("action editor"),
    };
    // The program's default look, the dark-blue theme, whose margins and paddings are wider,
    // and English chosen while the program runs.
    const QList<std::tuple<int, QString, bool, QString>> looks{
        {0, QString(), false, QStringLiteral("Chinese")},
        {1, QString(), false, QStringLiteral("English")},
        {1, QStringLiteral(":/qss/darkblue.css"), false, QStringLiteral("English dark blue")},
        {0, QString(), true, QStringLiteral("switched to English")},
    };
    for (const auto &look : looks) {
        // The row is named after the look and the thing opened, for example "English dark blue
        // FFT", so one case can be run alone.
        for (const QString &what : opens)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(std::get<3>(look), what)))
                << std::get<0>(look) << std::get<1>(look) << std::get<2>(look) << what;
    }
}

// Each row opens one thing by the way a user would take. Modal dialogs are checked while they are
// open and leave their result in modal; windows that stay are left in shown and checked at the
// end. A switched row opens its thing twice, with the language changed in between.
void tst_ScreenFit::windowsOpenWithinTheScreen()
{
    QFETCH(int, language);
    QFETCH(QString, theme);
    QFETCH(bool, switched);
    QFETCH(QString, opens);
    // The theme a window applies stays the application's until another one replaces it.
    qApp->setStyleSheet(QString());
    // Done before the new main window is built, so the theme from this row's settings is applied
    // to a neutral application.
    QApplication::setPalette(m_palette);
    QVariantMap settings{{QStringLiteral("UI/LANGUAGE"), language}};
    if (!theme.isEmpty())
        settings.insert(QStringLiteral("SET/SKIN"), theme);
    m_fixture = std::make_unique<MainWindowFixture>(false, settings);
    window()->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QString error;
    QVERIFY2(window()->LoadProj(m_project, &error), qPrintable(error));
    FakePrompter &prompter = m_fixture->prompter();

    // A modal dialog: shown as its event loop would show it, and looked at there.
    QString modal = QStringLiteral("not opened");
    // Queues the answer for the next dialog, so it has to be called before the step that opens it.
    // The predicate is captured by value because the queued answer runs after this call has
    // returned.
    const auto lookAtDialog = [&](std::function<bool(QDialog *)> wanted) {
        prompter.AnswerDialog([&, wanted](QDialog *dialog) {
            if (!wanted(dialog))
                return int(QDialog::Rejected);
            dialog->show();
            // Checked while the dialog is still on the screen; after hide it would be reported as
            // not shown.
            modal = QTest::qWaitForWindowExposed(dialog) ? Outside(dialog) : QStringLiteral("not exposed");
            dialog->hide();
            // Answers as a user who cancels.
            return int(QDialog::Rejected);
        });
    };
    const auto any = [](QDialog *) { return true; };
    QWidget *shown = nullptr;
    // The title is queued first, because the action asks for it while trigger runs.
    const auto newWindow = [&](const char *action, const QString &title) {
        prompter.AnswerText(title);
        window()->findChild<QAction *>(QLatin1String(action))->trigger();
    };

    // Returns the form's parent, the widget around it, or null when no such form exists. A null
    // ends in the check of modal, which then still reads "not opened".
    const auto single = [&](int type) {
        window()->RaiseWindow(type, QString());
        MyWidget *form = window()->FindForm(type, QString());
        return form ? form->parentWidget() : nullptr;
    };

    // Opens the window or dialog; round tells the second opening from the first.
    int round = 0;
    // The checks inside return from this lambda only, not from the test, so each call has to be
    // followed by a look at currentTestFailed.
    const auto open = [&] {
        if (opens == QLatin1String("main window")) {
            // Connected: the connection menu as it reads then, the demo's windows receiving.
            QVERIFY(window()->DoConnect());
            shown = window();
        } else if (opens == QLatin1String("motor panel")) {
            shown = single(FORM_MOTOR);
        } else if (opens == QLatin1String("RTT data")) {
            // Connected before the window is raised, so it is checked with the target running.
            QVERIFY(window()->DoConnect());
            shown = single(FORM_RTT_DATA);
        } else if (opens == QLatin1String("run log")) {
            // Also starts with "action" below, but not here; the order of the branches matters for
            // "action editor", which has to be caught before the general action branch takes it
            // for an object name.
            shown = single(FORM_RUN_LOG);
        } else if (opens == QLatin1String("condition editor") || opens == QLatin1String("action editor")) {
            window()->slotFlowDesign();
            QWidget *editor = nullptr;
            // The editor is found by class name among the visible top-level widgets.
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && top->inherits("FlowDesignForm"))
                    editor = top;
            }
            QVERIFY(editor);
            lookAtDialog(any);
            auto *design = qobject_cast<MyFlowDesign *>(editor);
            QVERIFY(design);
            QString first, second;
            // Either call opens its dialog and comes back once the queued answer has closed it;
            // the strings it fills are not looked at.
            if (opens == QLatin1String("condition editor"))
                design->GetActCondition(first);
            else
                design->GetAction(first, second);
        } else if (opens == QLatin1String("scroll settings") || opens == QLatin1String("filter settings")) {
            auto *plot = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, kCurveTitle));
            QVERIFY(plot);
            // The plot's menu, as a right click beside the curves opens it.
            const char *entry = opens == QLatin1String("scroll settings") ? "触发式滚动" : "参考值过滤";
            // Translated at this moment, so the answer matches the entry in the language now
            // running, also after a switch. Two answers are queued in the order they are needed,
            // first the menu and then the dialog it opens.
            prompter.AnswerMenu(QCoreApplication::translate("VarPlotKit", entry));
            lookAtDialog(any);
            emit plot->GetPlot()->customContextMenuRequested(QPoint(10, 10));
        } else if (opens.startsWith(QLatin1String("action"))) {
            lookAtDialog(any);
            // The row's text is itself the object name of the action.
            window()->findChild<QAction *>(opens)->trigger();
        } else if (opens == QLatin1String("register browser")) {
            window()->RaiseWindow(FORM_REGISTERS, QString());
            shown = window()->GetFrmSvd();
        } else if (opens == QLatin1String("ticket editor")) {
            window()->slotFlowDesign();
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && top->inherits("FlowDesignForm"))
                    shown = top;
            }
        } else if (opens == QLatin1String("ticket chooser") || opens == QLatin1String("ticket runner")) {
            // Unlike the other dialogs this one has to be accepted, since the runner opens only
            // for a chosen ticket. It is checked first, then the first ticket is selected and OK
            // is clicked.
            prompter.AnswerDialog([&](QDialog *dialog) {
                dialog->show();
                modal = QTest::qWaitForWindowExposed(dialog) ? Outside(dialog) : QStringLiteral("not exposed");
                auto *tickets = dialog->findChild<QTreeWidget *>();
                if (tickets && tickets->topLevelItemCount() > 0)
                    tickets->setCurrentItem(tickets->topLevelItem(0));
                if (QPushButton *ok = dialog->findChild<QPushButton *>(QStringLiteral("btnOK")))
                    ok->click();
                // The result is whatever the click made of it: if OK is missing or did not accept,
                // the caller sees a dialog that was rejected.
                return dialog->result();
            });
            window()->slotFlowRunner();
            // The chooser's own row leaves shown null and is judged by modal.
            if (opens == QLatin1String("ticket runner")) {
                for (QWidget *top : QApplication::topLevelWidgets()) {
                    if (top->isVisible() && top->inherits("RunDlg"))
                        shown = top;
                }
            }
        } else if (opens == QLatin1String("FFT") || opens == QLatin1String("curve settings")
                   || opens == QLatin1String("point chooser")) {
            auto *plot = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, kCurveTitle));
            QVERIFY(plot);
            lookAtDialog(any);
            if (opens == QLatin1String("FFT")) {
                QVERIFY(window()->DoConnect());
                CPlotGraph *sine = plot->GetPlot()->FindGraph(QStringLiteral("g_sine"));
                QVERIFY(sine);
                // A spectrum needs samples, so the curve has to receive more than 50 points from
                // the target before the window is opened.
                QTRY_VERIFY_WITH_TIMEOUT(sine->PointCount() > 50, kWaitMs);
                plot->GetPlot()->OpenFft(sine);
            } else if (opens == QLatin1String("curve settings")) {
                plot->GetPlot()->GraphSet();
            } else {
                plot->GetPlot()->AddCurveByChooser(QPoint(10, 10));
            }
        } else if (opens == QLatin1String("trigger settings")) {
            // The round makes the title new, t0 and then t1, because the first window still exists
            // when the second is asked for.
            newWindow("actiontrigger", QStringLiteral("t%1").arg(round));
            lookAtDialog(any);
            // Emits the signal the plot itself would send, which spares the test its menu.
            emit window()->FindTriggerForm(QStringLiteral("t%1").arg(round))->GetPlot()->settingsRequested();
        } else if (opens == QLatin1String("recorder settings")) {
            newWindow("actionRecorder", QStringLiteral("r%1").arg(round));
            lookAtDialog(any);
            emit window()->FindRecorderForm(QStringLiteral("r%1").arg(round))->GetPlot()->settingsRequested();
        } else if (opens == QLatin1String("dynamic RTT")) {
            window()->RaiseWindow(FORM_RTT_DATA, QString());
            lookAtDialog(any);
            auto *rtt = qobject_cast<FrmRTT *>(window()->FindForm(FORM_RTT_DATA, QString()));
            QVERIFY(rtt);
            // The click returns only after the queued answer has dealt with the dialog, so modal
            // is filled in by then.
            rtt->findChild<QPushButton *>(QStringLiteral("btnDynamicRtt"))->click();
        }
    };
    open();
    // A failed check in open came back from the lambda only; without this the test would go on
    // with a window that is not there.
    if (QTest::currentTestFailed())
        return;
    if (switched) {
        // Opened once in Chinese and closed, then the language is switched while the program
        // runs: the windows that stay, and those opened again, speak English whole.
        if (shown && shown->isWindow() && shown != window())
            shown->hide();
        // Both results are cleared, so that what the first opening left behind cannot pass for the
        // second. Only the second opening is judged.
        shown = nullptr;
        modal = QStringLiteral("not opened");
        prompter.AnswerText(QStringLiteral("en"));
        window()->findChild<QAction *>(QStringLiteral("actionlanguage"))->trigger();
        // Nothing left in the queue shows that the action did ask for the language and took the
        // answer.
        QCOMPARE(prompter.Pending(), 0);
        ++round;
        open();
        if (QTest::currentTestFailed())
            return;
    }

    // No window in shown means the thing was a dialog, judged by modal. The runner is the
    // exception: its modal speaks of the chooser passed on the way, so a missing runner has to
    // fail below instead.
    if (opens != QLatin1String("ticket runner") && !shown) {
        QVERIFY2(modal.isEmpty(), qPrintable(modal));
        return;
    }
    QVERIFY2(shown, "no window");
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    const QString outside = Outside(shown);
    QVERIFY2(outside.isEmpty(), qPrintable(outside));
}

void tst_ScreenFit::newWindowsOnACrowdedPageDoNotHideEachOther_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("Chinese") << 0;
    QTest::newRow("English") << 1;
}

// Curve, Trigger and Recorder windows added one after the other to the demo's page: those that
// find no room on it float, each where it is seen, none exactly over another.
void tst_ScreenFit::newWindowsOnACrowdedPageDoNotHideEachOther()
{
    QFETCH(int, language);
    m_fixture = std::make_unique<MainWindowFixture>(false, QVariantMap{{QStringLiteral("UI/LANGUAGE"), language}});
    window()->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QString error;
    QVERIFY2(window()->LoadProj(m_project, &error), qPrintable(error));
    // The titles differ throughout, so a title alone identifies the window just added.
    const QList<QPair<const char *, QString>> added{
        {"actionnewplot", QStringLiteral("c1")}, {"actionnewplot", QStringLiteral("c2")},
        {"actiontrigger", QStringLiteral("t1")}, {"actionRecorder", QStringLiteral("r1")},
        {"actiontrigger", QStringLiteral("t2")}, {"actionRecorder", QStringLiteral("r2")},
    };
    QList<QWidget *> floating;
    for (const auto &entry : added) {
        m_fixture->prompter().AnswerText(entry.second);
        window()->findChild<QAction *>(QLatin1String(entry.first))->trigger();
        // A title left unused would be taken by the next window and shift all that follow.
        QCOMPARE(m_fixture->prompter().Pending(), 0);
        // The list does not say which kind of form an action makes, so the three kinds are tried
        // in turn.
        MyWidget *form = window()->FindForm(FORM_CURVE, entry.second);
        if (!form)
            form = window()->FindForm(FORM_TRIGGER, entry.second);
        if (!form)
            form = window()->FindForm(FORM_RECORDER, entry.second);
        QVERIFY2(form, entry.first);
        auto *dock = qobject_cast<QDockWidget *>(form->parentWidget());
        QVERIFY(dock);
        if (dock->isFloating()) {
            // Waited for before its frame is read, so that the position compared below is the one
            // on the screen.
            QVERIFY(QTest::qWaitForWindowExposed(dock));
            floating << dock;
        }
    }
    // With fewer than three of the six afloat the page was not crowded, and the comparisons below
    // would show little.
    QVERIFY2(floating.size() >= 3, qPrintable(QString::number(floating.size())));
    const QRect area = window()->screen()->availableGeometry();
    for (int i = 0; i < floating.size(); ++i) {
        QWidget *dock = floating.at(i);
        QVERIFY2(area.contains(dock->frameGeometry()), qPrintable(Describe(dock)));
        // Compares with the earlier ones only, so each pair is looked at once: three windows make
        // three pairs.
        for (int j = 0; j < i; ++j) {
            // Apart by at least a title bar's height: the one below shows its title.
            const QPoint apart = dock->frameGeometry().topLeft() - floating.at(j)->frameGeometry().topLeft();
            // Distance along one axis is enough: 5 across and 25 down passes, 15 across and 15
            // down does not.
            QVERIFY2(qAbs(apart.x()) >= 20 || qAbs(apart.y()) >= 20,
                     qPrintable(Describe(dock) + QStringLiteral(" over ") + Describe(floating.at(j))));
        }
    }
}

int main(int argc, char **argv)
{
    // Stands in for QTEST_MAIN, as the test object takes its screen in the constructor.
    return ExecOnXvfb<tst_ScreenFit>(kScreen, argc, argv);
}

#include "tst_screenfit.moc"
