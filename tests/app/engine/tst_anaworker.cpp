// The analysis: values of plain variables and of their members, formulas and statistics, RTT
// text and data channels (static records, dynamic-RTT frames with their error counts and
// warning), and the analysis worker's one batch in flight.
#include "anaworker.h"
#include "dynrttblock.h"
#include "fakeenginewindow.h"
#include "fakerttwindow.h"
#include "qcustomevent.h"
#include "showtype.h"
#include "vardef.h"
#include "varhandle.h"

#include <QTest>

#include <QtEndian>

#include <cstring>

namespace {
const quint32 kRam = 0x20000000;

// Holds copies of one batch entry's results, so they stay usable after Analyse() has cleared the
// batch.
struct Decoded
{
    QList<double> values;
    QStringList texts;
};

// Writes the low byte first whatever the byte order of the host, as the samples in these tests are
// laid out: 0x0102 becomes 02 01.
QByteArray U16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray U32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Copies the bit pattern instead of converting the value; memcpy avoids reading a float through a
// pointer to another type.
QByteArray F32(float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return U32(bits);
}

// A dynamic-RTT frame of check mode 1; a wrong sum when bad.
QByteArray Frame(quint8 seq, const QByteArray &payload, bool bad = false)
{
    QByteArray frame;
    frame.append(DynRttLayout::FRAME_START);
    frame.append(char(seq));
    frame.append(payload);
    // The sum runs over everything appended so far, including the frame start and the sequence
    // number, and wraps at 256.
    quint8 sum = 0;
    for (char c : frame)
        sum = quint8(sum + quint8(c));
    // Adding one changes the byte even when it wraps from 255 to 0, so a bad frame never carries
    // the right sum by chance.
    frame.append(char(bad ? sum + 1 : sum));
    return frame;
}

// The size also gives the name and the address, so Item(2, ...) is "dyn2" at 0x20000002. Two items
// of equal size in one configuration would share both.
DynRttItem *Item(int size, int kind)
{
    auto *item = new DynRttItem;
    item->name = QStringLiteral("dyn%1").arg(size);
    item->addr = kRam + quint32(size);
    item->size = size;
    item->kind = kind;
    return item;
}
} // namespace

// The tests use one engine instance that outlives each of them, while the windows are made anew
// for every test. Order matters inside a test: Watch() sets up the variables, samples are appended
// to them, and then an analysis takes those samples.
class tst_AnaWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void membersTakeTheirBytesFromTheRootsSamples();
    void registerDecodesItselfBeforeItsFields();
    void formulaAndStatistics();
    void textDisplayType();
    void entriesOnlyForNewData();
    void rttTextChannel();
    void staticRecordsKeepPartialBytes();
    void staticRecordsNeedAFieldList();
    void dynamicFramesCountLossesAndWarnOnce();
    void frameSizeChangeDiscardsPendingBytes();
    void oneBatchInFlight();
    void emptyBatchIsNotPosted();
    void nothingWhileDisconnected();
    void batchWithoutItsWindowReleasesTheWorker();
    void modelFileCheckRunsOnTheGuiThread();

private:
    // Makes the variables, watches the given names at 10 ms and reloads.
    void Watch(const std::function<void(QList<VarDef *> &)> &make, const QStringList &names);
    // One unsigned 32-bit variable "n".
    void WatchCounter();
    // Looks the variable up in the engine by name, so it belongs after Watch(), which has the
    // engine load the variables.
    VarDef *Var(const QString &name) { return VarHandle::instance()->FindVar(name); }
    QHash<QString, Decoded> Analyse();

    // Both are created in init() and deleted in cleanup(), so a test must not keep them beyond its
    // end.
    FakeEngineWindow *m_window = nullptr;
    FakeRttWindow *m_rtt = nullptr;
};

void tst_AnaWorker::initTestCase()
{
    VarHandle::instance();
}

// The window is installed before a test touches the engine, because Watch() hands over its
// variables through this window.
void tst_AnaWorker::init()
{
    m_window = new FakeEngineWindow;
    m_window->Install();
    m_rtt = new FakeRttWindow;
    m_window->rttWindow = m_rtt;
}

