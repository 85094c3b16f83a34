#pragma once

#include "utilbase_global.h"

#include <QString>

#include <random>

// Evaluates an arithmetic formula text to a double (display formulas "f(x)").
// Function and comparison names are rewritten to single capital letters, a minus after an
// operator becomes a unary minus, the text is converted to postfix order and reduced from
// left to right; every error gives the result 0.
//
// All working storage is inside the object, so an evaluation allocates nothing. An
// evaluator holds one evaluation at a time: keep one per thread.
class UTILBASE_EXPORT Eval
{
public:
    enum ErrorCode {
        NoError = 0,
        ErrSecondDecimalPoint = 1,
        ErrEmptyOperatorStack = 2,
        ErrUnmatchedClose = 3,
        ErrNoPriority = 4,
        ErrNotOneResult = 5,
        ErrNoCalculation = 6,
        ErrMissingOperand = 7,
        ErrDomain = 8,
        ErrTooLong = 9 // text over MaxTextBytes bytes or over MaxEntries tokens
    };

    static constexpr int MaxTextBytes = 999;
    static constexpr int MaxEntries = 1024;

    Eval();

    // Converts the text to the local 8-bit encoding and evaluates that copy.
    double eval(const QString &text, bool translate);
    // Evaluates a zero-terminated text, rewriting it in place.
    double eval(char *text, bool translate);

    // The error code of the last evaluation (0 after a success).
    int lastError() const { return m_error; }

    // The text as Latin-1 with every function and comparison name rewritten to its letter.
    static QString getTransFormula(const QString &text);
    // True when any function or comparison name occurs in the text (case-sensitive).
    static bool isComplexFormula(const QString &text);

private:
    struct Entry
    {
        int kind; // 0 number, 1 operator
        double value;
        char opera;
    };
    enum { KindNumber = 0, KindOperator = 1 };

    double evalBuffer(char *text, bool translate);
    void reset();

    void pushOpera(char c);
    char popOpera();
    char getTopOpera();
    bool isNotEmptyOperaS() const;

    void pushSignNum(double value);
    void pushSignOpera(char c);
    void pushReverseNum(double value);
    void pushReverseOpera(char c);
    void insertReverseNum(int index, double value);
    void deleteReverseItem(int index);

    int getPriority(char c);
    int getOperaArgNum(char c);
    static bool isOperator(char c);
    static bool isNumber(char c);
    static int fact(int n);

    static void tranString(char *text);
    static void replaceNegetive(char *text);
    static void replaceString(char *text, int pos, int count, const char *replacement);

    bool tokenize(const char *text);
    bool toPostfix();
    void reduce();
    double calculateOpera(char op, const double *args);
    double calculate(char letter, const double *args);

    char m_operaStack[MaxEntries];
    int m_top;
    int m_error;
    Entry m_signs[MaxEntries];
    int m_signCount;
    Entry m_reverse[MaxEntries];
    int m_reverseCount;
    char m_text[MaxTextBytes + 1];
    std::minstd_rand m_random;

    friend class tst_Eval;
};
