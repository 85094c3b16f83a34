// The recorder block _VYT_VIEWER and the dynamic-RTT block g_vytRttScope, driven over the
// packet agent as the viewer drives them.
#include "firmwarefixture.h"

#include <QTest>
#include <QtEndian>

#include <cmath>

namespace {

// One variable to stream. The tests use kind 0 for the unsigned counters, 1 for a signed one and 2
// for float and double.
struct ScopeItem
{
    quint32 addr;
    quint8 size;
    quint8 kind;
};

// A 12-byte head and ten item entries of 8 bytes: 12 + 8 * 10 = 92.
const int SCOPE_BLOCK_SIZE = 92;
// STATE, APPLY and ERROR_CODE are byte offsets in the block; RUNNING and FAILED are values of the
// byte at STATE.
const int STATE = 3;
const int APPLY = 6;
const int ERROR_CODE = 7;
const quint8 RUNNING = 2;
const quint8 FAILED = 3;

// The 92-byte block as the host writes it: state 1, apply flag 0.
QByteArray ScopeBlock(const QList<ScopeItem> &items, quint8 divider, quint8 checkMode, quint8 version = 2)
{
    // Zero-filling the block clears the apply flag, the error byte and the unused entries.
    QByteArray b(SCOPE_BLOCK_SIZE, '\0');
    b[0] = 'V';
    b[1] = 'Y';
    b[2] = char(version);
    b[3] = 1;
    b[4] = char(divider);
    // This is the full count even when the list is longer than the loop below copies. Eleven items
    // thus give a count of 11 with ten entries, and no write goes past the end of the block.
    b[5] = char(items.size());
    b[8] = char(checkMode);
    for (int i = 0; i < items.size() && i < 10; ++i) {
        // Entry i starts at 12 + 8 * i with the address, followed by size and kind; its last two
        // bytes stay 0. Entry 9 covers bytes 84 to 91, the end of the block.
        qToLittleEndian<quint32>(items.at(i).addr, b.data() + 12 + 8 * i);
        b[16 + 8 * i] = char(items.at(i).size);
        b[17 + 8 * i] = char(items.at(i).kind);
    }
    return b;
}

// Recorder block offsets with five channels.
const quint32 VIEWER_CHANNELS = 5;
// Follows the 12-byte name and the channel count at offset 12.
const quint32 TIME_BASE = 16;
// Two tables of n words precede the trigger: addresses from 20 and sizes from 20 + 4 * n. With
// five channels the trigger is at 60, the state word at 80 and the reset word at 84, so the block
// has 88 bytes.
const quint32 TRIGGER = 20 + 8 * VIEWER_CHANNELS;
const quint32 REC_STATE = TRIGGER + 20;
const quint32 REC_RESET = TRIGGER + 24;
// Samples that one recording delivers on each channel.
const int VIEWER_DEPTH = 200;

} // namespace

// One booted firmware serves all functions, and init() returns both blocks to a known state before
// each of them. The streaming tests share a pattern: stop, drain channel 1, apply a configuration,
// then look at what arrives. The recorder tests write their trigger, follow the state word and
// read channels 2 and 3.
class TestFirmwareBlocks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void viewerBlockLayout();
    void scopeBlockAtItsSymbol();
    void framedStreamCarriesTheConfiguredVariables_data();
    void framedStreamCarriesTheConfiguredVariables();
    void rawStreamCarriesBarePayloads();
    void stopEndsTheStream();
    void invalidConfigurationReportsItsError_data();
    void invalidConfigurationReportsItsError();
    void recorderRecordsAroundItsTrigger_data();
    void recorderRecordsAroundItsTrigger();
    void recorderResetWhileArmed();

private:
    quint32 Addr(const char *name) const { return m_fw.Addr(QString::fromLatin1(name)); }
    // Writes a configuration as the viewer does (block with apply 0, then apply 1) and waits
    // for the firmware's verdict; the state it ended in is returned.
    quint8 ApplyScope(const QByteArray &block);
    // Stops streaming as the viewer does: state 1, then apply 1.
    void StopScope();
    // Discards what waits in channel 1. It is of use only after StopScope, since a running stream
    // would fill the channel again.
    void DrainScope();

    CFirmwareFixture m_fw;
    // Block addresses from the symbol table, set once in initTestCase; the offsets above are added
    // to them.
    quint32 m_scope = 0;
    quint32 m_viewer = 0;
    // The recorder block as the firmware laid it out at boot.
    QByteArray m_bootViewer;
};