// Empties the engine while the window still exists: the reload runs with a callback that makes no
// variables, and the clearing calls drop leftover channel bytes and frame counts. Without this the
// next test would start with data of this one. The windows are deleted last.
void tst_AnaWorker::cleanup()
{
    VarHandle *engine = VarHandle::instance();
    m_window->connected = false;
    m_window->makeVars = [](QList<VarDef *> &) {};
    m_window->collect = nullptr;
    engine->ReloadVars();
    engine->ClearRttBuffers();
    engine->ClearDynRttState();
    delete m_window;
    m_window = nullptr;
    delete m_rtt;
    m_rtt = nullptr;
}

// Both callbacks have to be in place before the reload, which is the step that puts them to use.
// Calling it again replaces the earlier variables and picks.
void tst_AnaWorker::Watch(const std::function<void(QList<VarDef *> &)> &make,
                          const QStringList &names)
{
    PollPicks picks;
    for (const QString &name : names)
        picks << qMakePair(name, 10);
    m_window->makeVars = make;
    m_window->collect = CollectPicks(picks);
    VarHandle::instance()->ReloadVars();
}

void tst_AnaWorker::WatchCounter()
{
    Watch(
        [](QList<VarDef *> &vars) {
            vars << MakeVar(QStringLiteral("n"), kRam, 4, QStringLiteral("uint32_t"),
                            QStringLiteral("Unsigned"));
        },
        {QStringLiteral("n")});
}

// Runs the analysis directly, without the worker, so no connection and no event delivery is
// needed. The samples are used up by the call, so a second call sees only what was appended in
// between.
QHash<QString, Decoded> tst_AnaWorker::Analyse()
{
    SampleBatch batch;
    VarHandle::instance()->AnalyseRtt(batch);
    QHash<QString, Decoded> decoded;
    for (const VarSamples *entry : qAsConst(batch))
        decoded.insert(entry->name, Decoded{ToDoubles(entry->values), entry->texts});
    // The entries are held by pointer, so the batch is cleared only after names, values and texts
    // have been copied.
    ClearSampleBatch(batch);
    return decoded;
}

// Samples are appended to the structure alone; its members get their values by cutting their bytes
// out of them, at their address minus the root's address.
void tst_AnaWorker::membersTakeTheirBytesFromTheRootsSamples()
{
    Watch(
        [](QList<VarDef *> &vars) {
            VarDef *s = MakeVar(QStringLiteral("s"), kRam, 8, QStringLiteral("struct S"),
                                QStringLiteral("Unsigned"));
            VarDef *a = MakeVar(QStringLiteral("s.a"), kRam, 2, QStringLiteral("uint16_t"),
                                QStringLiteral("Unsigned"));
            // Bits 11..15 of the 32-bit unit at offset 4.
            VarDef *f = MakeVar(QStringLiteral("s.f"), kRam + 4, 4, QStringLiteral("uint32_t"),
                                QStringLiteral("Unsigned"));
            f->bitOffset = 11;
            f->bitSize = 5;
            // No display type is given here, unlike for the members around it.
            VarDef *quiet = MakeVar(QStringLiteral("s.q"), kRam + 6, 2, QStringLiteral("uint16_t"));
            // Starts at offset 6 and needs 4 bytes, so it would end at 10 while the root's sample
            // has 8.
            VarDef *far = MakeVar(QStringLiteral("s.far"), kRam + 6, 4, QStringLiteral("uint32_t"),
                                  QStringLiteral("Unsigned"));
            // The members are linked to the root and also listed themselves, so that they can be
            // found by name.
            s->children << a << f << quiet << far;
            vars << s << a << f << quiet << far;
        },
        {QStringLiteral("s")});

    VarDef *s = Var(QStringLiteral("s"));
    // The lower 11 bits are all set to show that they are masked off: 21 << 11 is 0xA800, with the
    // noise 0xAFFF, and shifted right by 11 that is 21 again.
    const QByteArray first = U16(7) + U16(0) + U32(21u << 11 | 0x7FF);
    const QByteArray second = U16(3) + U16(0) + U32(9u << 11);
    s->AppendSample(first);
    s->AppendSample(second);

    const QHash<QString, Decoded> decoded = Analyse();
    // Members do not get entries of their own in the batch; their results are read from the
    // variables below.
    QCOMPARE(decoded.keys(), QStringList{QStringLiteral("s")});
    // The structure has an entry because new data arrived, but no value of its own.
    QVERIFY(decoded.value(QStringLiteral("s")).values.isEmpty());

    const VarDef *a = Var(QStringLiteral("s.a"));
    QCOMPARE(a->lastVal.ToDouble(), 3.0);
    QCOMPARE(a->count, 2);
    QCOMPARE(a->maxVal.ToDouble(), 7.0);
    QCOMPARE(a->minVal.ToDouble(), 3.0);
    const VarDef *f = Var(QStringLiteral("s.f"));
    QCOMPARE(f->lastVal.ToDouble(), 9.0);
    QCOMPARE(f->maxVal.ToDouble(), 21.0);
    QVERIFY(f->resolved);
    QCOMPARE(f->effectiveAddr, kRam + 4);
    // Bytes beyond the root's sample give no value.
    QCOMPARE(Var(QStringLiteral("s.far"))->count, 0);
    // Its bytes do lie inside the sample, from offset 6 to 8, so it is not the length that keeps
    // the count at 0.
    QCOMPARE(Var(QStringLiteral("s.q"))->count, 0);
}

