// The project through the real main window: every window kind and the tab pages saved and
// loaded back, the closed project's single page, a bad
// file that leaves the open project alone, the save actions' outcomes, the recent list, the
// second instance's messages, the language switch and the file association.
#include "mainwindow.h"
#include "mainwindowfixture.h"

#include "apppaths.h"
#include "cfileassociation.h"
#include "cprojectfile.h"
#include "cprojectreader.h"
#include "cprojectwriter.h"
#include "crossingtype.h"
#include "formtype.h"
#include "projecttextdiff.h"
#include "valueproject.h"
#include "frmcmd.h"
#include "customdockwidget.h"
#include "dynrttpage.h"
#include "frmmotor.h"
#include "frmrecorder.h"
#include "frmrtt.h"
#include "frmtab.h"
#include "frmtrigger.h"
#include "frmvarplot.h"
#include "frmvarset.h"
#include "frmvarview.h"
#include "frmwriter.h"
#include "pubactions.h"
#include "tablevarwriter.h"
#include "treevarview.h"
#include "traymessagedlg.h"
#include "varplotkit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <algorithm>

Q_DECLARE_METATYPE(CurveInfo)

namespace {

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The part of a project file that the windows, not the screen, decide. A row's address is
// looked up afresh in the debug information on every load, so it is left out.
QByteArray FormsOf(const QByteArray &text)
{
    return QString::fromUtf8(text.mid(text.indexOf("<forms>")))
        .remove(QRegularExpression(QStringLiteral(" addr=\"[^\"]*\"")))
        .toUtf8();
}

QStringList RecentList()
{
    CPubActions settings(false);
    return settings.GetStringList(QStringLiteral("RECENT"), QStringLiteral("PROJECTS"), QStringList(), GetIniFile());
}

QStringList Titles(const MainWindow *window)
{
    QStringList titles;
    for (const FrmVarView *view : window->GetViewForms())
        titles << view->windowTitle();
    for (const FrmVarPlot *plot : window->GetPlotForms())
        titles << plot->windowTitle();
    for (const FrmWriter *writer : window->GetWriterForms())
        titles << writer->windowTitle();
    return titles;
}

// What a label shows of its text (QLabel's automatic format: rich text when it looks like it).
QString ShownText(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

FrmRTT *RttWindow(const MainWindow *window)
{
    return qobject_cast<FrmRTT *>(window->FindForm(FORM_RTT_DATA, QString()));
}

// Fills every kind of window the main window holds with rows and settings off the defaults, on
// two tab pages: a second page, current and unchecked, holds a value window.
void FillWindows(MainWindow *window)
{
    QVERIFY(window->NewProj());
    FrmTab *tabs = window->GetFrmTab();
    QCOMPARE(tabs->AddPage(QStringLiteral("第二页"), false), 1);
    tabs->SetPageChecked(0, true);
    window->CreateDock(FORM_TRIGGER, QStringLiteral("触发0"), Qt::RightDockWidgetArea, 0);
    window->CreateDock(FORM_PARAMETER, QStringLiteral("参数0"), Qt::RightDockWidgetArea, 0);
    window->CreateDock(FORM_VALUE, QStringLiteral("数值1"), Qt::RightDockWidgetArea, 1);
    tabs->setCurrentIndex(1);

    FrmVarView *view = window->GetViewForms().first();
    RttVarRow row;
    row.name = QStringLiteral("g_speed");
    row.desc = QStringLiteral("速度");
    row.unit = QStringLiteral("rpm");
    row.formula = QStringLiteral("x*2");
    view->AddVar(row);
    row.name = QStringLiteral("g_pos");
    row.desc = QStringLiteral("位置");
    view->AddVar(row);

    FrmVarPlot *plot = window->GetPlotForms().first();
    GraphParam graph;
    graph.xCount = 4321;
    graph.autoRange = false;
    graph.min = -7.5;
    graph.subCols = 2;
    plot->SetGraphParam(graph);
    XFilterParam filter;
    filter.filterType = 0;
    filter.refName = QStringLiteral("g_speed");
    filter.refValue = 3.5;
    plot->SetXFilterParam(filter);
    plot->AddGraph(QStringLiteral("g_speed"), QStringLiteral("g_speed"), 0, QStringLiteral("#ff0000"), 0);
    plot->AddGraph(QStringLiteral("g_pos"), QStringLiteral("g_pos"), 1, QStringLiteral("#0000ff"), 1);

    auto *trigger = qobject_cast<FrmTrigger *>(window->FindForm(FORM_TRIGGER, QStringLiteral("触发0")));
    QVERIFY(trigger);
    TriggerParam param;
    param.interval = 20;
    param.num = 300;
    TriggerCondition cond;
    cond.name = QStringLiteral("g_speed");
    cond.oper = CROSS_DOWN;
    cond.thres = 2.5;
    param.conds << cond;
    TriggerSampleVar sample;
    sample.name = QStringLiteral("g_pos");
    sample.color = QStringLiteral("#00ff00");
    param.vars << sample;
    trigger->SetTriggerConditions(param);

    FrmWriter *writer = window->GetWriterForms().first();
    QVERIFY(writer->AddVar(QStringLiteral("g_target"), QStringLiteral("目标"), -10, 10, 0.5, QStringLiteral("#123456")));

    ConsoleParam console;
    console.encode = QStringLiteral("UTF8");
    console.checkTStamp = true;
    window->GetFrmCmd()->SetConsoleParam(console);

    FrmRTT *rtt = RttWindow(window);
    QVERIFY(rtt);
    window->MoveFormToPage(rtt, true, false, 0);
    GraphParam rttGraph;
    rttGraph.xCount = 2048;
    rttGraph.subMode = true;
    rtt->SetGraphParam(rttGraph);
    DynRttPage first = DynRttPage::Empty(QStringLiteral("rttPage1"));
    first.names[0] = QStringLiteral("g_speed");
    DynRttPage second = DynRttPage::Empty(QStringLiteral("电机"));
    second.names[0] = QStringLiteral("g_pos");
    second.names[1] = QStringLiteral("g_speed");
    second.enabled[1] = false;
    second.types[0] = DynRttPage::TYPE_REAL;
    rtt->SetDynRttPages({first, second}, 1);
    rtt->SetDynRttOptions(4, 1);

    window->GetFrmMotor()->SetParamVar(QStringLiteral("g_speed"), QObject::tr("速度设定"), 0, 3000, 10);

    window->GetFrmVarSet()->AddVarItem(VarItemInfo::FromTexts(
        {QStringLiteral("g_custom"), QStringLiteral("自定义"), QStringLiteral("0x20000100"), QStringLiteral("4"),
         QStringLiteral("int"), QString(), QStringLiteral("0"), QString(), QString(), QString(), QString()}));
}

// Writes the project to path and loads it into the fixture's window, shown at 1000 x 700, as
// a user opens it; what failed, or an empty text.
QString OpenShown(MainWindowFixture &fixture, const ProjectData &project, const QString &path)
{
    if (!CProjectFile::Save(path, CProjectWriter::Write(project), nullptr))
        return QStringLiteral("not written: ") + path;
    fixture->resize(1000, 700);
    fixture->show();
    if (!QTest::qWaitForWindowExposed(fixture.window()))
        return QStringLiteral("the window was never exposed");
    QString error;
    return fixture->LoadProj(path, &error) ? QString() : QStringLiteral("not loaded: ") + error;
}

// A project of two pages, "标签页0" and the second titled as given.
ProjectData TwoPages(const QString &second = QStringLiteral("标签页1"))
{
    ProjectData project;
    project.tabs.pages << TabPageInfo() << TabPageInfo();
    project.tabs.pages[0].title = QStringLiteral("标签页0");
    project.tabs.pages[1].title = second;
    return project;
}

// A shown window of the given kind and title on the given page.
ProjectForm ShownForm(int type, const QString &title, int page)
{
    ProjectForm form;
    form.type = type;
    form.title = title;
    form.page = page;
    form.visible = true;
    return form;
}

// Saves to path a project of windows of four kinds (value, curve, trigger and parameter in
// turn), four at a time on each of the given pages, each with rows variables, laid out by a
// window of its own (of the given size, when valid); the first page in view. What failed, or
// an empty text.
QString SaveFourKinds(const QString &path, int windows, int pages, int rows, const QSize &size = QSize())
{
    MainWindowFixture maker;
    if (size.isValid())
        maker->resize(size);
    FrmTab *tabs = maker->GetFrmTab();
    while (tabs->count() < pages)
        tabs->AddPage(FrmTab::DefaultTitle(tabs->count()), true);
    const int kinds[] = {FORM_VALUE, FORM_CURVE, FORM_TRIGGER, FORM_PARAMETER};
    for (int w = 0; w < windows; ++w) {
        const int kind = kinds[w % 4];
        const int page = (w / 4) % pages;
        const QString title = QStringLiteral("w%1").arg(w);
        maker->CreateDock(kind, title, kind == FORM_CURVE ? Qt::BottomDockWidgetArea : Qt::RightDockWidgetArea, page);
        MyWidget *form = maker->FindForm(kind, title);
        if (!form)
            return QStringLiteral("no window ") + title;
        for (int v = 0; v < rows; ++v) {
            const QString name = QStringLiteral("g_%1_%2").arg(w).arg(v);
            if (auto *view = qobject_cast<FrmVarView *>(form)) {
                RttVarRow row;
                row.name = name;
                view->AddVar(row);
            } else if (auto *plot = qobject_cast<FrmVarPlot *>(form)) {
                plot->AddGraph(name, name, v % 4, QStringLiteral("#00ff00"), v % 2);
            } else if (auto *writer = qobject_cast<FrmWriter *>(form)) {
                writer->AddVar(name, QString(), 0, 1, 0.5, QStringLiteral("#00ff00"));
            }
        }
        maker->MoveFormToPage(form, true, false, page);
    }
    tabs->setCurrentIndex(0);
    QString error;
    return maker->SaveProj(path, &error) ? QString() : QStringLiteral("not saved: ") + error;
}

// Where each window of the page in view lies once the loaded window has settled.
QStringList PlacesInView(MainWindow *window)
{
    QStringList places;
    QWidget *page = window->GetFrmTab()->currentWidget();
    for (QDockWidget *dock : page->findChildren<QDockWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect area = dock->geometry();
        places << QStringLiteral("%1 %2 %3,%4 %5x%6")
                      .arg(dock->windowTitle())
                      .arg(dock->isVisible() && page->rect().contains(area) ? "placed" : "NOT PLACED")
                      .arg(area.x())
                      .arg(area.y())
                      .arg(area.width())
                      .arg(area.height());
    }
    places.sort();
    return places;
}

// The places of the windows of the page in view once the page has settled. A page shown lays
// itself out over several turns of the event loop (see MainWindow::SettlePageInView), as many
// as a busy machine makes them: turns are run until a few in a row leave every place as it was.
QStringList SettledPlacesInView(MainWindow *window)
{
    QStringList places = PlacesInView(window);
    for (int unchanged = 0, round = 0; unchanged < 3 && round < 1000; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QStringList now = PlacesInView(window);
        unchanged = now == places ? unchanged + 1 : 0;
        places = now;
    }
    return places;
}

// Counts the paints of every plot of the main window (curve and trigger windows alike), and
// apart from them those of the rows of every tree and table, by the title of the window holding
// them.
class PlotPaints : public QObject
{
public:
    QHash<QString, int> counts;
    QHash<QString, int> viewCounts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        const auto *widget = static_cast<QWidget *>(watched);
        const auto *view = qobject_cast<const QAbstractItemView *>(widget->parentWidget());
        const bool rows = view && view->viewport() == widget && !qobject_cast<const QHeaderView *>(view);
        if (!rows && !watched->inherits("QCustomPlot"))
            return false;
        const QWidget *form = widget;
        while (form && !qobject_cast<const MyWidget *>(form))
            form = form->parentWidget();
        ++(rows ? viewCounts : counts)[form ? form->windowTitle() : QStringLiteral("?")];
        return false;
    }
};

} // namespace

class TestProjectWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyWindowSurvivesSaveAndLoad();
    void recorderSettingsSurvive();
    void closedProjectKeepsOnePage();
    void projectWithoutPagesGetsOne();
    void badFileLeavesOpenProjectAlone();
    void reloadLeavesNoWindowOfThePreviousProject_data();
    void reloadLeavesNoWindowOfThePreviousProject();
    void plotsAreRightWhenTheirPageIsShown();
    void everyLoadOfAFileLaysItOutAlike();
    void aLoadedPageIsPaintedOnce();
    void windowsOutOfViewSaveWhatTheyLoaded_data();
    void windowsOutOfViewSaveWhatTheyLoaded();
    void rowsBeyondTheViewSaveWhatTheyLoaded();
    void firstSaveAsksForAName();
    void failedSavesAreReportedAndChangeNothing();
    void recentList();
    void recentEntryThatFailsIsOfferedForRemoval();
    void secondInstanceMessages();
    void englishProjectOpensInChinese();
    void loadedProjectDoesNotStartConsoleSyncByItself();
    void consoleEncodingInAnySpelling();
    void fileAssociationFiles();
    void restoredGeometryStaysOnScreen();

private:
    QTemporaryDir m_dir;
};

void TestProjectWindow::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    QVERIFY(m_dir.isValid());
}

