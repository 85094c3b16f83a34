#pragma once

#include <QEvent>

// The program's custom event numbers.
enum CustomEventType {
    // To the engine (VarHandle).
    EVENT_VAR_SET_CHANGE = 2000,   // no payload: rebuild the variable set
    EVENT_VIEW_CHANGE = 2001,      // no payload: regroup the watched variables
    EVENT_SHOWTYPE_CHANGE = 2002,  // no payload: refresh the value windows
    // To the main window.
    EVENT_ANA_DONE = 2003,         // SampleBatch*, owned by the analysis worker
    EVENT_OPEN_PROJECT = 2004,     // QString* file path, owned
    // The register browser posts these two to itself.
    EVENT_RTT_SHOW = 2005,
    EVENT_RTT_CLOSED = 2006,
    EVENT_VAR_FILE_CHANGED = 2007, // no payload
    EVENT_FAIL_DISCONNECT = 2008,  // quint64* the link session whose reads failed, owned
    EVENT_UNIT_SYNC = 2009,        // VarDef*, not owned
    EVENT_FORMULA_SYNC = 2010,     // VarDef*, not owned
    EVENT_SHOWTYPE_SYNC = 2011,    // VarDef*, not owned
    EVENT_VAR_UPDATE = 2012,       // VarItemUpdate*, owned; to the engine
    EVENT_ADD_TO_CUSTOM = 2013,    // no payload; the records wait in VarTransfer
    EVENT_READ_NOW = 2014,         // QStringList* full variable names, owned
    EVENT_DYNRTT_WARN = 2015,      // QString* "channel|lost|checksum errors", owned
    // Between the MCP server library and the tool service; the library defines the same
    // numbers for its own event classes.
    EVENT_TOOL_CALL = 3000,
    EVENT_TOOL_RESULT = 3001
};

// A custom event with one payload pointer. An owned payload belongs to the event until the
// receiver takes it (TakePayload); an event that is never delivered, or whose payload nobody
// took, deletes it with itself. A borrowed payload (a VarDef the engine owns, a batch the
// analysis worker reuses) is never deleted by the event.
class QCustomEvent : public QEvent
{
public:
    explicit QCustomEvent(int type);
    // Borrowed payload.
    QCustomEvent(int type, void *data);
    ~QCustomEvent() override;

    QCustomEvent(const QCustomEvent &) = delete;
    QCustomEvent &operator=(const QCustomEvent &) = delete;

    // Owned payload, deleted as a T unless taken.
    template <class T>
    static QCustomEvent *WithOwned(int type, T *payload)
    {
        auto *event = new QCustomEvent(type, payload);
        if (payload)
            event->m_deleter = [](void *p) { delete static_cast<T *>(p); };
        return event;
    }

    void *data() const { return m_data; }
    bool OwnsPayload() const { return m_deleter != nullptr; }

    // The payload as a T; for an owned payload the caller becomes its owner and the event
    // forgets it.
    template <class T>
    T *TakePayload()
    {
        T *payload = static_cast<T *>(m_data);
        if (m_deleter) {
            m_deleter = nullptr;
            m_data = nullptr;
        }
        return payload;
    }

private:
    void *m_data = nullptr;
    void (*m_deleter)(void *) = nullptr;
};

class QObject;

// Posts the event to the receiver with the application's event queue. Without a receiver
// the event (and an owned payload) is deleted.
void PostCustomEvent(QObject *receiver, QCustomEvent *event);
