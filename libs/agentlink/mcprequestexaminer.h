#pragma once

#include "agentlink_global.h"

#include <QByteArray>

// What the server demands of a request beyond the fixed HTTP rules.
struct McpRequestPolicy
{
    quint16 port = 0;          // the bound port that Host must name
    bool authRequired = false;
    QByteArray apiKey;         // UTF-8 of the configured, trimmed key
    QByteArray nativeToken;    // empty: no native token is demanded
};

// A request that passed every HTTP check: its body and what its headers said for the JSON-RPC
// layer.
struct McpRequestFacts
{
    QByteArray body;
    bool hasSessionId = false;
    QByteArray sessionId;
    bool hasResourceEpoch = false;
    QByteArray resourceEpoch;
    bool hasResourceDigest = false;
    QByteArray resourceDigest;
    bool reconcileOnly = false;
    // A DELETE: the client ends the session its Mcp-Session-Id names; there is no body.
    bool endSession = false;
};

// Reads one HTTP/1.1 request to the MCP endpoint as its bytes arrive and decides, after each
// arrival, whether to wait for more, refuse it (status and body of the answer) or hand it on.
// The outcome is the same as examining the whole buffer from its start each time, but the
// header block is searched only in new bytes and examined once, so a request that trickles in
// byte by byte costs linear time.
class AGENTLINK_EXPORT CMcpRequestExaminer
{
public:
    enum Verdict { Wait, Refuse, Complete };

    struct Result
    {
        Verdict verdict = Wait;
        int status = 0;             // with Refuse
        QByteArray responseBody;    // with Refuse
        McpRequestFacts request;    // with Complete
    };

    static constexpr int kMaxBufferBytes = 0x84000;
    static constexpr int kMaxHeaderBytes = 16384;
    static constexpr int kMaxHeaderLines = 64;
    static constexpr int kMaxLineBytes = 4096;
    static constexpr int kMaxBodyBytes = 0x80000;

    void Append(const QByteArray &bytes);
    int BufferedBytes() const { return m_buffer.size(); }

    // The policy is applied when the header block is complete; later arrivals only complete
    // the body.
    Result Examine(const McpRequestPolicy &policy);
    // The header block is complete and passed every check, the key and the token included; only
    // the body may still be missing.
    bool HeaderAccepted() const { return m_headerExamined && m_headerStatus == 0; }

private:
    int ExamineHeaderBlock(const McpRequestPolicy &policy);

    QByteArray m_buffer;
    int m_searchFrom = 0;
    int m_headerEnd = -1;
    bool m_headerExamined = false;
    int m_headerStatus = 0;
    QByteArray m_headerResponseBody;
    int m_contentLength = -1;
    McpRequestFacts m_facts;
};
