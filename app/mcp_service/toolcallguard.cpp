/*
 * Remembers tool calls by session and id, so that a client can later ask what became of one. Begin
 * records a call as running, Complete stores its response text or only the fact that it ended, and
 * Lookup replays that or answers with an error. m_entries holds the records, while m_finished
 * orders the ended ones by time for expiry and eviction. Running records are not in m_finished, so
 * neither can remove them. StopAll ends the running ones with an unknown outcome and makes Begin
 * refuse until Reset.
 */
#include "toolcallguard.h"

#include "canonicaljson.h"
#include "mcpresponses.h"

#include <QCryptographicHash>
#include <QJsonDocument>


// The lower bounds keep the guard working: with a capacity of 0 MakeRoom would refuse every new
// call, and with a lifetime of 0 a record would expire the moment it was filed. A result limit of
// 0 is allowed and caches nothing, as even "{}" takes 2 bytes.
ToolCallGuard::ToolCallGuard(int capacity, qint64 ttlMs, int maxResultBytes, Clock clock)
    : m_clockOverride(std::move(clock))
    , m_capacity(qMax(capacity, 1))
    , m_ttlMs(qMax<qint64>(ttlMs, 1))
    , m_maxResultBytes(qMax(maxResultBytes, 0))
{
    m_clock.start();
}

// The canonical text of the id, after the session id and a space for a call of a session. A
// canonical text holds no space outside strings and a session id none at all, so no two calls
// share a key.
QString ToolCallGuard::CallKey(const QJsonValue &id, const QString &session)
{
    const QString canonical = QString::fromUtf8(CanonicalJson(id));
    return session.isEmpty() ? canonical : session + QLatin1Char(' ') + canonical;
}

QByteArray ToolCallGuard::Fingerprint(const QJsonObject &arguments)
{
    return QCryptographicHash::hash(CanonicalJson(QJsonValue(arguments)),
                                    QCryptographicHash::Sha256);
}

qint64 ToolCallGuard::Now() const
{
    return m_clockOverride ? m_clockOverride() : m_clock.elapsed();
}

// The entry's timestamp must be final before this call, since it becomes part of the index key.
// The running count separates calls that end in the same millisecond: (5000, 7) and (5000, 8) both
// fit and keep their order.
void ToolCallGuard::File(ToolCallEntry &entry, const QString &key)
{
    Unfile(entry);
    entry.finishedOrder = ++m_finishedCount;
    m_finished.insert(FinishedKey(entry.timestampMs, entry.finishedOrder), key);
}

// Rebuilds the index key from the entry, so it must run before timestampMs changes; otherwise the
// old key would stay behind and later evict a record that is in use again. An order of 0 means not
// filed.
void ToolCallGuard::Unfile(ToolCallEntry &entry)
{
    if (entry.finishedOrder == 0)
        return;
    m_finished.remove(FinishedKey(entry.timestampMs, entry.finishedOrder));
    entry.finishedOrder = 0;
}

void ToolCallGuard::EraseOldestFinished()
{
    const auto oldest = m_finished.begin();
    // The record goes first, because its key is read from the index node that the next line
    // destroys.
    m_entries.remove(oldest.value());
    m_finished.erase(oldest);
}

void ToolCallGuard::PurgeExpired(qint64 now)
{
    // The index is sorted by time, so the first key that is young enough ends the search. With a
    // lifetime of 1000, a record stamped 5000 survives at 5999 and goes at 6000.
    while (!m_finished.isEmpty() && now - m_finished.firstKey().first >= m_ttlMs)
        EraseOldestFinished();
}

bool ToolCallGuard::MakeRoom()
{
    while (m_entries.size() >= m_capacity) {
        // Only running calls are left, and these are not given up for a new one.
        if (m_finished.isEmpty())
            return false;
        EraseOldestFinished();
    }
    return true;
}

GuardOutcome ToolCallGuard::Begin(const QJsonValue &id, const QString &toolName,
                                  const QJsonObject &arguments, const QString &session)
{
    if (m_stopping)
        return {GuardOutcome::GUARD_STOPPING, MakeNamedError(id, MCP_ERR_SERVER_STOPPING)};

    const qint64 now = Now();
    // Purging comes before the search, as it may remove the very record looked for and would leave
    // an iterator to it dangling.
    PurgeExpired(now);
    const QString key = CallKey(id, session);
    const QByteArray fingerprint = Fingerprint(arguments);

    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        if (it->state == TOOL_CALL_RUNNING)
            return {GuardOutcome::GUARD_IN_PROGRESS,
                    MakeNamedError(id, MCP_ERR_TOOL_CALL_IN_PROGRESS)};
        // A normal call always runs: the client sent it to have it done now, whatever an
        // earlier call of that id did. It takes the record over.
        Unfile(*it);
        it->toolName = toolName;
        it->fingerprint = fingerprint;
        it->state = TOOL_CALL_RUNNING;
        it->responseText.clear();
        it->outcomeUnknown = false;
        it->timestampMs = now;
        return {GuardOutcome::GUARD_STARTED, QJsonObject()};
    }

    if (!MakeRoom())
        return {GuardOutcome::GUARD_CAPACITY, MakeNamedError(id, MCP_ERR_TOOL_CALL_GUARD_CAPACITY)};

    ToolCallEntry entry;
    entry.idText = RpcIdText(id, session);
    entry.toolName = toolName;
    entry.fingerprint = fingerprint;
    entry.state = TOOL_CALL_RUNNING;
    entry.timestampMs = now;
    m_entries.insert(key, entry);
    return {GuardOutcome::GUARD_STARTED, QJsonObject()};
}

