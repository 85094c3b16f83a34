/*
 * Drives tool calls along their whole path and checks what the client is told and what stays
 * behind. A call is entered in the guard, waits at the access gate if its tool needs that, runs in
 * a scripted or the real dispatcher, and has its response recorded for a later reconcile-only
 * request. A change whose outcome the client did not learn leaves a reservation that blocks
 * further changes until it is reconciled. The gate and its reservations belong to one arbiter for
 * the whole process, so they are cleared around the cases.
 */
#include "accessarbiter.h"
#include "agentlinkcallevent.h"
#include "agentlinkcancellationstate.h"
#include "fakemainwindow.h"
#include "fakeprompter.h"
#include "mcpresponses.h"
#include "mcpscope.h"
#include "mcptoolcatalogue.h"
#include "reconcileconnection.h"
#include "toolaccesspolicy.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using State = QSharedPointer<AgentLinkCancellationState>;

// McpScope with a scripted tool in place of the dispatcher, so that the guarded execution can
// be driven through every branch; without a script the real dispatcher answers.
class ScriptedScope : public McpScope
{
public:
    using Tool = std::function<QJsonObject(const QJsonValue &, const QString &, const QJsonObject &)>;

    // Must be set before a call is handed to another thread, since DispatchTool reads it outside
    // the lock.
    Tool tool;
    // The tools that reached DispatchTool, in that order. A call refused by the guard or at the
    // gate leaves no name here, which is how the cases prove that nothing ran.
    QStringList ran;
    QMutex ranMutex; // tools on worker threads record their runs too


    // Calls the base dispatcher by its qualified name, which skips the override below, so neither
    // the script nor the ran list takes part.
    QJsonObject Dispatch(const QJsonValue &id, const QString &toolName, const QJsonObject &arguments)
    {
        return McpScope::DispatchTool(id, toolName, arguments);
    }

protected:
    QJsonObject DispatchTool(const QJsonValue &id, const QString &toolName,
                             const QJsonObject &arguments) override
    {
        {
            // The lock ends with this block, before the tool starts. A script may call
            // ExecuteGuarded and come back here on the same thread; with this non-recursive mutex
            // still held that would deadlock. Tools on worker threads would also run one after the
            // other.
            QMutexLocker lock(&ranMutex);
            ran.append(toolName);
        }
        return tool ? tool(id, toolName, arguments) : McpScope::DispatchTool(id, toolName, arguments);
    }
};

// Holds the access arbiter from another thread until destroyed.
class GateHolder
{
public:
    // The constructor returns after Enter has, so it is settled by then whether the gate was won;
    // Result tells, with 0 for success. The lease is a local of the thread and lives until the
    // destructor lets the thread go on.
    explicit GateHolder(quint32 mask)
        : m_thread([this, mask]() {
              AccessLease lease;
              m_result = AccessArbiter::instance().Enter(4, mask, QStringLiteral("holder"), 5000, &lease);
              m_entered.release();
              m_release.acquire();
          })
    {
        m_entered.acquire();
    }
    ~GateHolder()
    {
        // The release has to come before the join, which would otherwise wait forever. The join is
        // needed because destroying a thread that is still joinable ends the program.
        m_release.release();
        m_thread.join();
    }
    int Result() const { return m_result; }

private:
    QSemaphore m_entered;
    QSemaphore m_release;
    // Written on the holder's thread and read on the test's; -1 means that Enter has not returned.
    std::atomic<int> m_result{-1};
    // Declared last so that the semaphores and the result exist before the thread that uses them
    // starts.
    std::thread m_thread;
};

QJsonObject Ok(const QJsonValue &id, const QString &text)
{
    return MakeTextResult(id, text);
}

// Gives an empty object for a success, from which Code reads 0 and Message an empty string.
QJsonObject Error(const QJsonObject &response)
{
    return response.value(QStringLiteral("error")).toObject();
}

int Code(const QJsonObject &response)
{
    return Error(response).value(QStringLiteral("code")).toInt();
}

QString Message(const QJsonObject &response)
{
    return Error(response).value(QStringLiteral("message")).toString();
}

// Reads the first content item. An error or empty content gives an empty string, so a match with a
// real text also proves that the call succeeded.
QString FirstText(const QJsonObject &response)
{
    return response.value(QStringLiteral("result")).toObject().value(QStringLiteral("content"))
        .toArray().first().toObject().value(QStringLiteral("text")).toString();
}

// Unwraps the answer to a reconcile-only request, which carries the recorded response next to the
// status terminal. A refusal of the request itself has no such wrapper and gives an empty object,
// so a code read from the result belongs to the recorded call and not to the request.
QJsonObject Terminal(const QJsonObject &response)
{
    const QJsonObject wrapper = response.value(QStringLiteral("result")).toObject()
                                    .value(QStringLiteral("vyt_aiReconciliation")).toObject();
    if (wrapper.value(QStringLiteral("status")).toString() != QLatin1String("terminal"))
        return QJsonObject();
    return wrapper.value(QStringLiteral("response")).toObject();
}

// The guard compares arguments, so a reconcile-only request has to be built with the same number
// as the call it asks about.
QJsonObject WriteArgs(int value)
{
    return QJsonObject{{QStringLiteral("name"), QStringLiteral("speed")},
                       {QStringLiteral("value"), QString::number(value)}};
}

// A fresh state per call keeps one call's cancellation from reaching another. Reconcile-only
// requests pass an empty State() instead.
State NewState()
{
    return State::create();
}

// Maps the name of the call that left a reservation to the mask of the resources it blocks.
QHash<QString, quint32> Reservations()
{
    return AccessArbiter::instance().Reservations();
}

} // namespace

// Qt Test calls init and cleanup around each test function and around each row of a table, so a
// row does not see the reservations or the stopping state of the one before.
class TestToolExecution : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void accessPolicyTable_data();
    void accessPolicyTable();
    void arbiterResultsBecomeRpcErrors_data();
    void arbiterResultsBecomeRpcErrors();

    void dispatcherRoutesEveryCatalogueTool();
    void unknownToolNames_data();
    void unknownToolNames();
    void getShowTypes();
    void toolResultStructuredContent_data();
    void objectResultIsTheTextResultOfItsText_data();
    void objectResultIsTheTextResultOfItsText();
    void toolResultStructuredContent();
    void responsesKeepTheIdExactly();

    void sameIdRunsAgainAndOnlyReconcileReplays();
    void sessionsKeepTheirCallsAndReservationsApart();
    void mutatingCallCancelledDuringExecution();
    void readCallCancelledDuringExecution();
    void cancelledBeforeExecutionCanBeRetried();
    void oversizedMutatingResponseReservesNothing();
    void busyGateIsRecordedAndRetryable();
    void stoppingGateRefusesGatedToolsOnly();
    void cancelWhileWaitingAtTheGate();
    void callWaitingForTheGateLeavesTheGuiThreadFree();
    void windowFreeCallsDoNotWaitForTheGuiThread();
    void toolRunsInsideTheGate_data();
    void toolRunsInsideTheGate();
    void reservationNameIsTheIdText_data();
    void reservationNameIsTheIdText();

    void stopRefusesCallsAndReservesUnfinishedChanges();
    void stopDropsQueuedCallEvents();
    void reconcileConnectionTools_data();
    void reconcileConnectionTools();
    void reconcileRunningOrConflictingCall();

    void toolCannotOpenPrompts();
    void nestedEventLoopDefersOtherCalls();

private:
    // Made in init and deleted in cleanup. While it lives, Prompter() answers with it outside of
    // tools.
    FakePrompter *m_prompter = nullptr;
};

