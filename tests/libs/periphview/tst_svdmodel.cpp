/*
 * Exercises SDevice and its peripherals, registers and fields, mainly by loading small XML device
 * files and comparing the resulting model with literal values. Most tests wrap a fragment with the
 * two builders below, store it in a temporary folder and hand the path to the loader, then check
 * the returned flag, the error text and the model together. Later tests skip the loader and fill
 * fields and registers by hand to check value arithmetic, texts and copying. Slots ending in _data
 * supply the rows that the slot of the same name fetches. Tests share just the folder and its file
 * counter, so they don't depend on one another's results.
 */
#include "periphview.h"
#include "sdevice.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

namespace {

// A device file built around a peripherals element.
QByteArray Device(const QByteArray &peripherals, const QByteArray &deviceExtra = QByteArray())
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<device schemaVersion=\"1.3\">\n"
           "  <name>VX200</name>\n" + deviceExtra + "  <peripherals>\n" + peripherals +
           "  </peripherals>\n</device>\n";
}

// One peripheral at 0x40000000 holding the given registers.
QByteArray Periph(const QByteArray &registers, const QByteArray &name = "UART0")
{
    // There is no line break before the registers, so the first register shares a line with its
    // peripheral tag. The break at the end starts the next peripheral on a new line.
    return "<peripheral><name>" + name + "</name><baseAddress>0x40000000</baseAddress>"
           "<registers>" + registers + "</registers></peripheral>\n";
}

// Renders the registers in list order as name@offset, the offset in lower-case hex without prefix:
// a register CH3_CR at 0x2c becomes "CH3_CR@2c". One string comparison thus checks names, offsets,
// order and count at once.
QString Names(const SPeripheral *p)
{
    QStringList names;
    for (const SRegister *r : p->registers)
        names << QStringLiteral("%1@%2").arg(r->name).arg(r->addressOffset, 0, 16);
    return names.join(QLatin1Char(' '));
}

} // namespace

class TstSvdModel : public QObject
{
    Q_OBJECT

private:
    // QTemporaryDir removes the folder and its contents when the test object is destroyed, so
    // written files stay readable for the whole run.
    QTemporaryDir m_dir;
    // Raised before use, so the first file is f1 and no two calls to Write share a name.
    int m_count = 0;

    // Stores the bytes unchanged, which lets tests pass broken markup or other encodings. The
    // suffix follows the number directly, so the second call with the default gives f2.svd.
    QString Write(const QByteArray &bytes, const QString &suffix = QStringLiteral(".svd"))
    {
        const QString path = m_dir.filePath(QStringLiteral("f%1%2").arg(++m_count).arg(suffix));
        QFile f(path);
        // A short write counts as a failure too, since a truncated file would make the later
        // checks meaningless. qFatal ends the run; QVERIFY is no choice here because it leaves
        // with a plain return, which a method returning QString can't do.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        // The local QFile closes as the method returns, so the bytes are flushed before a caller
        // opens the path.
        return path;
    }

private slots:
    // Qt Test finds tests through these private slots and runs them in this order. A _data slot is
    // not a test itself but runs ahead of its partner to fill the table, so both names must match.
    void loadsDeviceFile();
    void derivedPeripherals();
    void reducedFileAppends();
    void dimArrays_data();
    void dimArrays();
    void bitPositions_data();
    void bitPositions();
    void numbers_data();
    void numbers();
    void enumeratedValues();
    void textForms_data();
    void textForms();
    void encodings();
    void malformed_data();
    void malformed();
    void manyFaultsStayListedBriefly();
    void fanOutIsCapped_data();
    void fanOutIsCapped();
    void missingFile();
    void largeFilesLoadWhole_data();
    void largeFilesLoadWhole();
    void damagedFilesLoadSafely();
    void fieldValues_data();
    void fieldValues();
    void editingKeepsOtherBits();
    void fieldTextsRefuseWideValues();
    void registerTexts();
    void collectAndSetValues();
    void exportLines();
    void deepCopy();
    void paths();
};

// Sets values at device, peripheral, register and field level in one file, then checks that each
// lands at its own level and that gaps are filled from the level above.
void TstSvdModel::loadsDeviceFile()
{
    // Several elements repeat a tag name inside a nested element: name in cpu and interrupt, size
    // in addressBlock. A reader that ignored nesting would pick up the wrong one, which the checks
    // below would show.
    const QByteArray svd = Device(
        "<peripheral><name> UART0 </name><version>1.2</version><description> Serial port </description>"
        "<groupName>UART</groupName><baseAddress>40001000</baseAddress><size>32</size>"
        "<access>read-write</access>"
        "<addressBlock><offset>0</offset><size>400</size><usage>registers</usage></addressBlock>"
        "<interrupt><name>UART0_IRQ</name><value>37</value></interrupt>"
        "<registers>"
        "<register><name>CR</name><description>Control</description><addressOffset>0x04</addressOffset>"
        "<size>4</size><access>read-only</access><resetValue>0x00000012</resetValue><resetMask>0xFF</resetMask>"
        "<fields><field><name>EN</name><bitRange>[0:0]</bitRange><access>read-write</access></field>"
        "<field><name>MODE</name><bitRange>[7:4]</bitRange></field></fields></register>"
        "<cluster><name>CL</name><addressOffset>0x100</addressOffset>"
        "<register><name>INNER</name><addressOffset>0</addressOffset></register></cluster>"
        "<register><name>DR</name><addressOffset>8</addressOffset></register>"
        "</registers></peripheral>\n",
        "  <vendor>Norvex</vendor><vendorID>NVX</vendorID><series>VX</series><version>2.0</version>"
        "<description>The chip</description><licenseText>Free</licenseText>"
        "<cpu><name>CM4</name></cpu><size>0x20</size><resetValue>0x5</resetValue>\n");
    SDevice dev;
    QString error;
    QVERIFY2(dev.LoadSvd(Write(svd), &error), qPrintable(error));
    // The kind numbers mark the level in the tree: 5 for the device here, then 4 for a peripheral,
    // 3 for a register and 2 for a field in the checks further down.
    QCOMPARE(dev.kind, 5);
    // The name inside cpu, CM4, comes later in the file and must not replace the device's own.
    QCOMPARE(dev.name, QStringLiteral("VX200"));
    QCOMPARE(dev.vendor, QStringLiteral("Norvex"));
    QCOMPARE(dev.vendorID, QStringLiteral("NVX"));
    QCOMPARE(dev.series, QStringLiteral("VX"));
    QCOMPARE(dev.version, QStringLiteral("2.0"));
    QCOMPARE(dev.description, QStringLiteral("The chip"));
    QCOMPARE(dev.licenseText, QStringLiteral("Free"));
    QCOMPARE(dev.peripherals.size(), 1);

    const SPeripheral *p = dev.peripherals.first();
    QCOMPARE(p->kind, 4);
    // The file has blanks around this name and they are trimmed, while the description below keeps
    // its blanks.
    QCOMPARE(p->name, QStringLiteral("UART0"));
    QCOMPARE(p->description, QStringLiteral(" Serial port "));
    QCOMPARE(p->version, QStringLiteral("1.2"));
    QCOMPARE(p->groupName, QStringLiteral("UART"));
    QCOMPARE(p->baseAddress, 0x40001000u); // read as hexadecimal even without "0x"
    // Read as decimal 32 and not replaced by the 400 inside addressBlock, although both tags are
    // called size.
    QCOMPARE(p->size, 32u);
    QCOMPARE(p->access, QStringLiteral("read-write"));
    QCOMPARE(p->blockOffset, 0u);
    // Like the base address, the block size reads as hexadecimal without a prefix: 400 becomes
    // 0x400, that is 1024. The interrupt value 37 below stays decimal.
    QCOMPARE(p->blockSize, 0x400u);
    QCOMPARE(p->blockUsage, QStringLiteral("registers"));
    QCOMPARE(p->interruptName, QStringLiteral("UART0_IRQ"));
    QCOMPARE(p->interruptValue, 37u);
    // Cluster registers are not part of the model.
    QCOMPARE(Names(p), QStringLiteral("CR@4 DR@8"));

    const SRegister *cr = p->registers.at(0);
    QCOMPARE(cr->kind, 3);
    // The register's own size element says 4, yet the model must hold 32, which is also the size
    // given by the peripheral and the device.
    QCOMPARE(cr->size, 32u);
    QCOMPARE(cr->access, QStringLiteral("read-only"));
    QCOMPARE(cr->resetValue, 0x12u);
    QCOMPARE(cr->resetMask, 0xFFu);
    // Loading does not apply the reset value: it is 0x12 here, while the current value stays 0.
    QCOMPARE(cr->value, 0u);
    // A register carries its peripheral's base address, so Addr() can answer without the
    // peripheral: 0x40001000 + 4 = 0x40001004.
    QCOMPARE(cr->baseAddr, 0x40001000u);
    QCOMPARE(cr->Addr(), 0x40001004u);
    QCOMPARE(cr->fields.size(), 2);
    QCOMPARE(cr->fields.at(0)->kind, 2);
    QCOMPARE(cr->fields.at(0)->access, QStringLiteral("read-write"));
    // A field without access takes its register's.
    QCOMPARE(cr->fields.at(1)->access, QStringLiteral("read-only"));

    // A register without size, access or reset value takes the peripheral's, then the device's.
    const SRegister *dr = p->registers.at(1);
    // DR states none of these three. Size and access come from the peripheral; the peripheral has
    // no reset value, so 0x5 comes from the device.
    QCOMPARE(dr->size, 32u);
    QCOMPARE(dr->access, QStringLiteral("read-write"));
    QCOMPARE(dr->resetValue, 0x5u);
    QVERIFY(!dr->checked);
}

