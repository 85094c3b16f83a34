#pragma once

#include "imageswitch.h"

#include <QString>
#include <QTimer>

// The motor panel's start/stop switch. A left click does not toggle it: it marks the switch
// user-active for HOLD_MS and emits clicked(); the panel writes the linked variable and the
// next value shown sets the state. GUI thread only.
class MyImageSwitch : public ImageSwitch
{
    Q_OBJECT

public:
    static constexpr int HOLD_MS = 100;

    explicit MyImageSwitch(QWidget *parent = nullptr);

    // The linked variable; also sets the tooltip.
    void SetName(const QString &name);
    QString GetName() const { return m_name; }
    // The tooltip, once SetName gave one, again in the language now in force.
    void RetranslateTip();
    bool IsUserActive() const { return m_userActive; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_name;
    bool m_linkTip = false;
    bool m_userActive = false;
    QTimer m_holdTimer;
};
