#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

// OpenOCD's Tcl RPC server as the probe back end meets it, played from a RAM image on
// 127.0.0.1, in a thread of its own (the back end blocks the test's thread while it waits).
//
// It answers the commands the back end sends, wrapped in the back end's catch ("0 <result>" or
// "1 <error>"), with the texts the real program gives (captured from OpenOCD 0.12.0; the test
// of the back end checks them against the program itself): version, info commands,
// adapter speed, target current, read_memory, write_memory (with OpenOCD's limits and error
// messages), reset run, get_reg of a Cortex-M core, and "invalid command name" for the rest.
// A test scripts faults for the next command.
class CScriptedOpenOcd : public QThread
{
    Q_OBJECT

public:
    static constexpr char kVersion[] = "Open On-Chip Debugger 0.12.0";
    static constexpr char kTarget[] = "orvane.cpu";

    enum class Fault {
        None,
        Drop,         // close the connection instead of answering
        NoTerminator, // send the reply without its 0x1a, then nothing more
        Huge,         // send 300 KiB that never end
        Late,         // answer after delayMs
    };

    CScriptedOpenOcd();
    ~CScriptedOpenOcd() override;

    // Starts the thread and listens on a free port; false with a reason.
    bool Start(QString &error);
    quint16 Port() const { return m_port; }

    // The RAM image (zero-filled); reads and writes outside it fail as on a real target.
    void AddRam(quint32 base, int size);
    QByteArray Ram(quint32 address, int size) const;
    void SetRam(quint32 address, const QByteArray &bytes);
    void SetRegister(const QString &name, quint32 value);
    // Memory of a live target in place of the RAM image: read(address, size, out) and
    // write(address, bytes), called in the server's thread, false for memory they cannot
    // reach. Set before Start.
    using MemoryRead = std::function<bool(quint32, int, QByteArray &)>;
    using MemoryWrite = std::function<bool(quint32, const QByteArray &)>;
    void ServeMemory(MemoryRead read, MemoryWrite write);

    void FailNext(Fault fault, int delayMs = 0);
    // The commands received (unwrapped), oldest first.
    QStringList Commands() const;
    void ClearCommands();

    // The reply to one command line (without its terminator), as the server sends it.
    QByteArray Answer(const QByteArray &line);

protected:
    void run() override;

private:
    struct Region
    {
        quint32 base = 0;
        QByteArray bytes;
    };
    // With m_mutex held.
    Region *Find(quint32 address, qint64 size);
    bool Execute(const QString &command, QString &result);

    mutable QMutex m_mutex;
    QList<Region> m_ram;
    MemoryRead m_read;
    MemoryWrite m_write;
    QHash<QString, quint32> m_registers;
    QStringList m_commands;
    Fault m_fault = Fault::None;
    int m_delayMs = 0;
    quint16 m_port = 0;
    QString m_startError;
    QSemaphore m_started;
};
