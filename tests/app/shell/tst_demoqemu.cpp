// The QEMU demo project as scripts/run.sh --qemu makes and opens it (resources/demo/
// make_project.py with the settings of the probe link), in the real main window against the
// test firmware in QEMU through the probe link on QEMU's GDB stub: its windows get their room
// at a laptop's and a desktop's size in either language, and every window the demo shows
// receives values: the value and curve windows, the RTT console (which answers a command typed
// into it), the RTT data window streaming dynamic RTT, the recorder after a capture, and the
// FFT of the live sine.
#include "demoproject.h"
#include "fftanalysisdlg.h"
#include "firmwarefixture.h"
#include "formtype.h"
#include "frmcmd.h"
#include "frmrecorder.h"
#include "frmrtt.h"
#include "frmvarplot.h"
#include "frmvarview.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "recplotkit.h"
#include "tiprecorder.h"
#include "traymessagedlg.h"
#include "treevarview.h"
#include "vardef.h"
#include "varplotkit.h"
#include "varviewcolumn.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>

#include <memory>

namespace {

const QString kValueTitle = QStringLiteral("数值0");
const QString kCurveTitle = QStringLiteral("曲线0");
const QString kRecorderTitle = QStringLiteral("Recorder0");

// Every cell of the column lies inside the view's viewport, whole.
bool ColumnSeen(QAbstractItemView *view, int column)
{
    const QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QRect cell = view->visualRect(model->index(row, column));
        if (!cell.isValid() || !view->viewport()->rect().contains(cell))
            return false;
    }
    return true;
}

} // namespace

class tst_DemoQemu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void windowsGetTheirRoom_data();
    void windowsGetTheirRoom();
    void demoOpensWithoutTips();
    void valueAndCurveWindowsReceiveValues();
    void consoleShowsTheFirmwaresRttText();
    void consoleCommandIsAnswered();
    void rttWindowStreamsDynamicRtt();
    void recorderShowsACapture();
    void fftOfTheLiveCurveFindsTheSine();

private:
    MainWindow *window() const { return m_fixture->window(); }
    // A main window that starts in the language (0 Chinese, 1 English) with the demo project,
    // made for its settings file, open at that size.
    void OpenDemo(int language, const QSize &size);
    // The demo in Chinese at 1600 x 1000, connected to the firmware; made once and then kept.
    void Connect();

    CFirmwareFixture m_fw;
    // A folder named as a user might name a demo's: the README's pictures show it.
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/orvane-demo-XXXXXX")};
    QString m_project;
    std::unique_ptr<MainWindowFixture> m_fixture;
    bool m_connected = false;
};

void tst_DemoQemu::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    TrayMessageDlg::SetDuration(60000);
    m_fw.m_qemu.EnableGdbStub(true);
    FIRMWARE_BOOT_OR_SKIP(m_fw);
    QVERIFY(m_fw.m_qemu.GdbPort() != 0);
    QVERIFY(m_dir.isValid());
    m_project = m_dir.filePath(QStringLiteral("demo-qemu.orvane"));
}

void tst_DemoQemu::cleanupTestCase()
{
    if (m_fixture && window()->IsConnected())
        window()->DoDisConnect();
    m_fixture.reset();
}

void tst_DemoQemu::OpenDemo(int language, const QSize &size)
{
    m_connected = false;
    m_fixture.reset();
    m_fixture = std::make_unique<MainWindowFixture>(false, QVariantMap{{QStringLiteral("UI/LANGUAGE"), language}});
    QString error;
    QVERIFY2(MakeQemuDemoProject(CQemuTarget::DefaultFirmwareElf(), m_fw.m_qemu.GdbPort(), m_project,
                                 m_fixture->settingsFile(), error),
             qPrintable(error));
    window()->resize(size);
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QVERIFY2(window()->LoadProj(m_project, &error), qPrintable(error));
    QTRY_COMPARE(window()->size(), size);
}

