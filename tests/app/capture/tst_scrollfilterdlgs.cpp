// The X-scroll and sample-filter dialogs, offscreen: what they show, what OK stores and that
// Cancel hands back the record untouched.
#include "filtersetdlg.h"
#include "scrollsetdlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Runs the two dialogs without showing them, acting on their child widgets, which are found by
// object name. Apart from the check of the form texts, each test builds a new dialog, passes
// SetParam the shared curve list and a record, may change the inputs as a user would, then clicks
// OK or Cancel. GetParam then gives back the record to compare. Functions ending in _data supply
// the rows that Qt Test feeds one at a time to the test of the same name.
QStringList Entries(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

// Searches the whole widget tree by type and object name, so nesting in a group box does not
// matter. Callers use the result without a null check, because a missing child aborts the run
// here.
template <typename T>
T *Child(QWidget *parent, const char *name)
{
    T *child = parent->findChild<T *>(QLatin1String(name));
    // QVERIFY is no use here: on failure it executes a plain return, which a function returning a
    // pointer cannot have.
    if (!child)
        qFatal("no child %s", name);
    return child;
}

// The tests pick entries by position, so the order counts: 0 to 2 are these names and 3 is the
// empty entry the dialog adds. The first two differ only in case, which shows up any match that
// ignores case.
const QStringList kCurves{QStringLiteral("motor.speed"), QStringLiteral("Motor.Speed"), QStringLiteral("电流")};

} // namespace

class tst_ScrollFilterDlgs : public QObject
{
    Q_OBJECT

private slots:
    void formsShowTheirTexts();
    void scrollSetParam_data();
    void scrollSetParam();
    void scrollOkStores_data();
    void scrollOkStores();
    void filterSetParam_data();
    void filterSetParam();
    void filterOkStores_data();
    void filterOkStores();
    void cancelKeepsTheRecord();
};

void tst_ScrollFilterDlgs::formsShowTheirTexts()
{
    ScrollsetDlg scroll;
    QCOMPARE(scroll.windowTitle(), QStringLiteral("X轴滚动触发参数设置"));
    QCOMPARE(Child<QGroupBox>(&scroll, "groupBox")->title(), QStringLiteral("触发参数"));
    QCOMPARE(Child<QLabel>(&scroll, "labelName")->text(), QStringLiteral("触发对象"));
    QCOMPARE(Child<QLabel>(&scroll, "labelCond")->text(), QStringLiteral("触发方式"));
    QCOMPARE(Child<QLabel>(&scroll, "labelValue")->text(), QStringLiteral("触发值"));
    auto *trig = Child<QComboBox>(&scroll, "comboTrig");
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    QCOMPARE(Entries(trig), (QStringList{QStringLiteral("上升沿"), QStringLiteral("下降沿"), QStringLiteral("双沿")}));
    // The type is stored as item data beside the text. An entry without data would convert to 0,
    // so a later entry is checked instead of the first.
    QCOMPARE(trig->itemData(2).value<enumTrigType>(), TrigBoth);
    QCOMPARE(Child<QLineEdit>(&scroll, "editValue")->text(), QStringLiteral("0"));
    QCOMPARE(Child<QPushButton>(&scroll, "btnOK")->text(), QStringLiteral("确定"));
    QCOMPARE(Child<QPushButton>(&scroll, "btnCancel")->text(), QStringLiteral("取消"));
    QVERIFY(!Child<QPushButton>(&scroll, "btnOK")->icon().isNull());

    FiltersetDlg filter;
    QCOMPARE(filter.windowTitle(), QStringLiteral("采样过滤参数设置"));
    QCOMPARE(Child<QGroupBox>(&filter, "groupBox")->title(), QStringLiteral("过滤参数"));
    QCOMPARE(Child<QLabel>(&filter, "labelName")->text(), QStringLiteral("参考对象"));
    QCOMPARE(Child<QLabel>(&filter, "labelCond")->text(), QStringLiteral("数据保留条件"));
    QCOMPARE(Child<QLabel>(&filter, "labelValue")->text(), QStringLiteral("参考值"));
    auto *ref = Child<QComboBox>(&filter, "comboRef");
    QCOMPARE(Entries(ref), (QStringList{QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("=="),
                                       QStringLiteral("<="), QStringLiteral("<")}));
    QCOMPARE(ref->itemData(3).value<enumRefType>(), RefLessEqual);
    QCOMPARE(Child<QLineEdit>(&filter, "editValue")->text(), QStringLiteral("0"));
}

