// The SEGGER RTT control-block search and parse against the simulated target: through the
// firmware's symbol or by scanning RAM, identifiers that are not control blocks, buffer names,
// draining channel 1, and the wait for the core to reach its program.
#include "fakemainwindow.h"
#include "linkadaptor.h"
#include "loopwaits.h"
#include "simtarget.h"
#include "vardef.h"

#include <QRegularExpression>
#include <QTest>

#include <QElapsedTimer>

namespace {
// Test blocks sit in the low part of this RAM, and InstallRtt gets kRam + 0x10000 as its second
// address, well past the 0xA000 bytes a scan from kRam covers.
const quint32 kRam = 0x20000000;
const int kRamSize = 0x20000;
const quint32 kScb = 0xE000E000;

using Spec = CSimTarget::RttBufferSpec;

// A header that says "SEGGER RTT" with the given counts and no descriptors behind it.
QByteArray FakeHeader(quint32 up, quint32 down)
{
    // The identifier is 10 characters, so 6 zero bytes pad it to 16. The two little-endian counts
    // bring the header to 24 bytes, which is where the first descriptor would start.
    QByteArray header("SEGGER RTT");
    header.append(QByteArray(16 - header.size(), '\0'));
    AppendLe32(header, up);
    AppendLe32(header, down);
    return header;
}
} // namespace

// Qt Test runs init and cleanup around every test function and again around every data row, so
// each row searches a new target behind a new window. A slot ending in _data only supplies rows
// for the slot it is named after. What CLinkAdaptor keeps statically outlives both objects and has
// to be reset by hand.
class tst_RttSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void scanFindsTheBlock_data();
    void scanFindsTheBlock();
    void symbolFindsTheBlockWithoutScanning();
    void badSymbolFallsBackToTheScan();
    void identifiersThatAreNoControlBlock_data();
    void identifiersThatAreNoControlBlock();
    void namesOfTheFirstFiveBuffers();
    void namesOfAnEarlierFirmwareDoNotStay();
    void hasUpChannel_data();
    void hasUpChannel();
    void flushDrainsChannelOne();
    void waitForTheProgramCounter_data();
    void waitForTheProgramCounter();

private:
    CSimTarget *m_target = nullptr;
    FakeMainWindow *m_window = nullptr;
};

void tst_RttSearch::init()
{
    m_window = new FakeMainWindow;
    m_window->debugLibType = 1;
    m_window->Install();
    m_target = new CSimTarget;
    m_target->AddRegion(kRam, kRamSize);
    m_target->AddRegion(kScb, 0x1000);
}

void tst_RttSearch::cleanup()
{
    // The path source is static and would otherwise carry the path from waitForTheProgramCounter
    // into the next test. The target is deleted before the window, the reverse of init.
    CLinkAdaptor::SetDebugInfoPathSource({});
    delete m_target;
    delete m_window;
}

void tst_RttSearch::scanFindsTheBlock_data()
{
    QTest::addColumn<QString>("rttAddr");
    QTest::addColumn<quint32>("block");
    QTest::addColumn<bool>("found");

    // The address is read as hex even without a 0x prefix.
    QTest::newRow("from rttAddr") << "20000000" << kRam + 0x1234 << true;
    QTest::newRow("rttAddr with 0x") << "0x20004000" << kRam + 0x4100 << true;
    QTest::newRow("unparsable rttAddr scans from 0x20000000") << "zz" << kRam + 0x800 << true;
    // The 10-byte identifier covers 0x3FC to 0x405, so 4 bytes lie before the 0x400 boundary and 6
    // after it. A search that looked at each block by itself would miss it.
    QTest::newRow("identifier across two scan blocks") << "20000000" << kRam + 0x3FC << true;
    // 40 blocks of 0x400 bytes end at 0xA000, so this block starts 0x100 past the last byte
    // scanned.
    QTest::newRow("beyond the 40 blocks") << "20000000" << kRam + 0xA100 << false;
}

