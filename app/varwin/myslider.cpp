/*
 * Maps a real range onto whole slider positions and back. SetRange fixes the number of positions,
 * PositionOf and ValueAt convert between the two scales, and drags, releases and arrow keys end in
 * UserSet, which starts the hold time and emits manuSetValue. m_exact holds the unrounded value
 * beside the position; NaN there means that the position alone counts, as after a drag or a new
 * range.
 */
#include "myslider.h"

#include "sliderlimits.h"

#include <QKeyEvent>

#include <cmath>
#include <limits>

MySlider::MySlider(QWidget *parent)
    : QSlider(parent), m_exact(std::numeric_limits<double>::quiet_NaN())
{
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(HOLD_MS);
    connect(&m_holdTimer, &QTimer::timeout, this, [this] { m_userActive = false; });
    connect(this, &QSlider::sliderMoved, this, &MySlider::OnSliderMoved);
    connect(this, &QSlider::sliderReleased, this, &MySlider::OnSliderReleased);
}

void MySlider::SetRange(double lower, double upper, double step)
{
    if (!std::isfinite(lower) || !std::isfinite(upper) || !std::isfinite(step)
        || !std::isfinite(upper - lower))
        return;
    m_lower = lower;
    m_upper = upper;
    m_step = step;
    const int count = SliderStepCount(lower, upper, step);
    setRange(0, count);
    setSingleStep(1);
    setTickInterval(count / 10);
    m_decimals = 0;
    // A step of 0.01 becomes 0.1 and then 1, which gives 2 decimals. The limit just below 1 keeps
    // a rounding error in the products from adding another. Only the parameter is scaled; m_step
    // is already stored.
    while (step < 0.999999999 && m_decimals < 6) {
        step *= 10;
        ++m_decimals;
    }
    m_exact = std::numeric_limits<double>::quiet_NaN();
    UpdateTip();
}

int MySlider::PositionOf(double value) const
{
    const double span = m_upper - m_lower;
    if (!std::isfinite(value) || !std::isfinite(span) || span == 0)
        return 0;
    const int count = maximum() - minimum();
    // Rounds to the nearest position: with 50 positions over 0 to 10, the value 3.27 gives 16.35 +
    // 0.5, cut to 16. The result is bounded while still a double, since a far-off value might not
    // fit an int.
    const double position = std::trunc(count * (value - m_lower) / span + 0.5);
    if (std::isnan(position))
        return 0;
    return int(qBound(0.0, position, double(count)));
}

void MySlider::SetRealValue(double value)
{
    if (!std::isfinite(value))
        return;
    setValue(PositionOf(value));
    m_exact = value;
    UpdateTip();
}

double MySlider::ValueAt(int position) const
{
    return double(position) / (maximum() - minimum()) * (m_upper - m_lower) + m_lower;
}

double MySlider::GetRealValue() const
{
    return ValueAt(value());
}

void MySlider::SetName(const QString &text)
{
    m_name = text;
    UpdateTip();
}

void MySlider::UpdateTip()
{
    const QString number = QString::number(GetRealValue(), 'f', m_decimals);
    setToolTip(m_name.isEmpty() ? number : m_name + QStringLiteral(": ") + number);
}

void MySlider::UserSet(double value)
{
    m_userActive = true;
    m_holdTimer.start();
    UpdateTip();
    emit manuSetValue(value);
}

void MySlider::OnSliderMoved(int position)
{
    m_exact = std::numeric_limits<double>::quiet_NaN();
    // sliderMoved arrives before value() has taken the new position, so the value comes from the
    // argument.
    UserSet(ValueAt(position));
}

void MySlider::OnSliderReleased()
{
    m_exact = std::numeric_limits<double>::quiet_NaN();
    UserSet(GetRealValue());
}

void MySlider::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool up = key == Qt::Key_Up || key == Qt::Key_Right;
    const bool down = key == Qt::Key_Down || key == Qt::Key_Left;
    if (!up && !down) {
        event->ignore();
        return;
    }
    // Where positions lie 1 apart and the step is 0.3, a key press at 5 gives 5.3, still position
    // 5; the next press starts from 5.3 and reaches 5.6. If the slider has since moved to another
    // position, the value of that position is used instead.
    const double current =
        std::isfinite(m_exact) && PositionOf(m_exact) == value() ? m_exact : GetRealValue();
    const double next = up ? qMin(m_upper, current + m_step) : qMax(m_lower, current - m_step);
    setValue(PositionOf(next));
    m_exact = next;
    event->accept();
    UserSet(next);
}