// Checks what a derived peripheral takes from its base, what it overrides, and that the copies are
// independent of the base.
void TstSvdModel::derivedPeripherals()
{
    // UART2 names its base before the base appears; UART1 after.
    const QByteArray svd = Device(
        "<peripheral derivedFrom=\"UART0\"><name>UART2</name><baseAddress>0x40003000</baseAddress></peripheral>"
        "<peripheral><name>UART0</name><description>Serial</description><groupName>UART</groupName>"
        "<baseAddress>0x40001000</baseAddress><interrupt><name>IRQ0</name><value>1</value></interrupt>"
        "<registers><register><name>CR</name><addressOffset>0</addressOffset>"
        "<fields><field><name>EN</name><bitRange>[0:0]</bitRange>"
        "<enumeratedValues><enumeratedValue><name>OFF</name><value>0</value></enumeratedValue>"
        "</enumeratedValues></field></fields></register></registers></peripheral>"
        "<peripheral derivedFrom=\"UART0\"><name>UART1</name><description>Second</description>"
        "<baseAddress>0x40002000</baseAddress>"
        "<registers><register><name>EXTRA</name><addressOffset>0x10</addressOffset></register></registers>"
        "</peripheral>");
    SDevice dev;
    QString error;
    QVERIFY2(dev.LoadSvd(Write(svd), &error), qPrintable(error));
    // The list keeps the order of the file, even though UART2 stands before the base it needs.
    QCOMPARE(dev.peripherals.size(), 3);
    const SPeripheral *uart2 = dev.peripherals.at(0);
    const SPeripheral *uart0 = dev.peripherals.at(1);
    const SPeripheral *uart1 = dev.peripherals.at(2);

    // UART1 states its own name and description, which win; group and interrupt are absent there
    // and come from UART0.
    QCOMPARE(uart1->name, QStringLiteral("UART1"));
    QCOMPARE(uart1->description, QStringLiteral("Second"));
    QCOMPARE(uart1->groupName, QStringLiteral("UART"));
    QCOMPARE(uart1->interruptName, QStringLiteral("IRQ0"));
    // Registers are merged, not replaced: the copied ones come first, then those the peripheral
    // adds.
    QCOMPARE(Names(uart1), QStringLiteral("CR@0 EXTRA@10"));
    // The copied CR must be moved to the new base just like the peripheral's own EXTRA; otherwise
    // it would still point into UART0.
    for (const SRegister *r : uart1->registers)
        QCOMPARE(r->baseAddr, 0x40002000u);
    // Deep copies: the derived registers and fields are objects of their own.
    QVERIFY(uart1->registers.first() != uart0->registers.first());
    QVERIFY(uart1->registers.first()->fields.first() != uart0->registers.first()->fields.first());
    // The copy reaches down to the enumerated values, the lowest level of the tree.
    QCOMPARE(uart1->registers.first()->fields.first()->enumValues.first()->name, QStringLiteral("OFF"));

    QCOMPARE(uart2->description, QStringLiteral("Serial"));
    QCOMPARE(Names(uart2), QStringLiteral("CR@0"));
    QCOMPARE(uart2->registers.first()->Addr(), 0x40003000u);
    // UART0 keeps its address after both derivations. With shared register objects, moving a copy
    // to its new base would have moved this one as well.
    QCOMPARE(uart0->registers.first()->Addr(), 0x40001000u);
}

// LoadArmSvd adds peripherals to a device that is already loaded, so LoadSvd has to come first for
// the derivedFrom below to find its base.
void TstSvdModel::reducedFileAppends()
{
    SDevice dev;
    QString error;
    QVERIFY2(dev.LoadSvd(Write(Device(Periph("<register><name>CR</name><addressOffset>0</addressOffset></register>"))),
                         &error),
             qPrintable(error));
    // UART0 is not defined in this file; the name has to be resolved against the peripherals of
    // the first one. The name and vendor given here must be ignored.
    const QByteArray reduced =
        "<device><name>OTHER</name><vendor>X</vendor><peripherals>"
        "<peripheral derivedFrom=\"UART0\"><name>UART9</name><baseAddress>0x50000000</baseAddress></peripheral>"
        "</peripherals></device>";
    QVERIFY2(dev.LoadArmSvd(Write(reduced, QStringLiteral(".armsvd")), &error), qPrintable(error));
    QCOMPARE(dev.name, QStringLiteral("VX200"));
    // The first file gave no vendor, and the X of the second must not fill the gap.
    QVERIFY(dev.vendor.isEmpty());
    QCOMPARE(dev.peripherals.size(), 2);
    QCOMPARE(dev.peripherals.at(1)->name, QStringLiteral("UART9"));
    QCOMPARE(dev.peripherals.at(1)->registers.first()->Addr(), 0x50000000u);

    // DeInit empties the content but leaves the kind at 5, so the object is still marked as a
    // device.
    dev.DeInit();
    QCOMPARE(dev.kind, 5);
    QVERIFY(dev.name.isEmpty());
    QVERIFY(dev.peripherals.isEmpty());
}

