/*
 * Tests the record of tool calls that lets a client ask later what became of a call, along with
 * the canonical JSON text and the argument fingerprints. A call enters the record with Begin, is
 * closed with Complete and is asked about with Lookup. The cases take entries through running,
 * cached, too large, stopped and expired, and check the status and error code given at each point.
 * Time comes from a counter moved by hand, so expiry and eviction are checked without waiting. A
 * case that needs a guard builds its own, so no recorded call carries over from one to the next.
 */
#include "canonicaljson.h"
#include "mcpscope.h"
#include "toolcallguard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

namespace {

// The default tool of these cases; read-var is passed where a known id has to come back with
// another tool.
const QString kTool = QStringLiteral("write-var");

// The value is sent as text, so Args(1) and Args(2) differ in one string, which is enough for the
// guard to see other arguments.
QJsonObject Args(int value)
{
    return QJsonObject{{QStringLiteral("name"), QStringLiteral("speed")},
                       {QStringLiteral("value"), QString::number(value)}};
}

// A minimal success response. With id 1 and an empty text it is written as
// {"id":1,"jsonrpc":"2.0","result":{"t":""}}, 42 bytes, and the size cases subtract this envelope
// to land on an exact length.
QJsonObject Result(const QJsonValue &id, const QString &text)
{
    return QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("result"), QJsonObject{{QStringLiteral("t"), text}}}};
}

// Counts the UTF-8 bytes of the compact text with its escapes written out, not the characters of
// the strings in it.
int CompactSize(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).size();
}

// Missing members turn into an empty object and then into 0, so a response without an error reads
// as code 0.
int ErrorCode(const QJsonObject &response)
{
    return response.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt();
}

// Gives an empty string when there is no error, so comparing with a name also proves that the
// error is there.
QString ErrorMessage(const QJsonObject &response)
{
    return response.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}

// A guard of the service's size on a clock the test moves.
struct GuardFixture
{
    // Declared before the guard whose clock reads it. The clock lambda holds this, so the fixture
    // must not be copied: the copy's guard would still follow the time of the original.
    qint64 now = 1000;
    ToolCallGuard guard{McpScope::kGuardCapacity, McpScope::kGuardTtlMs,
                        McpScope::kGuardMaxResultBytes, [this]() { return now; }};
};

} // namespace

// Qt Test runs the private slots as test functions. A slot whose name ends in _data fills the
// table for the slot it is named after, which then runs once per row.
class TestToolCallGuard : public QObject
{
    Q_OBJECT

private slots:
    void canonicalJson_data();
    void canonicalJson();
    void fingerprintIgnoresKeyOrderButNotTypes();
    void callKeysAndIdTexts();
    void sessionsKeepTheirCallsApart();
    void knownIdIsTakenOverOrAnsweredFromTheRecord_data();
    void knownIdIsTakenOverOrAnsweredFromTheRecord();
    void capacityRefusesNewIdsWhileAllRun();
    void capacityEvictsOldestFinishedEntry();
    void finishedEntriesExpireAtTheTtl();
    void resultLimitIsInclusive();
    void resultLimitCountsTheWrittenBytes_data();
    void resultLimitCountsTheWrittenBytes();
    void completeNeedsTheSameToolAndArguments();
    void stopAllAndReset();
    void constructorClampsItsLimits();
};

void TestToolCallGuard::canonicalJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("canonical");

    // Keys are sorted at each depth while array elements keep their place: b, a becomes a, b and
    // the inner z, y becomes y, z, but 3 stays in front of its object.
    QTest::newRow("keys sorted, nested") << QByteArray(R"({"b":1,"a":{"d":[3,{"z":1,"y":2}],"c":null}})")
                                         << QByteArray(R"({"a":{"c":null,"d":[3,{"y":2,"z":1}]},"b":1})");
    // The spaces between tokens go; the one inside the string is part of the value and stays.
    QTest::newRow("white space dropped") << QByteArray("[ 1 , true ,\n false , \"x y\" ]")
                                         << QByteArray(R"([1,true,false,"x y"])");
    QTest::newRow("fractions and negatives") << QByteArray(R"([1.5,-2,0])")
                                             << QByteArray(R"([1.5,-2,0])");
    QTest::newRow("escapes as Qt writes them") << QByteArray(R"(["a\"b\\c\n\u0001"])")
                                               << QByteArray(R"(["a\"b\\c\n\u0001"])");
    QTest::newRow("non-ASCII kept as UTF-8") << QByteArray("{\"名\":\"值\"}")
                                             << QByteArray("{\"名\":\"值\"}");
    QTest::newRow("empty containers") << QByteArray(R"({"a":[],"b":{}})")
                                      << QByteArray(R"({"a":[],"b":{}})");
}