// Edge types travel as plain int so that a row can hold a number outside the enum. Values need a
// decimal point, since an int literal would not fit the double column.
void tst_ScrollFilterDlgs::scrollSetParam_data()
{
    QTest::addColumn<QString>("trigName");
    QTest::addColumn<int>("trigType");
    QTest::addColumn<double>("trigValue");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("shownEdge");
    QTest::addColumn<QString>("shownValue");

    QTest::newRow("known curve") << "电流" << 2 << 1.5 << "电流" << "双沿" << "1.5";
    // Matches neither "motor.speed" nor "Motor.Speed", so the empty entry is selected. The value
    // -3.0 is shown without trailing zeros.
    QTest::newRow("case matters") << "MOTOR.SPEED" << 1 << -3.0 << "" << "下降沿" << "-3";
    // The value with every digit, so that OK on it as shown keeps it.
    QTest::newRow("unknown curve, unknown edge") << "gone" << 5 << 3.14159265 << "" << "上升沿" << "3.14159265";
    // Qt's default of six significant digits would show 1.23457e+06 here, so this row demands the
    // full digits.
    QTest::newRow("large value") << "motor.speed" << 0 << 1234567.0 << "motor.speed" << "上升沿" << "1234567";
}

void tst_ScrollFilterDlgs::scrollSetParam()
{
    QFETCH(QString, trigName);
    QFETCH(int, trigType);
    QFETCH(double, trigValue);
    QFETCH(QString, shownName);
    QFETCH(QString, shownEdge);
    QFETCH(QString, shownValue);

    ScrollsetDlg dlg;
    XScrollParam param;
    param.trigName = trigName;
    param.trigType = enumTrigType(trigType);
    param.trigValue = trigValue;
    dlg.SetParam(kCurves, param);
    auto *names = Child<QComboBox>(&dlg, "comboName");
    // The empty entry comes last, which leaves each curve at its own index in the list.
    QCOMPARE(Entries(names), kCurves + QStringList{QString()});
    QCOMPARE(names->currentText(), shownName);
    QCOMPARE(Child<QComboBox>(&dlg, "comboTrig")->currentText(), shownEdge);
    QCOMPARE(Child<QLineEdit>(&dlg, "editValue")->text(), shownValue);
    // OK reads the number back from the text, so a value shortened for display would come back
    // changed: 3.14159 instead of 3.14159265.
    Child<QPushButton>(&dlg, "btnOK")->click();
    QCOMPARE(dlg.GetParam().trigValue, trigValue);
}

void tst_ScrollFilterDlgs::scrollOkStores_data()
{
    QTest::addColumn<int>("nameIndex");
    QTest::addColumn<int>("edgeIndex");
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<QString>("trigName");
    QTest::addColumn<int>("trigType");
    QTest::addColumn<double>("trigValue");

    QTest::newRow("falling on a curve") << 1 << 1 << "-2.5" << "Motor.Speed" << 1 << -2.5;
    // Index 3 is the entry after the three curves; choosing it stores an empty name.
    QTest::newRow("empty entry: no curve") << 3 << 2 << "7" << "" << 2 << 7.0;
    // Text that is no number does not block OK; the dialog is accepted and 0 is stored.
    QTest::newRow("text as 0") << 0 << 0 << "abc" << "motor.speed" << 0 << 0.0;
}

void tst_ScrollFilterDlgs::scrollOkStores()
{
    QFETCH(int, nameIndex);
    QFETCH(int, edgeIndex);
    QFETCH(QString, valueText);
    QFETCH(QString, trigName);
    QFETCH(int, trigType);
    QFETCH(double, trigValue);

    ScrollsetDlg dlg;
    XScrollParam given;
    // Both fields start away from their defaults or expected results: OK has to turn scrollType 2
    // into 1, while trigHold must come through unchanged.
    given.scrollType = 2;
    given.trigHold = true;
    // Must come before the selections below, because it fills the name box; an index set on an
    // empty box would select nothing.
    dlg.SetParam(kCurves, given);
    Child<QComboBox>(&dlg, "comboName")->setCurrentIndex(nameIndex);
    Child<QComboBox>(&dlg, "comboTrig")->setCurrentIndex(edgeIndex);
    Child<QLineEdit>(&dlg, "editValue")->setText(valueText);
    Child<QPushButton>(&dlg, "btnOK")->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    const XScrollParam result = dlg.GetParam();
    QCOMPARE(result.scrollType, 1);
    QCOMPARE(result.trigName, trigName);
    QCOMPARE(int(result.trigType), trigType);
    QCOMPARE(result.trigValue, trigValue);
    QVERIFY(result.trigHold); // not the dialog's field
}

void tst_ScrollFilterDlgs::filterSetParam_data()
{
    QTest::addColumn<QString>("refName");
    QTest::addColumn<int>("refType");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("shownOperator");

    QTest::newRow("known curve") << "motor.speed" << 4 << "motor.speed" << "<";
    QTest::newRow("unknown curve") << "x" << 2 << "" << "==";
    // The five operators take indexes 0 to 4, so 7 has no entry and the box stays on ">".
    QTest::newRow("stored operator 7 keeps the first") << "电流" << 7 << "电流" << ">";
    // Setting a combo box to index -1 clears its selection and leaves the text empty, so this row
    // checks that ">" stays selected instead.
    QTest::newRow("negative operator keeps the first") << "电流" << -1 << "电流" << ">";
}

