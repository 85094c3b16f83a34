/*
 * Checks one HTTP request against fixed limits and a policy, working only on buffered bytes.
 * Append gathers them; Examine finds the blank line, has ExamineHeaderBlock judge what precedes
 * it, then compares the bytes after it with the declared length. The header status and refusal
 * body stay in members, so later calls reuse them instead of parsing again. What the headers say
 * for the JSON-RPC layer collects in m_facts and leaves through the result only with the verdict
 * Complete.
 */
#include "mcprequestexaminer.h"

#include "secretcompare.h"

#include <QList>

namespace {

const char kRefusalBodyEmpty[] = "{}";
const char kBodyKeyNotConfigured[] =
    "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32000,\"message\":\"MCP API key is not configured\"}}";
const char kBodyKeyInvalid[] =
    "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32000,\"message\":\"Invalid or missing API key\"}}";

bool IsTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

// 0 when the value is a valid length, else the refusal status.
int ParseContentLength(const QByteArray &value, int *length)
{
    if (value.isEmpty())
        return 400;
    // Digits only, so "+5" and "5, 5" both give 400.
    for (char c : value) {
        if (c < '0' || c > '9')
            return 400;
    }
    if (value.size() > 1 && value.at(0) == '0')
        return 400;
    int result = 0;
    for (char c : value) {
        result = result * 10 + (c - '0');
        // Tested after each digit, so the largest value ever formed is 524288 * 10 + 9 and a long
        // run of digits cannot overflow the int.
        if (result > CMcpRequestExaminer::kMaxBodyBytes)
            return 413;
    }
    *length = result;
    return 0;
}

// Everything the header lines said, collected while they are checked one by one.
struct HeaderState
{
    bool hostSeen = false;
    bool contentTypeSeen = false;
    bool contentLengthSeen = false;
    bool originSeen = false;
    bool forbiddenSeen = false;
    bool keySeen = false;
    bool nativeTokenSeen = false;
    bool reconcileSeen = false;
    QByteArray presentedKey;
    QByteArray presentedToken;
};

} // namespace

void CMcpRequestExaminer::Append(const QByteArray &bytes)
{
    m_buffer.append(bytes);
}

CMcpRequestExaminer::Result CMcpRequestExaminer::Examine(const McpRequestPolicy &policy)
{
    Result result;
    auto refuse = [&result](int status, const QByteArray &body) {
        result.verdict = Refuse;
        result.status = status;
        result.responseBody = body;
        return result;
    };

    // Comes first, so an oversized buffer gets 413 whatever its header block said.
    if (m_buffer.size() > kMaxBufferBytes)
        return refuse(413, kRefusalBodyEmpty);

    if (m_headerEnd < 0) {
        const int found = m_buffer.indexOf("\r\n\r\n", m_searchFrom);
        if (found < 0) {
            // A terminator may still straddle these last bytes and the next arrival.
            m_searchFrom = qMax(0, m_buffer.size() - 3);
            // Without a terminator everything buffered counts as header: 16384 bytes still wait,
            // 16385 are refused.
            if (m_buffer.size() <= kMaxHeaderBytes)
                return result;
            return refuse(431, kRefusalBodyEmpty);
        }
        m_headerEnd = found;
    }
    // A long block that arrives together with its terminator never meets the limit above, so it is
    // tested here.
    if (m_headerEnd > kMaxHeaderBytes)
        return refuse(431, kRefusalBodyEmpty);

    // Must not run twice: a second pass would find m_facts.hasSessionId already set and refuse the
    // session header as a duplicate.
    if (!m_headerExamined) {
        m_headerStatus = ExamineHeaderBlock(policy);
        m_headerExamined = true;
    }
    if (m_headerStatus != 0)
        return refuse(m_headerStatus, m_headerResponseBody);

    // The 4 is the CR LF CR LF itself. A header status of 0 guarantees that m_contentLength has
    // been set and is no longer -1.
    const int available = m_buffer.size() - m_headerEnd - 4;
    if (available < m_contentLength)
        return result;
    // Bytes past the declared length, such as a pipelined second request, refuse the whole
    // request.
    if (available > m_contentLength)
        return refuse(400, kRefusalBodyEmpty);

    result.verdict = Complete;
    result.request = m_facts;
    result.request.body = m_buffer.mid(m_headerEnd + 4);
    return result;
}

