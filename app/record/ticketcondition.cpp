#include "ticketcondition.h"

#include <cmath>

const QStringList g_condOperators = {QStringLiteral(">="), QStringLiteral("<="),
                                     QStringLiteral("=="), QStringLiteral(">"),
                                     QStringLiteral("<")};

namespace {

// The text with every "->" of a member access blanked out, so that its ">" is never taken for
// an operator; positions stay those of the original text.
QString MaskArrows(const QString &text)
{
    QString masked = text;
    int at = 0;
    while ((at = masked.indexOf(QStringLiteral("->"), at)) >= 0) {
        masked[at] = QChar(0x1);
        masked[at + 1] = QChar(0x1);
        at += 2;
    }
    return masked;
}

} // namespace

bool ParseActCondition(const QString &text, QString &name, QString &oper, QString &value)
{
    const QString masked = MaskArrows(text);
    for (const QString &op : g_condOperators) {
        const int first = masked.indexOf(op);
        if (first < 0)
            continue;
        if (masked.indexOf(op, first + op.size()) >= 0)
            return false;
        name = text.left(first);
        oper = op;
        value = text.mid(first + op.size());
        return true;
    }
    return false;
}

bool ConditionNumber(const QString &value, double &number)
{
    const QString text = value.trimmed();
    // A decimal number only: no "0x" prefix, no "inf" or "nan".
    for (const QChar c : text) {
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char('+')
            && c != QLatin1Char('e') && c != QLatin1Char('E'))
            return false;
    }
    bool ok = false;
    const double parsed = text.toDouble(&ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    number = parsed;
    return true;
}

