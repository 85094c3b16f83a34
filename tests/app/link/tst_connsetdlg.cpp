// The connection dialog, offscreen: its lists, how it shows g_globalParams, and what OK and
// Cancel store.
#include "connsetdlg.h"
#include "dialogtesting.h"
#include "globalparams.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// The first text of an entry is the name that gets stored, the second is shown after it, as in
// "ttyUSB1 - USB Serial". Tests rely on the order: ttyS0 is index 0, ttyUSB1 index 1.
QList<QextPortInfo> TwoPorts()
{
    return {{QStringLiteral("ttyS0"), QStringLiteral("Board UART"), QStringLiteral("/dev/ttyS0")},
            {QStringLiteral("ttyUSB1"), QStringLiteral("USB Serial"), QStringLiteral("/dev/ttyUSB1")}};
}

// Leaves the port list empty, so that what it shows can come only from the configured port.
QList<QextPortInfo> NoPorts()
{
    return {};
}

// Compares field by field. A parameter not listed here can change without a test noticing, so a
// new one has to be added.
bool SameParams(const GlobalParams &a, const GlobalParams &b)
{
    return a.linkType == b.linkType && a.jClock == b.jClock && a.uClock == b.uClock && a.commPort == b.commPort
           && a.commBaud == b.commBaud && a.bleName == b.bleName && a.localIP == b.localIP
           && a.localPort == b.localPort && a.remoteIP == b.remoteIP && a.remotePort == b.remotePort
           && a.rttAddr == b.rttAddr && a.rttFreq == b.rttFreq;
}

} // namespace

// The tests share one pattern: set g_globalParams, open the dialog, work its widgets by object
// name, click a button and look at g_globalParams again. The global object is the dialog's input
// and its output, so init() puts it back to defaults before each test.
class tst_ConnsetDlg : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void formAndLists();
    void defaultsShowAndStore();
    void linkTypeChoosesPage_data();
    void linkTypeChoosesPage();
    void clockNotInList_data();
    void clockNotInList();
    void serialPortChoice_data();
    void serialPortChoice();
    void numbersOfChosenLink_data();
    void numbersOfChosenLink();
    void bleNameFromDeviceList();
    void cancelOrCloseKeepsEverything_data();
    void cancelOrCloseKeepsEverything();

private:
    std::unique_ptr<ConnsetDlg> Open(const ConnsetDlg::PortLister &ports = &TwoPorts);
    // Searches all descendants of m_dlg, which must be set already. A wrong name ends the program
    // with that name in the message instead of a null pointer crash.
    template<typename T>
    T *Child(const char *name) const
    {
        T *child = m_dlg->findChild<T *>(QLatin1String(name));
        if (!child)
            qFatal("no child %s", name);
        return child;
    }

    std::unique_ptr<ConnsetDlg> m_dlg;
};

// The settings are read here, so a test has to fill g_globalParams before the call; later changes
// to it would not reach the widgets. The caller keeps the dialog in m_dlg, where Child() looks for
// it.
std::unique_ptr<ConnsetDlg> tst_ConnsetDlg::Open(const ConnsetDlg::PortLister &ports)
{
    auto dlg = std::make_unique<ConnsetDlg>(nullptr, ports);
    dlg->LoadSettings();
    return dlg;
}

void tst_ConnsetDlg::init()
{
    g_globalParams = GlobalParams();
    m_dlg.reset();
}

