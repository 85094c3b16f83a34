#pragma once

#include <QString>

// The embedded-mode log file "orvane-embedded.log". Its folder is the "logs" folder of the
// data directory when that directory exists, otherwise the per-user folder "vyt_ai" in the
// user's cache folder (created for its owner only). Each line is opened, appended and closed
// on its own; lines that several threads write at once stay whole. Any thread; never fails
// visibly.

// The data directory of the launch options, copied by start-up right after they are parsed;
// only the log reads it.
void SetEmbeddedDataDir(const QString &dataDir);

// The folder the next line goes to (not created here).
QString EmbeddedLogFolder();

// Appends "[<level>] - <UTC time, ISO 8601 with ms>Z <message>": line breaks become blanks,
// the message is cut after 512 characters.
void writeEmbeddedLog(const char *level, const QString &message);
