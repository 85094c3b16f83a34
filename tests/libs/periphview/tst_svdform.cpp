/*
 * Runs a register viewer form against an in-memory target and checks what it shows, reads, writes
 * and exports. Once per run, two small device descriptions are written beside the test program;
 * before each test a new form loads them and gets preset register values. Tests drive the real
 * child widgets, found by object name, and then compare the cell texts with the read and write
 * calls recorded by the form's overridden hooks. Modal windows would block a test, so a
 * timer-driven helper answers them. Results that arrive through the event loop are awaited with
 * the QTRY macros.
 */
#include "svdform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Each address is a peripheral's base plus the register's offset in kDeviceFile, for example
// 0x40020000 + 0x14 = 0x40020014 for ODR. Change both together, or the expected read and write
// lists no longer match.
const uint kModer = 0x40020000u;
const uint kOdr = 0x40020014u;
const uint kData = 0x40020018u;
const uint kSr = 0x40011000u;
const uint kDr = 0x40011004u;

// The tests depend on this layout: three GPIOA registers with fields of 1, 2, 4 and 32 bits, and
// two UART0 registers without fields. Offsets appear both as hex and as plain decimal, so both
// spellings get parsed.
const char kDeviceFile[] = R"(<?xml version="1.0" encoding="utf-8"?>
<device>
  <name>VX200</name>
  <peripherals>
    <peripheral>
      <name>GPIOA</name><description>Port A</description><baseAddress>0x40020000</baseAddress>
      <registers>
        <register><name>MODER</name><addressOffset>0x0</addressOffset>
          <fields>
            <field><name>MODE0</name><bitRange>[1:0]</bitRange>
              <enumeratedValues>
                <enumeratedValue><name>Input</name><description>In</description><value>0</value></enumeratedValue>
                <enumeratedValue><name>Output</name><description>Out</description><value>1</value></enumeratedValue>
              </enumeratedValues>
            </field>
            <field><name>MODE1</name><bitRange>[3:2]</bitRange></field>
          </fields>
        </register>
        <register><name>ODR</name><addressOffset>0x14</addressOffset>
          <fields>
            <field><name>OD0</name><bitRange>[0:0]</bitRange></field>
            <field><name>NIB</name><bitRange>[7:4]</bitRange></field>
          </fields>
        </register>
        <register><name>DATA</name><addressOffset>0x18</addressOffset>
          <fields><field><name>ALL</name><bitRange>[31:0]</bitRange></field></fields>
        </register>
      </registers>
    </peripheral>
    <peripheral>
      <name>UART0</name><baseAddress>0x40011000</baseAddress>
      <registers>
        <register><name>SR</name><description>Cleared by reading</description><addressOffset>0</addressOffset></register>
        <register><name>DR</name><addressOffset>4</addressOffset></register>
      </registers>
    </peripheral>
  </peripherals>
</device>
)";

// GPIOB has no registers of its own here; it derives from GPIOA, which is defined only in the
// other file. It can therefore be resolved only together with kDeviceFile.
const char kReducedFile[] = R"(<device><peripherals>
  <peripheral derivedFrom="GPIOA"><name>GPIOB</name><baseAddress>0x40020400</baseAddress></peripheral>
</peripherals></device>
)";

// Stands in for the target: the hooks read and write a map and record every call.
class FakeForm : public svdform
{
public:
    // An address that was never set reads as 0, because ReadRegs uses value() with its default.
    QMap<uint, uint> memory;
    // One entry per ReadRegs call, holding the addresses in the order requested. Failed calls are
    // recorded too.
    QList<QList<uint>> reads;
    // One entry per WriteRegs call: addresses first, values second, paired by index.
    QList<QPair<QList<uint>, QList<uint>>> writes;
    bool readOk = true;

    bool ReadRegs(QList<unsigned int> addrs, QMap<unsigned int, unsigned int> &values) override
    {
        reads << addrs;
        // Returns before values is touched, so a failed read hands nothing back to the form.
        if (!readOk)
            return false;
        for (uint a : addrs)
            values[a] = memory.value(a);
        return true;
    }

