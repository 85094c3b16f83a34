// Tool calls with arbitrary arguments through the MCP tool service, in front of the shared fakes:
// an offscreen application, a scripted prompter (no modal dialog ever waits), a main window that
// is not connected and cannot connect, an RTT data window and one value, curve and parameter
// window, and a project in a temporary folder, so that the ticket and picture tools write only
// there. Every answer must be one well-formed JSON-RPC response to the call that was sent.
//
// An input is a tool and the text of its arguments, in one of two forms:
//   "<tool name>\n<arguments>"      when the first byte is a lower-case letter; any name, also an
//                                   unknown one; a normal call with a new numeric id;
//   <selector><mode><arguments>     otherwise: the selector picks a tool of the catalogue, the
//                                   mode how the call is sent (the Mode bits).
// The arguments are any one JSON value; empty text leaves them out. An object goes to McpScope
// as the endpoint hands it on (guard, arbiter, dispatcher, tool); any other value goes to the
// running endpoint over 127.0.0.1, which must refuse it. Text that is not one JSON value, or
// repeats a key (the endpoint refuses that before any tool sees it), is not a call.
#include "accessarbiter.h"
#include "agentlinkcancellationstate.h"
#include "fakemainwindow.h"
#include "fakeprompter.h"
#include "fakerttwindow.h"
#include "frmvarplot.h"
#include "frmvarview.h"
#include "frmwriter.h"
#include "mcpscope.h"
#include "mcptoolcatalogue.h"
#include "strictjson.h"

#include <QApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

enum Mode : uint8_t {
    StringId = 1,     // the id is a string instead of a number
    ReuseId = 2,      // the id of the previous call: the guard's record of it is taken over
    ReconcileOnly = 4 // a reconcile-only request
};

struct Harness
{
    QTemporaryDir *folder = nullptr;
    FakeMainWindow *window = nullptr;
    McpScope *scope = nullptr;
    QStringList tools;
    quint16 port = 0;
    QByteArray session;
    qint64 lastId = 0;
};

Harness g_harness;

[[noreturn]] void Fail(const char *what, const QJsonObject &response)
{
    fprintf(stderr, "fuzz_mcptools: %s\n%s\n", what,
            QJsonDocument(response).toJson(QJsonDocument::Indented).constData());
    abort();
}

bool IsInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && std::floor(number) == number && number >= INT_MIN
           && number <= INT_MAX;
}

void CheckResponse(const QJsonObject &response, const QJsonValue &id);

void CheckContent(const QJsonObject &result, const QJsonObject &response)
{
    const QJsonValue content = result.value(QStringLiteral("content"));
    if (!content.isArray() || content.toArray().isEmpty())
        Fail("result without content items", response);
    for (const QJsonValue &entry : content.toArray()) {
        const QJsonObject item = entry.toObject();
        const QString type = item.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("text")) {
            if (!item.value(QStringLiteral("text")).isString())
                Fail("text item without text", response);
        } else if (type == QLatin1String("image")) {
            if (!item.value(QStringLiteral("data")).isString()
                || !item.value(QStringLiteral("mimeType")).isString())
                Fail("image item without data or type", response);
        } else {
            Fail("content item of no known type", response);
        }
    }
    if (result.contains(QStringLiteral("isError")) && !result.value(QStringLiteral("isError")).isBool())
        Fail("isError not a boolean", response);
    if (result.contains(QStringLiteral("structuredContent"))) {
        const QJsonValue structured = result.value(QStringLiteral("structuredContent"));
        if (!structured.isObject())
            Fail("structuredContent not an object", response);
    }
}

void CheckResult(const QJsonObject &result, const QJsonValue &id, const QJsonObject &response)
{
    if (!result.contains(QStringLiteral("vyt_aiReconciliation"))) {
        CheckContent(result, response);
        return;
    }
    const QJsonObject wrapper = result.value(QStringLiteral("vyt_aiReconciliation")).toObject();
    if (!wrapper.value(QStringLiteral("status")).isString())
        Fail("reconciliation without status", response);
    if (wrapper.value(QStringLiteral("status")).toString() == QLatin1String("terminal")) {
        const QJsonValue terminal = wrapper.value(QStringLiteral("response"));
        if (!terminal.isObject())
            Fail("terminal reconciliation without response", response);
        CheckResponse(terminal.toObject(), id);
    }
}

