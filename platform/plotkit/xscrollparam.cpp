/*
 * Finds the first sample of a batch that crosses the trigger level, and carries the last non-NaN
 * sample over to the next batch.
 */
#include "xscrollparam.h"

#include <cmath>

namespace {

bool Crosses(enumTrigType type, double previous, double current, double level)
{
    // With level 5, going from 4 to 5 rises, but 5 to 6 does not, so resting on the level fires
    // once.
    const bool rising = previous < level && current >= level;
    const bool falling = previous > level && current <= level;
    switch (type) {
    case TrigRising:
        return rising;
    case TrigFalling:
        return falling;
    case TrigBoth:
        return rising || falling;
    }
    return false;
}

} // namespace

int XScrollParam::CheckMatch(const QVector<double> &values)
{
    int found = -1;
    for (int i = 0; i < values.size(); ++i) {
        const double current = values.at(i);
        if (std::isnan(current))
            continue;
        // After a hit the loop still runs on, because m_previous must end at the batch's last
        // sample.
        if (found < 0 && m_hasPrevious && Crosses(trigType, m_previous, current, trigValue))
            found = i;
        m_previous = current;
        m_hasPrevious = true;
    }
    return found;
}

void XScrollParam::ResetTrigger()
{
    m_previous = 0.0;
    m_hasPrevious = false;
}

bool XScrollParam::operator==(const XScrollParam &other) const
{
    return scrollType == other.scrollType && trigName == other.trigName
           && trigType == other.trigType && trigValue == other.trigValue
           && trigHold == other.trigHold;
}