void tst_AnaWorker::registerDecodesItselfBeforeItsFields()
{
    Watch(
        [](QList<VarDef *> &vars) {
            VarDef *reg = MakeVar(QStringLiteral("CTRL"), kRam, 4, QStringLiteral("uint32_t"),
                                  QStringLiteral("Hex"));
            // Sets the register apart from a plain structure: it has a child and still yields a
            // value of its own.
            reg->isRegister = true;
            VarDef *en = MakeVar(QStringLiteral("CTRL.EN"), kRam, 4, QStringLiteral("uint32_t"),
                                 QStringLiteral("Unsigned"));
            en->bitOffset = 4;
            en->bitSize = 2;
            reg->children << en;
            vars << reg << en;
        },
        {QStringLiteral("CTRL")});
    // Bits 4 and 5 of 0x12345638 are the lower two bits of the digit 3, so the field reads 3.
    Var(QStringLiteral("CTRL"))->AppendSample(U32(0x12345638));

    const QHash<QString, Decoded> decoded = Analyse();
    QCOMPARE(decoded.value(QStringLiteral("CTRL")).values, QList<double>{double(0x12345638)});
    QVERIFY(!decoded.contains(QStringLiteral("CTRL.EN")));
    QCOMPARE(Var(QStringLiteral("CTRL.EN"))->lastVal.ToDouble(), 3.0);
}

// The statistics are taken from the results of the formula, not from the raw samples.
void tst_AnaWorker::formulaAndStatistics()
{
    Watch(
        [](QList<VarDef *> &vars) {
            vars << MakeVar(QStringLiteral("speed"), kRam, 4, QStringLiteral("float"),
                            QStringLiteral("Real"));
            vars.last()->SetFormula(QStringLiteral("x*2+1"));
        },
        {QStringLiteral("speed")});
    VarDef *speed = Var(QStringLiteral("speed"));
    for (float v : {1.5f, -2.0f, 4.0f})
        speed->AppendSample(F32(v));

    // x*2+1 turns 1.5, -2 and 4 into 4, -3 and 9. Their sum is 10, which gives the average of 10 /
    // 3 below.
    QCOMPARE(Analyse().value(QStringLiteral("speed")).values, (QList<double>{4.0, -3.0, 9.0}));
    QCOMPARE(speed->lastVal.ToDouble(), 9.0);
    QCOMPARE(speed->minVal.ToDouble(), -3.0);
    QCOMPARE(speed->maxVal.ToDouble(), 9.0);
    QCOMPARE(speed->count, 3);
    QCOMPARE(speed->avgVal, 10.0 / 3);
}

void tst_AnaWorker::textDisplayType()
{
    Watch(
        [](QList<VarDef *> &vars) {
            vars << MakeVar(QStringLiteral("label"), kRam, 8, QStringLiteral("char"),
                            QStringLiteral("Ascii"));
        },
        {QStringLiteral("label")});
    // The explicit length keeps the bytes after the zero in the sample; without it the array would
    // end at "motor" and the test would not show that decoding stops there.
    Var(QStringLiteral("label"))->AppendSample(QByteArray("motor\0xy", 8));
    const Decoded label = Analyse().value(QStringLiteral("label"));
    QCOMPARE(label.texts, QStringList{QStringLiteral("motor")});
    // A variable shown as text fills the texts and leaves the numeric values empty.
    QVERIFY(label.values.isEmpty());
}