void TestFirmwareBlocks::initTestCase()
{
    FIRMWARE_BOOT_OR_SKIP(m_fw);
    m_scope = Addr("g_vytRttScope");
    m_viewer = Addr("_VYT_VIEWER");
    // A missing symbol must end the run here, because later writes would otherwise go to small
    // addresses near 0.
    QVERIFY(m_scope && m_viewer);
    QString error;
    // As the viewer reads it to learn n and the table addresses: 96 bytes.
    QVERIFY2(m_fw.m_agent.Read(m_viewer, 96, m_bootViewer, error), qPrintable(error));
}

// Every function starts on the boot configuration: the recorder reset, its time base, channel
// tables and trigger as at boot, no streaming and nothing waiting in the channels.
void TestFirmwareBlocks::init()
{
    QString error;
    quint32 state = 0;
    // The recorder is reset and seen in state 0 before its tables are rewritten, so they never
    // change under a recording in progress.
    QVERIFY2(m_fw.m_agent.WriteValue<quint32>(m_viewer + REC_RESET, 1, error), qPrintable(error));
    QVERIFY2(m_fw.WaitForU32(m_viewer + REC_STATE, 0, CFirmwareFixture::WAIT_MS, state, error), qPrintable(error));
    // Restores bytes 16 to 79: time base, channel tables and trigger. The range stops short of the
    // state and reset words.
    QVERIFY2(m_fw.m_agent.Write(m_viewer + TIME_BASE, m_bootViewer.mid(int(TIME_BASE), int(REC_STATE - TIME_BASE)), error),
             qPrintable(error));
    // Streaming stops before the channels are emptied, otherwise channel 1 could fill again after
    // its read.
    StopScope();
    for (int channel : {1, 2, 3}) {
        QByteArray stale;
        QVERIFY2(m_fw.RttRead(channel, stale, error), qPrintable(error));
    }
}

void TestFirmwareBlocks::viewerBlockLayout()
{
    QString error;
    QByteArray name;
    QVERIFY2(m_fw.m_agent.Read(m_viewer, 12, name, error), qPrintable(error));
    // Looks for the text at position 0 instead of comparing all 12 bytes, so what follows it does
    // not matter.
    QCOMPARE(name.indexOf("VYT_VIEWER"), 0);
    // The block as the viewer read it at boot.
    const QByteArray &image = m_bootViewer;
    const quint32 n = qFromLittleEndian<quint32>(image.constData() + 12);
    QCOMPARE(n, VIEWER_CHANNELS);
    // 60 + 28 = 88 bytes for five channels; a firmware built with another channel count would fail
    // here and at the check of n.
    QCOMPARE(m_fw.m_symbols.Size(QStringLiteral("_VYT_VIEWER")), TRIGGER + 28);
    QCOMPARE(qFromLittleEndian<quint32>(image.constData() + TIME_BASE), 1u);
    // Address and size of each channel are 0 at boot, so no channel is configured yet.
    for (quint32 ch = 0; ch < n; ++ch) {
        QCOMPARE(qFromLittleEndian<quint32>(image.constData() + 20 + 4 * ch), 0u);
        QCOMPARE(qFromLittleEndian<quint32>(image.constData() + 20 + 4 * n + 4 * ch), 0u);
    }
    QCOMPARE(qFromLittleEndian<quint32>(image.constData() + REC_STATE), 0u);
    // Read from the firmware now, in addition to the boot copy. Starting at 1 means that the
    // expected 0 has to come from the read.
    quint32 state = 1;
    QVERIFY2(m_fw.m_agent.ReadValue<quint32>(m_viewer + REC_STATE, state, error), qPrintable(error));
    QCOMPARE(state, 0u);
}

