#include "commonhead.h"
#include "shammailbox.h"
#include "singleapplication.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

const enumModuleID kOwnModule = MODULE_TESTER;
const enumModuleID kSenderModule = MODULE_BURNER;
const enumModuleID kIdleModule = MODULE_LINTER;

using Message = QPair<int, QByteArray>;

QByteArray frame(uchar sender, const QByteArray &payload)
{
    QByteArray bytes(CommonHead::HeadSize, '\0');
    CommonHead::MakeShamHead(reinterpret_cast<uchar *>(bytes.data()), sender, payload.size());
    return bytes + payload;
}

QByteArray indexPayload(quint32 index)
{
    QByteArray bytes(4, '\0');
    CommonHead::UInt2Char(reinterpret_cast<uchar *>(bytes.data()), index);
    return bytes;
}

// A mailbox segment under the test's control, standing in for another module of this user.
class TestBox
{
public:
    bool create(const QString &key)
    {
        m_shm.setKey(SingleApplication::MailboxKey(key));
        if (m_shm.attach())
            m_shm.detach(); // left behind by an earlier crashed run
        if (!m_shm.create(SingleApplication::MailboxSize))
            return false;
        write(0, QByteArray());
        return true;
    }
    bool attach(const QString &key)
    {
        m_shm.setKey(SingleApplication::MailboxKey(key));
        return m_shm.attach();
    }
    // Puts the bytes behind the used-length field and sets the used length.
    void write(quint32 used, const QByteArray &bytes)
    {
        m_shm.lock();
        auto *box = static_cast<uchar *>(m_shm.data());
        std::memset(box, 0, SingleApplication::MailboxSize);
        std::memcpy(box + 4, bytes.constData(), size_t(bytes.size()));
        CommonHead::UInt2Char(box, used);
        m_shm.unlock();
    }
    quint32 used()
    {
        m_shm.lock();
        const quint32 value = CommonHead::Char2UInt(static_cast<uchar *>(m_shm.data()));
        m_shm.unlock();
        return value;
    }
    // Reads every well-formed message and empties the box.
    QList<Message> take()
    {
        QList<Message> messages;
        m_shm.lock();
        auto *box = static_cast<uchar *>(m_shm.data());
        const quint32 end = 4 + CommonHead::Char2UInt(box);
        quint32 pos = 4;
        uchar sender = 0;
        while (pos + CommonHead::HeadSize <= end && CommonHead::CheckShamHead(box + pos, sender)) {
            const quint16 length = CommonHead::Char2Word(box + pos + 4);
            messages.append({sender, QByteArray(reinterpret_cast<const char *>(box) + pos + 6, length)});
            pos += CommonHead::HeadSize + length;
        }
        CommonHead::UInt2Char(box, 0);
        m_shm.unlock();
        return messages;
    }

private:
    ShamMailbox m_shm;
};

// The System V keys that ftok() gives the next count files made in a tmpfs folder, which numbers
// inodes one after the other: those of the inodes after a probe file's. Empty when the probe
// cannot be made.
QList<key_t> nextInodeKeys(const QString &folder, int count)
{
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/probe"));
    const int fd = ::open(probe.constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd < 0)
        return {};
    struct stat state = {};
    const bool known = ::fstat(fd, &state) == 0;
    ::close(fd);
    ::unlink(probe.constData());
    QList<key_t> keys;
    for (ino_t inode = state.st_ino + 1; known && inode <= state.st_ino + ino_t(count); ++inode)
        keys.append(key_t((inode & 0xffff) | ((state.st_dev & 0xff) << 16) | (quint32('Q') << 24)));
    return keys;
}

} // namespace