// Each row puts its dim elements into a register named CH%s_CR at offset 0x20. The expected text
// is in the form Names() builds; offsets grow by dimIncrement, so a step of 0x10 gives 20, 30, 40.
void TstSvdModel::dimArrays_data()
{
    QTest::addColumn<QByteArray>("dimElements");
    QTest::addColumn<QString>("expected");

    QTest::newRow("range") << QByteArray("<dim>3</dim><dimIncrement>0x10</dimIncrement><dimIndex>0-2</dimIndex>")
                           << "CH0_CR@20 CH1_CR@30 CH2_CR@40";
    QTest::newRow("list") << QByteArray("<dim>2</dim><dimIncrement>4</dimIncrement><dimIndex>A,B</dimIndex>")
                          << "CHA_CR@20 CHB_CR@24";
    QTest::newRow("letters") << QByteArray("<dim>3</dim><dimIncrement>4</dimIncrement><dimIndex>A-C</dimIndex>")
                             << "CHA_CR@20 CHB_CR@24 CHC_CR@28";
    QTest::newRow("no dimIndex") << QByteArray("<dim>3</dim><dimIncrement>4</dimIncrement>")
                                 << "CH0_CR@20 CH1_CR@24 CH2_CR@28";
    // The list names two of four elements. The other two use their position as index, so the third
    // is CH2 at 0x20 + 2 * 4 = 0x28 and the fourth CH3 at 0x2c.
    QTest::newRow("short list") << QByteArray("<dim>4</dim><dimIncrement>4</dimIncrement><dimIndex>A,B</dimIndex>")
                                << "CHA_CR@20 CHB_CR@24 CH2_CR@28 CH3_CR@2c";
    // A range that runs downwards yields no index, so the elements are numbered from 0. The load
    // still succeeds, so this is not reported as a fault.
    QTest::newRow("empty range") << QByteArray("<dim>2</dim><dimIncrement>4</dimIncrement><dimIndex>3-1</dimIndex>")
                                 << "CH0_CR@20 CH1_CR@24";
    // The list is split at commas alone: the parts are "A", " B", "" and "C". The blank survives
    // inside the second name and the empty part leaves nothing in place of %s.
    QTest::newRow("list keeps blanks and empty parts")
        << QByteArray("<dim>4</dim><dimIncrement>4</dimIncrement><dimIndex>A, B,,C</dimIndex>")
        << "CHA_CR@20 CH B_CR@24 CH_CR@28 CHC_CR@2c";
    // The upper end doesn't fit a signed 32-bit number, and expanding the range in full would make
    // four billion strings for the two that dim asks for.
    QTest::newRow("huge range, small dim")
        << QByteArray("<dim>2</dim><dimIncrement>4</dimIncrement><dimIndex>0-4000000000</dimIndex>")
        << "CH0_CR@20 CH1_CR@24";
    // With no array to expand, the placeholder stays in the name as it was written.
    QTest::newRow("dim 0 is no array") << QByteArray("<dim>0</dim>") << "CH%s_CR@20";
}

void TstSvdModel::dimArrays()
{
    QFETCH(QByteArray, dimElements);
    QFETCH(QString, expected);
    // The placeholder stands in the middle of the name, which shows that the index is put in its
    // place and not appended.
    const QByteArray reg = "<register><name>CH%s_CR</name><addressOffset>0x20</addressOffset>" + dimElements +
                           "<fields><field><name>F</name><bitRange>[1:0]</bitRange></field></fields></register>";
    SDevice dev;
    QString error;
    QVERIFY2(dev.LoadSvd(Write(Device(Periph(reg))), &error), qPrintable(error));
    const SPeripheral *p = dev.peripherals.first();
    QCOMPARE(Names(p), expected);
    // dimPos is the element's position in the array, counted from 0 and independent of the index
    // text: CHB has 1. Each element must also hold the field.
    for (int i = 0; i < p->registers.size(); ++i) {
        QCOMPARE(p->registers.at(i)->dimPos, p->registers.size() > 1 ? i : 0);
        QCOMPARE(p->registers.at(i)->fields.size(), 1);
    }
}

// The notations for a bit position must all end up as the same msb and lsb pair.
void TstSvdModel::bitPositions_data()
{
    QTest::addColumn<QByteArray>("position");
    QTest::addColumn<int>("msb");
    QTest::addColumn<int>("lsb");

    QTest::newRow("bitRange") << QByteArray("<bitRange>[7:0]</bitRange>") << 7 << 0;
    // The bounds may come in either order; the larger becomes msb.
    QTest::newRow("bitRange reversed") << QByteArray("<bitRange>[0:7]</bitRange>") << 7 << 0;
    QTest::newRow("lsb msb") << QByteArray("<lsb>4</lsb><msb>11</msb>") << 11 << 4;
    // The last bit is offset + width - 1, here 8 + 4 - 1 = 11. The width also accepts a
    // hexadecimal prefix.
    QTest::newRow("bitOffset bitWidth") << QByteArray("<bitOffset>8</bitOffset><bitWidth>0x4</bitWidth>") << 11 << 8;
    QTest::newRow("bitOffset alone is one bit") << QByteArray("<bitOffset>31</bitOffset>") << 31 << 31;
}

void TstSvdModel::bitPositions()
{
    QFETCH(QByteArray, position);
    QFETCH(int, msb);
    QFETCH(int, lsb);
    const QByteArray reg = "<register><name>R</name><addressOffset>0</addressOffset><fields><field><name>F</name>" +
                           position + "</field></fields></register>";
    SDevice dev;
    QString error;
    QVERIFY2(dev.LoadSvd(Write(Device(Periph(reg))), &error), qPrintable(error));
    const SField *f = dev.peripherals.first()->registers.first()->fields.first();
    QCOMPARE(f->msb, msb);
    QCOMPARE(f->lsb, lsb);
    // Both ends belong to the field: bits 11 to 4 make 8 bits. BitRange() puts the high bit first,
    // so a file that says [0:7] is shown as [7:0].
    QCOMPARE(f->BitSize(), msb - lsb + 1);
    QCOMPARE(f->BitRange(), QStringLiteral("[%1:%2]").arg(msb).arg(lsb));
}

// The value column holds what the reset value must read as; rejected texts therefore carry 0.
void TstSvdModel::numbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<uint>("value");

    QTest::newRow("hex") << QByteArray("0x1F") << true << 0x1Fu;
    QTest::newRow("hex upper prefix") << QByteArray("0X1f") << true << 0x1Fu;
    QTest::newRow("binary 0b") << QByteArray("0b101") << true << 5u;
    QTest::newRow("binary #") << QByteArray("#101") << true << 5u;
    QTest::newRow("decimal with blanks") << QByteArray(" 42 \n") << true << 42u;
    QTest::newRow("plus sign") << QByteArray("+7") << true << 7u;
    QTest::newRow("largest") << QByteArray("0xFFFFFFFF") << true << 0xFFFFFFFFu;
    // One above the largest 32-bit number. It has to be refused, as wrapping round would turn it
    // into a plausible 0.
    QTest::newRow("too large") << QByteArray("4294967296") << false << 0u;
    // An element that is present but empty is a fault, unlike a missing reset value, which is
    // taken from the level above without complaint.
    QTest::newRow("empty") << QByteArray("") << false << 0u;
    QTest::newRow("prefix only") << QByteArray("0x") << false << 0u;
    // Trailing letters spoil the whole text; the leading 12 must not be accepted on its own.
    QTest::newRow("junk") << QByteArray("12abc") << false << 0u;
    QTest::newRow("negative") << QByteArray("-4") << false << 0u;
}

// The same text goes into a reset value and an address offset, because a bad number has different
// results there: the first falls back to 0, the second costs the register.
void TstSvdModel::numbers()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(uint, value);
    const QByteArray regs = "<register><name>A</name><addressOffset>0</addressOffset><resetValue>" + text +
                            "</resetValue></register>"
                            "<register><name>B</name><addressOffset>" + text + "</addressOffset></register>";
    SDevice dev;
    QString error;
    // A false result does not mean an empty model. Faults in single elements leave the rest
    // loaded, so the first peripheral can be used in the rejected rows too.
    QCOMPARE(dev.LoadSvd(Write(Device(Periph(regs))), &error), valid);
    const SPeripheral *p = dev.peripherals.first();
    // A bad reset value reads as 0; a register whose address is bad is left out.
    QCOMPARE(p->registers.first()->resetValue, value);
    QCOMPARE(p->registers.size(), valid ? 2 : 1);
    if (valid) {
        QCOMPARE(p->registers.at(1)->addressOffset, value);
        QVERIFY(error.isEmpty());
    } else {
        // Each message has to name the element and the dotted path of its owner, so that a user
        // can find the place in a large file.
        QVERIFY2(error.contains(QLatin1String("<resetValue>")) && error.contains(QLatin1String("UART0.A")),
                 qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("<addressOffset>")) && error.contains(QLatin1String("UART0.B")),
                 qPrintable(error));
    }
}