void TestToolCallGuard::canonicalJson()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, canonical);
    const QJsonDocument document = QJsonDocument::fromJson(json);
    QVERIFY(!document.isNull());
    // An array document gives an empty object from object(), so the root has to be picked by its
    // kind, or the array rows would compare {} instead of their content.
    const QJsonValue value = document.isObject() ? QJsonValue(document.object())
                                                 : QJsonValue(document.array());
    QCOMPARE(CanonicalJson(value), canonical);
}

void TestToolCallGuard::fingerprintIgnoresKeyOrderButNotTypes()
{
    // Writing the number 1 and writing the text "1" are different calls, so c must not share a
    // fingerprint with a, while moving the keys of a around, as in b, must change nothing.
    const QJsonObject a = QJsonDocument::fromJson(R"({"x":1,"y":[1,2]})").object();
    const QJsonObject b = QJsonDocument::fromJson(R"({"y":[1,2],"x":1})").object();
    const QJsonObject c = QJsonDocument::fromJson(R"({"x":"1","y":[1,2]})").object();
    QCOMPARE(ToolCallGuard::Fingerprint(a).size(), 32);
    QCOMPARE(ToolCallGuard::Fingerprint(a), ToolCallGuard::Fingerprint(b));
    QVERIFY(ToolCallGuard::Fingerprint(a) != ToolCallGuard::Fingerprint(c));
}

void TestToolCallGuard::callKeysAndIdTexts()
{
    // The key keeps the JSON form of the id, quotes included, which separates the string 7 from
    // the number 7. An undefined id falls together with null.
    QCOMPARE(ToolCallGuard::CallKey(7), QStringLiteral("7"));
    QCOMPARE(ToolCallGuard::CallKey(QStringLiteral("7")), QStringLiteral("\"7\""));
    QCOMPARE(ToolCallGuard::CallKey(QJsonValue()), QStringLiteral("null"));
    QCOMPARE(ToolCallGuard::CallKey(QJsonValue(QJsonValue::Undefined)), QStringLiteral("null"));

    // The readable form leaves a string id bare and wraps a number, null or array in an object, so
    // the number 12 and the string 12 still read differently.
    QCOMPARE(RpcIdText(QStringLiteral("abc")), QStringLiteral("abc"));
    QCOMPARE(RpcIdText(12), QStringLiteral(R"({"id":12})"));
    QCOMPARE(RpcIdText(QJsonValue()), QStringLiteral(R"({"id":null})"));
    QCOMPARE(RpcIdText(QJsonArray{1, 2}), QStringLiteral(R"({"id":[1,2]})"));

    // The numeric and the string id 7 are two calls.
    GuardFixture f;
    QCOMPARE(f.guard.Begin(7, kTool, Args(1)).status, int(GuardOutcome::GUARD_STARTED));
    QCOMPARE(f.guard.Begin(QStringLiteral("7"), kTool, Args(1)).status, int(GuardOutcome::GUARD_STARTED));
    QCOMPARE(f.guard.Count(), 2);
    QCOMPARE(f.guard.Find(7)->idText, QStringLiteral(R"({"id":7})"));
    QCOMPARE(f.guard.Find(QStringLiteral("7"))->idText, QStringLiteral("7"));

    // A call of a session is named by both.
    const QString session = QStringLiteral("0123456789abcdef0123456789abcdef");
    // The session is joined with a space in the key but with a slash in the readable text, so one
    // form cannot be used in place of the other.
    QCOMPARE(ToolCallGuard::CallKey(7, session), session + QStringLiteral(" 7"));
    QCOMPARE(RpcIdText(12, session), session + QStringLiteral(R"(/{"id":12})"));
    QCOMPARE(RpcIdText(QStringLiteral("abc"), session), session + QStringLiteral("/abc"));
}