void TestToolExecution::init()
{
    // Cleared here as well as in cleanup because the arbiter outlives the cases. ~0u has all 32
    // bits set, so no resource is left out.
    AccessArbiter::instance().ReleaseReservations(~0u);
    AccessArbiter::instance().ClearStopping();
    m_prompter = new FakePrompter;
}

void TestToolExecution::cleanup()
{
    delete m_prompter;
    m_prompter = nullptr;
    AccessArbiter::instance().ReleaseReservations(~0u);
    AccessArbiter::instance().ClearStopping();
}

void TestToolExecution::accessPolicyTable_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("needsArbiter");
    QTest::addColumn<bool>("mutating");
    QTest::addColumn<int>("priority");
    // A set of resource bits: 6 is 2 + 4, 10 is 2 + 8, 24 is 8 + 16, and 31 is all five bits from
    // 1 to 16.
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("timeoutMs");

    auto row = [](const char *tool, bool gate, bool mutating, int priority, int mask, int timeout) {
        QTest::newRow(tool) << QString::fromLatin1(tool) << gate << mutating << priority << mask << timeout;
    };
    row("write-var", true, true, 2, 2, 2000);
    row("write-var-list", true, true, 2, 2, 2000);
    row("start-dynamic-rtt", true, true, 2, 6, 3000);
    row("stop-dynamic-rtt", true, true, 2, 6, 3000);
    row("run-seq-ticket", true, true, 2, 10, 3000);
    row("stop-seq-ticket", true, true, 2, 10, 3000);
    row("add-var-to-form", true, true, 2, 24, 2000);
    row("remove-var-from-form", true, true, 2, 24, 2000);
    row("save-seq-ticket", true, true, 2, 24, 2000);
    row("delete-seq-ticket", true, true, 2, 24, 2000);
    // The connection tools do not wait at the gate, hence the time-out of 0, but they still carry
    // a mask. It is what gets reserved when such a call is cut off, as the restart-connect case
    // below shows with 31.
    row("start-connect", false, true, 4, 31, 0);
    row("stop-connect", false, true, 4, 31, 0);
    row("restart-connect", false, true, 4, 31, 0);
    row("read-var", true, false, 0, 2, 1000);
    row("read-var-list", true, false, 0, 2, 1000);
    row("get-var-info", true, false, 0, 2, 1000);
    // Has a mask and a time-out although it does not pass the gate, so needsArbiter is what
    // decides whether a tool waits.
    row("get-connection-status", false, false, 1, 1, 500);
    row("get-dynamic-rtt-status", true, false, 1, 6, 1000);
    row("get-dynamic-rtt-support", true, false, 1, 6, 1000);
    row("get-seq-exec-status", true, false, 1, 8, 500);
    // These 17 tools and the 20 above make up the 37 that the dispatcher case expects in the
    // catalogue. A new tool changes the count there and needs a row here to have its policy
    // checked.
    for (const char *free : {"read-var-history", "read-var-list-history", "read-curve", "read-rtt",
                             "read-rtt-history", "read-rtt-log", "get-forms", "get-motor-info",
                             "get-var-names", "get-chip-model", "get-axf-path", "get-var-table",
                             "get-show-types", "read-dynamic-rtt", "read-dynamic-rtt-history",
                             "get-seq-tickets", "get-seq-ticket"})
        row(free, false, false, 0, 0, 0);
    // An unknown name gets the same policy as an ungated read. Names are matched by case, so
    // Write-Var is not write-var.
    row("no-such-tool", false, false, 0, 0, 0);
    row("Write-Var", false, false, 0, 0, 0);
}

void TestToolExecution::accessPolicyTable()
{
    QFETCH(QString, tool);
    QFETCH(bool, needsArbiter);
    QFETCH(bool, mutating);
    QFETCH(int, priority);
    QFETCH(int, mask);
    QFETCH(int, timeoutMs);

    const ToolAccessPolicy policy = GetToolAccessPolicy(tool);
    QCOMPARE(policy.needsArbiter, needsArbiter);
    QCOMPARE(policy.mutating, mutating);
    QCOMPARE(policy.priority, priority);
    QCOMPARE(int(policy.resourceMask), mask);
    QCOMPARE(policy.timeoutMs, timeoutMs);

    // Every real tool of the table is one of the catalogue's.
    if (tool == QLatin1String("no-such-tool") || tool == QLatin1String("Write-Var"))
        return;
    bool listed = false;
    for (const QJsonValue &entry : BuildToolList())
        listed = listed || entry.toObject().value(QStringLiteral("name")).toString() == tool;
    QVERIFY(listed);
}

void TestToolExecution::arbiterResultsBecomeRpcErrors_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("timed out") << 1 << -32047 << "MCP_RESOURCE_BUSY";
    QTest::newRow("stopping") << 2 << -32045 << "MCP_SERVER_STOPPING";
    QTest::newRow("reserved") << 3 << -32044 << "MCP_RESOURCE_OUTCOME_UNKNOWN";
    QTest::newRow("queue full") << 4 << -32048 << "MCP_RESOURCE_QUEUE_FULL";
    QTest::newRow("cancelled") << 5 << -32049 << "MCP_TOOL_CALL_CANCELLED";
    // A result outside the known ones falls back to the busy code and has no text.
    QTest::newRow("other") << 9 << -32047 << "";
}

void TestToolExecution::arbiterResultsBecomeRpcErrors()
{
    QFETCH(int, result);
    QFETCH(int, code);
    QFETCH(QString, message);
    QCOMPARE(ArbiterCodeToRpcCode(result), code);
    QCOMPARE(AccessArbiter::ResultText(result), message);
}

void TestToolExecution::dispatcherRoutesEveryCatalogueTool()
{
    FakeMainWindow window;
    window.Install();
    ScriptedScope scope;
    const QJsonArray tools = BuildToolList();
    QCOMPARE(tools.size(), 37);
    int id = 1;
    for (const QJsonValue &entry : tools) {
        const QString name = entry.toObject().value(QStringLiteral("name")).toString();
        const QJsonObject response = scope.Dispatch(id, name, QJsonObject());
        // The calls carry no arguments, so a tool may well answer with an error of its own. Only
        // -32601, the code for an unknown method, would show that a catalogue name has no route.
        QVERIFY2(Code(response) != -32601, qPrintable(name));
        QCOMPARE(response.value(QStringLiteral("id")).toInt(), id);
        ++id;
    }
}

void TestToolExecution::unknownToolNames_data()
{
    QTest::addColumn<QString>("name");
    // Names are compared exactly, without trimming or folding of case, and the message repeats the
    // name as it was sent, spaces included.
    QTest::newRow("capitalised") << "Read-Var";
    QTest::newRow("trailing space") << "read-var ";
    QTest::newRow("leading space") << " get-show-types";
    QTest::newRow("other") << "format-disk";
}

void TestToolExecution::unknownToolNames()
{
    QFETCH(QString, name);
    ScriptedScope scope;
    // No script is set, so the refusal comes from the real dispatcher.
    const QJsonObject response = scope.onToolCall(QStringLiteral("u1"), name, QJsonObject(), false);
    QCOMPARE(Code(response), -32601);
    QCOMPARE(Message(response), QStringLiteral("工具不存在: ") + name);
    QCOMPARE(response.value(QStringLiteral("id")).toString(), QStringLiteral("u1"));
    QVERIFY(!response.contains(QStringLiteral("result")));
}

