#pragma once

// Plain blocking HTTP exchanges with the MCP endpoint on 127.0.0.1 over system sockets, for
// tests that play many clients at once from threads of their own (no event loop needed).
#include <QByteArray>
#include <QString>

// Connects, sends all of `request`, then reads until the server closes. A failure to connect,
// send or receive (a reset, no answer within timeoutMs) is reported in `error`; what arrived
// is returned all the same.
QByteArray RawHttpExchange(quint16 port, const QByteArray &request, int timeoutMs, QString *error);

// The status code of a raw response; 0 when it has no status line.
int RawHttpStatus(const QByteArray &response);
// The body of a raw response (what follows the header block).
QByteArray RawHttpBody(const QByteArray &response);
// The value of a response header, matched without regard to case; empty when absent.
QByteArray RawHttpHeader(const QByteArray &response, const QByteArray &name);

// A request to /mcp as a standard client sends it: `method` "POST" with a JSON body, "GET"
// for the event stream, "DELETE" to end the session; the key and the session as headers when
// given.
QByteArray McpHttpRequest(const QByteArray &method, quint16 port, const QByteArray &apiKey,
                          const QByteArray &session, const QByteArray &body = QByteArray());

// One request of a client that plays the standard transport by hand (30 s to answer); the raw
// response.
QByteArray McpExchange(quint16 port, const QByteArray &apiKey, const QByteArray &session,
                       const QByteArray &method, const QByteArray &body = QByteArray());
// The body of a tools/call with that id.
QByteArray ToolCallBody(int id, const QByteArray &tool, const QByteArray &arguments = "{}");
// initialize and the initialized notification; the session, or empty.
QByteArray OpenRawSession(quint16 port, const QByteArray &apiKey);