// Every client numbers its calls from 0 or 1: two sessions with the same id are two calls, and
// a reconcile-only request finds only its own session's.
void TestToolCallGuard::sessionsKeepTheirCallsApart()
{
    GuardFixture f;
    const QString a = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    const QString b = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    QCOMPARE(f.guard.Begin(1, kTool, Args(1), a).status, int(GuardOutcome::GUARD_STARTED));
    // Session b's call 1 runs while a's call 1 still runs.
    QCOMPARE(f.guard.Begin(1, kTool, Args(2), b).status, int(GuardOutcome::GUARD_STARTED));
    // Session b's entry was begun with Args(2), so asking with Args(1) is a conflict. Had the
    // guard found session a's entry, it would have said in progress.
    QCOMPARE(f.guard.Lookup(1, kTool, Args(1), b).status, int(GuardOutcome::GUARD_CONFLICT));
    // Finishes b's call alone; the lookups below show that a's call with the same id is still
    // running.
    QCOMPARE(f.guard.Complete(1, kTool, Args(2), Result(1, QStringLiteral("b")), b),
             int(ToolCallGuard::COMPLETE_CACHED));
    QCOMPARE(f.guard.Lookup(1, kTool, Args(1), a).status, int(GuardOutcome::GUARD_IN_PROGRESS));
    QCOMPARE(f.guard.Lookup(1, kTool, Args(2), b).response, Result(1, QStringLiteral("b")));
    // Neither is the session-less call 1.
    QCOMPARE(f.guard.Lookup(1, kTool, Args(1)).status, int(GuardOutcome::GUARD_CACHE_MISS));
    QCOMPARE(f.guard.Find(1, a)->idText, a + QStringLiteral(R"(/{"id":1})"));
    QCOMPARE(f.guard.Count(), 2);
}

// How the guard answers a call id it already knows, in every state the entry can be in. A
// reconcile-only Lookup is answered from the record; a normal Begin takes a finished entry
// over, whatever its tool and arguments, and is refused only while the entry still runs.
void TestToolCallGuard::knownIdIsTakenOverOrAnsweredFromTheRecord_data()
{
    // state says how the entry is prepared. The lookup columns hold the expected answer to a
    // Lookup, the begin columns that to a Begin made after it, with code 0 where no error is
    // expected.
    QTest::addColumn<QString>("state");
    QTest::addColumn<QJsonObject>("retryArgs");
    QTest::addColumn<QString>("retryTool");
    QTest::addColumn<int>("lookupStatus");
    QTest::addColumn<int>("lookupCode");
    QTest::addColumn<int>("beginStatus");
    QTest::addColumn<int>("beginCode");

    const int replay = GuardOutcome::GUARD_REPLAY;
    const int started = GuardOutcome::GUARD_STARTED;
    const int conflict = GuardOutcome::GUARD_CONFLICT;
    // With nothing recorded, Lookup misses and adds no entry, while Begin simply starts the call.
    QTest::newRow("unknown id") << "none" << Args(1) << kTool << int(GuardOutcome::GUARD_CACHE_MISS)
                                << -32047 << started << 0;
    QTest::newRow("running") << "running" << Args(1) << kTool << int(GuardOutcome::GUARD_IN_PROGRESS)
                             << -32043 << int(GuardOutcome::GUARD_IN_PROGRESS) << -32043;
    QTest::newRow("cached") << "cached" << Args(1) << kTool << replay << 0 << started << 0;
    QTest::newRow("too large") << "too large" << Args(1) << kTool
                               << int(GuardOutcome::GUARD_OUTCOME_UNKNOWN) << -32044 << started << 0;
    // Stopping outranks the takeover: Lookup reports the unknown outcome, and Begin is turned away
    // with -32045 although the id is known.
    QTest::newRow("stopped while running") << "stopped" << Args(1) << kTool
                                           << int(GuardOutcome::GUARD_OUTCOME_UNKNOWN) << -32044
                                           << int(GuardOutcome::GUARD_STOPPING) << -32045;
    QTest::newRow("cached, other arguments") << "cached" << Args(2) << kTool << conflict << -32042
                                             << started << 0;
    QTest::newRow("cached, other tool") << "cached" << Args(1) << QStringLiteral("read-var") << conflict
                                        << -32042 << started << 0;
    // The two calls judge differently here. Lookup compares the arguments and reports a conflict;
    // Begin sees that the id is running and says so, whatever the arguments.
    QTest::newRow("running, other arguments") << "running" << Args(2) << kTool << conflict << -32042
                                              << int(GuardOutcome::GUARD_IN_PROGRESS) << -32043;
    QTest::newRow("too large, other tool") << "too large" << Args(1) << QStringLiteral("read-var")
                                           << conflict << -32042 << started << 0;
    // A refusal at the gate is the call's recorded response like any other.
    QTest::newRow("refused before run") << "refused" << Args(1) << kTool << replay << 0 << started << 0;
    QTest::newRow("refused, other arguments") << "refused" << Args(2) << kTool << conflict << -32042
                                              << started << 0;
}

