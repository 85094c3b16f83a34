#pragma once

#include <QString>
#include <QStringList>

// The program's own encoding of a ticket step's condition and action texts, which the ticket
// libraries store without reading.
//
// Condition: name, operator and value written together ("speed>=100"); "null" or "" mean no
// condition. Action type: one of the names "写值" (write), "命令" (console command) and "描述"
// (description), stored in the language the step was edited in. Write object: "name=value".

// The comparison operators, two-character operators before their one-character prefixes.
extern const QStringList g_condOperators;

// Splits a condition into variable name, operator and value; the outputs change only on
// success. The operator is looked for after every "->" of a member access, so "p->x>5" gives
// "p->x", ">" and "5". No blanks are trimmed.
bool ParseActCondition(const QString &text, QString &name, QString &oper, QString &value);

// Splits "name=value" at its one "="; false (outputs untouched) for none or several.
bool ParseWriteObj(const QString &text, QString &name, QString &value);

enum TicketActKind {
    ACT_WRITE = 0,
    ACT_COMMAND = 1,
    ACT_DESC = 2,
    ACT_UNKNOWN = -1
};

// The three type names in the language in force, in the order write, command, description.
QStringList ActTypeNames();
// The kind a stored type name stands for: its Chinese source text, its translation in the
// language in force or its English translation all count, so tickets edited under either
// language (or written by the tools, which store the source texts) run under both.
TicketActKind ActKindOf(const QString &typeText);