void TstSvdModel::enumeratedValues()
{
    // One field with two enumeratedValues groups, whose entries must join into one list in file
    // order. The name of the first group must not turn into an entry.
    const QByteArray reg =
        "<register><name>R</name><addressOffset>0</addressOffset><fields><field><name>MODE</name>"
        "<bitRange>[3:0]</bitRange>"
        "<enumeratedValues><name>first</name>"
        "<enumeratedValue><name> IDLE </name><description>Idle mode</description><value>0</value></enumeratedValue>"
        "<enumeratedValue><name>RUN</name><description>Run</description><value>#0001</value></enumeratedValue>"
        "</enumeratedValues>"
        "<enumeratedValues>"
        "<enumeratedValue><name>HIGH</name><description>High</description><value>#1x1x</value></enumeratedValue>"
        "<enumeratedValue><name>OTHER</name><description>Any other</description><isDefault>true</isDefault>"
        "</enumeratedValue>"
        "</enumeratedValues></field></fields></register>";
    SDevice dev;
    QString error;
    QVERIFY2(dev.LoadSvd(Write(Device(Periph(reg))), &error), qPrintable(error));
    // Not const, because the value is changed below.
    SRegister *r = dev.peripherals.first()->registers.first();
    SField *f = r->fields.first();
    QStringList entries;
    for (const SEnumValue *e : f->enumValues)
        entries << QStringLiteral("%1=%2").arg(e->name).arg(e->value);
    // Don't-care bits name every value they cover; the default entry has no value of its own.
    QCOMPARE(entries.join(QLatin1Char(' ')),
             QStringLiteral("IDLE=0 RUN=1 HIGH=10 HIGH=11 HIGH=14 HIGH=15"));
    // Setting the register's value also updates its fields, so the text of f can be read straight
    // away: bits 3 to 0 of 0x1 select RUN.
    r->SetValue(0x1);
    QCOMPARE(f->ValueEnum(), QStringLiteral("RUN (Run)"));
    // 0xE is 14, one of the four values from #1x1x: bits 3 and 1 are fixed at 1 and the other two
    // are free, giving 1010, 1011, 1110 and 1111.
    r->SetValue(0xE);
    QCOMPARE(f->ValueEnum(), QStringLiteral("HIGH (High)"));
    // No entry has the value 5. The default entry OTHER does not step in, so the text is empty.
    r->SetValue(0x5);
    QCOMPARE(f->ValueEnum(), QString());
}

// Each row is the raw content of a description element and the text the model must hold after the
// markup has been resolved.
void TstSvdModel::textForms_data()
{
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QString>("expected");

    QTest::newRow("references") << QByteArray("a &lt; b &amp;&amp; c &gt; d &quot;q&quot; &apos;s&apos;")
                                << "a < b && c > d \"q\" 's'";
    // Decimal 65 is A, hexadecimal 42 is B, and 4E2D lies beyond Latin-1, so the result must not
    // be cut to one byte.
    QTest::newRow("character references") << QByteArray("&#65;&#x42;&#x4E2D;") << QString::fromUtf8("AB中");
    // Inside CDATA the characters < and & are plain text and need no reference.
    QTest::newRow("cdata") << QByteArray("<![CDATA[x < y & z]]>") << "x < y & z";
    QTest::newRow("comment inside") << QByteArray("one<!-- note -->two") << "onetwo";
    // XML has line ends normalised: a CR LF pair becomes one LF, and so does a CR standing alone.
    QTest::newRow("line ends") << QByteArray("a\r\nb\rc") << "a\nb\nc";
    // The tags of a child element vanish while its text stays in sequence with the text around it.
    QTest::newRow("child element text") << QByteArray("x<b>y</b>z") << "xyz";
    QTest::newRow("utf8") << QByteArray("控制寄存器") << QString::fromUtf8("控制寄存器");
}

void TstSvdModel::textForms()
{
    QFETCH(QByteArray, description);
    QFETCH(QString, expected);
    const QByteArray reg = "<register><name>R</name><description>" + description +
                           "</description><addressOffset>0</addressOffset></register>";
    // Surrounds the description with markup that has to be skipped: a doctype, comments, a
    // processing instruction, blanks round an equals sign and a > inside an attribute value. No
    // encoding is declared, so the bytes must be read as UTF-8.
    const QByteArray svd = "<?xml version='1.0'?>\n<!DOCTYPE device>\n<!-- header -->\n<?pi data?>\n"
                           "<device><name>VX200</name><peripherals>"
                           "<peripheral derivedFrom = 'NONE' x=\"a>b\"><name>P</name>"
                           "<baseAddress>0</baseAddress><registers>" + reg + "</registers></peripheral>"
                           "</peripherals></device>\n<!-- trailer -->\n";
    SDevice dev;
    QString error;
    // The result is not checked, as the unknown base NONE is a fault by design. Messages are
    // separated by line breaks, so an error without one holds a single message.
    dev.LoadSvd(Write(svd), &error);
    // Only the unknown base is reported; the markup itself reads fine.
    QVERIFY2(error.contains(QLatin1String("NONE")) && !error.contains(QLatin1Char('\n')), qPrintable(error));
    // An unknown base costs only the inherited part; the peripheral itself stays.
    QCOMPARE(dev.peripherals.size(), 1);
    QCOMPARE(dev.peripherals.first()->registers.first()->description, expected);
}

// The same document must give the same text whether its encoding is told by a byte order mark or
// by the XML declaration.
void TstSvdModel::encodings()
{
    const QString description = QString::fromUtf8("Größe µs 控制");
    // Has no XML declaration, so each case can put its own start in front.
    const QString body = QStringLiteral("<device><name>VX200</name><peripherals><peripheral><name>P</name>"
                                        "<baseAddress>0</baseAddress><registers><register><name>R</name>"
                                        "<description>%1</description><addressOffset>0</addressOffset>"
                                        "</register></registers></peripheral></peripherals></device>");
    // Leaves out the Chinese characters, which ISO-8859-1 can't express.
    const QString latin = QString::fromUtf8("Größe µs");
    struct Case
    {
        QByteArray bytes;
        QString expected;
    };
    // The first case starts with the UTF-8 byte order mark, and in the second the codec writes one
    // for UTF-16. The third has no mark and depends on the declared encoding: read as UTF-8, its
    // single-byte umlauts would be invalid.
    const QList<Case> cases{
        {"\xEF\xBB\xBF" + body.arg(description).toUtf8(), description},
        {QTextCodec::codecForName("UTF-16")->fromUnicode(body.arg(description)), description},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body.arg(latin).toLatin1(), latin},
    };
    for (const Case &c : cases) {
        SDevice dev;
        QString error;
        QVERIFY2(dev.LoadSvd(Write(c.bytes), &error), qPrintable(error));
        QCOMPARE(dev.peripherals.first()->registers.first()->description, c.expected);
    }
}

