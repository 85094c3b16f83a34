#pragma once

#include <QSlider>
#include <QString>
#include <QTimer>

// The slider of a writer row and of the motor panel's speed set-point: it walks the range
// lower .. upper in whole steps. Its integer positions run from 0 to the step count
// (SliderStepCount), so position p stands for p / count * (upper - lower) + lower.
//
// Each user operation (dragging, releasing, the arrow keys) marks the slider user-active for
// HOLD_MS and emits manuSetValue with the chosen value; value refreshes (SetRealValue) leave
// a user-active slider to its caller's judgement and emit nothing of their own. The tooltip
// shows the name and the value with as many decimals as the step has (at most 6). GUI thread
// only.
class MySlider : public QSlider
{
    Q_OBJECT

public:
    static constexpr int HOLD_MS = 1000;

    explicit MySlider(QWidget *parent = nullptr);

    // Limits that are not finite numbers, or too far apart for their distance to be one, are
    // refused and the slider keeps its range.
    void SetRange(double lower, double upper, double step);
    // Moves to the position nearest the value; a value that is not finite is ignored.
    void SetRealValue(double value);
    // The value of the current position.
    double GetRealValue() const;
    void SetName(const QString &text);
    bool IsUserActive() const { return m_userActive; }

    double Lower() const { return m_lower; }
    double Upper() const { return m_upper; }
    double Step() const { return m_step; }
    int Decimals() const { return m_decimals; }
    // The position of the value in the current range (0 for an empty range).
    int PositionOf(double value) const;

signals:
    void manuSetValue(double value);

protected:
    // Up and Right add a step, Down and Left take one away, within the limits; other keys go
    // to the parent.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void OnSliderMoved(int position);
    void OnSliderReleased();
    double ValueAt(int position) const;
    void UserSet(double value);
    void UpdateTip();

    double m_lower = 0.0;
    double m_upper = 100.0;
    double m_step = 1.0;
    bool m_userActive = false;
    QTimer m_holdTimer;
    QString m_name;
    int m_decimals = 0;
    // The exact value last set by a key or a refresh, while the slider still stands at its
    // position: the keys step from it, so steps finer than a position still add up.
    double m_exact;
};
