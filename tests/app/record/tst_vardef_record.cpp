// The variable record's definition, display settings, formula, statistics and samples.
#include "showtype.h"
#include "vardef.h"

#include <QTest>

#include <cmath>
#include <limits>

// Checks what a VarDef record shows through its public members: filling it from texts or numbers,
// copying it in three ways, choosing how it is displayed, evaluating its formula, and collecting
// statistics and samples. Qt Test runs each private slot as a case and feeds it the rows of the
// slot with the same name plus _data, which QFETCH reads by column name. Every case builds its own
// records on the stack, so nothing carries over and the order of the slots does not matter. The
// two copy tests share a fully set source record, so a field lost in copying shows up as a
// difference from a default.
class tst_VarDefRecord : public QObject
{
    Q_OBJECT

private slots:
    void initRecord_data();
    void initRecord();
    void copyKeepsDefinitionOnly();
    void copyFromAddsUnitAndFormula();
    void definitionMakesTheCopy();
    void showTypeSetters();
    void ptrOffsetsText_data();
    void ptrOffsetsText();
    void pointerType_data();
    void pointerType();
    void applyFormula_data();
    void applyFormula();
    void statistics();
    void resetStatsReachesChildren();
    void historySwapAndTake();
    void historyIsCapped();
};

namespace {

// A record with a definition of every kind: name, address, description and function description,
// C type, display type and interval, a pointer chain and a bit field.
void Define(VarDef &var, const QString &cType)
{
    // Init reads the address text as hexadecimal and the length text as decimal, giving 0x20000000
    // and 2. It takes one description, so the function description is assigned separately.
    var.Init(QStringLiteral("m.x"), QStringLiteral("20000000"), QStringLiteral("2"), QStringLiteral("d"));
    var.funcDesc = QStringLiteral("f");
    var.SetOriginType(cType);
    var.SetShowType(QStringLiteral("Hex"), QStringLiteral("50"));
    // Two entries, so that a copy keeping just one offset cannot pass for a copy of the whole
    // chain.
    var.SetPtrOffsets({4, 8});
    var.bitSize = 3;
    var.bitOffset = 9;
}

} // namespace

// The address and length columns hold for refused rows too: a failed Init still leaves whichever
// of the two numbers it could use, and 0 for the other.
void tst_VarDefRecord::initRecord_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("addrText");
    QTest::addColumn<QString>("lengthText");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("addr");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<bool>("isRTT");

    QTest::newRow("plain") << "motor.speed" << "2000A0F0" << "4" << true << 0x2000a0f0u << 4u << false;
    QTest::newRow("0x prefix") << "a" << "0x20000010" << "2" << true << 0x20000010u << 2u << false;
    QTest::newRow("rtt channel") << "rtt_channel1" << "0" << "1" << true << 0u << 1u << true;
    QTest::newRow("length 0") << "a" << "20000000" << "0" << false << 0x20000000u << 0u << false;
    // Same address and length as the row above, yet accepted: the marker in the name is what makes
    // a zero length valid.
    QTest::newRow("marker with length 0") << "p->[recursive self pointer expansion stopped]"
                                          << "20000000" << "0" << true << 0x20000000u << 0u << false;
    QTest::newRow("bad address") << "a" << "zz" << "4" << false << 0u << 4u << false;
    QTest::newRow("bad length") << "a" << "20000000" << "4x" << false << 0x20000000u << 0u << false;
    // 0x100000000 is 2^32, whose low 32 bits are 0 as well, so the expected false is what tells a
    // refusal from a silent wrap. The length row below works the same way.
    QTest::newRow("address beyond 32 bits") << "a" << "100000000" << "4" << false << 0u << 4u << false;
    QTest::newRow("length beyond 32 bits") << "a" << "20000000" << "4294967296" << false << 0x20000000u << 0u << false;
}