void tst_ConnsetDlg::formAndLists()
{
    m_dlg = Open();
    QCOMPARE(m_dlg->windowTitle(), QStringLiteral("连接设置"));
    // The button cannot be clicked, yet a stored link type 3 still checks it, as
    // linkTypeChoosesPage() shows.
    QVERIFY(!Child<QRadioButton>("radioBLE")->isEnabled());
    for (const char *name : {"radioJLink", "radioULink", "radioSerial", "radioTcpS", "radioTcpC"})
        QVERIFY(Child<QRadioButton>(name)->isEnabled());
    // With no tabs to click, the radio buttons decide the page. isHidden() works on a dialog never
    // shown, whereas isVisible() would be false for every child of it.
    QVERIFY(Child<QTabWidget>("tabWidget")->tabBar()->isHidden());

    const QStringList jTexts{"25MHz", "20MHz", "10MHz", "5MHz", "3MHz", "2MHz", "1MHz",
                             "500kHz", "200kHz", "100kHz", "50kHz", "20kHz", "10kHz", "5kHz"};
    const QList<int> jHz{25000000, 20000000, 10000000, 5000000, 3000000, 2000000, 1000000,
                         500000, 200000, 100000, 50000, 20000, 10000, 5000};
    const QStringList uTexts{"1MHz", "500kHz", "200kHz", "100kHz", "50kHz", "20kHz", "10kHz", "5kHz"};
    const QList<int> uHz{1000000, 500000, 200000, 100000, 50000, 20000, 10000, 5000};
    // Checks the text and the number in Hz behind it, entry by entry, since the number is what
    // gets stored. A failed comparison leaves only the lambda; the test is marked failed but runs
    // on.
    const auto compareList = [](QComboBox *combo, const QStringList &texts, const QList<int> &data) {
        QCOMPARE(combo->count(), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(combo->itemText(i), texts.at(i));
            QCOMPARE(combo->itemData(i).toInt(), data.at(i));
        }
    };
    compareList(Child<QComboBox>("comboClockJ"), jTexts, jHz);
    compareList(Child<QComboBox>("comboClockU"), uTexts, uHz);

    auto *bauds = Child<QComboBox>("comboCommBaud");
    // Editable, so rates outside the list can be typed, such as the 250000 in
    // numbersOfChosenLink_data().
    QVERIFY(bauds->isEditable());
    QStringList baudTexts;
    for (int i = 0; i < bauds->count(); ++i)
        baudTexts << bauds->itemText(i);
    QCOMPARE(baudTexts, QStringList({"9600", "19200", "38400", "43000", "56000", "57600", "115200"}));

    auto *ports = Child<QComboBox>("comboCommName");
    QCOMPARE(ports->count(), 2);
    QCOMPARE(ports->itemText(1), QStringLiteral("ttyUSB1 - USB Serial"));
    // The item data holds the bare port name, without the description that the text adds.
    QCOMPARE(ports->itemData(1).toString(), QStringLiteral("ttyUSB1"));

    auto *tree = Child<QTreeWidget>("treeBLE");
    QCOMPARE(tree->headerItem()->text(0), QStringLiteral("附近的蓝牙设备"));
    QCOMPARE(tree->topLevelItemCount(), 0);
    QVERIFY(Child<QLabel>("labelTipBLE")->text().contains(QLatin1Char('\n')));
}

void tst_ConnsetDlg::defaultsShowAndStore()
{
    m_dlg = Open();
    QVERIFY(Child<QRadioButton>("radioJLink")->isChecked());
    QCOMPARE(Child<QTabWidget>("tabWidget")->currentIndex(), 0);
    QCOMPARE(Child<QComboBox>("comboClockJ")->currentText(), QStringLiteral("5MHz"));
    QCOMPARE(Child<QComboBox>("comboClockU")->currentText(), QStringLiteral("1MHz"));
    QCOMPARE(Child<QComboBox>("comboCommName")->currentIndex(), 0);
    QCOMPARE(Child<QComboBox>("comboCommBaud")->currentText(), QStringLiteral("9600"));
    QVERIFY(Child<QLineEdit>("editLocalPort")->text().isEmpty());

    // An empty result means that OK was accepted without a message.
    QCOMPARE(ClickAndTakeMessage(Child<QPushButton>("btnOK")), QString());
    QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
    // Pressing OK on untouched defaults may change only the port: none was configured, so the list
    // stood on its first entry.
    GlobalParams expected;
    expected.commPort = QStringLiteral("ttyS0"); // the port shown is the port stored
    QVERIFY(SameParams(g_globalParams, expected));
}

