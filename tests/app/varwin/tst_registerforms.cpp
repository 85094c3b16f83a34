// The register-variable form and the register window: the rows of a chip's description,
// their records and enumerations, the chip choice (only known chips, only inside the
// description folder), and reads and writes of registers over the TCP-client link to the
// simulated target program, whose RAM holds the registers of a test description.
#include "enumhandle.h"
#include "enumsources.h"
#include "enumtable.h"
#include "fakeprompter.h"
#include "sourceformsupport.h"
#include "frmsvd.h"
#include "frmvarreg.h"
#include "globalparams.h"
#include "linkmanager.h"
#include "linktype.h"
#include "periphview.h"
#include "simtargetrunner.h"
#include "treevarreg.h"
#include "vardef.h"
#include "varhandle.h"
#include "vartreefunc.h"
#include "varwintranslator.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QtEndian>

#include <memory>

namespace {

// A device of two UARTs (the second one derived in the reduced file) with the cases of the
// row table: registers of 32 bits, fields up to bit 7 and up to bit 31, an enumeration with
// and without descriptions.
const char kUartDevice[] = R"(<?xml version="1.0" encoding="utf-8"?>
<device>
  <name>VX100</name>
  <peripherals>
    <peripheral>
      <name>UART0</name><description>Serial port 0</description><baseAddress>0x40001000</baseAddress>
      <registers>
        <register><name>CTRL</name><description>Control</description><addressOffset>0x0</addressOffset><size>32</size>
          <fields>
            <field><name>EN</name><description>Enable</description><bitRange>[0:0]</bitRange></field>
            <field><name>MODE</name><bitRange>[7:4]</bitRange>
              <enumeratedValues>
                <enumeratedValue><name>Fast</name><description>High speed</description><value>1</value></enumeratedValue>
                <enumeratedValue><name>Slow</name><value>2</value></enumeratedValue>
              </enumeratedValues>
            </field>
          </fields>
        </register>
        <register><name>STAT</name><addressOffset>0x4</addressOffset><size>32</size>
          <fields><field><name>BUSY</name><bitRange>[31:31]</bitRange></field><field><name>RX</name><bitRange>[1:1]</bitRange></field></fields>
        </register>
      </registers>
    </peripheral>
  </peripherals>
</device>
)";

const char kUartReduced[] = R"(<device><peripherals>
  <peripheral derivedFrom="UART0"><name>UART1</name><baseAddress>0x40002000</baseAddress></peripheral>
</peripherals></device>
)";

// A port whose registers lie in the simulated target's scratch RAM.
QByteArray PortDevice(const QString &chip, quint32 base)
{
    // The registers lie at base, base + 4 and base + 8. In CTRL the highest field ends at bit 15,
    // so its fields are accessed in two bytes. STAT and DATA have no fields and are used whole.
    // The base is written in hex after the 0x of the template.
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<device>
  <name>%1</name>
  <peripherals>
    <peripheral>
      <name>PORT</name><baseAddress>0x%2</baseAddress>
      <registers>
        <register><name>CTRL</name><addressOffset>0</addressOffset><size>32</size>
          <fields>
            <field><name>EN</name><bitRange>[0:0]</bitRange></field>
            <field><name>MODE</name><bitRange>[7:4]</bitRange>
              <enumeratedValues><enumeratedValue><name>Push</name><value>3</value></enumeratedValue></enumeratedValues>
            </field>
            <field><name>SPEED</name><bitRange>[15:8]</bitRange></field>
          </fields>
        </register>
        <register><name>DATA</name><addressOffset>4</addressOffset><size>32</size></register>
        <register><name>STAT</name><addressOffset>8</addressOffset><size>32</size></register>
      </registers>
    </peripheral>
  </peripherals>
</device>
)").arg(chip).arg(base, 0, 16).toUtf8();
}

// Test chips without derived peripherals still get a second file, with an empty list in it.
const char kEmptyReduced[] = "<device><peripherals></peripherals></device>\n";

// Creates the missing folders on the way, so the first description also makes the folder of
// descriptions. A short write counts as a failure.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The texts of all columns of the row with this full name, in the order of the VAR_COL constants.
// An unknown name gives an empty list, so a caller that uses at() needs the row to exist.
QStringList RowTexts(const VarTreeWidget *tree, const QString &name)
{
    const QTreeWidgetItem *item = tree->FindItemByName(nullptr, name);
    if (!item)
        return {};
    QStringList texts;
    for (int column = 0; column < VAR_COL_COUNT; ++column)
        texts << item->text(column);
    return texts;
}

