/*
 * Checks formula evaluation through Eval: results, error codes, the rewriting of names and
 * comparisons into single letters, and the limit on text length. The table-driven tests take their
 * rows from the function of the same name ending in _data, which Qt Test runs first. The other
 * tests call Eval directly where more than a row is needed: the state of the C generator, a
 * caller's own buffer, or look-ups that eval does not expose. An error code is read straight after
 * the call it belongs to, since the next evaluation on the same object replaces it.
 */
#include "eval.h"

#include <QTest>

#include <cstdlib>
#include <algorithm>
#include <vector>

class tst_Eval : public QObject
{
    Q_OBJECT

private slots:
    void evaluate_data();
    void evaluate();
    void randIsRepeatableAndPrivate();
    void refusesOversizedTexts_data();
    void refusesOversizedTexts();
    void charOverload();
    void internalGuards();
    void transFormula_data();
    void transFormula();
    void complexFormula_data();
    void complexFormula();
    void numbersAreReadToTheNearestDouble();
};

// Each row fixes one rule of the formula language; a row that expects an error expects the result
// 0 with it.
void tst_Eval::evaluate_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<bool>("translate");
    QTest::addColumn<double>("expected");
    QTest::addColumn<int>("error");

    // The error comes before translate, so a row that turns translation off must spell out its
    // error too, even when it is 0.
    auto row = [](const char *name, const char *formula, double expected, int error = 0,
                  bool translate = true) {
        QTest::newRow(name) << QString::fromLatin1(formula) << translate << expected << error;
    };

    // grouping and unary minus
    row("power groups left to right", "2^3^2", 64);
    // The sign is applied first: (-2)^2 gives 4, where the usual reading -(2^2) gives -4. Powers
    // differ from mathematical custom as well: the row above is (2^3)^2 = 64, not 2^9 = 512.
    row("unary minus binds tighter", "-2^2", 4);
    row("minus after operator", "2*-3", -6);
    row("negative exponent", "2^-1", 0.5);
    row("double minus", "1--2", 3);
    row("priority", "1+2*3", 7);
    row("brackets", "(1+2)*3", 9);
    row("factorial before product", "2*3!", 12);
    row("remainder takes sign of left", "-7%3", -1);
    row("remainder of negative right", "7%-3", 1);
    // Both operands lose their fraction first: 7 % 2 leaves 1, while a floating-point remainder
    // would be 0.4.
    row("remainder truncates", "7.9%2.5", 1);
    row("fraction without integer part", ".5+.5", 1);
    // The blank does not separate values; the digits on both sides join into one number.
    row("blank inside a number", "1 2", 12);
    row("unclosed bracket is no error", "(1+2", 3);

    // functions
    row("max", "max(1,2)", 2);
    row("min", "min(1,2)", 1);
    row("if false", "if(0,5,7)", 7);
    row("if true", "if(1,5,7)", 5);
    // A condition as small as 1e-8 counts as zero, so the third argument is taken.
    row("if on small value", "if(0.00000001,5,7)", 7);
    row("log base 2", "log(2,8)", 3);
    row("ln", "ln(1)", 0);
    row("exp", "exp(0)", 1);
    // The fraction is dropped, so below zero the result differs from std::floor, which gives -2.
    row("floor toward zero", "floor(-1.5)", -1);
    // Halves go up, not away from zero: std::round would give -2 here.
    row("round negative", "round(-1.5)", -1);
    row("round half up", "round(2.5)", 3);
    row("sign of zero", "sign(0)", 1);
    row("sign negative", "sign(-0.5)", -1);
    row("abs", "abs(-2)", 2);
    row("sqrt", "sqrt(16)", 4);
    // The argument is pi cut to nine decimals. evaluate allows 1.8e-7 at 180, which covers the
    // difference of about 3.4e-8 from the full pi.
    row("deg", "deg(3.141592653)", 180);
    row("rad", "rad(180)", 3.141592653);
    row("sin", "sin(0)", 0);
    row("cos", "cos(0)", 1);
    row("atan", "atan(1)*4", 3.14159265358979);
    row("asin edge", "asin(1)", 1.5707963267949);
    row("function in expression", "sqrt(4)+max(1,3)*2", 8);
    row("nested functions", "max(min(5,9),abs(-7))", 7);

    // factorial
    row("0! stays 0", "0!", 0);
    row("1!", "1!", 1);
    row("3!", "3!", 6);
    row("negative factorial", "(-3)!", -1);
    // 13! is 6227020800; less 2^32 that leaves 1932053504, which is below 2^31 and so reads the
    // same signed or unsigned.
    row("13! wraps in 32 bits", "13!", 1932053504);
    // From 34! on the product holds at least 32 factors of two, so its low 32 bits are 0 and stay
    // 0.
    row("large factorial wraps to 0", "100000000!", 0);

    // comparisons and logic
    row("equal within 1e-7", "1==1.00000001", 1);
    row("not equal within 1e-7", "1!=1.00000001", 0);
    row("not equal", "1!=2", 1);
    row("greater or equal", "2>=2", 1);
    row("less or equal", "1<=0", 0);
    row("greater", "3>2", 1);
    row("less", "3<2", 0);
    row("and", "1&0", 0);
    row("or", "1|0", 1);
    row("not", "~0", 1);
    row("not of tiny value", "~0.00000001", 1);
    row("comparison binds looser than sum", "1+1==2", 1);

    // translation off: names are not rewritten and small letters are skipped
    row("sin without translation reads (0)", "sin(0)", 0, 0, false);
    row("sin without translation reads (5)", "sin(5)", 5, 0, false);

    // error codes
    row("second decimal point", "1.2.3", 0, Eval::ErrSecondDecimalPoint);
    row("close without open", "1+2)", 0, Eval::ErrUnmatchedClose);
    row("empty text", "", 0, Eval::ErrNotOneResult);
    row("two values", "(1)(2)", 0, Eval::ErrNotOneResult);
    row("argument list at top level", "1,2", 0, Eval::ErrNotOneResult);
    // With translation off the letter is skipped, which leaves no value at all, as with the empty
    // text.
    row("only letters", "x", 0, Eval::ErrNotOneResult, false);
    row("missing right operand", "1+", 0, Eval::ErrMissingOperand);
    row("missing left operand", "*3", 0, Eval::ErrMissingOperand);
    row("missing function argument", "max(1)", 0, Eval::ErrMissingOperand);
    row("division by zero", "1/0", 0, Eval::ErrDomain);
    // 0.5 is cut to 0 before the remainder is taken, hence the domain error.
    row("remainder by zero", "5%0.5", 0, Eval::ErrDomain);
    row("sqrt of negative", "sqrt(-1)", 0, Eval::ErrDomain);
    row("asin outside", "asin(2)", 0, Eval::ErrDomain);
    row("acos outside", "acos(-1.5)", 0, Eval::ErrDomain);
    row("log base 1", "log(1,8)", 0, Eval::ErrDomain);
    row("log of zero", "log(2,0)", 0, Eval::ErrDomain);
    row("ln of zero", "ln(0)", 0, Eval::ErrDomain);
    row("rand empty range", "rand(5,5.5)", 0, Eval::ErrDomain);
    row("rand negative bound", "rand(-1,5)", 0, Eval::ErrDomain);
}

