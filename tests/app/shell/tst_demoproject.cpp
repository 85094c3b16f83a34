// The demo project as scripts/run.sh makes and opens it (resources/demo/make_project.py), in the
// real main window against the simulated target program: the curve window gets at least 40% of
// the window's height and the value window and console stay usable at the common screen sizes,
// in Chinese and in English (also with a layout saved in English); every window the demo shows receives values; a window the TCP link cannot feed is not shown,
// and opened by hand it says why it stays empty; the register-variable tab lists the demo chip's
// registers, which read live, and says why when a chip has no register list.
#include "demoproject.h"
#include "fftanalysisdlg.h"
#include "formtype.h"
#include "frmcmd.h"
#include "frmnavigator.h"
#include "frmrecorder.h"
#include "frmrtt.h"
#include "frmsvd.h"
#include "frmtrigger.h"
#include "frmvarplot.h"
#include "frmvarreg.h"
#include "frmvarview.h"
#include "graphparam.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "periphview.h"
#include "simtargetrunner.h"
#include "tiprecorder.h"
#include "traymessagedlg.h"
#include "treevarreg.h"
#include "treevarview.h"
#include "vardef.h"
#include "varplotkit.h"
#include "varviewcolumn.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cmath>

#include <memory>

namespace {

constexpr int kWaitMs = 15000;
const QString kValueTitle = QStringLiteral("数值0");
const QString kCurveTitle = QStringLiteral("曲线0");

// Whether the cell lies inside the view's viewport, whole.
bool CellSeen(QAbstractItemView *view, const QModelIndex &index)
{
    const QRect cell = view->visualRect(index);
    return cell.isValid() && view->viewport()->rect().contains(cell);
}

// The bytes by which a saved dock layout names a dock.
QByteArray LayoutName(const QString &name)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << name;
    return bytes;
}

// The places of the demo's three docks in the main window.
QList<QRect> DemoDockPlaces(MainWindow *window)
{
    QList<QRect> places;
    for (MyWidget *form : {window->FindForm(FORM_VALUE, kValueTitle), window->FindForm(FORM_CURVE, kCurveTitle),
                           static_cast<MyWidget *>(window->GetFrmCmd())}) {
        QWidget *dock = DemoDockOf(form);
        places << (dock && dock->isVisible() ? QRect(dock->mapTo(window, QPoint()), dock->size()) : QRect());
    }
    return places;
}

// Every cell text of a tree, row by row.
QStringList TreeTexts(QTreeWidget *tree)
{
    QStringList texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        for (int column = 0; column < tree->columnCount(); ++column)
            texts << (*it)->text(column);
    }
    return texts;
}

} // namespace

class tst_DemoProject : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowsGetTheirRoom_data();
    void windowsGetTheirRoom();
    void layoutSavedUnderEnglishTitlesHolds();
    void newWindowOpensUsable_data();
    void newWindowOpensUsable();
    void newWindowsInARowStayUsable();
    void everyShownWindowReceivesValues();
    void demoStartShowsNoTip();
    void fftOfTheDemoSineIsInHertz_data();
    void fftOfTheDemoSineIsInHertz();
    void legendEntrysMenuActsOnItsCurve();
    void aCurveAddedToTheDemoStandsApart();
    void consoleLinesReadInTheDarkBlueTheme();
    void rttWindowOpenedOverTcpSaysWhyItIsEmpty();
    void registerTabListsRegistersThatReadLive();
    void registerTabSaysWhyAChipHasNoList_data();
    void registerTabSaysWhyAChipHasNoList();

private:
    MainWindow *window() const { return m_fixture->window(); }
    // The main window at that size, shown, with the demo project open.
    void OpenDemo(const QSize &size);
    // A main window that starts in the language chosen before the start (0 Chinese, 1 English).
    void StartInLanguage(int language);

    CSimTargetRunner m_target;
    // A folder named as a user might name a demo's: the README's pictures show it.
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/orvane-demo-XXXXXX")};
    QString m_project;
    QString m_svdFolder;
    std::unique_ptr<MainWindowFixture> m_fixture;
    QPalette m_palette;
};

