// SEGGER RTT, the recorder block and the dynamic-RTT block of the firmware, over the
// TCP-client link. On this link the connect finds no debug library (only a J-Link link looks
// for the control blocks), so the engine reads no RTT channel itself; these tests drive the
// link's own operations on the connected adaptor instead: the control-block search, the ring
// reads and writes, the dynamic-RTT block operations, guarded writes of the recorder settings
// at the addresses from the debug information. RTT data goes to the engine's channel records
// and is decoded by its analysis.
//
// The ring reads and writes are called on the adaptor directly, outside the link mutex; no
// variable is read cyclically here, so nothing else uses the link meanwhile.
#include "faultproxy.h"
#include "firmwareenginewindow.h"
#include "firmwarefixture.h"
#include "fakerttwindow.h"

#include "dynrttblock.h"
#include "linkadaptor.h"
#include "linkmanager.h"
#include "rttcontrolblock.h"
#include "rttterminal.h"
#include "vardef.h"
#include "varhandle.h"
#include "viewerblock.h"

#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <memory>

namespace {

double SineAt(quint32 t)
{
    return std::sin(2.0 * M_PI * double(t % 1000) / 1000.0);
}

// Lines of RTT terminal text without the firmware's once-a-second lines.
QStringList Echoes(const QByteArray &text)
{
    QStringList lines;
    for (const QString &line : QString::fromLatin1(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("uptime ")))
            lines << line;
    }
    return lines;
}

} // namespace

class TestFirmwareLinkRtt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void controlBlockFound_data();
    void controlBlockFound();
    void terminalTextReachesTheEngine();
    void commandsComeBack_data();
    void commandsComeBack();
    void terminalStreamSurvivesLinkFaults_data();
    void terminalStreamSurvivesLinkFaults();
    void dynamicRttFramesDecode_data();
    void dynamicRttFramesDecode();
    void rejectedDynamicRttConfiguration();
    void recorderReturnsItsSamplesAfterTheTrigger();

private:
    CLinkAdaptor *Link() const { return m_window->Link(); }
    // Reads terminal text from up channel 0 until it holds count echo lines.
    QStringList CollectEchoes(int count);
    // Sets the RTT data window for a dynamic-RTT configuration as it does when applying one:
    // under the engine mutex, with the engine's RTT state cleared.
    void ShowDynamic(const DynRttConfig &config);
    bool DownChannelDrained();

    FakeRttWindow m_rtt;
    // Between the link and the emulated UART; it passes everything unless a test arms it.
    CFaultProxy m_proxy;
    std::unique_ptr<FirmwareEngineWindow> m_window;
};

void TestFirmwareLinkRtt::initTestCase()
{
    m_window = std::make_unique<FirmwareEngineWindow>();
    m_window->rttWindow = &m_rtt;
    m_window->proxy = &m_proxy;
    FIRMWARE_BOOT_OR_SKIP(*m_window);
    QVERIFY(Link()->findRttControlBlock());
}

void TestFirmwareLinkRtt::cleanupTestCase()
{
    m_window.reset();
}

void TestFirmwareLinkRtt::controlBlockFound_data()
{
    QTest::addColumn<bool>("symbolKnown");
    QTest::newRow("through the debug information") << true;
    QTest::newRow("by scanning RAM") << false;
}

void TestFirmwareLinkRtt::controlBlockFound()
{
    QFETCH(bool, symbolKnown);
    if (!symbolKnown)
        m_window->hiddenVars << QStringLiteral("_SEGGER_RTT.acID");
    const bool found = Link()->findRttControlBlock();
    m_window->hiddenVars.clear();
    QVERIFY(found);
    const quint32 block = m_window->SymbolAddr(QStringLiteral("_SEGGER_RTT"));
    QCOMPARE(Link()->RttControlBlockAddr(), block);
    QCOMPARE(Link()->UpCount(), 5u);
    QCOMPARE(Link()->DownCount(), 1u);
    QCOMPARE(Link()->UpDescAddr(), block + 24);
    QCOMPARE(Link()->DownDescAddr(), block + 24 + 5 * 24);
    const QStringList upNames = {"Terminal", "Scope", "Recorder2", "Recorder3", "Recorder4"};
    for (int i = 0; i < upNames.size(); ++i)
        QCOMPARE(Link()->UpChannelName(i), upNames.at(i));
    QCOMPARE(Link()->DownChannelName(0), QStringLiteral("Terminal"));
}

