#pragma once

#include <QByteArray>
#include <QtGlobal>

// Where two texts first differ, with some context around the place; empty when they are
// equal. For QVERIFY2 messages on project files.
inline QByteArray FirstDifference(const QByteArray &a, const QByteArray &b)
{
    int i = 0;
    while (i < a.size() && i < b.size() && a.at(i) == b.at(i))
        ++i;
    if (i == a.size() && i == b.size())
        return QByteArray();
    return "at " + QByteArray::number(i) + ":\n" + a.mid(qMax(0, i - 100), 200) + "\n---\n"
           + b.mid(qMax(0, i - 100), 200);
}