    bool WriteRegs(QList<unsigned int> addrs, QList<unsigned int> values) override
    {
        writes << qMakePair(addrs, values);
        // Needs at least as many values as addresses, since at() does not accept an index past the
        // end. Storing the values lets a later read-back return what was written.
        for (int i = 0; i < addrs.size(); ++i)
            memory[addrs.at(i)] = values.at(i);
        return true;
    }
};

// Answers the form's modal dialogs: message boxes are accepted (their texts kept), a file
// dialog gets the prepared path, a context menu takes its first action.
class DialogAnswerer : public QObject
{
public:
    // Texts of the accepted message boxes in order of appearance, so a test can check both the
    // wording and how many were shown.
    QStringList texts;
    // Must be set before the action that opens a file dialog.
    QString saveAs;

    DialogAnswerer()
    {
        // A modal dialog or menu runs its own event loop inside the call that opened it. The timer
        // keeps firing in that loop, which is how the window gets answered while the test is still
        // waiting for the call to return.
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { Answer(); });
        m_timer.start();
    }

private:
    void Answer()
    {
        // Popups are checked first, and an open menu ends the tick, so nothing beneath it is
        // answered while it is showing.
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            // The test for an active action keeps a later tick from sending the keys again to a
            // menu that already has a selection.
            if (!menu->actions().isEmpty() && menu->activeAction() == nullptr) {
                // Down highlights the first entry and Return triggers it, the same path a keyboard
                // user takes.
                QTest::keyClick(menu, Qt::Key_Down);
                QTest::keyClick(menu, Qt::Key_Return);
            }
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // The text is taken before accept(), which lets the caller's exec() return.
            texts << box->text();
            box->accept();
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            dialog->selectFile(saveAs);
            // QFileDialog declares accept() as protected, so it is invoked by name through the
            // meta-object system.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    }

    QTimer m_timer;
};

} // namespace

// Each test gets its own FakeForm from init(), so ticks, edits and recorded calls do not carry
// over. The description files are shared by all tests and stay on disk until cleanupTestCase().
class TstSvdForm : public QObject
{
    Q_OBJECT

private:
    // Paths of the files written in full by initTestCase(), and the only ones cleanupTestCase()
    // removes.
    QStringList m_created;
    // Owned by the fixture: created in init(), deleted in cleanup(), and null between tests.
    FakeForm *m_form = nullptr;

    // Looks a widget up by object name and type, at any depth. A miss aborts the whole run through
    // qFatal, so callers can use the result unchecked; renaming a widget in the form breaks the
    // tests here.
    template <typename T>
    T *Child(const char *name) const
    {
        T *w = m_form->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no widget %s", name);
        return w;
    }
    QTreeWidget *ReadTree() const { return Child<QTreeWidget>("lvRead"); }
    QTreeWidget *WriteTree() const { return Child<QTreeWidget>("lvWrite"); }

