/*
 * Guards against a second instance and carries short messages between programs through shared
 * memory. The constructor claims the module's mailbox and, only if that succeeds, starts the two
 * threads. sendSpecMessage merely appends to a process-wide queue under a mutex; the send thread
 * later copies each message into the target's mailbox under that mailbox's own lock. The receive
 * thread empties the own mailbox and emits what it found. The destructor must end both threads
 * before the mailbox goes.
 */
#include "singleapplication.h"

#include "commonhead.h"

#include <QCryptographicHash>
#include <QList>
#include <QMetaMethod>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <cstring>

#include <unistd.h>

namespace {

// Size of the used-length field at the start of a mailbox; the length stored there does not count
// these bytes.
const int kUsedSize = 4;
const int kHeartIntervalMs = 5000;

struct QueuedMessage
{
    QString key;
    QByteArray payload;
};

QMutex &queueMutex()
{
    static QMutex mutex;
    return mutex;
}

QList<QueuedMessage> &sendQueue()
{
    static QList<QueuedMessage> queue;
    return queue;
}

// Whether payload bytes fit behind the used length of a mailbox.
bool fits(qint64 used, qint64 payload)
{
    // The 10 is the 4-byte length field plus the 6-byte message head. In an empty mailbox a
    // payload of 10229 gives 10239 and fits, 10230 gives 10240 and does not, which matches
    // MaxPayload.
    return payload + used + 10 < SingleApplication::MailboxSize;
}

} // namespace

SingleApplication::SingleApplication(int &argc, char **argv, enumModuleID module)
    : QApplication(argc, argv)
    , m_module(module)
{
    m_mailbox.setKey(MailboxKey(GetModuleName(module)));

    // Attaching and detaching again also removes a segment that a crashed instance left.
    if (m_mailbox.attach(QSharedMemory::ReadWrite) && !m_mailbox.detach()) {
        m_running = true;
        return;
    }

    if (m_mailbox.create(MailboxSize, QSharedMemory::ReadWrite) && m_mailbox.lock()) {
        std::memset(m_mailbox.data(), 0, kUsedSize);
        m_mailbox.unlock();
        m_running = false;
        // The threads start last: their first pass already uses the application pointer and the
        // mailbox length zeroed above.
        m_sendThread.setApplication(this);
        m_recvThread.setApplication(this);
        m_sendThread.start(QThread::InheritPriority);
        m_recvThread.start(QThread::InheritPriority);
    } else {
        // A live instance of this user and session holds the mailbox: this is a second start.
        // Anything else (a segment of another user under our key, no shared memory at all)
        // leaves the program without a guard.
        if (m_mailbox.error() != QSharedMemory::AlreadyExists || !m_mailbox.ownedByThisUser())
            qWarning("Unable to create single application instance.");
        m_running = true;
    }
}

QString SingleApplication::MailboxKey(const QString &name)
{
    const QByteArray session = qgetenv("XDG_SESSION_ID") + '\n' + qgetenv("DISPLAY") + '\n'
                               + qgetenv("WAYLAND_DISPLAY");
    return MailboxKey(name, uint(::geteuid()), session);
}

