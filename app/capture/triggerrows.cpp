/*
 * Sorts samples into a map ordered by round and takes finished rounds off its front.
 */
#include "triggerrows.h"

#include "varsamples.h"

#include <algorithm>

void CTriggerRows::Start(quint64 afterRound)
{
    m_after = afterRound;
    m_pending.clear();
}

QList<TriggerRow> CTriggerRows::Take(const SampleBatch &batch, const QStringList &names)
{
    for (const QString &name : names) {
        const VarSamples *entry = batch.value(name);
        if (!entry)
            continue;
        // Values and rounds are paired by index, and the shorter list sets the limit.
        const int count = std::min(entry->values.size(), entry->rounds.size());
        for (int i = 0; i < count; ++i) {
            const quint64 round = entry->rounds.at(i).number;
            if (round > m_after)
                m_pending[round].insert(name, entry->values.at(i).ToDouble());
        }
    }
    QList<TriggerRow> rows;
    // With rounds 7, 8 and 9 pending and roundsDone at 8, rows 7 and 8 come out, m_after becomes 8
    // and 9 waits.
    while (!m_pending.isEmpty() && m_pending.firstKey() <= batch.roundsDone) {
        TriggerRow row;
        row.round = m_pending.firstKey();
        row.values = m_pending.take(row.round);
        m_after = row.round;
        rows.append(row);
    }
    return rows;
}
