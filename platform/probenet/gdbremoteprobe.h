#pragma once

#include "gdbregistermap.h"
#include "gdbremoteclient.h"
#include "probeerrorlog.h"
#include "probeonebackend.h"
#include "rtthost.h"

#include <QString>

#include <functional>

// A probe back end that drives the target through a GDB server (the probe maker's own,
// pyOCD, OpenOCD's GDB port, QEMU's stub) with the GDB remote serial protocol over TCP.
//
// In all-stop mode a server answers no memory request while the core runs, so every access
// halts the core (interrupt 0x03, stop reply), makes its requests and resumes it ("c"): the
// core stands still for about one round trip more than the access itself takes. An RTT read or
// write keeps the core halted over its descriptor, data and offset transfers, paying the halt
// once. After Connect the core runs; the back end resumes it after each access.
//
// Memory: "m" and "X" (or "M" for servers without "X"), in packets as large as the server
// takes; registers: "p", or "g" for servers without "p", numbered from the server's target
// description; reset: SYSRESETREQ in the core's AIRCR, since the protocol has no reset of its
// own, counted as done only when the core is seen to restart (it stops at a breakpoint on the
// reset handler of its boot vector table within kResetSeenMs); a reset the target acknowledged
// without restarting (some emulators ignore the request) fails with a text that says so. "E NN" replies, time-outs and dropped connections are failures with a clear text
// (LastError, logged once per run of failures). Not thread-safe: one operation at a time.
class CGdbRemoteProbe : public IProbeOneBackend
{
public:
    static constexpr int kExchangeTimeoutMs = 2000;
    // Largest memory transfer per packet, whatever the server takes.
    static constexpr int kMaxChunk = 4096;
    // How long a requested reset has to bring the core to its reset handler.
    static constexpr int kResetSeenMs = 1000;

    CGdbRemoteProbe(const QString &host, int port);

    bool Open(int first, int second, QString &error) override;
    // The server sets the interface clock itself; the clock is not passed on.
    bool Connect(unsigned int clockHz, QString &error) override;
    bool Disconnect() override;
    bool Close() override;
    bool IsOpen() const override;
    bool ResetTarget() override;
    bool ReadMem(quint32 address, int size, quint8 *buffer) override;
    bool WriteMem(quint32 address, int size, const quint8 *buffer) override;
    bool WriteU32(quint32 address, quint32 value) override;
    QString LastError() const override { return m_errors.Last(); }

    QString Version() const override;
    bool ReadReg(ARM_REG reg, quint32 &value) override;
    bool RTTStart(quint32 controlBlock) override;
    bool RTTStop() override;
    int RTTRead(int channel, int maxCount, char *buffer) override;
    int RTTWrite(int channel, int count, const char *data) override;

    // Times the core was halted for an access since Open.
    quint64 Halts() const { return m_halts; }

private:
    class Hold;

    bool Exchange(const QByteArray &request, QByteArray &reply, const QString &what);
    bool Halt(QString &error);
    void Resume();
    // Runs transfer(offset, count) over size bytes in chunks, the core halted throughout.
    bool Chunked(int size, int chunk, const std::function<bool(int, int)> &transfer);
    bool ReadChunk(quint32 address, int size, quint8 *buffer);
    bool WriteChunk(quint32 address, int size, const quint8 *buffer);
    bool LoadRegisters(QString &error);

    const QString m_host;
    const int m_port;
    CGdbRemoteClient m_client;
    CGdbRegisterMap m_registers;
    CRttHost m_rtt;
    int m_packetSize = 0x400;
    bool m_xmlDescription = false;
    int m_binaryWrites = -1; // "X": -1 not yet tried, 0 refused, 1 taken
    bool m_halted = true;    // the server reports the core halted
    bool m_running = false;  // the core is to run between accesses (set by Connect)
    int m_holds = 0;
    quint64 m_halts = 0;
    CProbeErrorLog m_errors;
};
