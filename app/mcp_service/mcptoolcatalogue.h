#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The most items a list argument takes in one call, as "maxItems" of its schema. One call runs
// in the GUI thread from start to end, and an item of a variable list may cost a target
// transfer: 0.1 to 0.3 ms on the simulated target, about 45 ms through the emulated firmware's
// serial agent, so 32 keep a call under 1.5 s there, clear of the 3 s read-stall watchdog.
// Window changes cost well under 1 ms per name, ticket steps about 0.1 ms.
constexpr int kMaxVarsPerCall = 32;
constexpr int kMaxFormVarsPerCall = 100;
constexpr int kMaxTicketSteps = 1000;
// The most items an answer that grows with the firmware or with time holds (CBoundedContent
// also bounds its bytes): names and table rows of the variable lists, points of a history.
constexpr int kMaxVarNamesPerCall = 1000;
constexpr int kMaxVarTableRowsPerCall = 500;
constexpr int kMaxHistoryPointsPerCall = 1000;

// The 37 tools that "tools/list" announces, in catalogue order: each {"name", "description",
// "inputSchema"}; every schema is {"type":"object","properties":{...},"required":[...]}, and
// every list parameter carries its "maxItems".
QJsonArray BuildToolList();

// The -32602 message for a list argument longer than the tool's schema allows ("maxItems"),
// or empty when every list argument of the call fits.
QString ListArgumentProblem(const QString &toolName, const QJsonObject &arguments);

// Input schemas of the three tools whose parameters are objects or need more than one line.
QJsonObject BuildSaveSeqTicketSchema();
QJsonObject BuildStartDynamicRttSchema();
QJsonObject BuildReadDynamicRttHistorySchema();

// What get-show-types answers: [{"name":"Unsigned"}, ... {"name":"Enum"}], the seven scalar
// display types in index order.
QJsonArray BuildShowTypeList();
