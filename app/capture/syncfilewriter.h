#pragma once

#include <QObject>
#include <QString>

class QThread;
class SyncFileWorker;

// Mirrors the console's lines into a text file on a thread of its own. The console calls it
// on the GUI thread; every file operation runs in the worker (SyncFileWorker) through queued
// calls, so the GUI thread never waits on the disk except in Close and the destructor, which
// wait for the file to be flushed and closed and for the thread to end (at most
// STOP_WAIT_MS). The thread starts at the first Open and stops at Close; opening again
// restarts it.
class SyncFileWriter : public QObject
{
    Q_OBJECT

public:
    static constexpr int STOP_WAIT_MS = 3000;

    explicit SyncFileWriter(QObject *parent = nullptr);
    ~SyncFileWriter() override;

    // Opens (or switches to) the file at path for appending; a failure arrives as
    // fileOpenFailed, and the open flag stays set (lines are then dropped).
    void Open(const QString &path);
    // Flushes and closes the file and stops the thread.
    void Close();
    // Queued; dropped by the worker while no file is open.
    void WriteLine(const QString &line);

    bool IsOpen() const { return m_open; }
    QString Path() const { return m_path; }
    bool IsThreadRunning() const;
    // The worker, for queued calls of its setters.
    SyncFileWorker *Worker() const { return m_worker; }

signals:
    void writeError(const QString &message);
    void fileOpenFailed(const QString &error);

private:
    void Stop();

    QThread *m_thread = nullptr;
    SyncFileWorker *m_worker = nullptr;
    QString m_path;
    bool m_open = false;
};