void TestFirmwareBlocks::scopeBlockAtItsSymbol()
{
    QCOMPARE(m_fw.m_symbols.Size(QStringLiteral("g_vytRttScope")), quint32(SCOPE_BLOCK_SIZE));
    QString error;
    QByteArray head;
    QVERIFY2(m_fw.m_agent.Read(m_scope, 8, head, error), qPrintable(error));
    QCOMPARE(head.left(2), QByteArray("VY"));
    QCOMPARE(int(head.at(2)), 2);
}

quint8 TestFirmwareBlocks::ApplyScope(const QByteArray &block)
{
    QString error;
    // The block carries apply 0, and the flag follows in a write of its own, so the firmware is
    // not told to act before the whole configuration is in place.
    if (!m_fw.m_agent.Write(m_scope, block, error)
        || !m_fw.m_agent.WriteValue<quint8>(m_scope + APPLY, 1, error)) {
        qWarning() << error;
        // QVERIFY cannot be used in a function that returns a value. 0 is neither RUNNING nor
        // FAILED, so the caller's QCOMPARE reports the failure.
        return 0;
    }
    quint8 state = 0;
    QElapsedTimer timer;
    timer.start();
    // The block just written set the state to 1, so a RUNNING or FAILED seen here belongs to this
    // configuration and not to an earlier one. On a timeout the last state read is returned, which
    // fails the caller's comparison too.
    while (timer.elapsed() < CFirmwareFixture::WAIT_MS) {
        if (!m_fw.m_agent.ReadValue<quint8>(m_scope + STATE, state, error))
            break;
        if (state == RUNNING || state == FAILED)
            break;
        QTest::qWait(2);
    }
    return state;
}

void TestFirmwareBlocks::StopScope()
{
    QString error;
    // The state has to be in place before the apply flag asks the firmware to look at it.
    QVERIFY2(m_fw.m_agent.WriteValue<quint8>(m_scope + STATE, 1, error), qPrintable(error));
    QVERIFY2(m_fw.m_agent.WriteValue<quint8>(m_scope + APPLY, 1, error), qPrintable(error));
}

void TestFirmwareBlocks::DrainScope()
{
    QByteArray stale;
    QString error;
    QVERIFY2(m_fw.RttRead(1, stale, error), qPrintable(error));
}

void TestFirmwareBlocks::framedStreamCarriesTheConfiguredVariables_data()
{
    QTest::addColumn<int>("divider");
    QTest::newRow("every millisecond") << 1;
    QTest::newRow("every 7th millisecond") << 7;
}

