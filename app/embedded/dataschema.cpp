#include "dataschema.h"

#include "datacleanup.h"
#include "datafiles.h"
#include "datamigration.h"

#include <QDir>
#include <QFileInfo>

int supportedDataSchemaVersion()
{
    return 1;
}

bool prepareDataSchema(const QString &dataDirectory, DataSchemaOutcome *outcome, QString *error)
{
    if (outcome)
        *outcome = DataSchemaOutcome();
    const QString invalid = QStringLiteral("ORVANE_DATA_SCHEMA_DIRECTORY_INVALID");
    if (QDir::isRelativePath(dataDirectory))
        return reportDataError(error, invalid);
    const QFileInfo info(QDir::cleanPath(dataDirectory));
    if (!info.exists() || !info.isDir() || info.isSymLink())
        return reportDataError(error, invalid);
    const QString directory = info.absoluteFilePath();

    removeStaleTemporaryFiles(directory);
    SchemaVersionRecord version;
    if (!recoverInterruptedMigration(directory, outcome, error) || !readSchemaVersion(directory, &version, error))
        return false;
    if (!version.present)
        return migrateDataSchema(directory, outcome, error);

    const int supported = supportedDataSchemaVersion();
    if (version.dataSchemaVersion != supported) {
        const QString code = version.dataSchemaVersion > supported
                                 ? QStringLiteral("ORVANE_DATA_SCHEMA_TOO_NEW:%1:%2")
                                 : QStringLiteral("ORVANE_DATA_SCHEMA_MIGRATION_UNSUPPORTED:%1:%2");
        return reportDataError(error, code.arg(version.dataSchemaVersion).arg(supported));
    }
    if (!ensureDataLayout(directory, error))
        return false;
    // A start cut short between the end of a migration and its pruning leaves a fourth
    // backup behind. The directory is sound at this point, so a folder that may not be
    // removed only stops the pruning, not the start.
    pruneBackups(directory, nullptr);
    if (outcome) {
        outcome->previousVersion = version.dataSchemaVersion;
        outcome->currentVersion = version.dataSchemaVersion;
    }
    return true;
}
