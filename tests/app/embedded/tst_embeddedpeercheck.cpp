#include "embeddedpeercheck.h"
#include "localsocketfolder.h"
#include "tavrinembedded.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

// The child of the foreign-host test: listens as another user, takes one connection and
// exits with the number of bytes it received (at most 249). It makes its socket by a name
// relative to the folder it is in, entered while it is still root: the folders above may be
// closed to the other user, and the whole path may be longer than a socket address holds. Only
// system calls after fork.
[[noreturn]] void runForeignHost(const QByteArray &folder, const char *name)
{
    ::alarm(30);
    if (::chdir(folder.constData()) != 0)
        ::_exit(253);
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        ::_exit(250);
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    static const char staging[] = "host.new";
    static_assert(sizeof staging <= sizeof address.sun_path, "the staging name fits an address");
    ::memcpy(address.sun_path, staging, sizeof staging);
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || ::listen(server, 1) != 0 || ::rename(staging, name) != 0)
        ::_exit(251);
    const int client = ::accept(server, nullptr, nullptr);
    if (client < 0)
        ::_exit(252);
    int total = 0;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(client, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        total += int(n);
    }
    ::_exit(total > 249 ? 249 : total);
}

} // namespace

class TestEmbeddedPeerCheck : public QObject
{
    Q_OBJECT

private slots:
    void checkWithGivenUser();
    void foreignHostIsRefused();
};

void TestEmbeddedPeerCheck::checkWithGivenUser()
{
    CLocalSocketFolder folder;
    if (folder.path().isEmpty())
        QSKIP(qPrintable(folder.why()));
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = folder.socketPath(QStringLiteral("peer"));
    QVERIFY2(server.listen(path), qPrintable(server.errorString()));
    QLocalSocket client;
    client.connectToServer(path);
    QVERIFY(client.waitForConnected(10000));

    QString error;
    QVERIFY2(checkLocalPeerUser(client.socketDescriptor(), ::geteuid(), &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QVERIFY(!checkLocalPeerUser(client.socketDescriptor(), ::geteuid() + 1, &error));
    QCOMPARE(error, QStringLiteral("Embedded host peer belongs to another user"));

    QVERIFY(!checkLocalPeerUser(-1, ::geteuid(), &error));
    QCOMPARE(error, QStringLiteral("Embedded host peer credentials are unavailable"));
    const int notASocket = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    QVERIFY(notASocket >= 0);
    error.clear();
    QVERIFY(!checkLocalPeerUser(notASocket, ::geteuid(), &error));
    ::close(notASocket);
    QCOMPARE(error, QStringLiteral("Embedded host peer credentials are unavailable"));
}

// A host socket that belongs to another user gets no byte from the program, not even the
// error message with the session's identity.
void TestEmbeddedPeerCheck::foreignHostIsRefused()
{
    if (::geteuid() != 0)
        QSKIP("Only root can run a peer as another user here");

    // The program connects by the whole path, which a local socket's address must hold.
    CLocalSocketFolder folder;
    if (folder.path().isEmpty())
        QSKIP(qPrintable(folder.why()));
    QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0777) == 0);
    const QByteArray path = QFile::encodeName(folder.socketPath(QStringLiteral("host")));
    const QByteArray folderPath = QFile::encodeName(folder.path());

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0)
        runForeignHost(folderPath, "host");

    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QFile::decodeName(path)), 10000);
    EmbeddedLaunchOptions options;
    options.embedded = true;
    options.sessionId = QStringLiteral("6f1c2a4e-8b3d-4c5e-9f7a-1b2c3d4e5f60");
    options.generation = 3;
    options.protocolVersion = 1;
    options.dataSchemaVersion = 1;
    options.pipeName = QFile::decodeName(path);
    TavrinEmbedded client(options);
    QSignalSpy failed(&client, &TavrinEmbedded::protocolFailed);
    client.connectToHost();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Embedded host peer belongs to another user"));

    int status = 0;
    bool reaped = false;
    QTRY_VERIFY_WITH_TIMEOUT(reaped || (reaped = ::waitpid(child, &status, WNOHANG) == child), 10000);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_GUILESS_MAIN(TestEmbeddedPeerCheck)
#include "tst_embeddedpeercheck.moc"