void tst_DemoQemu::Connect()
{
    if (m_connected && m_fixture && window()->IsConnected())
        return;
    OpenDemo(0, QSize(1600, 1000));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(window()->DoConnect());
    QVERIFY2(window()->StatusText().contains(QStringLiteral("GDB remote")), qPrintable(window()->StatusText()));
    m_connected = true;
}

void tst_DemoQemu::windowsGetTheirRoom_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("language");
    for (const QSize &size : {QSize(1366, 768), QSize(1920, 1080)}) {
        for (int language : {0, 1}) {
            const QString name = QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height())
                                     .arg(language ? QStringLiteral("English") : QStringLiteral("Chinese"));
            QTest::newRow(qPrintable(name)) << size << language;
        }
    }
}

void tst_DemoQemu::windowsGetTheirRoom()
{
    QFETCH(QSize, size);
    QFETCH(int, language);
    OpenDemo(language, size);
    if (QTest::currentTestFailed())
        return;

    auto *plot = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, kCurveTitle));
    auto *view = qobject_cast<FrmVarView *>(window()->FindForm(FORM_VALUE, kValueTitle));
    auto *rtt = qobject_cast<FrmRTT *>(window()->FindForm(FORM_RTT_DATA, QString()));
    auto *recorder = qobject_cast<FrmRecorder *>(window()->FindForm(FORM_RECORDER, kRecorderTitle));
    FrmCmd *console = window()->GetFrmCmd();
    QVERIFY(plot && view && rtt && recorder && console);
    for (QWidget *form : {static_cast<QWidget *>(plot), static_cast<QWidget *>(view), static_cast<QWidget *>(rtt),
                          static_cast<QWidget *>(recorder), static_cast<QWidget *>(console)})
        QVERIFY2(DemoShown(form), qPrintable(form->windowTitle()));

    const int height = window()->height();
    QTRY_VERIFY2(DemoDockOf(plot)->height() >= height * 2 / 5 && plot->GetPlot()->height() >= 200,
                 qPrintable(QStringLiteral("curve window %1 px, its plot %2 px, of %3")
                                .arg(DemoDockOf(plot)->height()).arg(plot->GetPlot()->height()).arg(height)));
    // The RTT data window's and the recorder's plots are readable, their legends beside curves.
    for (MyWidget *form : {static_cast<MyWidget *>(rtt), static_cast<MyWidget *>(recorder)}) {
        QWidget *other = form == rtt ? static_cast<QWidget *>(rtt->GetPlot()) : static_cast<QWidget *>(recorder->GetPlot());
        QVERIFY2(other->height() >= 200 && other->width() >= 300,
                 qPrintable(QStringLiteral("%1: plot %2 x %3").arg(form->windowTitle()).arg(other->width()).arg(other->height())));
    }
    QVERIFY2(ColumnSeen(view->Tree(), VIEW_COL_VALUE),
             qPrintable(QStringLiteral("value window %1 x %2").arg(view->width()).arg(view->height())));
    auto *output = console->findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
    QVERIFY(output);
    QVERIFY2(output->viewport()->height() >= 5 * output->fontMetrics().lineSpacing(),
             qPrintable(QStringLiteral("console output %1 px high").arg(output->viewport()->height())));
}

// The demo's own project opens and connects without a tip: its template holds only settings
// the program reads.
void tst_DemoQemu::demoOpensWithoutTips()
{
    TipRecorder tips;
    m_connected = false;
    Connect();
    if (QTest::currentTestFailed())
        return;
    // What the windows' show notices start comes on the next turns of the event loop.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
    QVERIFY2(tips.Tips().isEmpty(), qPrintable(tips.Tips().join(QLatin1Char('\n'))));
}

