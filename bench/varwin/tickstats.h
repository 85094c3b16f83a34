#pragma once

// Shared by the watch-view benchmarks: figures per UI tick, and a view whose viewport painting
// is timed.
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QList>
#include <QModelIndex>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QString>
#include <QThread>

#include <algorithm>

#include <time.h>

// CPU time of the calling thread: what the GUI thread itself spent, however busy the machine.
inline qint64 ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '))
           + QStringLiteral(" on %1 cores").arg(QThread::idealThreadCount());
}

struct TickStats
{
    QList<double> values;
    void Add(double v) { values << v; }
    void Append(const TickStats &other) { values << other.values; }
    double At(double fraction) const
    {
        if (values.isEmpty())
            return 0;
        QList<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const int index = qBound(0, int(fraction * (sorted.size() - 1) + 0.5), sorted.size() - 1);
        return sorted.at(index);
    }
    double Median() const { return At(0.5); }
    QString Text(int precision) const
    {
        return QStringLiteral("min %1  median %2  p99 %3  max %4")
            .arg(At(0), 0, 'f', precision)
            .arg(At(0.5), 0, 'f', precision)
            .arg(At(0.99), 0, 'f', precision)
            .arg(At(1), 0, 'f', precision);
    }
};

// A view's own delegate that counts the cells it paints.
template <class Delegate, class View>
class CountingDelegate : public Delegate
{
public:
    CountingDelegate(View *view, int *count) : Delegate(view), m_count(count) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        ++*m_count;
        Delegate::paint(painter, option, index);
    }

private:
    int *m_count;
};

// The view with the time its viewport spends painting added up in paintNs (wall) and
// paintCpuNs (GUI-thread CPU).
template <class View>
class TimedView : public View
{
public:
    qint64 paintNs = 0;
    qint64 paintCpuNs = 0;

protected:
    bool viewportEvent(QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return View::viewportEvent(event);
        QElapsedTimer timer;
        timer.start();
        const qint64 cpu = ThreadCpuNs();
        const bool handled = View::viewportEvent(event);
        paintNs += timer.nsecsElapsed();
        paintCpuNs += ThreadCpuNs() - cpu;
        return handled;
    }
};