void tst_DemoProject::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    m_palette = QApplication::palette();
    TrayMessageDlg::SetDuration(60000);
    QString error;
    QVERIFY2(m_target.Start({QStringLiteral("--listen"), QStringLiteral("0")}, error), qPrintable(error));
    QVERIFY(m_dir.isValid());
    m_project = m_dir.filePath(QStringLiteral("demo-sim.orvane"));
    // The description folder the demo set-up fills, as scripts/run.sh fills the one beside the
    // program.
    m_svdFolder = m_dir.filePath(QStringLiteral("norvex_svd"));
    PeriphView::SetSvdFolder(m_svdFolder);
    QVERIFY2(MakeDemoProject({QStringLiteral("--target"), QStringLiteral("sim"),
                QStringLiteral("--model"), QStringLiteral(SIMDEMO_ELF), QStringLiteral("--port"),
                QString::number(m_target.Port()), QStringLiteral("--out"), m_project,
                QStringLiteral("--svd-folder"), m_svdFolder}, error), qPrintable(error));
}

void tst_DemoProject::init()
{
    m_fixture = std::make_unique<MainWindowFixture>();
}

void tst_DemoProject::cleanup()
{
    if (m_fixture && window()->IsConnected())
        window()->DoDisConnect();
    m_fixture.reset();
    // A theme stays the application's when its window is gone.
    qApp->setStyleSheet(QString());
    QApplication::setPalette(m_palette);
}

void tst_DemoProject::StartInLanguage(int language)
{
    m_fixture.reset();
    m_fixture = std::make_unique<MainWindowFixture>(false, QVariantMap{{QStringLiteral("UI/LANGUAGE"), language}});
}

void tst_DemoProject::OpenDemo(const QSize &size)
{
    window()->resize(size);
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QString error;
    QVERIFY2(window()->LoadProj(m_project, &error), qPrintable(error));
    QTRY_COMPARE(window()->size(), size);
}

void tst_DemoProject::windowsGetTheirRoom_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("language");
    const QList<QSize> sizes{QSize(1280, 720), QSize(1366, 768), QSize(1600, 1000),
                             QSize(1920, 1080), QSize(2560, 1440), QSize(3840, 2160)};
    for (const QSize &size : sizes) {
        for (int language : {0, 1}) {
            const QString name = QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height())
                                     .arg(language ? QStringLiteral("English") : QStringLiteral("Chinese"));
            QTest::newRow(qPrintable(name)) << size << language;
        }
    }
}

void tst_DemoProject::windowsGetTheirRoom()
{
    QFETCH(QSize, size);
    QFETCH(int, language);
    StartInLanguage(language);
    OpenDemo(size);

    auto *plot = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, kCurveTitle));
    auto *view = qobject_cast<FrmVarView *>(window()->FindForm(FORM_VALUE, kValueTitle));
    FrmCmd *console = window()->GetFrmCmd();
    QVERIFY(plot && view && console);
    QVERIFY(DemoShown(plot) && DemoShown(view) && DemoShown(console));

    const int tall = size.height() * 2 / 5;
    QTRY_VERIFY2(DemoDockOf(plot)->height() >= tall && plot->GetPlot()->height() >= 200,
                 qPrintable(QStringLiteral("curve window %1 px, its plot %2 px, of %3")
                                .arg(DemoDockOf(plot)->height()).arg(plot->GetPlot()->height()).arg(size.height())));

    // Every row of the value window with its description and value in sight.
    QStandardItemModel *model = view->Tree()->Model();
    QVERIFY(model->rowCount() >= 4);
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column : {int(VIEW_COL_DESC), int(VIEW_COL_VALUE)})
            QVERIFY2(CellSeen(view->Tree(), model->index(row, column)),
                     qPrintable(QStringLiteral("row %1 column %2 of the value window (%3 x %4) is out of sight")
                                    .arg(row).arg(column).arg(view->width()).arg(view->height())));
    }
    // The console: lines of output and a line to type into.
    auto *output = console->findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
    auto *input = console->findChild<QTextEdit *>(QStringLiteral("editSend"));
    QVERIFY(output && input);
    const int line = output->fontMetrics().lineSpacing();
    QVERIFY2(output->viewport()->height() >= 5 * line && output->viewport()->width() >= 40 * output->fontMetrics().averageCharWidth(),
             qPrintable(QStringLiteral("console output %1 x %2").arg(output->viewport()->width()).arg(output->viewport()->height())));
    QVERIFY2(input->isVisible() && input->viewport()->height() >= line,
             qPrintable(QStringLiteral("console input %1 px high").arg(input->viewport()->height())));
}

