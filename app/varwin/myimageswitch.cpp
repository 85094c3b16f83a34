/*
 * Turns a left press into clicked() and keeps the user marked as active until HOLD_MS have passed
 * since the last press.
 */
#include "myimageswitch.h"

#include <QMouseEvent>

MyImageSwitch::MyImageSwitch(QWidget *parent) : ImageSwitch(parent)
{
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(HOLD_MS);
    connect(&m_holdTimer, &QTimer::timeout, this, [this] { m_userActive = false; });
}

void MyImageSwitch::SetName(const QString &name)
{
    m_name = name;
    // Lets RetranslateTip rebuild the tip; before the first SetName it leaves the tool tip alone.
    m_linkTip = true;
    const QString link = name.isEmpty()
                             ? tr("请在参数设置页关联变量!\n")
                             : tr("关联变量: [") + name + QStringLiteral("]\n");
    setToolTip(link + tr("启动/停止电机"));
}

void MyImageSwitch::RetranslateTip()
{
    if (m_linkTip)
        SetName(m_name);
}

void MyImageSwitch::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Set before the signal, so a slot called directly by clicked() already finds it true.
    m_userActive = true;
    m_holdTimer.start();
    event->accept();
    emit clicked();
}