void tst_VarDefRecord::initRecord()
{
    QFETCH(QString, name);
    QFETCH(QString, addrText);
    QFETCH(QString, lengthText);
    QFETCH(bool, ok);
    QFETCH(quint32, addr);
    QFETCH(quint32, length);
    QFETCH(bool, isRTT);

    // Made from the texts, and from the numbers where the texts are numbers: the same record.
    bool addrNumber = false;
    bool lengthNumber = false;
    // Parsed into 64 bits, so the rows beyond 32 bits also reach the numeric Init with their full
    // value. Base 16 accepts the 0x prefix.
    const quint64 address = addrText.toULongLong(&addrNumber, 16);
    const quint64 size = lengthText.toULongLong(&lengthNumber, 10);
    for (const bool fromNumbers : {false, true}) {
        // Rows such as "zz" and "4x" have no numeric form and run through the text Init alone.
        if (fromNumbers && (!addrNumber || !lengthNumber))
            continue;
        VarDef v;
        // Stale values put in on purpose: Init must set the effective address back to 0 and clear
        // the resolved flag, even when it returns false.
        v.effectiveAddr = 5;
        v.resolved = true;
        const bool made = fromNumbers ? v.Init(name, address, size, QStringLiteral("d"))
                                      : v.Init(name, addrText, lengthText, QStringLiteral("d"));
        QCOMPARE(made, ok);
        QCOMPARE(v.addr, addr);
        QCOMPARE(v.length, length);
        QCOMPARE(v.IsRTT(), isRTT);
        QCOMPARE(v.effectiveAddr, 0u);
        QVERIFY(!v.resolved);
        QCOMPARE(v.desc, QStringLiteral("d"));
    }
}

void tst_VarDefRecord::copyKeepsDefinitionOnly()
{
    VarDef src;
    Define(src, QStringLiteral("uint16_t"));
    src.SetUnit(QStringLiteral("rpm"));
    src.SetFormula(QStringLiteral("x*2"));
    // Gives the source a last value and a count of 1, so that their absence from the copy proves
    // something.
    src.ApplyFormula(7, true);
    src.AppendSample(QByteArray("ab"));

    const VarDef copy(src);
    QCOMPARE(copy.name, src.name);
    QCOMPARE(copy.desc, src.desc);
    QCOMPARE(copy.addr, src.addr);
    QCOMPARE(copy.length, src.length);
    QCOMPARE(copy.originType, src.originType);
    // The type derived from uint16_t is kept apart from the chosen display type: unsigned here,
    // Hex on the next line.
    QCOMPARE(copy.originShowType, int(SHOW_UNSIGNED));
    QCOMPARE(copy.showTypeIndex.load(), int(SHOW_HEX));
    QCOMPARE(copy.interval, 50);
    QVERIFY(copy.IsShowTypeSet());
    QCOMPARE(copy.PtrOffsets(), (QList<quint32>{4, 8}));
    QVERIFY(copy.IsPtr());
    QCOMPARE(copy.bitSize, 3u);
    QCOMPARE(copy.bitOffset, 9u);
    QList<QByteArray> pending;
    // Pending samples do travel with the copy constructor, unlike the statistics and the last
    // value.
    copy.TakeHistory(pending);
    QCOMPARE(pending, QList<QByteArray>{QByteArray("ab")});

    QVERIFY(copy.funcDesc.isEmpty());
    QVERIFY(copy.ShowTypeText().isEmpty());
    QVERIFY(copy.unit.isEmpty());
    QVERIFY(copy.Formula().isEmpty());
    QVERIFY(!copy.IsNumber());
    QVERIFY(!copy.lastVal.IsValid());
    QCOMPARE(copy.count, 0);

    // The cast selects the constructor taking a record pointer. Null gives a default record, whose
    // interval of -1 means none is set.
    const VarDef fromNull(static_cast<const VarDef *>(nullptr));
    QVERIFY(fromNull.name.isEmpty());
    QCOMPARE(fromNull.interval, -1);
}

