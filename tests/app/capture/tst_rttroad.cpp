// The RTT data window on the program's whole road: a simulated board whose firmware streams
// RTT channel 1, the J-Link link through the simulated probe, the engine's cyclic reads and
// analysis, and the window. Static JScope channels, dynamic RTT through the dialog, counters of
// lost and damaged frames, stopping, configuration changes while batches are in flight, and
// the applies that must show nothing.
#include "dynrttdlg.h"
#include "fakeprompter.h"
#include "qcustomevent.h"
#include "rttshellwindow.h"
#include "rttvarview.h"
#include "traymessagedlg.h"

#include <QComboBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 15000;

using UpBuffer = CSimScopeFirmware::UpBuffer;

int Points(FrmRTT *rtt, const QString &name)
{
    const CPlotGraph *graph = rtt->GetPlot()->FindGraph(name);
    return graph ? graph->PointCount() : -1;
}

QList<double> Values(FrmRTT *rtt, const QString &name)
{
    QList<double> values;
    if (const CPlotGraph *graph = rtt->GetPlot()->FindGraph(name)) {
        for (int i = 0; i < graph->PointCount(); ++i)
            values << graph->ValueAt(i);
    }
    return values;
}

// Fills the current page of the dialog with the names, sets divider and check mode and
// presses OK.
std::function<int(QDialog *)> ChooseInDialog(const QStringList &names, int divider, int checkMode)
{
    return [=](QDialog *d) {
        auto *dialog = qobject_cast<DynRttDlg *>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        for (int row = 0; row < names.size(); ++row)
            dialog->CurrentTable()->item(row, DynRttDlg::COL_NAME)->setText(names.at(row));
        dialog->findChild<QSpinBox *>(QStringLiteral("spinSampleDiv"))->setValue(divider);
        dialog->findChild<QComboBox *>(QStringLiteral("comboCrcMode"))->setCurrentIndex(checkMode);
        dialog->on_btnOK_clicked();
        return dialog->result();
    };
}

// The simulated probe, noting the scheduling of the thread that makes the cyclic RTT reads
// (the connect and the configuration drain the channel from the GUI thread).
class SchedulingProbe : public CSimProbe
{
public:
    using CSimProbe::CSimProbe;

    int RTTRead(int channel, int maxCount, char *buffer) override
    {
        if (QThread::currentThread() != qApp->thread()) {
            policy.store(sched_getscheduler(0));
            nice.store(getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))));
            reads.fetch_add(1);
        }
        return CSimProbe::RTTRead(channel, maxCount, buffer);
    }

    static std::atomic<int> policy;
    static std::atomic<int> nice;
    static std::atomic<int> reads;
};

std::atomic<int> SchedulingProbe::policy{-1};
std::atomic<int> SchedulingProbe::nice{0};
std::atomic<int> SchedulingProbe::reads{0};

// Whether this system lets a thread of this process into the round-robin real-time class,
// tried on a thread of its own.
bool RealTimeGranted()
{
    bool granted = false;
    std::thread probe([&granted] {
        sched_param param = {};
        param.sched_priority = sched_get_priority_min(SCHED_RR);
        granted = pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
    });
    probe.join();
    return granted;
}

// The lowest nice value this process's limit allows.
int LowestNiceGranted()
{
    rlimit limit = {};
    if (getrlimit(RLIMIT_NICE, &limit) != 0)
        return 0;
    return limit.rlim_cur == RLIM_INFINITY ? -20 : qMax(-20, 20 - int(qMin<rlim_t>(limit.rlim_cur, 40)));
}

} // namespace

Q_DECLARE_METATYPE(RttDataField)

class tst_RttRoad : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void staticChannelDetected_data();
    void staticChannelDetected();
    void staticRecordsReachTheViewAndTheCurves();
    void dynamicRttThroughTheDialog();
    void framesLostAndDamagedAreCounted();
    void forcedCheckModeIsAdopted();
    void runningConfigurationIsAdoptedOnConnect();
    void savedConfigurationStartsOnConnect();
    void quietApplyWithoutTheBlockShowsNothing();
    void quietApplyOfUnusableNames();
    void rebuildsWhileBatchesAreInFlight();
    void readsRunAboveOrdinaryThreads();