void tst_ConnsetDlg::linkTypeChoosesPage_data()
{
    QTest::addColumn<int>("linkType");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("stored");

    QTest::newRow("J-Link") << 0 << "radioJLink" << 0 << 0;
    QTest::newRow("ULINK") << 1 << "radioULink" << 1 << 1;
    QTest::newRow("serial") << 2 << "radioSerial" << 2 << 2;
    // The user cannot pick this link, but one already configured is shown and stored back
    // unchanged.
    QTest::newRow("BLE from a project file") << 3 << "radioBLE" << 3 << 3;
    QTest::newRow("TCP server") << 4 << "radioTcpS" << 4 << 4;
    QTest::newRow("TCP client") << 5 << "radioTcpC" << 5 << 5;
    // An unknown type checks no button and falls back to page 0; OK then stores -1, not the 9 it
    // was given.
    QTest::newRow("no such link") << 9 << QString() << 0 << -1;
}

void tst_ConnsetDlg::linkTypeChoosesPage()
{
    QFETCH(int, linkType);
    QFETCH(QString, button);
    QFETCH(int, page);
    QFETCH(int, stored);
    g_globalParams.linkType = linkType;
    // Both ports are empty by default, and OK refuses an empty port for the chosen TCP link, so
    // the two TCP rows need valid ones.
    g_globalParams.localPort = QStringLiteral("5000");
    g_globalParams.remotePort = QStringLiteral("5001");

    m_dlg = Open();
    const QList<QRadioButton *> radios = m_dlg->findChildren<QRadioButton *>();
    // Goes through all the buttons, so a second checked one would fail too. In the row without a
    // button name, each must be unchecked.
    for (QRadioButton *radio : radios)
        QCOMPARE(radio->isChecked(), radio->objectName() == button);
    QCOMPARE(Child<QTabWidget>("tabWidget")->currentIndex(), page);

    QCOMPARE(ClickAndTakeMessage(Child<QPushButton>("btnOK")), QString());
    QCOMPARE(g_globalParams.linkType, stored);

    // Picking another link shows its page.
    Child<QRadioButton>("radioSerial")->click();
    // The dialog has been accepted by now, but its widgets still exist and react.
    QCOMPARE(Child<QTabWidget>("tabWidget")->currentIndex(), 2);
}

void tst_ConnsetDlg::clockNotInList_data()
{
    QTest::addColumn<int>("linkType");
    QTest::addColumn<bool>("refused");

    // Only the clock of the chosen link can block OK; with the serial link chosen, neither clock
    // matters.
    QTest::newRow("J-Link chosen: refused") << 0 << true;
    QTest::newRow("other link: clock kept") << 2 << false;
}

void tst_ConnsetDlg::clockNotInList()
{
    QFETCH(int, linkType);
    QFETCH(bool, refused);
    g_globalParams.linkType = linkType;
    // 4 MHz falls between the entries 5MHz and 3MHz, and 123 Hz lies below the lowest, 5kHz, so
    // neither clock has an entry to select.
    g_globalParams.jClock = 4000000;
    g_globalParams.uClock = 123;

    m_dlg = Open();
    // A combo box without a selection has no current data, which converts to 0. Storing that would
    // wipe out the configured clock, hence the checks after OK.
    QCOMPARE(Child<QComboBox>("comboClockJ")->currentIndex(), -1);
    QCOMPARE(Child<QComboBox>("comboClockU")->currentIndex(), -1);

    const QString message = ClickAndTakeMessage(Child<QPushButton>("btnOK"));
    QCOMPARE(message.isEmpty(), !refused);
    // Never 0 Hz.
    QCOMPARE(g_globalParams.jClock, 4000000u);
    QCOMPARE(g_globalParams.uClock, 123u);
    if (!refused)
        return;
    // Rejected is also the result a new dialog starts with, so this says that OK did not accept
    // it.
    QCOMPARE(m_dlg->result(), int(QDialog::Rejected));
    // Index 2 is 10MHz. The refused dialog stays usable, and the unlisted ULINK clock does not
    // stop the second OK, since J-Link is chosen.
    Child<QComboBox>("comboClockJ")->setCurrentIndex(2);
    QCOMPARE(ClickAndTakeMessage(Child<QPushButton>("btnOK")), QString());
    QCOMPARE(g_globalParams.jClock, 10000000u);
}

