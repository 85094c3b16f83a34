#include "toolaccesspolicy.h"

#include "accessarbiter.h"
#include "mcpresponses.h"

namespace {

struct PolicyRow
{
    const char *name;
    ToolAccessPolicy policy;
};

// needsArbiter, mutating, priority, resourceMask, timeoutMs. Tools not listed take no gate and
// change nothing.
const PolicyRow kPolicies[] = {
    {"write-var", {true, true, 2, 2, 2000}},
    {"write-var-list", {true, true, 2, 2, 2000}},
    {"start-dynamic-rtt", {true, true, 2, 6, 3000}},
    {"stop-dynamic-rtt", {true, true, 2, 6, 3000}},
    {"run-seq-ticket", {true, true, 2, 10, 3000}},
    {"stop-seq-ticket", {true, true, 2, 10, 3000}},
    {"add-var-to-form", {true, true, 2, 24, 2000}},
    {"remove-var-from-form", {true, true, 2, 24, 2000}},
    {"save-seq-ticket", {true, true, 2, 24, 2000}},
    {"delete-seq-ticket", {true, true, 2, 24, 2000}},
    // The main window's connect and disconnect deal with the gate themselves.
    {"start-connect", {false, true, 4, 31, 0}},
    {"stop-connect", {false, true, 4, 31, 0}},
    {"restart-connect", {false, true, 4, 31, 0}},
    // Reads of variables wait their turn with the cyclic reads (the link's poll priority):
    // agents reading as fast as they can from many clients never starve the windows' reads,
    // which would fail and drop the link.
    {"read-var", {true, false, 0, 2, 1000}},
    {"read-var-list", {true, false, 0, 2, 1000}},
    {"get-var-info", {true, false, 0, 2, 1000}},
    // The connection state is the main window's and the link manager's, read without the
    // target: it never waits for a busy or failing link.
    {"get-connection-status", {false, false, 1, 1, 500}},
    {"get-dynamic-rtt-status", {true, false, 1, 6, 1000}},
    {"get-dynamic-rtt-support", {true, false, 1, 6, 1000}},
    {"get-seq-exec-status", {true, false, 1, 8, 500}},
};

} // namespace

ToolAccessPolicy GetToolAccessPolicy(const QString &toolName)
{
    for (const PolicyRow &row : kPolicies) {
        if (toolName == QLatin1String(row.name))
            return row.policy;
    }
    return ToolAccessPolicy();
}

int ArbiterCodeToRpcCode(int enterResult)
{
    switch (enterResult) {
    case AccessArbiter::ENTER_STOPPING:
        return MCP_ERR_SERVER_STOPPING;
    case AccessArbiter::ENTER_RESERVED:
        return MCP_ERR_TOOL_OUTCOME_UNKNOWN;
    case AccessArbiter::ENTER_QUEUE_FULL:
        return MCP_ERR_RESOURCE_QUEUE_FULL;
    case AccessArbiter::ENTER_CANCELLED:
        return MCP_ERR_TOOL_CALL_CANCELLED;
    default:
        return MCP_ERR_RECONCILIATION_CACHE_MISS;
    }
}