void TestToolCallGuard::knownIdIsTakenOverOrAnsweredFromTheRecord()
{
    QFETCH(QString, state);
    QFETCH(QJsonObject, retryArgs);
    QFETCH(QString, retryTool);
    QFETCH(int, lookupStatus);
    QFETCH(int, lookupCode);
    QFETCH(int, beginStatus);
    QFETCH(int, beginCode);

    GuardFixture f;
    const QJsonValue id = 41;
    const QJsonObject cached = Result(id, QStringLiteral("done"));
    const QJsonObject refusal{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                              {QStringLiteral("id"), id},
                              {QStringLiteral("error"),
                               QJsonObject{{QStringLiteral("code"), -32047},
                                           {QStringLiteral("message"), QStringLiteral("MCP_RESOURCE_BUSY")}}}};
    if (state != QLatin1String("none"))
        QCOMPARE(f.guard.Begin(id, kTool, Args(1)).status, int(GuardOutcome::GUARD_STARTED));
    f.now += 10;
    if (state == QLatin1String("cached"))
        QCOMPARE(f.guard.Complete(id, kTool, Args(1), cached), int(ToolCallGuard::COMPLETE_CACHED));
    // The text alone has 0x40000 = 262144 characters, the whole limit, so the envelope around it
    // pushes the response over.
    if (state == QLatin1String("too large"))
        QCOMPARE(f.guard.Complete(id, kTool, Args(1), Result(id, QString(0x40000, QLatin1Char('x')))),
                 int(ToolCallGuard::COMPLETE_TOO_LARGE));
    if (state == QLatin1String("refused"))
        QCOMPARE(f.guard.Complete(id, kTool, Args(1), refusal), int(ToolCallGuard::COMPLETE_CACHED));
    if (state == QLatin1String("stopped"))
        QCOMPARE(f.guard.StopAll().size(), 1);

    // Lookup has to come before Begin, because a Begin that succeeds replaces the tool, the
    // arguments and the state that are checked here.
    const GuardOutcome looked = f.guard.Lookup(id, retryTool, retryArgs);
    QCOMPARE(looked.status, lookupStatus);
    if (lookupStatus == GuardOutcome::GUARD_REPLAY) {
        QCOMPARE(looked.response, state == QLatin1String("refused") ? refusal : cached);
    } else {
        QCOMPARE(ErrorCode(looked.response), lookupCode);
        QCOMPARE(looked.response.value(QStringLiteral("id")), id);
    }

    // Counted between Lookup and Begin, so the comparison below shows that an unknown id adds an
    // entry and that taking one over reuses its place.
    const int before = f.guard.Count();
    const GuardOutcome begun = f.guard.Begin(id, retryTool, retryArgs);
    QCOMPARE(begun.status, beginStatus);
    if (beginStatus == GuardOutcome::GUARD_STARTED)
        QVERIFY(begun.response.isEmpty());
    else
        QCOMPARE(ErrorCode(begun.response), beginCode);

    // A started call holds the entry as the retry's; a refused one leaves the record alone.
    const ToolCallEntry *entry = f.guard.Find(id);
    QVERIFY(entry);
    QCOMPARE(f.guard.Count(), state == QLatin1String("none") ? before + 1 : before);
    const bool takenOver = beginStatus == GuardOutcome::GUARD_STARTED;
    QCOMPARE(entry->toolName, takenOver ? retryTool : kTool);
    QCOMPARE(entry->fingerprint, ToolCallGuard::Fingerprint(takenOver ? retryArgs : Args(1)));
    if (takenOver) {
        QCOMPARE(entry->state, int(TOOL_CALL_RUNNING));
        // Asks with the retry's own tool and arguments; an entry that had kept the old fingerprint
        // would answer with a conflict.
        QCOMPARE(f.guard.Lookup(id, retryTool, retryArgs).status, int(GuardOutcome::GUARD_IN_PROGRESS));
    }
}

