#pragma once

#include <QString>

// Associates the project files with the program for the current user, the freedesktop way:
// a shared-MIME-info package that names "*.orvane" files as MIME_TYPE and a desktop entry
// that opens them with the program, both under the user's data folder. Nothing system-wide is
// touched. The files are written only when they differ from what is there; after a change
// the desktop's caches are refreshed with update-mime-database, update-desktop-database and
// xdg-mime where those tools exist.
class CFileAssociation
{
public:
    static const char *const MIME_TYPE;   // "application/x-orvane-project"
    static const char *const DESKTOP_FILE; // "orvane.desktop"
    static const char *const MIME_FILE;    // "orvane.xml"

    // The MIME package text.
    static QString MimeXml();
    // The desktop entry that starts program with the file as its argument.
    static QString DesktopEntry(const QString &program);
    // The Exec value for program and one file: the quoted program and "%f", escaped as a
    // desktop entry's string value needs.
    static QString ExecValue(const QString &program);

    enum Outcome { Unchanged, Written, Failed };
    // dataDir: the user's data folder (XDG_DATA_HOME); configDir: where xdg-mime keeps the
    // user's default applications. Refreshes the caches only when something was written;
    // runTools false writes the files only.
    static Outcome Install(const QString &dataDir, const QString &configDir, const QString &program,
                           bool runTools, QString *error);
};