private:
    void Make(const UpBuffer &channel1, const QList<UpBuffer> &more = QList<UpBuffer>());
    QString Cell(int row, int column) const
    {
        return m_window->rtt->findChild<RTTVarView *>()->GetItemText(row, column);
    }

    std::unique_ptr<FakePrompter> m_prompter;
    std::unique_ptr<RttShellWindow> m_window;
};

void tst_RttRoad::init()
{
    m_prompter = std::make_unique<FakePrompter>();
    if (TrayMessageDlg *tip = TrayMessageDlg::Current())
        delete tip;
}

void tst_RttRoad::cleanup()
{
    m_window.reset();
    m_prompter.reset();
}

void tst_RttRoad::Make(const UpBuffer &channel1, const QList<UpBuffer> &more)
{
    m_window.reset();
    m_window = std::make_unique<RttShellWindow>(channel1, more);
}

void tst_RttRoad::staticChannelDetected_data()
{
    QTest::addColumn<QString>("name1");
    QTest::addColumn<QStringList>("more");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<RttDataFields>("fields");
    QTest::newRow("t4u2 on buffer 1") << "JScope_t4u2" << QStringList() << "rtt_channel1"
                                      << RttDataFields{{"t", 4}, {"u", 2}};
    QTest::newRow("prefix in any case") << "jscope_u4" << QStringList() << "rtt_channel1" << RttDataFields{{"u", 4}};
    QTest::newRow("lone last character ignored") << "JScope_u4i" << QStringList() << "rtt_channel1"
                                                 << RttDataFields{{"u", 4}};
    QTest::newRow("text after a second _ ignored") << "JScope_u4_x" << QStringList() << "rtt_channel1"
                                                   << RttDataFields{{"u", 4}};
    QTest::newRow("size that is no digit") << "JScope_ux" << QStringList() << "rtt_channel1" << RttDataFields{{"u", 0}};
    QTest::newRow("empty layout skipped for the next buffer")
        << "JScope_" << QStringList{"JScope_s2f4"} << "rtt_channel2" << RttDataFields{{"s", 2}, {"f", 4}};
    QTest::newRow("buffer 5 has no name") << "Scope" << QStringList{"a", "b", "c", "JScope_u4"} << ""
                                          << RttDataFields();
}

void tst_RttRoad::staticChannelDetected()
{
    QFETCH(QString, name1);
    QFETCH(QStringList, more);
    QFETCH(QString, channel);
    QFETCH(RttDataFields, fields);
    QList<UpBuffer> buffers;
    for (const QString &name : more)
        buffers << UpBuffer{name, 256};
    Make({name1, 1024}, buffers);
    QVERIFY(m_window->DoConnect());
    QCOMPARE(m_window->debugLibType, 1);
    FrmRTT *rtt = m_window->rtt;
    QVERIFY(!rtt->IsDynamicRtt());
    QCOMPARE(rtt->ChannelName(), channel);
    QCOMPARE(rtt->GetDynRttItems(), fields);
    QCOMPARE(rtt->RttVars().size(), fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        const QString series = channel + QStringLiteral(".data") + QString::number(i);
        QCOMPARE(Cell(i, VIEW_COL_NAME), series);
        QVERIFY(rtt->GetPlot()->FindGraph(series));
        QCOMPARE(rtt->FindVarRow(series), rtt->RttVars().at(i));
    }
}

