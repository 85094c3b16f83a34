#pragma once

#include <QObject>

class QSocketNotifier;

// Termination requests from the system (SIGTERM, SIGINT, SIGHUP) as a Qt signal on the GUI
// thread. Install() sets the handlers before the application object exists; a request that
// arrives before a CTermSignals is created waits and is reported once it is. One object at a
// time.
class CTermSignals : public QObject
{
    Q_OBJECT

public:
    // False when the handlers could not be set (the signals then keep their default action).
    static bool Install();
    // A write past the file-size limit (RLIMIT_FSIZE, a quota) fails with an error instead of
    // ending the process, so that a save that runs into it is reported like any other.
    static void IgnoreFileSizeLimit();

    // True while a termination request waits to be reported; asking leaves it waiting. Work
    // that keeps the event loop from running asks this to end early. Any thread.
    static bool Pending();

    explicit CTermSignals(QObject *parent = nullptr);
    ~CTermSignals() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void OnReadable();

    QSocketNotifier *m_notifier = nullptr;
};
