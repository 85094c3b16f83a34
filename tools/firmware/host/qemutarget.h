#pragma once

#include <QString>
#include <QtGlobal>

class MyQemuProcess;

// The test firmware running in qemu-system-arm (-M mps2-an385) with UART0 on a loopback TCP
// port. Start() returns once the emulator listens on the port; the firmware starts when the
// first client connects to it (the packet agent answers from then on). The destructor kills
// the emulator, so a test that holds the object by value stops it on every path out, failures
// included; the child also dies with the test process.
//
// Use from one thread; all calls block that thread.
class CQemuTarget
{
public:
    CQemuTarget();
    ~CQemuTarget();
    CQemuTarget(const CQemuTarget &) = delete;
    CQemuTarget &operator=(const CQemuTarget &) = delete;

    // Path of qemu-system-arm, empty when it is not installed.
    static QString QemuProgram();
    // The firmware image: the environment variable ORVANE_FIRMWARE_ELF when set, else the one
    // this build made; empty when there is none on disk.
    static QString DefaultFirmwareElf();
    // Why the firmware cannot run here (no emulator, no image), empty when it can: a test
    // skips with this text.
    static QString MissingPrerequisites();

    // Starts the emulator with the image on a free port and waits until it listens.
    bool Start(const QString &elfPath, QString &error, int timeoutMs = 15000);
    // Makes the next Start open QEMU's GDB stub as well, on another free port of 127.0.0.1. The
    // stub listens once the emulator runs (after the first client of UART0 connected); the VM
    // stops while a debugger is attached and halted.
    void EnableGdbStub(bool on) { m_gdbStub = on; }
    // The GDB stub's port; 0 without one.
    quint16 GdbPort() const { return m_gdbPort; }
    // Kills the emulator; nothing happens when it is not running.
    void Stop();
    // The emulator's process id, for a test that freezes it with a signal; 0 when not running.
    qint64 ProcessId() const;
    // The TCP port of UART0 on 127.0.0.1; 0 before a successful Start.
    quint16 Port() const { return m_port; }
    // What the emulator printed so far, for failure messages.
    QString Log() const;

private:
    bool StartOnce(const QString &elfPath, quint16 port, int timeoutMs, QString &error);

    MyQemuProcess *m_process = nullptr;
    quint16 m_port = 0;
    bool m_gdbStub = false;
    quint16 m_gdbPort = 0;
    mutable QByteArray m_log;
};