// Records of "JScope_u4f4" (counter, sine) read through the probe every 5 ms, decoded by the
// analysis and shown: the counter's curve counts up by one, the sine matches the counter.
void tst_RttRoad::staticRecordsReachTheViewAndTheCurves()
{
    Make({QStringLiteral("JScope_u4f4"), 4096});
    QVERIFY(m_window->DoConnect());
    FrmRTT *rtt = m_window->rtt;
    QCOMPARE(rtt->GetDynRttItems(), (RttDataFields{{"u", 4}, {"f", 4}}));
    m_window->StartFirmware();
    QTRY_VERIFY_WITH_TIMEOUT(Points(rtt, "rtt_channel1.data0") >= 400, kWaitMs);
    m_window->StopFirmware();
    const QList<double> counter = Values(rtt, "rtt_channel1.data0");
    const QList<double> sine = Values(rtt, "rtt_channel1.data1");
    const int n = qMin(counter.size(), sine.size());
    QVERIFY(n >= 400);
    for (int i = 0; i < n; ++i) {
        QVERIFY2(qFuzzyCompare(1 + sine.at(i), 1 + CSimScopeFirmware::SineAt(quint64(counter.at(i)))),
                 qPrintable(QString::number(counter.at(i))));
        if (i > 0)
            QCOMPARE(counter.at(i), counter.at(i - 1) + 1);
    }
    QCOMPARE(Cell(0, VIEW_COL_NAME), QStringLiteral("rtt_channel1.data0"));
    QVERIFY(Cell(0, VIEW_COL_VALUE).toDouble() > 0);
    // Time axis: one step of 1 / rttFreq per sample.
    QCOMPARE(rtt->GetPlot()->GetXStep(), 1.0 / RttShellWindow::TICK_RATE);
}

// The user chooses three variables, divider 4 and check mode 1 in the dialog; the firmware
// runs the configuration and every fourth sample arrives, decoded into the named curves.
// Applying an empty list then stops the stream and returns to static RTT.
void tst_RttRoad::dynamicRttThroughTheDialog()
{
    Make({QStringLiteral("Scope"), 4096});
    QVERIFY(m_window->DoConnect());
    FrmRTT *rtt = m_window->rtt;
    QVERIFY(!rtt->IsDynamicRtt());
    m_window->StartFirmware();

    m_prompter->AnswerDialog(ChooseInDialog({"g_counter", "g_sine", "g_speed"}, 4, 1));
    rtt->on_btnDynamicRtt_clicked();
    QVERIFY2(m_prompter->Messages().isEmpty(), qPrintable(m_prompter->Messages().join('|')));
    QVERIFY(rtt->IsDynamicRtt());
    QCOMPARE(m_window->firmware->BlockState(), 2);
    const DynRttConfig applied = rtt->GetActiveDynRttConfig();
    QCOMPARE(applied.items.size(), 3);
    QCOMPARE(applied.sampleDiv, 4);
    QCOMPARE(applied.crcMode, 1);
    QCOMPARE(rtt->GetDynRttItems(), (RttDataFields{{"u", 4}, {"f", 4}, {"s", 2}}));
    QCOMPARE(rtt->GetPlot()->GetXStep(), 4.0 / RttShellWindow::TICK_RATE);

    QTRY_VERIFY_WITH_TIMEOUT(Points(rtt, "g_counter") >= 100, kWaitMs);
    const QList<double> counter = Values(rtt, "g_counter");
    const QList<double> sine = Values(rtt, "g_sine");
    const QList<double> speed = Values(rtt, "g_speed");
    const int n = qMin(counter.size(), qMin(sine.size(), speed.size()));
    for (int i = 0; i < n; ++i) {
        const quint64 t = quint64(counter.at(i));
        QVERIFY2(qFuzzyCompare(1 + sine.at(i), 1 + CSimScopeFirmware::SineAt(t)), qPrintable(QString::number(t)));
        QCOMPARE(speed.at(i), double(qint16(-qint32(t))));
        if (i > 0)
            QCOMPARE(counter.at(i) - counter.at(i - 1), 4.0);
    }
    QCOMPARE(VarHandle::instance()->DynRttLostFrames(1), 0);
    QCOMPARE(VarHandle::instance()->DynRttCrcErrors(1), 0);
    QCOMPARE(Cell(0, VIEW_COL_NAME), QStringLiteral("g_counter"));

    // Stop: the empty configuration is written, the firmware stops streaming, static RTT.
    QVERIFY(rtt->ApplyDynamicRttConfig({}, 1));
    QVERIFY(!rtt->IsDynamicRtt());
    QVERIFY(rtt->GetDynRttItems().isEmpty());
    QVERIFY(rtt->RttVars().isEmpty());
    QCOMPARE(rtt->GetPlot()->graphCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->firmware->Running(), kWaitMs);
    QCOMPARE(rtt->GetDynRttPages().first().names, QStringList(QVector<QString>(10).toList()));
    QVERIFY(m_prompter->Messages().isEmpty());
}