void tst_RttSearch::scanFindsTheBlock()
{
    QFETCH(QString, rttAddr);
    QFETCH(quint32, block);
    QFETCH(bool, found);

    m_target->SimParams().rttAddr = rttAddr;
    m_target->InstallRtt(block, kRam + 0x10000, {{QStringLiteral("Terminal"), 64}}, {{QString(), 16}});
    // The message has to be announced before the search. Qt Test also fails the test if it never
    // arrives, so this checks the warning as well as silencing it.
    if (!found)
        QTest::ignoreMessage(QtWarningMsg, "Can not find SEGGER RTT Control Block");
    QCOMPARE(m_target->findRttControlBlock(), found);
    QCOMPARE(m_target->RttControlBlockAddr(), found ? block : 0u);
    if (!found)
        return;
    QCOMPARE(m_target->UpCount(), 1u);
    QCOMPARE(m_target->DownCount(), 1u);
    // The up descriptors follow the 24-byte header. Each descriptor is 24 bytes, so with one up
    // buffer the down descriptors start at 24 + 24 = 48.
    QCOMPARE(m_target->UpDescAddr(), block + 24);
    QCOMPARE(m_target->DownDescAddr(), block + 48);
    const RttControlImage image = CLinkAdaptor::LastRttImage();
    QCOMPARE(image.blockAddr, block);
    QCOMPARE(image.header.size(), 24);
    QCOMPARE(image.up.size(), 1);
    QCOMPARE(image.up.first().sizeOfBuffer, 64u);
    QCOMPARE(image.down.size(), 1);
}

void tst_RttSearch::symbolFindsTheBlockWithoutScanning()
{
    const quint32 block = kRam + 0x8000;
    m_target->InstallRtt(block, kRam + 0x10000, {{QStringLiteral("Terminal"), 64}}, {});
    m_window->varAddrs.insert(QStringLiteral("_SEGGER_RTT.acID"), block);

    QVERIFY(m_target->findRttControlBlock());
    QCOMPARE(m_target->RttControlBlockAddr(), block);
    // A scan is recognised only by the size of its reads, so this holds as long as no other read
    // in the search uses that size.
    for (const CSimTarget::Transfer &t : m_target->Reads())
        QVERIFY2(t.size != CLinkAdaptor::RTT_SCAN_READ_SIZE, "no scan read");
}

void tst_RttSearch::badSymbolFallsBackToTheScan()
{
    const quint32 block = kRam + 0x2000;
    m_target->InstallRtt(block, kRam + 0x10000, {{QStringLiteral("Terminal"), 64}}, {});
    // The symbol points at RAM where no identifier was placed, so the search must check what is
    // there before accepting the address.
    m_window->varAddrs.insert(QStringLiteral("_SEGGER_RTT.acID"), kRam + 0x40);

    QVERIFY(m_target->findRttControlBlock());
    QCOMPARE(m_target->RttControlBlockAddr(), block);
}

void tst_RttSearch::identifiersThatAreNoControlBlock_data()
{
    QTest::addColumn<quint32>("up");
    QTest::addColumn<quint32>("down");
    QTest::addColumn<quint32>("at");

    QTest::newRow("no up buffer") << 0u << 3u << kRam + 0x100;
    QTest::newRow("thousands of up buffers") << 1000u << 3u << kRam + 0x100;
    // In 32-bit arithmetic 0xFFFFFFF0 * 24 wraps to -384, so an end address computed that way
    // would fall before the block and seem to be in range.
    QTest::newRow("huge down count") << 3u << 0xFFFFFFF0u << kRam + 0x100;
    // 32 + 32 descriptors from near the window's end run past it.
    QTest::newRow("descriptors past the searched RAM") << 32u << 32u << kRam + 0x9F00;
}

