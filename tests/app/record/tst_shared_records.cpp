// Dynamic-RTT records, tree item records, the transfer buffer and the analysis batch.
#include "dynrttconfig.h"
#include "vardef.h"
#include "varitem.h"
#include "varsamples.h"
#include "vartransfer.h"

#include <QTest>

namespace {

// Checks records that own heap-allocated entries: a configuration with its validity rules, sizes
// and copies, a text form of a tree item, a static transfer buffer and a batch of samples keyed by
// name. The helper here allocates one item, which the tests hand straight to AddItem and do not
// delete themselves. Expected values are worked out by hand and compared with what the records
// answer. Most tests work on local records; the transfer buffer is static, so its test empties it
// first and last.
DynRttItem *Item(quint32 addr, int size, int kind, const QString &name = QString())
{
    auto *item = new DynRttItem;
    item->name = name;
    item->addr = addr;
    item->size = size;
    item->kind = kind;
    return item;
}

} // namespace

class tst_SharedRecords : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test and uses a slot ending in _data as the table for
    // the test of the same name.
    void dynRttItemDefaults();
    void dynRttValid_data();
    void dynRttValid();
    void dynRttSizes();
    void dynRttSameAs();
    void dynRttCopiesAreDeep();
    void dynRttTypeName();
    void varItemInfoTexts();
    void varTransfer();
    void sampleBatch();
};

void tst_SharedRecords::dynRttItemDefaults()
{
    const DynRttItem item;
    QVERIFY(item.name.isEmpty());
    QVERIFY(item.showType.isEmpty());
    QCOMPARE(item.addr, 0u);
    QCOMPARE(item.size, 0);
    QCOMPARE(item.kind, 1);
    const DynRttConfig config;
    QCOMPARE(config.sampleDiv, 1);
    QCOMPARE(config.crcMode, 0);
    QVERIFY(config.items.isEmpty());
}

void tst_SharedRecords::dynRttValid_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<quint32>("addr");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("sampleDiv");
    QTest::addColumn<bool>("valid");

    QTest::newRow("no items") << 0 << 0x20000000u << 4 << 1 << false;
    QTest::newRow("one") << 1 << 0x20000000u << 4 << 1 << true;
    // Ten is the highest accepted count; the row also shows that repeated addresses and a payload
    // of 80 bytes pass.
    QTest::newRow("ten of 8") << 10 << 0x20000000u << 8 << 1 << true;
    QTest::newRow("eleven") << 11 << 0x20000000u << 1 << 1 << false;
    QTest::newRow("address 0") << 1 << 0u << 4 << 1 << false;
    // Size 3 is refused while 1, 4 and 8 pass in other rows.
    QTest::newRow("size 3") << 2 << 0x20000000u << 3 << 1 << false;
    // The divider is one byte of the block; 0 goes out as 1.
    QTest::newRow("divider 0") << 1 << 0x20000000u << 4 << 0 << true;
    QTest::newRow("divider 255") << 1 << 0x20000000u << 4 << 255 << true;
    QTest::newRow("divider 256") << 1 << 0x20000000u << 4 << 256 << false;
    QTest::newRow("divider -1") << 1 << 0x20000000u << 4 << -1 << false;
}

void tst_SharedRecords::dynRttValid()
{
    QFETCH(int, count);
    QFETCH(quint32, addr);
    QFETCH(int, size);
    QFETCH(int, sampleDiv);
    QFETCH(bool, valid);

    DynRttConfig config;
    config.sampleDiv = sampleDiv;
    // With count 0 the loop adds nothing, so the "no items" row judges an empty configuration. A
    // new item per pass keeps each pointer owned once.
    for (int i = 0; i < count; ++i)
        config.AddItem(Item(addr, size, 0));
    QCOMPARE(config.IsValid(), valid);
}