// Two groups of rows. In the first the XML is well formed but an element is unusable, and the rest
// must survive; in the second the XML itself is broken and no peripheral may remain.
void TstSvdModel::malformed_data()
{
    QTest::addColumn<QByteArray>("svd");
    // Pieces that the error text must contain. The entry "f" is special: malformed() replaces it
    // with the name of the file.
    QTest::addColumn<QStringList>("mentions");
    // What remains, as peripheral:registers, with field names after a dot: "UART0:CR.C" is
    // register CR holding field C alone.
    QTest::addColumn<QString>("kept");

    const QByteArray cr = "<register><name>CR</name><addressOffset>0</addressOffset></register>";
    QTest::newRow("register without name")
        << Device(Periph(cr + "<register><addressOffset>4</addressOffset></register>"))
        << QStringList{"<register>", "UART0", "f"} << "UART0:CR";
    QTest::newRow("register without offset")
        << Device(Periph(cr + "<register><name>DR</name></register>"))
        << QStringList{"<addressOffset>", "UART0.DR"} << "UART0:CR";
    // The faulty peripheral stands first, so the row also shows that reading goes on after it.
    QTest::newRow("peripheral without name")
        << Device("<peripheral><baseAddress>0</baseAddress></peripheral>" + Periph(cr))
        << QStringList{"<peripheral>"} << "UART0:CR";
    QTest::newRow("bad base address")
        << Device("<peripheral><name>BAD</name><baseAddress>0xZZ</baseAddress></peripheral>" + Periph(cr))
        << QStringList{"<baseAddress>", "0xZZ", "BAD"} << "UART0:CR";
    // [7] has no second bound and B has no position at all. Both fields go, each with its own
    // message, while C stays.
    QTest::newRow("field without bit position")
        << Device(Periph("<register><name>CR</name><addressOffset>0</addressOffset><fields>"
                         "<field><name>A</name><bitRange>[7]</bitRange></field>"
                         "<field><name>B</name></field>"
                         "<field><name>C</name><bitRange>[1:0]</bitRange></field></fields></register>"))
        << QStringList{"<bitRange>", "[7]", "UART0.CR.A", "UART0.CR.B"} << "UART0:CR.C";
    // The last bit would be 60 + 8 - 1 = 67. The field is left out and its register stays without
    // fields.
    QTest::newRow("field beyond 63 bits")
        << Device(Periph("<register><name>CR</name><addressOffset>0</addressOffset><fields>"
                         "<field><name>A</name><bitOffset>60</bitOffset><bitWidth>8</bitWidth></field>"
                         "</fields></register>"))
        << QStringList{"UART0.CR.A"} << "UART0:CR";
    // X has no value and the z in #1z is not a binary digit. Losing both entries does not cost the
    // field.
    QTest::newRow("enumerated value without value")
        << Device(Periph("<register><name>CR</name><addressOffset>0</addressOffset><fields><field><name>A</name>"
                         "<bitRange>[0:0]</bitRange><enumeratedValues><enumeratedValue><name>X</name>"
                         "</enumeratedValue><enumeratedValue><name>Y</name><value>#1z</value></enumeratedValue>"
                         "</enumeratedValues></field></fields></register>"))
        << QStringList{"UART0.CR.A.X", "UART0.CR.A.Y", "#1z"} << "UART0:CR.A";
    // The message shows the whole chain. A has no registers of its own and still gets CR from B,
    // while B lists CR just once, so nothing comes back round the loop.
    QTest::newRow("derivedFrom loop")
        << Device("<peripheral derivedFrom=\"B\"><name>A</name><baseAddress>0</baseAddress></peripheral>"
                  "<peripheral derivedFrom=\"A\"><name>B</name><baseAddress>0x100</baseAddress>"
                  "<registers>" + cr + "</registers></peripheral>")
        << QStringList{"A -> B -> A"} << "A:CR B:CR";
    QTest::newRow("derives from itself")
        << Device("<peripheral derivedFrom=\"A\"><name>A</name><baseAddress>0</baseAddress>"
                  "<registers>" + cr + "</registers></peripheral>")
        << QStringList{"A -> A"} << "A:CR";
    QTest::newRow("unknown base")
        << Device("<peripheral derivedFrom=\"NOPE\"><name>A</name><baseAddress>0</baseAddress>"
                  "<registers>" + cr + "</registers></peripheral>")
        << QStringList{"NOPE", "A"} << "A:CR";
    // The array is dropped as a whole and not shortened to some allowed length; its neighbour CR
    // stays.
    QTest::newRow("huge dim")
        << Device(Periph(cr + "<register><name>R%s</name><addressOffset>4</addressOffset><dim>100000000</dim>"
                              "<dimIncrement>4</dimIncrement></register>"))
        << QStringList{"<dim>", "100000000"} << "UART0:CR";
    // Lower-case letters are no valid range, unlike A-C in dimArrays_data(). The fault is
    // reported, but the array is still built with the numbers 0 and 1.
    QTest::newRow("bad dimIndex")
        << Device(Periph("<register><name>R%s</name><addressOffset>0</addressOffset><dim>2</dim>"
                         "<dimIncrement>4</dimIncrement><dimIndex>a-z</dimIndex></register>"))
        << QStringList{"<dimIndex>", "a-z"} << "UART0:R0 R1";
    // The missing name makes the load return false, yet the content is read in full.
    QTest::newRow("device without name")
        << QByteArray("<device><peripherals>" + Periph(cr) + "</peripherals></device>")
        << QStringList{"<device>"} << "UART0:CR";

    // Pieces common to the messages for broken XML, which give the position as line and column.
    const QStringList xmlFault{"解析xml文件", "line=", "column="};
    QTest::newRow("unclosed element") << QByteArray("<device><name>VX200</name><peripherals>") << xmlFault << "";
    QTest::newRow("mismatched end tag") << QByteArray("<device>\n<name>VX200</nam>\n</device>")
                                        << (xmlFault + QStringList{"line=2", "</nam>"}) << "";
    // Apart from the references XML predefines, an entity needs a declaration, and this file has
    // none.
    QTest::newRow("unknown entity") << Device("<peripheral><name>&foo;</name></peripheral>")
                                    << (xmlFault + QStringList{"&foo;"}) << "";
    QTest::newRow("two roots") << QByteArray("<device/><device/>") << xmlFault << "";
    QTest::newRow("text outside root") << QByteArray("<device/>junk") << xmlFault << "";
    QTest::newRow("not xml") << QByteArray("just some text") << xmlFault << "";
    QTest::newRow("empty file") << QByteArray() << xmlFault << "";
    QTest::newRow("bad attribute") << QByteArray("<device a=b></device>") << xmlFault << "";
    // The opening quote is never matched, so the attribute value runs to the end of the file.
    QTest::newRow("unclosed attribute") << QByteArray("<device a=\"b></device>") << xmlFault << "";
    QTest::newRow("unclosed comment") << QByteArray("<device><!-- x </device>") << xmlFault << "";
    // Zero is not a character that XML allows, even when written as a reference.
    QTest::newRow("bad character reference") << QByteArray("<device><name>&#0;</name></device>") << xmlFault << "";
    // An encoding that can't be decoded must be reported by name, not replaced by a guess.
    QTest::newRow("unknown encoding") << QByteArray("<?xml version=\"1.0\" encoding=\"NOPE-9\"?><device/>")
                                      << (xmlFault + QStringList{"NOPE-9"}) << "";
}

void TstSvdModel::malformed()
{
    QFETCH(QByteArray, svd);
    QFETCH(QStringList, mentions);
    QFETCH(QString, kept);
    // The path is kept because the check for "f" below needs the file's name, which depends on the
    // running counter.
    const QString path = Write(svd);
    SDevice dev;
    QString error;
    // Each row counts as a failed load, including those where most of the content is kept.
    QVERIFY(!dev.LoadSvd(path, &error));
    for (const QString &m : mentions) {
        const QString text = m == QLatin1String("f") ? QFileInfo(path).fileName() : m;
        QVERIFY2(error.contains(text), qPrintable(QStringLiteral("'%1' not in: %2").arg(text, error)));
    }
    // Rebuilds the model in the notation of the kept column. A register without fields appears as
    // its bare name, so a lost field shows up as well as a lost register.
    QStringList content;
    for (const SPeripheral *p : dev.peripherals) {
        QStringList regs;
        for (const SRegister *r : p->registers) {
            QStringList fields;
            for (const SField *f : r->fields)
                fields << f->name;
            regs << (fields.isEmpty() ? r->name : r->name + QLatin1Char('.') + fields.join(QLatin1Char(',')));
        }
        content << p->name + QLatin1Char(':') + regs.join(QLatin1Char(' '));
    }
    QCOMPARE(content.join(QLatin1Char(' ')), kept);
}

