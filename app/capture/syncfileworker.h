#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class QFile;
class QTextStream;
class QTimer;

// The file side of the console's sync writer; lives in the writer's thread and is reached
// only through queued calls (SyncFileWriter). It appends each line with "\r\n" in the system
// locale's encoding, flushes on a timer, and every ROTATE_CHECK_LINES lines moves a file that
// grew past the size limit aside to "<path>.yyyyMMdd_hhmmss.bak" and starts a new one.
//
// No line already written is ever lost: the file is only opened for appending, and a backup
// that cannot be made (the rename fails) leaves the file in place, to be appended to and
// tried again at the next check; the failure is reported once per run of failed renames.
class SyncFileWorker : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DEFAULT_MAX_FILE_SIZE = 10485760;
    static constexpr int DEFAULT_FLUSH_INTERVAL_MS = 500;
    static constexpr int FAILURE_LIMIT = 10;
    static constexpr int ROTATE_CHECK_LINES = 100;

    explicit SyncFileWorker(QObject *parent = nullptr);
    ~SyncFileWorker() override;

    // The name a rotation at that local time gives the file at path.
    static QString BackupName(const QString &path, const QDateTime &time);

public slots:
    void doOpenFile(const QString &path);
    void doCloseFile();
    void doWriteLine(const QString &line);
    void doSetMaxFileSize(qint64 size);
    void doSetFlushInterval(int ms);
    void doFlush();

signals:
    void writeError(const QString &message);
    void fileOpenFailed(const QString &error);

private:
    // Opens m_path for appending with a new stream; false with the system's reason (and no
    // file) when it cannot.
    bool OpenForAppend(QString &error);
    // Flushes and drops the stream and the file; the path stays.
    void DropFile();
    void CheckRotate();

    QFile *m_file = nullptr;
    QTextStream *m_stream = nullptr;
    QTimer *m_flushTimer = nullptr;
    int m_failures = 0;
    int m_lines = 0;
    bool m_rotateFailed = false;
    qint64 m_maxFileSize = DEFAULT_MAX_FILE_SIZE;
    QString m_path;
};