void tst_SharedRecords::dynRttSizes()
{
    DynRttConfig config;
    QCOMPARE(config.PayloadSize(), 0);
    QCOMPARE(config.FrameSize(), 0);
    config.AddItem(Item(0x20000000, 4, 2));
    config.AddItem(Item(0x08000000, 2, 0));
    // The payload is the sum of the item sizes, 4 + 2 = 6, and without a check mode the frame adds
    // nothing.
    QCOMPARE(config.PayloadSize(), 6);
    QCOMPARE(config.FrameSize(), 6);
    config.crcMode = 1;
    // Mode 1 adds three bytes to a non-empty frame: 6 + 3 = 9.
    QCOMPARE(config.FrameSize(), 9);
}

void tst_SharedRecords::dynRttSameAs()
{
    DynRttConfig a;
    a.AddItem(Item(0x20000000, 4, 2, QStringLiteral("speed")));
    DynRttConfig b;
    b.AddItem(Item(0x20000000, 4, 2, QStringLiteral("other name")));
    b.items.first()->showType = QStringLiteral("Real");
    // Name and display type differ here, yet the two compare as the same, so neither may enter the
    // comparison.
    QVERIFY(a.SameAs(b));
    b.items.first()->kind = 1;
    QVERIFY(!a.SameAs(b));
    // Each difference is undone before the next is made, so every check fails the comparison for
    // one reason alone.
    b.items.first()->kind = 2;
    b.sampleDiv = 2;
    QVERIFY(!a.SameAs(b));
    b.sampleDiv = 1;
    b.AddItem(Item(0x20000004, 1, 0));
    QVERIFY(!a.SameAs(b));
}

void tst_SharedRecords::dynRttCopiesAreDeep()
{
    auto *original = new DynRttConfig;
    original->AddItem(Item(0x20000000, 4, 2, QStringLiteral("speed")));
    original->crcMode = 1;

    DynRttConfig copy(*original);
    DynRttConfig assigned;
    // The target already holds an item, so the assignment has to replace old content; a leftover
    // item would break the SameAs check below.
    assigned.AddItem(Item(0x1, 1, 0));
    assigned = *original;
    QVERIFY(copy.items.first() != original->items.first());
    // Deleting the source before reading the copies proves they own their items. Shared pointers
    // would be read here after being freed.
    delete original;

    QCOMPARE(copy.items.size(), 1);
    QCOMPARE(copy.items.first()->name, QStringLiteral("speed"));
    QCOMPARE(copy.crcMode, 1);
    QVERIFY(assigned.SameAs(copy));

    DynRttConfig moved(std::move(copy));
    QCOMPARE(moved.items.size(), 1);
    // The moved-from record is read on purpose: it must be left empty, or two records would own
    // the same item.
    QVERIFY(copy.items.isEmpty());
    const DynRttConfig &alias = moved;
    // Going through the alias makes this a self-assignment. An operator that freed its items
    // before copying them would lose the entry checked next.
    moved = alias;
    QCOMPARE(moved.items.first()->addr, 0x20000000u);
}

void tst_SharedRecords::dynRttTypeName()
{
    DynRttConfig config;
    config.AddItem(Item(0x20000000, 1, 0));
    config.AddItem(Item(0x20000004, 2, 1));
    config.AddItem(Item(0x20000008, 8, 2));
    // Kind 0 becomes "u", 1 becomes "s" and 2 becomes "f", each paired with the item's size and
    // kept in item order.
    const RttDataFields expected{{QStringLiteral("u"), 1}, {QStringLiteral("s"), 2}, {QStringLiteral("f"), 8}};
    QCOMPARE(DynRttTypeName(config), expected);
    QCOMPARE(DynRttTypeName(config.items), expected);

    // The layout decodes a payload of the items through the record.
    VarDef decoder;
    int position = 0;
    // Little-endian bytes: 07 is 7, fe ff as a signed pair is -2, and the last eight are the
    // double 2.25. The position ends at 1 + 2 + 8 = 11.
    const QList<double> values = decoder.ParseRecord(
        QByteArray::fromHex("07" "feff" "0000000000000240"), DynRttTypeName(config), position);
    QCOMPARE(values, (QList<double>{7.0, -2.0, 2.25}));
    QCOMPARE(position, 11);
}

