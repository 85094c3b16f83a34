#pragma once

#include <QString>

class MainWindow;

// A wide project as a user builds one: data windows of the four kinds that name variables
// (value, curve, trigger and parameter windows in turn), four at a time on each of four tab pages
// so that every page holds every kind, the first page in view; each window with `variables`
// variables named g_var_<window>_<variable>. With a model file, every one of those names is a
// global variable of it (an int), so that each resolves to a real record as in a user's project.
namespace WideProject {

constexpr int kPages = 4;

// The name of variable v of window w.
QString VarName(int window, int variable);

// Writes a C file declaring every name of the project and compiles it with the host's gcc
// (debug information, no optimisation) into folder/<name>; the ELF's path, or "" with the
// compiler's message in error.
QString CompileModelFile(const QString &folder, const QString &name, int windows, int variables,
                         QString *error);

// Fills the main window's pages with the windows (after the model file, when one is given, is
// chosen in the code-variable tab).
void Fill(MainWindow *window, int windows, int variables, const QString &modelFile = QString());

} // namespace WideProject