// Returns 0 when the block passes, else the status of the first check that fails, so the order of
// the checks decides which status the client sees.
int CMcpRequestExaminer::ExamineHeaderBlock(const McpRequestPolicy &policy)
{
    m_headerResponseBody = kRefusalBodyEmpty;
    // Borrows m_buffer's bytes without copying, so the buffer must not change while block is in
    // use.
    const QByteArray block = QByteArray::fromRawData(m_buffer.constData(), m_headerEnd);

    for (int i = 0; i < block.size(); ++i) {
        if (block.at(i) == '\r' && (i + 1 >= block.size() || block.at(i + 1) != '\n'))
            return 400;
        if (block.at(i) == '\n' && (i == 0 || block.at(i - 1) != '\r'))
            return 400;
    }

    // Every CR is now the first half of a CR LF, so splitting at LF and dropping the CR that
    // ends each line splits at CR LF.
    QList<QByteArray> lines = block.split('\n');
    if (lines.isEmpty())
        return 400;
    if (lines.size() > kMaxHeaderLines)
        return 431;
    // The last line is left alone: the block stops before the terminator, so that line has no CR
    // to drop.
    for (int i = 0; i + 1 < lines.size(); ++i)
        lines[i].chop(1);

    const QByteArray &requestLine = lines.first();
    if (requestLine.size() > kMaxLineBytes)
        return 400;
    // A doubled space yields an extra empty part and so a 400.
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3)
        return 400;
    if (parts.at(2) != "HTTP/1.1")
        return 400;
    // The path is tested before the method: GET /other gives 404, GET /mcp gives 405. The match is
    // exact, so a query string fails too.
    if (parts.at(1) != "/mcp")
        return 404;
    // POST carries the JSON-RPC messages; DELETE ends a session and carries nothing.
    if (parts.at(0) == "DELETE")
        m_facts.endSession = true;
    else if (parts.at(0) != "POST")
        return 405;

    HeaderState seen;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        // A leading space or tab would mark a folded continuation of the previous header, which is
        // not supported.
        if (line.isEmpty() || line.size() > kMaxLineBytes || line.at(0) == ' ' || line.at(0) == '\t')
            return 400;
        const int colon = line.indexOf(':');
        if (colon <= 0)
            return 400;
        // A space is no token character, so "Host : x" is refused rather than read as Host.
        for (int k = 0; k < colon; ++k) {
            if (!IsTokenChar(line.at(k)))
                return 400;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Headers that may appear once and whose value is kept as it is.
        auto recordOnce = [&value](bool *seenBefore, QByteArray *target) {
            if (*seenBefore)
                return false;
            *seenBefore = true;
            *target = value;
            return true;
        };
        for (char c : value) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                return 400;
        }

        if (name == "content-length") {
            if (seen.contentLengthSeen)
                return 400;
            seen.contentLengthSeen = true;
            const int status = ParseContentLength(value, &m_contentLength);
            if (status != 0)
                return status;
        } else if (name == "content-type") {
            // The whole value must match, so "application/json; charset=utf-8" gets 415.
            if (seen.contentTypeSeen || value.toLower() != "application/json")
                return 415;
            seen.contentTypeSeen = true;
        } else if (name == "host") {
            if (seen.hostSeen || value != "127.0.0.1:" + QByteArray::number(policy.port))
                return 400;
            seen.hostSeen = true;
        } else if (name == "origin") {
            // Only noted here; the refusal waits until all lines are read, so a malformed later
            // line is answered with its own status first.
            seen.originSeen = true;
        } else if (name == "transfer-encoding" || name == "content-encoding" || name == "te"
                   || name == "expect" || name == "upgrade") {
            seen.forbiddenSeen = true;
        } else if (name == "connection") {
            if (value.toLower().contains("upgrade"))
                seen.forbiddenSeen = true;
        } else if (name == "x-api-key" || name == "authorization") {
            // Both headers carry the same key and share one flag, so sending one of each is a
            // duplicate.
            if (seen.keySeen)
                return 400;
            seen.keySeen = true;
            // "bearer abc" presents "abc"; another scheme leaves the presented key empty.
            if (name == "x-api-key")
                seen.presentedKey = value;
            else if (value.size() > 7 && qstrnicmp(value.constData(), "Bearer ", 7) == 0)
                seen.presentedKey = value.mid(7).trimmed();
        } else if (name == "x-vyt_ai_native_token") {
            if (!recordOnce(&seen.nativeTokenSeen, &seen.presentedToken))
                return 400;
        } else if (name == "mcp-session-id") {
            if (value.isEmpty() || !recordOnce(&m_facts.hasSessionId, &m_facts.sessionId))
                return 400;
        } else if (name == "x-vyt_ai_resource_epoch") {
            if (!recordOnce(&m_facts.hasResourceEpoch, &m_facts.resourceEpoch))
                return 400;
        } else if (name == "x-vyt_ai_resource_digest") {
            if (!recordOnce(&m_facts.hasResourceDigest, &m_facts.resourceDigest))
                return 400;
        } else if (name == "x-vyt_ai_reconcile_only") {
            if (seen.reconcileSeen || value != "1")
                return 400;
            seen.reconcileSeen = true;
            m_facts.reconcileOnly = true;
        }
    }

    // Origin wins over the other faults, giving 403 even when Host is missing as well.
    if (!seen.hostSeen || (!seen.contentTypeSeen && !m_facts.endSession) || seen.originSeen
        || seen.forbiddenSeen)
        return seen.originSeen ? 403 : 400;

    if (policy.authRequired) {
        // Tested before the comparison, so an absent key, which is an empty array, is never
        // compared with an empty configured one.
        if (policy.apiKey.isEmpty()) {
            m_headerResponseBody = kBodyKeyNotConfigured;
            return 503;
        }
        if (!SecretEquals(seen.presentedKey, policy.apiKey)) {
            m_headerResponseBody = kBodyKeyInvalid;
            return 401;
        }
    }

    // Independent of authRequired: when both are configured, a request needs the key and the
    // token.
    if (!policy.nativeToken.isEmpty() && !SecretEquals(seen.presentedToken, policy.nativeToken))
        return 401;

    if (m_facts.endSession) {
        if (seen.contentLengthSeen && m_contentLength != 0)
            return 400;
        // Replaces the initial -1 when no length was sent; otherwise Examine would count 0
        // available bytes as too many.
        m_contentLength = 0;
        return 0;
    }
    if (!seen.contentLengthSeen)
        return 411;
    return 0;
}
