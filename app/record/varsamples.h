#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class VarDef;

// The analysis result of one variable in a batch.
struct VarSamples
{
    VarDef *var = nullptr; // not owned
    QString name;          // the key of the entry
    int generation = 0;    // 0 from the analysis; the RTT data window stamps its own
    QList<QByteArray> raws;
    QList<double> values;  // in sample order
    QStringList texts;     // in sample order
};

// Variable name -> owned entry. The batch travels to the main window with EVENT_ANA_DONE.
using SampleBatch = QHash<QString, VarSamples *>;

// Inserts an entry; an entry already filed under the same name is deleted.
void InsertSamples(SampleBatch &batch, VarSamples *entry);
// Deletes every entry and empties the batch.
void ClearSampleBatch(SampleBatch &batch);
