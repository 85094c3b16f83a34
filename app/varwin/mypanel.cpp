/*
 * Turns mouse drags and arrow keys into gauge values. Both ways end in UserSet, which stores the
 * value, marks the gauge user-active, restarts the hold timer and then emits manuSetValue. A press
 * alone changes no value: it sets the flag that lets later moves through to ValueAtPoint.
 */
#include "mypanel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QtMath>

#include <cmath>

MyPanel::MyPanel(QWidget *parent) : GaugePanel(parent)
{
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(HOLD_MS);
    connect(&m_holdTimer, &QTimer::timeout, this, [this] { m_userActive = false; });
}

bool MyPanel::ValueAtPoint(const QPointF &pos, const QPointF &centre, double minValue,
                           double maxValue, int startAngle, int endAngle, double &value)
{
    const double sweep = 360.0 - startAngle - endAngle;
    const double span = maxValue - minValue;
    if (sweep <= 0 || !std::isfinite(span) || !(span > 0) || !std::isfinite(minValue))
        return false;
    const double theta =
        qRadiansToDegrees(std::atan2(centre.x() - pos.x(), centre.y() - pos.y()));
    // With both angles 45 and a range of 0 to 100 the sweep is 270; a point straight to the right
    // has theta -90, so v = (180 - 45 + 90) * 100 / 270 = 83.3.
    const double v = (180.0 - startAngle - theta) * span / sweep + minValue;
    if (std::isnan(v))
        return false;
    // Points in the gap at the bottom fall outside the range: in the same example theta 170 gives
    // -13, which becomes the minimum.
    value = v <= minValue ? minValue : (v > maxValue ? maxValue : v);
    return true;
}

void MyPanel::SetName(const QString &name)
{
    m_name = name;
    m_linkTip = true;
    const QString link = name.isEmpty()
                             ? tr("请在参数设置页关联变量!\n")
                             : tr("关联变量: [") + name + QStringLiteral("]\n");
    setToolTip(link + tr("向上、向右方向键增加一个步长\n") + tr("向下、向左方向键减小一个步长"));
}

void MyPanel::UserSet(double value)
{
    if (!std::isfinite(value))
        return;
    setValue(value);
    // Set before the signal goes out, so a slot it runs already finds IsUserActive true.
    m_userActive = true;
    m_holdTimer.start();
    emit manuSetValue(value);
}

void MyPanel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    event->accept();
}

void MyPanel::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    event->accept();
}

void MyPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    double value = 0;
    if (ValueAtPoint(event->localPos(), QRectF(rect()).center(), getMinValue(), getMaxValue(),
                     getStartAngle(), getEndAngle(), value))
        UserSet(value);
}

void MyPanel::keyReleaseEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Up || key == Qt::Key_Right)
        UserSet(qMin(getMaxValue(), getValue() + m_step));
    else if (key == Qt::Key_Down || key == Qt::Key_Left)
        UserSet(qMax(getMinValue(), getValue() - m_step));
    event->ignore();
}