void tst_ScrollFilterDlgs::filterSetParam()
{
    QFETCH(QString, refName);
    QFETCH(int, refType);
    QFETCH(QString, shownName);
    QFETCH(QString, shownOperator);

    FiltersetDlg dlg;
    XFilterParam param;
    param.refName = refName;
    param.refType = enumRefType(refType);
    // Nine digits, so that six-digit formatting would show 0.123457 and fail both the text check
    // and the one after OK.
    param.refValue = 0.123456789;
    dlg.SetParam(kCurves, param);
    QCOMPARE(Child<QComboBox>(&dlg, "comboName")->currentText(), shownName);
    QCOMPARE(Child<QComboBox>(&dlg, "comboRef")->currentText(), shownOperator);
    QCOMPARE(Child<QLineEdit>(&dlg, "editValue")->text(), QStringLiteral("0.123456789"));
    // OK on the value as shown keeps it.
    Child<QPushButton>(&dlg, "btnOK")->click();
    QCOMPARE(dlg.GetParam().refValue, 0.123456789);
}

void tst_ScrollFilterDlgs::filterOkStores_data()
{
    QTest::addColumn<int>("nameIndex");
    QTest::addColumn<int>("operatorIndex");
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<QString>("refName");
    QTest::addColumn<int>("refType");
    QTest::addColumn<double>("refValue");

    QTest::newRow(">= on a curve") << 2 << 1 << "100" << "电流" << 1 << 100.0;
    // Exponent notation is accepted: "-1e3" is stored as -1000.
    QTest::newRow("empty entry") << 3 << 3 << "-1e3" << "" << 3 << -1000.0;
    // The comma is not taken as a decimal point, and the part before it is not kept either: "1,5"
    // gives 0, not 1.5 or 1.
    QTest::newRow("text as 0") << 0 << 4 << "1,5" << "motor.speed" << 4 << 0.0;
}

void tst_ScrollFilterDlgs::filterOkStores()
{
    QFETCH(int, nameIndex);
    QFETCH(int, operatorIndex);
    QFETCH(QString, valueText);
    QFETCH(QString, refName);
    QFETCH(int, refType);
    QFETCH(double, refValue);

    FiltersetDlg dlg;
    dlg.SetParam(kCurves, XFilterParam());
    Child<QComboBox>(&dlg, "comboName")->setCurrentIndex(nameIndex);
    Child<QComboBox>(&dlg, "comboRef")->setCurrentIndex(operatorIndex);
    Child<QLineEdit>(&dlg, "editValue")->setText(valueText);
    Child<QPushButton>(&dlg, "btnOK")->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    const XFilterParam result = dlg.GetParam();
    // The default record passed in has filterType 1, so the 0 here was written by OK.
    QCOMPARE(result.filterType, 0);
    QCOMPARE(result.refName, refName);
    QCOMPARE(int(result.refType), refType);
    QCOMPARE(result.refValue, refValue);
}

void tst_ScrollFilterDlgs::cancelKeepsTheRecord()
{
    XScrollParam scrollGiven;
    // Differs from the 1 that OK stores, so a Cancel that saved anyway would show in the
    // comparison.
    scrollGiven.scrollType = 0;
    scrollGiven.trigName = QStringLiteral("电流");
    scrollGiven.trigType = TrigFalling;
    scrollGiven.trigValue = 9;
    ScrollsetDlg scroll;
    scroll.SetParam(kCurves, scrollGiven);
    // Name and value are both moved away from the given record, to "motor.speed" and 1, so there
    // are real edits for Cancel to discard.
    Child<QComboBox>(&scroll, "comboName")->setCurrentIndex(0);
    Child<QLineEdit>(&scroll, "editValue")->setText(QStringLiteral("1"));
    Child<QPushButton>(&scroll, "btnCancel")->click();
    QCOMPARE(scroll.result(), int(QDialog::Rejected));
    QVERIFY(scroll.GetParam() == scrollGiven);

    XFilterParam filterGiven;
    filterGiven.refName = QStringLiteral("motor.speed");
    filterGiven.refType = RefEqual;
    FiltersetDlg filter;
    filter.SetParam(kCurves, filterGiven);
    // Moves the operator from "==" to ">", an edit that must not reach the record.
    Child<QComboBox>(&filter, "comboRef")->setCurrentIndex(0);
    Child<QPushButton>(&filter, "btnCancel")->click();
    QCOMPARE(filter.result(), int(QDialog::Rejected));
    QVERIFY(filter.GetParam() == filterGiven);
    // filterGiven never sets this field, so 1 is the record's default; OK would have made it 0.
    QCOMPARE(filter.GetParam().filterType, 1);
}

// The moc output is included at the end because the Q_OBJECT class is defined in this .cpp and
// must be complete before that code compiles.
QTEST_MAIN(tst_ScrollFilterDlgs)
#include "tst_scrollfilterdlgs.moc"