    // Walks peripheral, register and field levels by their column texts and stops at the level of
    // the first empty argument. Row("GPIOA", "ODR") gives the register row, and adding "NIB" gives
    // its field row. It returns null when nothing matches, and most callers use the result
    // directly, so a wrong name crashes the test.
    QTreeWidgetItem *Row(const QString &periph, const QString &reg = QString(), const QString &field = QString()) const
    {
        QTreeWidget *tree = ReadTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *p = tree->topLevelItem(i);
            if (p->text(svdform::ColPeriph) != periph)
                continue;
            if (reg.isEmpty())
                return p;
            for (int j = 0; j < p->childCount(); ++j) {
                QTreeWidgetItem *r = p->child(j);
                if (r->text(svdform::ColRegister) != reg)
                    continue;
                if (field.isEmpty())
                    return r;
                for (int k = 0; k < r->childCount(); ++k) {
                    if (r->child(k)->text(svdform::ColField) == field)
                        return r->child(k);
                }
            }
        }
        return nullptr;
    }

    void ClickRead() { QTest::mouseClick(Child<QPushButton>("btnRead"), Qt::LeftButton); }

    // Ticking the peripheral row is expected to tick its registers as well, so one click reads all
    // of them. The tick stays set, and later ClickRead() calls read the same registers again.
    void ReadPeripheral(const QString &periph)
    {
        Row(periph)->setCheckState(svdform::ColPeriph, Qt::Checked);
        ClickRead();
    }

    // Opens the editor of a cell with the edit key, as a keyboard user does.
    QLineEdit *OpenEditor(QTreeWidgetItem *row, int column)
    {
        QTreeWidget *tree = ReadTree();
        // The tree needs the focus and the exact cell must be current before F2 is sent, because
        // the view edits its current index.
        tree->setFocus();
        tree->setCurrentItem(row, column);
        QTest::keyClick(tree, Qt::Key_F2);
        // Null means the cell refused to open an editor. The search returns any line edit under
        // the tree, so a previous editor must be gone before the next one is opened.
        return tree->findChild<QLineEdit *>();
    }

private slots:
    // Qt Test recognises these four names: the TestCase pair runs once around the whole run, while
    // init and cleanup run around each test. The remaining private slots are the tests, run in
    // declaration order.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void raiseLoadsChipOnce();
    void chipSelection();
    void readsOnlyTickedRegisters();
    void readShowsValues();
    void failedReadChangesNothing();
    void fieldEditWritesOnlyItsBits();
    void editorsTakeTheFieldWidth();
    void registerEditWritesTypedValue();
    void enterOnUneditedValueWritesNothing();
    void leavingEditorReadsBack();
    void writeList();
    void unreadableWriteRowIsRefused();
    void exportFile();
    void autoRefresh();
    void language();
};

void TstSvdForm::initTestCase()
{
    // The folder sits next to the test executable, so that directory must be writable. The files
    // must exist before init() raises the first form.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/norvex_svd/");
    QVERIFY(QDir().mkpath(folder));
    const QList<QPair<QString, QByteArray>> files{
        {folder + QStringLiteral("vx200.svd"), QByteArray(kDeviceFile)},
        {folder + QStringLiteral("vx200.armsvd"), QByteArray(kReducedFile)},
    };
    for (const auto &file : files) {
        QFile f(file.first);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A short write fails here, so a truncated description is never loaded by the tests.
        QVERIFY(f.write(file.second) == file.second.size());
        m_created << file.first;
    }
}

void TstSvdForm::init()
{
    m_form = new FakeForm;
    m_form->resize(1400, 800);
    // The values are picked so that fields are easy to tell apart. MODER ends in 0x1, giving MODE0
    // = 1 and MODE1 = 0; ODR ends in 0xF1, giving NIB = 15 and OD0 = 1.
    m_form->memory = {{kModer, 0x12345671u}, {kOdr, 0xFFFF00F1u}, {kData, 7u}, {kSr, 0x80u}, {kDr, 0x41u}};
    m_form->Raise();
    // Simulated clicks, focus and item positions depend on a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    // Rows inside collapsed parents have no visible rectangle, and the context menu tests take
    // their positions from visualItemRect().
    ReadTree()->expandAll();
}

void TstSvdForm::cleanup()
{
    // Also deletes the child widgets, so no row or editor pointer may be kept beyond one test.
    delete m_form;
    m_form = nullptr;
}

void TstSvdForm::cleanupTestCase()
{
    for (const QString &path : qAsConst(m_created))
        QFile::remove(path);
}

