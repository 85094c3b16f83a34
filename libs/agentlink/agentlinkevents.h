#pragma once

#include <QEvent>

// Event types that carry a tool call to the handler's thread and its result back to the
// server's thread. They sit in the program's custom event table next to 2000..2015.
constexpr QEvent::Type AgentLinkCallEventType = static_cast<QEvent::Type>(3000);
constexpr QEvent::Type AgentLinkResultEventType = static_cast<QEvent::Type>(3001);
