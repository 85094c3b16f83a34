#pragma once

#include <QString>
#include <QtGlobal>

// One tool's rules at the access arbiter.
struct ToolAccessPolicy
{
    bool needsArbiter = false; // the call enters the arbiter before the tool runs
    bool mutating = false;     // an unknown outcome reserves resourceMask under the call's id
    int priority = 0;          // 1 (lowest) .. 4
    quint32 resourceMask = 0;
    int timeoutMs = 0;         // how long the call may wait at the arbiter
};

// The policy of a tool (exact, case-sensitive name); all zero for read-only tools without a
// gate and for unknown names.
ToolAccessPolicy GetToolAccessPolicy(const QString &toolName);

// The JSON-RPC error code of an AccessArbiter::Enter refusal.
int ArbiterCodeToRpcCode(int enterResult);
