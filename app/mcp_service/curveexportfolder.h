#pragma once

#include <QDateTime>
#include <QString>

class QCustomPlot;

// Where the picture of a plot goes and how it gets there. The file lies in the project's
// folder or, without a project, in a folder of the user's own (created owner-only), never in
// the shared temporary folder. The variable name is cut down to a safe file-name component,
// the picture is written to a temporary file and renamed over the final name (a link at that
// name is replaced, never followed), and the final path is checked to lie in the folder.
class CurveExportFolder
{
public:
    // Letters, digits, "_", "-" and "." of the name, anything else as "_", no leading dot;
    // "curve" when nothing is left.
    static QString SafeFileComponent(const QString &name);
    // The folder of the project file, or the user's own curve folder when projectPath is
    // empty; created when missing. False with the reason when it cannot be used.
    static bool Folder(const QString &projectPath, QString &folder, QString &error);
    // Saves the whole plot as a PNG picture (its current size, scale 3, 96 dpi) as
    // "<name>_curve_<yyyyMMdd_hhmmss>.png" in Folder; the saved path in path.
    static bool SavePlot(QCustomPlot *plot, const QString &projectPath, const QString &name,
                         const QDateTime &when, QString &path, QString &error);
};
