#pragma once

#include <QString>

struct DataDirectoryLease;

// Readies the embedded data directory: absolute path, the supported schema version, the
// directory created when missing, its write lock taken into the lease, the schema prepared;
// then the program's data folder becomes its "vyt-data" and the settings file its
// "config/orvane.ini". False with an error text (or a data-directory code) otherwise.
bool prepareDataDirectory(const QString &dataDirectory, int dataSchemaVersion,
                          DataDirectoryLease *lease, QString *error);

// The process is made aware of per-monitor DPI. The desktop's compositor and Qt's own screen
// handling do that here, so there is nothing to refuse: true.
bool initializeDpiAwareness(QString *error);

// Keeps the program's libraries from being looked up in the current folder: the dynamic
// loader never searches it on its own, so there is nothing to change: true.
bool restrictLibrarySearch();