void TstSvdForm::raiseLoadsChipOnce()
{
    QCOMPARE(m_form->GetChipType(), 1);
    QCOMPARE(m_form->GetDeviceName(), QStringLiteral("VX200"));
    QVERIFY(m_form->windowTitle().endsWith(QLatin1String(" - VX200")));
    QTreeWidget *tree = ReadTree();
    // GPIOA and UART0 come from the full file and GPIOB from the reduced one, which is added last.
    QCOMPARE(tree->topLevelItemCount(), 3);
    QCOMPARE(tree->topLevelItem(2)->text(svdform::ColPeriph), QStringLiteral("GPIOB"));
    // The derived register keeps its offset but uses the new base: 0x40020400 + 0x14 = 0x40020414,
    // shown in groups of four digits.
    QCOMPARE(Row(QStringLiteral("GPIOB"), QStringLiteral("ODR"))->text(svdform::ColAddr),
             QStringLiteral("0x4002 0414"));

    // The chip already loaded is not read again, so the reduced file is not added twice.
    m_form->Raise();
    // Index 1 is the chip already loaded, so this selects the same chip again the way a user would
    // in the combo box.
    emit Child<QComboBox>("comboSvd")->activated(1);
    QCOMPARE(tree->topLevelItemCount(), 3);
}

void TstSvdForm::chipSelection()
{
    m_form->InitChip(QStringLiteral("vx300"));
    QCOMPARE(m_form->GetChipType(), 2);
    // An unknown name, like the out-of-range enum value below, leaves the current chip at 2
    // instead of resetting it.
    m_form->InitChip(QStringLiteral("VX1000"));
    QCOMPARE(m_form->GetChipType(), 2);
    m_form->Init(_enumChipType(9), LanguageChinese);
    QCOMPARE(m_form->GetChipType(), 2);
    m_form->Init(CHIP_VX900, LanguageChinese);
    QCOMPARE(m_form->GetChipType(), 8);
    // The combo box index and the chip number are the same value, so reordering the entries would
    // change which chip is selected.
    QCOMPARE(Child<QComboBox>("comboSvd")->currentIndex(), 8);
}

void TstSvdForm::readsOnlyTickedRegisters()
{
    // Nothing ticked: nothing is read, not even a read-to-clear status register.
    ClickRead();
    QVERIFY(m_form->reads.isEmpty());

    ReadPeripheral(QStringLiteral("UART0"));
    QCOMPARE(m_form->reads.size(), 1);
    // All ticked registers go out in a single call, in tree order.
    QCOMPARE(m_form->reads.last(), (QList<uint>{kSr, kDr}));

    // Register rows carry their check box in the peripheral column too, even though their name is
    // in ColRegister.
    Row(QStringLiteral("UART0"), QStringLiteral("SR"))->setCheckState(svdform::ColPeriph, Qt::Unchecked);
    ClickRead();
    QCOMPARE(m_form->reads.last(), (QList<uint>{kDr}));

    // DR was still ticked, so the unchanged count of 2 shows that unticking the peripheral clears
    // its registers as well.
    Row(QStringLiteral("UART0"))->setCheckState(svdform::ColPeriph, Qt::Unchecked);
    ClickRead();
    QCOMPARE(m_form->reads.size(), 2);

    QTest::mouseClick(Child<QCheckBox>("checkAll"), Qt::LeftButton);
    ClickRead();
    // Three registers of GPIOA, two of UART0 and three that GPIOB inherits, again in one call.
    QCOMPARE(m_form->reads.last().size(), 3 + 2 + 3);
    QTest::mouseClick(Child<QCheckBox>("checkNone"), Qt::LeftButton);
    // The two boxes exclude each other: clicking one must clear the other.
    QVERIFY(!Child<QCheckBox>("checkAll")->isChecked());
    ClickRead();
    QCOMPARE(m_form->reads.size(), 3);
}

