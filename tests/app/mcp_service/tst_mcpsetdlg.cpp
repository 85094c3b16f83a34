/*
 * Drives the MCP settings dialog as a user would see it: widgets are found by object name, values
 * go in through the setters, and label texts and getters are compared with literal strings and
 * numbers. The tests build fresh dialogs, so no state passes from one to the next. Closing is
 * covered for both buttons and for the window itself, and the last test sends a dialog through
 * Prompter() with a scripted answer in place of a person.
 */
#include "fakeprompter.h"
#include "mcpsetdlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

class TestMcpSetDlg : public QObject
{
    Q_OBJECT

private slots:
    void initialState();
    void setStatus_data();
    void setStatus();
    void authStatus();
    void keyFileIsShownNotTheKey();
    void buttonsAndClose();
    void runThroughThePrompter();

private:
    // The lookup matches type and object name together. qFatal ends the whole run and names the
    // widget, so callers use the pointer without a null check; renaming a widget in the dialog
    // shows up here.
    template <typename T>
    static T *Child(QDialog &dialog, const char *name)
    {
        T *child = dialog.findChild<T *>(QLatin1String(name));
        if (!child)
            qFatal("missing widget %s", name);
        return child;
    }
};

void TestMcpSetDlg::initialState()
{
    MCPSetDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("MCP设置"));
    QCOMPARE(Child<QGroupBox>(dialog, "groupBox")->title(), QStringLiteral("MCP服务配置"));
    QCOMPARE(Child<QLabel>(dialog, "labelEnable")->text(), QStringLiteral("MCP使能"));
    QCOMPARE(Child<QCheckBox>(dialog, "chkEnable")->text(), QStringLiteral("启用MCP服务"));
    QCOMPARE(Child<QLabel>(dialog, "labelPort")->text(), QStringLiteral("监听端口"));
    QCOMPARE(Child<QLabel>(dialog, "labelStatus")->text(), QStringLiteral("当前状态"));
    QCOMPARE(Child<QPushButton>(dialog, "btnOK")->text(), QStringLiteral("确定"));
    QCOMPARE(Child<QPushButton>(dialog, "btnCancel")->text(), QStringLiteral("取消"));
    QVERIFY(!Child<QPushButton>(dialog, "btnOK")->icon().isNull());
    QVERIFY(!Child<QPushButton>(dialog, "btnCancel")->icon().isNull());

    QSpinBox *port = Child<QSpinBox>(dialog, "spinPort");
    QCOMPARE(port->minimum(), 1024);
    QCOMPARE(port->maximum(), 65535);
    QVERIFY(!dialog.GetEnable());
    QCOMPARE(dialog.GetPort(), 9124);
    QLabel *status = Child<QLabel>(dialog, "lblStatus");
    QCOMPARE(status->text(), QStringLiteral("未启动"));
    // A dialog that has not been given a status has the same text as a stopped service but no
    // colour; SetStatus with running false turns it red.
    QVERIFY(status->styleSheet().isEmpty());
    QCOMPARE(Child<QLabel>(dialog, "lblAuth")->text(), QStringLiteral("未开启"));
    QCOMPARE(Child<QLabel>(dialog, "labelKeyFile")->text(), QStringLiteral("API密钥位置"));
    QVERIFY(Child<QLabel>(dialog, "lblKeyFile")->text().isEmpty());
}

// port and shownPort differ where the spin box's range of 1024 to 65535 clamps the value: 80 is
// shown as 1024 and 70000 as 65535. The last row shows that text and colour follow running, not
// enabled.
void TestMcpSetDlg::setStatus_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("shownPort");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("style");

    QTest::newRow("running, port below range") << true << 80 << true << 1024 << "已启动" << "color: green;";
    QTest::newRow("stopped, port above range") << false << 70000 << false << 65535 << "未启动" << "color: red;";
    QTest::newRow("enabled but not running") << true << 9200 << false << 9200 << "未启动" << "color: red;";
}

void TestMcpSetDlg::setStatus()
{
    QFETCH(bool, enabled);
    QFETCH(int, port);
    QFETCH(bool, running);
    QFETCH(int, shownPort);
    QFETCH(QString, text);
    QFETCH(QString, style);

    MCPSetDlg dialog;
    dialog.SetStatus(enabled, port, running);
    QCOMPARE(dialog.GetEnable(), enabled);
    QCOMPARE(dialog.GetPort(), shownPort);
    QCOMPARE(Child<QLabel>(dialog, "lblStatus")->text(), text);
    QCOMPARE(Child<QLabel>(dialog, "lblStatus")->styleSheet(), style);

    // What the user changes is what the dialog returns.
    Child<QCheckBox>(dialog, "chkEnable")->setChecked(!enabled);
    Child<QSpinBox>(dialog, "spinPort")->setValue(12000);
    QCOMPARE(dialog.GetEnable(), !enabled);
    QCOMPARE(dialog.GetPort(), 12000);
}

void TestMcpSetDlg::authStatus()
{
    MCPSetDlg dialog;
    dialog.SetAuthStatus(true);
    QCOMPARE(Child<QLabel>(dialog, "lblAuth")->text(), QStringLiteral("已开启"));
    // The false text equals the initial one, so it is checked after true, where the setter has to
    // write it back.
    dialog.SetAuthStatus(false);
    QCOMPARE(Child<QLabel>(dialog, "lblAuth")->text(), QStringLiteral("未开启"));
}

void TestMcpSetDlg::keyFileIsShownNotTheKey()
{
    MCPSetDlg dialog;
    dialog.SetKeyFile(QStringLiteral("/home/u/.local/share/orvane/ini/orvane.ini"));
    QLabel *label = Child<QLabel>(dialog, "lblKeyFile");
    QCOMPARE(label->text(), QStringLiteral("/home/u/.local/share/orvane/ini/orvane.ini 中的 [MCP] APIKEY"));
    // The flag lets the user select the path with the mouse to copy it.
    QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
}

void TestMcpSetDlg::buttonsAndClose()
{
    {
        MCPSetDlg dialog;
        dialog.show();
        QTest::mouseClick(Child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
    }
    {
        MCPSetDlg dialog;
        dialog.show();
        QTest::mouseClick(Child<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    {
        MCPSetDlg dialog;
        // A new QDialog's result is already Rejected (0), so it is set to Accepted first;
        // otherwise the last check would pass even if close() left the result alone.
        dialog.setResult(QDialog::Accepted);
        dialog.show();
        QVERIFY(dialog.close());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
}

void TestMcpSetDlg::runThroughThePrompter()
{
    FakePrompter prompter;
    prompter.AnswerDialog([](QDialog *shown) {
        auto *dialog = qobject_cast<MCPSetDlg *>(shown);
        // A dialog of another class is answered with Rejected, which fails the comparison of
        // Exec's result below.
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->findChild<QSpinBox *>(QStringLiteral("spinPort"))->setValue(9500);
        dialog->findChild<QCheckBox *>(QStringLiteral("chkEnable"))->setChecked(true);
        return int(QDialog::Accepted);
    });
    MCPSetDlg dialog;
    // The starting values differ from the scripted ones, so the final checks hold only if the
    // edits reached this dialog.
    dialog.SetStatus(false, 9124, false);
    QCOMPARE(Prompter().Exec(&dialog), int(QDialog::Accepted));
    QVERIFY(dialog.GetEnable());
    QCOMPARE(dialog.GetPort(), 9500);
}

QTEST_MAIN(TestMcpSetDlg)
#include "tst_mcpsetdlg.moc"
