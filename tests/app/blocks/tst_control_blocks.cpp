// The firmware's control blocks through the link adaptor: finding the recorder block at
// connect, writing channel tables and the trigger into it, and driving the dynamic-RTT block
// against a simulated firmware.
#include "dynrttblock.h"
#include "fakemainwindow.h"
#include "linkadaptor.h"
#include "linktype.h"
#include "simtarget.h"

#include <QRegularExpression>
#include <QTest>

#include <QElapsedTimer>

#include <cstring>

namespace {
// The test data shares one region of 0x10000 bytes and must not overlap: the RTT control block at
// +0x100, the recorder block at +0x400 (178 bytes with 16 channels and the two bytes before the
// tag), the dynamic block at +0x600 and the RTT buffers from +0x2000.
const quint32 kRam = 0x20000000;
const quint32 kViewer = kRam + 0x400; // "_VYT_VIEWER.name"; the tag starts 2 bytes into it
const quint32 kDyn = kRam + 0x600;

// Layout in bytes: tag at 0, channel count at 12, time base at 16, n addresses from 20, n widths
// from 20 + 4n, trigger at 20 + 8n. With n = 3 the widths start at 32, the trigger at 44, and the
// block is 72 bytes long.
QByteArray ViewerBlock(quint32 n, quint32 timeBase)
{
    // The length is passed because the two trailing zeros belong to the block; without it the
    // array would end at the first zero and every later offset would shift by two.
    QByteArray block("VYT_VIEWER\0\0", 12);
    AppendLe32(block, n);
    AppendLe32(block, timeBase);
    // The count word keeps the full n while the tables stop at 16 entries, so a count of
    // 0x7FFFFFFF can be tested without building a huge block.
    for (quint32 ch = 0; ch < qMin<quint32>(n, 16); ++ch)
        AppendLe32(block, 0x20001000 + 4 * ch);
    for (quint32 ch = 0; ch < qMin<quint32>(n, 16); ++ch)
        AppendLe32(block, 2);
    // These 28 bytes are the seven words that recorderTrigger() later expects to find filled in.
    block.append(QByteArray(28, '\0'));
    return block;
}

// One 4-byte real at 0x20000010, with the divider left at its default. The item is handed to the
// config and is not deleted here.
DynRttConfig OneItem(int crcMode)
{
    DynRttConfig config;
    config.crcMode = crcMode;
    auto *item = new DynRttItem;
    item->addr = 0x20000010;
    item->size = 4;
    item->kind = DynRttItem::KIND_REAL;
    config.AddItem(item);
    return config;
}
} // namespace

class tst_ControlBlocks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void findViewerBlock_data();
    void findViewerBlock();
    void channelTables_data();
    void channelTables();
    void recorderTrigger();
    void findDynamicBlock_data();
    void findDynamicBlock();
    void writeDynamicConfig();
    void refusedDynamicConfigs_data();
    void refusedDynamicConfigs();
    void readDynamicConfigAndState();
    void waitForRunning_data();
    void waitForRunning();
    void stopDynamic();

private:
    void InstallViewer(quint32 n);
    void InstallDynamic(quint8 version = 2);

    CSimTarget *m_target = nullptr;
    FakeMainWindow *m_window = nullptr;
};

// Qt Test runs this before each test function and each data row, so memory contents, injected
// faults and symbols do not leak from one row to the next. The target has one 64-byte up buffer
// and no down buffer.
void tst_ControlBlocks::init()
{
    m_window = new FakeMainWindow;
    m_window->Install();
    m_target = new CSimTarget(LINK_JLINK);
    m_target->AddRegion(kRam, 0x10000);
    m_target->InstallRtt(kRam + 0x100, kRam + 0x2000, {{QStringLiteral("Terminal"), 64}}, {});
}

void tst_ControlBlocks::cleanup()
{
    delete m_target;
    delete m_window;
}

// The symbol address is registered two bytes before the tag, so a search that succeeds has to
// report kViewer + 2, not the symbol's own address. The time base of 7 is a marker that
// findViewerBlock() looks for.
void tst_ControlBlocks::InstallViewer(quint32 n)
{
    m_target->SetBytes(kViewer, QByteArray(2, '\0'));
    m_target->SetBytes(kViewer + 2, ViewerBlock(n, 7));
    m_window->varAddrs.insert(QStringLiteral("_VYT_VIEWER.name"), kViewer);
}

