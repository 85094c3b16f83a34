#pragma once

#include "projectdata.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads the text of a project file into a ProjectData. The whole file is read before anything
// is applied, so a file that fails leaves the open project as it was.
//
// Fails (false, error text naming what is wrong) on bad XML, on a file beyond the reader's
// bounds (elements, forms, tab pages, nesting) and on a page index no tab set could hold.
// Everything else is tolerated as the format allows: missing attributes take their defaults,
// unknown sections, tags and window kinds are skipped, and a numeric attribute that is not a
// number reads as 0; each such tolerance that hides a damaged value is listed in warnings.
class CProjectReader
{
public:
    static constexpr int MAX_ELEMENTS = 400000;
    static constexpr int MAX_FORMS = 2000;
    static constexpr int MAX_PAGES = 256;
    static constexpr int MAX_DEPTH = 8;

    // base gives the connection parameters that the file does not name.
    static bool Read(const QByteArray &text, const GlobalParams &base, ProjectData &out,
                     QString *error, QStringList *warnings = nullptr);

    // Files of "v1.3.6" and older (also those without a version, or with one that does not
    // read as a version) had no column 5 in the value window: "60" is inserted there when the
    // list has more than five widths. Versions compare by their numbers.
    static void MigrateColumnWidths(QString &widths, const QString &appVersion);
};