void TestProjectWindow::everyWindowSurvivesSaveAndLoad()
{
    MainWindowFixture fixture;
    FillWindows(fixture.window());
    const QString first = m_dir.filePath(QStringLiteral("round1.orvane"));
    const QString second = m_dir.filePath(QStringLiteral("round2.orvane"));
    QString error;
    QVERIFY2(fixture->SaveProj(first, &error), qPrintable(error));

    // Into a fresh window, as a start-up would open it.
    MainWindowFixture other;
    QVERIFY2(other->LoadProj(first, &error), qPrintable(error));
    QCOMPARE(other->GetProjPath(), first);
    QVERIFY2(other->SaveProj(second, &error), qPrintable(error));
    QVERIFY2(FirstDifference(FormsOf(FileBytes(second)), FormsOf(FileBytes(first))).isEmpty(),
             FirstDifference(FormsOf(FileBytes(second)), FormsOf(FileBytes(first))).constData());

    // Loading over an open project replaces its windows instead of adding to them.
    QVERIFY(other->LoadProj(second, &error));
    QCOMPARE(other->GetViewForms().size(), 2);
    QCOMPARE(other->GetViewForms().first()->windowTitle(), QStringLiteral("数值0"));
    QVERIFY(other->SaveProj(second, &error));
    QVERIFY2(FirstDifference(FormsOf(FileBytes(second)), FormsOf(FileBytes(first))).isEmpty(),
             FirstDifference(FormsOf(FileBytes(second)), FormsOf(FileBytes(first))).constData());

    // The pages: titles, check boxes, the current page and the windows on them.
    FrmTab *tabs = other->GetFrmTab();
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("标签页0"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("第二页"));
    QVERIFY(tabs->IsPageChecked(0));
    QVERIFY(!tabs->IsPageChecked(1));
    QCOMPARE(tabs->currentIndex(), 1);
    MyWidget *onSecond = other->FindForm(FORM_VALUE, QStringLiteral("数值1"));
    QVERIFY(onSecond);
    QCOMPARE(onSecond->GetPage(), 1);
    QCOMPARE(tabs->PageIndex(onSecond->parentWidget()->parentWidget()), 1);

    FrmRTT *rtt = RttWindow(other.window());
    QVERIFY(rtt);
    QCOMPARE(rtt->GetPage(), 0);
    QVERIFY(rtt->IsDockVisible());
    QCOMPARE(rtt->GetActivePage(), 1);
    QCOMPARE(rtt->GetDynRttPages().size(), 2);
    QCOMPARE(rtt->GetDynRttPages().at(1), RttWindow(fixture.window())->GetDynRttPages().at(1));
    QCOMPARE(rtt->GetVarNames(), QStringList{QStringLiteral("g_pos")}); // the disabled slot is not configured
    QCOMPARE(rtt->TypeOverrides().value(QStringLiteral("g_pos")), int(DynRttPage::TYPE_REAL));
    QCOMPARE(rtt->GetDynSampleDiv(), 4);
    QCOMPARE(rtt->GetDynCrcMode(), 1);
    QVERIFY(rtt->GetGraphParam().subMode);
    QCOMPARE(rtt->GetGraphParam().xCount, 2048.0);

    ProjectData read;
    QVERIFY(CProjectReader::Read(FileBytes(second), GlobalParams(), read, &error));
    QCOMPARE(read.tabs.curPage, 1);
    QCOMPARE(read.tabs.pages.size(), 2);
    bool sawTrigger = false;
    for (const ProjectForm &form : read.forms) {
        if (form.type == FORM_TRIGGER) {
            sawTrigger = true;
            QCOMPARE(form.trigger.conds.size(), 1);
            QCOMPARE(form.trigger.conds.at(0).oper, int(CROSS_DOWN));
            QCOMPARE(form.trigger.num, 300);
        }
        if (form.type == FORM_CURVE) {
            QCOMPARE(form.curves.size(), 2);
            QCOMPARE(form.graph.xCount, 4321.0);
            QCOMPARE(form.filter.refValue, 3.5);
        }
    }
    QVERIFY(sawTrigger);
}

void TestProjectWindow::recorderSettingsSurvive()
{
    ProjectData project = TwoPages(QStringLiteral("录波页"));
    ProjectForm form = ShownForm(FORM_RECORDER, QStringLiteral("录波0"), 1);
    form.graph.xCount = 777;
    form.recorder.timeBase = 3;
    form.recorder.postNum = 45;
    TriggerCondition cond;
    cond.name = QStringLiteral("g_speed");
    cond.addr = 0x20000010;
    cond.oper = CROSS_UP;
    cond.thres = -1.25;
    form.recorder.conds << cond;
    RecorderChannel channel;
    channel.channel = 2;
    channel.name = QStringLiteral("g_pos");
    channel.addr = 0x20000020;
    channel.width = 4;
    channel.color = QStringLiteral("#aa00bb");
    form.recorder.channels << channel;
    project.forms << form;
    const QString path = m_dir.filePath(QStringLiteral("recorder.orvane"));
    QVERIFY(CProjectFile::Save(path, CProjectWriter::Write(project), nullptr));

    MainWindowFixture fixture;
    QString error;
    QVERIFY2(fixture->LoadProj(path, &error), qPrintable(error));
    if (auto *recorder = qobject_cast<FrmRecorder *>(fixture->FindForm(FORM_RECORDER, form.title))) {
        QCOMPARE(recorder->GetPage(), 1);
        RecorderParam param;
        recorder->GetRecorderParam(param);
        QCOMPARE(param.postNum, 45);
        QCOMPARE(param.conds.value(0).addr, 0x20000010u);
        QCOMPARE(recorder->GetGraphParam().xCount, 777.0);
    }
    const QString again = m_dir.filePath(QStringLiteral("recorder2.orvane"));
    QVERIFY2(fixture->SaveProj(again, &error), qPrintable(error));
    ProjectData read;
    QVERIFY(CProjectReader::Read(FileBytes(again), GlobalParams(), read, &error));
    const ProjectForm *saved = nullptr;
    for (const ProjectForm &each : read.forms) {
        if (each.type == FORM_RECORDER)
            saved = &each;
    }
    QVERIFY(saved);
    QCOMPARE(saved->title, form.title);
    QCOMPARE(saved->page, 1);
    QVERIFY(saved->visible);
    QCOMPARE(saved->graph.xCount, 777.0);
    QCOMPARE(saved->recorder.timeBase, 3);
    QCOMPARE(saved->recorder.postNum, 45);
    QCOMPARE(saved->recorder.conds.size(), 1);
    QCOMPARE(saved->recorder.conds.at(0).addr, 0x20000010u);
    QCOMPARE(saved->recorder.conds.at(0).oper, int(CROSS_UP));
    QCOMPARE(saved->recorder.conds.at(0).thres, -1.25);
    QCOMPARE(saved->recorder.channels.size(), 1);
    QCOMPARE(saved->recorder.channels.at(0).channel, 2);
    QCOMPARE(saved->recorder.channels.at(0).addr, 0x20000020u);
    QCOMPARE(saved->recorder.channels.at(0).width, 4u);
    QCOMPARE(saved->recorder.channels.at(0).color, QStringLiteral("#aa00bb"));
}

void TestProjectWindow::closedProjectKeepsOnePage()
{
    MainWindowFixture fixture;
    FillWindows(fixture.window());
    FrmRTT *rtt = RttWindow(fixture.window());
    QVERIFY(fixture->CloseProj());

    FrmTab *tabs = fixture->GetFrmTab();
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabText(0), QStringLiteral("标签页0"));
    QVERIFY(tabs->IsPageChecked(0));
    QVERIFY(fixture->GetViewForms().isEmpty());
    // The single windows stay, back on the main window and hidden.
    QCOMPARE(RttWindow(fixture.window()), rtt);
    QCOMPARE(rtt->GetPage(), -1);
    QVERIFY(!rtt->IsDockVisible());
    QCOMPARE(qobject_cast<CustomDockWidget *>(rtt->parentWidget())->parentWidget(),
             static_cast<QWidget *>(fixture.window()));

    // Saved with one page, loaded back with one page.
    const QString path = m_dir.filePath(QStringLiteral("closed.orvane"));
    QString error;
    QVERIFY2(fixture->SaveProj(path, &error), qPrintable(error));
    MainWindowFixture other;
    QVERIFY2(other->LoadProj(path, &error), qPrintable(error));
    QCOMPARE(other->GetFrmTab()->count(), 1);
    QVERIFY(other->GetFrmTab()->IsPageChecked(0));
}