// Apart from the magic and the version the block is zero: state (byte 3), item count (byte 5),
// apply flag (byte 6) and error code (byte 7) all start at 0.
void tst_ControlBlocks::InstallDynamic(quint8 version)
{
    QByteArray block(DynRttLayout::BLOCK_SIZE, '\0');
    block[0] = 'V';
    block[1] = 'Y';
    block[2] = char(version);
    m_target->SetBytes(kDyn, block);
    m_window->varAddrs.insert(QStringLiteral("g_vytRttScope.magic"), kDyn);
}

void tst_ControlBlocks::findViewerBlock_data()
{
    QTest::addColumn<int>("linkType");
    QTest::addColumn<bool>("rtt");
    QTest::addColumn<int>("channels"); // -1: no viewer symbol
    QTest::addColumn<bool>("tag");
    // Expected return value: 0 when the link or RTT itself rules out a search, 1 when RTT is there
    // but no usable recorder block, 2 when the block is found.
    QTest::addColumn<int>("result");

    QTest::newRow("not J-Link") << int(LINK_SERIAL) << true << 3 << true << 0;
    QTest::newRow("no RTT") << int(LINK_JLINK) << false << 3 << true << 0;
    QTest::newRow("RTT without recorder symbol") << int(LINK_JLINK) << true << -1 << true << 1;
    QTest::newRow("symbol without tag") << int(LINK_JLINK) << true << 3 << false << 1;
    QTest::newRow("recorder with 3 channels") << int(LINK_JLINK) << true << 3 << true << 2;
    // Ten channels make a block of 48 + 8 * 10 = 128 bytes, so the tables and trigger do not fit
    // in the first 96.
    QTest::newRow("recorder with 10 channels (past 96 bytes)") << int(LINK_JLINK) << true << 10 << true << 2;
    QTest::newRow("channel count out of range") << int(LINK_JLINK) << true << 0x7FFFFFFF << true << 1;
}

void tst_ControlBlocks::findViewerBlock()
{
    QFETCH(int, linkType);
    QFETCH(bool, rtt);
    QFETCH(int, channels);
    QFETCH(bool, tag);
    QFETCH(int, result);

    // The link type is a constructor argument, so the target made by init() has to be replaced.
    // The new one goes into the same member and cleanup() deletes it.
    delete m_target;
    m_target = new CSimTarget(linkType);
    m_target->AddRegion(kRam, 0x10000);
    if (rtt)
        m_target->InstallRtt(kRam + 0x100, kRam + 0x2000, {{QStringLiteral("Terminal"), 64}}, {});
    else
        QTest::ignoreMessage(QtWarningMsg, "Can not find SEGGER RTT Control Block");
    if (channels >= 0)
        InstallViewer(quint32(channels));
    // Twelve bytes from kViewer cover the two leading bytes and exactly the ten letters of the
    // tag. The symbol stays registered, so the search has an address but nothing valid behind it.
    if (!tag)
        m_target->SetBytes(kViewer, QByteArray(12, 'x'));
    if (channels > 16)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("VYT_VIEWER .* passed over"));

    QCOMPARE(m_target->FindViewerBlock(), result);
    // An empty log shows that the search on another link gave up before any access to the target.
    if (linkType != LINK_JLINK)
        QVERIFY(m_target->Log().isEmpty());
    // The image is kept statically, not per adaptor. The out-of-range row runs after two
    // successful ones, so a search that fails must reset the image or the earlier block would
    // still show.
    const ViewerBlockImage image = CLinkAdaptor::LastViewerImage();
    if (result != 2) {
        QCOMPARE(m_target->ViewerBlockAddr(), 0u);
        QCOMPARE(image.blockAddr, 0u);
        return;
    }
    QCOMPARE(m_target->ViewerBlockAddr(), kViewer + 2);
    QCOMPARE(image.blockAddr, kViewer + 2);
    QCOMPARE(image.count, quint32(channels));
    QCOMPARE(image.timeBase, 7u);
    QCOMPARE(image.addrs.size(), channels);
    // For ten channels the last address is 0x20001000 + 4 * 9 = 0x20001024, which proves that the
    // table was read to its end.
    QCOMPARE(image.addrs.last(), 0x20001000u + 4 * quint32(channels - 1));
    QCOMPARE(image.widths.last(), 2u);
}

void tst_ControlBlocks::channelTables_data()
{
    QTest::addColumn<bool>("recorder");
    QTest::newRow("buffer channels") << false;
    QTest::newRow("recorder") << true;
}