void TestToolExecution::getShowTypes()
{
    ScriptedScope scope;
    // An argument that the tool does not know is ignored and does not make the call fail.
    const QJsonObject response = scope.onToolCall(
        3, QStringLiteral("get-show-types"), QJsonObject{{QStringLiteral("ignored"), true}}, false);
    const QString text = QStringLiteral(
        R"([{"name":"Unsigned"},{"name":"Signed"},{"name":"Hex"},{"name":"Binary"},{"name":"Ascii"},{"name":"Real"},{"name":"Enum"}])");
    QCOMPARE(FirstText(response), text);
    const QJsonObject result = response.value(QStringLiteral("result")).toObject();
    // The text is a JSON array while structuredContent has to be an object, so the array is put
    // under items.
    QCOMPARE(result.value(QStringLiteral("structuredContent")).toObject(),
             (QJsonObject{{QStringLiteral("items"), QJsonDocument::fromJson(text.toUtf8()).array()}}));
    QVERIFY(!result.contains(QStringLiteral("isError")));
    QCOMPARE(response.value(QStringLiteral("jsonrpc")).toString(), QStringLiteral("2.0"));
}

void TestToolExecution::toolResultStructuredContent_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("structured"); // "" when absent

    // Only texts that parse to an object or an array count. A single object is taken as it is, a
    // single array goes under items, and several values are listed under items in their order. A
    // plain message, a bare number or a bare string adds nothing, and with nothing left the member
    // is absent.
    QTest::newRow("plain message") << QStringList{QStringLiteral("启动连接成功")} << QByteArray();
    QTest::newRow("object") << QStringList{QStringLiteral(R"({"a":1})")} << QByteArray(R"({"a":1})");
    QTest::newRow("empty array") << QStringList{QStringLiteral("[]")} << QByteArray(R"({"items":[]})");
    QTest::newRow("array") << QStringList{QStringLiteral(R"([{"a":1},2])")} << QByteArray(R"({"items":[{"a":1},2]})");
    QTest::newRow("bare number") << QStringList{QStringLiteral("42")} << QByteArray();
    QTest::newRow("bare string") << QStringList{QStringLiteral("\"x\"")} << QByteArray();
    QTest::newRow("white space around") << QStringList{QStringLiteral(" \n{\"a\":1} ")}
                                        << QByteArray(R"({"a":1})");
    // Among several values an array is one element, so [2] stays nested and is not spread into the
    // list.
    QTest::newRow("two values") << QStringList{QStringLiteral(R"({"a":1})"), QStringLiteral("[2]")}
                                << QByteArray(R"({"items":[{"a":1},[2]]})");
    QTest::newRow("three objects") << QStringList{QStringLiteral(R"({"a":1})"), QStringLiteral("x = <变量不存在>"),
                                                  QStringLiteral(R"({"a":2})"), QStringLiteral(R"({"a":3})")}
                                   << QByteArray(R"({"items":[{"a":1},{"a":2},{"a":3}]})");
    // What counts is the number of JSON values, not of texts. The first text is not JSON, so the
    // object is used directly and not as a list of one.
    QTest::newRow("one of two") << QStringList{QStringLiteral("x = 1"), QStringLiteral(R"({"b":2})")}
                                << QByteArray(R"({"b":2})");
}

void TestToolExecution::toolResultStructuredContent()
{
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, structured);

    QJsonArray content;
    for (const QString &text : texts)
        content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                   {QStringLiteral("text"), text}});
    // Items of another type never count.
    content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                               {QStringLiteral("text"), QStringLiteral(R"({"z":0})")}});
    const QJsonObject response = MakeToolResult(1, content);
    const QJsonObject result = response.value(QStringLiteral("result")).toObject();
    QCOMPARE(result.value(QStringLiteral("content")).toArray(), content);
    if (structured.isEmpty()) {
        QVERIFY(!result.contains(QStringLiteral("structuredContent")));
    } else {
        // Always an object, as MCP defines it.
        QVERIFY(result.value(QStringLiteral("structuredContent")).isObject());
        QCOMPARE(result.value(QStringLiteral("structuredContent")).toObject(),
                 QJsonDocument::fromJson(structured).object());
    }
}

void TestToolExecution::objectResultIsTheTextResultOfItsText_data()
{
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("a value object") << QByteArray(R"({"addr":"0x20000004","name":"g_sine","type":"Real","value":"-0.5"})");
    QTest::newRow("stale, with its age") << QByteArray(R"({"ageMs":1234567,"name":"x","stale":true})");
    // 4294967296 is 2^32, one more than 32 unsigned bits can hold, and 0.1 has no exact binary
    // form. Both must come out the same with and without the way through text.
    QTest::newRow("fractions and large numbers") << QByteArray(R"({"a":0.1,"b":-1e+300,"c":4294967296,"d":1.5e-7})");
    QTest::newRow("escapes and non-ASCII") << QByteArray(R"({"名":"值\n\"\u0001","n":null})");
    QTest::newRow("nested and empty") << QByteArray(R"({"a":{"b":[1,{"c":[]}]},"e":{}})");
    QTest::newRow("empty") << QByteArray("{}");
}

void TestToolExecution::objectResultIsTheTextResultOfItsText()
{
    QFETCH(QByteArray, json);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // A row with broken JSON would parse to an empty object and pass the comparison without
    // testing anything, so an empty object is accepted only from the row that means it.
    QVERIFY(!object.isEmpty() || json == "{}");
    // One overload takes the object, the other the text made from it. The first must give what the
    // second does, the text item and structuredContent alike.
    const QJsonObject direct = MakeTextResult(QStringLiteral("7"), object);
    const QJsonObject viaText = MakeTextResult(QStringLiteral("7"), CompactJsonText(object));
    QCOMPARE(direct, viaText);
    // Equal objects are not enough, since a client receives text, so the serialised bytes have to
    // agree too.
    QCOMPARE(QJsonDocument(direct).toJson(QJsonDocument::Compact),
             QJsonDocument(viaText).toJson(QJsonDocument::Compact));
}

void TestToolExecution::responsesKeepTheIdExactly()
{
    // A client matches responses by id, so the string 7 must not come back as the number 7.
    QCOMPARE(MakeErrorResponse(QStringLiteral("7"), -32602, QStringLiteral("m")).value(QStringLiteral("id")),
             QJsonValue(QStringLiteral("7")));
    QCOMPARE(MakeErrorResponse(7, -32602, QStringLiteral("m")).value(QStringLiteral("id")), QJsonValue(7));
    // A null id is written out as null and not dropped from the response.
    const QJsonObject error = MakeErrorResponse(QJsonValue(), -32602, QStringLiteral("m"));
    QVERIFY(error.value(QStringLiteral("id")).isNull());
    QCOMPARE(QJsonDocument(error).toJson(QJsonDocument::Compact),
             QByteArray(R"({"error":{"code":-32602,"message":"m"},"id":null,"jsonrpc":"2.0"})"));
    QCOMPARE(MakeTextResult(QJsonArray{1}, QStringLiteral("t")).value(QStringLiteral("id")),
             QJsonValue(QJsonArray{1}));
}