class tst_SingleApplication : public QObject
{
    Q_OBJECT

public:
    explicit tst_SingleApplication(SingleApplication *app)
        : m_app(app)
    {
    }

private slots:
    void initTestCase();
    void init();
    void firstInstanceOwnsTheMailbox();
    void secondInstanceIsRefused();
    void keyIsTheUsersAndTheSessions();
    void segmentOfAnotherUserIsNeverUsed();
    void strangersSegmentUnderAFreshKeyIsNoInstance();
    void strangersSemaphoreUnderAFreshKeyIsLeftAlone();
    void messageFromAnotherProcess();
    void messagesWaitUntilTheProgramListens();
    void receivePass_data();
    void receivePass();
    void largestPayloadFitsAndFullMailboxWaits();
    void queueDropsOldestBeyondLimit();
    void missingTargetDropsMessage();
    void heartbeatReachesHub();

private:
    QString helperPath() const
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/utilbase_singleapp_helper");
    }
    // What a start of an idle module with its temporary folder there printed: "running=0" when
    // it became the instance, with " warned" when it warned that it could not.
    QByteArray startIn(const QString &tmpdir) const
    {
        QProcess start;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmpdir);
        start.setProcessEnvironment(env);
        start.start(helperPath(), {QStringLiteral("probe"), QString::number(kIdleModule)});
        if (!start.waitForFinished(10000))
            return "still running";
        return start.readAllStandardOutput().trimmed()
               + (start.readAllStandardError().contains("Unable to create") ? " warned" : "");
    }
    QString boxKey(const char *name) const
    {
        return QStringLiteral("utilbase-tst-%1-%2").arg(QLatin1String(name)).arg(QCoreApplication::applicationPid());
    }
    // Writes a marker into the own mailbox and waits for it: everything received before
    // it has been delivered too.
    bool waitForMarker()
    {
        SingleApplication::sendSpecMessage(kOwnModule, QByteArrayLiteral("marker"));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) {
            if (!m_received.isEmpty() && m_received.last().second == "marker") {
                m_received.removeLast();
                return true;
            }
            QTest::qWait(5);
        }
        return false;
    }

    SingleApplication *m_app;
    QList<Message> m_received;
};

void tst_SingleApplication::initTestCase()
{
    QVERIFY(QFileInfo::exists(helperPath()));
    connect(m_app, &SingleApplication::bytesAvailable, this,
            [this](uchar sender, const QByteArray &data) { m_received.append({sender, data}); });
}

void tst_SingleApplication::init()
{
    QVERIFY(waitForMarker());
    m_received.clear();
}

void tst_SingleApplication::firstInstanceOwnsTheMailbox()
{
    QVERIFY(!m_app->isRunning());
    QVERIFY(SingleApplication::checkSpecAppRunning(kOwnModule));
    QVERIFY(!SingleApplication::checkSpecAppRunning(kIdleModule));

    // A segment that nobody holds any more (a crashed instance) does not count as running.
    const QString stale = boxKey("stale");
    auto *leftBehind = new ShamMailbox(SingleApplication::MailboxKey(stale));
    // The key file's inode may be one a deleted key file had, whose segment a killed process
    // left: ftok() then gives its key. Attaching and detaching removes such a segment, as the
    // program does at its start.
    if (leftBehind->attach())
        leftBehind->detach();
    QVERIFY2(leftBehind->create(64), qPrintable(leftBehind->errorString()));
    QVERIFY(SingleApplication::checkSpecAppRunning(stale));
    delete leftBehind;
    QVERIFY(!SingleApplication::checkSpecAppRunning(stale));
}

void tst_SingleApplication::secondInstanceIsRefused()
{
    QProcess second;
    second.start(helperPath(), {QStringLiteral("probe"), QString::number(kOwnModule)});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.readAllStandardOutput().trimmed(), QByteArray("running=1"));
    // Another instance of this user was found: nothing went wrong, so nothing is warned.
    QVERIFY(!second.readAllStandardError().contains("Unable to create"));
    QVERIFY(!m_app->isRunning());

    QProcess other;
    other.start(helperPath(), {QStringLiteral("probe"), QString::number(kIdleModule)});
    QVERIFY(other.waitForFinished(10000));
    QCOMPARE(other.readAllStandardOutput().trimmed(), QByteArray("running=0"));
    QVERIFY(!other.readAllStandardError().contains("Unable to create"));
    // Its mailbox went away with it.
    QVERIFY(!SingleApplication::checkSpecAppRunning(kIdleModule));
}

