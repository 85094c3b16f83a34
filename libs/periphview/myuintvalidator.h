#pragma once


#include <QValidator>

// Accepts decimal numbers from 0 to an unsigned 32-bit top; a wider number is invalid, so it
// cannot be typed.
class MyUIntValidator : public QValidator
{
    Q_OBJECT

public:
    explicit MyUIntValidator(quint32 top, QObject *parent = nullptr);

    quint32 Top() const { return m_top; }
    State validate(QString &input, int &pos) const override;

private:
    quint32 m_top;
};