// A record kept as its definition gives what a copy of the record gives, with the function
// description and without pending samples; renewing a used record from it leaves nothing of
// the record's own.
void tst_VarDefRecord::definitionMakesTheCopy()
{
    VarDef src;
    Define(src, QStringLiteral("int16_t"));
    // Set after Define, because Init inside it resets both fields. The address differs from the
    // plain 0x20000000, so mixing up the two would be noticed.
    src.effectiveAddr = 0x20000010;
    src.resolved = true;
    src.SetOnDemand(true);
    src.AppendSample(QByteArray("ab"));
    const VarDefinition definition = src.Definition();

    // Leaves out funcDesc, which the copy constructor drops and a definition keeps; it is checked
    // separately. A new definition field has to be added here by hand to be covered.
    const auto sameDefinition = [](const VarDef &a, const VarDef &b) {
        return a.name == b.name && a.desc == b.desc && a.addr == b.addr && a.length == b.length
               && a.effectiveAddr == b.effectiveAddr && a.resolved == b.resolved && a.bitSize == b.bitSize
               && a.bitOffset == b.bitOffset && a.originType == b.originType
               && a.originShowType == b.originShowType && a.showTypeIndex.load() == b.showTypeIndex.load()
               && a.interval == b.interval && a.IsShowTypeSet() == b.IsShowTypeSet()
               && a.IsOnDemand() == b.IsOnDemand() && a.IsPtr() == b.IsPtr() && a.PtrOffsets() == b.PtrOffsets()
               && a.IsUnsignedOrigin() == b.IsUnsignedOrigin() && a.isRTT == b.isRTT;
    };
    const VarDef copy(src);
    const VarDef made(definition);
    QVERIFY(sameDefinition(made, copy));
    QCOMPARE(made.funcDesc, QStringLiteral("f"));
    QList<QByteArray> pending;
    made.TakeHistory(pending);
    QVERIFY(pending.isEmpty());

    // A record in use: values, texts, a direct read and samples of its own.
    VarDef used;
    used.Init(QStringLiteral("other"), QStringLiteral("30000000"), QStringLiteral("4"), QString());
    used.SetShowTypeText(QStringLiteral("Signed"));
    used.SetUnit(QStringLiteral("rpm"));
    used.SetFormula(QStringLiteral("x*2"));
    used.ApplyFormula(7, true);
    used.NoteDirectRead(QByteArray("zz"), 5);
    used.AppendSample(QByteArray("cd"));
    used.RenewAsCopyOf(definition);
    QVERIFY(sameDefinition(used, copy));
    QCOMPARE(used.funcDesc, QStringLiteral("f"));
    QVERIFY(used.ShowTypeText().isEmpty());
    QVERIFY(used.unit.isEmpty());
    QVERIFY(used.Formula().isEmpty());
    QVERIFY(!used.HasValue());
    QVERIFY(!used.lastVal.IsValid());
    QCOMPARE(used.count, 0);
    QByteArray bytes;
    qint64 timeUs = 0;
    // Both a direct read and a sample went in before the renewal, so success here would mean that
    // one of them survived it.
    QVERIFY(!used.NewestSample(0, bytes, timeUs));
    used.TakeHistory(pending);
    QVERIFY(pending.isEmpty());
}

void tst_VarDefRecord::copyFromAddsUnitAndFormula()
{
    VarDef src;
    src.name = QStringLiteral("a");
    src.SetUnit(QStringLiteral("V"));
    src.SetFormula(QStringLiteral("max(x,0)"));

    VarDef dst;
    QVERIFY(!dst.CopyFrom(nullptr));
    QVERIFY(dst.CopyFrom(&src));
    QCOMPARE(dst.name, QStringLiteral("a"));
    QCOMPARE(dst.unit, QStringLiteral("V"));
    QCOMPARE(dst.Formula(), QStringLiteral("max(x,0)"));
    // Compared with the source's own result, so the test does not fix what the evaluated form of
    // the formula looks like.
    QCOMPARE(dst.EvalFormula(), src.EvalFormula());
    // max(-3,0) is 0, which shows that the copied formula is applied and not merely stored.
    QCOMPARE(dst.ApplyFormula(-3, false), 0.0);
}

