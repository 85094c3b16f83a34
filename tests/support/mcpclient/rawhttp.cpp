/*
 * Speaks HTTP through blocking socket calls and handles requests and responses as plain bytes. A
 * request text is assembled first, exchanged over a new loopback connection, and the raw answer is
 * then searched for its status, a header or the body. Nothing is kept between calls: the key and
 * the session id travel as arguments. A session starts with initialize, whose response header
 * gives the id that the initialized notification and later requests carry.
 */
#include "rawhttp.h"

#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

QByteArray RawHttpExchange(quint16 port, const QByteArray &request, int timeoutMs, QString *error)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        *error = QStringLiteral("socket: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return {};
    }
    // Split into seconds and microseconds: 1500 ms becomes 1 and 500000. The limit holds for each
    // send and receive on its own, not for the exchange as a whole.
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray received;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        *error = QStringLiteral("connect: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    } else {
        for (int sent = 0; sent < request.size();) {
            // The kernel may take just part of the request, so the next send starts after the
            // bytes already accepted. MSG_NOSIGNAL makes a connection closed by the peer an error
            // return; without it SIGPIPE would end the test process.
            const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) {
                *error = QStringLiteral("send after %1 bytes: %2").arg(sent).arg(QString::fromLocal8Bit(strerror(errno)));
                break;
            }
            sent += int(n);
        }
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n == 0)
                break;
            if (n < 0) {
                // Appended, so that the text of a failed send before it is kept; reading goes on
                // after such a failure because an answer may already have arrived.
                error->append(QStringLiteral(" recv: %1").arg(QString::fromLocal8Bit(strerror(errno))));
                break;
            }
            received.append(buffer, int(n));
        }
    }
    ::close(fd);
    return received;
}

int RawHttpStatus(const QByteArray &response)
{
    if (!response.startsWith("HTTP/1.1 "))
        return 0;
    // The prefix is nine characters long, so "HTTP/1.1 202 Accepted" gives 202.
    return response.mid(9, 3).toInt();
}

QByteArray RawHttpBody(const QByteArray &response)
{
    const int end = response.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : response.mid(end + 4);
}

QByteArray RawHttpHeader(const QByteArray &response, const QByteArray &name)
{
    const int end = response.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = response.left(end < 0 ? response.size() : end).split('\n');
    for (QByteArray line : lines) {
        // Trimming removes the '\r' that splitting at '\n' leaves. Only the first colon divides
        // name from value, so a value may contain colons itself.
        line = line.trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QByteArray McpHttpRequest(const QByteArray &method, quint16 port, const QByteArray &apiKey,
                          const QByteArray &session, const QByteArray &body)
{
    QByteArray request = method + " /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    if (method == "GET") {
        request += "Accept: text/event-stream\r\n";
    } else {
        request += "Accept: application/json, text/event-stream\r\n";
        // Only a POST announces a length, so a body belongs with that method alone.
        if (method == "POST")
            request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    if (!apiKey.isEmpty())
        request += "Authorization: Bearer " + apiKey + "\r\n";
    if (!session.isEmpty())
        request += "Mcp-Session-Id: " + session + "\r\n";
    return request + "\r\n" + body;
}

QByteArray McpExchange(quint16 port, const QByteArray &key, const QByteArray &session,
                       const QByteArray &method, const QByteArray &body)
{
    // The reason of a failure is dropped here: callers see an empty or shortened response, and an
    // empty one has status 0.
    QString error;
    return RawHttpExchange(port, McpHttpRequest(method, port, key, session, body), 30000, &error);
}

QByteArray ToolCallBody(int id, const QByteArray &tool, const QByteArray &arguments)
{
    // Both texts go in verbatim, so the tool name must need no JSON escaping and the arguments
    // must be valid JSON.
    return R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) + R"(,"method":"tools/call","params":{"name":")"
           + tool + R"(","arguments":)" + arguments + "}}";
}

QByteArray OpenRawSession(quint16 port, const QByteArray &key)
{
    const QByteArray opened = McpExchange(port, key, {}, "POST",
        R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"raw","version":"1"}}})");
    const QByteArray session = RawHttpHeader(opened, "Mcp-Session-Id");
    // The id counts only once the server has accepted the notification with 202.
    if (session.isEmpty()
        || RawHttpStatus(McpExchange(port, key, session, "POST",
                                     R"({"jsonrpc":"2.0","method":"notifications/initialized"})")) != 202)
        return {};
    return session;
}