// A project saved in English before the console's dock kept its untranslated name: its layout
// names the console by its English title, and opened in English the console is where it was.
void tst_DemoProject::layoutSavedUnderEnglishTitlesHolds()
{
    const QSize size(1366, 768);
    StartInLanguage(1);
    OpenDemo(size);
    const QList<QRect> expected = DemoDockPlaces(window());
    QVERIFY(!expected.contains(QRect()));

    QFile file(m_project);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    const QRegularExpression state(QStringLiteral("state=\"([A-Za-z0-9+/=]+)\""));
    QRegularExpressionMatch match = state.match(text);
    QVERIFY(match.hasMatch());
    QByteArray layout = QByteArray::fromBase64(match.captured(1).toLatin1());
    QVERIFY(layout.contains(LayoutName(QStringLiteral("RTT命令行"))));
    layout.replace(LayoutName(QStringLiteral("RTT命令行")), LayoutName(QStringLiteral("RTT console")));
    text.replace(match.capturedStart(1), match.capturedLength(1), QString::fromLatin1(layout.toBase64()));
    const QString saved = m_dir.filePath(QStringLiteral("saved-in-english.orvane"));
    QFile copy(saved);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(text.toUtf8());
    copy.close();

    StartInLanguage(1);
    window()->resize(size);
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QString error;
    QVERIFY2(window()->LoadProj(saved, &error), qPrintable(error));
    QTRY_COMPARE(DemoDockPlaces(window()), expected);
}

void tst_DemoProject::newWindowOpensUsable_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("opened"); // the new-window action, or "navigator" for the RTT data window
    for (const QSize &size : {QSize(1366, 768), QSize(1920, 1080)}) {
        for (int language : {0, 1}) {
            for (const QString &opened : {QStringLiteral("actionnewplot"), QStringLiteral("actiontrigger"),
                                          QStringLiteral("actionRecorder"), QStringLiteral("navigator")}) {
                const QString name = QStringLiteral("%1x%2 %3 %4").arg(size.width()).arg(size.height())
                                         .arg(language ? QStringLiteral("English") : QStringLiteral("Chinese"), opened);
                QTest::newRow(qPrintable(name)) << size << language << opened;
            }
        }
    }
}

// A window added to the demo's page (数据查看 → 新建窗口, or the navigator's RTT data row)
// opens with a plot a user can read, beside the windows already there.
void tst_DemoProject::newWindowOpensUsable()
{
    QFETCH(QSize, size);
    QFETCH(int, language);
    QFETCH(QString, opened);
    StartInLanguage(language);
    OpenDemo(size);

    QWidget *plot = nullptr;
    if (opened == QLatin1String("navigator")) {
        emit window()->GetNavigator()->showWindow(FORM_RTT_DATA, QString());
        auto *rtt = qobject_cast<FrmRTT *>(window()->FindForm(FORM_RTT_DATA, QString()));
        QVERIFY(rtt);
        plot = rtt->GetPlot();
    } else {
        const QString title = QStringLiteral("new-") + opened;
        m_fixture->prompter().AnswerText(title);
        auto *action = window()->findChild<QAction *>(opened);
        QVERIFY(action);
        action->trigger();
        QCOMPARE(m_fixture->prompter().Pending(), 0);
        if (auto *curve = window()->FindPlotForm(title))
            plot = curve->GetPlot();
        else if (auto *trigger = window()->FindTriggerForm(title))
            plot = trigger->GetPlot();
        else if (auto *recorder = window()->FindRecorderForm(title))
            plot = recorder->GetPlot();
    }
    QVERIFY(plot);
    QTRY_VERIFY(plot->isVisible());
    const auto report = [plot] {
        return QStringLiteral("plot %1 x %2").arg(plot->width()).arg(plot->height());
    };
    QTRY_VERIFY2(plot->height() >= 200 && plot->width() >= 300, qPrintable(report()));
    // Whole on the screen: inside the main window, or, floating, inside the area it shows in.
    const QRect shown(plot->mapToGlobal(QPoint()), plot->size());
    const QRect room = plot->window() == window() ? QRect(window()->mapToGlobal(QPoint()), window()->size())
                                                  : window()->frameGeometry();
    QVERIFY2(room.contains(shown), qPrintable(report()));
}

