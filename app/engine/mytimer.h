#pragma once

#include <QTimer>

// A timer that says which timer fired: sigTimeout carries the timer itself, so one slot can
// serve every refresh interval.
class MyTimer : public QTimer
{
    Q_OBJECT

public:
    explicit MyTimer(QObject *parent = nullptr);

signals:
    void sigTimeout(QTimer *timer);

public slots:
    void slotTimeout();
};
