/*
 * Runs the start-up steps that must precede any use of the program's data. Preparing the data
 * directory is a chain in which the first failure returns false and skips the rest, so the global
 * path settings at its end change only after the lock and the schema succeeded.
 */
#include "startupsteps.h"

#include "apppaths.h"
#include "datadirectorylock.h"
#include "dataschema.h"
#include "functool.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool prepareDataDirectory(const QString &dataDirectory, int dataSchemaVersion,
                          DataDirectoryLease *lease, QString *error)
{
    if (!lease || dataDirectory.isEmpty() || QDir::isRelativePath(dataDirectory))
        return fail(error, QStringLiteral("Embedded data directory must be absolute"));
    if (dataSchemaVersion != supportedDataSchemaVersion())
        return fail(error, QStringLiteral("ORVANE_DATA_SCHEMA_EXECUTABLE_MISMATCH"));

    const QString cleaned = QDir::cleanPath(dataDirectory);
    if (!QFileInfo(cleaned).isDir() && !QDir().mkpath(cleaned))
        return fail(error, QStringLiteral("Unable to create the embedded data directory"));
    const QString absolute = QFileInfo(cleaned).absoluteFilePath();

    // The lock comes before the schema step, so that the schema is prepared only while this
    // process holds the directory. The lease is the caller's and is not released here if the
    // schema step fails.
    if (!acquireDataDirectoryLock(*lease, absolute, error))
        return false;
    DataSchemaOutcome outcome;
    if (!prepareDataSchema(absolute, &outcome, error))
        return false;

    FuncTool::SetVYTDirOverride(absolute + QStringLiteral("/vyt-data"));
    SetIniFile(absolute + QStringLiteral("/config/orvane.ini"));
    return true;
}

bool initializeDpiAwareness(QString *error)
{
    Q_UNUSED(error)
    return true;
}

bool restrictLibrarySearch()
{
    return true;
}