void TestProjectWindow::projectWithoutPagesGetsOne()
{
    // A file of an older version: no tabs section, the RTT names as one flat list.
    const QString path = m_dir.filePath(QStringLiteral("nopages.orvane"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<orvane appVersion=\"1.0.0\"><forms>"
               "<form type=\"7\" title=\"旧的\" page=\"0\" floating=\"0\" visible=\"1\"/>"
               "<form type=\"5\" title=\"RTT数据\" page=\"0\" floating=\"0\" visible=\"1\">"
               "<dynrtt name=\"g_a\"/><dynrtt name=\"g_b\"/><dynrttdiv value=\"1\"/></form>"
               "</forms></orvane>");
    file.close();

    MainWindowFixture fixture;
    RttWindow(fixture.window())->SetDynRttOptions(6, 0);
    QString error;
    QVERIFY2(fixture->LoadProj(path, &error), qPrintable(error));
    FrmTab *tabs = fixture->GetFrmTab();
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->tabText(0), QStringLiteral("标签页0"));
    QVERIFY(tabs->IsPageChecked(0));
    QCOMPARE(fixture->FindForm(FORM_VALUE, QStringLiteral("旧的"))->GetPage(), 0);

    FrmRTT *rtt = RttWindow(fixture.window());
    QCOMPARE(rtt->GetDynRttPages().size(), 1);
    QCOMPARE(rtt->GetDynRttPages().at(0).title, QStringLiteral("rttPage1"));
    QCOMPARE(rtt->GetVarNames(), (QStringList{QStringLiteral("g_a"), QStringLiteral("g_b")}));
    QCOMPARE(rtt->GetDynSampleDiv(), 6); // a divider of 1 leaves the window's
}

void TestProjectWindow::reloadLeavesNoWindowOfThePreviousProject_data()
{
    QTest::addColumn<int>("page");
    // -1: on page 0 in the file, then moved to the main window as the closing of its page does.
    QTest::newRow("moved to the main window") << -1;
    QTest::newRow("page in view") << 0;
    QTest::newRow("page out of view") << 1;
}

void TestProjectWindow::reloadLeavesNoWindowOfThePreviousProject()
{
    QFETCH(int, page);
    ProjectData project = TwoPages();
    project.tabs.pages[0].checked = true;
    project.forms << ShownForm(FORM_VALUE, QStringLiteral("数值A"), qMax(page, 0))
                  << ShownForm(FORM_CURVE, QStringLiteral("曲线A"), qMax(page, 0));
    const QString path = m_dir.filePath(QStringLiteral("reload.orvane"));
    QVERIFY(CProjectFile::Save(path, CProjectWriter::Write(project), nullptr));

    MainWindowFixture fixture;
    fixture->show();
    QString error;
    QVERIFY2(fixture->LoadProj(path, &error), qPrintable(error));
    const QPointer<QWidget> oldView = fixture->FindForm(FORM_VALUE, QStringLiteral("数值A"));
    const QPointer<QWidget> oldPlot = fixture->FindForm(FORM_CURVE, QStringLiteral("曲线A"));
    QVERIFY(oldView && oldPlot);
    if (page < 0) {
        fixture->MoveFormToPage(fixture->FindForm(FORM_VALUE, QStringLiteral("数值A")), false, false, -1);
        fixture->MoveFormToPage(fixture->FindForm(FORM_CURVE, QStringLiteral("曲线A")), false, false, -1);
    }
    const QPointer<QWidget> oldDock = oldPlot->parentWidget();

    // The windows of the closed project are gone when the next one is built, not later.
    QVERIFY2(fixture->LoadProj(path, &error), qPrintable(error));
    QVERIFY(!oldView);
    QVERIFY(!oldPlot);
    QVERIFY(!oldDock);
    int plots = 0;
    for (const CustomDockWidget *dock : fixture->findChildren<CustomDockWidget *>())
        plots += dock->GetTitle() == QStringLiteral("曲线A");
    QCOMPARE(plots, 1);
    QCOMPARE(fixture->FindForm(FORM_CURVE, QStringLiteral("曲线A"))->GetPage(), qMax(page, 0));
}

void TestProjectWindow::everyLoadOfAFileLaysItOutAlike()
{
    // Thirty windows of four kinds, four at a time on each of four pages (eight on the page in
    // view), laid out by the window itself and saved; every load of that file into one shown
    // window places every window of the page in view, and places it alike.
    const QString path = m_dir.filePath(QStringLiteral("layout.orvane"));
    const QString failure = SaveFourKinds(path, 30, 4, 100);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    MainWindowFixture fixture;
    fixture->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window()));
    // The user opens the file a moment after the window came up.
    QTest::qWait(1000);
    // Each load's places, the page in view first, then each other page as the user turns to it.
    QList<QStringList> loads;
    for (int load = 0; load < 3; ++load) {
        QString error;
        QVERIFY2(fixture->LoadProj(path, &error), qPrintable(error));
        QStringList places;
        FrmTab *tabs = fixture->GetFrmTab();
        QCOMPARE(tabs->count(), 4);
        for (int page = 0; page < tabs->count(); ++page) {
            if (page > 0)
                tabs->setCurrentIndex(page);
            const QStringList inView = SettledPlacesInView(fixture.window());
            QCOMPARE(inView.size(), page < 3 ? 8 : 6);
            places << QStringLiteral("page %1:").arg(page) << inView;
        }
        const QString text = places.join(QLatin1Char('\n'));
        QVERIFY2(!text.contains(QStringLiteral("NOT PLACED")),
                 qPrintable(QStringLiteral("load %1:\n%2").arg(load + 1).arg(text)));
        loads << places;
    }
    for (int load = 1; load < loads.size(); ++load)
        QVERIFY2(loads.at(load) == loads.first(),
                 qPrintable(QStringLiteral("load 1:\n%1\nload %2:\n%3")
                                .arg(loads.first().join(QLatin1Char('\n')))
                                .arg(load + 1)
                                .arg(loads.at(load).join(QLatin1Char('\n')))));
}

void TestProjectWindow::aLoadedPageIsPaintedOnce()
{
    // Sixteen windows of four kinds on the page in view, with more rows than their tables show:
    // a load lays the page out, scroll bars, columns and the rows' sliders included, before it is
    // painted, so that every plot, tree and table on it is drawn once, in the first load and in
    // every load after it.
    const QString path = m_dir.filePath(QStringLiteral("painted.orvane"));
    const QString failure = SaveFourKinds(path, 16, 1, 40, QSize(1000, 700));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    MainWindowFixture fixture;
    fixture->resize(1000, 700);
    fixture->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window()));
    PlotPaints paints;
    qApp->installEventFilter(&paints);
    QStringList plots;
    QStringList views;
    for (int w = 0; w < 16; ++w)
        (w % 4 == 1 || w % 4 == 2 ? plots : views) << QStringLiteral("w%1").arg(w);
    for (int load = 1; load <= 3; ++load) {
        paints.counts.clear();
        paints.viewCounts.clear();
        QString error;
        QVERIFY2(fixture->LoadProj(path, &error), qPrintable(error));
        // Every plot painted, then nothing more once the window has settled.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(plots.begin(), plots.end(),
                                             [&](const QString &plot) { return paints.counts.value(plot) > 0; }),
                                 10000);
        QTest::qWait(300);
        for (const QString &plot : plots)
            QVERIFY2(paints.counts.value(plot) == 1,
                     qPrintable(QStringLiteral("load %1: %2 painted %3 times").arg(load).arg(plot).arg(paints.counts.value(plot))));
        for (const QString &view : views)
            QVERIFY2(paints.viewCounts.value(view) == 1,
                     qPrintable(QStringLiteral("load %1: the rows of %2 painted %3 times").arg(load).arg(view).arg(paints.viewCounts.value(view))));
    }
    qApp->removeEventFilter(&paints);
}

