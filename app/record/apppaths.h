#pragma once

#include <QString>

// The program's data folder: FuncTool::GetVYTDir() + "orvane/", created with its parents
// when missing (the path is returned even when that fails).
QString GetDataDir();
// The ini file every settings access passes to CPubActions; "orvane.ini" until set.
QString GetIniFile();
// Stores the path cleaned ("/" separators, no redundant separators, "." or ".." segments);
// an empty path restores "orvane.ini". Embedded start-up points it into its data folder.
void SetIniFile(const QString &path);
