// The recorder window against the test firmware in QEMU, as the program drives it: a J-Link
// link through QEMU's GDB stub finds the recorder block and the RTT control block at
// connect, the window's start writes the settings into the block, the engine polls the
// recorder state, and the window pulls the channels' RTT buffers, draws them around the
// trigger and resets the recorder. The pulled values are checked against what the firmware
// samples: its 32-bit counter on one channel and the counter's low byte on another, the
// trigger on the low byte rising through 100.
#include "curvetestsupport.h"
#include "fakeenginewindow.h"
#include "fakeprompter.h"
#include "firmwarefixture.h"
#include "frmrecorder.h"
#include "gdbremoteprobe.h"
#include "globalparams.h"
#include "linkadaptor.h"
#include "linkmanager.h"
#include "modelvars.h"
#include "plotmarkers.h"
#include "probeone.h"
#include "recorderbufferinfo.h"
#include "recorderlink.h"
#include "recordertestsupport.h"
#include "symreader.h"
#include "triggertestsupport.h"
#include "varhandle.h"
#include "varinfolist.h"
#include "varsamples.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

const QString kCnt32 = QStringLiteral("g_cnt32");
const QString kCnt8 = QStringLiteral("g_cnt8");
const int kDepth = 200; // samples the firmware keeps per channel
const int kWaitMs = 30000;

// The shell's part around the recorder window: the connect sequence of a J-Link link with
// RTT, the window's poll list and batches, and the recorder entry points on the link.
class RecorderShellWindow : public FakeEngineWindow
{
public:
    explicit RecorderShellWindow(const VarInfoList &infos)
    {
        makeVars = [infos](QList<VarDef *> &vars) { vars << RttChannelVars() << CollectModelVars(infos); };
        collect = [this](QList<VarDef *> &all, QList<VarDef *> &watched) {
            if (recorder && recorder->IsActive())
                recorder->CollectPollVars(all, watched);
        };
        onBatch = [this](const SampleBatch &batch) {
            if (!recorder || !recorder->IsActive())
                return;
            const VarSamples *state = batch.value(FrmRecorder::STATE_VAR);
            if (state && !state->values.isEmpty())
                states << int(state->values.last().ToDouble());
            recorder->OnRecorderValues(batch);
            // A state that stays at 3 brings the batch again: nothing may be pulled twice.
            if (repeatReadyBatches && state && !state->values.isEmpty() && int(state->values.last().ToDouble()) == 3)
                recorder->OnRecorderValues(batch);
        };
        startRecorder = [this](const RecorderParam &param) {
            if (!connected && !DoConnect())
                return false;
            QString error;
            return CRecorderLink::WriteSettings(param, error);
        };
        getRecorderBuffers = [this](RecorderBufferInfo &info) { return connected && CRecorderLink::ReadBuffers(info); };
    }

    ~RecorderShellWindow() override
    {
        DoDisConnect();
        makeVars = [](QList<VarDef *> &) {};
        collect = nullptr;
        onBatch = nullptr;
        VarHandle::instance()->ReloadVars();
    }

    bool DoConnect() override
    {
        ++connectCalls;
        LinkManager *links = LinkManager::instance();
        QElapsedTimer waited;
        waited.start();
        // The stub listens once the emulator runs.
        while (!links->Open()) {
            if (waited.elapsed() > kWaitMs)
                return false;
            QTest::qWait(50);
        }
        debugLibType = links->FindViewerBlock();
        if (debugLibType >= 1)
            links->RTTStart();
        connected = true;
        VarHandle::instance()->ReloadVars();
        VarHandle::instance()->StartTimers();
        return true;
    }

    quint32 GetVarAddr(const QString &name) const override { return VarHandle::instance()->GetVarAddr(name); }

    bool ReadValue(const QString &name, double &value)
    {
        VarDef *var = VarHandle::instance()->FindVar(name);
        QByteArray raw;
        if (!var || !LinkManager::instance()->ReadVarRaw(var, raw) || raw.size() < int(var->length))
            return false;
        value = var->RawToDouble(raw);
        return true;
    }

    FrmRecorder *recorder = nullptr;
    QList<int> states;
    bool repeatReadyBatches = false;
};

} // namespace

class tst_RecorderRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void recordingComesBackAroundTheTrigger();
    void stopWhileWaitingResetsTheRecorder();
    void buffersReportedByTheTarget();

private:
    RecorderParam Settings(int postNum) const;

    CFirmwareFixture m_fw;
    VarInfoList m_infos;
    std::unique_ptr<FakePrompter> m_prompter;
    std::unique_ptr<RecorderShellWindow> m_window;
    std::unique_ptr<FrmRecorder> m_form;
};