void tst_ControlBlocks::channelTables()
{
    QFETCH(bool, recorder);

    InstallViewer(3);
    QCOMPARE(m_target->FindViewerBlock(), 2);
    const quint32 block = m_target->ViewerBlockAddr();
    // Both write paths go through the same checks. The recorder path also takes a trigger, here a
    // default one; the first argument is the new time base and each slot holds channel, address
    // and width.
    const auto write = [&](const QList<RecorderSlot> &entries) {
        return recorder ? m_target->WriteRecorderConfig(9, entries, RecorderTrigger())
                        : m_target->WriteTriggerConfig(9, entries);
    };

    // Channel 1 is unset and keeps its entries.
    m_target->ClearLog();
    // Address 0 marks a channel as unset. Channel 1 therefore keeps address 0x20001004 and width 2
    // from ViewerBlock(), although the slot asks for width 4.
    QVERIFY(write({{0, 0x20003000, 4}, {1, 0, 4}, {2, 0x20003010, 1}}));
    QCOMPARE(m_target->U32(block + 16), 9u);
    QCOMPARE(m_target->U32(block + 20), 0x20003000u);
    QCOMPARE(m_target->U32(block + 24), 0x20001004u);
    QCOMPARE(m_target->U32(block + 28), 0x20003010u);
    QCOMPARE(m_target->U32(block + 32), 4u);
    QCOMPARE(m_target->U32(block + 36), 2u);
    QCOMPARE(m_target->U32(block + 40), 1u);

    // A channel beyond the block's count: nothing is written at all.
    m_target->ClearLog();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("channel 3 outside"));
    // The valid channel 0 comes first on purpose: the whole list has to be checked before the
    // first write, or channel 0 would already be changed when channel 3 is refused.
    QVERIFY(!write({{0, 0x20003000, 4}, {3, 0x20003000, 4}}));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("channel -1 outside"));
    QVERIFY(!write({{-1, 0x20003000, 4}}));
    QVERIFY(m_target->Writes().isEmpty());

    // A failed time-base write is reported.
    m_target->SetWriteFault([=](quint32 addr, int) { return addr == block + 16; });
    QVERIFY(!write({{0, 0x20003000, 4}}));
    // With three channels the width table starts at 20 + 4 * 3 = 32, so this fault hits the tables
    // after the time base has been written.
    m_target->SetWriteFault([=](quint32 addr, int) { return addr == block + 32; });
    QVERIFY(!write({{0, 0x20003000, 4}}));
    m_target->SetWriteFault({});

    // Without a recorder block nothing is written.
    m_window->varAddrs.remove(QStringLiteral("_VYT_VIEWER.name"));
    // The same target found the block earlier. A repeated search that fails has to forget that
    // address, otherwise the write below would still go to the old block.
    QCOMPARE(m_target->FindViewerBlock(), 1);
    m_target->ClearLog();
    QVERIFY(!write({{0, 0x20003000, 4}}));
    QVERIFY(m_target->Writes().isEmpty());
}

// Checks the trigger as raw words in target memory, since the firmware reads them by position.
// With two channels it lies at 20 + 8 * 2 = 36.
void tst_ControlBlocks::recorderTrigger()
{
    InstallViewer(2);
    QCOMPARE(m_target->FindViewerBlock(), 2);
    RecorderTrigger trigger;
    trigger.addr = 0x20000044;
    trigger.oper = 2;
    trigger.threshold = 0.1;
    trigger.postNum = 20;
    QVERIFY(m_target->WriteRecorderConfig(1, {{1, 0x20003000, 4}}, trigger));

    // The block carries the threshold as a 32-bit float: 0.1 becomes 0x3DCCCCCD. The bits are
    // copied out because a cast to an integer would give 0.
    const float threshold = 0.1f;
    quint32 bits = 0;
    std::memcpy(&bits, &threshold, 4);
    QByteArray expected;
    for (quint32 word : {0x20000044u, 2u, bits, 20u, 1u, 0u, 0u})
        AppendLe32(expected, word);
    QCOMPARE(m_target->Bytes(m_target->ViewerBlockAddr() + 20 + 8 * 2, 28), expected);

    // Matching on the size of 28 lets the time base and the channel tables through and fails just
    // the trigger, whose error must still reach the caller.
    m_target->SetWriteFault([=](quint32 addr, int size) { return size == 28 && addr > kViewer; });
    QVERIFY(!m_target->WriteRecorderConfig(1, {{1, 0x20003000, 4}}, trigger));
}