// A read that brought fewer than four bytes gives 0xDEADBEEF, which no comparison in this file
// expects, so a failed read cannot pass for a value.
quint32 Le32(const QByteArray &bytes)
{
    return bytes.size() >= 4 ? qFromLittleEndian<quint32>(bytes.constData()) : 0xDEADBEEFu;
}

// A port on which nothing listens.
quint16 DeadPort()
{
    // Port 0 lets the system pick a free port. The server closes when the function returns, which
    // leaves a number that was free a moment ago.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

// The window, the prompter and the form are made anew for each test. The target program is started
// by the first test that needs it and runs until cleanupTestCase, so its RAM carries over from
// test to test; a test writes the cells it is going to compare. The tests without a target work
// only on the descriptions in the temporary folder.
class tst_RegisterForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void rowsOfTheDescription();
    void containerOfTheFields_data();
    void containerOfTheFields();
    void recordsOfTheRows();
    void chipChoice();
    void onlyKnownChipsInsideTheFolder_data();
    void onlyKnownChipsInsideTheFolder();
    void chipChangeKeepsTheModelEnumerations();
    void filterAppliesAfterTyping();
    void englishTexts();

    void registerWindowReadsAndWrites();
    void registerWindowFailures();
    void registerWindowThroughTheBrowser();
    void registerVariablesReadAndWritten();

private:
    bool StartTarget(QString &error);
    QByteArray Ram(quint32 addr, int size);

    // Holds the description folder and, beside it, the evil files that must stay out of reach. It
    // is removed with the test object.
    QTemporaryDir m_dir;
    QString m_svdFolder;
    std::unique_ptr<FormsMainWindow> m_window;
    std::unique_ptr<FakePrompter> m_prompter;
    std::unique_ptr<FrmVarReg> m_form;
    std::unique_ptr<CSimTargetRunner> m_target;
    // The address of g_scratch in the target's RAM, where the PORT registers lie. It is 0 until
    // StartTarget has run.
    quint32 m_scratch = 0;
};

void tst_RegisterForms::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_svdFolder = m_dir.filePath(QStringLiteral("norvex_svd"));
    // The files are named in small letters while the tests ask for "VX100", so on a file system
    // that respects case the chip name has to be lowered before the lookup.
    QVERIFY(WriteFile(m_svdFolder + QStringLiteral("/vx100.svd"), kUartDevice));
    QVERIFY(WriteFile(m_svdFolder + QStringLiteral("/vx100.armsvd"), kUartReduced));
    // A description beside the folder, where "../evil" would reach.
    QVERIFY(WriteFile(m_dir.filePath(QStringLiteral("evil.svd")), PortDevice(QStringLiteral("EVIL"), 0x40000000)));
    QVERIFY(WriteFile(m_dir.filePath(QStringLiteral("evil.armsvd")), kEmptyReduced));
    // Has to be set before a form loads a chip, as the descriptions are looked up below this
    // folder.
    PeriphView::SetSvdFolder(m_svdFolder);
    VarHandle::instance();
}

void tst_RegisterForms::init()
{
    m_window = std::make_unique<FormsMainWindow>();
    m_window->Install();
    m_prompter = std::make_unique<FakePrompter>();
    m_form = std::make_unique<FrmVarReg>();
    // Through this pointer the engine reaches the form's register records when it reloads its
    // variables; registerVariablesReadAndWritten depends on it.
    m_window->frmVarReg = m_form.get();
}

void tst_RegisterForms::cleanup()
{
    // The order matters: the link is closed first, then the form is taken off the window and the
    // engine reloads without it, and only then is the form destroyed. Destroying it earlier would
    // leave the window pointing at a deleted form during the reload.
    LinkManager::instance()->CloseAll();
    m_window->frmVarReg = nullptr;
    VarHandle::instance()->ReloadVars();
    m_form.reset();
    QCOMPARE(m_prompter->unscripted, 0);
    m_prompter.reset();
    m_window.reset();
}

void tst_RegisterForms::cleanupTestCase()
{
    // The runner is shared by the tests, so it is released here and not in cleanup.
    m_target.reset();
    PeriphView::SetSvdFolder(QString());
}