// The once-a-second line, read from the ring through the link and decoded as channel 0 text
// by the engine's analysis.
void TestFirmwareLinkRtt::terminalTextReachesTheEngine()
{
    m_window->Watch({{QStringLiteral("rtt_channel0"), 0}});
    static const QRegularExpression line(QStringLiteral("uptime (\\d+) s, cnt32=(\\d+)\n"));
    QRegularExpressionMatch match;
    const auto gotLine = [&] {
        if (!m_window->FeedChannel(0))
            return false;
        match = line.match(m_window->texts.value(QStringLiteral("rtt_channel0")).join(QString()));
        return match.hasMatch();
    };
    QTRY_VERIFY_WITH_TIMEOUT(gotLine(), FirmwareEngineWindow::WAIT_MS);
    QCOMPARE(match.captured(2).toLongLong(), match.captured(1).toLongLong() * 1000);
}

void TestFirmwareLinkRtt::commandsComeBack_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QStringList>("echoes");
    QTest::newRow("one line") << QList<QByteArray>{"status\n"} << QStringList{"echo: status"};
    QTest::newRow("CR LF, two lines") << QList<QByteArray>{"a 1\r\nb 2\r\n"} << QStringList{"echo: a 1", "echo: b 2"};
    QTest::newRow("line split over two writes") << QList<QByteArray>{"set spe", "ed 100\n"}
                                                << QStringList{"echo: set speed 100"};
    // 200 bytes twice through the 256-byte down buffer: the second write wraps its end.
    QList<QByteArray> batches;
    QStringList expected;
    for (int round = 0; round < 2; ++round) {
        QByteArray batch;
        for (int i = 0; i < 10; ++i) {
            const QByteArray cmd = "command-" + QByteArray::number(round * 10 + i) + "-" + QByteArray(9, char('a' + i));
            batch += cmd + '\n';
            expected << QStringLiteral("echo: ") + QString::fromLatin1(cmd);
        }
        batches << batch;
    }
    QTest::newRow("down buffer wraps") << batches << expected;
}

void TestFirmwareLinkRtt::commandsComeBack()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QStringList, echoes);
    QByteArray stale;
    QVERIFY(Link()->RTTRead(0, stale));
    for (const QByteArray &data : qAsConst(writes)) {
        QVERIFY(Link()->RTTWrite(0, data));
        // The firmware takes a write before the next one would not fit beside it.
        QTRY_VERIFY_WITH_TIMEOUT(DownChannelDrained(), FirmwareEngineWindow::WAIT_MS);
    }
    QCOMPARE(CollectEchoes(echoes.size()), echoes);
}

void TestFirmwareLinkRtt::terminalStreamSurvivesLinkFaults_data()
{
    RttTerminal::AddExchangeFaultRows();
}

// The terminal text read through a link that loses write-back replies or requests, or delivers
// requests twice, is the firmware's stream byte for byte.
void TestFirmwareLinkRtt::terminalStreamSurvivesLinkFaults()
{
    QFETCH(int, fault);
    QFETCH(int, aim);
    QFETCH(int, frames);
    const RttTerminal::Fault armed{CFaultProxy::Fault(fault), CFaultProxy::Aim(aim), frames};
    static const QRegularExpression status(QStringLiteral("^uptime (\\d+) s, cnt32=\\d+$"));
    QString why;
    QVERIFY2(RttTerminal::StreamSurvives(*Link(), m_proxy, armed, {"first", "second", "third"}, status,
                                         FirmwareEngineWindow::WAIT_MS, why),
             qPrintable(why));
}

