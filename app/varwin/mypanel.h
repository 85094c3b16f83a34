#pragma once

#include "gaugepanel.h"

#include <QPointF>
#include <QString>
#include <QTimer>

// A gauge of the motor panel that the user can set: dragging with a mouse button down points
// the needle at the mouse, and the arrow keys step the value (Up and Right add a step, Down and
// Left take one away, within the range). Each such operation marks the gauge user-active for
// HOLD_MS and emits manuSetValue with the new value. GUI thread only.
class MyPanel : public GaugePanel
{
    Q_OBJECT

public:
    static constexpr int HOLD_MS = 200;

    explicit MyPanel(QWidget *parent = nullptr);

    // The value at pos on a dial centred at centre: theta is the angle of pos seen from the
    // centre, in degrees counter-clockwise from straight up; the value is
    // (180 - startAngle - theta) * (maximum - minimum) / sweep + minimum, limited to the range,
    // with sweep = 360 - startAngle - endAngle: the value whose needle (GaugePanel::ValueAngle)
    // points at pos. On a symmetric dial straight up is the middle of the range; the value
    // grows clockwise. False (value unchanged) for a sweep of 0 or less or a range that is
    // empty or not finite.
    static bool ValueAtPoint(const QPointF &pos, const QPointF &centre, double minValue,
                             double maxValue, int startAngle, int endAngle, double &value);

    // The linked variable; also sets the tooltip.
    void SetName(const QString &name);
    QString GetName() const { return m_name; }
    // Whether the tooltip names the link (SetName was called).
    bool HasLinkTip() const { return m_linkTip; }
    bool IsUserActive() const { return m_userActive; }
    void SetStep(double step) { m_step = step; }
    double Step() const { return m_step; }

signals:
    void manuSetValue(double value);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void UserSet(double value);

    bool m_pressed = false;
    double m_step = 1.0;
    QString m_name;
    bool m_linkTip = false;
    bool m_userActive = false;
    QTimer m_holdTimer;
};