void CheckResponse(const QJsonObject &response, const QJsonValue &id)
{
    for (auto it = response.begin(); it != response.end(); ++it) {
        if (it.key() != QLatin1String("jsonrpc") && it.key() != QLatin1String("id")
            && it.key() != QLatin1String("result") && it.key() != QLatin1String("error"))
            Fail("member outside JSON-RPC", response);
    }
    if (response.value(QStringLiteral("jsonrpc")) != QJsonValue(QStringLiteral("2.0")))
        Fail("jsonrpc is not \"2.0\"", response);
    if (!response.contains(QStringLiteral("id")) || response.value(QStringLiteral("id")) != id)
        Fail("id not echoed", response);
    const bool hasResult = response.contains(QStringLiteral("result"));
    const bool hasError = response.contains(QStringLiteral("error"));
    if (hasResult == hasError)
        Fail("not exactly one of result and error", response);
    if (hasError) {
        const QJsonValue error = response.value(QStringLiteral("error"));
        if (!error.isObject() || !IsInteger(error.toObject().value(QStringLiteral("code")))
            || !error.toObject().value(QStringLiteral("message")).isString())
            Fail("error without integer code or message", response);
        return;
    }
    const QJsonValue result = response.value(QStringLiteral("result"));
    if (!result.isObject())
        Fail("result not an object", response);
    CheckResult(result.toObject(), id, response);
}

// What the endpoint sends is the compact text of the response; it must read back as the same
// object under the endpoint's own strict rules.
void CheckWireForm(const QJsonObject &response)
{
    const QByteArray text = QJsonDocument(response).toJson(QJsonDocument::Compact);
    QJsonDocument reread;
    if (ScanStrictJson(text, &reread) != StrictJsonOk || !reread.isObject())
        Fail("response text does not read back", response);
}

// One request over HTTP to the running endpoint in the harness's session; the body of its
// answer, and its header block when asked.
QByteArray PostToEndpoint(const QByteArray &body, bool reconcileOnly, QByteArray *head = nullptr)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), g_harness.port);
    if (!socket.waitForConnected(5000)) {
        fprintf(stderr, "fuzz_mcptools: the endpoint does not accept connections\n");
        abort();
    }
    QByteArray request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(g_harness.port)
                         + "\r\nContent-Type: application/json\r\nContent-Length: "
                         + QByteArray::number(body.size()) + "\r\n";
    if (reconcileOnly)
        request += "x-vyt_ai_reconcile_only: 1\r\n";
    if (!g_harness.session.isEmpty())
        request += "mcp-session-id: " + g_harness.session + "\r\n";
    request += "\r\n" + body;
    socket.write(request);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    answer += socket.readAll();
    const int split = answer.indexOf("\r\n\r\n");
    if (!answer.startsWith("HTTP/1.1 200 ") || split < 0) {
        fprintf(stderr, "fuzz_mcptools: the endpoint answered\n%s\n", answer.constData());
        abort();
    }
    if (head)
        *head = answer.left(split);
    return answer.mid(split + 4);
}

void CallOverEndpoint(const QJsonValue &id, const QString &tool, const QJsonValue &arguments,
                      bool reconcileOnly)
{
    const QJsonObject call{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                           {QStringLiteral("id"), id},
                           {QStringLiteral("method"), QStringLiteral("tools/call")},
                           {QStringLiteral("params"),
                            QJsonObject{{QStringLiteral("name"), tool},
                                        {QStringLiteral("arguments"), arguments}}}};
    const QByteArray body = PostToEndpoint(QJsonDocument(call).toJson(QJsonDocument::Compact),
                                           reconcileOnly);
    QJsonDocument document;
    if (ScanStrictJson(body, &document) != StrictJsonOk || !document.isObject()) {
        fprintf(stderr, "fuzz_mcptools: the endpoint's answer is not one JSON object\n%s\n",
                body.constData());
        abort();
    }
    const QJsonObject response = document.object();
    CheckResponse(response, id);
    if (!response.contains(QStringLiteral("error")))
        Fail("arguments that are not an object were taken", response);
}

void DropMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        fprintf(stderr, "fuzz_mcptools: %s\n", qPrintable(message));
        abort();
    }
}

// Whatever a call left behind in the fakes and the arbiter goes before the next one.
void ResetBetweenCalls()
{
    FakeMainWindow *window = g_harness.window;
    window->events.clear();
    window->raised.clear();
    window->consoleCommands.clear();
    window->saveAsFolders.clear();
    window->connected = false;
    AccessArbiter::instance().ReleaseReservations(~0u);
    AccessArbiter::instance().ClearStopping();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// The font configuration library keeps its caches for the life of the process and frees them
// never; what it holds is not the tool service's.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto *folder = new QTemporaryDir;
    if (!folder->isValid())
        abort();
    // Settings and the user's own folders of the program lie in the temporary folder too.
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, folder->path().toLocal8Bit());
    std::atexit([]() { delete g_harness.folder; });
    g_harness.folder = folder;
    qInstallMessageHandler(DropMessage);

    static int argc = 1;
    static char name[] = "fuzz_mcptools";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
    new FakePrompter;

    auto *window = new FakeMainWindow;
    window->connectResult = false;
    window->projPath = folder->filePath(QStringLiteral("fuzz.vyproj"));
    window->rttWindow = new FakeRttWindow;
    window->Install();
    auto *view = new FrmVarView;
    auto *plot = new FrmVarPlot;
    auto *writer = new FrmWriter;
    view->setWindowTitle(QStringLiteral("数值1"));
    plot->setWindowTitle(QStringLiteral("曲线1"));
    writer->setWindowTitle(QStringLiteral("参数1"));
    view->SetActive(true);
    plot->SetActive(true);
    writer->SetActive(true);
    window->viewForms << view;
    window->plotForms << plot;
    window->writerForms << writer;
    g_harness.window = window;

    for (const QJsonValue &tool : BuildToolList())
        g_harness.tools << tool.toObject().value(QStringLiteral("name")).toString();
    g_harness.scope = new McpScope;
    if (!g_harness.scope->Start(0))
        abort();
    g_harness.port = g_harness.scope->ServerPort();
    QByteArray head;
    PostToEndpoint(R"({"jsonrpc":"2.0","id":0,"method":"initialize"})", false, &head);
    const int at = head.indexOf("\r\nMcp-Session-Id: ");
    g_harness.session = at < 0 ? QByteArray() : head.mid(at + 18, 32);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return -1;
    const char *bytes = reinterpret_cast<const char *>(data);
    QString tool;
    uint8_t mode = 0;
    QByteArray text;
    if (data[0] >= 'a' && data[0] <= 'z') {
        const QByteArray input(bytes, int(size));
        const int newline = input.indexOf('\n');
        tool = QString::fromUtf8(input.left(newline < 0 ? input.size() : newline));
        text = newline < 0 ? QByteArray() : input.mid(newline + 1);
    } else {
        if (size < 2)
            return -1;
        tool = g_harness.tools.at(data[0] % g_harness.tools.size());
        mode = data[1];
        text = QByteArray(bytes + 2, int(size - 2));
    }

    QJsonValue arguments;
    if (!text.trimmed().isEmpty()) {
        QJsonDocument wrapped;
        if (ScanStrictJson('[' + text + ']', &wrapped) != StrictJsonOk || wrapped.array().size() != 1)
            return -1;
        arguments = wrapped.array().first();
    }

    const qint64 number = (mode & ReuseId) && g_harness.lastId > 0 ? g_harness.lastId : ++g_harness.lastId;
    const QJsonValue id = (mode & StringId) ? QJsonValue(QStringLiteral("c%1").arg(number))
                                            : QJsonValue(double(number));
    const bool reconcileOnly = mode & ReconcileOnly;

    if (arguments.isUndefined() || arguments.isObject()) {
        const QJsonObject response = g_harness.scope->ExecuteGuarded(
            id, tool, arguments.toObject(), reconcileOnly,
            QSharedPointer<AgentLinkCancellationState>::create());
        CheckResponse(response, id);
        CheckWireForm(response);
    } else {
        CallOverEndpoint(id, tool, arguments, reconcileOnly);
    }
    ResetBetweenCalls();
    return 0;
}