void TestProjectWindow::plotsAreRightWhenTheirPageIsShown()
{
    // Two pages of curve windows: the second is current in the file, the first is not.
    ProjectData project = TwoPages();
    project.tabs.pages[0].checked = true;
    project.tabs.pages[1].checked = true;
    project.tabs.curPage = 1;
    for (int w = 0; w < 6; ++w) {
        ProjectForm form = ShownForm(FORM_CURVE, QStringLiteral("曲线%1").arg(w), w % 2);
        for (int c = 0; c < 3; ++c) {
            CurveInfo curve;
            curve.name = QStringLiteral("g_%1_%2").arg(w).arg(c);
            curve.subPlot = c % 2;
            form.curves << curve;
        }
        project.forms << form;
    }
    MainWindowFixture fixture;
    const QString failure = OpenShown(fixture, project, m_dir.filePath(QStringLiteral("pages.orvane")));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    FrmTab *tabs = fixture->GetFrmTab();
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(fixture->GetPlotForms().size(), 6);

    // A plot is right when it is drawn for the size it has, with every curve in its legends.
    const auto plotsOf = [&](int page) {
        QList<FrmVarPlot *> plots;
        for (FrmVarPlot *plot : fixture->GetPlotForms())
            if (plot->GetPage() == page)
                plots << plot;
        return plots;
    };
    const auto drawnRight = [](FrmVarPlot *form) {
        VarPlotKit *plot = form->GetPlot();
        const int legendItems = plot->findChildren<QCPPlottableLegendItem *>().size();
        return plot->isVisible() && plot->width() > 0 && plot->plotLayout()->outerRect() == plot->rect()
            && plot->graphCount() == 3 && legendItems == 3;
    };
    for (FrmVarPlot *plot : plotsOf(1))
        QTRY_VERIFY2(drawnRight(plot), qPrintable(plot->windowTitle()));
    for (FrmVarPlot *plot : plotsOf(0))
        QVERIFY(!plot->isVisible());

    tabs->setCurrentIndex(0);
    for (FrmVarPlot *plot : plotsOf(0))
        QTRY_VERIFY2(drawnRight(plot), qPrintable(plot->windowTitle()));

    // And after the user resizes the window.
    fixture->resize(800, 500);
    for (FrmVarPlot *plot : plotsOf(0))
        QTRY_VERIFY2(drawnRight(plot), qPrintable(plot->windowTitle()));
    tabs->setCurrentIndex(1);
    for (FrmVarPlot *plot : plotsOf(1))
        QTRY_VERIFY2(drawnRight(plot), qPrintable(plot->windowTitle()));
}

void TestProjectWindow::windowsOutOfViewSaveWhatTheyLoaded_data()
{
    // The curves of a curve window as saved (name, sub-plot, colour, value axis side), how many
    // curves the plot makes of them, and whether the window can wait for its page to be shown.
    QTest::addColumn<CurveInfoList>("curves");
    QTest::addColumn<int>("made");
    QTest::addColumn<bool>("waits");
    const auto curve = [](const QString &name, int sub, const QString &color, int side) {
        CurveInfo info;
        info.name = name;
        info.subPlot = sub;
        info.color = color;
        info.yAxisSide = side;
        return info;
    };
    QTest::newRow("saved colours") << CurveInfoList{curve("g_a", 0, "#ff0000", 0), curve("g_b", 1, "#00ff00", 1),
                                                    curve("g_c", 1, "#0000ff", 0)}
                                   << 3 << true;
    QTest::newRow("colour names and alpha") << CurveInfoList{curve("g_a", 0, "red", 0), curve("g_b", 0, "#80112233", 0)}
                                            << 2 << true;
    QTest::newRow("repeated and empty names")
        << CurveInfoList{curve("g_a", 0, "#ff0000", 0), curve("", 0, "#00ff00", 0), curve("g_a", 1, "#0000ff", 1)} << 1
        << true;
    QTest::newRow("curve without a colour") << CurveInfoList{curve("g_a", 0, "#ff0000", 0), curve("g_b", 0, "", 0)} << 2
                                            << false;
}

void TestProjectWindow::windowsOutOfViewSaveWhatTheyLoaded()
{
    QFETCH(CurveInfoList, curves);
    QFETCH(int, made);
    QFETCH(bool, waits);

    // A curve window and a trigger window on the second page; the first page is in view.
    ProjectData project = TwoPages();
    project.tabs.curPage = 0;
    ProjectForm plotForm = ShownForm(FORM_CURVE, QStringLiteral("曲线0"), 1);
    plotForm.curves = curves;
    project.forms << plotForm;
    ProjectForm triggerForm = ShownForm(FORM_TRIGGER, QStringLiteral("触发0"), 1);
    triggerForm.trigger.num = 50;
    for (const QString &name : {QStringLiteral("g_a"), QStringLiteral("g_b"), QStringLiteral("g_c")}) {
        TriggerSampleVar sample;
        sample.name = name;
        triggerForm.trigger.vars << sample;
    }
    project.forms << triggerForm;
    // A parameter window whose rows the table takes as they are, and some it changes or refuses.
    ProjectForm writerForm = ShownForm(FORM_PARAMETER, QStringLiteral("参数0"), 1);
    writerForm.params = {{QStringLiteral("g_a"), QStringLiteral("速度"), -100, 100, 1, QStringLiteral("#ff0000")},
                         {QStringLiteral("g_b"), QString(), 2, 2, 0, QString()},
                         {QStringLiteral("g_a"), QString(), 0, 1, 0.1, QString()},
                         {QStringLiteral("g_c"), QString(), 0.1, 0.7, 1.0 / 3, QStringLiteral("#0000ff")}};
    // Widths the table takes (above 0) beside ones it leaves as they are.
    writerForm.columnWidths = QStringLiteral("180,,0,70,x,95,-4");
    project.forms << writerForm;
    // A value window with saved top-level rows, a repeated one and one the engine does not know.
    ProjectForm valueForm = ShownForm(FORM_VALUE, QStringLiteral("数值0"), 1);
    const auto valueRow = [](const QString &name, const QString &desc, const QString &interval, char subvar) {
        RttVarRow row;
        row.name = name;
        row.desc = desc;
        row.interval = interval;
        row.unit = QStringLiteral("mV");
        row.subvar = subvar;
        return row;
    };
    valueForm.rows = {valueRow(QStringLiteral("g_a"), QStringLiteral("甲"), QStringLiteral("20"), 0),
                      valueRow(QStringLiteral("g_b"), QString(), QStringLiteral("fast"), 0),
                      valueRow(QStringLiteral("g_a"), QStringLiteral("again"), QString(), 0),
                      valueRow(QStringLiteral("g_gone"), QStringLiteral("旧"), QStringLiteral("5"), 0),
                      valueRow(QStringLiteral("g_c.x"), QStringLiteral("成员"), QString(), 1)};
    valueForm.columnWidths = QStringLiteral("210,,0,90");
    // By number and, as older projects kept them, by header text; a name of no column is passed over.
    valueForm.hiddenColumns = QStringLiteral("2,6,量纲,nowhere");
    project.forms << valueForm;
    MainWindowFixture fixture;
    const QString failure = OpenShown(fixture, project, m_dir.filePath(QStringLiteral("outofview.orvane")));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QString error;
    auto *plot = qobject_cast<FrmVarPlot *>(fixture->FindForm(FORM_CURVE, QStringLiteral("曲线0")));
    auto *trigger = qobject_cast<FrmTrigger *>(fixture->FindForm(FORM_TRIGGER, QStringLiteral("触发0")));
    QVERIFY(plot && trigger);
    QVERIFY(!plot->isVisible() && !trigger->isVisible());
    const auto legendItems = [](QWidget *form) { return form->findChildren<QCPPlottableLegendItem *>().size(); };
    QCOMPARE(legendItems(plot) == 0, waits);
    QCOMPARE(legendItems(trigger), 0);
    FrmWriter *writer = fixture->FindWriterForm(QStringLiteral("参数0"));
    QVERIFY(writer);
    // The writer's table is made when its page is first shown.
    QVERIFY(!writer->findChild<TableVarWriter *>());
    const auto writerRows = [writer] { return writer->findChild<TableVarWriter *>()->Model()->rowCount(); };
    FrmVarView *view = fixture->FindViewForm(QStringLiteral("数值0"));
    QVERIFY(view);
    // So is the value window's tree.
    QVERIFY(!view->findChild<TreeVarView *>());
    const auto viewRows = [view] { return view->findChild<TreeVarView *>()->TopLevelCount(); };

    // Saved before the page was ever shown, and again once its windows are built.
    const QString unseen = m_dir.filePath(QStringLiteral("unseen.orvane"));
    QVERIFY2(fixture->SaveProj(unseen, &error), qPrintable(error));
    fixture->GetFrmTab()->setCurrentIndex(1);
    QTRY_COMPARE(legendItems(plot), made);
    QTRY_COMPARE(legendItems(trigger), 3);
    QCOMPARE(writerRows(), 3);
    QCOMPARE(viewRows(), 3);
    QCOMPARE(plot->GetPlot()->graphCount(), made);
    const QString seen = m_dir.filePath(QStringLiteral("seen.orvane"));
    QVERIFY2(fixture->SaveProj(seen, &error), qPrintable(error));
    QVERIFY2(FirstDifference(FormsOf(FileBytes(unseen)), FormsOf(FileBytes(seen))).isEmpty(),
             FirstDifference(FormsOf(FileBytes(unseen)), FormsOf(FileBytes(seen))).constData());
}