void tst_Eval::evaluate()
{
    QFETCH(QString, formula);
    QFETCH(bool, translate);
    QFETCH(double, expected);
    QFETCH(int, error);

    Eval eval;
    // An earlier failure must not leak into the next evaluation.
    eval.eval(QStringLiteral("1/0"), true);
    const double result = eval.eval(formula, translate);
    QCOMPARE(eval.lastError(), error);
    // An expected zero gets a fixed tolerance, since a relative one would shrink to nothing.
    // Otherwise the allowance grows with the value: for 13! it is almost 2.
    if (qFuzzyIsNull(expected))
        QVERIFY2(qAbs(result) < 1e-9, qPrintable(QString::number(result)));
    else
        QVERIFY2(qAbs(result - expected) < 1e-9 * qMax(1.0, qAbs(expected)),
                 qPrintable(QString::number(result, 'g', 17)));
}

void tst_Eval::randIsRepeatableAndPrivate()
{
    // The process-wide C generator must neither be reseeded nor advanced by an evaluation.
    std::srand(4242);
    // These two draws are the reference: the values that follow the seed when nothing else touches
    // the generator.
    const int first = std::rand();
    const int second = std::rand();
    std::srand(4242);
    QCOMPARE(std::rand(), first);

    Eval a;
    const double value = a.eval(QStringLiteral("rand(0,10)"), true);
    QCOMPARE(a.lastError(), 0);
    QVERIFY(value >= 1 && value <= 10);
    QCOMPARE(value, std::trunc(value));
    // Had the evaluation drawn from std::rand, this would be the third value of the sequence; had
    // it reseeded, the sequence would have started over elsewhere.
    QCOMPARE(std::rand(), second);

    // Every evaluation starts from the same generator state, so neither repeating the formula nor
    // using a fresh object changes the value.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(a.eval(QStringLiteral("rand(0,10)"), true), value);
    Eval b;
    QCOMPARE(b.eval(QStringLiteral("rand(0,10)"), true), value);

    // Within one evaluation the generator advances.
    QCOMPARE(a.eval(QStringLiteral("rand(0,1000000)==rand(0,1000000)"), true), 0.0);
    QCOMPARE(a.lastError(), 0);
}

