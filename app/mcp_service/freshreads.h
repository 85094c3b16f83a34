#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>

class VarDef;

// Reads of a variable's bytes from the target, shared by the tool calls that wait for one: a
// read that began after a call arrived is as fresh for that call as a read of its own, so a call
// takes the bytes of the last read of the same variable when that read began after the call
// arrived, instead of reading again. Agents that poll one variable from many clients then cost
// one transfer per turn, not one per client. Any thread.
class CFreshReads
{
public:
    static CFreshReads &Instance();

    // The steady clock, in nanoseconds.
    static qint64 Now();
    // When the tool call that runs in this thread arrived; 0 (the default) for a call that
    // arrives as it runs.
    static void SetCallArrival(qint64 arrivedNs);

    // The variable's bytes as LinkManager::ReadVarRaw reads them, read after the call in this
    // thread arrived; false when the read fails.
    bool Read(VarDef *var, QByteArray &bytes);

private:
    struct Entry
    {
        qint64 startedNs = 0;
        quint64 generation = 0;
        quint32 addr = 0;
        quint32 length = 0;
        QByteArray bytes;
    };

    QMutex m_mutex;
    QHash<const VarDef *, Entry> m_last;
};