// Contrasts a variable with a display type but no sample, which gets no entry, with one that has a
// sample but no display type, which gets an empty entry.
void tst_AnaWorker::entriesOnlyForNewData()
{
    Watch(
        [](QList<VarDef *> &vars) {
            vars << MakeVar(QStringLiteral("quiet"), kRam, 4, QStringLiteral("uint32_t"),
                            QStringLiteral("Unsigned"));
            // No view set its display type.
            vars << MakeVar(QStringLiteral("plain"), kRam + 4, 4, QStringLiteral("uint32_t"));
        },
        {QStringLiteral("quiet"), QStringLiteral("plain")});
    Var(QStringLiteral("plain"))->AppendSample(U32(5));

    QHash<QString, Decoded> decoded = Analyse();
    QCOMPARE(decoded.keys(), QStringList{QStringLiteral("plain")});
    QVERIFY(decoded.value(QStringLiteral("plain")).values.isEmpty());
    QVERIFY(decoded.value(QStringLiteral("plain")).texts.isEmpty());
    // The samples were taken: the next analysis has nothing.
    QVERIFY(Analyse().isEmpty());
}

void tst_AnaWorker::rttTextChannel()
{
    Watch(
        [](QList<VarDef *> &vars) {
            // For these variables the address argument carries the channel number, not a memory
            // address.
            vars << MakeVar(QStringLiteral("rtt_channel0"), 0, 256, QString());
            // The name begins like that of channel 1, whose bytes are decoded as records in the
            // tests below, so the whole number has to be read to treat this one as text.
            vars << MakeVar(QStringLiteral("rtt_channel10"), 10, 256, QString());
            vars << MakeVar(QStringLiteral("rtt_channel2"), 2, 256, QString());
        },
        {QStringLiteral("rtt_channel0"), QStringLiteral("rtt_channel10"), QStringLiteral("rtt_channel2")});
    Var(QStringLiteral("rtt_channel0"))->AppendSample("boot ok\n");
    Var(QStringLiteral("rtt_channel0"))->AppendSample("ready\n");
    Var(QStringLiteral("rtt_channel10"))->AppendSample("ten\n");
    Var(QStringLiteral("rtt_channel2"))->AppendSample("dropped");

    const QHash<QString, Decoded> decoded = Analyse();
    // Two samples stay two texts; they are not joined.
    QCOMPARE(decoded.value(QStringLiteral("rtt_channel0")).texts,
             (QStringList{QStringLiteral("boot ok\n"), QStringLiteral("ready\n")}));
    QCOMPARE(decoded.value(QStringLiteral("rtt_channel10")).texts, QStringList{QStringLiteral("ten\n")});
    // Channel 2 is watched and has data, yet it produces no entry.
    QVERIFY(!decoded.contains(QStringLiteral("rtt_channel2")));
    // No display type was given above, so the analysis itself has set this one.
    QCOMPARE(Var(QStringLiteral("rtt_channel0"))->showTypeIndex.load(), int(SHOW_ASCII));
}

// A record may be split between two samples; the remainder has to wait and be joined with the
// bytes that follow.
void tst_AnaWorker::staticRecordsKeepPartialBytes()
{
    Watch([](QList<VarDef *> &vars) { vars << MakeVar(QStringLiteral("rtt_channel1"), 1, 256, QString()); },
          {QStringLiteral("rtt_channel1")});
    // One record is 2 + 4 = 6 bytes. The results are named by position, so the first field becomes
    // data0 and the second data1.
    m_rtt->SetFields({{QStringLiteral("u"), 2}, {QStringLiteral("s"), 4}});
    VarDef *channel = Var(QStringLiteral("rtt_channel1"));

    // 13 bytes: two records of 6 and one byte for the next sample.
    const QByteArray records = U16(1) + U32(quint32(-10)) + U16(2) + U32(20) + U16(3) + U32(30);
    channel->AppendSample(records.left(13));
    QHash<QString, Decoded> decoded = Analyse();
    QCOMPARE(decoded.value(QStringLiteral("rtt_channel1.data0")).values, (QList<double>{1, 2}));
    QCOMPARE(decoded.value(QStringLiteral("rtt_channel1.data1")).values, (QList<double>{-10, 20}));

    // The remaining 5 bytes complete the third record together with the byte kept from the first
    // sample.
    channel->AppendSample(records.mid(13));
    decoded = Analyse();
    QCOMPARE(decoded.value(QStringLiteral("rtt_channel1.data0")).values, QList<double>{3});
    QCOMPARE(decoded.value(QStringLiteral("rtt_channel1.data1")).values, QList<double>{30});
}