// Frames the firmware skips and frames with a broken checksum show in the engine's counters
// of channel 1, and the main window is warned; the data goes on.
void tst_RttRoad::framesLostAndDamagedAreCounted()
{
    Make({QStringLiteral("Scope"), 4096});
    QVERIFY(m_window->DoConnect());
    FrmRTT *rtt = m_window->rtt;
    m_window->StartFirmware();
    DynRttApplyResult result;
    QVERIFY(rtt->ApplyDynamicRttQuiet({"g_counter", "g_u16"}, 2, 1, result));
    QCOMPARE(result.outcome, DynRttApplyResult::Applied);
    QVERIFY(result.running);
    QTRY_VERIFY_WITH_TIMEOUT(Points(rtt, "g_counter") >= 20, kWaitMs);
    QCOMPARE(VarHandle::instance()->DynRttLostFrames(1), 0);

    m_window->firmware->SkipFrames(3);
    m_window->firmware->CorruptFrames(2);
    const int before = Points(rtt, "g_counter");
    QTRY_VERIFY_WITH_TIMEOUT(Points(rtt, "g_counter") >= before + 50, kWaitMs);
    // A damaged frame is not decoded either, so it counts as lost too.
    QVERIFY2(VarHandle::instance()->DynRttCrcErrors(1) >= 2, qPrintable(QString::number(VarHandle::instance()->DynRttCrcErrors(1))));
    QVERIFY2(VarHandle::instance()->DynRttLostFrames(1) >= 5, qPrintable(QString::number(VarHandle::instance()->DynRttLostFrames(1))));
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_window->events.cbegin(), m_window->events.cend(),
                                         [](const FakeMainWindow::ReceivedEvent &e) {
                                             return e.type == EVENT_DYNRTT_WARN && e.text.startsWith("1|");
                                         }),
                             kWaitMs);
    // The curve still counts in steps of the divider around the gap.
    const QList<double> counter = Values(rtt, "g_counter");
    for (int i = 1; i < counter.size(); ++i)
        QVERIFY(qint64(counter.at(i) - counter.at(i - 1)) % 2 == 0);

    // The quiet stop keeps the saved check mode and shows nothing.
    QVERIFY(rtt->StopDynamicRttQuiet(result));
    QCOMPARE(result.outcome, DynRttApplyResult::Stopped);
    QVERIFY(!rtt->IsDynamicRtt());
    QCOMPARE(rtt->GetDynCrcMode(), 1);
    QCOMPARE(rtt->GetDynSampleDiv(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->firmware->Running(), kWaitMs);
    QVERIFY(m_prompter->asked.isEmpty());
    QVERIFY(!TrayMessageDlg::Current());
}

void tst_RttRoad::forcedCheckModeIsAdopted()
{
    Make({QStringLiteral("Scope"), 4096});
    QVERIFY(m_window->DoConnect());
    FrmRTT *rtt = m_window->rtt;
    m_window->firmware->SetForcedCheckMode(0);
    m_window->StartFirmware();
    DynRttApplyResult result;
    QVERIFY(rtt->ApplyDynamicRttQuiet({"g_counter", "g_pos"}, 1, 1, result));
    QVERIFY(result.crcForced);
    QCOMPARE(result.config.crcMode, 0);
    QCOMPARE(rtt->GetActiveDynRttConfig().crcMode, 0);
    QCOMPARE(rtt->GetDynCrcMode(), 0);
    QVERIFY(!TrayMessageDlg::Current());
    QTRY_VERIFY_WITH_TIMEOUT(Points(rtt, "g_pos") >= 50, kWaitMs);
    const QList<double> counter = Values(rtt, "g_counter");
    const QList<double> pos = Values(rtt, "g_pos");
    for (int i = 0; i < qMin(counter.size(), pos.size()); ++i)
        QCOMPARE(pos.at(i), -2 * counter.at(i));

    // The interactive apply tells the user with a tray tip.
    rtt->SetDynRttOptions(1, 1);
    QVERIFY(rtt->ApplyDynamicRttConfig({"g_counter"}, 1));
    QVERIFY(TrayMessageDlg::Current());
    QCOMPARE(TrayMessageDlg::Current()->Text(), QStringLiteral("下位机为无校验模式，已自动切换为无校验（数据完整性校验关闭）。"));
}

