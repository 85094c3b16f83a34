#pragma once

#include <QString>

// One step of a sequence ticket. The condition and action texts belong to the program's
// hooks; the ticket libraries store them without reading them. "null" means "not set".
struct SeqStep
{
    QString ticketName;                        // filled by the editor, never stored in the file
    int no = 0;                                // 1-based, display only
    QString desc = QStringLiteral("null");
    QString actCondition = QStringLiteral("null");
    QString actType = QStringLiteral("null");
    QString actObj = QStringLiteral("null");
    int timeOut = 0;                           // seconds, kept but not used by the runner
    int timeDelay = 1;                         // seconds to wait after the action
};
