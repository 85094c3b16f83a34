// CPlotKit: CSV import and export of the curve data, PNG export of the plot.
#include "cplotkit.h"

#include "cplotcsv.h"
#include "safefilewriter.h"

#include <prompter.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

namespace {

// The folder of the last file chosen, for the next chooser of any plot.
QString &LastFolder()
{
    // Built at the first call and kept until the program ends, so the choosers for opening and for
    // saving share it. It is empty until a first path is remembered.
    static QString folder;
    return folder;
}

// Keeps the folder as an absolute path, so a later change of the working directory does not move
// it. The callers run this before the file is read or written, so even a failed import or export
// moves the next chooser there.
void RememberFolder(const QString &path)
{
    LastFolder() = QFileInfo(path).absolutePath();
}

// Whatever follows the last dot counts as a suffix: "run" becomes "run.csv", while "run.txt" and
// "v1.2" stay as they are.
QString WithSuffix(const QString &path, const QString &suffix)
{
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + suffix : path;
}

} // namespace

// Turns the text of a drop, one URL to a line, into a local path. path is set on success alone,
// error on failure alone.
bool CPlotKit::PathFromUrlText(const QString &urlText, QString &path, QString &error)
{
    QStringList lines;
    for (const QString &line : urlText.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    if (lines.size() != 1) {
        error = lines.isEmpty() ? tr("没有要导入的文件") : tr("一次只能导入一个文件");
        return false;
    }
    const QUrl url(lines.first(), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty()) {
        error = tr("只能导入本地的CSV文件: %1").arg(lines.first());
        return false;
    }
    path = url.toLocalFile();
    return true;
}

// An empty fileUrl asks the user for a file; dropEvent passes the dropped text instead. A
// cancelled chooser returns false without a warning, other failures show one.
bool CPlotKit::ImportData(const QString &fileUrl)
{
    QString path;
    QString error;
    if (fileUrl.isEmpty()) {
        path = Prompter().GetOpenFileName(this, tr("导入数据"), LastFolder(), tr("CSV文件 (*.csv)"));
        if (path.isEmpty())
            return false;
    } else if (!PathFromUrlText(fileUrl, path, error)) {
        Prompter().Warning(this, tr("提示"), error);
        return false;
    }
    RememberFolder(path);
    if (!ImportDataFile(path, error)) {
        Prompter().Warning(this, tr("提示"), error);
        return false;
    }
    return true;
}

// Shows no dialog itself and reports through error. Curves of the same name get their points
// replaced, unknown names get a new curve, and curves that the file does not mention keep their
// points.
bool CPlotKit::ImportDataFile(const QString &path, QString &error)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) != 0) {
        error = tr("只能导入CSV文件(*.csv): %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    QList<CPlotData> curves;
    if (!CPlotCsv::ReadFile(path, curves, error)) {
        error = tr("导入失败: %1").arg(error);
        return false;
    }
    // Everything was read and checked before any curve changes.
    QList<CPlotGraph *> imported;
    for (const CPlotData &curve : qAsConst(curves)) {
        CPlotGraph *graph = FindGraph(curve.name);
        if (!graph)
            graph = AddGraph(curve.name, curve.name, 0, QString(), 0);
        // Sized by the keys, so the reader must deliver at least as many values as keys.
        QVector<QCPGraphData> points(curve.keys.size());
        for (int i = 0; i < points.size(); ++i) {
            points[i].key = curve.keys.at(i);
            points[i].value = curve.values.at(i);
        }
        graph->ClearPoints();
        // true tells QCustomPlot that the points are already sorted, so it does not sort them.
        // Keys out of ascending order would break its binary searches and the one in NearestValue.
        graph->data()->set(points, true);
        imported << graph;
    }
    // Table and ranges are brought up to date before the signal, so its receivers meet the
    // finished import.
    UpdateTableData();
    RescaleAll();
    emit sigCurvesImported(imported);
    return true;
}

bool CPlotKit::ExportData()
{
    QString path = Prompter().GetSaveFileName(this, tr("导出数据"), LastFolder(), tr("CSV文件 (*.csv)"));
    if (path.isEmpty())
        return false;
    path = WithSuffix(path, QStringLiteral("csv"));
    RememberFolder(path);
    QString error;
    if (!ExportDataFile(path, error)) {
        Prompter().Warning(this, tr("提示"), error);
        return false;
    }
    return true;
}

// The columns borrow pointers into the graphs instead of copying points, so no curve may be
// removed before Write returns.
bool CPlotKit::ExportDataFile(const QString &path, QString &error) const
{
    QList<CPlotCsv::Column> columns;
    for (CPlotGraph *graph : Graphs())
        columns.append({graph->VarName(), graph->data().data(), &graph->ExactWholes()});
    // The user chose the path.
    CSafeFileWriter file(path, CSafeFileWriter::FollowLinks);
    if (!file.Open(&error))
        return false;
    if (!CPlotCsv::Write(file.File(), columns, error))
        return false;
    // Reached after a complete write alone; its own failure goes to the caller as well.
    return file.Commit(&error);
}

bool CPlotKit::ExportGraph()
{
    QString path = Prompter().GetSaveFileName(this, tr("导出图形"), LastFolder(), tr("PNG图片 (*.png)"));
    if (path.isEmpty())
        return false;
    path = WithSuffix(path, QStringLiteral("png"));
    RememberFolder(path);
    QString error;
    if (!ExportGraphFile(path, 0, 0, error)) {
        Prompter().Warning(this, tr("提示"), error);
        return false;
    }
    return true;
}

// A width or height of 0 makes toPixmap take the widget's current size, and negative sizes are
// raised to 0 to mean the same. ExportGraph relies on this by passing 0, 0.
bool CPlotKit::ExportGraphFile(const QString &path, int width, int height, QString &error)
{
    // As savePng renders it (96 dots per inch), written as every export is.
    QImage image = toPixmap(qMax(0, width), qMax(0, height), 1.0).toImage();
    // The image stores its resolution per metre and an inch is 0.0254 m: 96 / 0.0254 = 3779.5,
    // rounded to 3780.
    const int dotsPerMeter = qRound(96 / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    CSafeFileWriter file(path, CSafeFileWriter::FollowLinks);
    if (!file.Open(&error))
        return false;
    // A failed rendering leaves a null image, which is reported like a failed save and does not
    // reach Commit.
    if (image.isNull() || !image.save(&file.File(), "PNG")) {
        error = tr("无法保存图片: %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return file.Commit(&error);
}