void tst_VarDefRecord::showTypeSetters()
{
    VarDef v;
    // An interval that is no refresh interval is refused; the display type is taken.
    QVERIFY(!v.SetShowType(QStringLiteral("Ascii"), QStringLiteral("fast")));
    QCOMPARE(v.showTypeIndex.load(), int(SHOW_ASCII));
    QCOMPARE(v.interval, -1);
    QVERIFY(v.IsString());
    QVERIFY(!v.IsNumber());
    // A display type alone does not make the record count as set; below, Real together with a
    // valid interval does.
    QVERIFY(!v.IsShowTypeSet());

    QVERIFY(v.SetShowType(QStringLiteral("Real"), QStringLiteral("20")));
    QVERIFY(v.IsNumber());
    QVERIFY(v.IsShowTypeSet());
    QCOMPARE(v.interval, 20);
    // Accepted intervals are plain decimal digits from 1 to 2147483647; signs, fractions,
    // exponents, hex and anything larger are refused. After each refusal the interval must still
    // be the earlier 20.
    for (const char *text : {"", "0", "-5", "+5", "2147483648", "99999999999999999999", "2.5", "1e3", "0x10"}) {
        QVERIFY2(!v.SetShowType(QStringLiteral("Real"), QLatin1String(text)), text);
        QCOMPARE(v.interval, 20);
    }
    // Zero is ignored and does not clear the interval; ClearInterval is what brings it back to -1.
    v.SetInterval(0);
    QCOMPARE(v.interval, 20);
    // Surrounding blanks are allowed, and this is the largest value an int holds.
    QVERIFY(v.SetShowType(QStringLiteral("Real"), QStringLiteral(" 2147483647 ")));
    QCOMPARE(v.interval, 2147483647);
    // Back to 20, which the SetInterval(-5) check further down relies on.
    QVERIFY(v.SetShowType(QStringLiteral("Real"), QStringLiteral("20")));

    // Choosing by index also replaces the text with the Chinese label, while choosing by text
    // takes the English word.
    v.SetShowTypeIndex(SHOW_HEX);
    QCOMPARE(v.ShowTypeText(), QStringLiteral("十六进制"));
    v.SetShowTypeText(QStringLiteral("Binary"));
    QCOMPARE(v.showTypeIndex.load(), int(SHOW_BINARY));
    // An unknown text falls back to signed; it does not keep the Binary chosen just before.
    v.SetShowTypeText(QStringLiteral("unknown"));
    QCOMPARE(v.showTypeIndex.load(), int(SHOW_SIGNED));

    // Here the C type itself becomes the display text, and the index follows its signedness.
    QVERIFY(v.SetShowTypeByCType(QStringLiteral("long long unsigned int")));
    QCOMPARE(v.ShowTypeText(), QStringLiteral("long long unsigned int"));
    QCOMPARE(v.showTypeIndex.load(), int(SHOW_UNSIGNED));

    v.SetInterval(-5);
    QCOMPARE(v.interval, 20);
    v.ClearInterval();
    QCOMPARE(v.interval, -1);
}

void tst_VarDefRecord::ptrOffsetsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<quint32>>("chain");
    QTest::addColumn<bool>("isPtr");
    QTest::addColumn<quint32>("ptrOffset");

    // The base comes from the prefix: 0x10 is 16, 010 in the next row is 8, and 8 is decimal. The
    // single offset is expected to be the last entry of the chain.
    QTest::newRow("hex, blank part, decimal") << "0x10, ,8" << QList<quint32>{16, 8} << true << 8u;
    QTest::newRow("octal") << "010" << QList<quint32>{8} << true << 8u;
    // Unparsable parts vanish without leaving a 0 behind, so "4,zz,,12" gives a depth of 2, not 4.
    QTest::newRow("unparsable dropped") << "4,zz,,12" << QList<quint32>{4, 12} << true << 12u;
    QTest::newRow("empty text") << "" << QList<quint32>{} << false << 0u;
    QTest::newRow("nothing parsable") << "a,b" << QList<quint32>{} << false << 0u;
}

void tst_VarDefRecord::ptrOffsetsText()
{
    QFETCH(QString, text);
    QFETCH(QList<quint32>, chain);
    QFETCH(bool, isPtr);
    QFETCH(quint32, ptrOffset);

    VarDef v;
    v.SetPtrOffsetsText(text);
    QCOMPARE(v.PtrOffsets(), chain);
    QCOMPARE(v.PtrDepth(), chain.size());
    QCOMPARE(v.IsPtr(), isPtr);
    QCOMPARE(v.PtrOffset(), ptrOffset);
}

void tst_VarDefRecord::pointerType_data()
{
    QTest::addColumn<QString>("cType");
    QTest::addColumn<bool>("pointer");
    // The leading blank must not hide the capital P. Case matters: "pvoid" below is no pointer.
    QTest::newRow("keil P") << " PU8" << true;
    QTest::newRow("star") << "*p" << true;
    QTest::newRow("pointer to") << "Pointer To int" << true;
    QTest::newRow("plain") << "uint8_t" << false;
    QTest::newRow("lower p") << "pvoid" << false;
}

void tst_VarDefRecord::pointerType()
{
    QFETCH(QString, cType);
    QFETCH(bool, pointer);
    VarDef v;
    v.SetOriginType(cType);
    QCOMPARE(v.IsPointerType(), pointer);

    // A plain pointer flag without a chain still counts as one dereference.
    VarDef p;
    p.SetIsPtr(true);
    // Flag and single offset together read back as a chain of one entry, {12}.
    p.SetPtrOffset(12);
    QCOMPARE(p.PtrOffsets(), QList<quint32>{12});
}

