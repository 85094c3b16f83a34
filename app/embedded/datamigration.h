#pragma once

#include "schemarecords.h"

// Finishes or undoes a migration that an earlier run left with its journal: forward when
// the version file of that migration was written, back when there is none.
bool recoverInterruptedMigration(const QString &dataDirectory, DataSchemaOutcome *outcome, QString *error);
// Moves a directory without a version file to version 1, journalled phase by phase.
bool migrateDataSchema(const QString &dataDirectory, DataSchemaOutcome *outcome, QString *error);
bool completeMigration(const QString &dataDirectory, const MigrationJournal &journal,
                       DataSchemaOutcome *outcome, QString *error);
bool rollBackMigration(const QString &dataDirectory, const MigrationJournal &journal,
                       DataSchemaOutcome *outcome, QString *error);
