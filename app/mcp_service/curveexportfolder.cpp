#include "curveexportfolder.h"

#include "safefilewriter.h"

#include <cplotqcp.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSize>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// What a curve window's plot takes in a dock of a maximised main window.
const QSize kUnshownPlotSize(800, 500);

} // namespace

QString CurveExportFolder::SafeFileComponent(const QString &name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                           || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                           || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')
                           || c == QLatin1Char('-') || c == QLatin1Char('.');
        safe.append(plain ? c : QLatin1Char('_'));
    }
    while (safe.startsWith(QLatin1Char('.')))
        safe.remove(0, 1);
    return safe.isEmpty() ? QStringLiteral("curve") : safe;
}

bool CurveExportFolder::Folder(const QString &projectPath, QString &folder, QString &error)
{
    if (!projectPath.isEmpty()) {
        folder = QFileInfo(projectPath).absolutePath();
        if (!QFileInfo(folder).isDir()) {
            error = QStringLiteral("project folder missing: ") + folder;
            return false;
        }
        return true;
    }
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty()) {
        error = QStringLiteral("no per-user data folder");
        return false;
    }
    folder = base + QStringLiteral("/curves");
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create ") + folder;
        return false;
    }
    const QFileInfo info(folder);
    if (info.isSymLink() || !info.isDir() || info.ownerId() != ::getuid()) {
        error = QStringLiteral("curve folder is not the user's own directory: ") + folder;
        return false;
    }
    if (!QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                           | QFileDevice::ExeOwner)) {
        error = QStringLiteral("cannot restrict ") + folder;
        return false;
    }
    return true;
}

bool CurveExportFolder::SavePlot(QCustomPlot *plot, const QString &projectPath, const QString &name,
                                 const QDateTime &when, QString &path, QString &error)
{
    QString folder;
    if (!Folder(projectPath, folder, error))
        return false;
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    path = folder + QLatin1Char('/') + SafeFileComponent(name) + QStringLiteral("_curve_")
           + when.toString(QStringLiteral("yyyyMMdd_hhmmss")) + QStringLiteral(".png");
    if (QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() != canonicalFolder) {
        error = QStringLiteral("path leaves the folder: ") + path;
        return false;
    }

    // A plot that was never shown (its window on a page not opened yet) still has the size it
    // was made with and was never laid out: the picture lays it out at a curve window's usual
    // size instead.
    QSize size = plot->size();
    if (!plot->isVisible())
        size = size.expandedTo(kUnshownPlotSize);
    QImage image = plot->toPixmap(size.width(), size.height(), 3.0).toImage();
    const int dotsPerMeter = qRound(96 / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // The name is the program's, asked for by an agent: a link there is not written through.
    CSafeFileWriter file(path);
    QString failure;
    if (!file.Open(&failure) || !image.save(&file.File(), "PNG") || !file.Commit(&failure)) {
        error = QStringLiteral("cannot write ") + path + QStringLiteral(": ")
                + (failure.isEmpty() ? file.File().errorString() : failure);
        return false;
    }
    return true;
}
