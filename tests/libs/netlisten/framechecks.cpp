/*
 * Tests bytes for a complete frame and logs what the recording checks receive. Both checks go
 * through Record into globals behind one mutex, so threads can check and query concurrently.
 * Entries accumulate until Clear.
 */
#include "framechecks.h"

#include <QList>
#include <QMutex>
#include <QThread>

namespace {
QMutex g_mutex;
QStringList g_threads;
QList<QByteArray> g_seen;
int g_largest = 0;

void Record(const QByteArray &bytes)
{
    QMutexLocker lock(&g_mutex);
    g_threads.append(QThread::currentThread()->objectName());
    g_seen.append(bytes);
    g_largest = qMax(g_largest, bytes.size());
}
} // namespace

bool LengthFrameComplete(const QByteArray &bytes)
{
    // The cast keeps counts above 127 positive: 200 needs 201 bytes. A lone zero byte is a
    // complete, empty frame.
    return !bytes.isEmpty() && bytes.size() >= 1 + quint8(bytes.at(0));
}

QByteArray LengthFrame(const QByteArray &payload)
{
    return char(payload.size()) + payload;
}

bool RecordingCheck(const QByteArray &bytes)
{
    Record(bytes);
    return LengthFrameComplete(bytes);
}

bool LineCheck(const QByteArray &bytes)
{
    Record(bytes);
    return bytes.endsWith('\n');
}

void CheckLog::Clear()
{
    QMutexLocker lock(&g_mutex);
    g_threads.clear();
    g_seen.clear();
    g_largest = 0;
}

bool CheckLog::Saw(const QByteArray &bytes)
{
    QMutexLocker lock(&g_mutex);
    return g_seen.contains(bytes);
}

QStringList CheckLog::Threads()
{
    QMutexLocker lock(&g_mutex);
    return g_threads;
}

int CheckLog::Largest()
{
    QMutexLocker lock(&g_mutex);
    return g_largest;
}