void tst_SingleApplication::keyIsTheUsersAndTheSessions()
{
    const QString own = SingleApplication::MailboxKey(QStringLiteral("orvane"), 1000, "2\n:0\n");
    QCOMPARE(SingleApplication::MailboxKey(QStringLiteral("orvane"), 1000, "2\n:0\n"), own);
    QVERIFY(own.startsWith(QLatin1String("orvane-")));
    // Another user, another session of the same user, another display: another key.
    for (const QString &other : {SingleApplication::MailboxKey(QStringLiteral("orvane"), 1001, "2\n:0\n"),
                                 SingleApplication::MailboxKey(QStringLiteral("orvane"), 1000, "3\n:0\n"),
                                 SingleApplication::MailboxKey(QStringLiteral("orvane"), 1000, "2\n:1\n"),
                                 SingleApplication::MailboxKey(QStringLiteral("other"), 1000, "2\n:0\n")})
        QVERIFY2(other != own, qPrintable(other));
    QVERIFY(SingleApplication::MailboxKey(QStringLiteral("orvane")).contains(QStringLiteral("-u%1-").arg(::geteuid())));
}

void tst_SingleApplication::segmentOfAnotherUserIsNeverUsed()
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("needs root and setpriv to act as another user (the key derivation is tested above)");
    // Another user creates a segment under this user's key, readable and writable by all, to
    // catch its messages: it is no running instance, and nothing is written into it.
    const QString key = boxKey("squat");
    const QString nativeKey = ShamMailbox(SingleApplication::MailboxKey(key)).nativeKey();
    // The key's file is there, as an earlier start of the user's program leaves it. The squatter
    // is given the number made from it: the folder it is in may be closed to other users.
    QFile keyFile(nativeKey);
    QVERIFY2(keyFile.open(QIODevice::WriteOnly), qPrintable(keyFile.errorString()));
    keyFile.close();
    const auto removeKeyFile = qScopeGuard([&keyFile] { keyFile.remove(); });
    const key_t ipcKey = ::ftok(QFile::encodeName(nativeKey).constData(), 'Q');
    QVERIFY(ipcKey != key_t(-1));
    QProcess squatter;
    squatter.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                               QStringLiteral("--clear-groups"), helperPath(),
                                               QStringLiteral("squat"), QString::number(kIdleModule),
                                               QString::number(ipcKey)});
    QVERIFY(squatter.waitForReadyRead(10000));
    QCOMPARE(squatter.readAllStandardOutput().trimmed(), QByteArray("ready"));

    QVERIFY(!SingleApplication::checkSpecAppRunning(key));
    QVERIFY(SingleApplication::sendSpecMessage(key, "secret"));
    m_app->checkForSend();
    QCOMPARE(SingleApplication::pendingMessages(), 0);
    squatter.write("read\n");
    QVERIFY(squatter.waitForReadyRead(10000));
    QCOMPARE(squatter.readAllStandardOutput().trimmed(), QByteArray("used=0"));
    squatter.closeWriteChannel();
    QVERIFY(squatter.waitForFinished(10000));
}

// ftok() keeps 16 bits of the key file's inode: in a temporary folder of its own a start's new
// key file can get the key of a live segment made from another folder's file. Here the keys of
// the next inodes of a tmpfs folder hold live segments of this user; the start must not take one
// for a running instance (and hand its command line to a stranger). Where the file system does
// not number inodes one after the other the start may miss the segments; it passes then too.
void tst_SingleApplication::strangersSegmentUnderAFreshKeyIsNoInstance()
{
    QTemporaryDir folder(QStringLiteral("/dev/shm/orvane-XXXXXX"));
    if (!folder.isValid())
        QSKIP("no tmpfs folder in /dev/shm");
    QList<int> segments;
    const auto release = qScopeGuard([&segments] {
        for (int id : qAsConst(segments))
            ::shmctl(id, IPC_RMID, nullptr);
    });
    for (const key_t key : nextInodeKeys(folder.path(), 6)) {
        const int id = ::shmget(key, size_t(SingleApplication::MailboxSize), IPC_CREAT | IPC_EXCL | 0600);
        if (id < 0)
            continue;
        segments.append(id);
        QVERIFY(::shmat(id, nullptr, 0) != reinterpret_cast<void *>(-1));
    }
    QVERIFY(!segments.isEmpty());
    QCOMPARE(startIn(folder.path()), QByteArray("running=0"));
}

