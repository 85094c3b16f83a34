/*
 * Turns a flat run of RTT values into one batch entry per field. SetFields builds the series that
 * DispatchRttSamples later deals the values to, so it has to be called first.
 */
#include "fakerttwindow.h"

#include "vardef.h"
#include "vartexts.h"

FakeRttWindow::~FakeRttWindow()
{
    qDeleteAll(m_series);
}

void FakeRttWindow::SetFields(const RttDataFields &fields)
{
    // Batch entries made earlier point at these VarDefs and must not use them after this.
    qDeleteAll(m_series);
    m_series.clear();
    m_fields = fields;
    for (int i = 0; i < fields.size(); ++i) {
        const QString name = RttChannelName(1) + QLatin1String(".data") + QString::number(i);
        m_series << new VarDef(name, QString(), 0, fields.at(i).size, true);
    }
}

void FakeRttWindow::DispatchRttSamples(const QVector<VarValue> &values, SampleBatch &batch)
{
    ++dispatchCalls;
    // Besides having nothing to file, an empty list would make the modulo below divide by zero.
    if (m_series.isEmpty())
        return;
    QList<VarSamples *> entries;
    for (int i = 0; i < m_series.size(); ++i) {
        auto *entry = new VarSamples;
        entry->var = m_series.at(i);
        entry->name = dynamic && i < config.items.size() && config.items.at(i)
                          ? config.items.at(i)->name
                          : m_series.at(i)->name;
        entry->generation = generation;
        InsertSamples(batch, entry);
        entries << entry;
    }
    // With three series, values 0, 3 and 6 go to the first, 1 and 4 to the second, 2 and 5 to the
    // third.
    for (int k = 0; k < values.size(); ++k) {
        const int i = k % m_series.size();
        entries.at(i)->values << m_series.at(i)->ApplyFormula(values.at(k), true);
    }
}