// Frames: 'Z', sequence, payload (g_cnt32, g_sineF32, g_cnt64, g_scnt16), 8-bit sum.
void TestFirmwareBlocks::framedStreamCarriesTheConfiguredVariables()
{
    QFETCH(int, divider);
    const QList<ScopeItem> items = {
        {Addr("g_cnt32"), 4, 0}, {Addr("g_sineF32"), 4, 2}, {Addr("g_cnt64"), 8, 0}, {Addr("g_scnt16"), 2, 1}};
    // 4 + 4 + 8 + 2 bytes, in the order of items; a frame adds the start byte, the sequence and
    // the sum, 21 bytes in all.
    const int payload = 18;
    const int frameSize = payload + 3;
    // Stop first, then drain: the check for sequence 0 at the first frame needs an empty channel.
    StopScope();
    DrainScope();
    QCOMPARE(ApplyScope(ScopeBlock(items, quint8(divider), 1)), RUNNING);

    QByteArray stream;
    QString error;
    // 40 frames are 840 bytes, which take about 280 ms at one sample every 7 ms.
    QVERIFY2(m_fw.RttCollect(1, CFirmwareFixture::WAIT_MS, [&](const QByteArray &s) { return s.size() >= 40 * frameSize; },
                             stream, error),
             qPrintable(error));
    // The stream starts at a frame boundary, with sequence 0: the buffer was empty before the
    // configuration. A frame the firmware had no room for shows as a sequence gap, and the
    // counter moves on by the divider for each sample, sent or not.
    quint8 previousSeq = 0;
    quint32 previousCount = 0;
    int frames = 0;
    // Walks whole frames only; a partial one at the end of the collected data is left out.
    for (int pos = 0; pos + frameSize <= stream.size(); pos += frameSize, ++frames) {
        const char *f = stream.constData() + pos;
        QCOMPARE(f[0], 'Z');
        quint8 sum = 0;
        // The sum covers everything before the last byte, the start byte and sequence included,
        // modulo 256.
        for (int i = 0; i < frameSize - 1; ++i)
            sum = quint8(sum + quint8(f[i]));
        QCOMPARE(quint8(f[frameSize - 1]), sum);
        const quint8 seq = quint8(f[1]);
        const quint32 t = qFromLittleEndian<quint32>(f + 2);
        if (frames == 0) {
            QCOMPARE(seq, quint8(0));
        } else {
            // The cast keeps the difference right across the wrap: from 255 to 2 it is 3, meaning
            // two frames were dropped. With a divider of 7 the counter must then have moved by 21.
            // A step of 0 would be a repeated sequence number.
            const quint8 step = quint8(seq - previousSeq);
            QVERIFY(step >= 1);
            QCOMPARE(t - previousCount, quint32(divider) * step);
        }
        previousSeq = seq;
        previousCount = t;
        float sine;
        memcpy(&sine, f + 6, 4);
        // The payload starts at f + 2, so the sine is at 6, the 64-bit counter at 10 and the
        // 16-bit one at 18. Each is predicted from the g_cnt32 of the same frame, which shows that
        // a frame holds values of a single tick.
        QVERIFY(std::fabs(double(sine) - std::sin(2.0 * M_PI * double(t % 1000) / 1000.0)) < 1e-6);
        QCOMPARE(qFromLittleEndian<quint64>(f + 10), 0x500000000ull + t);
        QCOMPARE(qFromLittleEndian<qint16>(f + 18), qint16(quint16(0u - quint16(t))));
    }
    QVERIFY(frames >= 40);
    StopScope();
}

// Check mode 0: payload after payload, no framing.
void TestFirmwareBlocks::rawStreamCarriesBarePayloads()
{
    StopScope();
    DrainScope();
    const QList<ScopeItem> items = {{Addr("g_cnt16"), 2, 0}, {Addr("g_cnt32"), 4, 0}};
    QCOMPARE(ApplyScope(ScopeBlock(items, 3, 0)), RUNNING);
    QByteArray stream;
    QString error;
    // 30 payloads of 6 bytes, 2 for g_cnt16 and 4 for g_cnt32.
    QVERIFY2(m_fw.RttCollect(1, CFirmwareFixture::WAIT_MS, [](const QByteArray &s) { return s.size() >= 6 * 30; }, stream, error),
             qPrintable(error));
    quint32 previous = 0;
    for (int pos = 0; pos + 6 <= stream.size(); pos += 6) {
        const quint32 t = qFromLittleEndian<quint32>(stream.constData() + pos + 2);
        // There is no start byte to look for, so the two counters agreeing in their low 16 bits is
        // what shows that the stream is still aligned.
        QCOMPARE(qFromLittleEndian<quint16>(stream.constData() + pos), quint16(t));
        // Payloads stay whole when the firmware drops one, so only whole periods can be missing.
        if (pos > 0)
            QVERIFY(t != previous && (t - previous) % 3 == 0);
        previous = t;
    }
    StopScope();
}

