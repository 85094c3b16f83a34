#pragma once

#include "cprojectparser.h"
#include "projectdata.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads the text of a project file into a ProjectData. The whole file is read before anything
// is applied, so a file that fails leaves the open project as it was. A file in the writer's
// form is interpreted window by window while it is scanned (its elements are never all held
// at once); what it reads as, and the error it fails with, are those of the whole tree read
// first and interpreted after.
//
// Fails (false, error text naming what is wrong: the bound, or the line and column) on bad
// XML, on a document whose root is not "orvane", on a file beyond the reader's bounds
// (CProjectParser's, forms, tab pages) and on a page index no tab set could hold.
// Everything else is tolerated as the format allows: missing attributes take their defaults
// and unknown sections and tags are skipped. A number outside the range its use allows (or
// no number where one belongs) takes its default, and a form of a kind this program has no
// window for is kept as read (ProjectForm::kept); each is listed in warnings, naming the form
// and the attribute.
class CProjectReader
{
public:
    static constexpr int MAX_ELEMENTS = CProjectParser::MAX_ELEMENTS;
    static constexpr int MAX_FORMS = 2000;
    static constexpr int MAX_PAGES = 256;
    // Entries of one window whose load and close take time per entry and entry: the curves
    // of a plot (curve, trigger, recorder and RTT data windows) and the rows of a parameter
    // window or the motor panel.
    static constexpr int MAX_PLOT_ENTRIES = 256;
    static constexpr int MAX_PARAM_ROWS = 1000;
    static constexpr int MAX_DEPTH = CProjectParser::MAX_DEPTH;
    using CancelCheck = CProjectParser::CancelCheck;

    // base gives the connection parameters that the file does not name; cancelled is asked
    // while the text is parsed.
    static bool Read(const QByteArray &text, const GlobalParams &base, ProjectData &out,
                     QString *error, QStringList *warnings = nullptr,
                     const CancelCheck &cancelled = CancelCheck());

    // Whether the text would be opened again: within the file's size bound (CProjectFile) and
    // read without error. False with the reader's error.
    static bool CheckReadable(const QByteArray &text, QString *error);

    // Files of "v1.3.6" and older (also those without a version, or with one that does not
    // read as a version) had no column 5 in the value window: "60" is inserted there when the
    // list has more than five widths. Versions compare by their numbers.
    static void MigrateColumnWidths(QString &widths, const QString &appVersion);
};