void tst_ConnsetDlg::serialPortChoice_data()
{
    QTest::addColumn<bool>("withPorts");
    QTest::addColumn<QString>("commPort");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("stored");

    QTest::newRow("known port") << true << "ttyUSB1" << 1 << "ttyUSB1";
    // A configured port the list does not hold is kept as an entry of its own, after the
    // listed ones, and OK stores it unchanged.
    QTest::newRow("port not found") << true << "/dev/pts/7" << 2 << "/dev/pts/7";
    // With nothing found, the configured port is the only entry and so has index 0.
    QTest::newRow("no ports at all") << false << "COM9" << 0 << "COM9";
    // Here OK changes the setting: the first listed port is shown, and what is shown is stored.
    QTest::newRow("no port configured") << true << "" << 0 << "ttyS0";
    // Nothing to select gives index -1, and OK still goes through with an empty port, even for the
    // serial link.
    QTest::newRow("none configured, none found") << false << "" << -1 << "";
}

void tst_ConnsetDlg::serialPortChoice()
{
    QFETCH(bool, withPorts);
    QFETCH(QString, commPort);
    QFETCH(int, shown);
    QFETCH(QString, stored);
    g_globalParams.linkType = 2;
    g_globalParams.commPort = commPort;

    m_dlg = Open(withPorts ? ConnsetDlg::PortLister(&TwoPorts) : ConnsetDlg::PortLister(&NoPorts));
    auto *ports = Child<QComboBox>("comboCommName");
    QCOMPARE(ports->currentIndex(), shown);
    // The text of a listed port goes on with its description, so only its beginning is compared.
    if (shown >= 0)
        QVERIFY2(ports->currentText().startsWith(stored), qPrintable(ports->currentText()));
    QCOMPARE(ClickAndTakeMessage(Child<QPushButton>("btnOK")), QString());
    QCOMPARE(g_globalParams.commPort, stored);
}

void tst_ConnsetDlg::numbersOfChosenLink_data()
{
    QTest::addColumn<int>("linkType");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored"); // empty: refused

    QTest::newRow("baud from the list") << 2 << "comboCommBaud" << "115200" << "115200";
    QTest::newRow("baud typed") << 2 << "comboCommBaud" << "250000" << "250000";
    // Blanks around the number are dropped before it is stored.
    QTest::newRow("baud with blanks") << 2 << "comboCommBaud" << " 57600 " << "57600";
    QTest::newRow("baud no number") << 2 << "comboCommBaud" << "fast" << "";
    QTest::newRow("baud with unit") << 2 << "comboCommBaud" << "9600bps" << "";
    QTest::newRow("baud 0") << 2 << "comboCommBaud" << "0" << "";
    QTest::newRow("baud negative") << 2 << "comboCommBaud" << "-9600" << "";
    // Would be 100000 if read as a floating-point number; only plain digits count.
    QTest::newRow("baud exponent") << 2 << "comboCommBaud" << "1e5" << "";
    QTest::newRow("baud empty") << 2 << "comboCommBaud" << "" << "";
    // This is 2^32, which cut down to 32 bits would become 0.
    QTest::newRow("baud beyond int") << 2 << "comboCommBaud" << "4294967296" << "";
    QTest::newRow("server port") << 4 << "editLocalPort" << "5020" << "5020";
    QTest::newRow("server port empty") << 4 << "editLocalPort" << "" << "";
    QTest::newRow("server port 0") << 4 << "editLocalPort" << "0" << "";
    // One above the highest port; cut down to 16 bits it would become 0.
    QTest::newRow("server port 65536") << 4 << "editLocalPort" << "65536" << "";
    QTest::newRow("client port 65535") << 5 << "editRemotePort" << "65535" << "65535";
    // 0x50 is 80 and "+80" is 80 too, both valid as port numbers, but neither is written in digits
    // alone, so both are refused.
    QTest::newRow("client port hex") << 5 << "editRemotePort" << "0x50" << "";
    QTest::newRow("client port signed") << 5 << "editRemotePort" << "+80" << "";
    // Numbers of a link not chosen are kept as typed; they are checked once it is chosen.
    QTest::newRow("other link's port") << 0 << "editRemotePort" << "later" << "later";
}

