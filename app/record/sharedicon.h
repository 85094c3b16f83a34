#pragma once

#include <QIcon>
#include <QString>

// The icon of a resource image, read from its file once per process: every later call gives a
// copy that shares the first one's pixmaps. Windows built by the hundred (a project's data
// windows, the navigator's rows) take their icons from here. GUI thread only.
QIcon SharedIcon(const QString &path);
