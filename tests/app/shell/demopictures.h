#pragma once

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <QtTest>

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