void tst_SharedRecords::varItemInfoTexts()
{
    QCOMPARE(VarItemInfo::FieldNames(),
             (QStringList{"name", "desc", "addr", "size", "type", "location", "isPtr", "ptrOffset",
                          "ptrOffsets", "bitSize", "bitOffset"}));
    // Texts are matched to fields by position in the FieldNames order, so the eleventh entry,
    // "12", lands in bitOffset. Reordering one list alone would shift values between fields.
    const QStringList texts{"m.a", "d", "0x20000000", "4", "uint32_t", "", "0", "0", "", "3", "12"};
    const VarItemInfo info = VarItemInfo::FromTexts(texts);
    QCOMPARE(info.name, QStringLiteral("m.a"));
    QCOMPARE(info.bitOffset, QStringLiteral("12"));
    QCOMPARE(info.Texts(), texts);
    // A short list fills the leading fields and leaves the rest empty, while Texts still returns
    // the full number of entries.
    const VarItemInfo partial = VarItemInfo::FromTexts({"x", "y"});
    QCOMPARE(partial.desc, QStringLiteral("y"));
    QVERIFY(partial.addr.isEmpty());
    QCOMPARE(partial.Texts().size(), VarItemInfo::FIELD_COUNT);
}

void tst_SharedRecords::varTransfer()
{
    VarTransfer::Clear();
    QVERIFY(!VarTransfer::IsFromVarTree());
    VarTransfer::SetSource(QStringLiteral("VarTreeWidget"));
    QVERIFY(!VarTransfer::IsFromVarTree()); // nothing waits yet
    auto *info = new VarItemInfo;
    info->name = QStringLiteral("a.b");
    VarTransfer::Append(info);
    QVERIFY(VarTransfer::IsFromVarTree());
    // The rename goes through the stored pointer, so the second Items call sees the waiting entry
    // itself changed.
    VarTransfer::Items().first()->name = QStringLiteral("a_b_cp");
    QCOMPARE(VarTransfer::Items().first()->name, QStringLiteral("a_b_cp"));
    // The entry still waits, but the source differs: the answer needs both the right source and a
    // non-empty buffer.
    VarTransfer::SetSource(QStringLiteral("Other"));
    QVERIFY(!VarTransfer::IsFromVarTree());
    VarTransfer::Clear();
    QVERIFY(VarTransfer::Source().isEmpty());
    QVERIFY(VarTransfer::Items().isEmpty());
}

void tst_SharedRecords::sampleBatch()
{
    SampleBatch batch;
    auto *first = new VarSamples;
    first->name = QStringLiteral("a");
    first->values << VarValue::FromDouble(1);
    InsertSamples(batch, first);
    auto *second = new VarSamples;
    second->name = QStringLiteral("a");
    // Both entries share the name "a", so the values 1 and 2 tell which one survived. The pointer
    // to the first must not be used after the next insert.
    second->values << VarValue::FromDouble(2);
    InsertSamples(batch, second); // replaces (and deletes) the first
    auto *other = new VarSamples;
    other->name = QStringLiteral("b");
    InsertSamples(batch, other);
    // Replacing by name must spot the same pointer; deleting the old entry here would leave the
    // batch holding freed memory.
    InsertSamples(batch, other); // the same entry again stays
    QCOMPARE(batch.size(), 2);
    QCOMPARE(ToDoubles(batch.value(QStringLiteral("a"))->values), QList<double>{2});
    QCOMPARE(batch.value(QStringLiteral("b")), other);
    ClearSampleBatch(batch);
    QVERIFY(batch.isEmpty());
}

QTEST_GUILESS_MAIN(tst_SharedRecords)
#include "tst_shared_records.moc"