void TstSvdModel::manyFaultsStayListedBriefly()
{
    // One register per line, each with an offset that is no number, so 500 separate faults arise.
    QByteArray regs;
    for (int i = 0; i < 500; ++i)
        regs += "<register><name>R" + QByteArray::number(i) + "</name><addressOffset>bad</addressOffset></register>\n";
    SDevice dev;
    QString error;
    QVERIFY(!dev.LoadSvd(Write(Device(Periph(regs))), &error));
    // The text lists the first 50 faults, and one more line sums up the rest: 51 lines hold 50
    // line breaks, and 500 - 50 = 450 faults remain for the last line.
    QCOMPARE(error.count(QLatin1Char('\n')), 50);
    QVERIFY2(error.contains(QLatin1String("450")), qPrintable(error.section(QLatin1Char('\n'), -1)));
    // The line of each fault is named: R0 stands on line 5 of the file, R1 on line 6.
    QVERIFY2(error.section(QLatin1Char('\n'), 0, 0).contains(QLatin1String(" 5 ")), qPrintable(error.left(200)));
    // The blanks in the pattern matter: without them the 6 would also match inside a number such
    // as 16.
    QVERIFY2(error.section(QLatin1Char('\n'), 1, 1).contains(QLatin1String(" 6 ")), qPrintable(error.left(200)));
}

void TstSvdModel::fanOutIsCapped_data()
{
    QTest::addColumn<QByteArray>("svd");
    // The piece of the error text that names the element left out.
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("emptied");      // the peripheral left without registers, if any

    // A register array of 65536 elements with four fields, each with an enumerated value:
    // a few hundred bytes that stand for a quarter million fields.
    QByteArray fields;
    for (int f = 0; f < 4; ++f)
        fields += "<field><name>F" + QByteArray::number(f) + "</name><bitRange>[" + QByteArray::number(f)
                  + ":" + QByteArray::number(f) + "]</bitRange><enumeratedValues><enumeratedValue><name>ON</name>"
                    "<value>1</value></enumeratedValue></enumeratedValues></field>";
    // 65536 registers with four fields each make 262144 fields for one peripheral.
    const QByteArray array = "<register><name>R%s</name><addressOffset>0</addressOffset><dim>65536</dim>"
                             "<dimIncrement>4</dimIncrement><fields>" + fields + "</fields></register>";
    QByteArray derived;
    // Bases lie 0x100000 apart, while one array covers 65536 * 4 = 0x40000 bytes, so the
    // peripherals don't overlap.
    for (int i = 1; i <= 40; ++i)
        derived += "<peripheral derivedFrom=\"P0\"><name>P" + QByteArray::number(i) + "</name><baseAddress>0x"
                   + QByteArray::number(0x40000000 + i * 0x100000, 16) + "</baseAddress></peripheral>";
    // P0 and P1 together reach 131072 registers, the bound checked in fanOutIsCapped(). P2 is the
    // first that would pass it, so it is the one named and left empty.
    QTest::newRow("derivedFrom fan-out")
        << Device(Periph(array, "P0") + derived) << "<peripheral> P2" << "P2";

    // Twenty fields in each of 65536 registers are 1310720, above the bound of 1048576 fields,
    // although the number of registers alone would fit.
    QByteArray wide;
    for (int f = 0; f < 20; ++f)
        wide += "<field><name>W" + QByteArray::number(f) + "</name><bitRange>[" + QByteArray::number(f) + ":"
                + QByteArray::number(f) + "]</bitRange></field>";
    const QByteArray cr = "<register><name>CR</name><addressOffset>0</addressOffset></register>";
    // The message names the array with its placeholder still in it. CR stands before the array and
    // must survive. No peripheral has an empty name, so the last column matches nothing in this
    // row.
    QTest::newRow("array of wide registers")
        << Device(Periph(cr + "<register><name>W%s</name><addressOffset>4</addressOffset><dim>65536</dim>"
                              "<dimIncrement>4</dimIncrement><fields>" + wide + "</fields></register>"))
        << "<register> UART0.W%s" << "";
}

// A small file cannot make the model grow without bound: dim arrays and derivedFrom copies
// count against one limit for the device; what would pass it is left out and named.
void TstSvdModel::fanOutIsCapped()
{
    QFETCH(QByteArray, svd);
    QFETCH(QString, refused);
    QFETCH(QString, emptied);
    // Keeps the rows true to their purpose: the input has to stay under 8 KiB for the growth to
    // come from copying.
    QVERIFY(svd.size() < 8192);
    SDevice dev;
    QString error;
    QVERIFY(!dev.LoadSvd(Write(svd), &error));
    QVERIFY2(error.contains(refused), qPrintable(error.left(400)));
    // The message also has to say that the element was skipped, so the user knows the model is
    // incomplete.
    QVERIFY2(error.contains(QStringLiteral("已跳过")), qPrintable(error.left(400)));
    qint64 registers = 0;
    qint64 fieldCount = 0;
    for (const SPeripheral *p : dev.peripherals) {
        registers += p->registers.size();
        for (const SRegister *r : p->registers)
            fieldCount += r->fields.size();
        // The refused peripheral is still in the list; it just has no registers.
        if (p->name == emptied)
            QCOMPARE(p->registers.size(), 0);
    }
    // The bounds are 131072 registers and 1048576 fields, summed over the whole device and not per
    // peripheral.
    QVERIFY2(registers <= (1 << 17), qPrintable(QString::number(registers)));
    QVERIFY2(fieldCount <= (1 << 20), qPrintable(QString::number(fieldCount)));
    // Without this check, a loader that dropped everything at the limit would pass.
    QVERIFY(registers > 0);
}