void tst_RegisterForms::rowsOfTheDescription()
{
    QCOMPARE(PeriphView::SvdFolder(), m_svdFolder + QLatin1Char('/'));
    m_form->SetChip(QStringLiteral("VX100"));
    TreeVarReg *tree = m_form->Tree();
    QCOMPARE(tree->topLevelItemCount(), 2);

    // The size of a peripheral spans its registers: two of 4 bytes at offsets 0 and 4 make 8.
    QCOMPARE(RowTexts(tree, QStringLiteral("UART0")),
             (QStringList{"UART0", "UART0", "0x40001000", "8", "periph_struct", "periph", "false", "0", "", "0", "0",
                          "Serial port 0"}));
    QCOMPARE(RowTexts(tree, QStringLiteral("UART0.CTRL")),
             (QStringList{"CTRL", "UART0.CTRL", "0x40001000", "4", "u32", "register", "false", "0", "", "0", "0",
                          "Control"}));
    QCOMPARE(RowTexts(tree, QStringLiteral("UART0.STAT")).at(VAR_COL_ADDR), QStringLiteral("0x40001004"));
    // Fields up to bit 7 sit in one byte, the enumeration names the field's type.
    QCOMPARE(RowTexts(tree, QStringLiteral("UART0.CTRL.EN")),
             (QStringList{"EN", "UART0.CTRL.EN", "0x40001000", "1", "u8", "field", "false", "0", "", "1", "0", "Enable"}));
    // The type name is put together from the peripheral without its number, the register and the
    // field, so UART0.CTRL.MODE and UART1.CTRL.MODE share enumUART_CTRL_MODE. The slice covers
    // size, type and kind.
    QCOMPARE(RowTexts(tree, QStringLiteral("UART0.CTRL.MODE")).mid(VAR_COL_SIZE, 3),
             (QStringList{"1", "enumUART_CTRL_MODE", "field"}));
    // The range [7:4] gives a bit size of 7 - 4 + 1 = 4 and a bit offset of 4.
    QCOMPARE(RowTexts(tree, QStringLiteral("UART0.CTRL.MODE")).mid(VAR_COL_BITSIZE, 2), (QStringList{"4", "4"}));
    // A field reaching bit 31 puts every field of its register into four bytes.
    QCOMPARE(RowTexts(tree, QStringLiteral("UART0.STAT.RX")).mid(VAR_COL_SIZE, 2), (QStringList{"4", "u32"}));
    // The derived base 0x40002000 plus the offset 4 of STAT. BUSY is bit 31, yet it shows the
    // register's own address, because its container is the whole four bytes.
    QCOMPARE(RowTexts(tree, QStringLiteral("UART1.STAT.BUSY")).at(VAR_COL_ADDR), QStringLiteral("0x40002004"));

    // Both UARTs register into one enumeration; a value without description by its name.
    QCOMPARE(RowTexts(tree, QStringLiteral("UART1.CTRL.MODE")).at(VAR_COL_TYPE), QStringLiteral("enumUART_CTRL_MODE"));
    // A description is appended to the name in brackets, as in "Fast(High speed)".
    QCOMPARE(g_enumHandle.value(QStringLiteral("enumUART_CTRL_MODE")),
             (EnumValueMap{{1, "Fast(High speed)"}, {2, "Slow"}}));

    // The same chip again, in other letters, keeps the rows as they are.
    QTreeWidgetItem *first = tree->topLevelItem(0);
    m_form->SetChip(QStringLiteral("vx100"));
    // The pointers are compared because rebuilt rows could carry the same texts. GetChip still
    // returns the name as it was last given, in small letters.
    QCOMPARE(tree->topLevelItem(0), first);
    QCOMPARE(m_form->GetChip(), QStringLiteral("vx100"));
}

