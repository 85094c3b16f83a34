#pragma once

#include <QString>

#include <sys/types.h>

// The host's end of the local socket must run as the same user as this program; anyone else
// who got hold of the socket name is refused before a byte is exchanged. Reads SO_PEERCRED of
// the connected local socket's descriptor (the peer's credentials as of its listen or connect).
// On failure the error, when given, gets the English text the session fails with.
bool checkLocalPeerUser(qintptr descriptor, uid_t expectedUid, QString *error);