// A normal call always runs, also when its id was used before: a client numbers its calls from
// 0 or 1 every time it starts, and a write sent again must be written again. Only a
// reconcile-only request is answered from the record, which holds the latest run.
void TestToolExecution::sameIdRunsAgainAndOnlyReconcileReplays()
{
    ScriptedScope scope;
    int runs = 0;
    // Numbers the actual runs, so a replay from the record would show up as a repeated text.
    scope.tool = [&runs](const QJsonValue &id, const QString &, const QJsonObject &) {
        return Ok(id, QStringLiteral("run %1").arg(++runs));
    };
    const QJsonObject first = scope.ExecuteGuarded(1, QStringLiteral("write-var"), WriteArgs(5), false, NewState());
    QCOMPARE(FirstText(first), QStringLiteral("run 1"));
    QCOMPARE(FirstText(scope.ExecuteGuarded(1, QStringLiteral("write-var"), WriteArgs(5), false, NewState())),
             QStringLiteral("run 2"));
    // The same id with another tool and other arguments is no conflict for a normal call; it takes
    // over the record that write-var left.
    const QJsonObject other = scope.ExecuteGuarded(1, QStringLiteral("read-var"), WriteArgs(6), false, NewState());
    QCOMPARE(FirstText(other), QStringLiteral("run 3"));
    QCOMPARE(runs, 3);
    QCOMPARE(Terminal(scope.ExecuteGuarded(1, QStringLiteral("read-var"), WriteArgs(6), true, State())), other);
    // The record now belongs to the read-var call, so asking about the earlier write is a
    // conflict.
    QCOMPARE(Code(scope.ExecuteGuarded(1, QStringLiteral("write-var"), WriteArgs(5), true, State())), -32042);
    QCOMPARE(runs, 3);
    QVERIFY(Reservations().isEmpty());
}

// Two sessions number their calls alike: each runs its own call 1, reconciles only its own, and
// a reservation made for one session's call is lifted only by that session.
void TestToolExecution::sessionsKeepTheirCallsAndReservationsApart()
{
    const QString a = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    const QString b = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    ScriptedScope scope;
    State cancelled = NewState();
    scope.tool = [&](const QJsonValue &id, const QString &tool, const QJsonObject &arguments) {
        // The arguments tell the script whose call this is: session a alone sends WriteArgs(1) in
        // a normal call, so b's read is not cancelled.
        if (arguments == WriteArgs(1))
            cancelled->RequestCancel(); // session a's client leaves during its write
        return Ok(id, tool + QLatin1Char(' ') + arguments.value(QStringLiteral("value")).toString());
    };
    // The client is told that the outcome is unknown although the tool did answer. That answer is
    // recorded and waits for the reconcile-only request of session a at the end.
    QCOMPARE(Code(scope.ExecuteGuarded(1, QStringLiteral("write-var"), WriteArgs(1), false, cancelled, a)), -32044);
    const QString nameA = a + QStringLiteral(R"(/{"id":1})");
    QCOMPARE(Reservations(), (QHash<QString, quint32>{{nameA, 2u}}));

    // Session b's call 1 is its own: it runs (a read passes the reservation) and b reconciles
    // it without touching a's reservation.
    const QJsonObject readB = scope.ExecuteGuarded(1, QStringLiteral("read-var"), WriteArgs(2), false, NewState(), b);
    QCOMPARE(FirstText(readB), QStringLiteral("read-var 2"));
    QCOMPARE(Terminal(scope.ExecuteGuarded(1, QStringLiteral("read-var"), WriteArgs(2), true, State(), b)), readB);
    QCOMPARE(Reservations(), (QHash<QString, quint32>{{nameA, 2u}}));
    // b cannot see a's write, not even with a's tool and arguments.
    QCOMPARE(Code(scope.ExecuteGuarded(1, QStringLiteral("write-var"), WriteArgs(1), true, State(), b)), -32042);
    // Session b used id 1 for its read, so the request above is a conflict, while id 2 is unknown
    // to it and misses. Neither answer says anything about a's call.
    QCOMPARE(Code(scope.ExecuteGuarded(2, QStringLiteral("write-var"), WriteArgs(1), true, State(), b)), -32047);
    QCOMPARE(Reservations(), (QHash<QString, quint32>{{nameA, 2u}}));

    // a reconciles its own write: the real response, and the reservation goes.
    QCOMPARE(FirstText(Terminal(scope.ExecuteGuarded(1, QStringLiteral("write-var"), WriteArgs(1), true, State(), a))),
             QStringLiteral("write-var 1"));
    QVERIFY(Reservations().isEmpty());
    // Reconcile-only requests do not reach the dispatcher, so the two normal calls are all that
    // ran.
    QCOMPARE(scope.ran, (QStringList{QStringLiteral("write-var"), QStringLiteral("read-var")}));
}

void TestToolExecution::mutatingCallCancelledDuringExecution()
{
    ScriptedScope scope;
    State state = NewState();
    // Cancels the write w1 alone, because the same script also serves r1 and w3 further down.
    scope.tool = [&state](const QJsonValue &id, const QString &tool, const QJsonObject &) {
        if (tool == QLatin1String("write-var") && id == QJsonValue(QStringLiteral("w1")))
            state->RequestCancel(); // the client goes away while the write runs
        return Ok(id, QStringLiteral("写入成功"));
    };
    // A cancellation does not take back a change that has started. The response is kept from the
    // client, the outcome is reported as unknown, and write-var's mask 2 is reserved under the id
    // of the call.
    const QJsonObject cancelled = scope.ExecuteGuarded(QStringLiteral("w1"), QStringLiteral("write-var"),
                                                       WriteArgs(1), false, state);
    QCOMPARE(Code(cancelled), -32044);
    QCOMPARE(Message(cancelled), QStringLiteral("MCP_TOOL_OUTCOME_UNKNOWN"));
    QCOMPARE(Reservations(), (QHash<QString, quint32>{{QStringLiteral("w1"), 2u}}));

    // Until it is reconciled, other changes of the same resources are refused at the gate...
    const QJsonObject blocked = scope.ExecuteGuarded(QStringLiteral("w2"), QStringLiteral("write-var"),
                                                     WriteArgs(2), false, NewState());
    // The code is the same as for w1, and the message tells the two apart: there the call's own
    // outcome was unknown, here that of another call blocks the resource, and w2 has not run.
    QCOMPARE(Code(blocked), -32044);
    QCOMPARE(Message(blocked), QStringLiteral("MCP_RESOURCE_OUTCOME_UNKNOWN"));
    // ...while reads go on.
    const QJsonObject read = scope.ExecuteGuarded(QStringLiteral("r1"), QStringLiteral("read-var"),
                                                  QJsonObject{{QStringLiteral("name"), QStringLiteral("speed")}},
                                                  false, NewState());
    QCOMPARE(FirstText(read), QStringLiteral("写入成功"));
    QCOMPARE(scope.ran, (QStringList{QStringLiteral("write-var"), QStringLiteral("read-var")}));

    // A reconcile-only request gets the real response and lifts the reservation.
    const QJsonObject reconciled = scope.ExecuteGuarded(QStringLiteral("w1"), QStringLiteral("write-var"),
                                                        WriteArgs(1), true, State());
    QCOMPARE(FirstText(Terminal(reconciled)), QStringLiteral("写入成功"));
    QCOMPARE(reconciled.value(QStringLiteral("id")).toString(), QStringLiteral("w1"));
    QVERIFY(Reservations().isEmpty());
    QCOMPARE(FirstText(scope.ExecuteGuarded(QStringLiteral("w3"), QStringLiteral("write-var"),
                                            WriteArgs(3), false, NewState())),
             QStringLiteral("写入成功"));
    QCOMPARE(scope.ran.size(), 3);
}

void TestToolExecution::readCallCancelledDuringExecution()
{
    ScriptedScope scope;
    State state = NewState();
    scope.tool = [&state](const QJsonValue &id, const QString &, const QJsonObject &) {
        state->RequestCancel();
        return Ok(id, QStringLiteral("1.5"));
    };
    const QJsonObject response = scope.ExecuteGuarded(8, QStringLiteral("read-var"), QJsonObject(), false, state);
    // A read changes nothing, so its answer is passed on although the client has gone, and nothing
    // is reserved. The phase still records the cancellation.
    QCOMPARE(FirstText(response), QStringLiteral("1.5"));
    QCOMPARE(state->CurrentPhase(), AgentLinkCancellationState::CancelledDuringExecution);
    QVERIFY(Reservations().isEmpty());
}

