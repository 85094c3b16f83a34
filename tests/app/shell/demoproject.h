#pragma once

#include "customdockwidget.h"

#include <QDir>
#include <QPixmap>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QWidget>

// What the two demo tests share: making a demo project as scripts/run.sh makes it, finding the
// docks of its windows, and the README's pictures.

inline bool DemoPicturesWanted();

// Runs resources/demo/make_project.py with these arguments; false with its output in error.
// For the README's pictures the project names a copy of its model file beside it, as
// scripts/run.sh makes it: the model-file box shows a path of the demo's folder rather than
// of the build.
inline bool MakeDemoProject(QStringList arguments, QString &error)
{
    if (DemoPicturesWanted())
        arguments << QStringLiteral("--copy-model");
    QProcess make;
    make.start(QStringLiteral(PYTHON_EXECUTABLE), QStringList{QStringLiteral(DEMO_FOLDER "/make_project.py")} + arguments);
    // A hang check: the script takes a few seconds, many more on a busy machine.
    if (!make.waitForFinished(120000) || make.exitStatus() != QProcess::NormalExit || make.exitCode() != 0) {
        error = QString::fromLocal8Bit(make.readAllStandardError()) + make.errorString();
        return false;
    }
    return true;
}

// The QEMU demo project for the firmware image elf served on QEMU's GDB stub at gdbPort,
// written to out, its probe settings into the settings file settings.
inline bool MakeQemuDemoProject(const QString &elf, quint16 gdbPort, const QString &out, const QString &settings,
                                QString &error)
{
    return MakeDemoProject({QStringLiteral("--target"), QStringLiteral("qemu"), QStringLiteral("--model"), elf,
                            QStringLiteral("--port"), QString::number(gdbPort), QStringLiteral("--out"), out,
                            QStringLiteral("--probe-settings"), settings},
                           error);
}

inline CustomDockWidget *DemoDockOf(QWidget *form)
{
    return form ? qobject_cast<CustomDockWidget *>(form->parentWidget()) : nullptr;
}

// Shown on the screen and marked shown, as the project keeps it.
inline bool DemoShown(QWidget *form)
{
    CustomDockWidget *dock = DemoDockOf(form);
    return dock && dock->isVisible() && dock->DockVisible();
}

// The demo tests take the README's pictures on the way when ORVANE_PICTURES names a folder
// (scripts/pictures.sh): each picture is a grab of the widget as the test left it, after its
// checks passed.
inline bool DemoPicturesWanted()
{
    return !qEnvironmentVariableIsEmpty("ORVANE_PICTURES");
}

inline void SaveDemoPicture(QWidget *widget, const QString &name)
{
    if (!DemoPicturesWanted() || !widget)
        return;
    const QDir folder(qEnvironmentVariable("ORVANE_PICTURES"));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    QVERIFY2(widget->grab().save(path), qPrintable(path));
    qInfo().noquote() << "wrote" << path;
}