void tst_RttSearch::identifiersThatAreNoControlBlock()
{
    QFETCH(quint32, up);
    QFETCH(quint32, down);
    QFETCH(quint32, at);

    // A real block after the stray text is still found; without it nothing is.
    const quint32 real = at + 0x80;
    m_target->SetBytes(at, FakeHeader(up, down));
    m_target->InstallRtt(real, kRam + 0x10000, {{QStringLiteral("Terminal"), 64}}, {});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("passed over"));
    QVERIFY(m_target->findRttControlBlock());
    QCOMPARE(m_target->RttControlBlockAddr(), real);
    QCOMPARE(m_target->UpCount(), 1u);

    m_target->SetBytes(real, QByteArray(16, '\0'));
    // A new target has no block from an earlier search, so the zero address and count below come
    // from a search that found only the stray header.
    auto *fresh = new CSimTarget;
    fresh->AddRegion(kRam, kRamSize);
    fresh->SetBytes(at, FakeHeader(up, down));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("passed over"));
    QTest::ignoreMessage(QtWarningMsg, "Can not find SEGGER RTT Control Block");
    QVERIFY(!fresh->findRttControlBlock());
    QCOMPARE(fresh->RttControlBlockAddr(), 0u);
    QCOMPARE(fresh->UpCount(), 0u);
    delete fresh;
}

void tst_RttSearch::namesOfTheFirstFiveBuffers()
{
    QList<Spec> up;
    for (int i = 0; i < 8; ++i)
        up << Spec{QStringLiteral("up%1").arg(i), 32};
    m_target->InstallRtt(kRam + 0x100, kRam + 0x10000, up, {{QStringLiteral("Down0"), 16}});
    QVERIFY(m_target->findRttControlBlock());

    QCOMPARE(m_target->UpCount(), 8u);
    QCOMPARE(m_target->UpChannelName(1), QStringLiteral("up1"));
    QCOMPARE(m_target->UpChannelName(4), QStringLiteral("up4"));
    QCOMPARE(m_target->UpChannelName(5), QString());
    QCOMPARE(m_target->UpChannelName(6), QString());
    QCOMPARE(m_target->DownChannelName(0), QStringLiteral("Down0"));
    // The down descriptors come after all eight up descriptors, although only the first five are
    // kept in the image. Counting just those five would give an address 72 bytes too low.
    QCOMPARE(m_target->DownDescAddr(), kRam + 0x100 + 24 + 8 * 24);
    QCOMPARE(CLinkAdaptor::LastRttImage().up.size(), 5);

    // Channel 6 is past the named ones but still an RTT channel for a guarded read.
    m_target->FeedUp(6, "six");
    QByteArray out;
    // Only three bytes are waiting, and the read succeeds with just those.
    QVERIFY(m_target->CheckedRead(6, 4, out));
    QCOMPARE(out, QByteArray("six"));
}

void tst_RttSearch::namesOfAnEarlierFirmwareDoNotStay()
{
    m_target->InstallRtt(kRam + 0x100, kRam + 0x10000,
                         {{QStringLiteral("Terminal"), 32}, {QStringLiteral("JScope_u4"), 32}}, {});
    QVERIFY(m_target->findRttControlBlock());
    QCOMPARE(m_target->UpChannelName(1), QStringLiteral("JScope_u4"));

    // Address and buffer count stay the same and only the name of buffer 1 goes, so a name kept
    // from the first search would show up here.
    m_target->InstallRtt(kRam + 0x100, kRam + 0x10000,
                         {{QStringLiteral("Terminal"), 32}, {QString(), 32}}, {});
    QVERIFY(m_target->findRttControlBlock());
    QCOMPARE(m_target->UpChannelName(1), QString());
}

void tst_RttSearch::hasUpChannel_data()
{
    QTest::addColumn<bool>("null");
    QTest::addColumn<quint32>("addr");
    QTest::addColumn<bool>("expected");

    QTest::newRow("null variable") << true << 0u << false;
    QTest::newRow("channel 2 of 3") << false << 2u << true;
    QTest::newRow("channel 3 of 3") << false << 3u << false;
}