bool TestFirmwareLinkRtt::DownChannelDrained()
{
    QByteArray offsets;
    return LinkManager::instance()->ReadMem(Link()->DownDescAddr() + RttLayout::WR_OFF_OFFSET, 8, offsets)
           && offsets.size() == 8 && ReadLe32(offsets, 0) == ReadLe32(offsets, 4);
}

QStringList TestFirmwareLinkRtt::CollectEchoes(int count)
{
    QByteArray text;
    const auto complete = [&] {
        QByteArray chunk;
        if (!Link()->RTTRead(0, chunk))
            return false;
        text += chunk;
        return Echoes(text).size() >= count && text.endsWith('\n');
    };
    QElapsedTimer timer;
    timer.start();
    while (!complete() && timer.elapsed() < FirmwareEngineWindow::WAIT_MS)
        QTest::qWait(5);
    return Echoes(text);
}

void TestFirmwareLinkRtt::ShowDynamic(const DynRttConfig &config)
{
    VarHandle *engine = VarHandle::instance();
    QMutexLocker locker(&engine->Mutex());
    m_rtt.dynamic = true;
    m_rtt.config = config;
    m_rtt.SetFields(DynRttTypeName(config));
    engine->ClearRttBuffers();
    engine->ClearDynRttState();
}

void TestFirmwareLinkRtt::dynamicRttFramesDecode_data()
{
    QTest::addColumn<int>("divider");
    QTest::addColumn<int>("checkMode");
    QTest::addColumn<int>("readEveryMs");
    QTest::addColumn<int>("samples");
    QTest::newRow("framed, every 5th millisecond") << 5 << 1 << 10 << 60;
    QTest::newRow("bare payloads, every 3rd millisecond") << 3 << 0 << 10 << 60;
    // Over a third of the 4 KiB ring waits at each read and the ring wraps: whole-ring reads.
    QTest::newRow("framed, read in bursts") << 1 << 1 << 120 << 600;
}