// A target that already streams the configured variables is adopted at connect without a
// write of the block.
void tst_RttRoad::runningConfigurationIsAdoptedOnConnect()
{
    Make({QStringLiteral("Scope"), 4096});
    QVERIFY(m_window->DoConnect());
    m_window->StartFirmware();
    DynRttApplyResult result;
    QVERIFY(m_window->rtt->ApplyDynamicRttQuiet({"g_counter", "g_temp"}, 2, 0, result));
    const int applies = m_window->firmware->Applies();
    const QStringList names = m_window->rtt->GetVarNames();
    QVERIFY(m_window->DoDisConnect());

    // A new window (a project with these names), connecting to the running target.
    RttShellWindow &window = *m_window;
    {
        QMutexLocker locker(&VarHandle::instance()->Mutex());
        window.rttWindow = nullptr;
    }
    delete window.rtt;
    window.rtt = new FrmRTT;
    window.rtt->SetActive(true);
    window.rtt->SetDynRttNames(names);
    window.rtt->SetDynRttOptions(2, 0);
    window.rttWindow = window.rtt;
    QVERIFY(window.DoConnect());
    FrmRTT *rtt = window.rtt;
    QVERIFY(rtt->IsDynamicRtt());
    QCOMPARE(m_window->firmware->Applies(), applies);
    QCOMPARE(rtt->ChannelName(), QStringLiteral("rtt_channel1"));
    QCOMPARE(Cell(0, VIEW_COL_NAME), QStringLiteral("g_counter"));
    QCOMPARE(Cell(1, VIEW_COL_NAME), QStringLiteral("g_temp"));
    QTRY_VERIFY_WITH_TIMEOUT(Points(rtt, "g_temp") >= 20, kWaitMs);

    // Without names in the project, they come from the variables at the items' addresses.
    QVERIFY(window.DoDisConnect());
    {
        QMutexLocker locker(&VarHandle::instance()->Mutex());
        window.rttWindow = nullptr;
    }
    delete window.rtt;
    window.rtt = new FrmRTT;
    window.rtt->SetActive(true);
    window.rttWindow = window.rtt;
    QVERIFY(window.DoConnect());
    QVERIFY(window.rtt->IsDynamicRtt());
    QCOMPARE(window.rtt->GetVarNames(), (QStringList{"g_counter", "g_temp"}));
    QCOMPARE(m_window->firmware->Applies(), applies);
}

// A target that supports dynamic RTT but does not run it gets the project's configuration at
// connect, when the window is active; otherwise the window stays static.
void tst_RttRoad::savedConfigurationStartsOnConnect()
{
    Make({QStringLiteral("Scope"), 4096});
    m_window->StartFirmware();
    FrmRTT *rtt = m_window->rtt;
    rtt->SetDynRttNames({"g_volt", "g_mask"});
    rtt->SetDynRttOptions(3, 1);
    rtt->SetActive(false);
    QVERIFY(m_window->DoConnect());
    QVERIFY(!rtt->IsDynamicRtt());
    QCOMPARE(m_window->firmware->Applies(), 0);
    QVERIFY(m_window->DoDisConnect());

    rtt->SetActive(true);
    QVERIFY(m_window->DoConnect());
    QVERIFY(rtt->IsDynamicRtt());
    QCOMPARE(m_window->firmware->Applies(), 1);
    QCOMPARE(rtt->GetActiveDynRttConfig().sampleDiv, 3);
    QTRY_VERIFY_WITH_TIMEOUT(Points(rtt, "g_mask") >= 20, kWaitMs);
    QCOMPARE(Values(rtt, "g_volt").first(), double(3.3f));
}