void TestFirmwareBlocks::stopEndsTheStream()
{
    const QList<ScopeItem> items = {{Addr("g_cnt32"), 4, 0}};
    StopScope();
    QCOMPARE(ApplyScope(ScopeBlock(items, 1, 1)), RUNNING);
    QString error;
    QByteArray some;
    QVERIFY2(m_fw.RttCollect(1, CFirmwareFixture::WAIT_MS, [](const QByteArray &s) { return !s.isEmpty(); }, some, error),
             qPrintable(error));
    StopScope();
    quint8 state = 0;
    QVERIFY2(m_fw.m_agent.ReadValue<quint8>(m_scope + STATE, state, error), qPrintable(error));
    // The state must stay at the 1 written by StopScope, neither going back to RUNNING nor ending
    // in FAILED.
    QCOMPARE(state, quint8(1));
    // Removes what was sent before the stop, so anything found after the wait would be new.
    DrainScope();
    // 30 sample periods later nothing new has arrived.
    QTest::qWait(30);
    CFirmwareFixture::RttDesc d;
    QVERIFY2(m_fw.ReadRttDesc(true, 1, d, error), qPrintable(error));
    // Equal write and read offsets mean that an RTT buffer is empty.
    QCOMPARE(d.wrOff, d.rdOff);
    // The same configuration written again streams again.
    QCOMPARE(ApplyScope(ScopeBlock(items, 1, 1)), RUNNING);
    // One 4-byte item makes a 7-byte frame, so a single frame is enough.
    QVERIFY2(m_fw.RttCollect(1, CFirmwareFixture::WAIT_MS, [](const QByteArray &s) { return s.size() >= 7; }, some, error),
             qPrintable(error));
    StopScope();
}

void TestFirmwareBlocks::invalidConfigurationReportsItsError_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("code");
    // A valid item. Placed in front of a bad one, it shows that the firmware checks the entries
    // after the first as well.
    const ScopeItem counter = {Addr("g_cnt32"), 4, 0};
    QList<ScopeItem> eleven;
    for (int i = 0; i < 11; ++i)
        eleven.append(counter);
    QByteArray elevenItems = ScopeBlock(eleven, 1, 1);
    elevenItems[5] = 11;
    QList<ScopeItem> tenDoubles;
    // Ten items are a valid count and 8 a valid size, so the payload total of 80 bytes is what
    // gets rejected, with code 5 and not 2 or 3.
    for (int i = 0; i < 10; ++i)
        tenDoubles.append({Addr("g_arrF64"), 8, 2});
    QTest::newRow("version") << ScopeBlock({counter}, 1, 1, 3) << 1;
    QTest::newRow("no items") << ScopeBlock({}, 1, 1) << 2;
    QTest::newRow("eleven items") << elevenItems << 2;
    QTest::newRow("size 3") << ScopeBlock({counter, {Addr("g_cnt32"), 3, 0}}, 1, 1) << 3;
    QTest::newRow("address 0") << ScopeBlock({counter, {0, 4, 0}}, 1, 1) << 4;
    QTest::newRow("unmapped address") << ScopeBlock({{0x30000000, 4, 0}}, 1, 1) << 4;
    QTest::newRow("payload 80 bytes") << ScopeBlock(tenDoubles, 1, 1) << 5;
}

void TestFirmwareBlocks::invalidConfigurationReportsItsError()
{
    QFETCH(QByteArray, block);
    QFETCH(int, code);
    StopScope();
    QCOMPARE(ApplyScope(block), FAILED);
    QString error;
    quint8 reported = 0;
    // Read only after ApplyScope has seen FAILED, when the firmware has given its verdict.
    QVERIFY2(m_fw.m_agent.ReadValue<quint8>(m_scope + ERROR_CODE, reported, error), qPrintable(error));
    QCOMPARE(int(reported), code);
    // Nothing streams after a rejected configuration.
    DrainScope();
    QTest::qWait(10);
    CFirmwareFixture::RttDesc d;
    QVERIFY2(m_fw.ReadRttDesc(true, 1, d, error), qPrintable(error));
    QCOMPARE(d.wrOff, d.rdOff);
}

void TestFirmwareBlocks::recorderRecordsAroundItsTrigger_data()
{
    QTest::addColumn<quint32>("timeBase");
    QTest::addColumn<quint32>("op");
    QTest::addColumn<float>("threshold");
    QTest::addColumn<quint32>("postCount");
    QTest::addColumn<int>("triggerValue");  // g_cnt8 at the trigger sample, -1: any
    QTest::addColumn<int>("previousValue"); // and one sample before it, -1: none or any
    // g_cnt8 rises by 1 per sample here, so the crossing of 100 has 99 before it and 100 at the
    // trigger: reaching the threshold counts as crossing it.
    QTest::newRow("rising, 50 after") << 1u << 1u << 100.0f << 50u << 100 << 99;
    // The counter only falls when it wraps from 255 to 0, so that is where the falling trigger
    // fires.
    QTest::newRow("falling at the wrap") << 1u << 2u << 100.0f << 20u << 0 << 255;
    // In steps of 2 the counter may pass 99, 101 or 100, 102, depending on where sampling began,
    // so no exact value can be expected.
    QTest::newRow("every 2 ms, nothing after") << 2u << 1u << 100.5f << 0u << -1 << -1;
    // The count is limited to 199, which puts the trigger sample at index 0 with nothing recorded
    // before it.
    QTest::newRow("post count beyond the depth") << 1u << 1u << 10.0f << 1000u << 10 << -1;
    QTest::newRow("no condition") << 1u << 0u << 0.0f << 30u << -1 << -1;
}

