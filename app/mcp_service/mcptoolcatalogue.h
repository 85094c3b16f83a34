#pragma once

#include <QJsonArray>
#include <QJsonObject>

// The 37 tools that "tools/list" announces, in catalogue order: each {"name", "description",
// "inputSchema"}; every schema is {"type":"object","properties":{...},"required":[...]}.
QJsonArray BuildToolList();

// Input schemas of the three tools whose parameters are objects or need more than one line.
QJsonObject BuildSaveSeqTicketSchema();
QJsonObject BuildStartDynamicRttSchema();
QJsonObject BuildReadDynamicRttHistorySchema();

// What get-show-types answers: [{"name":"Unsigned"}, ... {"name":"Enum"}], the seven scalar
// display types in index order.
QJsonArray BuildShowTypeList();