void tst_RegisterForms::containerOfTheFields_data()
{
    QTest::addColumn<QList<int>>("msbs");
    QTest::addColumn<int>("bytes");
    // The highest bit of all the fields decides, wherever it stands in the list: {15, 2} needs 2
    // bytes. Sizes go up in powers of two, so bit 23, which would fit in three bytes, gets 4 and
    // bit 40 gets 8. Past bit 63 no size fits and the answer falls back to 4.
    QTest::newRow("bit 0") << QList<int>{0} << 1;
    QTest::newRow("bit 7") << QList<int>{3, 7} << 1;
    QTest::newRow("bit 15") << QList<int>{15, 2} << 2;
    QTest::newRow("bit 23") << QList<int>{23} << 4;
    QTest::newRow("bit 31") << QList<int>{0, 31} << 4;
    QTest::newRow("bit 40") << QList<int>{40} << 8;
    QTest::newRow("bit 63") << QList<int>{63} << 8;
    QTest::newRow("beyond 8 bytes") << QList<int>{70} << 4;
}

void tst_RegisterForms::containerOfTheFields()
{
    QFETCH(QList<int>, msbs);
    QFETCH(int, bytes);
    SRegister reg;
    for (int msb : msbs) {
        auto *field = new SField;
        field->msb = msb;
        // One-bit fields are enough, as only the upper end of a field counts for the container.
        field->lsb = msb;
        reg.fields << field;
    }
    QCOMPARE(FrmVarReg::FieldContainerBytes(&reg), bytes);
}

void tst_RegisterForms::recordsOfTheRows()
{
    m_form->SetChip(QStringLiteral("VX100"));
    QList<VarDef *> vars;
    m_form->CollectVars(vars);
    // The list is flat: for each of the two peripherals one record for itself, two for its
    // registers and four for its fields, 14 in all. The children lists give the nesting on top of
    // that.
    QCOMPARE(vars.size(), 2 * (1 + 2 + 4));
    const VarDef *uart = vars.at(0);
    QCOMPARE(uart->name, QStringLiteral("UART0"));
    QVERIFY(uart->isPeriph);
    QCOMPARE(uart->children.size(), 2);
    const VarDef *ctrl = uart->children.at(0);
    QVERIFY(ctrl->isRegister && !ctrl->isPeriph);
    QCOMPARE(ctrl->addr, quint32(0x40001000));
    QCOMPARE(ctrl->length, quint32(4));
    VarDef *mode = ctrl->children.at(1);
    QCOMPARE(mode->name, QStringLiteral("UART0.CTRL.MODE"));
    QCOMPARE(mode->bitSize, quint32(4));
    QCOMPARE(mode->bitOffset, quint32(4));
    QCOMPARE(mode->originType, QStringLiteral("enumUART_CTRL_MODE"));
    QVERIFY(!mode->isRegister && !mode->isPeriph);
    // The enumeration has to be chosen as the display type first; after that the value 2 is shown
    // as its number and name, "2:Slow".
    QVERIFY(mode->SetShowTypeByCType(mode->originType));
    QCOMPARE(mode->FormatValue(2), QStringLiteral("2:Slow"));
    // CollectVars hands the records over to the caller. Deleting the flat list frees the
    // peripherals, registers and fields alike.
    qDeleteAll(vars);
}

void tst_RegisterForms::chipChoice()
{
    EngineEventSpy engine;
    auto *combo = m_form->findChild<QComboBox *>(QStringLiteral("comboChip"));
    QVERIFY(combo);
    QCOMPARE(combo->count(), 10);
    QCOMPARE(combo->itemText(0), QStringLiteral("VX100"));
    QCOMPARE(combo->itemData(8).toInt(), 8);
    QCOMPARE(combo->currentText(), QString());
    // A new form stands on the entry without text, whose data is 9; the chips before it carry
    // their own numbers.
    QCOMPARE(combo->currentData().toInt(), 9);

    // The project loader's choice does not notify the engine.
    m_form->SetChip(QStringLiteral("VX100"));
    QCOMPARE(combo->currentText(), QStringLiteral("VX100"));
    // Gives the event loop time to deliver a notification. Without the wait the count would be 0
    // even if one had been posted.
    QTest::qWait(50);
    QCOMPARE(engine.setChanges, 0);

    // The user's choice does; a chip without description files gives an empty tree.
    combo->setCurrentIndex(4);
    // VX500 is in the list of chips, but no description was written for it.
    QCOMPARE(m_form->GetChip(), QStringLiteral("VX500"));
    QCOMPARE(m_form->Tree()->topLevelItemCount(), 0);
    QTRY_COMPARE(engine.setChanges, 1);
    combo->setCurrentIndex(0);
    QCOMPARE(m_form->Tree()->topLevelItemCount(), 2);
    QTRY_COMPARE(engine.setChanges, 2);

    // Clearing selects the empty entry, which empties the tree and notifies the engine.
    auto *filter = m_form->findChild<QLineEdit *>(QStringLiteral("editFilter"));
    // The filter gets a text first, so that the check below can see ClearRegs empty it along with
    // the rows.
    filter->setText(QStringLiteral("CTRL"));
    m_form->ClearRegs();
    QCOMPARE(combo->currentText(), QString());
    QCOMPARE(m_form->GetChip(), QString());
    QCOMPARE(m_form->Tree()->topLevelItemCount(), 0);
    QCOMPARE(filter->text(), QString());
    // One more than before: clearing the chip, the rows and the filter together notifies the
    // engine once.
    QTRY_COMPARE(engine.setChanges, 3);
    QCOMPARE(m_form->Device().name, QString());
}