// Channel 2 records g_cnt32, channel 3 g_cnt8, which the trigger watches.
void TestFirmwareBlocks::recorderRecordsAroundItsTrigger()
{
    QFETCH(quint32, timeBase);
    QFETCH(quint32, op);
    QFETCH(float, threshold);
    QFETCH(quint32, postCount);
    QFETCH(int, triggerValue);
    QFETCH(int, previousValue);

    QString error;
    for (int ch : {2, 3}) {
        QByteArray stale;
        QVERIFY2(m_fw.RttRead(ch, stale, error), qPrintable(error));
    }
    // Covers everything from the time base to the end of the block, 88 - 16 = 72 bytes. Channels
    // that are not set below keep address 0 and size 0.
    QByteArray config(int(TRIGGER + 28 - TIME_BASE), '\0');
    // Takes offsets from the start of the block, like the constants above, and shifts them into
    // config, which begins at TIME_BASE.
    auto put = [&](quint32 offset, quint32 value) {
        qToLittleEndian<quint32>(value, config.data() + (offset - TIME_BASE));
    };
    put(TIME_BASE, timeBase);
    // Channel 2 has its address at 28 and its size at 48; channel 3 has them at 32 and 52.
    put(20 + 4 * 2, Addr("g_cnt32"));
    put(20 + 4 * VIEWER_CHANNELS + 4 * 2, 4);
    put(20 + 4 * 3, Addr("g_cnt8"));
    put(20 + 4 * VIEWER_CHANNELS + 4 * 3, 1);
    // The threshold travels as the raw bits of the float in a 32-bit word.
    quint32 thresholdBits;
    memcpy(&thresholdBits, &threshold, 4);
    // The last two words fall on the state and reset words, which are therefore written as 0. The
    // fifth word is 1, as in recorderResetWhileArmed, where the recorder goes to state 1 after
    // such a write.
    const quint32 trigger[7] = {Addr("g_cnt8"), op, thresholdBits, postCount, 1, 0, 0};
    for (int i = 0; i < 7; ++i)
        put(TRIGGER + 4 * quint32(i), trigger[i]);
    QVERIFY2(m_fw.m_agent.Write(m_viewer + TIME_BASE, config, error), qPrintable(error));

    // The viewer pulls the channels while the state is 3 and stops at 4.
    QByteArray counts;
    QByteArray bytes;
    QElapsedTimer timer;
    timer.start();
    quint32 state = 0;
    for (;;) {
        // The state is read before the channels. When it says 4, the recording is complete and the
        // reads that follow fetch its tail; in the opposite order, data sent between the two steps
        // would be missed.
        QVERIFY2(m_fw.m_agent.ReadValue<quint32>(m_viewer + REC_STATE, state, error), qPrintable(error));
        if (state == 3 || state == 4) {
            QByteArray chunk;
            QVERIFY2(m_fw.RttRead(2, chunk, error), qPrintable(error));
            counts += chunk;
            QVERIFY2(m_fw.RttRead(3, chunk, error), qPrintable(error));
            bytes += chunk;
        }
        if (state == 4)
            break;
        // The limit is for the whole recording, from the configuration to state 4, and not for
        // each poll.
        QVERIFY2(timer.elapsed() < CFirmwareFixture::WAIT_MS, qPrintable(QStringLiteral("recorder state stays %1").arg(state)));
        QTest::qWait(5);
    }
    QCOMPARE(counts.size(), VIEWER_DEPTH * 4);
    // Each sample takes four bytes even for the one-byte g_cnt8, so both channels deliver 800
    // bytes.
    QCOMPARE(bytes.size(), VIEWER_DEPTH * 4);
    for (int i = 0; i < VIEWER_DEPTH; ++i) {
        const quint32 t = qFromLittleEndian<quint32>(counts.constData() + 4 * i);
        // Both channels must hold the same tick at the same index. Consecutive counts differing by
        // exactly the time base rule out lost samples.
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 4 * i), t & 0xFFu);
        if (i > 0)
            QCOMPARE(t - qFromLittleEndian<quint32>(counts.constData() + 4 * (i - 1)), timeBase);
    }
    // The trigger sample stands post-trigger count places before the end.
    const int triggerIndex = VIEWER_DEPTH - 1 - int(qMin(postCount, quint32(VIEWER_DEPTH - 1)));
    auto cnt8At = [&](int i) { return int(qFromLittleEndian<quint32>(bytes.constData() + 4 * i)); };
    if (triggerValue >= 0)
        QCOMPARE(cnt8At(triggerIndex), triggerValue);
    if (previousValue >= 0)
        QCOMPARE(cnt8At(triggerIndex - 1), previousValue);
    // Checks the crossing itself, which also covers the row whose exact values are not known.
    if (op == 1 && triggerIndex > 0)
        QVERIFY(cnt8At(triggerIndex - 1) < threshold && cnt8At(triggerIndex) >= threshold);

    // The viewer resets the recorder once it has everything.
    QVERIFY2(m_fw.m_agent.WriteValue<quint32>(m_viewer + REC_RESET, 1, error), qPrintable(error));
    QVERIFY2(m_fw.WaitForU32(m_viewer + REC_STATE, 0, CFirmwareFixture::WAIT_MS, state, error), qPrintable(error));
    // The firmware clears the reset word itself once it has acted on it; starting at 1 makes sure
    // that the 0 was read.
    quint32 reset = 1;
    QVERIFY2(m_fw.m_agent.ReadValue<quint32>(m_viewer + REC_RESET, reset, error), qPrintable(error));
    QCOMPARE(reset, 0u);
}

