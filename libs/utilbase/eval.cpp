/*
 * Computes the value of a formula given as text. Names and comparison signs first become single
 * capital letters, and a minus that is a sign becomes '#'. tokenize then fills m_signs, toPostfix
 * reorders it into m_reverse by way of an operator stack, and reduce folds m_reverse down to one
 * number. The steps share these arrays and m_error; an error stops the work and the result is 0.0.
 * Each evaluation resets that state, so one object serves one evaluation at a time.
 */
#include "eval.h"

#include <QByteArray>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

const double kTrueLimit = 1e-7;
const double kPi = 3.141592653;

// Names rewritten to the letter 'A' + row; the order makes ">=" win over ">",
// "asin" over "sin" and "rand" over "rad".
const char *const kNames[26] = {
    ">=", "<=", "!=", "==", ">", "<",
    "asin", "acos", "atan", "sin", "cos", "tan", "rand", "deg", "if", "rad",
    "log", "ln", "exp", "min", "max", "sign", "round", "floor", "abs", "sqrt"};

// Indexed by row like kNames, so both tables must change together. No entry may exceed 3, the size
// of args in reduce.
const int kNameArity[26] = {2, 2, 2, 2, 2, 2,
                            1, 1, 1, 1, 1, 1, 2, 1, 3, 1,
                            2, 1, 1, 2, 2, 1, 1, 1, 1, 1};

struct OperaInfo
{
    char c;
    int priority;
    int arity;
};

// A higher priority binds tighter. '(' ranks below the operators compared with it, so it stops the
// popping in toPostfix. ',' takes one operand and returns it unchanged: max(1,2) becomes 1 2 , U,
// where the comma hands back 2 and U still finds both numbers.
const OperaInfo kOperas[] = {
    {'+', 3, 2}, {'-', 3, 2}, {'*', 4, 2}, {'/', 4, 2}, {'^', 5, 2},
    {'!', 5, 1}, {'%', 5, 2}, {'(', -4, 0}, {')', -5, 0}, {',', -1, 1},
    {'&', 1, 2}, {'|', 0, 2}, {'~', 5, 1}, {'#', 8, 1},
};

const OperaInfo *findOpera(char c)
{
    for (const OperaInfo &info : kOperas) {
        if (info.c == c)
            return &info;
    }
    return nullptr;
}

bool isTrue(double v)
{
    return std::fabs(v) >= kTrueLimit;
}