void tst_RecorderRoad::initTestCase()
{
    m_fw.m_qemu.EnableGdbStub(true);
    FIRMWARE_BOOT_OR_SKIP(m_fw);
    QString error;
    SymReader reader;
    QVERIFY2(reader.DoParse(CQemuTarget::DefaultFirmwareElf(), m_infos, nullptr, &error), qPrintable(error));
    // The link manager installs the configured back end when it is made; the test's comes after.
    LinkManager::instance();
    const quint16 port = m_fw.m_qemu.GdbPort();
    ProbeOne::SetBackendFactory([port] { return std::make_unique<CGdbRemoteProbe>(QStringLiteral("127.0.0.1"), port); });
    g_globalParams = GlobalParams();
    g_globalParams.linkType = 0; // J-Link
    g_globalParams.uiInterval = 20;

    m_prompter = std::make_unique<FakePrompter>();
    m_window = std::make_unique<RecorderShellWindow>(m_infos);
    m_window->Install();
    m_form = std::make_unique<FrmRecorder>();
    m_form->setWindowTitle(QStringLiteral("Recorder1"));
    m_form->SetActive(true);
    m_window->recorder = m_form.get();
    QVERIFY(m_window->DoConnect());
    QCOMPARE(m_window->debugLibType, 2);
}

void tst_RecorderRoad::cleanupTestCase()
{
    if (m_window)
        m_window->recorder = nullptr;
    m_window.reset();
    m_form.reset();
    m_prompter.reset();
    ProbeOne::SetBackendFactory({});
}

// Every function starts from a recorder block with no channel set and a time base of one tick,
// whatever the function before it wrote there.
void tst_RecorderRoad::init()
{
    VarHandle *engine = VarHandle::instance();
    LinkManager *link = LinkManager::instance();
    const QByteArray zero(4, '\0');
    for (int ch = 0;; ++ch) {
        const quint32 addr = engine->GetVarAddr(QStringLiteral("_VYT_VIEWER.chanAddr[%1]").arg(ch));
        const quint32 width = engine->GetVarAddr(QStringLiteral("_VYT_VIEWER.chanWidth[%1]").arg(ch));
        if (addr == 0 || width == 0)
            break;
        QVERIFY(link->WriteMem(addr, 4, zero));
        QVERIFY(link->WriteMem(width, 4, zero));
    }
    const quint32 timeBase = engine->GetVarAddr(QStringLiteral("_VYT_VIEWER.timeBase"));
    QVERIFY(timeBase != 0);
    QVERIFY(link->WriteMem(timeBase, 4, QByteArray("\x01\0\0\0", 4)));
}

RecorderParam tst_RecorderRoad::Settings(int postNum) const
{
    VarHandle *engine = VarHandle::instance();
    RecorderParam param;
    TriggerCondition cond = Cond(kCnt8, CROSS_UP, 100);
    cond.addr = engine->GetVarAddr(kCnt8);
    param.conds << cond;
    param.channels << Channel(2, kCnt32, engine->GetVarAddr(kCnt32), 4) << Channel(3, kCnt8, cond.addr, 1);
    param.timeBase = 1;
    param.postNum = postNum;
    return param;
}

void tst_RecorderRoad::recordingComesBackAroundTheTrigger()
{
    const int postNum = 50;
    m_form->SetRecorderConditions(Settings(postNum));
    // The new channels join the poll list.
    VarHandle::instance()->ReloadVars();
    QVERIFY(VarHandle::instance()->FindViewVar(FrmRecorder::STATE_VAR));
    m_window->repeatReadyBatches = true;

    m_form->findChild<QPushButton *>(QStringLiteral("btnStart"))->click();
    QVERIFY(m_form->IsRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->IsRunning(), kWaitMs);
    QVERIFY2(m_window->states.contains(3), "the window saw the buffers ready");
    QCOMPARE(m_form->StatusText(), QStringLiteral("等待启动"));

    RecPlotKit *plot = m_form->GetPlot();
    CPlotGraph *counts = plot->FindGraph(kCnt32);
    CPlotGraph *bytes = plot->FindGraph(kCnt8);
    QVERIFY(counts && bytes);
    // Every sample once, in order: the counter moves by one per sample, and the other channel
    // holds its low byte at the same index.
    QCOMPARE(counts->PointCount(), kDepth);
    QCOMPARE(bytes->PointCount(), kDepth);
    for (int i = 0; i < kDepth; ++i) {
        QCOMPARE(counts->KeyAt(i), double(i));
        const quint32 t = quint32(counts->ValueAt(i));
        QCOMPARE(quint32(bytes->ValueAt(i)), t & 0xFFu);
        if (i > 0)
            QCOMPARE(t - quint32(counts->ValueAt(i - 1)), 1u);
    }
    // The trigger sample lies postNum samples before the last one, and the line marks it.
    const int at = kDepth - 1 - postNum;
    QCOMPARE(bytes->ValueAt(at), 100.0);
    QCOMPARE(bytes->ValueAt(at - 1), 99.0);
    QCOMPARE(MarkerLineKeys(plot), QList<double>{double(at)});

    // The window reset the recorder.
    double state = -1;
    QTRY_VERIFY_WITH_TIMEOUT(m_window->ReadValue(FrmRecorder::STATE_VAR, state) && state == 0, kWaitMs);

    // A second recording starts from empty curves.
    m_window->repeatReadyBatches = false;
    m_form->findChild<QPushButton *>(QStringLiteral("btnStart"))->click();
    QVERIFY(m_form->IsRunning());
    QCOMPARE(counts->PointCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->IsRunning(), kWaitMs);
    QCOMPARE(counts->PointCount(), kDepth);
    QCOMPARE(bytes->ValueAt(at), 100.0);
}