void TestToolCallGuard::capacityRefusesNewIdsWhileAllRun()
{
    GuardFixture f;
    // The ids 0 to 127 fill the whole capacity with calls that do not finish.
    for (int i = 0; i < 128; ++i)
        QCOMPARE(f.guard.Begin(i, kTool, Args(i)).status, int(GuardOutcome::GUARD_STARTED));
    const GuardOutcome full = f.guard.Begin(500, kTool, Args(0));
    QCOMPARE(full.status, int(GuardOutcome::GUARD_CAPACITY));
    QCOMPARE(ErrorCode(full.response), -32046);
    QCOMPARE(ErrorMessage(full.response), QStringLiteral("MCP_TOOL_CALL_GUARD_CAPACITY"));
    // The refusal carries the id of the refused call although no entry was made for it.
    QCOMPARE(full.response.value(QStringLiteral("id")).toInt(), 500);
    // A known id needs no room, and is told that it still runs rather than taken over.
    QCOMPARE(f.guard.Begin(17, kTool, Args(17)).status, int(GuardOutcome::GUARD_IN_PROGRESS));
    QCOMPARE(f.guard.Count(), 128);
    // Running entries do not expire to make room.
    f.now += 10 * McpScope::kGuardTtlMs;
    QCOMPARE(f.guard.Begin(500, kTool, Args(0)).status, int(GuardOutcome::GUARD_CAPACITY));
}

void TestToolCallGuard::capacityEvictsOldestFinishedEntry()
{
    GuardFixture f;
    for (int i = 0; i < 128; ++i)
        f.guard.Begin(i, kTool, Args(i));
    // Finished at different times: 90 first, then 30, then 60.
    for (int id : {90, 30, 60}) {
        // Steps of 5 ms give 90, 30 and 60 the finishing times 1005, 1010 and 1015. Eviction must
        // follow these, not the ids or the order in which the calls began.
        f.now += 5;
        QCOMPARE(f.guard.Complete(id, kTool, Args(id), Result(id, QStringLiteral("ok"))),
                 int(ToolCallGuard::COMPLETE_CACHED));
    }
    // The guard is full, so each new id costs one finished entry: 200 pushes out 90, and 201
    // pushes out 30.
    QCOMPARE(f.guard.Begin(200, kTool, Args(0)).status, int(GuardOutcome::GUARD_STARTED));
    QVERIFY(!f.guard.Find(90));
    QVERIFY(f.guard.Find(30));
    QCOMPARE(f.guard.Begin(201, kTool, Args(0)).status, int(GuardOutcome::GUARD_STARTED));
    QVERIFY(!f.guard.Find(30));
    QVERIFY(f.guard.Find(60));
    QCOMPARE(f.guard.Count(), 128);
}