// Curve after curve on a laptop screen: when no dock has room to share any more, the new one
// opens over the main window, and every curve window stays readable.
void tst_DemoProject::newWindowsInARowStayUsable()
{
    OpenDemo(QSize(1366, 768));
    QStringList titles;
    for (int i = 0; i < 3; ++i) {
        titles << QStringLiteral("row%1").arg(i);
        m_fixture->prompter().AnswerText(titles.last());
        window()->findChild<QAction *>(QStringLiteral("actionnewplot"))->trigger();
        QCOMPARE(m_fixture->prompter().Pending(), 0);
    }
    titles << kCurveTitle;
    bool floating = false;
    for (const QString &title : qAsConst(titles)) {
        FrmVarPlot *curve = window()->FindPlotForm(title);
        QVERIFY(curve);
        QWidget *plot = curve->GetPlot();
        QTRY_VERIFY2(plot->isVisible() && plot->height() >= 200 && plot->width() >= 300,
                     qPrintable(QStringLiteral("%1: plot %2 x %3").arg(title).arg(plot->width()).arg(plot->height())));
        floating = floating || DemoDockOf(curve)->isFloating();
    }
    QVERIFY(floating);
}

void tst_DemoProject::everyShownWindowReceivesValues()
{
    OpenDemo(QSize(1600, 1000));
    QVERIFY(window()->DoConnect());

    // Over the TCP link there is no RTT: neither the RTT data window nor a recorder is shown.
    QVERIFY(!DemoShown(window()->FindForm(FORM_RTT_DATA, QString())));
    const QList<FrmRecorder *> recorders = window()->findChildren<FrmRecorder *>();
    for (FrmRecorder *recorder : recorders)
        QVERIFY2(!DemoShown(recorder), qPrintable(recorder->windowTitle()));

    auto *view = qobject_cast<FrmVarView *>(window()->FindForm(FORM_VALUE, kValueTitle));
    QVERIFY(view);
    QStandardItemModel *model = view->Tree()->Model();
    for (int row = 0; row < model->rowCount(); ++row) {
        // A structure's row holds its members' values, not one of its own.
        if (model->item(row, 0)->hasChildren())
            continue;
        const QString name = model->item(row, VIEW_COL_NAME)->text();
        QTRY_VERIFY2_WITH_TIMEOUT(!model->item(row, VIEW_COL_VALUE)->text().isEmpty(), qPrintable(name), kWaitMs);
    }
    auto *plot = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, kCurveTitle));
    QVERIFY(plot);
    for (const QString &curve : {QStringLiteral("g_sine"), QStringLiteral("g_counter")}) {
        QVERIFY2(plot->GetPlot()->FindGraph(curve), qPrintable(curve));
        QTRY_VERIFY2_WITH_TIMEOUT(plot->GetPlot()->FindGraph(curve)->PointCount() > 10, qPrintable(curve), kWaitMs);
    }

    // The console answers with the target's value.
    FrmCmd *console = window()->GetFrmCmd();
    auto *output = console->findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
    for (const QString &line : {QStringLiteral("read-var g_counter g_sine"), QStringLiteral("write-var g_setpoint=1500"),
                                QStringLiteral("read-var g_setpoint")}) {
        QString message;
        QVERIFY2(console->ExecuteLine(line, message), qPrintable(message));
    }
    QTRY_VERIFY2_WITH_TIMEOUT(output->toPlainText().contains(QStringLiteral("g_counter"))
                                  && output->toPlainText().contains(QStringLiteral("1500")),
                              qPrintable(output->toPlainText()), kWaitMs);

    if (DemoPicturesWanted()) {
        // A few periods of the sine on the curve.
        QTRY_VERIFY_WITH_TIMEOUT(plot->GetPlot()->FindGraph(QStringLiteral("g_sine"))->PointCount() > 400, kWaitMs);
        SaveDemoPicture(window(), QStringLiteral("main-window"));
        view->Tree()->expandAll();
        view->Tree()->doItemsLayout();
        SaveDemoPicture(DemoDockOf(view), QStringLiteral("watch-tree"));
    }
}