void tst_RegisterForms::onlyKnownChipsInsideTheFolder_data()
{
    QTest::addColumn<QString>("name");
    // None of these names is an entry of the chip list. Those that lead to evil point at files
    // that do exist, so a lookup that followed the path would fill the tree. "VX100/../../evil"
    // begins with a known chip and still resolves to the folder above.
    QTest::newRow("unknown chip") << QStringLiteral("VX999");
    QTest::newRow("parent folder") << QStringLiteral("../evil");
    QTest::newRow("dots") << QStringLiteral("..");
    QTest::newRow("absolute") << QDir(m_dir.path()).absoluteFilePath(QStringLiteral("evil"));
    QTest::newRow("known name with a path") << QStringLiteral("VX100/../../evil");
    QTest::newRow("backslashes") << QStringLiteral("..\\evil");
}

void tst_RegisterForms::onlyKnownChipsInsideTheFolder()
{
    QFETCH(QString, name);
    // Rows are loaded first; otherwise the empty tree after the refused name would prove nothing.
    m_form->SetChip(QStringLiteral("VX100"));
    QVERIFY(m_form->Tree()->topLevelItemCount() > 0);

    // Registered before the call because the message comes during it. The test also fails if the
    // warning never arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no register description for chip")));
    m_form->SetChip(name);
    // Nothing was read, and the rows of the chip before are gone.
    QCOMPARE(m_form->Tree()->topLevelItemCount(), 0);
    QCOMPARE(m_form->Device().peripherals.size(), 0);
    QCOMPARE(m_form->GetChip(), name);
    // The combo box has no entry for the name and stays on VX100, while GetChip returns the
    // refused name.
    QCOMPARE(m_form->findChild<QComboBox *>(QStringLiteral("comboChip"))->currentText(), QStringLiteral("VX100"));
    QCOMPARE(FrmVarReg::SafeSvdPath(name, false), QString());
    QCOMPARE(FrmVarReg::SafeSvdPath(name, true), QString());
}

void tst_RegisterForms::chipChangeKeepsTheModelEnumerations()
{
    EnumHandle model;
    model.SetValues(QStringLiteral("MotorMode"), {{0, QStringLiteral("IDLE")}, {1, QStringLiteral("RUN")}});
    // The model's enumerations are put in before the chip is loaded, so the check below sees
    // whether loading or clearing the registers drops them from the shared table.
    CEnumSources::ReplaceModelEnums(model);
    m_form->SetChip(QStringLiteral("VX100"));
    m_form->ClearRegs();
    QCOMPARE(g_enumHandle.value(QStringLiteral("MotorMode")).value(1), QStringLiteral("RUN"));
    // The register enumerations are never taken back.
    QCOMPARE(g_enumHandle.value(QStringLiteral("enumUART_CTRL_MODE")).value(1), QStringLiteral("Fast(High speed)"));
    QCOMPARE(FrmVarReg::SafeSvdPath(QStringLiteral("vx100"), true),
             QDir::cleanPath(m_svdFolder + QStringLiteral("/vx100.armsvd")));
}