// The non-interactive apply on a firmware without the dynamic-RTT block: a failure, the names
// stored, no box and no tray tip; the interactive apply warns.
void tst_RttRoad::quietApplyWithoutTheBlockShowsNothing()
{
    Make({QStringLiteral("JScope_u4"), 1024});
    m_window->hiddenVars = {QStringLiteral("g_vytRttScope"), QStringLiteral("g_vytRttScope.magic")};
    QVERIFY(m_window->DoConnect());
    FrmRTT *rtt = m_window->rtt;
    QCOMPARE(rtt->ChannelName(), QStringLiteral("rtt_channel1"));
    DynRttApplyResult result;
    QVERIFY(!rtt->ApplyDynamicRttQuiet({"g_counter"}, 2, 1, result));
    QCOMPARE(result.outcome, DynRttApplyResult::NoBlock);
    QVERIFY(m_prompter->asked.isEmpty());
    QVERIFY(!TrayMessageDlg::Current());
    QCOMPARE(rtt->GetVarNames(), QStringList{"g_counter"});
    QCOMPARE(rtt->GetDynSampleDiv(), 2);
    QVERIFY(!rtt->IsDynamicRtt());
    QCOMPARE(rtt->GetDynRttItems(), (RttDataFields{{"u", 4}}));

    QVERIFY(!rtt->ApplyDynamicRttConfig({"g_counter"}, 1));
    QCOMPARE(m_prompter->Messages(), QStringList{"未检测到动态RTT控制块。\n配置信息已保存，下次连接成功后可重新下发。"});
    QCOMPARE(m_window->firmware->Applies(), 0);
}

void tst_RttRoad::quietApplyOfUnusableNames()
{
    Make({QStringLiteral("Scope"), 4096});
    QVERIFY(m_window->DoConnect());
    FrmRTT *rtt = m_window->rtt;
    DynRttApplyResult result;
    QVERIFY(!rtt->ApplyDynamicRttQuiet({"nope", "g_pair", "g_arr3"}, 1, 0, result));
    QCOMPARE(result.outcome, DynRttApplyResult::NoUsableVariable);
    QCOMPARE(result.invalidNames, (QStringList{"nope", "g_pair", "g_arr3"}));
    QVERIFY(m_prompter->asked.isEmpty());
    QCOMPARE(m_window->firmware->Applies(), 0);
    QVERIFY(m_window->IsUiTimerActive());

    // With one usable name the rest are reported, in a box only when interactive.
    QVERIFY(rtt->ApplyDynamicRttQuiet({"nope", "g_flag"}, 1, 0, result));
    QCOMPARE(result.invalidNames, QStringList{"nope"});
    QVERIFY(m_prompter->asked.isEmpty());
    QVERIFY(rtt->ApplyDynamicRttConfig({"nope", "g_flag"}, 1));
    QCOMPARE(m_prompter->Messages(), QStringList{"以下变量无效或不支持，已忽略：\nnope"});
    QVERIFY(m_window->IsUiTimerActive());
}