void TstSvdForm::readShowsValues()
{
    ReadPeripheral(QStringLiteral("GPIOA"));
    QCOMPARE(Row(QStringLiteral("GPIOA"), QStringLiteral("MODER"))->text(svdform::ColHex),
             QStringLiteral("0x1234 5671"));
    QTreeWidgetItem *mode0 = Row(QStringLiteral("GPIOA"), QStringLiteral("MODER"), QStringLiteral("MODE0"));
    // The low two bits of 0x12345671 are 01, which gives b01, decimal 1 and the enumerated value
    // named Output.
    QCOMPARE(mode0->text(svdform::ColBitRange), QStringLiteral("[1:0]"));
    QCOMPARE(mode0->text(svdform::ColBit), QStringLiteral("b01"));
    QCOMPARE(mode0->text(svdform::ColDec), QStringLiteral("1"));
    QCOMPARE(mode0->text(svdform::ColEnum), QStringLiteral("Output (Out)"));
    QVERIFY(Child<QLabel>("labelTime")->text().startsWith(QStringLiteral("刷新时间: ")));
    // Registers not read show no value.
    QVERIFY(Row(QStringLiteral("UART0"), QStringLiteral("SR"))->text(svdform::ColHex).isEmpty());
}

void TstSvdForm::failedReadChangesNothing()
{
    ReadPeripheral(QStringLiteral("GPIOA"));
    const QString time = Child<QLabel>("labelTime")->text();
    // The target's value now differs from the one on screen, so the old text can only remain if
    // the failed read left the row alone.
    m_form->memory[kModer] = 0;
    m_form->readOk = false;
    ClickRead();
    QCOMPARE(Row(QStringLiteral("GPIOA"), QStringLiteral("MODER"))->text(svdform::ColHex),
             QStringLiteral("0x1234 5671"));
    QCOMPARE(Child<QLabel>("labelTime")->text(), time);
}

void TstSvdForm::fieldEditWritesOnlyItsBits()
{
    ReadPeripheral(QStringLiteral("GPIOA"));
    QTreeWidgetItem *odr = Row(QStringLiteral("GPIOA"), QStringLiteral("ODR"));
    QTreeWidgetItem *nib = Row(QStringLiteral("GPIOA"), QStringLiteral("ODR"), QStringLiteral("NIB"));
    QLineEdit *editor = OpenEditor(nib, svdform::ColBit);
    QVERIFY(editor);
    editor->selectAll();
    // Typing 0101 replaces bits 7 to 4 only: 0xFFFF00F1 loses the F and gains a 5, giving
    // 0xFFFF0051.
    QTest::keyClicks(editor, QStringLiteral("0101"));
    // Decimal and register columns follow while typing; bits outside the field keep their value.
    QCOMPARE(nib->text(svdform::ColDec), QStringLiteral("5"));
    QCOMPARE(odr->text(svdform::ColHex), QStringLiteral("0xFFFF 0051"));
    // Typing changes just the display; the write waits for Return.
    QVERIFY(m_form->writes.isEmpty());

    const int readsBefore = m_form->reads.size();
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(m_form->writes.size(), 1);
    QCOMPARE(m_form->writes.last().first, (QList<uint>{kOdr}));
    QCOMPARE(m_form->writes.last().second, (QList<uint>{0xFFFF0051u}));
    // The register is read back once the write is done.
    QTRY_COMPARE(m_form->reads.size(), readsBefore + 1);
    QCOMPARE(m_form->reads.last(), (QList<uint>{kOdr}));
    // The fake target stored the written value, so the text after the read-back agrees with what
    // was typed.
    QTRY_COMPARE(nib->text(svdform::ColBit), QStringLiteral("b0101"));
}