// Without a field list the record size is unknown, so incoming bytes are dropped and not saved up.
void tst_AnaWorker::staticRecordsNeedAFieldList()
{
    Watch([](QList<VarDef *> &vars) { vars << MakeVar(QStringLiteral("rtt_channel1"), 1, 256, QString()); },
          {QStringLiteral("rtt_channel1")});
    VarDef *channel = Var(QStringLiteral("rtt_channel1"));
    channel->AppendSample(U16(1).left(1));
    QVERIFY(Analyse().isEmpty());
    QCOMPARE(m_rtt->dispatchCalls, 0);

    // The dropped byte does not spoil the first record once the layout is known.
    m_rtt->SetFields({{QStringLiteral("u"), 2}});
    // The bytes are 02 01, read as 0x0102. Had the earlier byte 01 been kept, the first record
    // would be 01 02 and read as 0x0201.
    channel->AppendSample(U16(0x0102));
    QCOMPARE(Analyse().value(QStringLiteral("rtt_channel1.data0")).values, QList<double>{0x0102});
}

void tst_AnaWorker::dynamicFramesCountLossesAndWarnOnce()
{
    Watch([](QList<VarDef *> &vars) { vars << MakeVar(QStringLiteral("rtt_channel1"), 1, 256, QString()); },
          {QStringLiteral("rtt_channel1")});
    m_rtt->dynamic = true;
    // Has to match Frame(), which ends each frame with a sum of one byte.
    m_rtt->config.crcMode = 1;
    m_rtt->config.AddItem(Item(2, DynRttItem::KIND_UNSIGNED));
    m_rtt->config.AddItem(Item(4, DynRttItem::KIND_REAL));
    // The field list is derived from the configuration, so it has to be set after the items have
    // been added.
    m_rtt->SetFields(DynRttTypeName(m_rtt->config));
    VarDef *channel = Var(QStringLiteral("rtt_channel1"));
    VarHandle *engine = VarHandle::instance();
    const auto payload = [](quint16 u, float f) -> QByteArray { return U16(u) + F32(f); };
    // Delivers the events waiting for the window and returns the warnings received since the test
    // began. The list grows through the test, which is why later checks compare the whole history.
    const auto warnings = [this] {
        QCoreApplication::sendPostedEvents(m_window);
        QStringList texts;
        for (const FakeMainWindow::ReceivedEvent &e : qAsConst(m_window->events)) {
            if (e.type == EVENT_DYNRTT_WARN)
                texts << e.text;
        }
        return texts;
    };

    // Frames 0 and 1, a gap of two, a damaged frame, then half of frame 5.
    const QByteArray frame5 = Frame(5, payload(50, 5.5f));
    // Going from 1 to 4 loses frames 2 and 3. The damaged frame carries number 9, which must not
    // be used for counting: the next good frame is 5 and follows 4 without a gap.
    channel->AppendSample(Frame(0, payload(1, 0.5f)) + Frame(1, payload(2, 1.5f))
                          + Frame(4, payload(3, 2.5f)) + Frame(9, payload(0, 0), true)
                          + frame5.left(4));
    QHash<QString, Decoded> decoded = Analyse();
    // The payload of the damaged frame does not appear among the values.
    QCOMPARE(decoded.value(QStringLiteral("dyn2")).values, (QList<double>{1, 2, 3}));
    QCOMPARE(decoded.value(QStringLiteral("dyn4")).values, (QList<double>{0.5, 1.5, 2.5}));
    QCOMPARE(engine->DynRttLostFrames(1), 2);
    QCOMPARE(engine->DynRttCrcErrors(1), 1);
    // The text gives the channel, the lost frames and the checksum errors, here 1, 2 and 1 as in
    // the two checks above.
    QCOMPARE(warnings(), QStringList{QStringLiteral("1|2|1")});

    // The rest of frame 5 arrives; two more bursts of loss within 5 s warn no more.
    channel->AppendSample(frame5.mid(4) + Frame(7, payload(70, 7.0f)));
    channel->AppendSample(Frame(9, payload(90, 9.0f)));
    decoded = Analyse();
    QCOMPARE(decoded.value(QStringLiteral("dyn2")).values, (QList<double>{50, 70, 90}));
    // Frame 6 is missing between 5 and 7, and frame 8 between 7 and 9, so the total goes from 2 to
    // 4.
    QCOMPARE(engine->DynRttLostFrames(1), 4);
    QCOMPARE(warnings().size(), 1);

    // A reset starts the totals and the warning interval over.
    engine->ClearDynRttState();
    QCOMPARE(engine->DynRttLostFrames(1), 0);
    // The first frame after the reset has nothing to be compared with, so the jump from 9 to 20 is
    // not a loss. Between 20 and 22 one frame is missing, which gives "1|1|0".
    channel->AppendSample(Frame(20, payload(1, 1)) + Frame(22, payload(2, 2)));
    Analyse();
    QCOMPARE(warnings(), (QStringList{QStringLiteral("1|2|1"), QStringLiteral("1|1|0")}));
}

