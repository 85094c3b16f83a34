#pragma once

#include "utilbase_global.h"

#include <QDoubleValidator>
#include <QIntValidator>

// Accepts only the canonical decimal form of an int (no leading zeros, no plus sign).
class UTILBASE_EXPORT MyIntValidator : public QIntValidator
{
    Q_OBJECT

public:
    explicit MyIntValidator(QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};

// Rejects a number outside the bounds outright instead of leaving it intermediate.
class UTILBASE_EXPORT MyDoubleValidator : public QDoubleValidator
{
    Q_OBJECT

public:
    explicit MyDoubleValidator(QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
};