void tst_RegisterForms::filterAppliesAfterTyping()
{
    m_form->SetChip(QStringLiteral("VX100"));
    auto *filter = m_form->findChild<QLineEdit *>(QStringLiteral("editFilter"));
    TreeVarReg *tree = m_form->Tree();
    QTest::keyClicks(filter, QStringLiteral("bus"));
    // Checked right after the keys, before any waiting: the filter runs with a delay, so the row
    // must still be visible. The wait below lets the delay pass; "bus" then finds BUSY although
    // the letters differ in case.
    QVERIFY(!tree->FindItemByName(nullptr, QStringLiteral("UART0.CTRL.EN"))->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(tree->FindItemByName(nullptr, QStringLiteral("UART0.CTRL.EN"))->isHidden(), 5000);
    QVERIFY(!tree->FindItemByName(nullptr, QStringLiteral("UART1.STAT.BUSY"))->isHidden());
    // Clearing takes effect through the same wait, after which the hidden rows come back.
    m_form->on_btnClear_clicked();
    QTRY_VERIFY_WITH_TIMEOUT(!tree->FindItemByName(nullptr, QStringLiteral("UART0.CTRL.EN"))->isHidden(), 5000);
}

void tst_RegisterForms::englishTexts()
{
    auto *label = m_form->findChild<QLabel *>(QStringLiteral("label"));
    auto *filter = m_form->findChild<QLineEdit *>(QStringLiteral("editFilter"));
    QCOMPARE(label->text(), QStringLiteral("芯片型号"));
    m_form->setWindowTitle(QStringLiteral("寄存器变量"));
    VarwinTranslator::Load(1);
    // The new language reaches the form through the event loop, so the label is waited for. The
    // other texts are then compared without waiting, which means that the form has to change them
    // all in the same go.
    QTRY_COMPARE(label->text(), QStringLiteral("MCU Series"));
    QCOMPARE(filter->placeholderText(), QStringLiteral("Filter"));
    QCOMPARE(filter->toolTip(), QStringLiteral("Filter(Support RegExp)"));
    QCOMPARE(m_form->findChild<QPushButton *>(QStringLiteral("btnClear"))->toolTip(), QStringLiteral("Clear Filter"));
    // The title the main window gave stays.
    QCOMPARE(m_form->windowTitle(), QStringLiteral("寄存器变量"));
    // The translator is shared by the whole program. Later tests expect messages in Chinese, so
    // the language is put back.
    VarwinTranslator::Load(0);
    QTRY_COMPARE(label->text(), QStringLiteral("芯片型号"));
}

// Starts the target once and points the link settings at it on every call. registerWindowFailures
// uses this to get the right port back after it has set a dead one. The link itself is not opened
// here.
bool tst_RegisterForms::StartTarget(QString &error)
{
    if (!m_target) {
        m_target = std::make_unique<CSimTargetRunner>();
        // Listening on port 0 lets the system choose the port, which Port() reports afterwards. A
        // failed start drops the runner, so the next call tries again.
        if (!m_target->Start({QStringLiteral("--listen"), QStringLiteral("0")}, error)) {
            m_target.reset();
            return false;
        }
        m_scratch = m_target->Address(QStringLiteral("g_scratch"));
        if (!m_scratch) {
            error = QStringLiteral("the target lists no g_scratch");
            return false;
        }
        // The VX200 description can be written only now, because its base address is that of
        // g_scratch in the running target.
        if (!WriteFile(m_svdFolder + QStringLiteral("/vx200.svd"), PortDevice(QStringLiteral("VX200"), m_scratch))
            || !WriteFile(m_svdFolder + QStringLiteral("/vx200.armsvd"), kEmptyReduced)) {
            error = QStringLiteral("cannot write the port description");
            return false;
        }
    }
    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.remotePort = QString::number(m_target->Port());
    return true;
}

// Reads the target's RAM and leaves the link as it was found: a closed link is opened for the read
// and closed again. Tests can therefore check IsOpen before and after without this helper changing
// the answer.
QByteArray tst_RegisterForms::Ram(quint32 addr, int size)
{
    LinkManager *link = LinkManager::instance();
    const bool wasOpen = link->IsOpen();
    QByteArray bytes;
    if (wasOpen || link->Open())
        link->ReadMem(addr, size, bytes);
    if (!wasOpen)
        link->CloseAll();
    return bytes;
}

void tst_RegisterForms::registerWindowReadsAndWrites()
{
    QString error;
    QVERIFY2(StartTarget(error), qPrintable(error));
    FrmSvd window;
    LinkManager *link = LinkManager::instance();
    const QList<unsigned int> addrs{m_scratch, m_scratch + 4, m_scratch + 8};

    // Without a connection the link is opened for the call and closed after it.
    QVERIFY(!link->IsOpen());
    QVERIFY(window.WriteRegs(addrs, {0x11223344u, 0xA5A5A5A5u, 0x00000007u}));
    QVERIFY(!link->IsOpen());
    // Each register is stored with its lowest byte first, so 0x11223344 reads back as 44 33 22 11.
    QCOMPARE(Ram(m_scratch, 12), QByteArray::fromHex("44332211a5a5a5a507000000"));

    QMap<unsigned int, unsigned int> values;
    // The first address is asked for twice. The result is a map by address, so it still holds
    // three entries.
    QVERIFY(window.ReadRegs(addrs + QList<unsigned int>{m_scratch}, values));
    QVERIFY(!link->IsOpen());
    QCOMPARE(values, (QMap<unsigned int, unsigned int>{{m_scratch, 0x11223344u}, {m_scratch + 4, 0xA5A5A5A5u},
                                                        {m_scratch + 8, 7u}}));

    // A connected link stays open.
    QVERIFY(link->Open());
    // The window now reports a connection, so the calls below must use the open link and leave it
    // open, unlike the calls above.
    m_window->connected = true;
    QVERIFY(window.WriteRegs({m_scratch + 4}, {0xCAFEF00Du}));
    values.clear();
    QVERIFY(window.ReadRegs({m_scratch + 4}, values));
    QCOMPARE(values.value(m_scratch + 4), 0xCAFEF00Du);
    QVERIFY(link->IsOpen());
    m_window->connected = false;
    link->CloseAll();

    // An empty list still opens and closes an unconnected link.
    values.clear();
    QVERIFY(window.ReadRegs({}, values));
    QVERIFY(values.isEmpty());

    window.SetPage(3);
    QCOMPARE(window.GetPage(), 3);
}

void tst_RegisterForms::registerWindowFailures()
{
    QString error;
    QVERIFY2(StartTarget(error), qPrintable(error));
    FrmSvd window;
    const quint32 outside = 0x00000010; // no RAM there

    // One failed read: the others are still read, the result is false.
    QMap<unsigned int, unsigned int> values;
    // Gives both cells known values, so the failed write further down can be told from one that
    // landed.
    QVERIFY(window.WriteRegs({m_scratch + 16, m_scratch + 20}, {1u, 2u}));
    QTest::ignoreMessage(QtWarningMsg, "ReadRegs failed");
    QVERIFY(!window.ReadRegs({m_scratch + 16, outside, m_scratch + 20}, values));
    QCOMPARE(values, (QMap<unsigned int, unsigned int>{{m_scratch + 16, 1u}, {m_scratch + 20, 2u}}));

    // The second of three writes fails: only the first lands.
    QVERIFY(!window.WriteRegs({m_scratch + 16, outside, m_scratch + 20}, {0x10u, 0x20u, 0x30u}));
    // Writing stops at the first failure: the first cell has its new value 0x10, and the third
    // keeps the 2 from before instead of 0x30. Reading differs, as it goes on past a failed
    // address.
    QCOMPARE(Le32(Ram(m_scratch + 16, 4)), 0x10u);
    QCOMPARE(Le32(Ram(m_scratch + 20, 4)), 2u);

    // Lists of unequal length touch nothing.
    QTest::ignoreMessage(QtWarningMsg, "WriteRegs error, size not matched");
    QVERIFY(!window.WriteRegs({m_scratch + 16, m_scratch + 20}, {0x99u}));
    QCOMPARE(Le32(Ram(m_scratch + 16, 4)), 0x10u);

    // A link that cannot be opened.
    g_globalParams.remotePort = QString::number(DeadPort());
    // An open link would simply be used again. Closing it forces the next call to open one with
    // the dead port.
    LinkManager::instance()->CloseAll();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("链路打开失败")));
    QVERIFY(!window.ReadRegs({m_scratch}, values));
    // Each ignoreMessage covers one message, so the write needs its own.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("链路打开失败")));
    QVERIFY(!window.WriteRegs({m_scratch}, {1u}));
    // Puts the real port back into the global settings for the tests that follow.
    QVERIFY2(StartTarget(error), qPrintable(error));
}

