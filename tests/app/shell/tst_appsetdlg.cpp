// The application settings dialog: its fields and limits, the order of its checks, what it
// stores on OK and keeps on Cancel, and the font choice that takes effect at once.
#include "appsetdlg.h"
#include "apppaths.h"
#include "fakeprompter.h"
#include "findchild.h"
#include "globalparams.h"
#include "pubactions.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

namespace {

// The argument order is the one that Params() returns and the "stored" column uses: sample, ui,
// rtt, points, check. Keep the three in step, or a row compares the wrong parameters.
void SetParams(int sample, int ui, unsigned rtt, int points, bool check)
{
    g_globalParams.sampleInterval = sample;
    g_globalParams.uiInterval = ui;
    g_globalParams.rttInterval = rtt;
    g_globalParams.maxPoint = points;
    g_globalParams.checkAxf = check;
}

// Flattens the parameters into one list, so that a single comparison also catches a field that
// changed when it should not. The unsigned interval is cast because a braced QList<int> accepts no
// narrowing conversion.
QList<int> Params()
{
    return {g_globalParams.sampleInterval, g_globalParams.uiInterval, int(g_globalParams.rttInterval),
            g_globalParams.maxPoint, g_globalParams.checkAxf ? 1 : 0};
}

} // namespace

class TestAppsetDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void showsTheParameters();
    void okChecksAndStores_data();
    void okChecksAndStores();
    void cancelStoresNothing();
    void fontTakesEffectAtOnce();
    void fontDialogOpensOnTheFontInUse();

private:
    QTemporaryDir m_dir;
};

void TestAppsetDlg::initTestCase()
{
    // Test mode and an ini file in the temporary folder keep the font that a test saves out of the
    // user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    SetIniFile(m_dir.filePath(QStringLiteral("orvane.ini")));
}

void TestAppsetDlg::init()
{
    // Runs before each test and each data row. The "unchanged" list of okChecksAndStores and the
    // list in cancelStoresNothing repeat these values, so change them together.
    SetParams(1, 20, 5, 20, true);
}

void TestAppsetDlg::showsTheParameters()
{
    // Every value differs from the one init() sets and from the others here, so a field that shows
    // a default or a neighbour's parameter fails.
    SetParams(7, 33, 12, 40, false);
    AppsetDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("基本参数设置"));
    QCOMPARE(Child<QLineEdit>(&dialog, "editSample")->text(), QStringLiteral("7"));
    QCOMPARE(Child<QLineEdit>(&dialog, "editRefresh")->text(), QStringLiteral("33"));
    QCOMPARE(Child<QLineEdit>(&dialog, "editRttInterval")->text(), QStringLiteral("12"));
    QCOMPARE(Child<QLineEdit>(&dialog, "editMaxPoint")->text(), QStringLiteral("40"));
    QVERIFY(Child<QRadioButton>(&dialog, "radioCheckOff")->isChecked());
    QVERIFY(!Child<QRadioButton>(&dialog, "radioCheckOn")->isChecked());
    // The dialog is not shown in this test, so isVisible() would be false for each child;
    // isHidden() tells which ones were hidden on their own.
    QVERIFY(Child<QWidget>(&dialog, "btnSkin")->isHidden());
    QVERIFY(Child<QWidget>(&dialog, "labelSkin")->isHidden());
    QVERIFY(!Child<QWidget>(&dialog, "btnFont")->isHidden());

    // One validator of each range, shared by every dialog.
    AppsetDlg other;
    // The cast gives null for a field without an integer validator. Returning the pointer lets the
    // checks below compare identity, not just equal ranges.
    const auto validator = [](AppsetDlg &d, const char *name) {
        return qobject_cast<const QIntValidator *>(Child<QLineEdit>(&d, name)->validator());
    };
    for (const char *name : {"editSample", "editRefresh", "editMaxPoint"}) {
        QVERIFY(validator(dialog, name));
        QCOMPARE(validator(dialog, name)->bottom(), 1);
        QCOMPARE(validator(dialog, name)->top(), INT_MAX);
        QCOMPARE(validator(dialog, name), validator(other, name));
        QCOMPARE(validator(dialog, name), validator(dialog, "editSample"));
    }
    // The RTT field has a range of its own, 5 to 50, and these are the two values at which the
    // "held at" rows below expect the stored interval to stop.
    QCOMPARE(validator(dialog, "editRttInterval")->bottom(), 5);
    QCOMPARE(validator(dialog, "editRttInterval")->top(), 50);
    QCOMPARE(validator(dialog, "editRttInterval"), validator(other, "editRttInterval"));
}

