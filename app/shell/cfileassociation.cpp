/*
 * Registers the .orvane project type and the program that opens it on a freedesktop desktop,
 * through a MIME description and a desktop entry below a data directory. Install writes each file
 * only when its bytes differ, then runs the desktop's own tools if asked to. Its outcome speaks of
 * the two files alone: a tool that is absent or fails does not change it.
 */
#include "cfileassociation.h"

#include "boundedfilereader.h"
#include "safefilewriter.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

// The MIME file, the desktop entry and the xdg-mime call must name the same type, so they all take
// it from here.
const char *const CFileAssociation::MIME_TYPE = "application/x-orvane-project";
const char *const CFileAssociation::DESKTOP_FILE = "orvane.desktop";
const char *const CFileAssociation::MIME_FILE = "orvane.xml";

namespace {

// Writes text to path unless it holds exactly that already.
CFileAssociation::Outcome WriteIfChanged(const QString &path, const QByteArray &text, QString *error)
{
    // Only as many bytes as the text has are read: a longer file is a changed one.
    QByteArray current;
    // A failed read is not an error here: it reports nothing and leads on to the write.
    if (CBoundedFileReader::ReadFile(path, text.size(), current, nullptr) && current == text)
        return CFileAssociation::Unchanged;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("%1: the folder cannot be created").arg(path);
        return CFileAssociation::Failed;
    }
    // The program chose the name: a link there is not written through.
    return CSafeFileWriter::WriteFile(path, text, CSafeFileWriter::NoOption, error) ? CFileAssociation::Written
                                                                                  : CFileAssociation::Failed;
}

// Runs one tool as a best effort: one that is not installed is skipped, and its output and exit
// code are dropped.
void RunTool(const QString &tool, const QStringList &arguments, const QString &dataDir,
             const QString &configDir)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Laid over the inherited environment, so that xdg-mime records the default below configDir
    // even when that is not the user's usual directory.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataDir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    process.setProcessEnvironment(env);
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    // Blocks the caller for up to 10 seconds per tool, so the three calls in Install can take
    // about 30.
    if (!process.waitForFinished(10000))
        process.kill();
}

} // namespace

QString CFileAssociation::MimeXml()
{
    // Declaring the type a subclass of application/xml lets programs that handle XML offer to open
    // a project too.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                          "    <mime-type type=\"%1\">\n"
                          "        <comment>Orvane project</comment>\n"
                          "        <sub-class-of type=\"application/xml\"/>\n"
                          "        <glob pattern=\"*.orvane\"/>\n"
                          "    </mime-type>\n"
                          "</mime-info>\n")
        .arg(QLatin1String(MIME_TYPE));
}

QString CFileAssociation::ExecValue(const QString &program)
{
    // Inside the quotes of an Exec argument, ", `, $ and \ take a backslash; a literal % is
    // written %%. The whole value is then a string value, whose own backslashes double.
    QString quoted;
    // The path /opt/a$b becomes /opt/a\$b here and /opt/a\\$b after the doubling below; a literal
    // backslash ends up as four.
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    // The %f is added after the percent signs were doubled, so it stays a field code, which the
    // launcher replaces with the file to open.
    QString value = QLatin1Char('"') + quoted + QStringLiteral("\" %f");
    // Backslashes have to be doubled first, or the ones written by the next three replacements
    // would be doubled as well.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    value.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    value.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return value;
}

QString CFileAssociation::DesktopEntry(const QString &program)
{
    // Both texts go into one arg call. With chained calls, a %2 inside the program path would be
    // taken for the second placeholder. NoDisplay keeps the entry out of the menus while it still
    // serves as a handler.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Orvane\n"
                          "Comment=Watch and drive a running microcontroller program\n"
                          "Exec=%1\n"
                          "MimeType=%2;\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "Categories=Development;\n")
        .arg(ExecValue(program), QLatin1String(MIME_TYPE));
}

CFileAssociation::Outcome CFileAssociation::Install(const QString &dataDir, const QString &configDir,
                                                    const QString &program, bool runTools, QString *error)
{
    const QString mimeDir = dataDir + QStringLiteral("/mime");
    const QString appDir = dataDir + QStringLiteral("/applications");
    const Outcome mime = WriteIfChanged(mimeDir + QStringLiteral("/packages/") + QLatin1String(MIME_FILE),
                                        MimeXml().toUtf8(), error);
    if (mime == Failed)
        return Failed;
    const Outcome desktop = WriteIfChanged(appDir + QLatin1Char('/') + QLatin1String(DESKTOP_FILE),
                                           DesktopEntry(program).toUtf8(), error);
    if (desktop == Failed)
        return Failed;
    // When both files already match, no tool runs, so a repeated call costs two reads and does not
    // override a default the user has since changed.
    if (mime == Unchanged && desktop == Unchanged)
        return Unchanged;
    if (runTools) {
        if (mime == Written)
            RunTool(QStringLiteral("update-mime-database"), {mimeDir}, dataDir, configDir);
        // The desktop database is refreshed before xdg-mime makes the entry the default for the
        // type.
        RunTool(QStringLiteral("update-desktop-database"), {appDir}, dataDir, configDir);
        RunTool(QStringLiteral("xdg-mime"),
                {QStringLiteral("default"), QLatin1String(DESKTOP_FILE), QLatin1String(MIME_TYPE)},
                dataDir, configDir);
    }
    return Written;
}
