/*
 * Narrows Qt's number validators so that unwanted text is refused while it is typed.
 */
#include "myvalidator.h"

MyIntValidator::MyIntValidator(QObject *parent)
    : QIntValidator(parent)
{
}

QValidator::State MyIntValidator::validate(QString &input, int &pos) const
{
    // "007" gives "7", which is shorter, so it is refused; "" and "-" give "0", which is not, and
    // go on to the base class.
    const QString canonical = QString::number(input.toInt());
    if (canonical.size() < input.size())
        return Invalid;
    return QIntValidator::validate(input, pos);
}

// Parsing as 64 bits lets values beyond int be clamped to the nearer bound; unparsable text stays
// unchanged.
void MyIntValidator::fixup(QString &input) const
{
    bool ok = false;
    const qlonglong value = input.toLongLong(&ok);
    if (!ok)
        return;
    if (value > top())
        input = QString::number(top());
    else if (value < bottom())
        input = QString::number(bottom());
}

MyDoubleValidator::MyDoubleValidator(QObject *parent)
    : QDoubleValidator(parent)
{
}

QValidator::State MyDoubleValidator::validate(QString &input, int &pos) const
{
    if (input.isEmpty())
        return Intermediate;
    const State state = QDoubleValidator::validate(input, pos);
    if (state == Intermediate) {
        bool ok = false;
        const double value = locale().toDouble(input, &ok);
        if (ok && (value < bottom() || value > top()))
            return Invalid;
    }
    return state;
}
