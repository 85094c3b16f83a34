#pragma once

#include <QString>

// Removes a migration's work or backup folder: only a real folder named by a migration id
// directly inside the real folder root, holding no link. A missing path succeeds.
bool removeMigrationFolder(const QString &path, const QString &root, QString *error);
// Removes a regular file (not a link); a missing path succeeds.
bool removeRegularFile(const QString &path, QString *error);
// Keeps the three newest folders of ".orvane-data-backups".
bool pruneBackups(const QString &dataDirectory, QString *error);
// Removes what interrupted atomic writes left behind: the temporary files "<name>.XXXXXX"
// beside the files this directory's bookkeeping writes (the data directory, "config", the
// work and backup roots and their migration folders). Only regular files are removed;
// what cannot be removed stays. Runs while the directory's lock is held.
void removeStaleTemporaryFiles(const QString &dataDirectory);
