/*
 * Random bytes are drawn through one atomic, replaceable function pointer that starts out as a
 * getrandom loop.
 */
#include "securerandom.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <sys/random.h>

namespace {

bool SystemRandomBytes(char *buffer, int length, QString *error)
{
    int filled = 0;
    while (filled < length) {
        // A call may return fewer bytes than asked: after 256 of 300, the next asks for 44 at
        // offset 256.
        const ssize_t got = getrandom(buffer + filled, static_cast<size_t>(length - filled), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = QStringLiteral("getrandom: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        filled += static_cast<int>(got);
    }
    return true;
}

std::atomic<SecureRandomSource> g_source{&SystemRandomBytes};

} // namespace

bool SecureRandomBytes(char *buffer, int length, QString *error)
{
    // Without this check the loop would take a negative length as already filled and report
    // success.
    if (length < 0) {
        if (error)
            *error = QStringLiteral("negative length");
        return false;
    }
    return g_source.load(std::memory_order_acquire)(buffer, length, error);
}

SecureRandomSource SetSecureRandomSource(SecureRandomSource source)
{
    // Null never gets stored, so the load above can be called unchecked.
    return g_source.exchange(source ? source : &SystemRandomBytes, std::memory_order_acq_rel);
}
