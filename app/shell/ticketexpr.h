#pragma once

#include "ticketcondition.h"

#include <QString>
#include <QStringList>

// The program's own encoding of a ticket step's action texts, which the ticket libraries store
// without reading (the condition's is in ticketcondition.h).
//
// Action type: one of the names "写值" (write), "命令" (console command) and "描述"
// (description), stored in the language the step was edited in. Write object: "name=value".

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