void TestToolCallGuard::finishedEntriesExpireAtTheTtl()
{
    GuardFixture f;
    f.guard.Begin(1, kTool, Args(1));
    f.guard.Begin(2, kTool, Args(2));
    // Begin and Complete happen at the same clock value, so this is the moment from which the age
    // of entry 1 counts.
    const qint64 finished = f.now;
    f.guard.Complete(1, kTool, Args(1), Result(1, QStringLiteral("ok")));

    // One ms short of the TTL the response is still replayed; at exactly the TTL it is gone. A
    // Lookup does not renew the entry, or the second one would still find it.
    f.now = finished + McpScope::kGuardTtlMs - 1;
    QCOMPARE(f.guard.Lookup(1, kTool, Args(1)).status, int(GuardOutcome::GUARD_REPLAY));
    f.now = finished + McpScope::kGuardTtlMs;
    const GuardOutcome expired = f.guard.Lookup(1, kTool, Args(1));
    QCOMPARE(expired.status, int(GuardOutcome::GUARD_CACHE_MISS));
    QCOMPARE(ErrorMessage(expired.response), QStringLiteral("MCP_RECONCILIATION_CACHE_MISS"));
    // The running entry stays however old it is.
    f.now += 100 * McpScope::kGuardTtlMs;
    QCOMPARE(f.guard.Lookup(2, kTool, Args(2)).status, int(GuardOutcome::GUARD_IN_PROGRESS));
    // The age counts from the last change: a late Complete starts it again.
    f.guard.Complete(2, kTool, Args(2), Result(2, QStringLiteral("ok")));
    f.now += McpScope::kGuardTtlMs - 1;
    // Reset sweeps out expired entries and keeps younger ones: entry 2 survives it at TTL - 1 and
    // is gone one ms later.
    f.guard.Reset();
    QVERIFY(f.guard.Find(2));
    f.now += 1;
    f.guard.Reset();
    QVERIFY(!f.guard.Find(2));
}

void TestToolCallGuard::resultLimitIsInclusive()
{
    GuardFixture f;
    // The envelope takes 42 bytes of the 262144, which leaves 262102 letters of one byte each for
    // a response exactly at the limit.
    const int overhead = CompactSize(Result(1, QString()));
    const QJsonObject exact = Result(1, QString(McpScope::kGuardMaxResultBytes - overhead, QLatin1Char('a')));
    QCOMPARE(CompactSize(exact), 262144);
    // Id 2 is as wide as id 1, so the same overhead applies and one more letter makes 262145
    // bytes.
    const QJsonObject oneMore = Result(2, QString(McpScope::kGuardMaxResultBytes - overhead + 1, QLatin1Char('a')));

    f.guard.Begin(1, kTool, Args(1));
    f.guard.Begin(2, kTool, Args(2));
    QCOMPARE(f.guard.Complete(1, kTool, Args(1), exact), int(ToolCallGuard::COMPLETE_CACHED));
    QCOMPARE(f.guard.Complete(2, kTool, Args(2), oneMore), int(ToolCallGuard::COMPLETE_TOO_LARGE));
    QCOMPARE(f.guard.Lookup(1, kTool, Args(1)).response, exact);
    // The call counts as finished, but its text is not stored, so a later Lookup has nothing to
    // replay and reports an unknown outcome.
    QCOMPARE(f.guard.Find(2)->state, int(TOOL_CALL_UNCACHED));
    QVERIFY(f.guard.Find(2)->responseText.isEmpty());
    QCOMPARE(ErrorMessage(f.guard.Lookup(2, kTool, Args(2)).response),
             QStringLiteral("MCP_TOOL_OUTCOME_UNKNOWN"));
}