// The demo as scripts/run.sh starts it, the project opened and connected at once: no tip
// pops up, least of all for the RTT data window, which is not shown; the motor panel opened
// later over the same link brings none either. The RTT data window says in itself why it stays
// empty (rttWindowOpenedOverTcpSaysWhyItIsEmpty).
void tst_DemoProject::demoStartShowsNoTip()
{
    TipRecorder tips;
    window()->resize(1600, 1000);
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QString error;
    QVERIFY2(window()->LoadProj(m_project, &error), qPrintable(error));
    QVERIFY(window()->DoConnect());
    auto *plot = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, kCurveTitle));
    QVERIFY(plot);
    CPlotGraph *sine = plot->GetPlot()->FindGraph(QStringLiteral("g_sine"));
    QVERIFY(sine);
    // Reads of more than a second: the motor panel's show notice is one of its own, not folded
    // into the start's.
    QTRY_VERIFY_WITH_TIMEOUT(sine->PointCount() > 150, kWaitMs);
    QVERIFY(!DemoShown(window()->FindForm(FORM_RTT_DATA, QString())));

    emit window()->GetNavigator()->showWindow(FORM_MOTOR, QString());
    MyWidget *motor = window()->FindForm(FORM_MOTOR, QString());
    QVERIFY(motor);
    QTRY_VERIFY(DemoShown(motor));
    // The notice is a posted event: handled on the next turns of the event loop.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
    QVERIFY(window()->IsConnected());
    QVERIFY2(tips.Tips().isEmpty(), qPrintable(tips.Tips().join(QLatin1Char('\n'))));
}

void tst_DemoProject::fftOfTheDemoSineIsInHertz_data()
{
    QTest::addColumn<int>("xTag");
    QTest::addColumn<QString>("rateSays");
    QTest::newRow("time X, as the demo has it") << int(XTagTime) << QStringLiteral("自动估算");
    QTest::newRow("sample index X") << int(XTagSample) << QStringLiteral("按读取间隔10 ms");
}

// The simulated target's sine has a period of 2 s; read every 10 ms, its spectrum peaks at
// 0.5 Hz whether the curve's X is time or the sample index, and the dialog says where its rate
// came from. With X the time of each read the rate is measured from the reads (at most the
// 100 Hz asked for); with the sample index it is the read interval's, not measured.
void tst_DemoProject::fftOfTheDemoSineIsInHertz()
{
    QFETCH(int, xTag);
    QFETCH(QString, rateSays);
    OpenDemo(QSize(1600, 1000));
    auto *plot = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, kCurveTitle));
    QVERIFY(plot);
    QCOMPARE(plot->GetGraphParam().xTag, int(XTagTime));
    GraphParam param = plot->GetGraphParam();
    param.xTag = xTag;
    plot->SetGraphParam(param);
    QVERIFY(window()->DoConnect());
    CPlotGraph *sine = plot->GetPlot()->FindGraph(QStringLiteral("g_sine"));
    QVERIFY(sine);
    // Three periods and more.
    QTRY_VERIFY_WITH_TIMEOUT(sine->PointCount() > 700, kWaitMs);

    FftResult result;
    QString info;
    m_fixture->prompter().AnswerDialog([&](QDialog *dialog) {
        if (auto *fft = qobject_cast<FftAnalysisDlg *>(dialog)) {
            result = fft->Result();
            info = fft->InfoLabel()->text();
        }
        return int(QDialog::Rejected);
    });
    plot->GetPlot()->OpenFft(sine);
    QCOMPARE(m_fixture->prompter().Pending(), 0);
    const bool measured = xTag == XTagTime;
    QVERIFY2(measured ? result.sampleRate > 50.0 && result.sampleRate < 100.5 : qAbs(result.sampleRate - 100.0) < 0.5,
             qPrintable(info));
    QVERIFY2(result.resolution > 0 && qAbs(result.peakFreq - 0.5) <= result.resolution, qPrintable(info));
    QVERIFY2(info.contains(rateSays) && info.contains(QStringLiteral("未实测")) != measured, qPrintable(info));
}