void tst_ConnsetDlg::numbersOfChosenLink()
{
    QFETCH(int, linkType);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    g_globalParams.linkType = linkType;
    // Valid ports to start with, so that a refusal can come only from the text the row enters.
    g_globalParams.localPort = QStringLiteral("4000");
    g_globalParams.remotePort = QStringLiteral("4001");
    // The copy has an empty commPort while the dialog shows ttyS0. A refused OK that stored even
    // the port name would therefore differ from it.
    const GlobalParams before = g_globalParams;

    m_dlg = Open();
    QWidget *widget = Child<QWidget>(qPrintable(field));
    // The baud field is a combo box, the port fields are line edits. Because the combo box is
    // editable, setCurrentText() also takes texts that are not in its list.
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        combo->setCurrentText(text);
    else
        static_cast<QLineEdit *>(widget)->setText(text);

    const QString message = ClickAndTakeMessage(Child<QPushButton>("btnOK"));
    // An empty expected value marks a refusal, so no row can expect an empty text to be stored.
    if (stored.isEmpty()) {
        QVERIFY(!message.isEmpty());
        QCOMPARE(m_dlg->result(), int(QDialog::Rejected));
        QVERIFY2(SameParams(g_globalParams, before), "a refused OK stores nothing");
        return;
    }
    QCOMPARE(message, QString());
    QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
    const QString actual = field == QLatin1String("comboCommBaud") ? g_globalParams.commBaud
                           : field == QLatin1String("editLocalPort") ? g_globalParams.localPort
                                                                     : g_globalParams.remotePort;
    QCOMPARE(actual, stored);
}

void tst_ConnsetDlg::bleNameFromDeviceList()
{
    g_globalParams.linkType = 3;
    g_globalParams.bleName = QStringLiteral("Sensor-7");
    m_dlg = Open();
    QCOMPARE(ClickAndTakeMessage(Child<QPushButton>("btnOK")), QString());
    // With no device selected in the tree, the configured name stays.
    QCOMPARE(g_globalParams.bleName, QStringLiteral("Sensor-7"));

    m_dlg = Open();
    auto *tree = Child<QTreeWidget>("treeBLE");
    // The test adds the device itself, since the list starts out empty; the tree takes ownership
    // of the item.
    tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Motor-2")}));
    tree->setCurrentItem(tree->topLevelItem(0));
    QCOMPARE(ClickAndTakeMessage(Child<QPushButton>("btnOK")), QString());
    QCOMPARE(g_globalParams.bleName, QStringLiteral("Motor-2"));
}

void tst_ConnsetDlg::cancelOrCloseKeepsEverything_data()
{
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("Cancel") << false;
    QTest::newRow("closing the window") << true;
}

void tst_ConnsetDlg::cancelOrCloseKeepsEverything()
{
    QFETCH(bool, closeWindow);
    g_globalParams.linkType = 4;
    g_globalParams.localPort = QStringLiteral("7000");
    const GlobalParams before = g_globalParams;

    m_dlg = Open();
    // Shown for real, so that the visibility check at the end means something: a dialog never
    // shown would pass it as well.
    m_dlg->show();
    // The changes touch the link type and three pages, and each value is one OK would accept.
    // Anything stored early, on the change itself, would show up in the comparison.
    Child<QRadioButton>("radioTcpC")->click();
    Child<QLineEdit>("editRemotePort")->setText(QStringLiteral("7100"));
    Child<QComboBox>("comboClockJ")->setCurrentIndex(0);
    Child<QComboBox>("comboCommBaud")->setCurrentText(QStringLiteral("115200"));
    if (closeWindow)
        QVERIFY(m_dlg->close());
    else
        Child<QPushButton>("btnCancel")->click();
    // The result alone proves little, as a new dialog already holds Rejected; together with the
    // hidden window it shows that the dialog ended without accepting.
    QCOMPARE(m_dlg->result(), int(QDialog::Rejected));
    QVERIFY(!m_dlg->isVisible());
    QVERIFY(SameParams(g_globalParams, before));
}

// Widgets need a full QApplication, unlike the link tests, which run without a GUI.
QTEST_MAIN(tst_ConnsetDlg)
#include "tst_connsetdlg.moc"
