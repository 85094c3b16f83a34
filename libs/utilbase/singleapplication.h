#pragma once

#include "utilbase_global.h"
#include "moduletable.h"
#include "shammailbox.h"
#include "shamthreads.h"

#include <QApplication>
#include <QByteArray>

class QTimer;

// The application object of a tool of the family. The module's name, scoped to the user and
// the desktop session (MailboxKey), keys a shared-memory segment: whoever creates it first is
// the running instance, and the segment is that module's mailbox into which other processes
// of the same user and session copy short messages. A segment that another user created is
// never taken for a running instance and never written to.
//
// Mailbox layout (little-endian): 4 bytes used length, then messages back to back, each
// three 0x68 bytes, the sender's module byte, a 16-bit payload length and the payload.
class UTILBASE_EXPORT SingleApplication : public QApplication
{
    Q_OBJECT

public:
    static constexpr int MailboxSize = 10240;
    // The largest payload that fits an empty mailbox.
    static constexpr int MaxPayload = MailboxSize - 11;
    static constexpr int MaxQueued = 1024;

    SingleApplication(int &argc, char **argv, enumModuleID module);
    ~SingleApplication() override;

    // True when another instance holds the module's mailbox, or creating it failed (then with
    // the warning "Unable to create single application instance.").
    bool isRunning() const { return m_running; }

    // The shared-memory key of a mailbox name for this process's user and session: the name,
    // the effective user id and a digest of the session (the login session's id and the X and
    // Wayland displays), so that two users, or one user's two sessions, never meet.
    static QString MailboxKey(const QString &name);
    static QString MailboxKey(const QString &name, uint userId, const QByteArray &session);

    // Queues a heartbeat for MODULE_HUB every 5000 ms; only the first call has an effect.
    void enableAutoHeart();

    // Queues a copy of the payload for the mailbox of the key; above MaxQueued queued
    // items the oldest is dropped. A payload over MaxPayload bytes can never be delivered
    // and is refused with false.
    static bool sendSpecMessage(const QString &key, const QByteArray &payload);
    static bool sendSpecMessage(enumModuleID module, const QByteArray &payload);

    // True when a live process of this user holds the mailbox of the key.
    static bool checkSpecAppRunning(const QString &key);
    static bool checkSpecAppRunning(enumModuleID module);
    // Messages queued and not yet delivered.
    static int pendingMessages();

    // One pass of the receive and of the send thread.
    void checkForRecv();
    void checkForSend();

signals:
    // Emitted in the receive thread, once per message, in mailbox order. While nothing is
    // connected to it the messages stay in the mailbox.
    void bytesAvailable(uchar sender, const QByteArray &data);

private:
    bool sendMessagePrivate(const QString &key, const QByteArray &payload);

    bool m_running = false;
    ShamMailbox m_mailbox;
    enumModuleID m_module;
    ShamSendThread m_sendThread;
    ShamRecvThread m_recvThread;
    QTimer *m_heartTimer = nullptr;
};