// An empty message means that OK is accepted. A refused row expects the whole "unchanged" list, so
// a dialog that stored the good fields before it reached the bad one would fail.
void TestAppsetDlg::okChecksAndStores_data()
{
    QTest::addColumn<QStringList>("fields"); // sample, refresh, rtt, points
    QTest::addColumn<bool>("checkOn");
    QTest::addColumn<QString>("message");    // "" when accepted
    QTest::addColumn<QList<int>>("stored");   // sample, ui, rtt, points, check

    const QList<int> unchanged{1, 20, 5, 20, 1};
    // Each field at its lower limit: refresh 10 passes here, while the row "refresh 9" is refused.
    QTest::newRow("lowest accepted") << QStringList{"1", "10", "5", "1"} << true << ""
                                     << QList<int>{1, 10, 5, 1, 1};
    QTest::newRow("all changed") << QStringList{"50", "100", "20", "80"} << false << ""
                                 << QList<int>{50, 100, 20, 80, 0};
    QTest::newRow("sample 0") << QStringList{"0", "100", "20", "80"} << true
                              << "请输入大于0的默认采样周期" << unchanged;
    QTest::newRow("sample empty") << QStringList{"", "100", "20", "80"} << true
                                  << "请输入大于0的默认采样周期" << unchanged;
    // The field's validator lets ten digits through: beyond the longest refresh interval the
    // number would turn negative.
    QTest::newRow("sample beyond the longest") << QStringList{"3000000000", "100", "20", "80"} << true
                                               << "默认采样周期必须是1到2147483647之间的整数(ms)" << unchanged;
    QTest::newRow("sample the longest") << QStringList{"2147483647", "100", "20", "80"} << true << ""
                                        << QList<int>{2147483647, 100, 20, 80, 1};
    // Sample, refresh and points are all out of range, yet one message is expected, the one for
    // sample: the checks stop at the first failure.
    QTest::newRow("first check wins") << QStringList{"0", "9", "20", "0"} << true
                                      << "请输入大于0的默认采样周期" << unchanged;
    QTest::newRow("refresh 9") << QStringList{"5", "9", "20", "80"} << true
                               << "请输入大于10的刷新周期" << unchanged;
    QTest::newRow("refresh beyond the longest") << QStringList{"5", "3000000000", "20", "80"} << true
                                                << "界面刷新周期必须是10到2147483647之间的整数(ms)"
                                                << unchanged;
    QTest::newRow("refresh the longest") << QStringList{"5", "2147483647", "20", "80"} << true << ""
                                         << QList<int>{5, 2147483647, 20, 80, 1};
    // Unlike sample and refresh, the point count has one message for both ends: 3000000000 and 0
    // get the same text.
    QTest::newRow("points beyond the longest") << QStringList{"5", "10", "20", "3000000000"} << true
                                               << "请输入大于1的缓冲数量" << unchanged;
    QTest::newRow("points 0") << QStringList{"5", "10", "20", "0"} << true
                              << "请输入大于1的缓冲数量" << unchanged;
    // The RTT interval is not refused but moved to the nearest limit without a message: 3 and an
    // empty field store 5, and 80 stores 50.
    QTest::newRow("rtt 3 held at 5") << QStringList{"1", "20", "3", "20"} << true << ""
                                     << QList<int>{1, 20, 5, 20, 1};
    QTest::newRow("rtt empty held at 5") << QStringList{"1", "20", "", "20"} << true << ""
                                         << QList<int>{1, 20, 5, 20, 1};
    QTest::newRow("rtt 80 held at 50") << QStringList{"1", "20", "80", "20"} << true << ""
                                       << QList<int>{1, 20, 50, 20, 1};
}