// Bytes kept for an unfinished frame belong to the old layout and would shift all later values if
// they were joined with data of the new one.
void tst_AnaWorker::frameSizeChangeDiscardsPendingBytes()
{
    Watch([](QList<VarDef *> &vars) { vars << MakeVar(QStringLiteral("rtt_channel1"), 1, 256, QString()); },
          {QStringLiteral("rtt_channel1")});
    m_rtt->dynamic = true;
    // The check mode is left alone here, and the samples are bare payload bytes without a start, a
    // number or a sum.
    m_rtt->config.AddItem(Item(2, DynRttItem::KIND_UNSIGNED));
    m_rtt->config.AddItem(Item(4, DynRttItem::KIND_UNSIGNED));
    m_rtt->SetFields(DynRttTypeName(m_rtt->config));
    VarDef *channel = Var(QStringLiteral("rtt_channel1"));

    // Four bytes of a 6-byte payload wait for the rest...
    channel->AppendSample(U16(0xAAAA) + U16(0xBBBB));
    QVERIFY(Analyse().value(QStringLiteral("dyn2")).values.isEmpty());

    // ...when a configuration of one 4-byte item takes over.
    m_rtt->config.ClearItems();
    m_rtt->config.AddItem(Item(4, DynRttItem::KIND_UNSIGNED));
    m_rtt->SetFields(DynRttTypeName(m_rtt->config));
    // Two whole payloads of the new size. If the four old bytes were still pending, an extra value
    // 0xBBBBAAAA would come first.
    channel->AppendSample(U32(1234) + U32(5678));
    QCOMPARE(Analyse().value(QStringLiteral("dyn4")).values, (QList<double>{1234, 5678}));
}

// The worker stays busy from posting a batch until the window has handled it. Ticks in between do
// nothing, so a slow window does not collect a queue of batches, and samples remain with their
// variable.
void tst_AnaWorker::oneBatchInFlight()
{
    WatchCounter();
    m_window->connected = true;
    // doAna() is called directly from the test, so the test decides when a tick happens and when
    // the window gets its events.
    AnaWorker *worker = m_window->Worker();
    VarDef *n = Var(QStringLiteral("n"));

    n->AppendSample(U32(1));
    worker->doAna();
    QVERIFY(worker->IsBusy());
    // The window has not taken the batch yet: the next tick waits, the sample with it.
    n->AppendSample(U32(2));
    worker->doAna();
    QCoreApplication::sendPostedEvents(m_window);
    // Two ticks have passed but one batch arrived: the second tick found the worker busy.
    QCOMPARE(m_window->batches, 1);
    QVERIFY(!worker->IsBusy());

    n->AppendSample(U32(3));
    worker->doAna();
    QCoreApplication::sendPostedEvents(m_window);
    QCOMPARE(m_window->batches, 2);
    // The sample 2 that had to wait travels with 3 in the second batch, in order and without loss.
    QCOMPARE(m_window->values.value(QStringLiteral("n")), (QList<double>{1, 2, 3}));
}

