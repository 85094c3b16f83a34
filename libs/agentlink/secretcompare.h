#pragma once

#include <QByteArray>

// Compares an API key, token or digest without stopping at the first differing byte, so the
// time taken does not tell how much of a guess was right. Unequal lengths are unequal at once.
bool SecretEquals(const QByteArray &a, const QByteArray &b);
