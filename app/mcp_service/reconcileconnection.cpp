/*
 * Answers a connection call by comparing the state its tool aims at with the present one; it
 * connects and disconnects nothing itself.
 */
#include "reconcileconnection.h"

#include "mcpresponses.h"

ReconcileOutcome ReconcileConnectionOutcome(const QJsonValue &id, const QString &toolName,
                                            const QJsonObject &arguments, bool connected)
{
    bool wantConnected = false;
    if (toolName == QLatin1String("start-connect"))
        wantConnected = true;
    else if (toolName != QLatin1String("stop-connect"))
        return ReconcileOutcome();

    // Arguments rule out a proof even when the state fits. Without them, "stop-connect" is proven
    // while connected is false and not proven while it is true.
    if (!arguments.isEmpty() || connected != wantConnected)
        return {ReconcileOutcome::NOT_PROVEN,
                MakeNamedError(id, MCP_ERR_BUSINESS_RECONCILIATION_NOT_PROVEN)};

    // Past the check above, connected equals wantConnected, so desiredState and connected agree.
    const QJsonObject structured{
        {QStringLiteral("reconciled"), true},
        {QStringLiteral("reconciliationMethod"), QStringLiteral("connection-state")},
        {QStringLiteral("tool"), toolName},
        {QStringLiteral("desiredState"),
         wantConnected ? QStringLiteral("connected") : QStringLiteral("disconnected")},
        {QStringLiteral("connected"), connected}};
    return {ReconcileOutcome::PROVEN, MakeTextResult(id, CompactJsonText(structured))};
}