void TestToolExecution::cancelledBeforeExecutionCanBeRetried()
{
    ScriptedScope scope;
    scope.tool = [](const QJsonValue &id, const QString &, const QJsonObject &) {
        return Ok(id, QStringLiteral("done"));
    };
    State state = NewState();
    state->RequestCancel(); // the client left while the call waited in the queue
    // The cancellation is noticed before the tool starts, so the code is -32049 and not the -32044
    // of a write cut off while running, and there is nothing to reserve.
    const QJsonObject refused = scope.ExecuteGuarded(4, QStringLiteral("write-var"), WriteArgs(4), false, state);
    QCOMPARE(Code(refused), -32049);
    QCOMPARE(Message(refused), QStringLiteral("MCP_TOOL_CALL_CANCELLED"));
    QVERIFY(scope.ran.isEmpty());
    QVERIFY(Reservations().isEmpty());

    // Reconciliation replays the refusal: the write never happened.
    QCOMPARE(Terminal(scope.ExecuteGuarded(4, QStringLiteral("write-var"), WriteArgs(4), true, State())),
             refused);
    // Sent again, the call runs, since nothing of it ran before.
    QCOMPARE(FirstText(scope.ExecuteGuarded(4, QStringLiteral("write-var"), WriteArgs(4), false, NewState())),
             QStringLiteral("done"));
    QCOMPARE(scope.ran.size(), 1);
}

// A change that ran to its end has a known outcome, also when its answer is too large to keep:
// the client gets it, and nothing is reserved, so later changes go through. Only a replay is
// impossible, which a reconcile-only request is told.
void TestToolExecution::oversizedMutatingResponseReservesNothing()
{
    ScriptedScope scope;
    // The text alone is as long as the limit for recorded responses, so with its envelope the
    // response exceeds it. The limit concerns the record; the direct answer is passed on whole.
    const QString big(McpScope::kGuardMaxResultBytes, QLatin1Char('x'));
    scope.tool = [&big](const QJsonValue &id, const QString &tool, const QJsonObject &) {
        return Ok(id, tool == QLatin1String("write-var") ? QStringLiteral("written") : big);
    };
    const QJsonObject response = scope.ExecuteGuarded(QStringLiteral("s1"), QStringLiteral("write-var-list"),
                                                      QJsonObject(), false, NewState());
    QCOMPARE(FirstText(response), big);
    QVERIFY(Reservations().isEmpty());
    // write-var shares mask 2 with write-var-list, so a reservation left by the first call would
    // refuse this one at the gate.
    QCOMPARE(FirstText(scope.ExecuteGuarded(QStringLiteral("s2"), QStringLiteral("write-var"), WriteArgs(1),
                                            false, NewState())),
             QStringLiteral("written"));
    const QJsonObject reconciled = scope.ExecuteGuarded(QStringLiteral("s1"), QStringLiteral("write-var-list"),
                                                        QJsonObject(), true, State());
    QCOMPARE(Code(reconciled), -32044);
    QCOMPARE(Message(reconciled), QStringLiteral("MCP_TOOL_OUTCOME_UNKNOWN"));
    // Nor does a later stop reserve for it.
    scope.Stop();
    QVERIFY(Reservations().isEmpty());
    QCOMPARE(scope.ran.size(), 2);
}

void TestToolExecution::busyGateIsRecordedAndRetryable()
{
    ScriptedScope scope;
    scope.tool = [](const QJsonValue &id, const QString &, const QJsonObject &) {
        return Ok(id, QStringLiteral("{\"connected\":false}"));
    };
    {
        // The holder takes mask 1 and the tool asks for mask 8, and still the tool has to wait:
        // the gate is held as a whole, and masks without a common bit do not let two callers in
        // together.
        GateHolder holder(1);
        QCOMPARE(holder.Result(), 0);
        QElapsedTimer timer;
        timer.start();
        const QJsonObject busy = scope.ExecuteGuarded(6, QStringLiteral("get-seq-exec-status"),
                                                      QJsonObject(), false, NewState());
        QCOMPARE(Code(busy), -32047);
        QCOMPARE(Message(busy), QStringLiteral("MCP_RESOURCE_BUSY"));
        // The tool may wait 500 ms at the gate. The bound of 450 leaves room for coarse timers and
        // still proves that the call waited.
        QVERIFY(timer.elapsed() >= 450);
        QVERIFY(scope.ran.isEmpty());
        // The refusal is recorded like a response. It has to be read through Terminal, because a
        // missing record also answers with -32047, only without the wrapper.
        QCOMPARE(Terminal(scope.ExecuteGuarded(6, QStringLiteral("get-seq-exec-status"), QJsonObject(),
                                               true, State())),
                 busy);
        // A tool without gate runs meanwhile.
        scope.ExecuteGuarded(7, QStringLiteral("get-forms"), QJsonObject(), false, NewState());
        QCOMPARE(scope.ran, QStringList{QStringLiteral("get-forms")});
    }
    // The hold ended with the block above, so the same id now gets through the gate and runs.
    const QJsonObject retried = scope.ExecuteGuarded(6, QStringLiteral("get-seq-exec-status"),
                                                     QJsonObject(), false, NewState());
    QCOMPARE(FirstText(retried), QStringLiteral("{\"connected\":false}"));
}

void TestToolExecution::stoppingGateRefusesGatedToolsOnly()
{
    ScriptedScope scope;
    scope.tool = [](const QJsonValue &id, const QString &, const QJsonObject &) { return Ok(id, QStringLiteral("ok")); };
    // Stops the gate alone. The guard of this scope still accepts calls, so a refusal below comes
    // from the gate.
    AccessArbiter::instance().SetStopping();
    const QJsonObject refused = scope.ExecuteGuarded(1, QStringLiteral("get-seq-exec-status"),
                                                     QJsonObject(), false, NewState());
    QCOMPARE(Code(refused), -32045);
    QCOMPARE(Message(refused), QStringLiteral("MCP_SERVER_STOPPING"));
    QCOMPARE(FirstText(scope.ExecuteGuarded(2, QStringLiteral("get-forms"), QJsonObject(), false, NewState())),
             QStringLiteral("ok"));
    // stop-connect changes state but needs no gate, so the connection can still be closed during a
    // stop.
    QCOMPARE(FirstText(scope.ExecuteGuarded(3, QStringLiteral("stop-connect"), QJsonObject(), false, NewState())),
             QStringLiteral("ok"));
    // The connection state is told while the gate drains, too.
    QCOMPARE(FirstText(scope.ExecuteGuarded(4, QStringLiteral("get-connection-status"), QJsonObject(), false,
                                            NewState())),
             QStringLiteral("ok"));
    QCOMPARE(scope.ran, (QStringList{QStringLiteral("get-forms"), QStringLiteral("stop-connect"),
                                     QStringLiteral("get-connection-status")}));
}

