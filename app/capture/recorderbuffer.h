#pragma once

#include <QList>
#include <QMap>

// The values a recorder window pulled, per channel number, in the order of arrival.
class RecorderBuffer
{
public:
    void Append(int channel, const QList<double> &values) { m_values[channel] += values; }
    void Reset() { m_values.clear(); }

    bool Contains(int channel) const { return m_values.contains(channel); }
    QList<double> Values(int channel) const { return m_values.value(channel); }
    bool IsEmpty() const { return m_values.isEmpty(); }

private:
    QMap<int, QList<double>> m_values;
};
