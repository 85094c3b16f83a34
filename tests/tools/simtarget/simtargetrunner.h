#pragma once

#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

// The simulated target (orvane_simtarget) started as a real process for a test. Start returns
// once it serves (listening, dialling, or on its serial device) and has printed its variables.
// The destructor kills it. Use from one thread.
class CSimTargetRunner
{
public:
    CSimTargetRunner();
    ~CSimTargetRunner();
    CSimTargetRunner(const CSimTargetRunner &) = delete;
    CSimTargetRunner &operator=(const CSimTargetRunner &) = delete;

    static QString Program();

    // False with the reason (and what the program printed) in error.
    bool Start(const QStringList &arguments, QString &error, int timeoutMs = 10000);
    void Stop();
    bool IsRunning() const;

    // The port a "--listen" target listens on; 0 otherwise.
    quint16 Port() const { return m_port; }
    // The variables as the target printed them: name to address.
    quint32 Address(const QString &name) const { return m_addresses.value(name); }
    const QHash<QString, quint32> &Addresses() const { return m_addresses; }
    // Everything the target printed so far.
    QString Output();

private:
    void Collect();

    QProcess m_process;
    QByteArray m_output;
    quint16 m_port = 0;
    QHash<QString, quint32> m_addresses;
};

// A pair of connected pseudo-terminals made by socat, as a serial cable between two programs.
// The destructor ends socat.
class CPtyPair
{
public:
    CPtyPair();
    ~CPtyPair();
    CPtyPair(const CPtyPair &) = delete;
    CPtyPair &operator=(const CPtyPair &) = delete;

    // Why there can be no pair here (no socat), empty when there can.
    static QString MissingPrerequisites();

    bool Start(QString &error);
    // Pulls the cable: both ends go away.
    void Kill();

    QString FirstEnd() const { return m_first; }
    QString SecondEnd() const { return m_second; }

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    QString m_first;
    QString m_second;
};
