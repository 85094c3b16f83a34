#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class SampleBatch;

// What one read round took of a trigger capture's variables: variable name to value. A
// variable the round did not read (a failed read, a variable read at another pace) has no
// value in the row.
struct TriggerRow
{
    quint64 round = 0;
    QHash<QString, double> values;
};

// The samples of a trigger capture set out by the read round that took them (VarHandle's
// rounds), so that the values side by side in a row were read together, whichever window
// asked for each variable and whenever the analysis took each one. A batch may bring a round
// only in part, since the analysis takes the variables one after another while the reads go
// on; such a round waits and comes out whole with the batch that says every sample of it is in
// (SampleBatch::roundsDone). Rounds begun before the capture started, and samples of no round
// (one-off reads), make no row. GUI thread.
class CTriggerRows
{
public:
    // A new capture, whose rows are the rounds after afterRound; nothing is pending.
    void Start(quint64 afterRound);
    // Files the batch's samples of the named variables and takes out the rows that are whole
    // with it, oldest first.
    QList<TriggerRow> Take(const SampleBatch &batch, const QStringList &names);

private:
    // Rounds up to this one make no row: begun before the start, or out already.
    quint64 m_after = 0;
    QMap<quint64, QHash<QString, double>> m_pending;
};