void TstSvdForm::editorsTakeTheFieldWidth()
{
    ReadPeripheral(QStringLiteral("GPIOA"));
    QTreeWidgetItem *mode0 = Row(QStringLiteral("GPIOA"), QStringLiteral("MODER"), QStringLiteral("MODE0"));
    QTreeWidgetItem *nib = Row(QStringLiteral("GPIOA"), QStringLiteral("ODR"), QStringLiteral("NIB"));
    QTreeWidgetItem *all = Row(QStringLiteral("GPIOA"), QStringLiteral("DATA"), QStringLiteral("ALL"));

    // The first editor of the session is opened from the keyboard on a 4-bit field.
    QLineEdit *editor = OpenEditor(nib, svdform::ColDec);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("99"));
    // Four bits hold at most 15, so the second 9 would make 99 and is not accepted.
    QCOMPARE(editor->text(), QStringLiteral("9"));
    QTest::keyClick(editor, Qt::Key_Escape);
    // Closed editors are deleted later from the event loop. Without this wait OpenEditor() could
    // return the old editor instead of the new one.
    QTRY_VERIFY(!ReadTree()->findChild<QLineEdit *>());

    // A 32-bit field takes the largest 32-bit number and no more.
    editor = OpenEditor(all, svdform::ColDec);
    QVERIFY(editor);
    editor->selectAll();
    // This is 4294967295, or 2^32 - 1, followed by an extra 0 that must be refused.
    QTest::keyClicks(editor, QStringLiteral("42949672950"));
    QCOMPARE(editor->text(), QStringLiteral("4294967295"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!ReadTree()->findChild<QLineEdit *>());

    // After a wide field, a 2-bit field's binary editor takes two digits.
    editor = OpenEditor(mode0, svdform::ColBit);
    QVERIFY(editor);
    // In a Qt input mask each B stands for one required binary digit, so the mask length equals
    // the field width.
    QCOMPARE(editor->inputMask(), QStringLiteral("BB"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!ReadTree()->findChild<QLineEdit *>());

    // Cells that hold no value open no editor.
    QVERIFY(!OpenEditor(Row(QStringLiteral("UART0"), QStringLiteral("SR")), svdform::ColHex));
    QVERIFY(!OpenEditor(mode0, svdform::ColEnum));
}

void TstSvdForm::registerEditWritesTypedValue()
{
    ReadPeripheral(QStringLiteral("GPIOA"));
    QTreeWidgetItem *moder = Row(QStringLiteral("GPIOA"), QStringLiteral("MODER"));
    QLineEdit *editor = OpenEditor(moder, svdform::ColHex);
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("0x1234 5671"));
    editor->selectAll();
    // The digits are typed without prefix or space, yet they parse to the same number as the
    // grouped form. The last digit D is 1101, so MODE1 in bits 3 to 2 becomes 3.
    QTest::keyClicks(editor, QStringLiteral("AABBCCDD"));
    QCOMPARE(Row(QStringLiteral("GPIOA"), QStringLiteral("MODER"), QStringLiteral("MODE1"))->text(svdform::ColDec),
             QStringLiteral("3"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(m_form->writes.size(), 1);
    QCOMPARE(m_form->writes.last().first, (QList<uint>{kModer}));
    QCOMPARE(m_form->writes.last().second, (QList<uint>{0xAABBCCDDu}));
    QTRY_COMPARE(moder->text(svdform::ColHex), QStringLiteral("0xAABB CCDD"));
}

// A register (or field) opened and confirmed as it was read writes nothing: the target may
// have changed it since, and some registers take a write of their own value as a command.
void TstSvdForm::enterOnUneditedValueWritesNothing()
{
    ReadPeripheral(QStringLiteral("GPIOA"));
    // Covers both kinds of row, a register in hex and a field in decimal. The int casts give both
    // pairs the same type, which the braced list needs.
    for (const auto &cell : {qMakePair(Row(QStringLiteral("GPIOA"), QStringLiteral("MODER")), int(svdform::ColHex)),
                             qMakePair(Row(QStringLiteral("GPIOA"), QStringLiteral("ODR"), QStringLiteral("NIB")),
                                       int(svdform::ColDec))}) {
        QLineEdit *editor = OpenEditor(cell.first, cell.second);
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!ReadTree()->findChild<QLineEdit *>());
        // Writes are sent after the editor closes, so the loop runs a little longer to let an
        // unwanted one show up before the check.
        QTest::qWait(50);
        QVERIFY(m_form->writes.isEmpty());
    }
    QCOMPARE(Row(QStringLiteral("GPIOA"), QStringLiteral("MODER"))->text(svdform::ColHex),
             QStringLiteral("0x1234 5671"));
}

void TstSvdForm::leavingEditorReadsBack()
{
    ReadPeripheral(QStringLiteral("GPIOA"));
    QTreeWidgetItem *mode0 = Row(QStringLiteral("GPIOA"), QStringLiteral("MODER"), QStringLiteral("MODE0"));
    const int readsBefore = m_form->reads.size();
    QLineEdit *editor = OpenEditor(mode0, svdform::ColDec);
    QVERIFY(editor);
    editor->selectAll();
    // Two is binary 10, so the low bits go from 01 to 10 and the register shows 0x12345672 until
    // the edit is abandoned.
    QTest::keyClicks(editor, QStringLiteral("2"));
    QCOMPARE(Row(QStringLiteral("GPIOA"), QStringLiteral("MODER"))->text(svdform::ColHex),
             QStringLiteral("0x1234 5672"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_COMPARE(m_form->reads.size(), readsBefore + 1);
    QCOMPARE(m_form->reads.last(), (QList<uint>{kModer}));
    QVERIFY(m_form->writes.isEmpty());
    // Escape writes nothing, so the read-back finds the target's old value and the typed 2
    // disappears.
    QTRY_COMPARE(mode0->text(svdform::ColDec), QStringLiteral("1"));
}

void TstSvdForm::writeList()
{
    DialogAnswerer answerer;
    ReadPeripheral(QStringLiteral("GPIOA"));
    QVERIFY(!Child<QGroupBox>("groupWrite")->isVisible());
    QTreeWidget *tree = ReadTree();
    const QPoint at = tree->visualItemRect(Row(QStringLiteral("GPIOA"), QStringLiteral("ODR"))).center();
    emit tree->customContextMenuRequested(at);
    // The second request for the same register must not add another row; the count below stays at
    // 1.
    emit tree->customContextMenuRequested(at);
    QVERIFY(Child<QGroupBox>("groupWrite")->isVisible());
    QTreeWidget *list = WriteTree();
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("GPIOA.ODR"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("0x4002 0014"));
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("0xFFFF 00F1"));

    // The row text is the source of the written value: the new 0xA0 is sent although the read tree
    // still shows 0xFFFF00F1.
    list->topLevelItem(0)->setText(2, QStringLiteral("0x0000 00A0"));
    Child<QPushButton>("btnWrite")->click();
    QCOMPARE(m_form->writes.size(), 1);
    QCOMPARE(m_form->writes.last().first, (QList<uint>{kOdr}));
    QCOMPARE(m_form->writes.last().second, (QList<uint>{0xA0u}));
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("写寄存器成功!")});

    // An empty list is still handed to the hook.
    list->clear();
    Child<QPushButton>("btnWrite")->click();
    QCOMPARE(m_form->writes.size(), 2);
    QVERIFY(m_form->writes.last().first.isEmpty() && m_form->writes.last().second.isEmpty());
}