void tst_Eval::refusesOversizedTexts_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<int>("error");
    QTest::addColumn<double>("expected");

    QString longest = QStringLiteral("1");
    while (longest.size() + 2 <= Eval::MaxTextBytes)
        longest += QStringLiteral("+1");
    // The text grows from 1 byte in steps of 2, so it can meet the limit exactly only while
    // MaxTextBytes is odd.
    QCOMPARE(longest.size(), Eval::MaxTextBytes);
    // The sum equals the number of ones: 999 bytes hold 500 ones and 499 plus signs, giving 500.
    QTest::newRow("999 bytes evaluate") << longest << 0 << double(longest.count(QLatin1Char('1')));
    QTest::newRow("1001 bytes are refused") << longest + QStringLiteral("+1") << int(Eval::ErrTooLong) << 0.0;
    // 400 characters are well under the limit, but in UTF-8 they take 1200 bytes.
    QTest::newRow("bytes, not characters, count")
        << QString(400, QChar(0x4E2D)) << int(Eval::ErrTooLong) << 0.0;
    // Unclosed brackets are no error in themselves, so it is the length that refuses this text.
    QTest::newRow("many brackets") << QString(5000, QLatin1Char('(')) << int(Eval::ErrTooLong) << 0.0;
}

void tst_Eval::refusesOversizedTexts()
{
    QFETCH(QString, formula);
    QFETCH(int, error);
    QFETCH(double, expected);

    Eval eval;
    // QCOMPARE allows doubles only a relative difference, so an expected 0.0 accepts nothing but
    // zero.
    QCOMPARE(eval.eval(formula, true), expected);
    QCOMPARE(eval.lastError(), error);
}

void tst_Eval::charOverload()
{
    // This overload rewrites the text in place, so it needs a writable array, not a string
    // literal.
    char text[] = "max(2,-3)>=1";
    Eval eval;
    QCOMPARE(eval.eval(text, true), 1.0);
    // max became U, the unary minus # and >= A; a minus between two operands would not be marked
    // this way.
    QCOMPARE(QByteArray(text), QByteArray("U(2,#3)A1"));

    // A text without a terminator within the limit is refused, not read past.
    std::vector<char> raw(Eval::MaxTextBytes + 8, '1');
    // The terminator sits seven bytes past the last place where it would be accepted.
    raw.back() = '\0';
    QCOMPARE(eval.eval(raw.data(), true), 0.0);
    QCOMPARE(eval.lastError(), int(Eval::ErrTooLong));
    std::fill(raw.begin(), raw.end(), '0');
    // The 7 is the last byte the limit admits, after nothing but zeros: a limit one byte too short
    // would refuse the text or lose the digit and give 0.
    raw[Eval::MaxTextBytes - 1] = '7';
    raw[Eval::MaxTextBytes] = '\0';
    QCOMPARE(eval.eval(raw.data(), true), 7.0);
    QCOMPARE(eval.lastError(), 0);
}

