#pragma once

// A named pipe for the tests of code that must refuse one: nobody is at its other end, so an
// open() of it blocks for ever. After the grace time a thread of the guard opens both ends
// once, which lets an open() that blocked return, so that a test of code that still blocks
// fails on its time limit instead of hanging. The reading end stays open until the guard
// ends (a writer let through must not die of SIGPIPE).
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class FifoGuard
{
public:
    FifoGuard(const QString &path, int graceMs) : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (!m_made)
            return;
        m_thread = std::thread([this, graceMs] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
            while (!m_stop && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (m_stop)
                return;
            m_reader = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            const int writer = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        });
    }
    ~FifoGuard()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_reader >= 0)
            ::close(m_reader);
        if (m_made)
            ::unlink(m_path.constData());
    }
    FifoGuard(const FifoGuard &) = delete;
    FifoGuard &operator=(const FifoGuard &) = delete;

    bool made() const { return m_made; }
    QString path() const { return QFile::decodeName(m_path); }

private:
    const QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    int m_reader = -1;
    std::thread m_thread;
};