// Configuration changes and channel detections one after another while the firmware streams
// fast and batches are decoded and delivered: no batch entry of the current generation names a
// record the window does not hold, and every curve holds only samples of its own layout. Some
// detections run while a batch is on its way to the window (decoded before the rebuild, handed
// over after it): the window drops that batch whole.
void tst_RttRoad::rebuildsWhileBatchesAreInFlight()
{
    Make({QStringLiteral("Scope"), 8192});
    QVERIFY(m_window->DoConnect());
    FrmRTT *rtt = m_window->rtt;
    int foreignEntries = 0;
    int olderEntries = 0;
    bool rebuildInBatch = false;
    m_window->beforeRtt = [&](const SampleBatch &batch) {
        if (rebuildInBatch) {
            rebuildInBatch = false;
            rtt->RefreshDataSymbols();
        }
        for (const VarSamples *entry : batch) {
            if (entry->generation == 0)
                continue;
            if (entry->generation != rtt->ConfigGeneration()) {
                ++olderEntries;
                continue;
            }
            if (!rtt->RttVars().contains(entry->var))
                ++foreignEntries;
        }
    };
    m_window->StartFirmware(20000);
    const QList<QStringList> layouts = {{"g_counter"},
                                        {"g_speed", "g_counter", "g_wave"},
                                        {"g_big", "g_counter"},
                                        {"g_flag", "g_u16", "g_counter", "g_sine", "g_pos"}};
    QElapsedTimer timer;
    timer.start();
    int round = 0;
    int checked = 0;
    while (timer.elapsed() < 4000 || round < 8) {
        const QStringList &names = layouts.at(round % layouts.size());
        DynRttApplyResult result;
        switch (round % 3) {
        case 0:
            QVERIFY(rtt->ApplyDynamicRttQuiet(names, 1 + round % 3, round % 2, result));
            break;
        case 1:
            if (round % 2) {
                rebuildInBatch = true;
                QTRY_VERIFY_WITH_TIMEOUT(!rebuildInBatch, kWaitMs);
            } else {
                rtt->RefreshDataSymbols();
            }
            break;
        default:
            QVERIFY(rtt->ApplyDynamicRttQuiet(names, 1, 1, result));
            break;
        }
        QVERIFY(rtt->IsDynamicRtt());
        const int before = Points(rtt, "g_counter");
        QTRY_VERIFY_WITH_TIMEOUT(Points(rtt, "g_counter") > before + 20, kWaitMs);
        // Every counter sample of this layout is one of the firmware's, in steps of the divider.
        const QList<double> counter = Values(rtt, "g_counter");
        const double step = rtt->GetActiveDynRttConfig().sampleDiv;
        for (int i = 1; i < counter.size(); ++i) {
            const double d = counter.at(i) - counter.at(i - 1);
            QVERIFY2(d > 0 && std::fmod(d, step) == 0,
                     qPrintable(QStringLiteral("round %1: %2 after %3").arg(round).arg(counter.at(i)).arg(counter.at(i - 1))));
        }
        checked += counter.size();
        ++round;
    }
    m_window->StopFirmware();
    QCOMPARE(foreignEntries, 0);
    QVERIFY(olderEntries > 0);
    QVERIFY(checked > 0);
    qInfo("%d rounds, %d counter samples checked, %d entries of older generations dropped", round, checked,
          olderEntries);
}

// The ring is read every rttInterval ms or its frames are lost: the reads run above every
// ordinary thread where the system grants that (the real-time class, else a lower nice value),
// so that a loaded machine's processes do not hold them up.
void tst_RttRoad::readsRunAboveOrdinaryThreads()
{
    const bool realTime = RealTimeGranted();
    const int lowestNice = LowestNiceGranted();
    if (!realTime && lowestNice >= 0)
        QSKIP("this system grants a thread neither the real-time class nor a lower nice value");
    Make({QStringLiteral("Scope"), 4096});
    const std::shared_ptr<CSimBoard> board = m_window->firmware->Board();
    ProbeOne::SetBackendFactory([board] { return std::make_unique<SchedulingProbe>(board); });
    SchedulingProbe::reads.store(0);
    QVERIFY(m_window->DoConnect());
    m_window->StartFirmware();
    DynRttApplyResult result;
    QVERIFY(m_window->rtt->ApplyDynamicRttQuiet({"g_counter"}, 1, 1, result));
    QTRY_VERIFY_WITH_TIMEOUT(Points(m_window->rtt, "g_counter") >= 20, kWaitMs);
    QVERIFY(SchedulingProbe::reads.load() > 0);
    if (realTime) {
        QCOMPARE(SchedulingProbe::policy.load(), int(SCHED_RR));
    } else {
        QCOMPARE(SchedulingProbe::policy.load(), int(SCHED_OTHER));
        QCOMPARE(SchedulingProbe::nice.load(), lowestNice);
    }
    // The GUI thread stays an ordinary one.
    QCOMPARE(sched_getscheduler(0), int(SCHED_OTHER));
}

QTEST_MAIN(tst_RttRoad)
#include "tst_rttroad.moc"