void tst_ControlBlocks::findDynamicBlock_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<quint32>("symbolAddr");
    QTest::addColumn<quint8>("version");
    QTest::addColumn<bool>("found");

    QTest::newRow("magic symbol") << "g_vytRttScope.magic" << kDyn << quint8(2) << true;
    QTest::newRow("block symbol when the member's address is low")
        << "g_vytRttScope" << kDyn << quint8(2) << true;
    // The block and its symbol are both in place here, so the version byte alone causes the
    // refusal.
    QTest::newRow("other version") << "g_vytRttScope.magic" << kDyn << quint8(1) << false;
    QTest::newRow("no symbol") << "" << 0u << quint8(2) << false;
}

void tst_ControlBlocks::findDynamicBlock()
{
    QFETCH(QString, symbol);
    QFETCH(quint32, symbolAddr);
    QFETCH(quint8, version);
    QFETCH(bool, found);

    InstallDynamic(version);
    // InstallDynamic() has registered the magic symbol; it is removed so that a row sees no
    // symbols but its own.
    m_window->varAddrs.clear();
    // 0x100 lies outside the RAM region. The search must reject that address for the member and go
    // on to the symbol of the block itself.
    if (symbol == QLatin1String("g_vytRttScope"))
        m_window->varAddrs.insert(QStringLiteral("g_vytRttScope.magic"), 0x100);
    if (!symbol.isEmpty())
        m_window->varAddrs.insert(symbol, symbolAddr);

    QCOMPARE(m_target->findDynamicRttBlock(), found);
    QCOMPARE(m_target->HasDynRttBlock(), found);
    QCOMPARE(m_target->DynRttBlockAddr(), found ? kDyn : 0u);
}

void tst_ControlBlocks::writeDynamicConfig()
{
    InstallDynamic();
    QList<QByteArray> writes;
    // Records each write into the 92-byte block as "offset:hex", which lets one comparison check
    // contents and order together.
    m_target->SetWriteHook([&](quint32 addr, const QByteArray &data) {
        if (addr >= kDyn && addr < kDyn + 92)
            writes << QByteArray::number(addr - kDyn) + ':' + data.toHex();
    });

    const DynRttConfig config = OneItem(1);
    QVERIFY(m_target->writeDynamicRttConfig(config)); // finds the block on first use
    const QByteArray block = BuildDynRttBlock(config, 0);
    // The whole block goes first with its apply flag at 0, then the flag alone at byte 6. In the
    // other order the firmware could take a half-written configuration.
    QCOMPARE(writes, (QList<QByteArray>{"0:" + block.toHex(), "6:01"}));

    // The block write fails: no apply flag.
    writes.clear();
    m_target->SetWriteFault([](quint32, int size) { return size == 92; });
    QTest::ignoreMessage(QtWarningMsg, "动态RTT: 写入配置数据失败");
    QVERIFY(!m_target->writeDynamicRttConfig(config));
    QVERIFY(writes.isEmpty());

    // Failing the 1-byte transfers lets the block through and hits the flag. The call must report
    // failure, because without the flag the firmware does not take the new configuration.
    m_target->SetWriteFault([](quint32, int size) { return size == 1; });
    QTest::ignoreMessage(QtWarningMsg, "动态RTT: 写入apply_flag=1失败");
    QVERIFY(!m_target->writeDynamicRttConfig(config));

    // No items stops the streaming and is written like any other.
    m_target->SetWriteFault({});
    QVERIFY(m_target->writeDynamicRttConfig(DynRttConfig()));
}

void tst_ControlBlocks::refusedDynamicConfigs_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("crcMode");
    QTest::addColumn<int>("sampleDiv");
    QTest::newRow("check mode 2") << 1 << 2 << 1;
    QTest::newRow("check mode -1") << 1 << -1 << 1;
    // The block has ten item slots, so eleven is the first count that does not fit.
    QTest::newRow("11 items") << 11 << 0 << 1;
    QTest::newRow("divider 256, which one byte would carry as 0") << 1 << 0 << 256;
}

void tst_ControlBlocks::refusedDynamicConfigs()
{
    QFETCH(int, items);
    QFETCH(int, crcMode);
    QFETCH(int, sampleDiv);

    InstallDynamic();
    DynRttConfig config;
    config.crcMode = crcMode;
    config.sampleDiv = sampleDiv;
    for (int i = 0; i < items; ++i) {
        auto *item = new DynRttItem;
        item->addr = 0x20000010;
        item->size = 1;
        config.AddItem(item);
    }
    // Cleared after the setup, so that a write found below can come from nothing but the refused
    // call.
    m_target->ClearLog();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("配置无效"));
    QVERIFY(!m_target->writeDynamicRttConfig(config));
    QVERIFY(m_target->Writes().isEmpty());
}