void TestProjectWindow::rowsBeyondTheViewSaveWhatTheyLoaded()
{
    // A value window and a parameter window with more rows than their views show, on the
    // second page: shown, they make the rows in view; the file saved then, and once every row
    // is made, is the file saved before.
    constexpr int kRows = 300;
    ProjectData project = TwoPages();
    project.tabs.curPage = 0;
    ProjectForm writerForm = ShownForm(FORM_PARAMETER, QStringLiteral("参数0"), 1);
    ProjectForm valueForm = ShownForm(FORM_VALUE, QStringLiteral("数值0"), 1);
    for (int row = 0; row < kRows; ++row) {
        const QString name = QStringLiteral("g_v%1").arg(row);
        writerForm.params.append({name, QString(), 0, 10, 1, row % 2 ? QStringLiteral("#ff0000") : QString()});
        RttVarRow value;
        value.name = name;
        value.desc = QStringLiteral("第%1").arg(row);
        value.interval = QString::number(10 + row);
        value.unit = QStringLiteral("mV");
        valueForm.rows.append(value);
    }
    project.forms << writerForm << valueForm;
    MainWindowFixture fixture;
    const QString failure = OpenShown(fixture, project, m_dir.filePath(QStringLiteral("beyond.orvane")));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QString error;
    const QString unseen = m_dir.filePath(QStringLiteral("beyond-unseen.orvane"));
    QVERIFY2(fixture->SaveProj(unseen, &error), qPrintable(error));
    const auto sameAsUnseen = [&unseen](const QString &path) {
        return FirstDifference(FormsOf(FileBytes(unseen)), FormsOf(FileBytes(path)));
    };

    fixture->GetFrmTab()->setCurrentIndex(1);
    FrmWriter *writer = fixture->FindWriterForm(QStringLiteral("参数0"));
    FrmVarView *view = fixture->FindViewForm(QStringLiteral("数值0"));
    QVERIFY(writer && view);
    QTRY_VERIFY(writer->isVisible() && view->isVisible());
    auto *table = writer->findChild<TableVarWriter *>();
    auto *tree = view->findChild<TreeVarView *>();
    QVERIFY(table && tree);
    QVERIFY2(table->Model()->rowCount() < kRows, qPrintable(QString::number(table->Model()->rowCount())));
    QVERIFY2(tree->TopLevelCount() < kRows, qPrintable(QString::number(tree->TopLevelCount())));
    const QString seen = m_dir.filePath(QStringLiteral("beyond-seen.orvane"));
    QVERIFY2(fixture->SaveProj(seen, &error), qPrintable(error));
    QVERIFY2(sameAsUnseen(seen).isEmpty(), sameAsUnseen(seen).constData());

    // Scrolled to the end, the views have every row, in the saved order.
    table->scrollToBottom();
    tree->scrollToBottom();
    QCOMPARE(table->Model()->rowCount(), kRows);
    QCOMPARE(tree->TopLevelCount(), kRows);
    QCOMPARE(table->GetItemText(kRows - 1, WRITER_COL_NAME), QStringLiteral("g_v%1").arg(kRows - 1));
    QCOMPARE(tree->Model()->item(kRows - 1, VIEW_COL_NAME)->text(), QStringLiteral("g_v%1").arg(kRows - 1));
    const QString made = m_dir.filePath(QStringLiteral("beyond-made.orvane"));
    QVERIFY2(fixture->SaveProj(made, &error), qPrintable(error));
    QVERIFY2(sameAsUnseen(made).isEmpty(), sameAsUnseen(made).constData());
}