void TstSvdModel::missingFile()
{
    const QString path = m_dir.filePath(QStringLiteral("absent.svd"));
    SDevice dev;
    QString error;
    // The message must contain the full path, since there is no content to point at.
    QVERIFY(!dev.LoadSvd(path, &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    // The error argument may be left out; the result alone then tells of the failure.
    QVERIFY(!dev.LoadArmSvd(m_dir.filePath(QStringLiteral("absent.armsvd"))));
    QVERIFY(dev.name.isEmpty());
    QVERIFY(dev.peripherals.isEmpty());
}

// Files from 1 MiB on are read into memory taken whole (on huge pages where the system has
// them): every peripheral up to the file's end is there, whatever its size.
void TstSvdModel::largeFilesLoadWhole_data()
{
    // The sizes lie on both sides of 1 MiB (1048576 bytes) and go past 2 MiB, so both ways of
    // reading are used.
    QTest::addColumn<int>("bytes");
    QTest::newRow("under 1 MiB") << 1000000;
    QTest::newRow("just over 1 MiB") << (1 << 20) + 100;
    QTest::newRow("over 2 MiB") << (2 << 20) + 100;
    QTest::newRow("5 MiB") << (5 << 20);
}

void TstSvdModel::largeFilesLoadWhole()
{
    QFETCH(int, bytes);
    const QByteArray registers = QByteArray("<register><name>R</name><description>")
                                 + QByteArray(200, 'd') + "</description><addressOffset>4</addressOffset></register>";
    // The bytes that Device() adds around its content, counted so that the loop can aim at the
    // size of the finished file.
    const int frame = Device(QByteArray()).size();
    QByteArray peripherals;
    int count = 0;
    // Adds whole peripherals until the target is reached, so the file overshoots by less than one
    // peripheral. The names count up from P0.
    while (frame + peripherals.size() < bytes)
        peripherals += Periph(registers, "P" + QByteArray::number(count++));
    const QString path = Write(Device(peripherals));
    QVERIFY(QFileInfo(path).size() >= bytes);
    SDevice dev;
    QString error;
    QVERIFY2(dev.LoadSvd(path, &error), qPrintable(error));
    QCOMPARE(dev.peripherals.size(), count);
    // The last peripheral is the one that a read stopping short would lose or damage.
    QCOMPARE(dev.peripherals.last()->name, QStringLiteral("P%1").arg(count - 1));
    QCOMPARE(dev.peripherals.last()->registers.size(), 1);
    QCOMPARE(dev.peripherals.last()->registers.first()->description, QString(200, QLatin1Char('d')));
}

void TstSvdModel::damagedFilesLoadSafely()
{
    // Packs many constructs into a short file, among them an array with a range, both field
    // notations, a don't-care value, a derived peripheral, a reference, CDATA and a comment, so
    // that single-byte damage reaches many parsing paths.
    const QByteArray svd = Device(
        "<peripheral><name>A</name><baseAddress>0x10</baseAddress><registers>"
        "<register><name>R%s</name><addressOffset>0</addressOffset><dim>2</dim><dimIncrement>4</dimIncrement>"
        "<dimIndex>0-1</dimIndex><fields><field><name>F</name><bitRange>[3:0]</bitRange><enumeratedValues>"
        "<enumeratedValue><name>E</name><value>#1x</value></enumeratedValue></enumeratedValues></field>"
        "<field><name>G</name><bitOffset>4</bitOffset><bitWidth>2</bitWidth></field></fields></register>"
        "</registers></peripheral>"
        "<peripheral derivedFrom=\"A\"><name>B</name><baseAddress>0x20</baseAddress>"
        "<description>a &amp; b <![CDATA[<c>]]></description></peripheral>",
        "<!-- defaults --><size>32</size>");
    // The undamaged file must load without a fault first; otherwise the runs below could fail for
    // reasons unrelated to the damage.
    SDevice reference;
    QString error;
    QVERIFY2(reference.LoadSvd(Write(svd), &error), qPrintable(error));

    // Every cut of the file, and many files with one byte changed, load or fail cleanly.
    const QString path = m_dir.filePath(QStringLiteral("damaged.svd"));
    // Writes the bytes to one reused path, loads them into a new device and tells whether result
    // and message agree: success with an empty text, or failure with a reason.
    auto load = [&path](const QByteArray &bytes) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return false;
        // Closing flushes the data; without it the loader could see an incomplete file.
        f.close();
        SDevice dev;
        QString text;
        const bool ok = dev.LoadSvd(path, &text);
        return ok == text.isEmpty();
    };
    // Runs from an empty file up to one that lacks just the last byte.
    for (int cut = 0; cut < svd.size(); ++cut)
        QVERIFY2(load(svd.left(cut)), qPrintable(QString::number(cut)));
    // Mostly characters that mean something to XML or to the number formats. The last, 0xC3, opens
    // a two-byte UTF-8 sequence and makes invalid text when no continuation byte follows.
    const QByteArray replacements("<>/&\"'=![]-x;#:%0 \xC3");
    // The fixed seed repeats the same sequence in each run, so the round number printed on failure
    // is enough to reproduce it.
    QRandomGenerator random(8);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = svd;
        const int at = random.bounded(bytes.size());
        // Every fourth round removes a byte, which makes 750 removals and 2250 overwrites. An
        // overwrite can pick the byte that is already there and leave the file intact, which the
        // check allows.
        if (round % 4 == 0)
            bytes.remove(at, 1);
        else
            bytes[at] = replacements.at(random.bounded(replacements.size()));
        QVERIFY2(load(bytes), qPrintable(QString::number(round)));
    }
}

// reg is the value of the whole register, value the field's part shifted down to bit 0, and bits
// the same number as "b" plus one digit per bit of the field.
void TstSvdModel::fieldValues_data()
{
    QTest::addColumn<int>("msb");
    QTest::addColumn<int>("lsb");
    QTest::addColumn<uint>("reg");
    QTest::addColumn<uint>("value");
    QTest::addColumn<QString>("bits");

    // Bits 15 to 8 of 0xABCD1234 are 0x12, shown with leading zeros to the full width of 8.
    QTest::newRow("middle byte") << 15 << 8 << 0xABCD1234u << 0x12u << "b00010010";
    QTest::newRow("one bit set") << 0 << 0 << 1u << 1u << "b1";
    // The shift must not carry the sign down: the result is 1, not a row of ones.
    QTest::newRow("top bit") << 31 << 31 << 0x80000000u << 1u << "b1";
    // A width of 32 is the edge case for a mask, because shifting a 32-bit number by 32 is
    // undefined in C++.
    QTest::newRow("whole register") << 31 << 0 << 0xFFFFFFFFu << 0xFFFFFFFFu << QString(QLatin1Char('b') + QString(32, QLatin1Char('1')));
    // Only bits 28 to 31 exist in the register, so the value is 0xF, but the text still shows all
    // 12 bits of the field.
    QTest::newRow("reaches past bit 31") << 39 << 28 << 0xF0000000u << 0xFu << "b000000001111";
    // The field starts above the register's last bit. It must read as 0, where a plain 32-bit
    // shift by 33 would be undefined.
    QTest::newRow("beyond bit 31") << 40 << 33 << 0xFFFFFFFFu << 0u << "b00000000";
}

void TstSvdModel::fieldValues()
{
    QFETCH(int, msb);
    QFETCH(int, lsb);
    QFETCH(uint, reg);
    QFETCH(uint, value);
    QFETCH(QString, bits);
    SField f;
    f.msb = msb;
    f.lsb = lsb;
    // SetValue takes the value of the whole register and cuts out the field's own bits; it does
    // not take the field's value.
    f.SetValue(reg);
    QCOMPARE(f.value, value);
    QCOMPARE(f.ValueBit(), bits);
    QCOMPARE(f.ValueDec(), QString::number(value));
}

// Changing a field and writing it into its register are separate steps, and writing must touch no
// bits outside the field.
void TstSvdModel::editingKeepsOtherBits()
{
    SRegister r;
    auto *low = new SField;
    low->lsb = 0;
    low->msb = 3;
    auto *high = new SField;
    high->lsb = 8;
    high->msb = 11;
    r.fields << low << high;
    // Bits 3 to 0 and 11 to 8 of this value are 0, while the bits around them are set and would
    // show any stray change.
    r.SetValue(0xA5A5F0F0u);

    // Changes the field alone; the register follows when MergeFieldValue is called, and its low
    // digit goes from 0 to 5.
    low->SetDecValue(QStringLiteral("5"));
    r.MergeFieldValue(low);
    QCOMPARE(r.value, 0xA5A5F0F5u);

    // Merging every field keeps the bits no field describes.
    high->value = 0x3;
    r.MergeChildValue();
    QCOMPARE(r.value, 0xA5A5F3F5u);

    // Overlapping fields: the later one wins, nothing carries into other bits.
    SRegister o;
    // Both fields leave lsb at its default, which the expected result needs to be 0, so they cover
    // the same four bits.
    auto *a = new SField;
    a->msb = 3;
    a->value = 0xF;
    auto *b = new SField;
    b->msb = 3;
    b->value = 0x1;
    o.fields << a << b;
    // Assigned directly, because SetValue would also refresh the fields and wipe out the values
    // just given to them.
    o.value = 0xFFFFFF00u;
    o.MergeChildValue();
    // Adding the fields would give 0x10 and OR-ing them 0xF; the result is 1 only if the bits are
    // cleared before each field is written.
    QCOMPARE(o.value, 0xFFFFFF01u);
}

