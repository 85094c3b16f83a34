/*
 * Checks typed decimal text against an upper limit.
 */
#include "myuintvalidator.h"

MyUIntValidator::MyUIntValidator(quint32 top, QObject *parent) : QValidator(parent), m_top(top) {}

QValidator::State MyUIntValidator::validate(QString &input, int &) const
{
    if (input.isEmpty())
        return Intermediate;
    // Ten digits suffice for 4294967295, and the cap keeps the 64-bit sum below from overflowing.
    if (input.size() > 10)
        return Invalid;
    quint64 v = 0;
    for (const QChar c : qAsConst(input)) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return Invalid;
        v = v * 10 + quint64(c.unicode() - '0');
    }
    return v <= m_top ? Acceptable : Invalid;
}