void TestProjectWindow::badFileLeavesOpenProjectAlone()
{
    MainWindowFixture fixture;
    const QString good = WriteValueProject(m_dir.path() + QLatin1Char('/') + QStringLiteral("good.orvane"), QStringLiteral("好的"));
    QVERIFY(fixture->OpenProj(good));
    const QStringList before = Titles(fixture.window());
    QCOMPARE(before, QStringList{QStringLiteral("好的")});

    const QString bad = m_dir.filePath(QStringLiteral("bad.orvane"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<orvane><forms><form type=\"7\" title=\"坏\"></forms>");
    file.close();
    QString error;
    QVERIFY(!fixture->LoadProj(bad, &error));
    QVERIFY2(error.contains(QStringLiteral("line=1")), qPrintable(error));
    QVERIFY(!fixture->OpenProj(bad));
    QVERIFY(!fixture->LoadProj(m_dir.filePath(QStringLiteral("missing.orvane")), &error));
    QCOMPARE(fixture->GetProjPath(), good);
    QCOMPARE(Titles(fixture.window()), before);
    QCOMPARE(RecentList().value(0), good);
}

void TestProjectWindow::firstSaveAsksForAName()
{
    MainWindowFixture fixture;
    QVERIFY(fixture->NewProj());
    const QString chosen = m_dir.filePath(QStringLiteral("named"));
    fixture.prompter().AnswerFile(chosen);
    QVERIFY(fixture->SaveCurrentProj(true));
    QCOMPARE(fixture->GetProjPath(), chosen + QStringLiteral(".orvane"));
    QVERIFY(QFile::exists(chosen + QStringLiteral(".orvane")));
    QVERIFY(fixture->windowTitle().endsWith(chosen + QStringLiteral(".orvane")));
    QCOMPARE(RecentList().value(0), chosen + QStringLiteral(".orvane"));

    // Extensions: ".vytviewer" kept, ".ORVANE" is not ".orvane".
    fixture.prompter().AnswerFile(m_dir.filePath(QStringLiteral("old.vytviewer")));
    QCOMPARE(fixture->SaveProjAs(QString()), m_dir.filePath(QStringLiteral("old.vytviewer")));
    fixture.prompter().AnswerFile(m_dir.filePath(QStringLiteral("caps.ORVANE")));
    QCOMPARE(fixture->SaveProjAs(QString()), m_dir.filePath(QStringLiteral("caps.ORVANE.orvane")));
    fixture.prompter().AnswerCancel();
    QCOMPARE(fixture->SaveProjAs(QString()), QString());
}

void TestProjectWindow::failedSavesAreReportedAndChangeNothing()
{
    MainWindowFixture fixture;
    QVERIFY(fixture->NewProj());
    const QString title = fixture->windowTitle();
    const QStringList recent = RecentList();

    // A first save into a folder that cannot exist (its parent is a file).
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    fixture.prompter().AnswerFile(blocker + QStringLiteral("/p.orvane"));
    QVERIFY(!fixture->SaveCurrentProj(true));
    QCOMPARE(fixture->GetProjPath(), QString());
    QCOMPARE(fixture->windowTitle(), title);
    QCOMPARE(RecentList(), recent);
    QVERIFY2(fixture.prompter().Messages().join('\n').contains(QStringLiteral("配置保存失败-")),
             qPrintable(fixture.prompter().Messages().join('\n')));

    // A later save whose folder went away: reported as a failure, the old file stays.
    QTemporaryDir gone;
    const QString path = gone.filePath(QStringLiteral("p.orvane"));
    fixture.prompter().AnswerFile(path);
    QVERIFY(fixture->SaveCurrentProj(true));
    QVERIFY(gone.remove());
    const int shown = fixture.prompter().Messages().size();
    QVERIFY(!fixture->SaveCurrentProj(true));
    QCOMPARE(fixture.prompter().Messages().size(), shown + 1);
    QVERIFY(fixture.prompter().Messages().last().startsWith(QStringLiteral("配置保存失败-") + path));
    // The quiet save of the close reports nothing.
    QVERIFY(!fixture->SaveCurrentProj(false));
    QCOMPARE(fixture.prompter().Messages().size(), shown + 1);
}

void TestProjectWindow::recentList()
{
    MainWindowFixture fixture;
    QStringList paths;
    for (int i = 0; i < 11; ++i)
        paths << WriteValueProject(m_dir.path() + QLatin1Char('/') + QStringLiteral("recent%1.orvane").arg(i), QStringLiteral("v%1").arg(i));
    for (int i = 0; i < 3; ++i)
        QVERIFY(fixture->OpenProj(paths.at(i)));
    QCOMPARE(RecentList(), (QStringList{paths.at(2), paths.at(1), paths.at(0)}));
    QVERIFY(fixture->OpenProj(paths.at(0)));
    QCOMPARE(RecentList(), (QStringList{paths.at(0), paths.at(2), paths.at(1)}));
    for (int i = 3; i < 11; ++i)
        QVERIFY(fixture->OpenProj(paths.at(i)));
    const QStringList list = RecentList();
    QCOMPARE(list.size(), 10);
    QCOMPARE(list.first(), paths.at(10));
    QVERIFY(!list.contains(paths.at(1))); // the oldest went
    const QList<QAction *> actions = fixture->RecentFileActions();
    QCOMPARE(actions.size(), 10);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("&1 ") + paths.at(10));
    QVERIFY(actions.at(9)->isVisible());

    // An entry opens its project and moves to the front.
    actions.at(4)->trigger();
    QCOMPARE(fixture->GetProjPath(), list.at(4));
    QCOMPARE(RecentList().first(), list.at(4));

    // An empty list hides every entry.
    CPubActions settings(false);
    settings.WriteStringList(QStringLiteral("RECENT"), QStringLiteral("PROJECTS"), QStringList(), GetIniFile());
    fixture->updateRecentFileActions();
    for (QAction *action : actions)
        QVERIFY(!action->isVisible());
}

void TestProjectWindow::recentEntryThatFailsIsOfferedForRemoval()
{
    MainWindowFixture fixture;
    const QString good = WriteValueProject(m_dir.path() + QLatin1Char('/') + QStringLiteral("stays.orvane"), QStringLiteral("s"));
    const QString lost = WriteValueProject(m_dir.path() + QLatin1Char('/') + QStringLiteral("lost.orvane"), QStringLiteral("l"));
    QVERIFY(fixture->OpenProj(lost));
    QVERIFY(fixture->OpenProj(good));
    QVERIFY(QFile::remove(lost));

    // The question names the project and why it did not load.
    fixture.prompter().AnswerButton(QMessageBox::No);
    fixture->RecentFileActions().at(1)->trigger();
    QCOMPARE(fixture.prompter().Messages().size(), 1);
    const QString question = fixture.prompter().Messages().last();
    QVERIFY2(question.startsWith(QStringLiteral("配置加载失败，是否从最近工程中删除?")) && question.contains(lost)
                 && question.contains(QStringLiteral("文件不存在")),
             qPrintable(question));
    QCOMPARE(RecentList(), (QStringList{good, lost}));

    fixture.prompter().AnswerButton(QMessageBox::Yes);
    fixture->RecentFileActions().at(1)->trigger();
    QCOMPARE(RecentList(), QStringList{good});
    QVERIFY(!fixture->RecentFileActions().at(1)->isVisible());
    QCOMPARE(fixture->GetProjPath(), good); // the failed load changed nothing
}

void TestProjectWindow::secondInstanceMessages()
{
    MainWindowFixture fixture;
    const QString path = WriteValueProject(m_dir.path() + QLatin1Char('/') + QStringLiteral("handed over.orvane"), QStringLiteral("h"));
    fixture->receiveMessage(0, "path=\"" + path.toUtf8() + '"');
    QCOMPARE(fixture->GetProjPath(), path);
    QCOMPARE(Titles(fixture.window()), QStringList{QStringLiteral("h")});

    // A path holding "=" (and what HTML would take for markup) is opened whole, and the tip
    // shows the message as it came.
    const QString marked = WriteValueProject(m_dir.path() + QStringLiteral("/a=b & <c>.orvane"), QStringLiteral("m"));
    const QByteArray message = "path=\"" + marked.toUtf8() + '"';
    fixture->receiveMessage(0, message);
    QCOMPARE(fixture->GetProjPath(), marked);
    QCOMPARE(Titles(fixture.window()), QStringList{QStringLiteral("m")});
    QVERIFY(TrayMessageDlg::Current());
    QCOMPARE(ShownText(TrayMessageDlg::Current()->Text()), QString::fromUtf8(message));
    QVERIFY(fixture->OpenProj(path));

    // The same path again does not reload (a reload would rebuild the windows).
    FrmVarView *view = fixture->GetViewForms().first();
    fixture->receiveMessage(0, "path=" + path.toUtf8());
    QCOMPARE(fixture->GetViewForms().first(), view);
    // No "=": only the tip.
    fixture->receiveMessage(0, "nothing here");
    QCOMPARE(fixture->GetProjPath(), path);
    // "start=1" with a project and no target: a connect is tried (there is no target, so it
    // stays disconnected) and the window comes up.
    fixture->receiveMessage(0, "start=1");
    QVERIFY(!fixture->IsConnected());
    QVERIFY(fixture->isVisible());
}