int ToolCallGuard::Complete(const QJsonValue &id, const QString &toolName,
                            const QJsonObject &arguments, const QJsonObject &response,
                            const QString &session)
{
    auto it = m_entries.find(CallKey(id, session));
    // The record may since have been taken over by another call of the same id, whose entry this
    // response must not fill.
    if (it == m_entries.end() || it->toolName != toolName
        || it->fingerprint != Fingerprint(arguments))
        return COMPLETE_NO_ENTRY;

    Unfile(*it);
    it->timestampMs = Now();
    // A completion that arrives after StopAll settles the outcome, so the call is no longer
    // reported as unknown.
    it->outcomeUnknown = false;
    // Kept as its compact text, the form it is measured in: a few times smaller than the
    // object, for as long as the entry lives.
    QByteArray text = QJsonDocument(response).toJson(QJsonDocument::Compact);
    File(*it, it.key());
    if (text.size() > m_maxResultBytes) {
        it->state = TOOL_CALL_UNCACHED;
        it->responseText.clear();
        return COMPLETE_TOO_LARGE;
    }
    it->state = TOOL_CALL_CACHED;
    it->responseText = std::move(text);
    return COMPLETE_CACHED;
}

GuardOutcome ToolCallGuard::Lookup(const QJsonValue &id, const QString &toolName,
                                   const QJsonObject &arguments, const QString &session)
{
    PurgeExpired(Now());
    auto it = m_entries.constFind(CallKey(id, session));
    if (it == m_entries.constEnd())
        return {GuardOutcome::GUARD_CACHE_MISS, MakeNamedError(id, MCP_ERR_RECONCILIATION_CACHE_MISS)};
    // Compared before the state, so a reused id with another tool or other arguments gets a
    // conflict even while the recorded call is running.
    if (it->toolName != toolName || it->fingerprint != Fingerprint(arguments))
        return {GuardOutcome::GUARD_CONFLICT, MakeNamedError(id, MCP_ERR_TOOL_CALL_ID_CONFLICT)};
    if (it->state == TOOL_CALL_RUNNING)
        return {GuardOutcome::GUARD_IN_PROGRESS, MakeNamedError(id, MCP_ERR_TOOL_CALL_IN_PROGRESS)};
    if (it->state == TOOL_CALL_UNCACHED)
        return {GuardOutcome::GUARD_OUTCOME_UNKNOWN,
                MakeNamedError(id, MCP_ERR_TOOL_OUTCOME_UNKNOWN)};
    return {GuardOutcome::GUARD_REPLAY, QJsonDocument::fromJson(it->responseText).object()};
}

// Lets Begin accept calls again but keeps the unexpired records, so Lookup still answers for calls
// made before the stop.
void ToolCallGuard::Reset()
{
    PurgeExpired(Now());
    m_stopping = false;
}

QList<QPair<QString, QString>> ToolCallGuard::StopAll()
{
    m_stopping = true;
    const qint64 now = Now();
    QList<QPair<QString, QString>> unknown;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->state == TOOL_CALL_RUNNING) {
            it->state = TOOL_CALL_UNCACHED;
            it->responseText.clear();
            it->outcomeUnknown = true;
            it->timestampMs = now;
            // Changes only m_finished, so the loop over m_entries stays valid. The entry was
            // running and hence unfiled, which is why its timestamp could be set beforehand.
            File(*it, it.key());
        }
        // Also reports calls left unknown by an earlier StopAll, as long as their records remain
        // and were neither completed nor taken over.
        if (it->outcomeUnknown)
            unknown.append(qMakePair(it->idText, it->toolName));
    }
    return unknown;
}

// Purges nothing, so it may return a record past its lifetime. The pointer leads into m_entries:
// use it before the next call that changes the guard.
const ToolCallEntry *ToolCallGuard::Find(const QJsonValue &id, const QString &session) const
{
    auto it = m_entries.constFind(CallKey(id, session));
    return it == m_entries.constEnd() ? nullptr : &it.value();
}