void TestToolCallGuard::resultLimitCountsTheWrittenBytes_data()
{
    QTest::addColumn<QChar>("unit");
    QTest::addColumn<int>("extra");
    QTest::addColumn<int>("completed");

    // Characters that the writer turns into more bytes than characters: a control character
    // (six bytes, escaped) and a CJK character (three bytes of UTF-8).
    for (const QChar unit : {QChar(1), QChar(0x540d)}) {
        const QByteArray name = unit == QChar(1) ? "escaped" : "UTF-8";
        // The name is a temporary that lives to the end of the statement, which is long enough
        // because newRow copies it.
        QTest::newRow(QByteArray(name + ", at the limit").constData()) << unit << 0 << int(ToolCallGuard::COMPLETE_CACHED);
        QTest::newRow(QByteArray(name + ", one byte over").constData()) << unit << 1 << int(ToolCallGuard::COMPLETE_TOO_LARGE);
    }
}

void TestToolCallGuard::resultLimitCountsTheWrittenBytes()
{
    QFETCH(QChar, unit);
    QFETCH(int, extra);
    QFETCH(int, completed);
    GuardFixture f;
    const int target = McpScope::kGuardMaxResultBytes + extra;
    // Measures what one more unit adds to the written form, 6 bytes or 3, instead of assuming it.
    const int unitBytes = CompactSize(Result(1, QString(unit))) - CompactSize(Result(1, QString()));
    // Stops one unit short so that the padding in the next step cannot be negative. For the
    // escaped row at the limit, (262144 - 42) / 6 = 43683, less one is 43682 units. They make
    // 262134 bytes with the envelope and leave 10 letters to add.
    const int units = (target - CompactSize(Result(1, QString()))) / unitBytes - 1;
    QString text(units, unit);
    text += QString(target - CompactSize(Result(1, text)), QLatin1Char('a'));
    const QJsonObject response = Result(1, text);
    // Checks the construction itself, so that a miscount here is not mistaken for a wrong answer
    // of the guard.
    QCOMPARE(CompactSize(response), target);

    f.guard.Begin(1, kTool, Args(1));
    QCOMPARE(f.guard.Complete(1, kTool, Args(1), response), completed);
}

void TestToolCallGuard::completeNeedsTheSameToolAndArguments()
{
    GuardFixture f;
    QCOMPARE(f.guard.Complete(9, kTool, Args(1), Result(9, QStringLiteral("x"))),
             int(ToolCallGuard::COMPLETE_NO_ENTRY));
    f.guard.Begin(9, kTool, Args(1));
    QCOMPARE(f.guard.Complete(9, kTool, Args(2), Result(9, QStringLiteral("x"))),
             int(ToolCallGuard::COMPLETE_NO_ENTRY));
    QCOMPARE(f.guard.Complete(9, QStringLiteral("read-var"), Args(1), Result(9, QStringLiteral("x"))),
             int(ToolCallGuard::COMPLETE_NO_ENTRY));
    // The mismatched attempts must leave the call running, or the matching Complete after them
    // would have nothing to finish.
    QCOMPARE(f.guard.Find(9)->state, int(TOOL_CALL_RUNNING));
    QCOMPARE(f.guard.Complete(9, kTool, Args(1), Result(9, QStringLiteral("x"))),
             int(ToolCallGuard::COMPLETE_CACHED));
}

