#pragma once

#include "agentlink_global.h"

#include <QString>

// Fills `buffer` with `length` bytes from the operating system's cryptographic random generator
// (getrandom). Returns false, with the reason in `error` when given, if the generator fails.
AGENTLINK_EXPORT bool SecureRandomBytes(char *buffer, int length, QString *error = nullptr);

// The generator behind SecureRandomBytes can be replaced, e.g. by one that fails, so that the
// failure path of its users can be exercised. Passing nullptr restores getrandom. Returns the
// source that was in place before.
using SecureRandomSource = bool (*)(char *buffer, int length, QString *error);
AGENTLINK_EXPORT SecureRandomSource SetSecureRandomSource(SecureRandomSource source);