void tst_RegisterForms::registerWindowThroughTheBrowser()
{
    QString error;
    QVERIFY2(StartTarget(error), qPrintable(error));
    FrmSvd window;
    window.resize(1200, 700);
    // The vx200 files exist only after StartTarget has written them, so the window can load the
    // chip only from here on.
    QVERIFY(window.LoadSvdModel(CHIP_VX200));
    QCOMPARE(window.GetDeviceName(), QStringLiteral("VX200"));
    QVERIFY(window.WriteRegs({m_scratch + 4}, {0x0000BEEFu}));

    // The browser's read of the ticked registers goes through the hook.
    QVERIFY(QMetaObject::invokeMethod(&window, "on_checkAll_clicked"));
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("lvRead"));
    QVERIFY(tree);
    // The wildcard with the recursive flag finds the rows of all levels, not just the top ones.
    // The text is matched in the register column, while the tick box sits in the peripheral
    // column.
    const auto all = tree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive, svdform::ColRegister);
    for (QTreeWidgetItem *item : all)
        item->setCheckState(svdform::ColPeriph, Qt::Checked);
    QVERIFY(QMetaObject::invokeMethod(&window, "on_btnRead_clicked"));
    const auto rows = tree->findItems(QStringLiteral("DATA"), Qt::MatchExactly | Qt::MatchRecursive, svdform::ColRegister);
    QCOMPARE(rows.size(), 1);
    QTRY_VERIFY(rows.first()->text(svdform::ColHex).contains(QStringLiteral("BEEF"), Qt::CaseInsensitive));
}