// With nothing to send the worker must not become busy, because no event would come back to
// release it.
void tst_AnaWorker::emptyBatchIsNotPosted()
{
    WatchCounter();
    m_window->connected = true;
    m_window->Worker()->doAna();
    QVERIFY(!m_window->Worker()->IsBusy());
    QCoreApplication::sendPostedEvents(m_window);
    QCOMPARE(m_window->batches, 0);
}

// The tick leaves the samples untouched, so the variable still reports new data afterwards.
void tst_AnaWorker::nothingWhileDisconnected()
{
    WatchCounter();
    VarDef *n = Var(QStringLiteral("n"));
    n->AppendSample(U32(1));
    m_window->Worker()->doAna();
    QCoreApplication::sendPostedEvents(m_window);
    QCOMPARE(m_window->batches, 0);
    QVERIFY(n->HasNewData());
}

// The worker has to become free again even if no window handles its batch, or it would never send
// another one.
void tst_AnaWorker::batchWithoutItsWindowReleasesTheWorker()
{
    WatchCounter();
    VarDef *n = Var(QStringLiteral("n"));
    // Separate from the worker of m_window, so it does not depend on the release done by that
    // window.
    AnaWorker worker;

    // The window closes while the batch is on its way.
    auto *window = new FakeMainWindow;
    window->Install();
    window->connected = true;
    n->AppendSample(U32(1));
    worker.doAna();
    QVERIFY(worker.IsBusy());
    // Qt discards events still queued for a destroyed object, so no handler will see this batch
    // and the release cannot depend on one.
    delete window;
    QCoreApplication::sendPostedEvents();
    QVERIFY(!worker.IsBusy());

    // A window that takes the batch without releasing the worker itself.
    FakeMainWindow plain;
    plain.Install();
    plain.connected = true;
    n->AppendSample(U32(2));
    worker.doAna();
    QCoreApplication::sendPostedEvents(&plain);
    QCOMPARE(plain.events.size(), 1);
    QCOMPARE(plain.events.first().type, int(EVENT_ANA_DONE));
    QVERIFY(!worker.IsBusy());
    // Puts the fixture's window back before the local one goes out of scope, because cleanup()
    // still reloads the engine through it.
    m_window->Install();
}

// The check may touch objects of the user interface, so it has to run on the main thread, although
// the request goes to the worker.
void tst_AnaWorker::modelFileCheckRunsOnTheGuiThread()
{
    AnaWorker *worker = m_window->Worker();
    QThread *checkedIn = nullptr;
    bool changed = false;
    // The callback refers to local variables of this test, so it must not outlive the function;
    // the last statement removes it.
    worker->SetModelFileCheck([&] {
        checkedIn = QThread::currentThread();
        return changed;
    });
    const auto fileEvents = [this] {
        int count = 0;
        // The comparison adds 0 or 1 for each event received.
        for (const FakeMainWindow::ReceivedEvent &e : qAsConst(m_window->events))
            count += e.type == EVENT_VAR_FILE_CHANGED;
        return count;
    };

    // Queued, so the slot runs from the event loop of the thread the worker belongs to and not
    // inside this call.
    QMetaObject::invokeMethod(worker, &AnaWorker::checkAxf, Qt::QueuedConnection);
    // Keeps processing events while it waits; a plain check would block the main thread, where the
    // callback has to run.
    QTRY_VERIFY(checkedIn);
    QCOMPARE(checkedIn, QThread::currentThread());
    QCoreApplication::sendPostedEvents(m_window);
    // An unchanged file sends nothing; the second round, with changed set to true, sends one
    // event.
    QCOMPARE(fileEvents(), 0);

    changed = true;
    QMetaObject::invokeMethod(worker, &AnaWorker::checkAxf, Qt::QueuedConnection);
    QTRY_COMPARE(fileEvents(), 1);
    worker->SetModelFileCheck(nullptr);
}

// Creates the full application object instead of a bare core one, and the tests run on its main
// thread.
QTEST_MAIN(tst_AnaWorker)
#include "tst_anaworker.moc"
