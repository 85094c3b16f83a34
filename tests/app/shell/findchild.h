#pragma once

#include <QWidget>

// The named child of a widget; the test stops at once when it is missing.
template <typename T>
T *Child(QWidget *parent, const char *name)
{
    T *child = parent->findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}
