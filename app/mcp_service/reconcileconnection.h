#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The outcome of reconciling a connection tool's call from the present connection state.
struct ReconcileOutcome
{
    enum Status { NOT_APPLICABLE = 0, NOT_PROVEN = 1, PROVEN = 2 };

    int status = NOT_APPLICABLE;
    QJsonObject response;
};

// For a "start-connect" or "stop-connect" call that the guard no longer knows: PROVEN with a
// reconciled result when the call had no arguments and the target is in the state the tool
// wanted, NOT_PROVEN (error -32050) otherwise; NOT_APPLICABLE for every other tool.
ReconcileOutcome ReconcileConnectionOutcome(const QJsonValue &id, const QString &toolName,
                                            const QJsonObject &arguments, bool connected);
