#pragma once

#include <QString>
#include <QStringList>

// The program's own encoding of a ticket step's condition, which the ticket libraries store
// without reading: name, operator and value written together ("speed>=100"); "null" or ""
// mean no condition. The value is the number the variable's value is compared with.

// The comparison operators, two-character operators before their one-character prefixes.
extern const QStringList g_condOperators;

// Splits a condition into variable name, operator and value; the outputs change only on
// success. The operator is looked for after every "->" of a member access, so "p->x>5" gives
// "p->x", ">" and "5". No blanks are trimmed.
bool ParseActCondition(const QString &text, QString &name, QString &oper, QString &value);

// The value of a condition as the number it is compared with: a decimal number, blanks
// around it aside. False for anything else (a name, a hexadecimal text, an infinity), which
// no comparison can use.
bool ConditionNumber(const QString &value, double &number);