// Truncates toward zero to an int; values beyond the int range saturate and NaN gives 0,
// so no conversion is undefined.
int truncInt(double v)
{
    // NaN compares false with both bounds, so without this test it would reach the cast at the
    // end.
    if (std::isnan(v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

} // namespace

Eval::Eval()
{
    reset();
}

void Eval::reset()
{
    m_top = -1;
    m_signCount = 0;
    m_reverseCount = 0;
    m_error = NoError;
    // The fixed seed makes a formula with rand give the same result on each evaluation, while
    // several rand calls within one formula draw successive numbers.
    m_random.seed(0);
}

double Eval::eval(const QString &text, bool translate)
{
    // Encodes into the fixed buffer as UTF-8 (the local 8-bit encoding here) without
    // allocating.
    int len = 0;
    const int count = text.size();
    for (int i = 0; i < count; ++i) {
        uint code = text.at(i).unicode();
        // A surrogate pair is two QChars but one code point, so ++i consumes its second half; an
        // unpaired half takes the three-byte form below.
        if (QChar::isHighSurrogate(code) && i + 1 < count && text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(ushort(code), text.at(++i).unicode());
        char bytes[4];
        int n;
        if (code < 0x80) {
            bytes[0] = char(code);
            n = 1;
        } else if (code < 0x800) {
            bytes[0] = char(0xC0 | (code >> 6));
            bytes[1] = char(0x80 | (code & 0x3F));
            n = 2;
        } else if (code < 0x10000) {
            bytes[0] = char(0xE0 | (code >> 12));
            bytes[1] = char(0x80 | ((code >> 6) & 0x3F));
            bytes[2] = char(0x80 | (code & 0x3F));
            n = 3;
        } else {
            bytes[0] = char(0xF0 | (code >> 18));
            bytes[1] = char(0x80 | ((code >> 12) & 0x3F));
            bytes[2] = char(0x80 | ((code >> 6) & 0x3F));
            bytes[3] = char(0x80 | (code & 0x3F));
            n = 4;
        }
        if (len + n > MaxTextBytes) {
            reset();
            m_error = ErrTooLong;
            return 0.0;
        }
        std::memcpy(m_text + len, bytes, size_t(n));
        len += n;
    }
    m_text[len] = '\0';
    return evalBuffer(m_text, translate);
}

// Works in the caller's buffer: translation and the rewriting of minus signs change the text in
// place, so it must be writable.
double Eval::eval(char *text, bool translate)
{
    reset();
    if (!text) {
        m_error = ErrNotOneResult;
        return 0.0;
    }
    if (strnlen(text, MaxTextBytes + 1) > size_t(MaxTextBytes)) {
        m_error = ErrTooLong;
        return 0.0;
    }
    return evalBuffer(text, translate);
}

double Eval::evalBuffer(char *text, bool translate)
{
    reset();
    // Translation has to come before the minus signs are examined: in ">=-1" the byte before the
    // minus is '=', which is no operator, while in "A-1" it is a letter that marks the minus as a
    // sign.
    if (translate)
        tranString(text);
    if (std::strchr(text, '-'))
        replaceNegetive(text);

    if (!tokenize(text))
        return 0.0;
    if (!toPostfix())
        return 0.0;
    reduce();

    // Anything but one remaining number is an error: an empty text leaves none, and 2(3) leaves
    // two because nothing joins them.
    if (m_error == NoError && m_reverseCount == 1 && m_reverse[0].kind == KindNumber)
        return m_reverse[0].value;
    if (m_error == NoError)
        m_error = ErrNotOneResult;
    return 0.0;
}

bool Eval::tokenize(const char *text)
{
    // A number's digits and point, gathered as the text goes (blanks and small letters inside a
    // number are skipped), then read as the nearest double to the whole decimal number: summing
    // digit by digit would round at every digit and miss the last bits of a long number.
    char digits[MaxTextBytes + 1];
    int count = 0;
    bool inFraction = false;
    const auto pushNumber = [this, &digits, &count] {
        double number = 0.0;
        if (std::from_chars(digits, digits + count, number).ec != std::errc())
            number = 0.0;
        pushSignNum(number);
        count = 0;
    };

    for (const char *p = text; *p && m_error == NoError; ++p) {
        const char c = *p;
        if ((c >= '0' && c <= '9') || c == '.') {
            if (c == '.') {
                if (inFraction) {
                    m_error = ErrSecondDecimalPoint;
                    break;
                }
                inFraction = true;
            }
            if (count < MaxTextBytes)
                digits[count++] = c;
        } else if (isOperator(c)) {
            // An operator is what ends a number, so the gathered digits go into m_signs ahead of
            // it, and the next number may have its own point.
            if (count > 0)
                pushNumber();
            inFraction = false;
            pushSignOpera(c);
        }
        // Anything else (blanks, small letters, '=') is skipped and does not end a number.
    }
    if (m_error == NoError && count > 0)
        pushNumber();
    return m_error == NoError;
}

bool Eval::toPostfix()
{
    for (int i = 0; i < m_signCount && m_error == NoError; ++i) {
        const Entry &e = m_signs[i];
        if (e.kind == KindNumber) {
            pushReverseNum(e.value);
        } else if (e.opera == '(') {
            pushOpera('(');
        } else if (e.opera == ')') {
            for (;;) {
                if (!isNotEmptyOperaS()) {
                    m_error = ErrUnmatchedClose;
                    break;
                }
                const char top = popOpera();
                if (top == '(')
                    break;
                pushReverseOpera(top);
            }
        } else {
            // Waiting operators of equal or higher priority go out first, so equal ones group from
            // the left: 8-3-2 becomes 8 3 - 2 - and gives 3. In 1+2*3 the + keeps waiting, which
            // gives 1 2 3 * +.
            const int own = getPriority(e.opera);
            while (m_error == NoError && isNotEmptyOperaS() && getPriority(getTopOpera()) >= own)
                pushReverseOpera(popOpera());
            pushOpera(e.opera);
        }
    }
    // The remaining operators leave with the latest first. A '(' that was not closed is discarded,
    // so (1+2 gives 3.
    while (m_error == NoError && isNotEmptyOperaS()) {
        const char c = popOpera();
        if (c != '(' && c != ')')
            pushReverseOpera(c);
    }
    return m_error == NoError;
}

// Takes the leftmost operator each round; the entries before it are numbers, so its operands stand
// directly in front of it. In 2 3 4 * + the * has index 3 and first is 1; 3 and 4 give 12, and 2
// 12 + remains. A round removes arity + 1 entries and adds one, so the list shrinks until no
// operator is left.
void Eval::reduce()
{
    double args[3];
    while (m_error == NoError) {
        int index = -1;
        for (int i = 0; i < m_reverseCount; ++i) {
            if (m_reverse[i].kind == KindOperator) {
                index = i;
                break;
            }
        }
        if (index < 0)
            return;

        const char op = m_reverse[index].opera;
        const int arity = getOperaArgNum(op);
        if (m_error != NoError)
            return;
        // index is also the number of entries before the operator, so a larger arity means an
        // operand is missing.
        if (arity > index || arity > 3) {
            m_error = ErrMissingOperand;
            return;
        }
        const int first = index - arity;
        for (int k = 0; k < arity; ++k) {
            if (m_reverse[first + k].kind != KindNumber) {
                m_error = ErrMissingOperand;
                return;
            }
            args[k] = m_reverse[first + k].value;
        }
        const double result = calculateOpera(op, args);
        if (m_error != NoError)
            return;
        for (int k = 0; k <= arity; ++k)
            deleteReverseItem(first);
        insertReverseNum(first, result);
    }
}

double Eval::calculateOpera(char op, const double *args)
{
    if (op >= 'A' && op <= 'Z')
        return calculate(op, args);

    const double a = args[0];
    const double b = args[1];
    switch (op) {
    case '+':
        return a + b;
    case '-':
        return a - b;
    case '*':
        return a * b;
    case '/':
        if (b == 0.0) {
            m_error = ErrDomain;
            return 0.0;
        }
        return a / b;
    case '^':
        return std::pow(a, b);
    case '!':
        return fact(truncInt(a));
    case '%': {
        // Both operands are cut to whole numbers, and the result has the sign of the left one: 7.9
        // % 3 gives 1, -7 % 3 gives -1.
        const int l = truncInt(a);
        const int r = truncInt(b);
        if (r == 0) {
            m_error = ErrDomain;
            return 0.0;
        }
        if (r == -1)
            return 0.0; // INT_MIN % -1 would overflow
        return l % r;
    }
    case ',':
        return a;
    case '&':
        return (isTrue(a) && isTrue(b)) ? 1.0 : 0.0;
    case '|':
        return (isTrue(a) || isTrue(b)) ? 1.0 : 0.0;
    case '~':
        return isTrue(a) ? 0.0 : 1.0;
    case '#':
        // The sign has priority 8, above '^', so -2^2 is (-2)^2 and gives 4.
        return -a;
    default:
        m_error = ErrNoCalculation;
        return 0.0;
    }
}

double Eval::calculate(char letter, const double *args)
{
    const double a = args[0];
    const double b = args[1];
    switch (letter) {
    case 'A':
        return a >= b ? 1.0 : 0.0;
    case 'B':
        return a <= b ? 1.0 : 0.0;
    case 'C':
        // The tolerance absorbs rounding: 0.1+0.2 differs from 0.3 in its last bits and still
        // counts as equal.
        return std::fabs(a - b) >= kTrueLimit ? 1.0 : 0.0;
    case 'D':
        return std::fabs(a - b) <= kTrueLimit ? 1.0 : 0.0;
    case 'E':
        return a > b ? 1.0 : 0.0;
    case 'F':
        return a < b ? 1.0 : 0.0;
    case 'G':
    case 'H':
        if (a < -1.0 || a > 1.0) {
            m_error = ErrDomain;
            return 0.0;
        }
        return letter == 'G' ? std::asin(a) : std::acos(a);
    case 'I':
        return std::atan(a);
    case 'J':
        return std::sin(a);
    case 'K':
        return std::cos(a);
    case 'L':
        return std::tan(a);
    case 'M': {
        // The negated condition refuses NaN as well, since its comparisons are false; log and ln
        // are written the same way.
        if (!(a >= 0.0 && b >= 0.0 && b - a >= 1.0)) {
            m_error = ErrDomain;
            return 0.0;
        }
        const long long low = truncInt(a);
        const long long span = (long long)truncInt(b) - low;
        if (span <= 0) {
            m_error = ErrDomain;
            return 0.0;
        }
        const long long r = (long long)m_random();
        // For a non-negative r the result runs from low + 1 to low + span: rand(1,6) has low 1 and
        // span 5 and gives 2 to 6.
        return double(low + 1 + r % span);
    }
    case 'N':
        return a / kPi * 180.0;
    case 'O':
        // Both branches were already computed by reduce, so an error in the one not chosen still
        // fails the formula, as in if(1,2,1/0).
        return isTrue(a) ? b : args[2];
    case 'P':
        return a / 180.0 * kPi;
    case 'Q':
        // a is the base and b the value: log(2,8) gives 3. Base 1 is refused because its
        // logarithm, the divisor, is 0.
        if (!(a > 0.0 && a != 1.0 && b > 0.0)) {
            m_error = ErrDomain;
            return 0.0;
        }
        return std::log(b) / std::log(a);
    case 'R':
        if (!(a > 0.0)) {
            m_error = ErrDomain;
            return 0.0;
        }
        return std::log(a);
    case 'S':
        return std::exp(a);
    case 'T':
        return a < b ? a : b;
    case 'U':
        return a > b ? a : b;
    case 'V':
        return a >= 0.0 ? 1.0 : -1.0;
    case 'W':
        return truncInt(a + 0.5);
    case 'X':
        return truncInt(a);
    case 'Y':
        return std::fabs(a);
    case 'Z':
        if (a < 0.0) {
            m_error = ErrDomain;
            return 0.0;
        }
        return std::sqrt(a);
    default:
        m_error = ErrNoCalculation;
        return 0.0;
    }
}

void Eval::pushOpera(char c)
{
    if (m_top + 1 >= MaxEntries) {
        m_error = ErrTooLong;
        return;
    }
    m_operaStack[++m_top] = c;
}

char Eval::popOpera()
{
    if (m_top < 0) {
        m_error = ErrEmptyOperatorStack;
        return 0;
    }
    return m_operaStack[m_top--];
}

char Eval::getTopOpera()
{
    if (m_top < 0) {
        m_error = ErrEmptyOperatorStack;
        return 0;
    }
    return m_operaStack[m_top];
}

bool Eval::isNotEmptyOperaS() const
{
    return m_top >= 0;
}

void Eval::pushSignNum(double value)
{
    if (m_signCount >= MaxEntries) {
        m_error = ErrTooLong;
        return;
    }
    m_signs[m_signCount++] = Entry{KindNumber, value, 0};
}

void Eval::pushSignOpera(char c)
{
    if (m_signCount >= MaxEntries) {
        m_error = ErrTooLong;
        return;
    }
    m_signs[m_signCount++] = Entry{KindOperator, 0.0, c};
}

void Eval::pushReverseNum(double value)
{
    insertReverseNum(m_reverseCount, value);
}

void Eval::pushReverseOpera(char c)
{
    if (m_reverseCount >= MaxEntries) {
        m_error = ErrTooLong;
        return;
    }
    m_reverse[m_reverseCount++] = Entry{KindOperator, 0.0, c};
}

void Eval::insertReverseNum(int index, double value)
{
    if (m_reverseCount >= MaxEntries || index < 0 || index > m_reverseCount) {
        m_error = ErrTooLong;
        return;
    }
    for (int i = m_reverseCount; i > index; --i)
        m_reverse[i] = m_reverse[i - 1];
    m_reverse[index] = Entry{KindNumber, value, 0};
    ++m_reverseCount;
}

void Eval::deleteReverseItem(int index)
{
    if (index < 0 || index >= m_reverseCount)
        return;
    for (int i = index; i + 1 < m_reverseCount; ++i)
        m_reverse[i] = m_reverse[i + 1];
    --m_reverseCount;
}

// Comparisons (A to F) rank between arithmetic and '&', so 1+2>2&1 means ((1+2)>2)&1. Named
// functions rank at 8, so in sin(1)+2 the sine is taken before the sum.
int Eval::getPriority(char c)
{
    if (const OperaInfo *info = findOpera(c))
        return info->priority;
    if (c >= 'A' && c <= 'F')
        return 2;
    if (c >= 'G' && c <= 'Z')
        return 8;
    m_error = ErrNoPriority;
    return 0;
}

int Eval::getOperaArgNum(char c)
{
    if (const OperaInfo *info = findOpera(c))
        return info->arity;
    if (c >= 'A' && c <= 'Z')
        return kNameArity[c - 'A'];
    m_error = ErrNoCalculation;
    return 0;
}

bool Eval::isOperator(char c)
{
    return (c >= 'A' && c <= 'Z') || (c != '\0' && findOpera(c) != nullptr);
}

bool Eval::isNumber(char c)
{
    return (c >= '0' && c <= '9') || c == '.';
}

int Eval::fact(int n)
{
    if (n < 0)
        return -1;
    if (n < 2)
        return n;
    // 34! and beyond hold 2^32 as a factor, so their 32-bit product is 0.
    if (n >= 34)
        return 0;
    // Unsigned arithmetic wraps in a defined way where int would overflow: 13! comes out as
    // 1932053504.
    quint32 product = 1;
    for (int i = n; i >= 2; --i)
        product *= quint32(i);
    return int(product);
}

void Eval::replaceString(char *text, int pos, int count, const char *replacement)
{
    const size_t len = std::strlen(text);
    const size_t repLen = std::strlen(replacement);
    if (pos < 0 || size_t(pos) + size_t(count) > len || repLen > size_t(count))
        return; // only shrinking replacements, so the text never grows past its buffer
    std::memcpy(text + pos, replacement, repLen);
    // The ranges may overlap, hence memmove; the extra byte is the terminator. In sin(1), J
    // replaces the first byte and 4 bytes move to position 1.
    std::memmove(text + pos + repLen, text + pos + count, len - size_t(pos) - size_t(count) + 1);
}

void Eval::tranString(char *text)
{
    for (int pos = 0; text[pos] != '\0'; ++pos) {
        for (int row = 0; row < 26; ++row) {
            const char *name = kNames[row];
            const size_t nameLen = std::strlen(name);
            // A letter just written matches no name, so the remaining rows leave it alone:
            // sin(1)>=0 becomes J(1)A0.
            if (std::strncmp(text + pos, name, nameLen) == 0) {
                const char letter[2] = {char('A' + row), '\0'};
                replaceString(text, pos, int(nameLen), letter);
            }
        }
    }
}

void Eval::replaceNegetive(char *text)
{
    for (int pos = 0; text[pos] != '\0'; ++pos) {
        if (text[pos] != '-')
            continue;
        if (pos == 0) {
            text[pos] = '#';
            continue;
        }
        const char before = text[pos - 1];
        // ')' counts as an operator but ends an operand, so the minus in (1)-2 stays a
        // subtraction, while the one in 2*-3 becomes '#'. In 1--2 just the second one changes.
        if (before != ')' && isOperator(before))
            text[pos] = '#';
    }
}

QString Eval::getTransFormula(const QString &text)
{
    if (text.isEmpty())
        return QString();
    QByteArray bytes = text.toLatin1();
    tranString(bytes.data());
    // tranString shortens the text but not the size of bytes, so the result is read up to the
    // terminator, leaving out the old tail.
    return QString::fromLatin1(bytes.constData());
}

// Looks for the untranslated names, comparison signs included: 1>0 is complex, while 1+2 and the
// already translated J(1) are not.
bool Eval::isComplexFormula(const QString &text)
{
    for (const char *name : kNames) {
        if (text.contains(QLatin1String(name)))
            return true;
    }
    return false;
}
