/*
 * Forwards the console's calls as queued invocations by slot name, so opening and lines are
 * carried out in the order they were made, and passes the worker's signals on.
 */
#include "syncfilewriter.h"

#include "syncfileworker.h"

#include <QThread>

SyncFileWriter::SyncFileWriter(QObject *parent) : QObject(parent)
{
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("SyncFileWriter"));
    // Created without a parent because an object with one cannot be moved to another thread; the
    // destructor deletes it instead.
    m_worker = new SyncFileWorker;
    m_worker->moveToThread(m_thread);
    connect(m_worker, &SyncFileWorker::writeError, this, &SyncFileWriter::writeError);
    connect(m_worker, &SyncFileWorker::fileOpenFailed, this, &SyncFileWriter::fileOpenFailed);
}

SyncFileWriter::~SyncFileWriter()
{
    Stop();
    // The worker's destructor closes a file that is still open.
    delete m_worker;
}

bool SyncFileWriter::IsThreadRunning() const
{
    return m_thread->isRunning();
}

void SyncFileWriter::Open(const QString &path)
{
    m_path = path;
    m_open = true;
    if (!m_thread->isRunning())
        m_thread->start(QThread::InheritPriority);
    QMetaObject::invokeMethod(m_worker, "doOpenFile", Qt::QueuedConnection, Q_ARG(QString, path));
}

void SyncFileWriter::Close()
{
    m_open = false;
    m_path.clear();
    Stop();
}

void SyncFileWriter::Stop()
{
    // A blocking call into a thread without a running event loop would not return.
    if (!m_thread->isRunning())
        return;
    // Queued behind the lines already posted, so these are written before the file closes.
    QMetaObject::invokeMethod(m_worker, "doCloseFile", Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait(STOP_WAIT_MS);
}

void SyncFileWriter::WriteLine(const QString &line)
{
    QMetaObject::invokeMethod(m_worker, "doWriteLine", Qt::QueuedConnection, Q_ARG(QString, line));
}
