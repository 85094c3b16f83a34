/*
 * Appends lines through a text stream over a file and keeps stream, file, path and flush timer in
 * step. Opening sets them up; closing, a failed reopening during rotation or too many failed
 * flushes in a row take them down, and later lines are then dropped. Trouble is reported by
 * signals only, since the slots return nothing.
 */
#include "syncfileworker.h"

#include "safefilewriter.h"

#include <QFile>
#include <QTextCodec>
#include <QTextStream>
#include <QTimer>

SyncFileWorker::SyncFileWorker(QObject *parent) : QObject(parent)
{
    // As a child the timer moves along when the worker is moved to another thread, so its timeouts
    // run there.
    m_flushTimer = new QTimer(this);
    m_flushTimer->setInterval(DEFAULT_FLUSH_INTERVAL_MS);
    connect(m_flushTimer, &QTimer::timeout, this, &SyncFileWorker::doFlush);
}

SyncFileWorker::~SyncFileWorker()
{
    doCloseFile();
}

QString SyncFileWorker::BackupName(const QString &path, const QDateTime &time)
{
    return path + QLatin1Char('.') + time.toString(QStringLiteral("yyyyMMdd_hhmmss"))
           + QLatin1String(".bak");
}

bool SyncFileWorker::OpenForAppend(QString &error)
{
    auto *file = new QFile;
    // The user chose the path.
    if (!CSafeFileWriter::OpenForAppend(*file, m_path, CSafeFileWriter::FollowLinks, &error)) {
        delete file;
        return false;
    }
    // The member is set only once the file is open, so a failure leaves m_file null.
    m_file = file;
    m_stream = new QTextStream(m_file);
    m_stream->setCodec(QTextCodec::codecForLocale());
    return true;
}

void SyncFileWorker::DropFile()
{
    // The stream goes first: its buffer must reach the file while that is still open.
    if (m_stream) {
        m_stream->flush();
        delete m_stream;
        m_stream = nullptr;
    }
    if (m_file) {
        m_file->close();
        delete m_file;
        m_file = nullptr;
    }
}

void SyncFileWorker::doOpenFile(const QString &path)
{
    // Opening the current path again keeps the file and its counters as they are.
    if (path == m_path && m_file && m_file->isOpen())
        return;
    doCloseFile();
    m_path = path;
    QString error;
    if (!OpenForAppend(error)) {
        m_path.clear();
        emit fileOpenFailed(error);
        return;
    }
    m_failures = 0;
    m_lines = 0;
    m_rotateFailed = false;
    m_flushTimer->start();
}

void SyncFileWorker::doCloseFile()
{
    m_flushTimer->stop();
    DropFile();
    m_path.clear();
}

void SyncFileWorker::doWriteLine(const QString &line)
{
    if (!m_stream || !m_file || !m_file->isOpen())
        return;
    *m_stream << line << QLatin1String("\r\n");
    ++m_lines;
    if (m_lines % ROTATE_CHECK_LINES == 0)
        CheckRotate();
}

void SyncFileWorker::CheckRotate()
{
    // The size on disk, with what the stream still holds.
    m_stream->flush();
    // A file exactly at the limit stays: with the default, 10485760 bytes stay and 10485761 are
    // moved.
    if (m_file->size() <= m_maxFileSize)
        return;
    // Closed before the rename because some systems refuse to rename an open file; m_path survives
    // for the steps below.
    DropFile();
    const QString backup = BackupName(m_path, QDateTime::currentDateTime());
    QFile current(m_path);
    // QFile::rename does not overwrite, so a second rotation within the same second fails and
    // appending goes on.
    const bool renamed = current.rename(backup);
    const QString renameError = current.errorString();
    QString error;
    if (!OpenForAppend(error)) {
        // The lines written so far are safe on disk (in the file or its backup); later ones
        // are dropped until the console opens the file again.
        m_flushTimer->stop();
        m_path.clear();
        emit fileOpenFailed(error);
        return;
    }
    m_lines = 0;
    if (renamed) {
        m_rotateFailed = false;
    } else if (!m_rotateFailed) {
        m_rotateFailed = true;
        emit writeError(tr("同步输出文件备份失败(%1)，继续追加写入原文件").arg(renameError));
    }
}

void SyncFileWorker::doSetMaxFileSize(qint64 size)
{
    m_maxFileSize = size;
}

void SyncFileWorker::doSetFlushInterval(int ms)
{
    m_flushTimer->setInterval(ms);
}

void SyncFileWorker::doFlush()
{
    if (!m_stream || !m_file)
        return;
    m_stream->flush();
    const bool failed = m_stream->status() == QTextStream::WriteFailed || !m_file->flush();
    if (!failed) {
        m_failures = 0;
        return;
    }
    // The stream's status sticks until it is reset; otherwise every later flush would count as
    // failed.
    m_stream->resetStatus();
    ++m_failures;
    // A lasting failure is reported at the first flush and again at the tenth, which closes the
    // file; one success in between restarts the count.
    if (m_failures == 1)
        emit writeError(tr("同步输出文件写入失败，请检查磁盘空间或文件权限"));
    if (m_failures >= FAILURE_LIMIT) {
        emit writeError(tr("同步输出文件连续写入失败，已自动停止"));
        doCloseFile();
    }
}
