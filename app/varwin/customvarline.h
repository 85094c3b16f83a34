#pragma once

#include <QString>
#include <QStringList>

struct VarItemInfo;

// One line of the custom-variable text file: the 11 VarItemInfo fields joined by ";". Inside a
// field "\" is written "\\", ";" is written "\;" and a line break "\n" or "\r", so that no field
// spills into the next one or onto another line. Files are UTF-8.

// The line of one record, without the line end.
QString CustomVarLine(const VarItemInfo &info);
// The fields of a line (trimmed by the caller), split at every ";" that is not escaped, empty
// fields kept; "\\", "\;", "\n" and "\r" are decoded. A backslash before any other character
// stays as it is, so a path such as C:\temp in a line written without escapes reads as before.
QStringList SplitCustomVarLine(const QString &line);