// The program's configuration of five variables (one behind a pointer) goes into
// g_vytRttScope; the frames on up channel 1 decode into values that agree with the counter
// sampled with them.
void TestFirmwareLinkRtt::dynamicRttFramesDecode()
{
    QFETCH(int, divider);
    QFETCH(int, checkMode);
    QFETCH(int, readEveryMs);
    QFETCH(int, samples);
    CLinkAdaptor *link = Link();
    QVERIFY(link->findDynamicRttBlock());
    QCOMPARE(link->DynRttBlockAddr(), m_window->SymbolAddr(QStringLiteral("g_vytRttScope")));

    const QStringList names = {"g_cnt32", "g_sineF32", "g_scnt16", "g_pMotor->speed", "g_motor.current"};
    DynRttConfig config;
    config.sampleDiv = divider;
    config.crcMode = checkMode;
    for (const QString &name : names) {
        DynRttItem item;
        QVERIFY2(ResolveDynRttItem(name, &item, nullptr), qPrintable(name));
        config.AddItem(new DynRttItem(item));
    }
    QCOMPARE(config.items.at(3)->addr, m_window->SymbolAddr(QStringLiteral("g_motor")) + 8);
    QCOMPARE(config.items.at(1)->kind, int(DynRttItem::KIND_REAL));

    // Stop what may run, drain the channel, then apply as the RTT window does.
    QVERIFY(link->StopDynRtt());
    link->FlushRttChannel1();
    m_window->Watch({{QStringLiteral("rtt_channel1"), 0}});
    ShowDynamic(config);
    QVERIFY(link->writeDynamicRttConfig(config));
    QVERIFY(link->waitDynamicRttRunning(100));
    QVERIFY(link->IsDynRttActive());
    // As the RTT window does: frames of the old layout written until the firmware took the
    // new one go before any is decoded (bare payloads cannot be told apart).
    link->FlushRttChannel1();
    DynRttConfig applied;
    QVERIFY(link->ReadDynRttConfig(applied));
    QVERIFY(applied.SameAs(config));

    // A read that misses the link's time-out (the emulator got no processor for a while) is
    // made again at the next tick, as the RTT window does: the bytes stay in the ring, or in
    // the link's ledger when only the new read offset did not reach the target.
    QElapsedTimer timer;
    timer.start();
    int failedReads = 0;
    while (m_window->ValueCount(names.last()) < samples) {
        if (!m_window->FeedChannel(1))
            ++failedReads;
        QVERIFY2(timer.elapsed() < FirmwareEngineWindow::WAIT_MS,
                 qPrintable(QStringLiteral("%1 samples, %2 failed reads")
                                .arg(m_window->ValueCount(names.last()))
                                .arg(failedReads)));
        QTest::qWait(readEveryMs);
    }
    QVERIFY(link->StopDynRtt());
    QVERIFY(!link->IsDynRttActive());
    QTRY_VERIFY_WITH_TIMEOUT(m_window->FeedChannel(1), FirmwareEngineWindow::WAIT_MS);
    QVERIFY(m_window->Quiesce());

    const QList<double> t = m_window->values.value(names.at(0));
    for (const QString &name : names)
        QCOMPARE(m_window->values.value(name).size(), t.size());
    const QList<double> sine = m_window->values.value(names.at(1));
    const QList<double> negated = m_window->values.value(names.at(2));
    const QList<double> speed = m_window->values.value(names.at(3));
    const QList<double> current = m_window->values.value(names.at(4));
    qint64 missing = 0;
    for (int i = 0; i < t.size(); ++i) {
        const quint32 ms = quint32(t.at(i));
        const QString at = QStringLiteral("t=%1").arg(ms);
        QVERIFY2(std::fabs(sine.at(i) - SineAt(ms)) < 1e-6, qPrintable(at));
        QVERIFY2(negated.at(i) == double(qint16(quint16(0u - ms))), qPrintable(at));
        QVERIFY2(speed.at(i) == double(ms / 10), qPrintable(at));
        QVERIFY2(std::fabs(current.at(i) - 1000 * SineAt(ms)) <= 1, qPrintable(at));
        if (i > 0) {
            const quint32 step = ms - quint32(t.at(i - 1));
            QVERIFY2(step > 0 && step % quint32(divider) == 0, qPrintable(at));
            missing += step / quint32(divider) - 1;
        }
    }
    // Framed streams count the frames the firmware had no room for.
    if (checkMode == 1)
        QCOMPARE(qint64(VarHandle::instance()->DynRttLostFrames(1)), missing);
    QCOMPARE(VarHandle::instance()->DynRttCrcErrors(1), 0);
}

