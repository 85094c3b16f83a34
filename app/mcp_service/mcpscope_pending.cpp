// Tools whose handlers are not in this build yet. Each answers ToolNotBuilt; a handler that is
// built moves out of this file into the file of its tool group.
#include "mcpscope.h"

#define MCP_TOOL_NOT_BUILT(handler, tool)                                                         \
    QJsonObject McpScope::handler(const QJsonValue &id, const QJsonObject &)                      \
    {                                                                                             \
        return ToolNotBuilt(id, QStringLiteral(tool));                                            \
    }
#define MCP_ID_ONLY_TOOL_NOT_BUILT(handler, tool)                                                 \
    QJsonObject McpScope::handler(const QJsonValue &id)                                           \
    {                                                                                             \
        return ToolNotBuilt(id, QStringLiteral(tool));                                            \
    }

// Connection and target tools.
MCP_ID_ONLY_TOOL_NOT_BUILT(HandleStartConnect, "start-connect")
MCP_ID_ONLY_TOOL_NOT_BUILT(HandleStopConnect, "stop-connect")
MCP_ID_ONLY_TOOL_NOT_BUILT(HandleRestartConnect, "restart-connect")
MCP_ID_ONLY_TOOL_NOT_BUILT(HandleGetChipModel, "get-chip-model")
MCP_ID_ONLY_TOOL_NOT_BUILT(HandleGetAxfPath, "get-axf-path")
MCP_TOOL_NOT_BUILT(HandleGetConnectionStatus, "get-connection-status")

// Sequence ticket tools.
MCP_TOOL_NOT_BUILT(HandleGetSeqTickets, "get-seq-tickets")
MCP_TOOL_NOT_BUILT(HandleGetSeqTicket, "get-seq-ticket")
MCP_TOOL_NOT_BUILT(HandleSaveSeqTicket, "save-seq-ticket")
MCP_TOOL_NOT_BUILT(HandleDeleteSeqTicket, "delete-seq-ticket")
MCP_TOOL_NOT_BUILT(HandleRunSeqTicket, "run-seq-ticket")
MCP_TOOL_NOT_BUILT(HandleStopSeqTicket, "stop-seq-ticket")
MCP_TOOL_NOT_BUILT(HandleGetSeqRunStatus, "get-seq-exec-status")

// Variable read, history and write tools.
MCP_TOOL_NOT_BUILT(HandleReadVar, "read-var")
MCP_TOOL_NOT_BUILT(HandleReadVarList, "read-var-list")
MCP_TOOL_NOT_BUILT(HandleGetVarInfo, "get-var-info")
MCP_TOOL_NOT_BUILT(HandleGetVarNames, "get-var-names")
MCP_TOOL_NOT_BUILT(HandleGetVarTable, "get-var-table")
MCP_TOOL_NOT_BUILT(HandleReadVarHistory, "read-var-history")
MCP_TOOL_NOT_BUILT(HandleReadVarListHistory, "read-var-list-history")
MCP_TOOL_NOT_BUILT(HandleWriteVar, "write-var")
MCP_TOOL_NOT_BUILT(HandleWriteVarList, "write-var-list")

// Form tools.
MCP_TOOL_NOT_BUILT(HandleGetForms, "get-forms")
MCP_TOOL_NOT_BUILT(HandleAddVarToForm, "add-var-to-form")
MCP_TOOL_NOT_BUILT(HandleRemoveVarFromForm, "remove-var-from-form")
MCP_TOOL_NOT_BUILT(HandleGetMotorInfo, "get-motor-info")
MCP_TOOL_NOT_BUILT(HandleReadCurve, "read-curve")

// RTT channel tools.
MCP_TOOL_NOT_BUILT(HandleReadRtt, "read-rtt")
MCP_TOOL_NOT_BUILT(HandleReadRttHistory, "read-rtt-history")
MCP_TOOL_NOT_BUILT(HandleReadRttLog, "read-rtt-log")

// Dynamic-RTT tools.
MCP_TOOL_NOT_BUILT(HandleGetDynamicRttSupport, "get-dynamic-rtt-support")
MCP_TOOL_NOT_BUILT(HandleGetDynamicRttStatus, "get-dynamic-rtt-status")
MCP_TOOL_NOT_BUILT(HandleStartDynamicRtt, "start-dynamic-rtt")
MCP_ID_ONLY_TOOL_NOT_BUILT(HandleStopDynamicRtt, "stop-dynamic-rtt")
MCP_TOOL_NOT_BUILT(HandleReadDynamicRtt, "read-dynamic-rtt")
MCP_TOOL_NOT_BUILT(HandleReadDynamicRttHistory, "read-dynamic-rtt-history")