void TestToolExecution::cancelWhileWaitingAtTheGate()
{
    ScriptedScope scope;
    GateHolder holder(6);
    State state = NewState();
    // ExecuteGuarded blocks this thread at the gate, so the cancellation has to come from another
    // one. The lambda copies the shared pointer and thereby keeps the state alive itself.
    std::thread canceller([state]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        state->RequestCancel();
    });
    QElapsedTimer timer;
    timer.start();
    // start-dynamic-rtt may wait 3000 ms at the gate; the client leaves long before.
    const QJsonObject response = scope.ExecuteGuarded(9, QStringLiteral("start-dynamic-rtt"),
                                                      QJsonObject(), false, state);
    // Joined before the checks, because a failing QCOMPARE returns from the function, and
    // destroying a thread that was not joined would end the program.
    canceller.join();
    QCOMPARE(Code(response), -32049);
    QCOMPARE(Message(response), QStringLiteral("MCP_TOOL_CALL_CANCELLED"));
    QVERIFY2(timer.elapsed() < 2900, "the wait must end with the cancellation, not the time-out");
    QVERIFY(scope.ran.isEmpty());
    QVERIFY(Reservations().isEmpty());
}

// A call event whose tool must wait for the gate keeps its place in the gate's queue without
// holding the GUI thread: calls that need no gate run meanwhile, it runs as soon as the holder
// lets go; one whose time-out passes first is answered busy, and one still waiting when the
// gate turns to stopping is refused at once and keeps no drain waiting.
void TestToolExecution::callWaitingForTheGateLeavesTheGuiThreadFree()
{
    ScriptedScope scope;
    scope.tool = [](const QJsonValue &id, const QString &, const QJsonObject &) { return Ok(id, QStringLiteral("ok")); };
    // The event queue takes ownership of the event, so it is made with new and not deleted here.
    // Nothing runs until the event loop turns, which the QTRY macros below take care of.
    const auto post = [&scope](int id, const char *tool, const QJsonObject &arguments) {
        QCoreApplication::postEvent(&scope, new AgentLinkCallEvent(id, QString::fromLatin1(tool), arguments,
                                                                   false, NewState(), QString()));
    };
    // Reads the recorded response through a reconcile-only request. While the call is still open
    // there is no terminal answer, so Code gives 0 and a QTRY_COMPARE around it keeps trying.
    const auto answer = [&scope](int id, const char *tool, const QJsonObject &arguments) {
        return Terminal(scope.ExecuteGuarded(id, QString::fromLatin1(tool), arguments, true, State()));
    };
    AccessArbiter &gate = AccessArbiter::instance();
    const QJsonObject formArgs{{QStringLiteral("formName"), QStringLiteral("数值1")},
                               {QStringLiteral("varNames"), QJsonArray{QStringLiteral("speed")}}};
    {
        GateHolder holder(2);
        // Posted first, but it needs the gate that the holder has, so get-forms, posted second and
        // without a gate, is the one to run.
        post(1, "add-var-to-form", formArgs);
        post(2, "get-forms", QJsonObject());
        QTRY_COMPARE(scope.ran, QStringList{QStringLiteral("get-forms")});
        QCOMPARE(gate.WaiterCount(), 1);
        // The waiting call is already entered in the guard, so it is reported as in progress
        // before its tool has started.
        QCOMPARE(Code(scope.ExecuteGuarded(1, QStringLiteral("add-var-to-form"), formArgs, true, State())), -32043);
    }
    QTRY_COMPARE(scope.ran, (QStringList{QStringLiteral("get-forms"), QStringLiteral("add-var-to-form")}));
    QCOMPARE(FirstText(answer(1, "add-var-to-form", formArgs)), QStringLiteral("ok"));
    QCOMPARE(gate.WaiterCount(), 0);
    QCOMPARE(gate.Depth(), 0);

    scope.ran.clear();
    {
        // Held to the end of the block, past the 500 ms that get-seq-exec-status may wait and past
        // the stop below, so neither of the two calls can get in.
        GateHolder holder(8);
        post(3, "get-seq-exec-status", QJsonObject());
        // The 30000 ms are the patience of the test, far above the tool's own 500 ms, so that a
        // slow machine does not fail the case.
        QTRY_COMPARE_WITH_TIMEOUT(Code(answer(3, "get-seq-exec-status", QJsonObject())), -32047, 30000);
        QCOMPARE(gate.WaiterCount(), 0);

        post(4, "add-var-to-form", formArgs);
        // The stop has to meet a call that is already in the queue, so the case waits until it is
        // there.
        QTRY_COMPARE(gate.WaiterCount(), 1);
        gate.SetStopping();
        QTRY_COMPARE(Code(answer(4, "add-var-to-form", formArgs)), -32045);
        QCOMPARE(gate.WaiterCount(), 0);
    }
    // The holder has gone by now. A refused call still counted by the gate would keep this waiting
    // until its time-out.
    QVERIFY(gate.WaitIdle(30000));
    QVERIFY(scope.ran.isEmpty());
    QVERIFY(Reservations().isEmpty());
}

// Calls that touch no window run on worker threads as the server hands them over, without a
// turn of the GUI loop, so that a busy GUI thread (or a slow transfer) holds none of them; calls
// of window tools, and of a variable the engine does not know (it may be the RTT window's), wait
// for the GUI thread.
void TestToolExecution::windowFreeCallsDoNotWaitForTheGuiThread()
{
    ScriptedScope scope;
    QMutex mutex;
    // The thread that ran each tool. A tool that has not run is absent and reads as a null
    // pointer. Worker threads may write here at the same time, so access goes through mutex.
    QHash<QString, QThread *> threads;
    scope.tool = [&](const QJsonValue &id, const QString &tool, const QJsonObject &) {
        QMutexLocker lock(&mutex);
        threads.insert(tool, QThread::currentThread());
        return Ok(id, tool);
    };
    const auto ran = [&](const QString &tool) {
        QMutexLocker lock(&mutex);
        return threads.value(tool);
    };
    const QStringList offGui{QStringLiteral("get-show-types"), QStringLiteral("get-connection-status"),
                             QStringLiteral("write-var"), QStringLiteral("write-var-list")};
    const QStringList onGui{QStringLiteral("get-forms"), QStringLiteral("read-var")};
    // Handed over as the server does, from its own thread.
    std::thread server([&]() {
        int id = 0;
        // Ids count from 1 through offGui and then onGui; the check further down works out the id
        // of a tool from its place in offGui.
        for (const QString &tool : offGui + onGui) {
            ++id;
            scope.onToolCallAsync(id, tool, WriteArgs(id), false, NewState(), QStringLiteral("s"));
        }
    });
    // The calls are handed over, not finished, at this point. If onToolCallAsync waited for them,
    // the window tools could not get past it while this thread is blocked in the join.
    server.join();
    // The GUI thread does not turn its loop meanwhile.
    QDeadlineTimer deadline(20000);
    const auto allRan = [&]() {
        for (const QString &tool : offGui) {
            if (!ran(tool))
                return false;
        }
        return true;
    };
    // Sleeps without turning the event loop, so a call that needs the GUI thread cannot run
    // meanwhile. The deadline turns a hang into a failed check.
    while (!allRan() && !deadline.hasExpired())
        QThread::msleep(5);
    for (const QString &tool : offGui) {
        QVERIFY2(ran(tool) && ran(tool) != QThread::currentThread(), qPrintable(tool));
        // Id and arguments have to be those of the original call: write-var stands third in
        // offGui, so it was sent as id 3 with WriteArgs(3).
        QCOMPARE(FirstText(Terminal(scope.ExecuteGuarded(offGui.indexOf(tool) + 1, tool, WriteArgs(offGui.indexOf(tool) + 1),
                                                         true, State(), QStringLiteral("s")))),
                 tool);
    }
    // The loop has not turned yet, so these must still be waiting. The QTRY_COMPARE after this
    // turns it, and they run on this thread.
    for (const QString &tool : onGui)
        QVERIFY2(!ran(tool), qPrintable(tool));
    for (const QString &tool : onGui)
        QTRY_COMPARE(ran(tool), QThread::currentThread());
}

