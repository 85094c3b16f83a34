// The QEMU demo project as scripts/run.sh --qemu makes and opens it (resources/demo/
// make_project.py with the settings of the probe link), in the real main window against the
// test firmware in QEMU through the probe link on QEMU's GDB stub: the curve window gets its
// room, and every window the demo shows receives values: the value and curve windows, the RTT
// console, the RTT data window streaming dynamic RTT, and the recorder after a capture.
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
#include "traymessagedlg.h"
#include "treevarview.h"
#include "vardef.h"
#include "varplotkit.h"
#include "varviewcolumn.h"

#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

namespace {

const QString kValueTitle = QStringLiteral("数值0");
const QString kCurveTitle = QStringLiteral("曲线0");
const QString kRecorderTitle = QStringLiteral("Recorder0");

} // namespace

class tst_DemoQemu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void curveWindowGetsItsRoom();
    void valueAndCurveWindowsReceiveValues();
    void consoleShowsTheFirmwaresRttText();
    void rttWindowStreamsDynamicRtt();
    void recorderShowsACapture();
    void fftOfTheLiveCurveFindsTheSine();

private:
    MainWindow *window() const { return m_fixture->window(); }

    CFirmwareFixture m_fw;
    QTemporaryDir m_dir;
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void tst_DemoQemu::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    TrayMessageDlg::SetDuration(60000);
    m_fw.m_qemu.EnableGdbStub(true);
    FIRMWARE_BOOT_OR_SKIP(m_fw);
    QVERIFY(m_fw.m_qemu.GdbPort() != 0);
    QVERIFY(m_dir.isValid());

    m_fixture = std::make_unique<MainWindowFixture>();
    const QString project = m_dir.filePath(QStringLiteral("demo-qemu.orvane"));
    QString error;
    QVERIFY2(MakeDemoProject({QStringLiteral("--target"), QStringLiteral("qemu"),
                QStringLiteral("--model"), CQemuTarget::DefaultFirmwareElf(), QStringLiteral("--port"),
                QString::number(m_fw.m_qemu.GdbPort()), QStringLiteral("--out"), project,
                QStringLiteral("--probe-settings"), m_fixture->settingsFile()}, error), qPrintable(error));

    window()->resize(1600, 1000);
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QVERIFY2(window()->LoadProj(project, &error), qPrintable(error));
    QVERIFY(window()->DoConnect());
    QVERIFY2(window()->StatusText().contains(QStringLiteral("GDB remote")), qPrintable(window()->StatusText()));
}

void tst_DemoQemu::cleanupTestCase()
{
    if (m_fixture && window()->IsConnected())
        window()->DoDisConnect();
    m_fixture.reset();
}

void tst_DemoQemu::curveWindowGetsItsRoom()
{
    auto *plot = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, kCurveTitle));
    QVERIFY(plot);
    const int height = window()->height();
    QTRY_VERIFY2(DemoDockOf(plot)->height() >= height * 2 / 5 && plot->GetPlot()->height() >= 200,
                 qPrintable(QStringLiteral("curve window %1 px, its plot %2 px, of %3")
                                .arg(DemoDockOf(plot)->height()).arg(plot->GetPlot()->height()).arg(height)));
    for (MyWidget *form : {window()->FindForm(FORM_VALUE, kValueTitle), window()->FindForm(FORM_RTT_TERMINAL, QString()),
                           window()->FindForm(FORM_RTT_DATA, QString()), window()->FindForm(FORM_RECORDER, kRecorderTitle)})
        QVERIFY2(DemoShown(form), form ? qPrintable(form->windowTitle()) : "missing window");
}

void tst_DemoQemu::valueAndCurveWindowsReceiveValues()
{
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
    FrmCmd *console = window()->GetFrmCmd();
    QVERIFY(console);
    auto *output = console->findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
    QVERIFY(output);
    // The firmware writes a line a second on its terminal channel.
    QTRY_VERIFY2_WITH_TIMEOUT(output->toPlainText().contains(QStringLiteral("uptime")),
                              qPrintable(output->toPlainText()), CFirmwareFixture::WAIT_MS);
}

void tst_DemoQemu::rttWindowStreamsDynamicRtt()
{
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
    auto *plot = qobject_cast<FrmVarPlot *>(window()->FindForm(FORM_CURVE, kCurveTitle));
    QVERIFY(plot);
    CPlotGraph *sine = plot->GetPlot()->FindGraph(QStringLiteral("g_sineF32"));
    QVERIFY(sine);
    // A few periods of the sine (one a second, read every 10 ms).
    QTRY_VERIFY_WITH_TIMEOUT(sine->PointCount() > 400, CFirmwareFixture::WAIT_MS);
    bool analysed = false;
    FftResult result;
    m_fixture->prompter().AnswerDialog([&](QDialog *dialog) {
        auto *fft = qobject_cast<FftAnalysisDlg *>(dialog);
        if (!fft)
            return int(QDialog::Rejected);
        fft->resize(1200, 760);
        fft->show();
        analysed = fft->RunFftAnalysis();
        result = fft->Result();
        SaveDemoPicture(fft, QStringLiteral("fft"));
        return int(QDialog::Rejected);
    });
    plot->GetPlot()->OpenFft(sine);
    QVERIFY(analysed);
    // The sine of amplitude 1 stands out above DC.
    QVERIFY2(result.usedCount >= 8 && result.peakFreq > 0 && result.peakAmp > 0.3,
             qPrintable(QStringLiteral("peak %1 at %2, %3 samples").arg(result.peakAmp).arg(result.peakFreq).arg(result.usedCount)));
}

QTEST_MAIN(tst_DemoQemu)
#include "tst_demoqemu.moc"