// The README's FFT step: a right click on a curve's legend entry selects that curve, and its
// menu's "FFT频谱分析" analyses it; another entry's right click then selects that one alone.
void tst_DemoProject::legendEntrysMenuActsOnItsCurve()
{
    OpenDemo(QSize(1600, 1000));
    auto *plot = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, kCurveTitle));
    QVERIFY(plot);
    VarPlotKit *kit = plot->GetPlot();
    QVERIFY(window()->DoConnect());
    CPlotGraph *sine = kit->FindGraph(QStringLiteral("g_sine"));
    CPlotGraph *counter = kit->FindGraph(QStringLiteral("g_counter"));
    QVERIFY(sine && counter);
    QTRY_VERIFY_WITH_TIMEOUT(sine->PointCount() > 700, kWaitMs);
    QVERIFY(kit->GetSelectedNames().isEmpty());
    const auto entryOf = [kit](CPlotGraph *curve) {
        QCPPlottableLegendItem *item = kit->legend->itemWithPlottable(curve);
        return item ? item->rect().center() : QPoint(-1, -1);
    };
    QTRY_VERIFY(kit->rect().contains(entryOf(sine)) && kit->rect().contains(entryOf(counter)));

    QString info;
    m_fixture->prompter().AnswerMenu(QStringLiteral("FFT频谱分析"));
    m_fixture->prompter().AnswerDialog([&](QDialog *dialog) {
        if (auto *fft = qobject_cast<FftAnalysisDlg *>(dialog))
            info = fft->InfoLabel()->text();
        return int(QDialog::Rejected);
    });
    QTest::mousePress(kit, Qt::RightButton, Qt::NoModifier, entryOf(sine));
    QTest::mouseRelease(kit, Qt::RightButton, Qt::NoModifier, entryOf(sine));
    QCOMPARE(m_fixture->prompter().Pending(), 0);
    QVERIFY2(m_fixture->prompter().Messages().isEmpty(), qPrintable(m_fixture->prompter().Messages().join(QLatin1Char('\n'))));
    QCOMPARE(kit->GetSelectedNames(), QStringList{QStringLiteral("g_sine")});
    QVERIFY2(info.contains(sine->name()), qPrintable(info));

    m_fixture->prompter().AnswerCancel();
    QTest::mousePress(kit, Qt::RightButton, Qt::NoModifier, entryOf(counter));
    QTest::mouseRelease(kit, Qt::RightButton, Qt::NoModifier, entryOf(counter));
    QCOMPARE(m_fixture->prompter().Pending(), 0);
    QCOMPARE(kit->GetSelectedNames(), QStringList{QStringLiteral("g_counter")});
}

// The first curve a user adds to the demo's plot is told apart at a glance from the demo's
// blue sine and red counter, and so is the next one from all three.
void tst_DemoProject::aCurveAddedToTheDemoStandsApart()
{
    OpenDemo(QSize(1600, 1000));
    auto *plot = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, kCurveTitle));
    QVERIFY(plot);
    VarPlotKit *kit = plot->GetPlot();
    QList<QColor> colors;
    for (CPlotGraph *curve : kit->Graphs())
        colors << curve->pen().color();
    QCOMPARE(colors.size(), 2);
    for (const QString &name : {QStringLiteral("g_setpoint"), QStringLiteral("g_status.level")}) {
        QCOMPARE(kit->AddGraphsByNames({name}, 0), 1);
        CPlotGraph *added = kit->FindGraph(name);
        QVERIFY(added);
        const QColor color = added->pen().color();
        for (const QColor &other : qAsConst(colors)) {
            // Hues at least a twelfth of the circle apart.
            const int apart = qAbs(color.hslHue() - other.hslHue());
            QVERIFY2(qMin(apart, 360 - apart) >= 30,
                     qPrintable(QStringLiteral("%1 %2 beside %3").arg(name, color.name(), other.name())));
        }
        colors << color;
    }
}