void tst_DemoQemu::valueAndCurveWindowsReceiveValues()
{
    Connect();
    if (QTest::currentTestFailed())
        return;
    auto *view = qobject_cast<FrmVarView *>(window()->FindForm(FORM_VALUE, kValueTitle));
    QVERIFY(view);
    QStandardItemModel *model = view->Tree()->Model();
    QVERIFY(model->rowCount() >= 4);
    for (int row = 0; row < model->rowCount(); ++row)
        QTRY_VERIFY2_WITH_TIMEOUT(!model->item(row, VIEW_COL_VALUE)->text().isEmpty(),
                                  qPrintable(model->item(row, VIEW_COL_NAME)->text()), CFirmwareFixture::WAIT_MS);
    auto *plot = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, kCurveTitle));
    QVERIFY(plot && plot->GetPlot()->FindGraph(QStringLiteral("g_sineF32")));
    QTRY_VERIFY_WITH_TIMEOUT(plot->GetPlot()->FindGraph(QStringLiteral("g_sineF32"))->PointCount() > 10,
                             CFirmwareFixture::WAIT_MS);
}

void tst_DemoQemu::consoleShowsTheFirmwaresRttText()
{
    Connect();
    if (QTest::currentTestFailed())
        return;
    FrmCmd *console = window()->GetFrmCmd();
    QVERIFY(console);
    auto *output = console->findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
    QVERIFY(output);
    // The firmware writes a line a second on its terminal channel.
    QTRY_VERIFY2_WITH_TIMEOUT(output->toPlainText().contains(QStringLiteral("uptime")),
                              qPrintable(output->toPlainText()), CFirmwareFixture::WAIT_MS);
}

// The console sends a command as typed, without a line end, down the firmware's terminal
// channel; the firmware answers it.
void tst_DemoQemu::consoleCommandIsAnswered()
{
    Connect();
    if (QTest::currentTestFailed())
        return;
    FrmCmd *console = window()->GetFrmCmd();
    QVERIFY(console);
    auto *mode = console->findChild<QComboBox *>(QStringLiteral("comboSend"));
    auto *input = console->findChild<QTextEdit *>(QStringLiteral("editSend"));
    auto *send = console->findChild<QPushButton *>(QStringLiteral("btnSend"));
    auto *output = console->findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
    QVERIFY(mode && input && send && output);
    mode->setCurrentIndex(mode->findData(1));
    QVERIFY(mode->currentIndex() >= 0);
    input->setPlainText(QStringLiteral("status"));
    send->click();
    QTRY_VERIFY2_WITH_TIMEOUT(output->toPlainText().contains(QStringLiteral("echo: status")),
                              qPrintable(output->toPlainText()), CFirmwareFixture::WAIT_MS);
}

void tst_DemoQemu::rttWindowStreamsDynamicRtt()
{
    Connect();
    if (QTest::currentTestFailed())
        return;
    auto *rtt = qobject_cast<FrmRTT *>(window()->FindForm(FORM_RTT_DATA, QString()));
    QVERIFY(rtt);
    QVERIFY2(rtt->IsDynamicRtt(), "the saved dynamic-RTT page was not started");
    auto *note = rtt->findChild<QLabel *>(QStringLiteral("labelNote"));
    QVERIFY(note && note->isHidden());
    for (const QString &name : {QStringLiteral("g_sineF64"), QStringLiteral("g_state")}) {
        QVERIFY2(rtt->GetPlot()->FindGraph(name), qPrintable(name));
        QTRY_VERIFY2_WITH_TIMEOUT(rtt->GetPlot()->FindGraph(name)->PointCount() > 50, qPrintable(name),
                                  CFirmwareFixture::WAIT_MS);
    }
    if (DemoPicturesWanted()) {
        // A few periods of the sine (one a second, a sample every millisecond).
        QTRY_VERIFY_WITH_TIMEOUT(rtt->GetPlot()->FindGraph(QStringLiteral("g_sineF64"))->PointCount() > 2500,
                                 CFirmwareFixture::WAIT_MS);
        SaveDemoPicture(DemoDockOf(rtt), QStringLiteral("rtt-dynamic"));
    }
}

