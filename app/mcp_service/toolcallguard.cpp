#include "toolcallguard.h"

#include "canonicaljson.h"
#include "mcpresponses.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// At least as many bytes as Qt's compact writer makes of the value, found without writing it:
// a UTF-16 unit of a string takes at most 6 bytes (an escaped control character), a number at
// most 32. Counting stops once past limit.
qint64 CompactSizeBound(const QJsonValue &value, qint64 limit)
{
    switch (value.type()) {
    case QJsonValue::String:
        return 2 + 6 * qint64(value.toString().size());
    case QJsonValue::Double:
        return 32;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        qint64 size = 2 + array.size();
        for (const QJsonValue &element : array) {
            if (size > limit)
                break;
            size += CompactSizeBound(element, limit - size);
        }
        return size;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        qint64 size = 2 + 2 * qint64(object.size());
        for (auto it = object.begin(); it != object.end() && size <= limit; ++it)
            size += 2 + 6 * qint64(it.key().size()) + CompactSizeBound(it.value(), limit - size);
        return size;
    }
    default:
        return 5;
    }
}

} // namespace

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

void ToolCallGuard::File(ToolCallEntry &entry, const QString &key)
{
    Unfile(entry);
    entry.finishedOrder = ++m_finishedCount;
    m_finished.insert(FinishedKey(entry.timestampMs, entry.finishedOrder), key);
}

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
    m_entries.remove(oldest.value());
    m_finished.erase(oldest);
}

void ToolCallGuard::PurgeExpired(qint64 now)
{
    while (!m_finished.isEmpty() && now - m_finished.firstKey().first >= m_ttlMs)
        EraseOldestFinished();
}

bool ToolCallGuard::MakeRoom()
{
    while (m_entries.size() >= m_capacity) {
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
        it->response = QJsonObject();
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
    if (it == m_entries.end() || it->toolName != toolName
        || it->fingerprint != Fingerprint(arguments))
        return COMPLETE_NO_ENTRY;

    Unfile(*it);
    it->timestampMs = Now();
    it->outcomeUnknown = false;
    // Most responses are far below the limit; only one that might not be is written to count.
    const bool fits = CompactSizeBound(response, m_maxResultBytes) <= m_maxResultBytes
                      || QJsonDocument(response).toJson(QJsonDocument::Compact).size() <= m_maxResultBytes;
    File(*it, it.key());
    if (!fits) {
        it->state = TOOL_CALL_UNCACHED;
        it->response = QJsonObject();
        return COMPLETE_TOO_LARGE;
    }
    it->state = TOOL_CALL_CACHED;
    it->response = response;
    return COMPLETE_CACHED;
}

GuardOutcome ToolCallGuard::Lookup(const QJsonValue &id, const QString &toolName,
                                   const QJsonObject &arguments, const QString &session)
{
    PurgeExpired(Now());
    auto it = m_entries.constFind(CallKey(id, session));
    if (it == m_entries.constEnd())
        return {GuardOutcome::GUARD_CACHE_MISS, MakeNamedError(id, MCP_ERR_RECONCILIATION_CACHE_MISS)};
    if (it->toolName != toolName || it->fingerprint != Fingerprint(arguments))
        return {GuardOutcome::GUARD_CONFLICT, MakeNamedError(id, MCP_ERR_TOOL_CALL_ID_CONFLICT)};
    if (it->state == TOOL_CALL_RUNNING)
        return {GuardOutcome::GUARD_IN_PROGRESS, MakeNamedError(id, MCP_ERR_TOOL_CALL_IN_PROGRESS)};
    if (it->state == TOOL_CALL_UNCACHED)
        return {GuardOutcome::GUARD_OUTCOME_UNKNOWN,
                MakeNamedError(id, MCP_ERR_TOOL_OUTCOME_UNKNOWN)};
    return {GuardOutcome::GUARD_REPLAY, it->response};
}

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
            it->response = QJsonObject();
            it->outcomeUnknown = true;
            it->timestampMs = now;
            File(*it, it.key());
        }
        if (it->outcomeUnknown)
            unknown.append(qMakePair(it->idText, it->toolName));
    }
    return unknown;
}

const ToolCallEntry *ToolCallGuard::Find(const QJsonValue &id, const QString &session) const
{
    auto it = m_entries.constFind(CallKey(id, session));
    return it == m_entries.constEnd() ? nullptr : &it.value();
}