// A lock keyed like the segment, by ftok() of a key file of its own, could land on a stranger's
// live semaphore in the same way: taken over (its value set, and removed at the end), waited on
// for ever while its value is 0, or refused when another user's, which leaves the program without
// a guard. Here the keys of seven in eight of the next inodes of a tmpfs folder hold live
// semaphores of this user, at value 0: a start and its end leave every one as it was.
void tst_SingleApplication::strangersSemaphoreUnderAFreshKeyIsLeftAlone()
{
    QTemporaryDir folder(QStringLiteral("/dev/shm/orvane-XXXXXX"));
    if (!folder.isValid())
        QSKIP("no tmpfs folder in /dev/shm");
    QList<int> semaphores;
    const auto release = qScopeGuard([&semaphores] {
        for (int id : qAsConst(semaphores))
            ::semctl(id, 0, IPC_RMID);
    });
    const QList<key_t> keys = nextInodeKeys(folder.path(), 48);
    for (int i = 0; i < keys.size(); ++i) {
        const int id = i % 8 == 7 ? -1 : ::semget(keys.at(i), 1, IPC_CREAT | IPC_EXCL | 0600);
        if (id >= 0)
            semaphores.append(id);
    }
    QVERIFY(!semaphores.isEmpty());
    QCOMPARE(startIn(folder.path()), QByteArray("running=0"));
    for (int id : qAsConst(semaphores))
        QCOMPARE(::semctl(id, 0, GETVAL), 0);
}

void tst_SingleApplication::messageFromAnotherProcess()
{
    QProcess sender;
    sender.start(helperPath(), {QStringLiteral("send"), QString::number(kSenderModule),
                                GetModuleName(kOwnModule), QStringLiteral("hello from afar")});
    QVERIFY(sender.waitForFinished(10000));
    QCOMPARE(sender.readAllStandardOutput().trimmed(), QByteArray("sent"));
    QVERIFY(waitForMarker());
    QCOMPARE(m_received, (QList<Message>{{kSenderModule, QByteArray("hello from afar")}}));
}