void tst_VarDefRecord::applyFormula_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");

    QTest::newRow("x*2") << "x*2" << 1.5 << 3.0;
    QTest::newRow("x/1000 of 2000000") << "x/1000" << 2000000.0 << 2000.0;
    // x goes into the formula with every digit it has.
    QTest::newRow("x*1 of 1234567") << "x*1" << 1234567.0 << 1234567.0;
    QTest::newRow("x+1 of 1234567") << "x+1" << 1234567.0 << 1234568.0;
    // In short notation this x reads 1.234e-05, so the exponent must not upset the evaluation:
    // 0.00001234 * 100000 = 1.234.
    QTest::newRow("small x") << "x*100000" << 0.00001234 << 1.234;
    // Above 2^53 neighbouring doubles are 2 apart, so x needs all its 16 digits to come back
    // unchanged.
    QTest::newRow("x of 2^53+2") << "x" << 9007199254740994.0 << 9007199254740994.0;
    QTest::newRow("x*1 of 0.123456789") << "x*1" << 0.123456789 << 0.123456789;
    // Pasting the bare text would give "10--5"; the negative x has to act as one operand, 10 -
    // (-5) = 15.
    QTest::newRow("negative x after minus") << "10-x" << -5.0 << 15.0;
    QTest::newRow("negative x first") << "x*3" << -2.0 << -6.0;
    QTest::newRow("function") << "max(x,0)" << -3.0 << 0.0;
    QTest::newRow("two x") << "x*x+x" << 3.0 << 12.0;
    QTest::newRow("evaluator error gives 0") << "sqrt(x)" << -1.0 << 0.0;
    QTest::newRow("empty formula") << "" << 7.25 << 7.25;
    // A formula without x is not applied: the result is the input 7.25, not 100.
    QTest::newRow("no x") << "100" << 7.25 << 7.25;
}

void tst_VarDefRecord::applyFormula()
{
    QFETCH(QString, formula);
    QFETCH(double, x);
    QFETCH(double, expected);

    VarDef v;
    v.SetFormula(formula);
    QCOMPARE(v.Formula(), formula);
    const double value = v.ApplyFormula(x, false);
    // The tolerance is relative, so for an expected 0 it is 0 too and the "less than" can never
    // hold. The equality test in front covers those rows.
    QVERIFY2(value == expected || std::fabs(value - expected) < 1e-12 * std::fabs(expected),
             qPrintable(QString::number(value, 'g', 17)));
    // With false as the second argument the last value is still updated, but the value is not
    // counted in the statistics.
    QCOMPARE(v.lastVal.ToDouble(), value);
    QCOMPARE(v.count, 0);
}

void tst_VarDefRecord::statistics()
{
    VarDef v;
    v.ResetStats();
    // Lowered by hand before each step, so the next check shows whether that step raised it.
    v.statsChanged = false;
    v.ApplyFormula(5, true);
    QCOMPARE(v.maxVal.ToDouble(), 5.0);
    QCOMPARE(v.minVal.ToDouble(), 5.0);
    QVERIFY(v.statsChanged);

    v.statsChanged = false;
    v.ApplyFormula(5, true);
    // A repeated 5 moves neither extreme, so the flag stays down although count and sum have
    // changed.
    QVERIFY(!v.statsChanged);
    v.ApplyFormula(-1, true);
    QVERIFY(v.statsChanged);
    QCOMPARE(v.count, 3);
    // 5 + 5 - 1 = 9 over three values, hence the average of 3.
    QCOMPARE(v.sum, 9.0);
    QCOMPARE(v.avgVal, 3.0);
    QCOMPARE(v.minVal.ToDouble(), -1.0);
    QCOMPARE(v.maxVal.ToDouble(), 5.0);

    // The first value is both extremes, also beyond the 32-bit range (a 64-bit counter).
    v.ResetStats();
    // A minimum starting at the largest int, 2147483647, would never give way to 3e10. The -3e9
    // case below does the same for the maximum.
    v.ApplyFormula(3e10, true);
    v.ApplyFormula(3e10 + 1, true);
    QCOMPARE(v.minVal.ToDouble(), 3e10);
    QCOMPARE(v.maxVal.ToDouble(), 3e10 + 1);
    v.ResetStats();
    v.ApplyFormula(-3e9, true);
    QCOMPARE(v.minVal.ToDouble(), -3e9);
    QCOMPARE(v.maxVal.ToDouble(), -3e9);
    // A formula's NaN is no extreme: the next number is the first.
    v.ResetStats();
    // Every ordered comparison with NaN is false, so a NaN stored as an extreme would never be
    // replaced.
    v.ApplyFormula(std::nan(""), true);
    v.ApplyFormula(7, true);
    QCOMPARE(v.minVal.ToDouble(), 7.0);
    QCOMPARE(v.maxVal.ToDouble(), 7.0);

    // Whole numbers of 64 bits compare and stay exact, where doubles would round them together.
    const qint64 big = std::numeric_limits<qint64>::max();
    v.ResetStats();
    for (const qint64 x : {big - 1, big, big - 2})
        v.ApplyFormula(VarValue::FromSigned(x), true);
    QCOMPARE(v.maxVal.Text(), QString::number(big));
    QCOMPARE(v.minVal.Text(), QString::number(big - 2));
    QCOMPARE(v.lastVal.Text(), QString::number(big - 2));
    v.ResetStats();
    v.ApplyFormula(VarValue::FromUnsigned(std::numeric_limits<quint64>::max()), true);
    // Read as unsigned, -1 has the same 64 bits as the maximum before it, so signed and unsigned
    // values must be compared by their real value. The 1.5 that follows lies between them and
    // changes neither extreme.
    v.ApplyFormula(VarValue::FromSigned(-1), true);
    v.ApplyFormula(VarValue::FromDouble(1.5), true);
    QCOMPARE(v.maxVal.Text(), QStringLiteral("18446744073709551615"));
    QCOMPARE(v.minVal.Text(), QStringLiteral("-1"));
}