void tst_RegisterForms::registerVariablesReadAndWritten()
{
    QString error;
    QVERIFY2(StartTarget(error), qPrintable(error));
    LinkManager *link = LinkManager::instance();
    QVERIFY(link->Open());
    // The bytes make CTRL 0x00000031: EN is 1, MODE is 3 and SPEED is 0. The checks below build on
    // this value.
    QVERIFY(link->WriteMem(m_scratch, 4, QByteArray::fromHex("31000000")));

    m_form->SetChip(QStringLiteral("VX200"));
    // SPEED ends at bit 15, which makes its container two bytes, u16, at the register's own
    // address. The expected text has capital hex digits but a small x; toUpper changes both, so
    // the prefix is put back.
    QCOMPARE(RowTexts(m_form->Tree(), QStringLiteral("PORT.CTRL.SPEED")).mid(VAR_COL_ADDR, 3),
             (QStringList{QStringLiteral("0x%1").arg(m_scratch, 8, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x")),
                          "2", "u16"}));
    VarHandle *engine = VarHandle::instance();
    // The engine knows the PORT variables only after a reload that follows SetChip; without it
    // FindVar would not find them.
    engine->ReloadVars();
    QVERIFY(engine->FindVar(QStringLiteral("PORT.CTRL.SPEED")));

    // A field write merges its bits into the register in the target's RAM.
    QVERIFY(engine->WriteVar(QStringLiteral("PORT.CTRL.SPEED"), QStringLiteral("200")));
    // 200 is 0xC8, and shifted to bit 8 it is 0xC800. The low byte 0x31 with EN and MODE is kept,
    // which gives 0xC831.
    QCOMPARE(Le32(Ram(m_scratch, 4)), 0x0000C831u);
    QVERIFY(engine->WriteVar(QStringLiteral("PORT.DATA"), QStringLiteral("305419896")));
    // 305419896 is 0x12345678 in decimal. DATA has no fields, so the whole register is replaced.
    QCOMPARE(Le32(Ram(m_scratch + 4, 4)), 0x12345678u);

    // Reads of the register and of its field records.
    QByteArray raw;
    QVERIFY(link->ReadVarRaw(engine->FindVar(QStringLiteral("PORT.CTRL")), raw));
    QCOMPARE(Le32(raw), 0x0000C831u);
    VarDef *mode = engine->FindVar(QStringLiteral("PORT.CTRL.MODE"));
    QVERIFY(mode->SetShowTypeByCType(mode->originType));
    QVERIFY(link->ReadVarRaw(mode, raw));
    // Bits 7 to 4 of 0xC831 are 3, which the description names Push. The raw bytes hold the
    // container, so the formatting has to pick out the field's bits.
    QCOMPARE(mode->FormatRaw(raw), QStringLiteral("3:Push"));
}

QTEST_MAIN(tst_RegisterForms)
#include "tst_registerforms.moc"