void tst_ControlBlocks::readDynamicConfigAndState()
{
    QVERIFY(!m_target->IsDynRttActive());
    DynRttConfig read;
    QVERIFY(!m_target->ReadDynRttConfig(read)); // no block

    InstallDynamic();
    // A built block carries state 1 in byte 3, so reading its configuration works while the
    // streaming does not yet count as active.
    QByteArray block = BuildDynRttBlock(OneItem(1), 1);
    m_target->SetBytes(kDyn, block);
    QVERIFY(m_target->ReadDynRttConfig(read));
    QVERIFY(read.SameAs(OneItem(1)));

    QVERIFY(!m_target->IsDynRttActive()); // state 1
    // Active needs two things: state 2 in byte 3 and a nonzero item count in byte 5. The test sets
    // the first and then takes away the second.
    m_target->SetBytes(kDyn + 3, QByteArray(1, 2));
    QVERIFY(m_target->IsDynRttActive());
    m_target->SetBytes(kDyn + 5, QByteArray(1, 0));
    QVERIFY(!m_target->IsDynRttActive()); // no items
    QVERIFY(!m_target->ReadDynRttConfig(read));
}

void tst_ControlBlocks::waitForRunning_data()
{
    QTest::addColumn<int>("answer"); // state the firmware reports after the apply flag; 0: none
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("message");

    QTest::newRow("running") << 2 << 0 << true << "";
    QTest::newRow("item count error") << 3 << 2 << false
                                      << "动态RTT: MCU进入ERROR状态，配置校验失败 — 变量数量超限(ERR_ITEM_COUNT)";
    QTest::newRow("unknown error code") << 3 << 9 << false
                                        << "动态RTT: MCU进入ERROR状态，配置校验失败 — 未知错误码(9)";
    QTest::newRow("no answer") << 0 << 0 << false << "动态RTT: 等待MCU进入RUNNING状态超时（200ms）";
}

void tst_ControlBlocks::waitForRunning()
{
    QFETCH(int, answer);
    QFETCH(int, code);
    QFETCH(bool, running);
    QFETCH(QString, message);

    QVERIFY(!m_target->waitDynamicRttRunning(3)); // no block
    InstallDynamic();
    // The firmware answers a set apply flag once it has taken the configuration.
    m_target->SetWriteHook([&](quint32 addr, const QByteArray &data) {
        // Reacts to the single-byte write of the flag, not to the block write before it. The
        // answer therefore lands after the block has set state 1 and is not overwritten by it.
        if (answer != 0 && addr == kDyn + 6 && data == QByteArray(1, 1)) {
            // The error code is stored before the state, so whoever sees state 3 also finds the
            // code that belongs to it.
            m_target->SetBytes(kDyn + 7, QByteArray(1, char(code)));
            m_target->SetBytes(kDyn + 3, QByteArray(1, char(answer)));
        }
    });
    QVERIFY(m_target->writeDynamicRttConfig(OneItem(1)));
    if (!message.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(message));

    QElapsedTimer clock;
    clock.start();
    // The argument counts polls, not milliseconds: 20 of them match the 200 ms named in the
    // timeout message.
    QCOMPARE(m_target->waitDynamicRttRunning(20), running);
    // A lower bound with 10 ms of slack for timer granularity; it catches a wait that gives up
    // early. There is no upper bound, so a slow machine does not fail the test.
    if (answer == 0)
        QVERIFY(clock.elapsed() >= 190);
}

void tst_ControlBlocks::stopDynamic()
{
    QVERIFY(!m_target->StopDynRtt());
    InstallDynamic();
    // The block is located before the log is cleared, so the log holds the accesses of the stop
    // itself.
    QVERIFY(m_target->findDynamicRttBlock());
    m_target->ClearLog();
    QVERIFY(m_target->StopDynRtt());
    const QList<CSimTarget::Transfer> writes = m_target->Writes();
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes.at(0).addr, kDyn + 3);
    QCOMPARE(writes.at(1).addr, kDyn + 6);
    // Bytes 3 to 6 read state 1, a zero divider byte, item count 0 and apply flag 1. As with a
    // configuration, the flag is written last.
    QCOMPARE(m_target->Bytes(kDyn + 3, 4), QByteArray::fromHex("01000001"));

    m_target->SetWriteFault([](quint32 addr, int) { return addr == kDyn + 3; });
    m_target->ClearLog();
    QVERIFY(!m_target->StopDynRtt());
    QCOMPARE(m_target->Writes().size(), 1);
}

QTEST_MAIN(tst_ControlBlocks)
#include "tst_control_blocks.moc"
