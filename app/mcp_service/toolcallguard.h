#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <functional>

// ToolCallState: what the guard knows of one call.
enum ToolCallState {
    TOOL_CALL_RUNNING = 0,
    TOOL_CALL_CACHED = 1,   // finished, response kept
    TOOL_CALL_UNCACHED = 2  // finished, outcome not replayable
};

// One remembered call.
struct ToolCallEntry
{
    QString idText;
    QString toolName;
    QByteArray fingerprint; // SHA-256 of the canonical arguments
    int state = TOOL_CALL_RUNNING;
    QByteArray responseText; // the cached response as compact JSON
    qint64 timestampMs = 0;
    // The service stopped while the call ran: what it did is not known. A call that ran to its
    // end knows its outcome, also when its response was too large to keep.
    bool outcomeUnknown = false;
    // Where a finished entry stands among the finished ones (with timestampMs), 0 while it runs.
    quint64 finishedOrder = 0;
};

// What Begin and Lookup answer: a GuardStatus and the response that goes with it (empty for
// GUARD_STARTED, the cached response for GUARD_REPLAY, else the error).
struct GuardOutcome
{
    enum GuardStatus {
        GUARD_STARTED = 0,
        GUARD_REPLAY = 1,
        GUARD_IN_PROGRESS = 2,
        GUARD_OUTCOME_UNKNOWN = 3,
        GUARD_CONFLICT = 4,
        GUARD_STOPPING = 5,
        GUARD_CAPACITY = 6,
        GUARD_CACHE_MISS = 7
    };

    int status = GUARD_STARTED;
    QJsonObject response;
};

// Makes MCP tool calls retry-safe: remembers each call by its MCP session and JSON-RPC id with
// its tool, a fingerprint of its arguments and, once finished, its response when that is small
// enough. A reconcile-only request (Lookup) is answered from that record: the recorded
// response, still running, outcome unknown, or conflict with another tool or other arguments.
// A normal call always runs: it takes over a finished entry of its id; only an entry that is
// still running keeps it. Each session sees only its own calls. Running entries never expire;
// finished ones expire after the time to live or make room for new ids, oldest first. Not
// locked: one thread at a time (McpScope locks it for the GUI thread and its workers).
class ToolCallGuard
{
public:
    // Milliseconds on a monotonic clock; tests inject their own.
    using Clock = std::function<qint64()>;

    ToolCallGuard(int capacity, qint64 ttlMs, int maxResultBytes, Clock clock = Clock());

    // The session is the MCP session of the call, empty for a call outside any.

    // Records the start of a normal call: GUARD_STARTED, also over a finished entry of the
    // same id, whose record the call takes over; GUARD_IN_PROGRESS while that entry still runs;
    // GUARD_STOPPING or GUARD_CAPACITY with the response to answer instead.
    GuardOutcome Begin(const QJsonValue &id, const QString &toolName, const QJsonObject &arguments,
                       const QString &session = QString());

    enum CompleteResult { COMPLETE_CACHED = 0, COMPLETE_TOO_LARGE = 1, COMPLETE_NO_ENTRY = 2 };
    // Records the end of the call and caches its response when it fits.
    int Complete(const QJsonValue &id, const QString &toolName, const QJsonObject &arguments,
                 const QJsonObject &response, const QString &session = QString());

    // Answers a reconcile-only request; changes nothing and ignores the stopping state.
    GuardOutcome Lookup(const QJsonValue &id, const QString &toolName,
                        const QJsonObject &arguments, const QString &session = QString());

    // Purges expired entries and accepts calls again.
    void Reset();
    // Refuses new calls from now on, ends the running entries without a response and lists
    // (idText, toolName) of every entry whose outcome is unknown: those that were running at
    // this or an earlier stop and have not completed since.
    QList<QPair<QString, QString>> StopAll();

    bool IsStopping() const { return m_stopping; }
    int Count() const { return m_entries.size(); }
    // The entry of that call, or null; for diagnostics and tests.
    const ToolCallEntry *Find(const QJsonValue &id, const QString &session = QString()) const;

    static QString CallKey(const QJsonValue &id, const QString &session = QString());
    static QByteArray Fingerprint(const QJsonObject &arguments);

private:
    using FinishedKey = QPair<qint64, quint64>; // last change, then order of finishing

    qint64 Now() const;
    void PurgeExpired(qint64 now);
    bool MakeRoom();
    // Files a finished entry under its timestamp; Unfile takes it out again, before its
    // timestamp or state change.
    void File(ToolCallEntry &entry, const QString &key);
    void Unfile(ToolCallEntry &entry);
    void EraseOldestFinished();

    QElapsedTimer m_clock;
    Clock m_clockOverride;
    QHash<QString, ToolCallEntry> m_entries;
    // The finished entries' keys, oldest first, so that expiring and making room take the
    // oldest without a walk over every entry at each call.
    QMap<FinishedKey, QString> m_finished;
    quint64 m_finishedCount = 0;
    int m_capacity;
    qint64 m_ttlMs;
    int m_maxResultBytes;
    bool m_stopping = false;
};
