#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>

// The points of one curve by its variable name, keys ascending: what CSV import yields and
// what travels through queued connections.
struct CPlotData
{
    QString name;
    QVector<double> keys;
    QVector<double> values;
};
Q_DECLARE_METATYPE(CPlotData)
