/*
 * Checks that a data folder has one lock holder at a time, and which code everyone else gets. Each
 * test works in a temporary folder of its own and sets leases in this process against each other
 * or against a helper process. The helper answers in lines such as LOCKED or FAILED with a code,
 * and the test reads that line before its next step, which fixes the order between the processes.
 * Several tests end with a new acquire, because only its success shows that the lock was really
 * given up.
 */
#include "datadirectorylock.h"
#include "datadirfixture.h"

#include <QTest>

class TestDataDirectoryLock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void refusesRelativeAndMissing();
    void secondLockInSameProcessIsBusy();
    void reacquireGivesUpTheOldLockFirst();
    void otherProcessHoldsTheLock_data();
    void otherProcessHoldsTheLock();
    void otherProcessIsRefusedWhileWeHold();
    void childProcessesDoNotInheritTheLock();
    void lockFileLinkIsNotFollowed();
    void deletedLockFileKeepsTheLock();

private:
    // The name has to match the file the lock code makes: the tests check its mode, put a link in
    // its place and delete it.
    QString lockPath() const { return m_dir->path() + QStringLiteral("/.orvane-data-write.lock"); }
    QScopedPointer<QTemporaryDir> m_dir;
};

// Qt Test runs this before each test and each data row, so no lock file or link carries over from
// one to the next.
void TestDataDirectoryLock::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestDataDirectoryLock::refusesRelativeAndMissing()
{
    DataDirectoryLease lease;
    QString error;
    QVERIFY(!acquireDataDirectoryLock(lease, QStringLiteral("relative/dir"), &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_DIRECTORY_INVALID"));
    // An empty path counts as badly formed, like a relative one. An absolute path with no folder
    // behind it gets the MISSING code instead.
    QVERIFY(!acquireDataDirectoryLock(lease, QString(), &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_DIRECTORY_INVALID"));

    const QString missing = m_dir->path() + QStringLiteral("/missing");
    QVERIFY(!acquireDataDirectoryLock(lease, missing, &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_DIRECTORY_MISSING"));
    // A refused attempt must not create the folder it was asked to lock.
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(lease.handle, DataDirectoryLease::InvalidHandle);

    QVERIFY(writeBytes(missing, "a file, not a folder"));
    QVERIFY(!acquireDataDirectoryLock(lease, missing, &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_DIRECTORY_MISSING"));
}

void TestDataDirectoryLock::secondLockInSameProcessIsBusy()
{
    QString error;
    {
        DataDirectoryLease first;
        // "/./" is another spelling of the same folder. The plain path is refused below, so the
        // lock goes by the folder and not by the text of its path.
        QVERIFY(acquireDataDirectoryLock(first, m_dir->path() + QStringLiteral("/./"), &error));
        QVERIFY(first.handle != DataDirectoryLease::InvalidHandle);
        QCOMPARE(modeOf(lockPath()), 0600);

        DataDirectoryLease second;
        // A plain fcntl record lock belongs to the whole process and would let this second lease
        // in, so a refusal inside one process needs its own check.
        QVERIFY(!acquireDataDirectoryLock(second, m_dir->path(), &error));
        QCOMPARE(error, QStringLiteral("ORVANE_DATA_DIRECTORY_BUSY"));
        QCOMPARE(second.handle, DataDirectoryLease::InvalidHandle);

        first.release();
        QCOMPARE(first.handle, DataDirectoryLease::InvalidHandle);
        first.release(); // an empty lease stays empty
        QVERIFY(acquireDataDirectoryLock(second, m_dir->path(), &error));
        // second goes out of scope holding the lock: its destructor frees it
    }
    QVERIFY(QFileInfo(lockPath()).isFile()); // the lock file stays
    // The file left behind is empty and does not by itself mean "locked": the acquire below
    // succeeds although it exists.
    QCOMPARE(QFileInfo(lockPath()).size(), qint64(0));
    DataDirectoryLease again;
    QVERIFY2(acquireDataDirectoryLock(again, m_dir->path(), &error), qPrintable(error));
}

void TestDataDirectoryLock::reacquireGivesUpTheOldLockFirst()
{
    QString error;
    DataDirectoryLease lease;
    QVERIFY(acquireDataDirectoryLock(lease, m_dir->path(), &error));
    // Two leases on one folder exclude each other even within a process, so this succeeds only if
    // the lease drops its old lock before it tries for the new one.
    QVERIFY2(acquireDataDirectoryLock(lease, m_dir->path(), &error), qPrintable(error));

    // A failing second attempt still gives up the first lock and leaves the lease empty.
    QVERIFY(!acquireDataDirectoryLock(lease, m_dir->path() + QStringLiteral("/missing"), &error));
    QCOMPARE(lease.handle, DataDirectoryLease::InvalidHandle);
    DataDirectoryLease other;
    // The invalid handle alone would not prove that the first lock is gone; another lease getting
    // the folder does.
    QVERIFY2(acquireDataDirectoryLock(other, m_dir->path(), &error), qPrintable(error));
}

void TestDataDirectoryLock::otherProcessHoldsTheLock_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("holder ends") << false;
    // A killed process runs no destructors, so in this row the lock has to end with the process
    // itself.
    QTest::newRow("holder is killed") << true;
}

void TestDataDirectoryLock::otherProcessHoldsTheLock()
{
    QFETCH(bool, killed);
    HelperChild holder;
    QVERIFY(holder.start({QStringLiteral("lock"), m_dir->path()}));
    // Without waiting for this line the attempt below could run before the helper has the lock,
    // and succeed.
    QCOMPARE(holder.nextLine(), QStringLiteral("LOCKED"));

    DataDirectoryLease lease;
    QString error;
    QVERIFY(!acquireDataDirectoryLock(lease, m_dir->path(), &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_DIRECTORY_BUSY"));

    if (killed)
        holder.kill();
    else
        QVERIFY(holder.finish());
    QVERIFY2(acquireDataDirectoryLock(lease, m_dir->path(), &error), qPrintable(error));
}

void TestDataDirectoryLock::otherProcessIsRefusedWhileWeHold()
{
    DataDirectoryLease lease;
    QString error;
    QVERIFY(acquireDataDirectoryLock(lease, m_dir->path(), &error));
    HelperChild contender;
    QVERIFY(contender.start({QStringLiteral("lock"), m_dir->path()}));
    QCOMPARE(contender.nextLine(), QStringLiteral("FAILED ORVANE_DATA_DIRECTORY_BUSY"));
    QVERIFY(contender.finish());
}

void TestDataDirectoryLock::childProcessesDoNotInheritTheLock()
{
    DataDirectoryLease lease;
    QString error;
    QVERIFY(acquireDataDirectoryLock(lease, m_dir->path(), &error));
    HelperChild child;
    QVERIFY(child.start({QStringLiteral("hold")}));
    // The child must be up before the release, or it could not be the one keeping the lock alive.
    QCOMPARE(child.nextLine(), QStringLiteral("READY"));
    lease.release();

    // The child still runs; had it inherited the descriptor, the lock would live on in it.
    DataDirectoryLease next;
    QVERIFY2(acquireDataDirectoryLock(next, m_dir->path(), &error), qPrintable(error));
    // Had the child already ended, its descriptors would be closed and the acquire above would
    // prove nothing.
    QVERIFY(child.isRunning());
    QVERIFY(child.finish());
}

void TestDataDirectoryLock::lockFileLinkIsNotFollowed()
{
    QTemporaryDir outside;
    // The target does not exist, so an open that follows the link and creates files would make it
    // outside the data folder. The last check rules that out.
    const QString target = outside.path() + QStringLiteral("/planted");
    QVERIFY(QFile::link(target, lockPath()));
    DataDirectoryLease lease;
    QString error;
    QVERIFY(!acquireDataDirectoryLock(lease, m_dir->path(), &error));
    // Only the start is compared, because more text follows the colon.
    QVERIFY2(error.startsWith(QStringLiteral("ORVANE_DATA_DIRECTORY_LEASE_FAILED:")), qPrintable(error));
    QCOMPARE(lease.handle, DataDirectoryLease::InvalidHandle);
    QVERIFY(!QFileInfo::exists(target));
}

// Deleting the lock file while the lock is held lets nobody else in: not this process,
// not another one; the file is made again by the next attempt.
void TestDataDirectoryLock::deletedLockFileKeepsTheLock()
{
    DataDirectoryLease lease;
    QString error;
    QVERIFY(acquireDataDirectoryLock(lease, m_dir->path(), &error));
    // Removing the name leaves the open handle valid, but the next attempt finds no file and makes
    // a new one. A lock on that new file alone would be granted, so the refusal has to rest on
    // more than the file's name.
    QVERIFY(QFile::remove(lockPath()));

    DataDirectoryLease second;
    QVERIFY(!acquireDataDirectoryLock(second, m_dir->path(), &error));
    QCOMPARE(error, QStringLiteral("ORVANE_DATA_DIRECTORY_BUSY"));
    // The helper shares no memory with this process, so a list of held folders kept here could not
    // turn it away.
    HelperChild contender;
    QVERIFY(contender.start({QStringLiteral("lock"), m_dir->path()}));
    QCOMPARE(contender.nextLine(), QStringLiteral("FAILED ORVANE_DATA_DIRECTORY_BUSY"));
    QVERIFY(contender.finish());
    QVERIFY(QFileInfo(lockPath()).isFile());

    lease.release();
    QVERIFY2(acquireDataDirectoryLock(second, m_dir->path(), &error), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestDataDirectoryLock)
#include "tst_datadirectorylock.moc"