void TestToolCallGuard::stopAllAndReset()
{
    GuardFixture f;
    f.guard.Begin(1, kTool, Args(1)); // stays running
    f.guard.Begin(2, kTool, Args(2));
    f.guard.Complete(2, kTool, Args(2), Result(2, QStringLiteral("ok")));
    // Ran to its end with a response too large to keep: its outcome is known all the same.
    f.guard.Begin(QStringLiteral("big"), QStringLiteral("save-seq-ticket"), Args(3));
    QCOMPARE(f.guard.Complete(QStringLiteral("big"), QStringLiteral("save-seq-ticket"), Args(3),
                              Result(3, QString(0x40000, QLatin1Char('b')))),
             int(ToolCallGuard::COMPLETE_TOO_LARGE));
    f.guard.Begin(4, kTool, Args(4), QStringLiteral("s")); // a session's call, running

    // The order of StopAll's list is not part of the check, so both sides are sorted.
    auto sorted = [](QList<QPair<QString, QString>> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    // Pairs of id text and tool for the unfinished calls. Call 2 is cached and big has ended, so
    // neither is listed; the session's call shows its session in front of the slash.
    const QList<QPair<QString, QString>> expected =
        sorted({{QStringLiteral(R"({"id":1})"), kTool}, {QStringLiteral(R"(s/{"id":4})"), kTool}});
    QCOMPARE(sorted(f.guard.StopAll()), expected);
    QVERIFY(f.guard.IsStopping());
    // Asking again gives the same list, because both outcomes are still unknown.
    QCOMPARE(sorted(f.guard.StopAll()), expected);

    const GuardOutcome refused = f.guard.Begin(3, kTool, Args(3));
    QCOMPARE(refused.status, int(GuardOutcome::GUARD_STOPPING));
    QCOMPARE(ErrorMessage(refused.response), QStringLiteral("MCP_SERVER_STOPPING"));
    // Stopping closes the guard to Begin but not to Lookup, so what is recorded can still be asked
    // for.
    QCOMPARE(f.guard.Lookup(2, kTool, Args(2)).status, int(GuardOutcome::GUARD_REPLAY));
    QCOMPARE(f.guard.Lookup(1, kTool, Args(1)).status, int(GuardOutcome::GUARD_OUTCOME_UNKNOWN));

    // The call that was still running when the service stopped finishes afterwards: its
    // response replaces the unknown outcome.
    QCOMPARE(f.guard.Complete(1, kTool, Args(1), Result(1, QStringLiteral("late"))),
             int(ToolCallGuard::COMPLETE_CACHED));
    QCOMPARE(f.guard.Lookup(1, kTool, Args(1)).status, int(GuardOutcome::GUARD_REPLAY));
    QCOMPARE(f.guard.StopAll(), (QList<QPair<QString, QString>>{{QStringLiteral(R"(s/{"id":4})"), kTool}}));

    // Takes back the stopping state, after which the id 3 refused above can start.
    f.guard.Reset();
    QVERIFY(!f.guard.IsStopping());
    QCOMPARE(f.guard.Begin(3, kTool, Args(3)).status, int(GuardOutcome::GUARD_STARTED));
}

void TestToolCallGuard::constructorClampsItsLimits()
{
    qint64 now = 0;
    // All three limits are out of range. One call still fits, so the capacity acts as 1, and the
    // negative size limit acts as 0. now is declared first because the clock refers to it and it
    // must outlive the guard.
    ToolCallGuard guard(0, 0, -5, [&now]() { return now; });
    QCOMPARE(guard.Begin(1, kTool, Args(1)).status, int(GuardOutcome::GUARD_STARTED));
    QCOMPARE(guard.Begin(2, kTool, Args(2)).status, int(GuardOutcome::GUARD_CAPACITY));
    // Nothing fits into a limit of 0 bytes.
    QCOMPARE(guard.Complete(1, kTool, Args(1), QJsonObject()), int(ToolCallGuard::COMPLETE_TOO_LARGE));
    // The entry finished at 0, and an age of 1 ms is enough to expire it under the clamped TTL.
    now = 1;
    QCOMPARE(guard.Lookup(1, kTool, Args(1)).status, int(GuardOutcome::GUARD_CACHE_MISS));

    // Without an injected clock the guard runs on its own monotonic clock.
    ToolCallGuard real(2, 60000, 100);
    QCOMPARE(real.Begin(1, kTool, Args(1)).status, int(GuardOutcome::GUARD_STARTED));
    // The response is written in 44 bytes, within the limit of 100, so it is kept.
    QCOMPARE(real.Complete(1, kTool, Args(1), Result(1, QStringLiteral("ok"))),
             int(ToolCallGuard::COMPLETE_CACHED));
    QCOMPARE(real.Lookup(1, kTool, Args(1)).status, int(GuardOutcome::GUARD_REPLAY));
}

// No case here needs a window, so a core application is enough.
QTEST_GUILESS_MAIN(TestToolCallGuard)
#include "tst_toolcallguard.moc"