void tst_DemoQemu::recorderShowsACapture()
{
    Connect();
    if (QTest::currentTestFailed())
        return;
    auto *recorder = qobject_cast<FrmRecorder *>(window()->FindForm(FORM_RECORDER, kRecorderTitle));
    QVERIFY(recorder);
    recorder->findChild<QPushButton *>(QStringLiteral("btnStart"))->click();
    QVERIFY(recorder->IsRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!recorder->IsRunning(), CFirmwareFixture::WAIT_MS);
    for (const QString &name : {QStringLiteral("g_cnt8"), QStringLiteral("g_scnt8")}) {
        CPlotGraph *graph = recorder->GetPlot()->FindGraph(name);
        QVERIFY2(graph, qPrintable(name));
        QVERIFY2(graph->PointCount() > 100, qPrintable(QStringLiteral("%1: %2 points").arg(name).arg(graph->PointCount())));
    }
    SaveDemoPicture(DemoDockOf(recorder), QStringLiteral("recorder"));
}

void tst_DemoQemu::fftOfTheLiveCurveFindsTheSine()
{
    Connect();
    if (QTest::currentTestFailed())
        return;
    auto *plot = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, kCurveTitle));
    QVERIFY(plot);
    CPlotGraph *sine = plot->GetPlot()->FindGraph(QStringLiteral("g_sineF32"));
    QVERIFY(sine);
    // A few periods of the sine (one a second, read every 10 ms).
    QTRY_VERIFY_WITH_TIMEOUT(sine->PointCount() > 400, CFirmwareFixture::WAIT_MS);
    CPlotGraph *counter = plot->GetPlot()->FindGraph(QStringLiteral("g_cnt32"));
    QVERIFY(counter);
    bool analysed = false;
    FftResult result;
    QString info;
    // The sine turns once a second of the firmware's time; each access through the GDB stub halts
    // the emulated clock, so on the wall clock of the reads it turns slower, the more so on a busy
    // machine. The firmware's millisecond counter, read in the same rounds, says how much slower
    // over the samples analysed.
    double sineHz = 1.0;
    m_fixture->prompter().AnswerDialog([&](QDialog *dialog) {
        auto *fft = qobject_cast<FftAnalysisDlg *>(dialog);
        if (!fft)
            return int(QDialog::Rejected);
        fft->show();
        analysed = fft->RunFftAnalysis();
        result = fft->Result();
        info = fft->InfoLabel()->text();
        const int last = counter->PointCount() - 1;
        const int first = qMax(0, last - result.usedCount + 1);
        const double wallSeconds = counter->KeyAt(last) - counter->KeyAt(first);
        if (last > first && wallSeconds > 0)
            sineHz = (counter->ValueAt(last) - counter->ValueAt(first)) / 1000.0 / wallSeconds;
        SaveDemoPicture(fft, QStringLiteral("fft"));
        return int(QDialog::Rejected);
    });
    plot->GetPlot()->OpenFft(sine);
    QVERIFY(analysed);
    // The sine of amplitude 1 stands out at its frequency; the reads through the GDB stub come
    // when they can, and the dialog takes their spacing from the times of the reads.
    QVERIFY2(result.usedCount >= 8 && result.resolution > 0 && qAbs(result.peakFreq - sineHz) <= 2 * result.resolution
                 && result.peakAmp > 0.3,
             qPrintable(QStringLiteral("peak %1 at %2 Hz (the sine at %3 Hz), %4 samples\n%5").arg(result.peakAmp)
                            .arg(result.peakFreq).arg(sineHz).arg(result.usedCount).arg(info)));
    QVERIFY2(!info.contains(QStringLiteral("未实测")), qPrintable(info));
}

QTEST_MAIN(tst_DemoQemu)
#include "tst_demoqemu.moc"