void TestProjectWindow::englishProjectOpensInChinese()
{
    MainWindowFixture fixture;
    fixture->LoadLanguage(1);
    QCOMPARE(LimitStateText(CROSS_UP), QStringLiteral("Rising crossing"));
    FillWindows(fixture.window());
    auto *view = fixture->GetViewForms().first();
    view->SetHiddenColumns(QStringLiteral("2,4"));
    const QString hidden = view->GetHiddenColumns();
    const QString path = m_dir.filePath(QStringLiteral("english.orvane"));
    QString error;
    QVERIFY(fixture->SaveProj(path, &error));
    QVERIFY(FileBytes(path).contains("oper=\"Falling crossing\""));

    fixture->LoadLanguage(0);
    QCOMPARE(LimitStateText(CROSS_UP), QStringLiteral("正向越限"));
    QVERIFY2(fixture->LoadProj(path, &error), qPrintable(error));
    auto *trigger = qobject_cast<FrmTrigger *>(fixture->FindForm(FORM_TRIGGER, QStringLiteral("触发0")));
    QVERIFY(trigger);
    QCOMPARE(trigger->TriggerSettings().conds.value(0).oper, int(CROSS_DOWN));
    QCOMPARE(fixture->GetViewForms().first()->GetHiddenColumns(), hidden);
}

void TestProjectWindow::loadedProjectDoesNotStartConsoleSyncByItself()
{
    MainWindowFixture fixture;
    QTemporaryDir elsewhere;
    ProjectData project;
    ProjectForm console;
    console.type = FORM_RTT_TERMINAL;
    console.title = QStringLiteral("RTT命令行");
    console.console.sync2File = true;
    console.console.syncFilePath = elsewhere.filePath(QStringLiteral("mirror.txt"));
    project.forms << console;
    const QString path = m_dir.filePath(QStringLiteral("sync.orvane"));
    QVERIFY(CProjectFile::Save(path, CProjectWriter::Write(project), nullptr));

    fixture.prompter().AnswerButton(QMessageBox::No);
    QVERIFY(fixture->LoadProj(path));
    QCOMPARE(fixture.prompter().Pending(), 0); // the user was asked
    ConsoleParam param;
    fixture->GetFrmCmd()->GetConsoleParam(param);
    QVERIFY(!param.sync2File);
    QVERIFY(!QFile::exists(console.console.syncFilePath));
}

void TestProjectWindow::consoleEncodingInAnySpelling()
{
    MainWindowFixture fixture;
    FrmCmd *console = fixture->GetFrmCmd();
    const QString title = console->windowTitle();
    const auto saveConsole = [this](const QString &name, const QString &encode) {
        ProjectData project;
        ProjectForm form;
        form.type = FORM_RTT_TERMINAL;
        form.title = QStringLiteral("RTT Terminal"); // saved while the program spoke English
        form.console.encode = encode;
        project.forms << form;
        const QString path = m_dir.filePath(name);
        return CProjectFile::Save(path, CProjectWriter::Write(project), nullptr) ? path : QString();
    };

    QString error;
    QVERIFY2(fixture->LoadProj(saveConsole(QStringLiteral("utf-8.orvane"), QStringLiteral("UTF-8")), &error),
             qPrintable(error));
    ConsoleParam param;
    console->GetConsoleParam(param);
    QCOMPARE(param.encode, QStringLiteral("UTF8"));
    // The console is one of the single windows: its title is its own in every language.
    QCOMPARE(console->windowTitle(), title);
    const QString saved = m_dir.filePath(QStringLiteral("resaved.orvane"));
    QVERIFY(fixture->SaveProj(saved, &error));
    const QByteArray text = FileBytes(saved);
    QVERIFY(text.contains("title=\"" + title.toUtf8() + "\""));
    QVERIFY(text.contains(" encode=\"UTF8\""));

    // An unknown encoding is the default, not the one the console had, and the log says so.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("attribute encode \"Big5\" is no known encoding, GBK kept")));
    QVERIFY(fixture->LoadProj(saveConsole(QStringLiteral("big5.orvane"), QStringLiteral("Big5")), &error));
    console->GetConsoleParam(param);
    QCOMPARE(param.encode, QStringLiteral("GBK"));
}

void TestProjectWindow::fileAssociationFiles()
{
    QTemporaryDir data;
    const QString program = QStringLiteral("/opt/my tools/orvane$1 \"x\"");
    QString error;
    QCOMPARE(CFileAssociation::Install(data.path(), data.path(), program, false, &error), CFileAssociation::Written);
    const QString desktopPath = data.filePath(QStringLiteral("applications/orvane.desktop"));
    const QString mimePath = data.filePath(QStringLiteral("mime/packages/orvane.xml"));
    const QByteArray desktop = FileBytes(desktopPath);
    QVERIFY(desktop.startsWith("[Desktop Entry]\n"));
    QVERIFY(desktop.contains("\nExec=\"/opt/my tools/orvane\\\\$1 \\\\\"x\\\\\"\" %f\n"));
    QVERIFY(desktop.contains("\nMimeType=application/x-orvane-project;\n"));
    QVERIFY(FileBytes(mimePath).contains("<glob pattern=\"*.orvane\"/>"));
    const QDateTime written = QFileInfo(desktopPath).lastModified();

    // The same association again writes nothing.
    QCOMPARE(CFileAssociation::Install(data.path(), data.path(), program, false, &error), CFileAssociation::Unchanged);
    QCOMPARE(QFileInfo(desktopPath).lastModified(), written);
    QCOMPARE(CFileAssociation::Install(data.path(), data.path(), QStringLiteral("/usr/bin/orvane"), false, &error),
             CFileAssociation::Written);

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        QProcess check;
        check.start(validator, {desktopPath});
        QVERIFY(check.waitForFinished(30000));
        QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
    }
    const QString mimeDb = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (!mimeDb.isEmpty()) {
        QProcess update;
        update.start(mimeDb, {data.filePath(QStringLiteral("mime"))});
        QVERIFY(update.waitForFinished(60000));
        QCOMPARE(update.exitCode(), 0);
        QVERIFY(FileBytes(data.filePath(QStringLiteral("mime/globs2"))).contains("application/x-orvane-project:*.orvane"));
    }

    // A data folder that cannot be created is a failure, not a crash.
    QCOMPARE(CFileAssociation::Install(desktopPath, desktopPath, program, false, &error), CFileAssociation::Failed);
    QVERIFY(!error.isEmpty());
}

void TestProjectWindow::restoredGeometryStaysOnScreen()
{
    // A layout saved on a larger screen, a window taller and wider than this one.
    QMainWindow elsewhere;
    elsewhere.setGeometry(QRect(60, 40, 1444, 1236));
    ProjectData project;
    project.geometry = elsewhere.saveGeometry();
    const QString path = m_dir.filePath(QStringLiteral("large screen.orvane"));
    QVERIFY(CProjectFile::Save(path, CProjectWriter::Write(project), nullptr));

    MainWindowFixture fixture;
    fixture->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window()));
    QVERIFY(fixture->OpenProj(path));
    const QRect area = fixture->screen()->availableGeometry();
    QVERIFY2(area.width() < 1444 && area.height() < 1236, "the screen is not smaller than the saved window");
    QVERIFY2(area.contains(fixture->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(fixture->frameGeometry().x())
                            .arg(fixture->frameGeometry().y())
                            .arg(fixture->frameGeometry().width())
                            .arg(fixture->frameGeometry().height())));
}

QTEST_MAIN(TestProjectWindow)
#include "tst_projectwindow.moc"