// The trigger never comes (the counter's low byte never falls through 300): only the reset
// that stop writes returns the armed recorder to idle.
void tst_RecorderRoad::stopWhileWaitingResetsTheRecorder()
{
    RecorderParam param = Settings(10);
    param.conds[0].oper = CROSS_DOWN;
    param.conds[0].thres = 300;
    m_form->SetRecorderConditions(param);
    QPushButton *button = m_form->findChild<QPushButton *>(QStringLiteral("btnStart"));
    button->click();
    QVERIFY(m_form->IsRunning());
    double state = -1;
    QTRY_VERIFY_WITH_TIMEOUT(m_window->ReadValue(FrmRecorder::STATE_VAR, state) && state == 1, kWaitMs);
    button->click();
    QVERIFY(!m_form->IsRunning());
    QCOMPARE(m_form->StatusText(), QStringLiteral("空闲"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->ReadValue(FrmRecorder::STATE_VAR, state) && state == 0, kWaitMs);
}

void tst_RecorderRoad::buffersReportedByTheTarget()
{
    RecorderBufferInfo info;
    QVERIFY(m_window->GetRecorderBuffers(info));
    QCOMPARE(info.count, 5);
    QCOMPARE(info.buffers.size(), 5);
    QCOMPARE(info.buffers.at(0).name, QStringLiteral("Terminal"));
    QCOMPARE(info.buffers.at(2).name, QStringLiteral("Recorder2"));
    QCOMPARE(info.buffers.at(2).size, 1024u);
    QCOMPARE(info.buffers.at(1).size, 4096u);

    // The buffer channel settings go into the block: channel 4 records the counter, 2 bytes,
    // and channel 3 its low byte.
    RecorderBufferInfo changed;
    changed.timeBase = 3;
    RttChannelDesc low;
    low.channel = 3;
    low.addr = VarHandle::instance()->GetVarAddr(kCnt8);
    low.width = 1;
    RttChannelDesc desc;
    desc.channel = 4;
    desc.addr = VarHandle::instance()->GetVarAddr(kCnt32);
    desc.width = 2;
    changed.buffers << low << desc;
    QVERIFY(CRecorderLink::WriteBuffers(changed));
    double value = 0;
    QVERIFY(m_window->ReadValue(QStringLiteral("_VYT_VIEWER.timeBase"), value));
    QCOMPARE(value, 3.0);
    QVERIFY(m_window->ReadValue(QStringLiteral("_VYT_VIEWER.chanAddr[4]"), value));
    QCOMPARE(quint32(value), desc.addr);
    QVERIFY(m_window->ReadValue(QStringLiteral("_VYT_VIEWER.chanWidth[4]"), value));
    QCOMPARE(value, 2.0);

    // The report after the next connect names the variable at each channel's address.
    QVERIFY(m_window->DoDisConnect());
    QVERIFY(m_window->DoConnect());
    QVERIFY(m_window->GetRecorderBuffers(info));
    QCOMPARE(info.timeBase, 3u);
    QCOMPARE(info.buffers.at(4).varName, kCnt32);
    QCOMPARE(info.buffers.at(4).width, 2u);
    QCOMPARE(info.buffers.at(3).varName, kCnt8);

    // Settings without a condition never reach the block.
    QString error;
    RecorderParam empty;
    QVERIFY(!CRecorderLink::WriteSettings(empty, error));
    QVERIFY(!error.isEmpty());
}

QTEST_MAIN(tst_RecorderRoad)
#include "tst_recorderroad.moc"
