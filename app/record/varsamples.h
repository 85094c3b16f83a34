#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include "readround.h"
#include "varvalue.h"

class VarDef;

// The analysis result of one variable in a batch.
struct VarSamples
{
    VarDef *var = nullptr; // not owned
    QString name;          // the key of the entry
    int generation = 0;    // 0 from the analysis; the RTT data window stamps its own
    QList<QByteArray> raws;
    // In sample order, each as the C type holds it (or as the formula gave it).
    QVector<VarValue> values;
    // The read round of each value (VarDef::AppendSample: its number and time) when the values
    // are decoded from the engine's reads, one per value; empty otherwise.
    QVector<ReadRound> rounds;
    QStringList texts;     // in sample order
};

// The batch the analysis posts to the main window with EVENT_ANA_DONE: variable name -> owned
// entry, stamped with the generation of the engine's variable set it was decoded from.
//
// Records outlive a batch only as long as the variable set does. Every entry points at a
// VarDef of the engine (or, for the RTT data window's series, at a record of that window). A
// reload of the variable set (VarHandle::ReloadVars, on the GUI thread) deletes the engine's
// records and counts the generation up; a batch decoded before the reload and handled after it
// would point at deleted records. So the receiver, on the GUI thread, asks
// VarHandle::IsCurrentBatch (or takes the batch through AnaWorker::CurrentBatch, which does
// that and empties a stale batch) before it touches any entry's record, and drops a stale
// batch whole: deleting its entries never reads their records. Once a batch was found current,
// its records stay valid until the receiver returns to the event loop, since reloads run on
// the same thread. The RTT data window stamps its own configuration generation on its series'
// entries (VarSamples::generation) and checks it for the records it replaces itself.
class SampleBatch : public QHash<QString, VarSamples *>
{
public:
    // VarHandle::Generation() when the analysis filled the batch; 0 for a batch the analysis
    // did not fill.
    quint64 generation = 0;
    // Every sample of the read rounds up to this one (VarHandle::FinishedRounds) came in this
    // batch or an earlier one. A later round may have only some of its samples here: the
    // analysis takes the variables one after another while the reads go on.
    quint64 roundsDone = 0;
};

// Values given as doubles (samples decoded elsewhere), and values as doubles (a plot's points).
QVector<VarValue> DoubleValues(const QList<double> &values);
QList<double> ToDoubles(const QVector<VarValue> &values);

// Inserts an entry; an entry already filed under the same name is deleted.
void InsertSamples(SampleBatch &batch, VarSamples *entry);
// Deletes every entry and empties the batch.
void ClearSampleBatch(SampleBatch &batch);
