// The dispatcher: one row per tool of the catalogue, in catalogue order.
#include "mcpscope.h"

#include "mcpresponses.h"
#include "mcptoolcatalogue.h"

namespace {

using WithArguments = QJsonObject (McpScope::*)(const QJsonValue &, const QJsonObject &);
using IdOnly = QJsonObject (McpScope::*)(const QJsonValue &);

} // namespace

// Finds the tool by a linear scan of a fixed table and calls the member function its row points
// to. The handler runs on this object in the calling thread, and its response goes back unchanged.
QJsonObject McpScope::DispatchTool(const QJsonValue &id, const QString &toolName,
                                   const QJsonObject &arguments)
{
    // A row must set exactly one of the two function pointers. The loop below tests only handler
    // and takes idOnly for granted when handler is null, so a row with neither would call through
    // a null pointer.
    struct Route
    {
        const char *name;
        WithArguments handler;
        IdOnly idOnly; // tools that read no argument
    };
    // Static and constant, so the table is set up once and calls on the GUI thread and on workers
    // can read it without a lock. A new tool needs its row here, or its calls end in the error
    // after the loop.
    static const Route kRoutes[] = {
        {"read-var", &McpScope::HandleReadVar, nullptr},
        {"read-var-history", &McpScope::HandleReadVarHistory, nullptr},
        {"read-var-list", &McpScope::HandleReadVarList, nullptr},
        {"read-var-list-history", &McpScope::HandleReadVarListHistory, nullptr},
        {"write-var", &McpScope::HandleWriteVar, nullptr},
        {"write-var-list", &McpScope::HandleWriteVarList, nullptr},
        {"read-curve", &McpScope::HandleReadCurve, nullptr},
        {"read-rtt", &McpScope::HandleReadRtt, nullptr},
        {"read-rtt-history", &McpScope::HandleReadRttHistory, nullptr},
        {"read-rtt-log", &McpScope::HandleReadRttLog, nullptr},
        {"get-forms", &McpScope::HandleGetForms, nullptr},
        {"add-var-to-form", &McpScope::HandleAddVarToForm, nullptr},
        {"get-motor-info", &McpScope::HandleGetMotorInfo, nullptr},
        {"start-connect", nullptr, &McpScope::HandleStartConnect},
        {"stop-connect", nullptr, &McpScope::HandleStopConnect},
        {"restart-connect", nullptr, &McpScope::HandleRestartConnect},
        {"get-var-names", &McpScope::HandleGetVarNames, nullptr},
        {"get-chip-model", nullptr, &McpScope::HandleGetChipModel},
        {"get-axf-path", nullptr, &McpScope::HandleGetAxfPath},
        {"get-var-info", &McpScope::HandleGetVarInfo, nullptr},
        {"get-var-table", &McpScope::HandleGetVarTable, nullptr},
        {"get-connection-status", &McpScope::HandleGetConnectionStatus, nullptr},
        {"get-show-types", nullptr, &McpScope::HandleGetShowTypes},
        {"remove-var-from-form", &McpScope::HandleRemoveVarFromForm, nullptr},
        {"start-dynamic-rtt", &McpScope::HandleStartDynamicRtt, nullptr},
        {"stop-dynamic-rtt", nullptr, &McpScope::HandleStopDynamicRtt},
        {"get-dynamic-rtt-status", &McpScope::HandleGetDynamicRttStatus, nullptr},
        {"read-dynamic-rtt", &McpScope::HandleReadDynamicRtt, nullptr},
        {"read-dynamic-rtt-history", &McpScope::HandleReadDynamicRttHistory, nullptr},
        {"get-dynamic-rtt-support", &McpScope::HandleGetDynamicRttSupport, nullptr},
        {"get-seq-tickets", &McpScope::HandleGetSeqTickets, nullptr},
        {"get-seq-ticket", &McpScope::HandleGetSeqTicket, nullptr},
        {"save-seq-ticket", &McpScope::HandleSaveSeqTicket, nullptr},
        {"delete-seq-ticket", &McpScope::HandleDeleteSeqTicket, nullptr},
        {"run-seq-ticket", &McpScope::HandleRunSeqTicket, nullptr},
        {"stop-seq-ticket", &McpScope::HandleStopSeqTicket, nullptr},
        {"get-seq-exec-status", &McpScope::HandleGetSeqRunStatus, nullptr},
    };

    for (const Route &route : kRoutes) {
        // The comparison is case-sensitive and covers the whole name: "Read-Var" matches no row.
        if (toolName != QLatin1String(route.name))
            continue;
        // For "stop-connect" handler is null, so the id-only form runs and whatever arguments the
        // client sent are dropped without an error.
        return route.handler ? (this->*route.handler)(id, arguments) : (this->*route.idOnly)(id);
    }
    // Reached only when no row matched. The name is echoed so that the client can see what it
    // asked for.
    return MakeErrorResponse(id, MCP_ERR_METHOD_NOT_FOUND, QStringLiteral("工具不存在: ") + toolName);
}

// Needs neither a window nor the engine: the list is built anew for each call and sent as JSON
// inside a text result.
QJsonObject McpScope::HandleGetShowTypes(const QJsonValue &id)
{
    return MakeTextResult(id, CompactJsonText(BuildShowTypeList()));
}