void tst_SingleApplication::messagesWaitUntilTheProgramListens()
{
    // A second start hands its project over while the first is still starting: the message
    // must reach the program once it listens, not be taken out of the mailbox before.
    QProcess late;
    late.start(helperPath(), {QStringLiteral("late"), QString::number(kSenderModule)});
    QVERIFY(late.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(late.canReadLine() || late.state() != QProcess::Running, 10000);
    QCOMPARE(late.readLine().trimmed(), QByteArray("up"));

    for (const QByteArray &payload : {QByteArray("path=\"/p/a.orvane\""), QByteArray("end")})
        QVERIFY(SingleApplication::sendSpecMessage(GetModuleName(kSenderModule), payload));
    QTRY_COMPARE(SingleApplication::pendingMessages(), 0);
    late.write("listen\n");
    QVERIFY(late.waitForFinished(10000));
    QCOMPARE(late.readAllStandardOutput(), QByteArray("received=path=\"/p/a.orvane\"\nreceived=end\n"));
}

void tst_SingleApplication::receivePass_data()
{
    QTest::addColumn<quint32>("used");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QList<Message>>("expected");

    const QByteArray one = frame(5, "one");
    const QByteArray two = frame(6, "two");

    QTest::newRow("two messages arrive in order")
        << quint32(one.size() + two.size()) << one + two << QList<Message>{{5, "one"}, {6, "two"}};
    QTest::newRow("empty payload") << quint32(6) << frame(7, QByteArray()) << QList<Message>{{7, QByteArray()}};
    QTest::newRow("bad header discards the rest")
        << quint32(one.size() + 6 + two.size()) << one + QByteArray("xxxxxx") + two << QList<Message>{{5, "one"}};
    QTest::newRow("payload crossing the used length")
        << quint32(one.size() - 1) << one << QList<Message>{};
    QTest::newRow("used length of a bare header field") << quint32(4) << one << QList<Message>{};
    QTest::newRow("used length beyond the segment")
        << quint32(0xFFFFFFFF) << one << QList<Message>{{5, "one"}};

    // A header that fits but whose payload would cross the segment end.
    const int bigSize = SingleApplication::MailboxSize - 4 - 2 * CommonHead::HeadSize - 2;
    const QByteArray big(bigSize, 'b');
    QTest::newRow("payload crossing the segment end")
        << quint32(0xFFFF) << frame(8, big) + frame(9, QByteArray(10, 'c')).left(8)
        << QList<Message>{{8, big}};
}

void tst_SingleApplication::receivePass()
{
    QFETCH(quint32, used);
    QFETCH(QByteArray, contents);
    QFETCH(QList<Message>, expected);

    TestBox own;
    QVERIFY(own.attach(GetModuleName(kOwnModule)));
    own.write(used, contents);
    QTRY_COMPARE(own.used(), quint32(0));
    QVERIFY(waitForMarker());
    QCOMPARE(m_received, expected);
}

void tst_SingleApplication::largestPayloadFitsAndFullMailboxWaits()
{
    const QString key = boxKey("fit");
    TestBox box;
    QVERIFY(box.create(key));

    const QByteArray largest(SingleApplication::MaxPayload, 'a');
    QCOMPARE(largest.size(), 10229);
    QVERIFY(SingleApplication::sendSpecMessage(key, largest));
    m_app->checkForSend();
    QCOMPARE(box.used(), quint32(10229 + 6));

    // The mailbox is full: the next message waits at the head of the queue, and so do the
    // messages behind it.
    QVERIFY(SingleApplication::sendSpecMessage(key, "x"));
    QVERIFY(SingleApplication::sendSpecMessage(kOwnModule, "behind"));
    m_app->checkForSend();
    QCOMPARE(box.used(), quint32(10229 + 6));
    QCOMPARE(box.take(), (QList<Message>{{kOwnModule, largest}}));

    m_app->checkForSend();
    QCOMPARE(box.take(), (QList<Message>{{kOwnModule, "x"}}));
    QVERIFY(waitForMarker());
    QCOMPARE(m_received, (QList<Message>{{kOwnModule, "behind"}}));

    // One byte more can never fit, so it is refused instead of blocking the queue forever.
    QVERIFY(!SingleApplication::sendSpecMessage(key, QByteArray(10230, 'a')));
    QVERIFY(waitForMarker());
}

void tst_SingleApplication::queueDropsOldestBeyondLimit()
{
    const QString key = boxKey("overflow");
    TestBox box;
    QVERIFY(box.create(key));
    box.write(SingleApplication::MailboxSize - 4, QByteArray()); // nothing fits

    for (quint32 i = 0; i <= quint32(SingleApplication::MaxQueued); ++i)
        QVERIFY(SingleApplication::sendSpecMessage(key, indexPayload(i)));
    m_app->checkForSend();
    QCOMPARE(box.used(), quint32(SingleApplication::MailboxSize - 4));

    QList<Message> delivered;
    box.write(0, QByteArray());
    for (int pass = 0; pass < 10 && delivered.size() < SingleApplication::MaxQueued; ++pass) {
        m_app->checkForSend();
        delivered += box.take();
    }
    m_app->checkForSend();
    delivered += box.take();

    QCOMPARE(delivered.size(), SingleApplication::MaxQueued);
    for (int i = 0; i < delivered.size(); ++i) {
        QCOMPARE(delivered.at(i).first, int(kOwnModule));
        QCOMPARE(CommonHead::Char2UInt(reinterpret_cast<const uchar *>(delivered.at(i).second.constData())),
                 quint32(i + 1));
    }
}

void tst_SingleApplication::missingTargetDropsMessage()
{
    QVERIFY(SingleApplication::sendSpecMessage(boxKey("nobody"), "lost"));
    QVERIFY(SingleApplication::sendSpecMessage(kOwnModule, "after"));
    m_app->checkForSend();
    QVERIFY(waitForMarker());
    QCOMPARE(m_received, (QList<Message>{{kOwnModule, "after"}}));
}

void tst_SingleApplication::heartbeatReachesHub()
{
    TestBox hub;
    QVERIFY(hub.create(GetModuleName(MODULE_HUB)));
    m_app->enableAutoHeart();
    m_app->enableAutoHeart();

    QList<Message> got;
    QTRY_VERIFY_WITH_TIMEOUT((got += hub.take(), !got.isEmpty()), 8000);
    QCOMPARE(got.first().first, int(kOwnModule));
    QCOMPARE(got.first().second, QByteArray("{\"heartbeat\": \"request\"}"));
    QCOMPARE(got.first().second.size(), 24);
}

int main(int argc, char **argv)
{
    SingleApplication app(argc, argv, kOwnModule);
    tst_SingleApplication test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleapplication.moc"
