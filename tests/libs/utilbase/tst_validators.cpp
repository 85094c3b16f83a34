/*
 * Checks the number validators row by row: each row gives a text, for whole numbers also the
 * range, and the state expected for it. Correcting a finished text is tested separately from
 * judging it. No widget is involved, so the program runs without a GUI application.
 */
#include "myvalidator.h"

#include <QTest>

class TestValidators : public QObject
{
    Q_OBJECT

private slots:
    void intValidate_data()
    {
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("top");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        // The difference matters while typing: a line edit refuses a keystroke that leads to
        // Invalid but accepts Intermediate, from which the user can go on to a valid number.
        const int I = QValidator::Invalid, M = QValidator::Intermediate, A = QValidator::Acceptable;
        QTest::newRow("plain") << 0 << 100 << "42" << A;
        QTest::newRow("leading zeros") << 0 << 100 << "007" << I;
        QTest::newRow("plus sign") << 0 << 100 << "+5" << I;
        QTest::newRow("blank") << 0 << 100 << " 5" << I;
        QTest::newRow("letters") << 0 << 100 << "5a" << I;
        QTest::newRow("zero") << 0 << 100 << "0" << A;
        QTest::newRow("empty") << 0 << 100 << "" << M;
        // A lone minus can still become a number in the range only if the lower bound is negative.
        QTest::newRow("minus, negative bound") << -10 << 100 << "-" << M;
        QTest::newRow("minus, positive bound") << 0 << 100 << "-" << I;
        QTest::newRow("negative") << -10 << 100 << "-7" << A;
        // 500 has no more digits than the top, 100, so it may stand for the moment and be
        // corrected later. 5000 has a digit too many and is refused.
        QTest::newRow("above top, fixable") << 0 << 100 << "500" << M;
        QTest::newRow("too many digits") << 0 << 100 << "5000" << I;
    }
    void intValidate()
    {
        QFETCH(int, bottom);
        QFETCH(int, top);
        QFETCH(QString, text);
        QFETCH(int, state);
        MyIntValidator v;
        v.setRange(bottom, top);
        // validate() takes the text and the cursor position by reference, so both must be
        // variables. The cursor stands at the end, as after typing.
        int pos = text.size();
        QCOMPARE(int(v.validate(text, pos)), state);
    }

    void intFixup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fixed");
        QTest::newRow("above") << "500" << "100";
        QTest::newRow("below") << "-3" << "0";
        QTest::newRow("inside") << "50" << "50";
    }
    void intFixup()
    {
        QFETCH(QString, text);
        QFETCH(QString, fixed);
        MyIntValidator v;
        v.setRange(0, 100);
        // Changes the text in place, moving a number outside the range to the nearer bound: 500
        // becomes 100 and -3 becomes 0.
        v.fixup(text);
        QCOMPARE(text, fixed);
    }

    void doubleValidate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        QTest::newRow("inside") << "2.5" << int(QValidator::Acceptable);
        // Stricter than the whole number case: 11 has as many digits as the top, 10, but is
        // refused at once.
        QTest::newRow("above") << "11" << int(QValidator::Invalid);
        QTest::newRow("below") << "-1" << int(QValidator::Invalid);
        QTest::newRow("empty") << "" << int(QValidator::Intermediate);
        QTest::newRow("lone point") << "." << int(QValidator::Intermediate);
    }
    void doubleValidate()
    {
        QFETCH(QString, text);
        QFETCH(int, state);
        MyDoubleValidator v;
        v.setRange(0, 10, 3);
        // Fixes the decimal sign to a point, so "2.5" is read the same way whatever the locale of
        // the machine.
        v.setLocale(QLocale::c());
        int pos = text.size();
        QCOMPARE(int(v.validate(text, pos)), state);
    }
};

QTEST_GUILESS_MAIN(TestValidators)
#include "tst_validators.moc"
