#pragma once

#include <QString>

// Removes a migration's work or backup folder: only a real folder named by a migration id
// directly inside the real folder root, holding no link. A missing path succeeds.
bool removeMigrationFolder(const QString &path, const QString &root, QString *error);
// Removes a regular file (not a link); a missing path succeeds.
bool removeRegularFile(const QString &path, QString *error);
// Keeps the three newest folders of ".orvane-data-backups".
bool pruneBackups(const QString &dataDirectory, QString *error);