void TstSvdForm::unreadableWriteRowIsRefused()
{
    DialogAnswerer answerer;
    QTreeWidget *tree = ReadTree();
    // A register never read has no value text: its row cannot be written.
    emit tree->customContextMenuRequested(tree->visualItemRect(Row(QStringLiteral("UART0"), QStringLiteral("DR"))).center());
    QTreeWidget *list = WriteTree();
    QCOMPARE(list->topLevelItemCount(), 1);
    Child<QPushButton>("btnWrite")->click();
    // The refusal happens before the hook is called, and the message names the offending row so
    // the user can find it.
    QVERIFY(m_form->writes.isEmpty());
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts.first().contains(QLatin1String("UART0.DR")), qPrintable(answerer.texts.first()));

    list->topLevelItem(0)->setText(2, QStringLiteral("0x1"));
    // The value is now valid and only the address is not a number, so this checks that column on
    // its own.
    list->topLevelItem(0)->setText(1, QStringLiteral("zz"));
    Child<QPushButton>("btnWrite")->click();
    QVERIFY(m_form->writes.isEmpty());
    QCOMPARE(answerer.texts.size(), 2);
}

void TstSvdForm::exportFile()
{
    ReadPeripheral(QStringLiteral("UART0"));
    QTemporaryDir dir;
    DialogAnswerer answerer;
    // The path is set before the click, since the file dialog opens inside it.
    answerer.saveAs = dir.filePath(QStringLiteral("regs.txt"));
    QTest::mouseClick(Child<QPushButton>("btnExport"), Qt::LeftButton);
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("已导出寄存器数据文件:") + answerer.saveAs});

    QFile file(answerer.saveAs);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.at(0), QStringLiteral("chip: VX200"));
    QVERIFY2(QRegularExpression(QStringLiteral("^time: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(lines.at(1)).hasMatch(),
             qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), QString());
    // Names are padded to 25 characters and followed by four spaces. The heading has 10 characters
    // and so gets 15 + 4; GPIOA.MODER has 11 and gets 14 + 4.
    QCOMPARE(lines.at(3), QStringLiteral("[REG_NAME]") + QString(15 + 4, QLatin1Char(' ')) +
                              QStringLiteral("[REG_ADDR]    [REG_VALUE]"));
    // The registers follow the header directly; an empty line closes each peripheral.
    QCOMPARE(lines.at(4), QStringLiteral("GPIOA.MODER") + QString(14 + 4, QLatin1Char(' ')) +
                              QStringLiteral("0x40020000    0x00000000"));
    QCOMPARE(lines.at(8), QStringLiteral("UART0.SR") + QString(17 + 4, QLatin1Char(' ')) +
                              QStringLiteral("0x40011000    0x00000080"));
    // The register rows are compared with themselves, so this fixes where the empty strings fall
    // and that index 14 is the last. Splitting text that ends in a newline leaves one empty string
    // at the end.
    QCOMPARE(lines.mid(7), (QStringList{QString(), lines.at(8), lines.at(9), QString(), lines.at(11),
                                        lines.at(12), lines.at(13), QString()}));
    QVERIFY(lines.at(13).startsWith(QLatin1String("GPIOB.DATA")));
}