// In the dark-blue theme every kind of console line stands out from the console's background.
void tst_DemoProject::consoleLinesReadInTheDarkBlueTheme()
{
    m_fixture.reset();
    m_fixture = std::make_unique<MainWindowFixture>(false, QVariantMap{{QStringLiteral("SET/SKIN"), QStringLiteral(":/qss/darkblue.css")}});
    OpenDemo(QSize(1600, 1000));
    FrmCmd *console = window()->GetFrmCmd();
    QVERIFY(console);
    auto *output = console->findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
    QVERIFY(output);
    const QColor background = output->palette().color(QPalette::Base);
    // The theme paints the console dark.
    QVERIFY2(background.lightnessF() < 0.3, qPrintable(background.name()));
    const auto luminance = [](const QColor &color) {
        const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
    };
    for (int kind : {int(CONSOLE_RECEIVED), int(CONSOLE_SENT), int(CONSOLE_COMMAND), int(CONSOLE_ANSWER), int(CONSOLE_ERROR)}) {
        console->AppendConsoleLine(QStringLiteral("line of kind %1").arg(kind), kind);
        QTextCursor last(output->document()->lastBlock());
        last.movePosition(QTextCursor::EndOfBlock);
        const QColor color = last.charFormat().foreground().color();
        const double a = luminance(color);
        const double b = luminance(background);
        const double contrast = (qMax(a, b) + 0.05) / (qMin(a, b) + 0.05);
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("kind %1: %2 on %3").arg(kind).arg(color.name(), background.name())));
    }
}

void tst_DemoProject::rttWindowOpenedOverTcpSaysWhyItIsEmpty()
{
    OpenDemo(QSize(1600, 1000));
    QVERIFY(window()->DoConnect());
    emit window()->GetNavigator()->showWindow(FORM_RTT_DATA, QString());
    auto *rtt = qobject_cast<FrmRTT *>(window()->FindForm(FORM_RTT_DATA, QString()));
    QVERIFY(rtt);
    QTRY_VERIFY(DemoShown(rtt));
    auto *note = rtt->findChild<QLabel *>(QStringLiteral("labelNote"));
    QVERIFY(note);
    QTRY_VERIFY(note->isVisible());
    QVERIFY2(note->text().contains(QStringLiteral("J-Link")), qPrintable(note->text()));
    auto *dynamic = rtt->findChild<QPushButton *>(QStringLiteral("btnDynamicRtt"));
    QVERIFY(dynamic);
    QVERIFY(!dynamic->isEnabled());
    QCOMPARE(dynamic->toolTip(), note->text());

    // Without a link the window has nothing to explain and its settings stay reachable.
    QVERIFY(window()->DoDisConnect());
    QVERIFY(!note->isVisible());
    QVERIFY(dynamic->isEnabled());
}

