#pragma once

// Shared by the benchmarks that run on generated firmwares of growing size (the reader's, the
// model-file load's and the point chooser's): the list of sizes given on the command line, the
// figures of the rounds, the machine's load, and a measured child process.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

// The sizes of "N[,N...]", each above 0; false for any other text.
inline bool ParseSizeList(const QString &text, QList<int> &sizes)
{
    sizes.clear();
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        sizes << part.toInt(&ok);
        if (!ok || sizes.last() <= 0)
            return false;
    }
    return true;
}

// The figures of one quantity over the rounds.
class CGrowthSeries
{
public:
    void Add(double value) { m_values.push_back(value); }
    bool IsEmpty() const { return m_values.empty(); }
    double Max() const { return m_values.empty() ? 0 : *std::max_element(m_values.cbegin(), m_values.cend()); }
    double Median() const
    {
        if (m_values.empty())
            return 0;
        std::vector<double> sorted = m_values;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    // "median/max".
    QString Text(int decimals = 0) const
    {
        return QStringLiteral("%1/%2").arg(Median(), 0, 'f', decimals).arg(Max(), 0, 'f', decimals);
    }

private:
    std::vector<double> m_values;
};

// The load averages of the last 1, 5 and 15 minutes and the number of cores.
inline QString MachineLoadText()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '))
           + QStringLiteral(" on %1 cores").arg(QThread::idealThreadCount());
}

// A child process, its output thrown away: whether it ended with exit code 0, its wall time
// from start to end and its peak memory as the kernel counted it.
struct ChildRun
{
    bool ok = false;
    double wallMs = 0;
    double peakMiB = 0;
};

inline ChildRun RunChild(const QStringList &command)
{
    std::vector<QByteArray> storage;
    for (const QString &arg : command)
        storage.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    ChildRun run;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return run;
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.wallMs = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
    run.peakMiB = usage.ru_maxrss / 1024.0;
    return run;
}
