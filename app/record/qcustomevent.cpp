/*
 * Ties an owned payload's lifetime to its event.
 */
#include "qcustomevent.h"

#include <QCoreApplication>

QCustomEvent::QCustomEvent(int type) : QEvent(QEvent::Type(type))
{
}

QCustomEvent::QCustomEvent(int type, void *data) : QEvent(QEvent::Type(type)), m_data(data)
{
}

QCustomEvent::~QCustomEvent()
{
    // TakePayload clears the deleter, so a taken payload survives.
    if (m_deleter)
        m_deleter(m_data);
}

void PostCustomEvent(QObject *receiver, QCustomEvent *event)
{
    if (!event)
        return;
    if (!receiver) {
        delete event;
        return;
    }
    // From here the event queue owns the event.
    QCoreApplication::postEvent(receiver, event);
}