// Each look-up gets a fresh Eval, so the code read afterwards can only come from that one call.
void tst_Eval::internalGuards()
{
    // Codes 2, 4 and 6 guard internal look-ups that no formula text reaches.
    Eval eval;
    QCOMPARE(eval.getTopOpera(), '\0');
    QCOMPARE(eval.lastError(), int(Eval::ErrEmptyOperatorStack));

    Eval priority;
    QCOMPARE(priority.getPriority('a'), 0);
    QCOMPARE(priority.lastError(), int(Eval::ErrNoPriority));

    Eval arity;
    QCOMPARE(arity.getOperaArgNum('a'), 0);
    QCOMPARE(arity.lastError(), int(Eval::ErrNoCalculation));

    Eval bracket;
    // Arguments are supplied in full, so the failure is due to the operator: a bracket has no
    // calculation of its own.
    const double args[3] = {1, 2, 3};
    QCOMPARE(bracket.calculateOpera('(', args), 0.0);
    QCOMPARE(bracket.lastError(), int(Eval::ErrNoCalculation));
}

void tst_Eval::transFormula_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    // Two-character signs have to be replaced before their first characters: with > handled first,
    // >= would end as E= instead of A.
    QTest::newRow("comparisons") << "x>=1<=2!=3==4>5<6" << "xA1B2C3D4E5F6";
    // The longer name has to go first, or asin would turn into aJ.
    QTest::newRow("asin before sin") << "asin(x)+sin(x)" << "G(x)+J(x)";
    QTest::newRow("rand before rad") << "rand(1,2)*rad(x)" << "M(1,2)*P(x)";
    QTest::newRow("all functions")
        << "acos atan cos tan deg if log ln exp min max sign round floor abs sqrt"
        << "H I K L N O Q R S T U V W X Y Z";
    QTest::newRow("case-sensitive") << "MAX(x,1)" << "MAX(x,1)";
}

void tst_Eval::transFormula()
{
    QFETCH(QString, formula);
    QFETCH(QString, expected);
    QCOMPARE(Eval::getTransFormula(formula), expected);
}

// A formula counts as complex once it holds a function name or a comparison; arithmetic on x alone
// does not make it so.
void tst_Eval::complexFormula_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<bool>("complex");

    QTest::newRow("plain arithmetic") << "x*2+1" << false;
    QTest::newRow("function") << "sin(x)" << true;
    QTest::newRow("comparison") << "x>1" << true;
    QTest::newRow("upper case is no name") << "SIN(x)" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_Eval::complexFormula()
{
    QFETCH(QString, formula);
    QFETCH(bool, complex);
    QCOMPARE(Eval::isComplexFormula(formula), complex);
}

// A number of the text is the double nearest to it, as a display formula's x must be: summed
// digit by digit it would be rounded at every digit.
void tst_Eval::numbersAreReadToTheNearestDouble()
{
    // 9007199254740993 is 2^53 + 1, halfway between two doubles, and rounds to the even one, 2^53.
    // The sum 0.1 + 0.2 is left to the compiler because it is not the double nearest to 0.3.
    const struct
    {
        const char *text;
        double value;
    } cases[] = {
        {"0.123456789", 0.123456789},
        {"123456789.123456789", 123456789.123456789},
        {"0.1+0.2", 0.1 + 0.2},
        {"9007199254740993", 9007199254740992.0},
        {"1234567*1", 1234567.0},
        {"0.000000000000000000001234", 0.000000000000000000001234},
    };
    Eval eval;
    for (const auto &c : cases) {
        const double result = eval.eval(QString::fromLatin1(c.text), true);
        // The comparison is exact, because a tolerance would hide the last-bit errors this test
        // looks for; 17 digits are enough to tell any two doubles apart in the message.
        QVERIFY2(result == c.value, qPrintable(QString::fromLatin1(c.text) + QStringLiteral(" gave ")
                                               + QString::number(result, 'g', 17)));
    }
}

// No application object is created, so tests added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(tst_Eval)
#include "tst_eval.moc"