void TestToolExecution::toolRunsInsideTheGate_data()
{
    QTest::addColumn<QString>("tool");
    // depth and mask are what the script sees from inside the tool. Zero for both means that the
    // gate was not entered, which holds for start-connect too although it changes state.
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("mask");
    QTest::newRow("write-var") << "write-var" << 1 << 2;
    QTest::newRow("run-seq-ticket") << "run-seq-ticket" << 1 << 10;
    QTest::newRow("get-seq-exec-status") << "get-seq-exec-status" << 1 << 8;
    QTest::newRow("start-connect") << "start-connect" << 0 << 0;
    QTest::newRow("get-forms") << "get-forms" << 0 << 0;
}

void TestToolExecution::toolRunsInsideTheGate()
{
    QFETCH(QString, tool);
    QFETCH(int, depth);
    QFETCH(int, mask);
    ScriptedScope scope;
    // Start values that no row expects, so a script that did not run cannot pass.
    int seenDepth = -1;
    quint32 seenMask = 0xFFFF;
    scope.tool = [&](const QJsonValue &id, const QString &, const QJsonObject &) {
        seenDepth = AccessArbiter::instance().Depth();
        seenMask = AccessArbiter::instance().OwnerMask();
        return Ok(id, QStringLiteral("ok"));
    };
    scope.ExecuteGuarded(1, tool, QJsonObject(), false, NewState());
    QCOMPARE(seenDepth, depth);
    QCOMPARE(int(seenMask), mask);
    // The gate has to be free again once the call returns, or it would keep later gated calls
    // waiting.
    QCOMPARE(AccessArbiter::instance().Depth(), 0);
}

void TestToolExecution::reservationNameIsTheIdText_data()
{
    QTest::addColumn<QJsonValue>("id");
    QTest::addColumn<QString>("name");
    QTest::newRow("number") << QJsonValue(12) << R"({"id":12})";
    QTest::newRow("string") << QJsonValue(QStringLiteral("abc")) << "abc";
    QTest::newRow("null") << QJsonValue() << R"({"id":null})";
    QTest::newRow("number of a session") << QJsonValue(12)
                                         << QStringLiteral(R"(0123456789abcdef0123456789abcdef/{"id":12})");
}

void TestToolExecution::reservationNameIsTheIdText()
{
    QFETCH(QJsonValue, id);
    QFETCH(QString, name);
    ScriptedScope scope;
    State state = NewState();
    scope.tool = [&state](const QJsonValue &callId, const QString &, const QJsonObject &) {
        state->RequestCancel();
        return Ok(callId, QStringLiteral("ok"));
    };
    // The slash separates the session from the id text. The last row yields the 32 characters in
    // front of it; in the other rows indexOf gives -1 and the session stays empty.
    const int slash = name.indexOf(QLatin1Char('/'));
    scope.ExecuteGuarded(id, QStringLiteral("restart-connect"), QJsonObject(), false, state,
                         slash < 0 ? QString() : name.left(slash));
    // restart-connect runs outside the gate, yet when it is cut off it reserves its full mask of
    // 31 under this name.
    QCOMPARE(Reservations(), (QHash<QString, quint32>{{name, 31u}}));
}

void TestToolExecution::stopRefusesCallsAndReservesUnfinishedChanges()
{
    ScriptedScope scope;
    // The service is stopped while a write and a read still run.
    scope.tool = [&scope](const QJsonValue &id, const QString &tool, const QJsonObject &) {
        // The inner read has finished when Stop is called, so the write is the one call still open
        // and the only one to be reserved.
        if (tool == QLatin1String("write-var")) {
            scope.ExecuteGuarded(QStringLiteral("inner-read"), QStringLiteral("get-forms"), QJsonObject(),
                                 false, State());
            scope.Stop();
        }
        return Ok(id, QStringLiteral("ok"));
    };
    const QJsonObject write = scope.ExecuteGuarded(QStringLiteral("w"), QStringLiteral("write-var"),
                                                   WriteArgs(1), false, NewState());
    // Stop does not hold back the answer of the write. The reservation it made stays all the same
    // until the call is reconciled.
    QCOMPARE(FirstText(write), QStringLiteral("ok"));
    QCOMPARE(Reservations(), (QHash<QString, quint32>{{QStringLiteral("w"), 2u}}));
    QVERIFY(scope.Guard().IsStopping());

    // Stopped: every normal call is refused without running; reconciliation still answers.
    const QJsonObject refused = scope.onToolCall(QStringLiteral("x"), QStringLiteral("get-show-types"),
                                                 QJsonObject(), false);
    QCOMPARE(Code(refused), -32045);
    QCOMPARE(Message(refused), QStringLiteral("MCP_SERVER_STOPPING"));
    QCOMPARE(FirstText(Terminal(scope.onToolCall(QStringLiteral("w"), QStringLiteral("write-var"),
                                                 WriteArgs(1), true))),
             QStringLiteral("ok"));
    QVERIFY(Reservations().isEmpty());
    // These are write-var and the inner get-forms; neither the refused call nor the reconcile-only
    // one reached a tool.
    QCOMPARE(scope.ran.size(), 2);

    // Stopping twice reserves the still unknown outcomes again and harms nothing.
    scope.Stop();
    scope.Stop();
    QVERIFY(!scope.IsListening());
    QCOMPARE(scope.ServerPort(), quint16(0));
}

void TestToolExecution::stopDropsQueuedCallEvents()
{
    ScriptedScope scope;
    // The events are queued and not delivered, since no event loop turns before the Stop that
    // follows.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::postEvent(&scope, new AgentLinkCallEvent(i, QStringLiteral("write-var"), WriteArgs(i),
                                                                   false, NewState(), QString()));
    scope.Stop();
    // Started again before the events could be delivered: they are gone, not run late.
    QVERIFY(scope.Start(0));
    QCoreApplication::sendPostedEvents(&scope);
    QVERIFY(scope.ran.isEmpty());
    // The dropped events did not enter the guard either, so no id of theirs is left as running.
    QCOMPARE(scope.Guard().Count(), 0);

    // A call event delivered while stopped is answered with -32045 and runs nothing.
    scope.Stop();
    QCoreApplication::postEvent(&scope, new AgentLinkCallEvent(5, QStringLiteral("get-forms"), QJsonObject(),
                                                               false, NewState(), QString()));
    QCoreApplication::sendPostedEvents(&scope);
    QVERIFY(scope.ran.isEmpty());
    // Here -32047 is the miss of the reconcile-only request itself: the call refused while stopped
    // has left no record to replay.
    QCOMPARE(Code(scope.onToolCall(5, QStringLiteral("get-forms"), QJsonObject(), true)), -32047);
}

void TestToolExecution::reconcileConnectionTools_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("withArgs");
    QTest::addColumn<bool>("window");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("code");          // 0: a terminal answer
    QTest::addColumn<QString>("desired");

    // Without a record, a start or stop can still be judged by the present connection: it is
    // settled if the connection is in the state the tool aims at. If it is not, or if arguments
    // were sent, the answer is -32050.
    QTest::newRow("start, connected") << "start-connect" << false << true << true << 0 << "connected";
    QTest::newRow("start, disconnected") << "start-connect" << false << true << false << -32050 << "";
    QTest::newRow("start with arguments") << "start-connect" << true << true << true << -32050 << "";
    QTest::newRow("stop, disconnected") << "stop-connect" << false << true << false << 0 << "disconnected";
    QTest::newRow("stop, connected") << "stop-connect" << false << true << true << -32050 << "";
    QTest::newRow("stop with arguments") << "stop-connect" << true << true << false << -32050 << "";
    // The connection state settles nothing for a restart, for another tool or without a main
    // window, so these get the plain miss.
    QTest::newRow("restart") << "restart-connect" << false << true << true << -32047 << "";
    QTest::newRow("other tool") << "write-var" << false << true << true << -32047 << "";
    QTest::newRow("no main window") << "start-connect" << false << false << true << -32047 << "";
}