// The firmware refuses an item it cannot read; the link reports the firmware's reason
// without waiting out its tries.
void TestFirmwareLinkRtt::rejectedDynamicRttConfiguration()
{
    CLinkAdaptor *link = Link();
    QVERIFY(link->findDynamicRttBlock());
    DynRttConfig config;
    config.crcMode = 1;
    auto *item = new DynRttItem;
    item->name = QStringLiteral("unmapped");
    item->addr = 0x30000000;
    item->size = 4;
    item->kind = DynRttItem::KIND_UNSIGNED;
    config.AddItem(item);
    QVERIFY(link->StopDynRtt());
    QVERIFY(link->writeDynamicRttConfig(config));
    QTest::ignoreMessage(QtWarningMsg, "动态RTT: MCU进入ERROR状态，配置校验失败 — 变量地址为0(ERR_ITEM_ADDR)");
    QElapsedTimer timer;
    timer.start();
    // The refusal ends the wait at once, long before the tries run out (15 s).
    QVERIFY(!link->waitDynamicRttRunning(1500));
    QVERIFY2(timer.elapsed() < 7500, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
    QVERIFY(!link->IsDynRttActive());
    double code = 0;
    QVERIFY(m_window->ReadValue(QStringLiteral("g_vytRttScope.errorCode"), code));
    QCOMPARE(code, 4.0);
}

// The recorder samples g_cnt32 on channel 2 and g_cnt8 on channel 3 and triggers when g_cnt8
// rises through 100; the 200 samples come back on the RTT channels, the trigger sample 50
// before the end.
void TestFirmwareLinkRtt::recorderReturnsItsSamplesAfterTheTrigger()
{
    CLinkAdaptor *link = Link();
    const quint32 cnt32 = m_window->SymbolAddr(QStringLiteral("g_cnt32"));
    const quint32 cnt8 = m_window->SymbolAddr(QStringLiteral("g_cnt8"));
    const QList<RecorderSlot> entries = {{2, cnt32, 4}, {3, cnt8, 1}};
    RecorderTrigger trigger;
    trigger.addr = cnt8;
    trigger.oper = 1;
    trigger.threshold = 100.0;
    trigger.postNum = 50;
    const int depth = 200;

    // Only a J-Link link finds the recorder block at connect; the link's own recorder
    // operations have no block here.
    QCOMPARE(link->FindViewerBlock(), 0);
    QVERIFY(!link->WriteRecorderConfig(1, entries, trigger));

    // The same settings by name: the channel tables through the engine, the trigger block as
    // the link builds it, written last because it arms the recorder.
    VarHandle *engine = VarHandle::instance();
    for (int channel : {2, 3}) {
        QByteArray stale;
        QVERIFY(link->RTTRead(channel, stale));
    }
    QVERIFY(engine->WriteVar(QStringLiteral("_VYT_VIEWER.timeBase"), QStringLiteral("1")));
    for (const RecorderSlot &slot : entries) {
        QVERIFY(engine->WriteVar(QStringLiteral("_VYT_VIEWER.chanAddr[%1]").arg(slot.channel), QString::number(slot.addr)));
        QVERIFY(engine->WriteVar(QStringLiteral("_VYT_VIEWER.chanWidth[%1]").arg(slot.channel), QString::number(slot.width)));
    }
    const QByteArray triggerBlock = BuildRecorderTriggerBlock(trigger);
    QVERIFY(LinkManager::instance()->WriteMem(engine->GetVarAddr(QStringLiteral("_VYT_VIEWER.trigAddr")),
                                              triggerBlock.size(), triggerBlock));

    // The recorder window polls recState by name and pulls the channels from state 3 on.
    QByteArray counts;
    QByteArray bytes;
    double state = 0;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // A poll or a read that misses the link's time-out comes again at the next tick, as in
        // the recorder window.
        const bool polled = m_window->ReadValue(QStringLiteral("_VYT_VIEWER.recState"), state);
        bool drained = false;
        if (polled && (state == 3 || state == 4)) {
            QByteArray chunk;
            const bool counted = link->RTTRead(2, chunk);
            counts += chunk;
            drained = link->RTTRead(3, chunk) && counted;
            bytes += chunk;
        }
        if (polled && state == 4 && drained)
            break;
        QVERIFY2(timer.elapsed() < FirmwareEngineWindow::WAIT_MS, qPrintable(QStringLiteral("recorder state stays %1").arg(state)));
        QTest::qWait(5);
    }
    QCOMPARE(counts.size(), depth * 4);
    QCOMPARE(bytes.size(), depth * 4);
    for (int i = 0; i < depth; ++i) {
        const quint32 t = qFromLittleEndian<quint32>(counts.constData() + 4 * i);
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 4 * i), t & 0xFFu);
        if (i > 0)
            QCOMPARE(t - qFromLittleEndian<quint32>(counts.constData() + 4 * (i - 1)), 1u);
    }
    const int at = depth - 1 - int(trigger.postNum);
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 4 * at), 100u);
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 4 * (at - 1)), 99u);

    QVERIFY(engine->WriteVar(QStringLiteral("_VYT_VIEWER.recReset"), QStringLiteral("1")));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->ReadValue(QStringLiteral("_VYT_VIEWER.recState"), state) && state == 0,
                             FirmwareEngineWindow::WAIT_MS);
}

QTEST_MAIN(TestFirmwareLinkRtt)
#include "tst_link_rtt.moc"