void tst_DemoProject::registerTabListsRegistersThatReadLive()
{
    OpenDemo(QSize(1600, 1000));
    FrmVarReg *tab = window()->GetFrmVarReg();
    QVERIFY(tab);
    QCOMPARE(tab->GetChip(), QStringLiteral("VX200"));
    const QString counter = QStringLiteral("SIMCORE.COUNTER");
    QList<VarDef *> rows;
    tab->CollectVars(rows);
    QStringList names;
    for (const VarDef *var : rows)
        names << var->name;
    qDeleteAll(rows);
    QVERIFY2(names.contains(counter), qPrintable(names.join(QLatin1Char(' '))));
    auto *note = tab->findChild<QLabel *>(QStringLiteral("labelNote"));
    QVERIFY(note);
    QVERIFY2(note->isHidden(), qPrintable(note->text()));

    // A register dropped into the value window is read from the target like a variable.
    auto *view = qobject_cast<FrmVarView *>(window()->FindForm(FORM_VALUE, kValueTitle));
    QVERIFY(view);
    view->AddVars({counter});
    QVERIFY(window()->DoConnect());
    QStandardItemModel *model = view->Tree()->Model();
    int row = -1;
    for (int i = 0; i < model->rowCount(); ++i) {
        if (model->item(i, VIEW_COL_NAME)->text() == counter)
            row = i;
    }
    QVERIFY2(row >= 0, "the register did not reach the value window");
    QTRY_VERIFY_WITH_TIMEOUT(!model->item(row, VIEW_COL_VALUE)->text().isEmpty(), kWaitMs);
    const QString first = model->item(row, VIEW_COL_VALUE)->text();
    QTRY_VERIFY_WITH_TIMEOUT(model->item(row, VIEW_COL_VALUE)->text() != first, kWaitMs);

    // The register browser, opened from the navigator, shows the same chip refreshing itself.
    emit window()->GetNavigator()->showWindow(FORM_REGISTERS, QString());
    FrmSvd *browser = window()->GetFrmSvd();
    QVERIFY(browser);
    QTRY_VERIFY(browser->isVisible());
    QVERIFY2(browser->windowTitle().endsWith(QStringLiteral(" - VX200")), qPrintable(browser->windowTitle()));
    browser->resize(1320, 360);
    auto *tree = browser->findChild<QTreeWidget *>(QStringLiteral("lvRead"));
    auto *all = browser->findChild<QCheckBox *>(QStringLiteral("checkAll"));
    auto *automatic = browser->findChild<QCheckBox *>(QStringLiteral("checkAuto"));
    QVERIFY(tree && all && automatic);
    tree->expandAll();
    all->click();
    automatic->click();
    const QStringList before = TreeTexts(tree);
    QTRY_VERIFY_WITH_TIMEOUT(TreeTexts(tree) != before, kWaitMs);
    SaveDemoPicture(browser, QStringLiteral("register-browser"));
    automatic->click();
}

void tst_DemoProject::registerTabSaysWhyAChipHasNoList_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("says");
    QTest::newRow("no files") << QStringList() << QStringLiteral("vx300.svd");
    QTest::newRow("description without list") << QStringList{QStringLiteral("vx300.svd")} << QStringLiteral("vx300.armsvd");
    QTest::newRow("list without description") << QStringList{QStringLiteral("vx300.armsvd")} << QStringLiteral("vx300.svd");
}

void tst_DemoProject::registerTabSaysWhyAChipHasNoList()
{
    QFETCH(QStringList, files);
    QFETCH(QString, says);
    for (const QString &name : {QStringLiteral("vx300.svd"), QStringLiteral("vx300.armsvd")})
        QFile::remove(m_svdFolder + QLatin1Char('/') + name);
    for (const QString &name : files) {
        const QString source = name.endsWith(QLatin1String(".svd")) ? QStringLiteral("vx200.svd") : QStringLiteral("vx200.armsvd");
        QVERIFY(QFile::copy(m_svdFolder + QLatin1Char('/') + source, m_svdFolder + QLatin1Char('/') + name));
    }
    window()->resize(1600, 1000);
    window()->show();
    FrmVarReg *tab = window()->GetFrmVarReg();
    auto *note = tab->findChild<QLabel *>(QStringLiteral("labelNote"));
    QVERIFY(note);
    // Nothing chosen yet: the tab asks for a chip instead of standing empty.
    QVERIFY(!note->isHidden());
    const QString empty = note->text();

    auto *chips = tab->findChild<QComboBox *>(QStringLiteral("comboChip"));
    QVERIFY(chips);
    chips->setCurrentIndex(chips->findText(QStringLiteral("VX300")));
    QCOMPARE(tab->Tree()->topLevelItemCount(), 0);
    QVERIFY(!note->isHidden());
    QVERIFY2(note->text().contains(QStringLiteral("VX300")) && note->text().contains(says), qPrintable(note->text()));

    chips->setCurrentIndex(chips->findText(QStringLiteral("VX200")));
    QVERIFY(tab->Tree()->topLevelItemCount() > 0);
    QVERIFY(note->isHidden());
    tab->ClearRegs();
    QCOMPARE(note->text(), empty);
    QVERIFY(!note->isHidden());
}

QTEST_MAIN(tst_DemoProject)
#include "tst_demoproject.moc"
