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

// Sequence ticket tools.
MCP_TOOL_NOT_BUILT(HandleGetSeqTickets, "get-seq-tickets")
MCP_TOOL_NOT_BUILT(HandleGetSeqTicket, "get-seq-ticket")
MCP_TOOL_NOT_BUILT(HandleSaveSeqTicket, "save-seq-ticket")
MCP_TOOL_NOT_BUILT(HandleDeleteSeqTicket, "delete-seq-ticket")
MCP_TOOL_NOT_BUILT(HandleRunSeqTicket, "run-seq-ticket")
MCP_TOOL_NOT_BUILT(HandleStopSeqTicket, "stop-seq-ticket")
MCP_TOOL_NOT_BUILT(HandleGetSeqRunStatus, "get-seq-exec-status")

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