// A trigger that never comes: the reset stops the recorder, and nothing is sent.
void TestFirmwareBlocks::recorderResetWhileArmed()
{
    QString error;
    QByteArray trigger(28, '\0');
    // g_cnt8 never exceeds 255, so a rising crossing of 256 cannot happen.
    const quint32 words[7] = {Addr("g_cnt8"), 1, 0x43800000u /* 256.0f */, 10, 1, 0, 0};
    for (int i = 0; i < 7; ++i)
        qToLittleEndian<quint32>(words[i], trigger.data() + 4 * i);
    QVERIFY2(m_fw.m_agent.Write(m_viewer + TRIGGER, trigger, error), qPrintable(error));
    quint32 state = 0;
    // Waiting for state 1 first proves that the recorder is armed; without it, the later checks
    // could pass on one that never started.
    QVERIFY2(m_fw.WaitForU32(m_viewer + REC_STATE, 1, CFirmwareFixture::WAIT_MS, state, error), qPrintable(error));
    QTest::qWait(300); // more than one g_cnt8 period
    QVERIFY2(m_fw.m_agent.ReadValue<quint32>(m_viewer + REC_STATE, state, error), qPrintable(error));
    QCOMPARE(state, 1u);
    QVERIFY2(m_fw.m_agent.WriteValue<quint32>(m_viewer + REC_RESET, 1, error), qPrintable(error));
    QVERIFY2(m_fw.WaitForU32(m_viewer + REC_STATE, 0, CFirmwareFixture::WAIT_MS, state, error), qPrintable(error));
    CFirmwareFixture::RttDesc d;
    QVERIFY2(m_fw.ReadRttDesc(true, 2, d, error), qPrintable(error));
    // Equal offsets in channel 2 mean that neither the armed wait nor the reset left any samples
    // there.
    QCOMPARE(d.wrOff, d.rdOff);
}

QTEST_GUILESS_MAIN(TestFirmwareBlocks)
#include "tst_blocks.moc"