void TstSvdModel::fieldTextsRefuseWideValues()
{
    SField f;
    f.msb = 3;
    f.lsb = 0;
    f.value = 2;
    // The text may carry the b prefix and blanks, as a user might type it; 101 is 5.
    QVERIFY(f.SetBitValue(QStringLiteral("b 1 0 1")));
    QCOMPARE(f.value, 5u);
    // Five digits don't fit a field of four bits. The text is refused and not cut.
    QVERIFY(!f.SetBitValue(QStringLiteral("10101")));
    QVERIFY(!f.SetBitValue(QStringLiteral("12")));
    QVERIFY(!f.SetDecValue(QStringLiteral("16")));
    QVERIFY(!f.SetDecValue(QStringLiteral("x")));
    // Still 5 after four refusals: a rejected text must leave the old value in place.
    QCOMPARE(f.value, 5u);
    QVERIFY(f.SetDecValue(QStringLiteral("15")));
    QCOMPARE(f.value, 15u);

    SField wide;
    // With lsb at its default this makes a field of 32 bits, where the limit is the largest 32-bit
    // number.
    wide.msb = 31;
    QVERIFY(wide.SetDecValue(QStringLiteral("4294967295")));
    QCOMPARE(wide.value, 0xFFFFFFFFu);
    QVERIFY(!wide.SetDecValue(QStringLiteral("4294967296")));
}

void TstSvdModel::registerTexts()
{
    SRegister r;
    r.baseAddr = 0x40001000u;
    r.addressOffset = 0x24;
    // Base plus offset is 0x40001024, shown as two groups of four digits.
    QCOMPARE(r.AddrDesc(), QStringLiteral("0x4000 1024"));
    r.SetHexValue(QStringLiteral("0xab cd 12 34"));
    QCOMPARE(r.value, 0xABCD1234u);
    QCOMPARE(r.ValueDesc(), QStringLiteral("0xABCD 1234"));
    // An unreadable text sets the register to 0, unlike the field setters, which refuse it and
    // keep the old value.
    r.SetHexValue(QStringLiteral("xyz"));
    QCOMPARE(r.value, 0u);
    r.baseAddr = 0xFFFFFFF0u;
    r.addressOffset = 0x20;
    // The sum 0x100000010 wraps to 32 bits, leaving 0x10.
    QCOMPARE(r.Addr(), 0x10u);
}

void TstSvdModel::collectAndSetValues()
{
    // Both peripherals have the base 0x40000000 that Periph() sets, so the registers differ by
    // offset alone.
    const QByteArray svd = Device(
        Periph("<register><name>CR</name><addressOffset>0</addressOffset><fields><field><name>EN</name>"
               "<bitRange>[4:4]</bitRange></field></fields></register>"
               "<register><name>DR</name><addressOffset>4</addressOffset></register>")
        + Periph("<register><name>X</name><addressOffset>0x10</addressOffset></register>", "TIM0"));
    SDevice dev;
    QVERIFY(dev.LoadSvd(Write(svd)));
    QList<uint> addrs;
    dev.CollectRegs(addrs);
    // CollectRegs gathers checked registers, and none is checked after loading.
    QVERIFY(addrs.isEmpty());
    dev.peripherals.at(0)->registers.at(1)->checked = true;
    dev.peripherals.at(1)->registers.at(0)->checked = true;
    dev.CollectRegs(addrs);
    // Addresses come in the order of peripherals and then registers.
    QCOMPARE(addrs, (QList<uint>{0x40000004u, 0x40000010u}));

    // Values are matched by address. The second address belongs to no register and is ignored;
    // 0x10 has bit 4 set, so the field EN becomes 1.
    dev.SetRegValues({{0x40000000u, 0x10u}, {0x12345678u, 1u}});
    const SRegister *cr = dev.peripherals.at(0)->registers.at(0);
    QCOMPARE(cr->value, 0x10u);
    QCOMPARE(cr->fields.first()->value, 1u);
    // DR had no entry in the list, so it keeps its value even though it is checked.
    QCOMPARE(dev.peripherals.at(0)->registers.at(1)->value, 0u);
}

void TstSvdModel::exportLines()
{
    SDevice dev;
    QVERIFY(dev.LoadSvd(Write(Device(
        "<peripheral><name>EMPTY</name><baseAddress>0x10</baseAddress></peripheral>" +
        Periph("<register><name>CR</name><addressOffset>0x4</addressOffset></register>"
               "<register><name>A_VERY_LONG_REGISTER_NAME</name><addressOffset>0x8</addressOffset></register>")))));
    dev.peripherals.at(1)->registers.at(0)->SetValue(0xBEEFu);
    QStringList lines;
    dev.CollectLines(lines);
    // Each peripheral ends with an empty line, so EMPTY gives just that line. Names are padded to
    // 25 characters plus a gap of 4: UART0.CR has 8 and gets 17 + 4 blanks. The longer name has 31
    // characters and is not cut; it keeps the gap and pushes its columns right.
    const QStringList expected{
        QString(),
        QStringLiteral("UART0.CR") + QString(17 + 4, QLatin1Char(' ')) + QStringLiteral("0x40000004    0x0000BEEF"),
        QStringLiteral("UART0.A_VERY_LONG_REGISTER_NAME    0x40000008    0x00000000"),
        QString(),
    };
    QCOMPARE(lines, expected);
}

// Copying by pointer takes over the definition but not the state that belongs to one placed
// register.
void TstSvdModel::deepCopy()
{
    SRegister r;
    r.name = QStringLiteral("R");
    r.checked = true;
    r.dimPos = 3;
    r.baseAddr = 0x100;
    r.dim = 4;
    r.dimIndex = QStringList{QStringLiteral("a")};
    auto *f = new SField;
    f->name = QStringLiteral("F");
    f->checked = true;
    auto *e = new SEnumValue;
    e->name = QStringLiteral("E");
    e->value = 7;
    f->enumValues << e;
    r.fields << f;

    // checked, dimPos and baseAddr start afresh, since a copy is placed at another base or array
    // position; name, dim data and fields are carried over.
    const SRegister copy(&r);
    QCOMPARE(copy.name, r.name);
    QVERIFY(!copy.checked);
    QCOMPARE(copy.dimPos, 0);
    QCOMPARE(copy.baseAddr, 0u);
    QCOMPARE(copy.dim, 4);
    QCOMPARE(copy.dimIndex, r.dimIndex);
    QVERIFY(copy.fields.first() != f);
    QVERIFY(!copy.fields.first()->checked);
    QCOMPARE(copy.fields.first()->enumValues.first()->value, 7u);

    // The cast gives the null a register type and so selects the pointer constructor, which must
    // then yield a plain default register.
    const SRegister empty(static_cast<const SRegister *>(nullptr));
    QVERIFY(empty.name.isEmpty());
    QCOMPARE(empty.kind, 3);
}

void TstSvdModel::paths()
{
    // The files are looked up beside the program itself, not in the current working directory.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/norvex_svd/");
    // The chip name is put into lower case for the file name.
    QCOMPARE(PeriphView::GetSvdPath(QStringLiteral("VX300")), folder + QStringLiteral("vx300.svd"));
    QCOMPARE(PeriphView::GetArmSvdPath(CHIP_VX900), folder + QStringLiteral("vx900.armsvd"));
    // The number 9 has no chip name, so just the suffix remains.
    QCOMPARE(PeriphView::GetSvdPath(_enumChipType(9)), folder + QStringLiteral(".svd"));
    // (No chip type is negative: a negative number comes in as a number.)
    QCOMPARE(PeriphView::GetArmSvdPath(PeriphView::ChipName(-1)), folder + QStringLiteral(".armsvd"));
}

// Supplies a main function with a QCoreApplication, which applicationDirPath() in paths() needs,
// and starts no GUI.
QTEST_GUILESS_MAIN(TstSvdModel)
#include "tst_svdmodel.moc"