void TstSvdForm::autoRefresh()
{
    Row(QStringLiteral("UART0"), QStringLiteral("DR"))->setCheckState(svdform::ColPeriph, Qt::Checked);
    auto *interval = Child<QLineEdit>("editInterval");
    auto *autoBox = Child<QCheckBox>("checkAuto");
    interval->setText(QStringLiteral("20"));
    autoBox->setChecked(true);
    QTRY_VERIFY(m_form->reads.size() >= 3);
    m_form->StopAuto();
    QVERIFY(!autoBox->isChecked());
    // Counted after StopAuto(), so any further read during the wait means the timer is still
    // running.
    const int stopped = m_form->reads.size();
    QTest::qWait(100);
    QCOMPARE(m_form->reads.size(), stopped);

    // An interval that is no positive number refreshes once a second.
    interval->setText(QStringLiteral("-5"));
    autoBox->setChecked(true);
    // Half a second without a read rules out both an immediate refresh and a very short interval;
    // the next check then allows ample time for the first one.
    QTest::qWait(500);
    QCOMPARE(m_form->reads.size(), stopped);
    QTRY_VERIFY_WITH_TIMEOUT(m_form->reads.size() > stopped, 3000);
}

void TstSvdForm::language()
{
    auto *group = Child<QGroupBox>("groupRead");
    m_form->InitLanguage(LanguageEnglish);
    // The language change reaches the form as a posted event.
    QTRY_COMPARE(group->title(), QStringLiteral("Read Options"));
    QCOMPARE(Child<QPushButton>("btnWrite")->text(), QStringLiteral("Write"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("SVD Register Read/Write - VX200"));
    // Installing twice must not need two removals.
    m_form->InitLanguage(LanguageEnglish);
    // If the repeated English call had installed the translator twice, this single switch would
    // remove just one and the title would stay English.
    m_form->InitLanguage(LanguageChinese);
    QTRY_COMPARE(group->title(), QStringLiteral("读值操作"));
}

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// afterwards because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TstSvdForm)
#include "tst_svdform.moc"
