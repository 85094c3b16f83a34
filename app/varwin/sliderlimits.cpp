/*
 * Turns slider limits into whole positions and checks limits typed as text. ParseSliderLimits
 * accepts or refuses the three texts, and SliderStepCount is plain arithmetic that bounds its own
 * result.
 */
#include "sliderlimits.h"

#include <QCoreApplication>

#include <cmath>

int SliderStepCount(double lower, double upper, double step)
{
    const double count = std::trunc((upper - lower) / step + 0.5);
    if (std::isnan(count))
        return 1;
    // The bounds are applied while the value is still a double, since converting an infinite or
    // huge double to int is undefined. For 0 to 10 in steps of 4, 2.5 + 0.5 gives 3.
    return int(qBound(1.0, count, double(SLIDER_MAX_STEPS)));
}

bool ParseSliderLimits(const QString &lowerText, const QString &upperText,
                       const QString &stepText, double &lower, double &upper, double &step,
                       QString &error)
{
    bool lowerOk = false;
    bool upperOk = false;
    bool stepOk = false;
    const double l = lowerText.trimmed().toDouble(&lowerOk);
    const double u = upperText.trimmed().toDouble(&upperOk);
    const double s = stepText.trimmed().toDouble(&stepOk);
    if (!lowerOk || !upperOk || !stepOk || !std::isfinite(l) || !std::isfinite(u)
        || !std::isfinite(s)) {
        error = QCoreApplication::translate("SliderLimits", "最小值、最大值和步长须为数字");
        return false;
    }
    if (!(l < u)) {
        error = QCoreApplication::translate("SliderLimits", "最小值须小于最大值");
        return false;
    }
    if (!std::isfinite(u - l)) {
        error = QCoreApplication::translate("SliderLimits", "数值范围过大");
        return false;
    }
    if (!(s >= SLIDER_MIN_STEP)) {
        error = QCoreApplication::translate("SliderLimits", "步长须不小于0.000001");
        return false;
    }
    // The outputs are written only after the last check, so a refusal leaves the caller's values
    // untouched.
    lower = l;
    upper = u;
    step = s;
    return true;
}