void tst_VarDefRecord::resetStatsReachesChildren()
{
    VarDef parent, child, grandChild;
    parent.children << &child;
    child.children << &grandChild << &parent; // a cycle must not loop forever
    // Each record gets a value and a lowered flag, so the checks after the reset prove that it was
    // reached, the grandchild through two levels.
    for (VarDef *v : {&parent, &child, &grandChild}) {
        v->ApplyFormula(9, true);
        v->statsChanged = false;
    }
    parent.ResetStats();
    for (VarDef *v : {&parent, &child, &grandChild}) {
        QCOMPARE(v->count, 0);
        QVERIFY(!v->maxVal.IsValid() && !v->minVal.IsValid());
        // A reset counts as a change of the statistics and raises the flag.
        QVERIFY(v->statsChanged);
    }
}

void tst_VarDefRecord::historySwapAndTake()
{
    VarDef v;
    // An empty sample is not stored, so no new data is reported.
    v.AppendSample(QByteArray());
    QVERIFY(!v.HasNewData());
    v.AppendSample("a");
    v.AppendSample("b");
    QVERIFY(v.HasNewData());

    QList<QByteArray> peek;
    // TakeHistory copies the samples out and leaves them pending; SwapHistory below hands them
    // over and empties the record.
    v.TakeHistory(peek);
    QCOMPARE(peek, (QList<QByteArray>{"a", "b"}));
    QVERIFY(v.HasNewData());

    QList<QByteArray> taken;
    v.SwapHistory(taken);
    QCOMPARE(taken, (QList<QByteArray>{"a", "b"}));
    QVERIFY(!v.HasNewData());
    // The list still holds "a" and "b" from the first call, so finding it empty shows that its old
    // content is replaced, not added to.
    v.TakeHistory(peek);
    QVERIFY(peek.isEmpty());
}

void tst_VarDefRecord::historyIsCapped()
{
    VarDef v;
    const int extra = 5;
    // Samples are numbered from 0, so their content tells which ones were dropped.
    for (int i = 0; i < VarDef::HISTORY_LIMIT + extra; ++i)
        v.AppendSample(QByteArray::number(i));
    QCOMPARE(v.DroppedSamples(), quint64(extra));
    QList<QByteArray> taken;
    v.SwapHistory(taken);
    QCOMPARE(taken.size(), VarDef::HISTORY_LIMIT);
    // The oldest go first: 0 to 4 are discarded, and the kept samples run from 5 to HISTORY_LIMIT
    // + 4.
    QCOMPARE(taken.first(), QByteArray::number(extra));
    QCOMPARE(taken.last(), QByteArray::number(VarDef::HISTORY_LIMIT + extra - 1));
}

// Runs the slots with a core application and no GUI. The moc output has to be included after it
// because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_GUILESS_MAIN(tst_VarDefRecord)
#include "tst_vardef_record.moc"
