#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

class CSimFirmware;
class QIODevice;
class QTcpServer;
struct AgentRequest;

// Serves the simulated firmware's packet agent over real I/O and runs the firmware's clock:
// as a TCP server, as a TCP client towards a program that listens (reconnecting whenever the
// connection is down), or on a serial device. Lives on one thread; the firmware is touched
// only from it.
class CAgentServer : public QObject
{
    Q_OBJECT

public:
    // Pause between two attempts to reach a listening program.
    static constexpr int RECONNECT_MS = 200;

    explicit CAgentServer(CSimFirmware *firmware, QObject *parent = nullptr);
    ~CAgentServer() override;

    // Port 0 takes any free port. False with the reason in error.
    bool Listen(const QHostAddress &address, quint16 port, QString &error);
    quint16 ServerPort() const;
    // Connects now and again after every failure or drop.
    void ConnectTo(const QString &host, quint16 port);
    bool OpenSerial(const QString &device, int baud, QString &error);

    // Answers this many requests, then drops the link instead of answering the next one, as a
    // device that resets mid-exchange (once; a negative count never).
    void SetHangupAfter(int requests) { m_hangupAfter = requests; }
    // Advances the firmware by the time that really passed, every tickMs.
    void StartClock(int tickMs);

signals:
    // One line about a connection or a fault, for the operator.
    void sigLog(const QString &line);

private:
    void Serve(QIODevice *device, const QString &peer);
    void OnReadyRead(QIODevice *device);
    void Forget(QIODevice *device);
    void TryConnect();
    void Tick();
    QByteArray Answer(const AgentRequest &request);

    CSimFirmware *m_firmware;
    QTcpServer *m_server = nullptr;
    QHash<QIODevice *, QByteArray> m_streams; // received bytes not yet a whole frame
    QString m_dialHost;
    quint16 m_dialPort = 0;
    QIODevice *m_dialed = nullptr;
    QTimer m_reconnect;
    QTimer m_clock;
    QElapsedTimer m_elapsed;
    qint64 m_accounted = 0;
    int m_hangupAfter = -1;
    int m_answered = 0;
};