void TestAppsetDlg::okChecksAndStores()
{
    QFETCH(QStringList, fields);
    QFETCH(bool, checkOn);
    QFETCH(QString, message);
    FakePrompter prompter;
    AppsetDlg dialog;
    const char *edits[] = {"editSample", "editRefresh", "editRttInterval", "editMaxPoint"};
    // Typed, so that each field's validator has its say.
    for (int i = 0; i < 4; ++i) {
        auto *edit = Child<QLineEdit>(&dialog, edits[i]);
        edit->clear();
        QTest::keyClicks(edit, fields.at(i));
        // A character that the validator refuses would be missing from the text. This check makes
        // sure that the full input reached the field, so what follows tests the check made on OK.
        QCOMPARE(edit->text(), fields.at(i));
    }
    Child<QRadioButton>(&dialog, checkOn ? "radioCheckOn" : "radioCheckOff")->setChecked(true);
    Child<QPushButton>(&dialog, "btnOK")->click();

    // A QDialog's result starts at 0, which is Rejected, so a refused OK that leaves the dialog
    // open reads as Rejected as well.
    QCOMPARE(dialog.result(), int(message.isEmpty() ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(prompter.Messages(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty())
        QCOMPARE(prompter.asked.first().title, QStringLiteral("提示"));
    // QTEST compares with the row's "stored" column; the radio choice is its last element, 1 or 0.
    QTEST(Params(), "stored");
}

void TestAppsetDlg::cancelStoresNothing()
{
    AppsetDlg dialog;
    Child<QLineEdit>(&dialog, "editSample")->setText(QStringLiteral("99"));
    Child<QRadioButton>(&dialog, "radioCheckOff")->setChecked(true);
    Child<QPushButton>(&dialog, "btnCancel")->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(Params(), (QList<int>{1, 20, 5, 20, 1}));
}

void TestAppsetDlg::fontTakesEffectAtOnce()
{
    FakePrompter prompter;
    // The application font is shared by all tests in this process, so it is kept here and put back
    // at the end.
    const QFont original = QApplication::font();
    QFont chosen = original;
    chosen.setPointSize(original.pointSize() + 3);

    AppsetDlg dialog;
    QSignalSpy changed(&dialog, &AppsetDlg::appFontChanged);
    prompter.AnswerFont(chosen);
    Child<QPushButton>(&dialog, "btnFont")->click();
    QCOMPARE(QApplication::font(), chosen);
    QCOMPARE(changed.count(), 1);
    // Reads the font back from the ini file that initTestCase() chose, to show that the choice was
    // saved and not just applied.
    CPubActions settings(false);
    QCOMPARE(settings.GetString(QStringLiteral("FONT"), QStringLiteral("FONTSTRING"), QString(), GetIniFile()),
             chosen.toString());

    // The same font again leaves the plots alone; a cancelled choice changes nothing.
    prompter.AnswerFont(chosen);
    Child<QPushButton>(&dialog, "btnFont")->click();
    prompter.AnswerCancel();
    Child<QPushButton>(&dialog, "btnFont")->click();
    // The count is still the 1 of the first choice after two more clicks, while the prompter was
    // asked three times, once for each click.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(prompter.asked.size(), 3);

    // Cancel keeps the font.
    Child<QPushButton>(&dialog, "btnCancel")->click();
    QCOMPARE(QApplication::font(), chosen);
    QApplication::setFont(original);
}

void TestAppsetDlg::fontDialogOpensOnTheFontInUse()
{
    // A saved font whose family is not installed: the windows are drawn with a fallback, and
    // the dialog opens on that fallback, so OK on it changes nothing.
    FakePrompter prompter;
    const QFont original = QApplication::font();
    QFont missing(QStringLiteral("Orvane No Such Family"), 11);
    QApplication::setFont(missing);
    const QFontInfo drawn(QApplication::font());
    // The test makes sense only if the family is really replaced. QFontInfo reports the font in
    // use, where QFont would repeat the family asked for.
    QVERIFY(drawn.family() != missing.family());

    AppsetDlg dialog;
    prompter.AnswerCancel();
    Child<QPushButton>(&dialog, "btnFont")->click();
    const QFont opened = prompter.openedFont;
    QVERIFY2(QFontDatabase().families().contains(opened.family()), qPrintable(opened.family()));
    QCOMPARE(opened.family(), drawn.family());
    QCOMPARE(opened.bold(), drawn.bold());
    QCOMPARE(opened.italic(), drawn.italic());
    // The fallback replaces the family but keeps the size asked for; rounding allows for a
    // fractional point size.
    QCOMPARE(qRound(opened.pointSizeF()), 11);

    // OK on what it opened on draws the windows as before.
    prompter.AnswerFont(opened);
    Child<QPushButton>(&dialog, "btnFont")->click();
    // The comparison is again on QFontInfo: the application font may now name the fallback instead
    // of the missing family, and the text must still be drawn the same.
    const QFontInfo after(QApplication::font());
    QCOMPARE(after.family(), drawn.family());
    QCOMPARE(after.bold(), drawn.bold());
    QCOMPARE(after.italic(), drawn.italic());
    QCOMPARE(after.pointSize(), drawn.pointSize());
    QApplication::setFont(original);
}

QTEST_MAIN(TestAppsetDlg)
#include "tst_appsetdlg.moc"
