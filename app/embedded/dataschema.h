#pragma once

#include "schemarecords.h"

// The only data schema version this build reads and writes.
int supportedDataSchemaVersion();

// Brings the data directory (absolute; its write lock held) to the supported schema
// version: recovers an interrupted migration, then migrates a directory without a version
// file or checks the layout of one at the supported version. Failure codes begin
// "ORVANE_DATA_SCHEMA_" and are passed on unchanged.
bool prepareDataSchema(const QString &dataDirectory, DataSchemaOutcome *outcome, QString *error);
