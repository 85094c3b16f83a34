// The target-library dialog, offscreen: what OK and Cancel do with rttFreq.
#include "dialogtesting.h"
#include "globalparams.h"
#include "libsetdlg.h"

#include <QLineEdit>
#include <QTest>

// Drives the dialog by looking up its child widgets by object name, setting text and clicking
// buttons, then checks the dialog result and rttFreq in the shared g_globalParams. The tests with
// a _data partner run once per row of its table. Since the dialog works on that global, init() has
// to restore it before every run.
class tst_LibsetDlg : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void showsFrequency();
    void okStoresValidFrequency_data();
    void okStoresValidFrequency();
    void okRefusesWhatIsNoFrequency_data();
    void okRefusesWhatIsNoFrequency();
    void cancelOrCloseKeepsFrequency_data();
    void cancelOrCloseKeepsFrequency();
};

void tst_LibsetDlg::init()
{
    // QTest calls init() before each data row too, so a value stored by one row can't leak into
    // the next.
    g_globalParams = GlobalParams();
}

void tst_LibsetDlg::showsFrequency()
{
    // Set before construction, and the dialog is never shown, so the constructor itself has to
    // fill the field.
    g_globalParams.rttFreq = 1000;
    LibsetDlg dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("下位机设置"));
    QCOMPARE(dlg.findChild<QLineEdit *>(QStringLiteral("editFreq"))->text(), QStringLiteral("1000"));
}

void tst_LibsetDlg::okStoresValidFrequency_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<unsigned int>("stored");
    QTest::newRow("plain") << "8000" << 8000u;
    QTest::newRow("blanks around") << " 1 " << 1u;
    // This is 2^32 - 1, the top of a 32-bit unsigned int; the refusal table takes the next number
    // up.
    QTest::newRow("largest") << "4294967295" << 4294967295u;
}

void tst_LibsetDlg::okStoresValidFrequency()
{
    QFETCH(QString, text);
    QFETCH(unsigned int, stored);
    LibsetDlg dlg;
    dlg.findChild<QLineEdit *>(QStringLiteral("editFreq"))->setText(text);
    QCOMPARE(ClickAndTakeMessage(dlg.findChild<QPushButton *>(QStringLiteral("btnOK"))), QString());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(g_globalParams.rttFreq, stored);
}

void tst_LibsetDlg::okRefusesWhatIsNoFrequency_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-16000";
    // A parser stopping at the first non-digit would get 16000, equal to the default, so only the
    // message and result checks can expose it.
    QTest::newRow("with a unit") << "16000Hz";
    QTest::newRow("exponent") << "1.6e4";
    QTest::newRow("too large") << "4294967296";
}

void tst_LibsetDlg::okRefusesWhatIsNoFrequency()
{
    QFETCH(QString, text);
    LibsetDlg dlg;
    dlg.findChild<QLineEdit *>(QStringLiteral("editFreq"))->setText(text);
    const QString message = ClickAndTakeMessage(dlg.findChild<QPushButton *>(QStringLiteral("btnOK")));
    QVERIFY(!message.isEmpty());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    // Still the default that init() restored.
    QCOMPARE(g_globalParams.rttFreq, 16000u);
}

void tst_LibsetDlg::cancelOrCloseKeepsFrequency_data()
{
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("Cancel") << false;
    QTest::newRow("closing the window") << true;
}

void tst_LibsetDlg::cancelOrCloseKeepsFrequency()
{
    QFETCH(bool, closeWindow);
    LibsetDlg dlg;
    // QDialog turns closing into a rejection only while it is visible.
    dlg.show();
    // A valid frequency other than the default, so storing it by mistake would show.
    dlg.findChild<QLineEdit *>(QStringLiteral("editFreq"))->setText(QStringLiteral("500"));
    if (closeWindow)
        QVERIFY(dlg.close());
    else
        dlg.findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(g_globalParams.rttFreq, 16000u);
}

QTEST_MAIN(tst_LibsetDlg)
#include "tst_libsetdlg.moc"