QString SingleApplication::MailboxKey(const QString &name, uint userId, const QByteArray &session)
{
    // Twelve hex digits keep the key short. The line breaks between the session parts keep "1" and
    // "23" distinct from "12" and "3".
    const QByteArray digest = QCryptographicHash::hash(session, QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("%1-u%2-s%3").arg(name).arg(userId).arg(QString::fromLatin1(digest));
}

SingleApplication::~SingleApplication()
{
    // Both flags are cleared before either wait, so the threads wind down side by side. Detaching
    // before the waits would take the memory away from a pass still running.
    m_sendThread.stop();
    m_recvThread.stop();
    m_sendThread.wait();
    m_recvThread.wait();
    if (m_mailbox.isAttached())
        m_mailbox.detach();
}

void SingleApplication::enableAutoHeart()
{
    if (m_heartTimer)
        return;
    m_heartTimer = new QTimer(this);
    m_heartTimer->setInterval(kHeartIntervalMs);
    connect(m_heartTimer, &QTimer::timeout, this, [] {
        sendSpecMessage(MODULE_HUB, QByteArrayLiteral("{\"heartbeat\": \"request\"}"));
    });
    m_heartTimer->start();
}

bool SingleApplication::sendSpecMessage(const QString &key, const QByteArray &payload)
{
    if (payload.size() > MaxPayload)
        return false;
    QMutexLocker locker(&queueMutex());
    QList<QueuedMessage> &queue = sendQueue();
    queue.append(QueuedMessage{key, payload});
    // Appending comes first, so message 1025 pushes out the oldest and the new one is always kept.
    if (queue.size() > MaxQueued)
        queue.removeFirst();
    return true;
}

bool SingleApplication::sendSpecMessage(enumModuleID module, const QByteArray &payload)
{
    return sendSpecMessage(GetModuleName(module), payload);
}

bool SingleApplication::checkSpecAppRunning(const QString &key)
{
    const QString scoped = MailboxKey(key);
    {
        ShamMailbox probe(scoped);
        if (!probe.attach(QSharedMemory::ReadOnly))
            return false;
        if (!probe.ownedByThisUser())
            return false;
        // When nobody else is attached this detach removes the segment: a crashed
        // instance left it behind.
        probe.detach();
    }
    // The first probe has let go by now, so a segment that can still be attached is held by some
    // other attachment.
    ShamMailbox again(scoped);
    if (!again.attach(QSharedMemory::ReadOnly))
        return false;
    again.detach();
    return true;
}

int SingleApplication::pendingMessages()
{
    QMutexLocker locker(&queueMutex());
    return sendQueue().size();
}

bool SingleApplication::checkSpecAppRunning(enumModuleID module)
{
    return checkSpecAppRunning(GetModuleName(module));
}

void SingleApplication::checkForRecv()
{
    if (!m_mailbox.isAttached())
        return;
    // Until the program listens (it connects once its start is done), messages wait in the
    // mailbox: taken out now they would reach nobody.
    static const QMetaMethod available = QMetaMethod::fromSignal(&SingleApplication::bytesAvailable);
    if (!isSignalConnected(available))
        return;

    struct Message
    {
        uchar sender;
        QByteArray data;
    };
    QList<Message> received;

    if (!m_mailbox.lock())
        return;
    auto *box = static_cast<uchar *>(m_mailbox.data());
    const qint64 limit = qMin<qint64>(m_mailbox.size(), MailboxSize);
    const qint64 used = CommonHead::Char2UInt(box);
    if (used > kUsedSize) {
        // The length comes from shared memory, so the end is capped at the segment. Payloads of 5
        // and 10 bytes give a used length of 11 + 16 = 27 and an end of 31; pos then runs 4, 15,
        // 31.
        const qint64 end = qMin<qint64>(kUsedSize + used, limit);
        qint64 pos = kUsedSize;
        while (pos + CommonHead::HeadSize <= end) {
            uchar sender = 0;
            // Without a valid head the next message's start is unknown, so the rest is given up;
            // the reset below discards it.
            if (!CommonHead::CheckShamHead(box + pos, sender))
                break;
            const qint64 length = CommonHead::Char2Word(box + pos + 4);
            const qint64 start = pos + CommonHead::HeadSize;
            if (start + length > end)
                break;
            received.append(Message{sender, QByteArray(reinterpret_cast<const char *>(box + start), int(length))});
            pos = start + length;
        }
    }
    CommonHead::UInt2Char(box, 0);
    m_mailbox.unlock();

    // Emitted after unlocking, so that a slow slot connected directly does not keep senders
    // waiting for the mailbox.
    for (const Message &message : received)
        emit bytesAvailable(message.sender, message.data);
}

// Holds the queue mutex for the whole pass, so pendingMessages never misses a message that is
// being delivered.
void SingleApplication::checkForSend()
{
    QMutexLocker locker(&queueMutex());
    QList<QueuedMessage> &queue = sendQueue();
    while (!queue.isEmpty()) {
        QueuedMessage message = queue.takeFirst();
        if (!sendMessagePrivate(message.key, message.payload)) {
            // Back to the front to keep the order. A full mailbox ends the pass, and the messages
            // behind this one wait for the next pass too, whatever their target.
            queue.prepend(message);
            break;
        }
    }
}

// False means only that the mailbox is full and the message should be retried; true covers both
// delivered and dropped.
bool SingleApplication::sendMessagePrivate(const QString &key, const QByteArray &payload)
{
    ShamMailbox target(MailboxKey(key));
    if (!target.attach(QSharedMemory::ReadWrite))
        return true; // the module is not running: the message is dropped
    if (target.size() < MailboxSize || !target.ownedByThisUser() || !target.lock()) {
        target.detach();
        return true; // not a mailbox of this family, or not this user's
    }

    bool sent = false;
    auto *box = static_cast<uchar *>(target.data());
    const qint64 used = CommonHead::Char2UInt(box);
    if (fits(used, payload.size())) {
        uchar *at = box + kUsedSize + used;
        CommonHead::MakeShamHead(at, uchar(m_module & 0xFF), payload.size());
        std::memcpy(at + CommonHead::HeadSize, payload.constData(), size_t(payload.size()));
        // Written last: a sender that dies earlier leaves the old length, so its half-copied
        // message is never read.
        CommonHead::UInt2Char(box, quint32(used + payload.size() + CommonHead::HeadSize));
        sent = true;
    }
    target.unlock();
    target.detach();
    return sent;
}