void tst_RttSearch::hasUpChannel()
{
    QFETCH(bool, null);
    QFETCH(quint32, addr);
    QFETCH(bool, expected);

    m_target->InstallRtt(kRam + 0x100, kRam + 0x10000, {{QString(), 16}, {QString(), 16}, {QString(), 16}}, {});
    QVERIFY(m_target->findRttControlBlock());
    VarDef var;
    // For an RTT variable the address field holds the channel number, so with three up buffers 0
    // to 2 are valid.
    var.addr = addr;
    QCOMPARE(m_target->HasUpChannel(null ? nullptr : &var), expected);
}

void tst_RttSearch::flushDrainsChannelOne()
{
    m_target->InstallRtt(kRam + 0x100, kRam + 0x10000,
                         {{QStringLiteral("Terminal"), 64}, {QStringLiteral("JScope_u4"), 64}}, {});
    QVERIFY(m_target->findRttControlBlock());
    // 40 bytes fit in the 64-byte buffer and move the write offset ahead of the read offset. Equal
    // offsets afterwards mean the buffer is empty.
    m_target->FeedUp(1, QByteArray(40, 'a'));
    m_target->FlushRttChannel1();
    QCOMPARE(m_target->UpDesc(1).rdOff, m_target->UpDesc(1).wrOff);

    // An unnamed buffer 1 is left alone.
    m_target->InstallRtt(kRam + 0x100, kRam + 0x10000,
                         {{QStringLiteral("Terminal"), 64}, {QString(), 64}}, {});
    QVERIFY(m_target->findRttControlBlock());
    m_target->FeedUp(1, QByteArray(40, 'a'));
    // The search and the feed come before this, so whatever the log holds afterwards was done by
    // the flush.
    m_target->ClearLog();
    m_target->FlushRttChannel1();
    QVERIFY(m_target->Log().isEmpty());
}

void tst_RttSearch::waitForTheProgramCounter_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("badPolls"); // polls before the PC lies in code
    QTest::addColumn<int>("pcReads");
    QTest::addColumn<int>("minWaitMs");

    // The PC is never read for an .elf, so the 5 bad polls have no effect.
    QTest::newRow("elf: no wait") << "fw.elf" << 5 << 0 << 0;
    // The upper-case suffix must count as .axf too.
    QTest::newRow("axf, PC in code at once") << "fw.AXF" << 0 << 1 << 0;
    // Two bad polls at 100 ms each and a further 200 ms make at least 400 ms.
    QTest::newRow("axf, PC reaches code on the third poll") << "fw.axf" << 2 << 3 << 2 * 100 + 200;
}

void tst_RttSearch::waitForTheProgramCounter()
{
    QFETCH(QString, path);
    QFETCH(int, badPolls);
    QFETCH(int, pcReads);
    QFETCH(int, minWaitMs);

    CLinkAdaptor::SetDebugInfoPathSource([path] { return path; });
    m_target->InstallRtt(kRam + 0x100, kRam + 0x10000, {{QStringLiteral("Terminal"), 64}}, {});
    const quint32 pcAddr = CLinkAdaptor::PC_PROBE_ADDR;
    m_target->SetU32(pcAddr, 0x20000100);
    int polls = 0;
    // Only reads of the PC address raise the count. With badPolls at 2, the first two see the RAM
    // address and the third switches the value to a code address. The hook refers to locals, so it
    // must not run after this function returns.
    m_target->SetReadHook([&](quint32 addr, int) {
        if (addr == pcAddr && ++polls > badPolls)
            m_target->SetU32(pcAddr, 0x08000123);
    });

    QElapsedTimer clock;
    clock.start();
    LoopWaits waits;
    QVERIFY(m_target->findRttControlBlock());
    QCOMPARE(polls, pcReads);
    // Only a lower bound is checked, since a busy machine can take longer.
    QVERIFY(clock.elapsed() >= minWaitMs);
    // A search that has nothing to wait for goes on without sleeping at all.
    if (minWaitMs == 0)
        QCOMPARE(waits.Count(), 0);
    else
        QVERIFY(waits.Count() > 0);
}

QTEST_MAIN(tst_RttSearch)
#include "tst_rtt_search.moc"
