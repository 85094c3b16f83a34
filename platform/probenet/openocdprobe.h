#pragma once

#include "openocdclient.h"
#include "probeerrorlog.h"
#include "probeonebackend.h"
#include "rtthost.h"

#include <QString>

// A probe back end that drives a J-Link, a ULINK or any other adapter through a running
// OpenOCD (0.12 or later) over its Tcl RPC port.
//
// Memory moves with read_memory and write_memory while the core runs, in the widest access
// the address and size allow (32, 16 or 8 bits); reset is "reset run"; a core register is read
// with get_reg, halting a running core for it and resuming it afterwards. SEGGER RTT is the
// host side in CRttHost over these memory accesses: OpenOCD's own rtt commands deliver the
// channel data only on TCP ports of their own, one per channel, and would drain the up
// buffers on their own time.
//
// Every exchange has a time-out; OpenOCD's error messages and connection failures are kept as
// LastError and logged once per run of failures. Not thread-safe: the probe layer calls one
// operation at a time.
class COpenOcdProbe : public IProbeOneBackend
{
public:
    // Longest wait for a memory or register exchange, and for a reset or halt.
    static constexpr int kExchangeTimeoutMs = 2000;
    static constexpr int kSlowTimeoutMs = 10000;
    // Bytes per read_memory or write_memory exchange.
    static constexpr int kMaxChunk = 4096;

    COpenOcdProbe(const QString &host, int port);

    bool Open(int first, int second, QString &error) override;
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

    // The command text for one chunk of memory: the access width in bits for this address
    // and size, and the read_memory or write_memory command.
    static int AccessWidth(quint32 address, int size);
    static QString ReadCommand(quint32 address, int size);
    static QString WriteCommand(quint32 address, int size, const quint8 *data);
    // Puts the values of a read_memory result into buffer; false with a reason when the list
    // does not hold size bytes of that width.
    static bool ParseValues(const QString &result, int width, int size, quint8 *buffer, QString &error);

private:
    bool Call(const QString &command, int timeoutMs, QString &result);

    const QString m_host;
    const int m_port;
    COpenOcdClient m_client;
    QString m_version;
    CProbeErrorLog m_errors;
    CRttHost m_rtt;
};