void TestToolExecution::reconcileConnectionTools()
{
    QFETCH(QString, tool);
    QFETCH(bool, withArgs);
    QFETCH(bool, window);
    QFETCH(bool, connected);
    QFETCH(int, code);
    QFETCH(QString, desired);

    FakeMainWindow main;
    main.connected = connected;
    if (window)
        main.Install();
    ScriptedScope scope;
    // Puts a reservation in place by hand. The scope is new and has no record of the call, so a
    // terminal answer can rest only on the connection state.
    AccessArbiter::instance().Reserve(31, QStringLiteral("lost"));
    const QJsonObject args = withArgs ? QJsonObject{{QStringLiteral("x"), 1}} : QJsonObject();
    const QJsonObject response = scope.ExecuteGuarded(QStringLiteral("lost"), tool, args, true, State());
    QVERIFY(scope.ran.isEmpty());
    // Reconciling looks at the connection and must not connect or disconnect anything.
    QCOMPARE(main.connectCalls + main.disconnectCalls, 0);
    if (code != 0) {
        QCOMPARE(Code(response), code);
        QCOMPARE(Message(response), McpErrorName(code));
        // A call that is not settled keeps its reservation, so changes stay blocked; the terminal
        // answer further down is what lifts it.
        QVERIFY(Reservations().contains(QStringLiteral("lost")));
        return;
    }
    const QJsonObject terminal = Terminal(response);
    const QJsonObject structured{{QStringLiteral("reconciled"), true},
                                 {QStringLiteral("reconciliationMethod"), QStringLiteral("connection-state")},
                                 {QStringLiteral("tool"), tool},
                                 {QStringLiteral("desiredState"), desired},
                                 {QStringLiteral("connected"), connected}};
    QCOMPARE(terminal.value(QStringLiteral("result")).toObject().value(QStringLiteral("structuredContent")).toObject(),
             structured);
    // The text item holds the same object in compact form, for a client that reads the text alone.
    QCOMPARE(FirstText(terminal), QString::fromUtf8(QJsonDocument(structured).toJson(QJsonDocument::Compact)));
    QCOMPARE(terminal.value(QStringLiteral("id")).toString(), QStringLiteral("lost"));
    QVERIFY(!Reservations().contains(QStringLiteral("lost")));
}

void TestToolExecution::reconcileRunningOrConflictingCall()
{
    ScriptedScope scope;
    QJsonObject whileRunning;
    QJsonObject otherArgs;
    scope.tool = [&](const QJsonValue &id, const QString &tool, const QJsonObject &arguments) {
        // Asks about the call from inside its own run. The entry is made before the tool starts,
        // so it is found as running, and a reconcile-only request does not reach the script, so
        // this does not recurse.
        whileRunning = scope.ExecuteGuarded(id, tool, arguments, true, State());
        otherArgs = scope.ExecuteGuarded(id, tool, WriteArgs(99), true, State());
        return Ok(id, QStringLiteral("ok"));
    };
    scope.ExecuteGuarded(1, QStringLiteral("write-var"), WriteArgs(1), false, NewState());
    QCOMPARE(Code(whileRunning), -32043);
    QCOMPARE(Message(whileRunning), QStringLiteral("MCP_TOOL_CALL_IN_PROGRESS"));
    QCOMPARE(Code(otherArgs), -32042);
    QCOMPARE(Message(otherArgs), QStringLiteral("MCP_TOOL_CALL_ID_CONFLICT"));
    QCOMPARE(scope.ran.size(), 1);
}

void TestToolExecution::toolCannotOpenPrompts()
{
    ScriptedScope scope;
    // Yes and -1 differ from the refusals expected below, so values that the script did not set
    // cannot pass.
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    int dialogResult = -1;
    scope.tool = [&](const QJsonValue &id, const QString &tool, const QJsonObject &) {
        if (tool == QLatin1String("get-forms"))
            return Ok(id, QStringLiteral("forms"));
        // A call that runs inside this one ends before this one does; prompts stay refused.
        scope.ExecuteGuarded(QStringLiteral("inner"), QStringLiteral("get-forms"), QJsonObject(), false, State());
        answer = Prompter().Question(nullptr, QStringLiteral("确认"), QStringLiteral("继续吗?"));
        QDialog dialog;
        dialogResult = Prompter().Exec(&dialog);
        return answer == QMessageBox::Yes ? Ok(id, QStringLiteral("asked"))
                                          : MakeErrorResponse(id, -32603, QStringLiteral("refused"));
    };
    // Prepares a Yes with the program's prompter. The tool must not use it up, so it is still
    // there for the question at the end.
    m_prompter->AnswerButton(QMessageBox::Yes);
    const QJsonObject response = scope.ExecuteGuarded(1, QStringLiteral("write-var"), WriteArgs(1), false, NewState());
    QCOMPARE(answer, QMessageBox::NoButton);
    QCOMPARE(dialogResult, int(QDialog::Rejected));
    QCOMPARE(Code(response), -32603);
    // One Question and one Exec were refused, with NoButton and Rejected as their answers, so the
    // tool goes on without waiting for a user.
    QCOMPARE(scope.RefusedPrompts(), 2);
    QVERIFY(m_prompter->asked.isEmpty());
    // Outside a tool the program's prompter answers again.
    QCOMPARE(&Prompter(), static_cast<IPrompter *>(m_prompter));
    QCOMPARE(Prompter().Question(nullptr, QStringLiteral("确认"), QStringLiteral("继续吗?")), QMessageBox::Yes);
}

void TestToolExecution::nestedEventLoopDefersOtherCalls()
{
    ScriptedScope scope;
    QStringList order;
    scope.tool = [&](const QJsonValue &id, const QString &tool, const QJsonObject &) {
        order.append(tool + QStringLiteral(" start"));
        if (tool == QLatin1String("get-motor-info")) {
            // A misbehaving tool spins the event loop while a second call is queued.
            QCoreApplication::postEvent(&scope, new AgentLinkCallEvent(2, QStringLiteral("get-forms"),
                                                                       QJsonObject(), false, NewState(),
                                                                       QString()));
            // Tries two ways of delivering the second call during the first. It has to stay
            // deferred, or its start would land between the start and the end of get-motor-info.
            QCoreApplication::sendPostedEvents(&scope);
            QCoreApplication::processEvents();
        }
        order.append(tool + QStringLiteral(" end"));
        return Ok(id, QStringLiteral("ok"));
    };
    QCoreApplication::postEvent(&scope, new AgentLinkCallEvent(1, QStringLiteral("get-motor-info"), QJsonObject(),
                                                               false, NewState(), QString()));
    // Four entries mean that both calls have started and ended, so the order can be compared as a
    // whole.
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 4, 10000);
    QCOMPARE(order, (QStringList{QStringLiteral("get-motor-info start"), QStringLiteral("get-motor-info end"),
                                 QStringLiteral("get-forms start"), QStringLiteral("get-forms end")}));
}

// A QDialog is created here, so the cases need a full widget application and not the core one that
// the guard's own tests use.
QTEST_MAIN(TestToolExecution)
#include "tst_toolexecution.moc"
