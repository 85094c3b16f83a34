/*
 * Asks the kernel which user is behind a connected local socket and compares it with the expected
 * one; credentials that cannot be read are refused just like those of another user.
 */
#include "embeddedpeercheck.h"

#include <sys/socket.h>

bool checkLocalPeerUser(qintptr descriptor, uid_t expectedUid, QString *error)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (descriptor < 0
        || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
        || size != sizeof(credentials)) {
        if (error)
            *error = QStringLiteral("Embedded host peer credentials are unavailable");
        return false;
    }
    if (credentials.uid != expectedUid) {
        if (error)
            *error = QStringLiteral("Embedded host peer belongs to another user");
        return false;
    }
    return true;
}
