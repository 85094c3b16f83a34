// The request examiner on arbitrary bytes arriving in arbitrary pieces. After every arrival its
// verdict must equal that of a fresh examiner given the whole buffer at once, which is what
// re-examining the buffer from its start means; and its answers must stay within the rules.
#include "mcprequestexaminer.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool SameResult(const CMcpRequestExaminer::Result &a, const CMcpRequestExaminer::Result &b)
{
    const McpRequestFacts &x = a.request;
    const McpRequestFacts &y = b.request;
    return a.verdict == b.verdict && a.status == b.status && a.responseBody == b.responseBody
           && x.body == y.body && x.hasSessionId == y.hasSessionId && x.sessionId == y.sessionId
           && x.hasResourceEpoch == y.hasResourceEpoch && x.resourceEpoch == y.resourceEpoch
           && x.hasResourceDigest == y.hasResourceDigest && x.resourceDigest == y.resourceDigest
           && x.reconcileOnly == y.reconcileOnly;
}

void CheckRules(const CMcpRequestExaminer::Result &result)
{
    switch (result.verdict) {
    case CMcpRequestExaminer::Wait:
        return;
    case CMcpRequestExaminer::Complete:
        if (result.request.body.size() > CMcpRequestExaminer::kMaxBodyBytes)
            abort();
        return;
    case CMcpRequestExaminer::Refuse:
        switch (result.status) {
        case 400: case 401: case 403: case 404: case 405: case 411: case 413: case 415: case 431: case 503:
            break;
        default:
            abort();
        }
        if (result.responseBody.isEmpty())
            abort();
        return;
    }
    abort();
}

} // namespace

// Byte 0 chooses the policy, byte 1 seeds the sizes of the pieces, the rest is the request.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    McpRequestPolicy policy;
    policy.port = 9124;
    policy.authRequired = data[0] & 1;
    if (data[0] & 2)
        policy.apiKey = "key";
    if (data[0] & 4)
        policy.nativeToken = "tok";
    uint32_t seed = data[1];
    const QByteArray input(reinterpret_cast<const char *>(data + 2), static_cast<int>(size - 2));

    CMcpRequestExaminer examiner;
    int position = 0;
    while (position < input.size()) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t r = seed >> 8;
        const int piece = 1 + static_cast<int>(r % 8 == 0 ? r % 4096 : r % 16);
        const int length = qMin(piece, input.size() - position);
        examiner.Append(input.mid(position, length));
        position += length;

        const CMcpRequestExaminer::Result result = examiner.Examine(policy);
        CMcpRequestExaminer whole;
        whole.Append(input.left(position));
        if (!SameResult(result, whole.Examine(policy)))
            abort();
        CheckRules(result);
        if (result.verdict != CMcpRequestExaminer::Wait)
            break;
    }
    return 0;
}
