#pragma once

#include "probeonebackend.h"
#include "rtthost.h"
#include "simboard.h"

#include <memory>

// A probe back end on a simulated board: memory and registers come from the board, and the
// SEGGER RTT host reads up channels and writes down channels through the control block in
// the board's RAM, as a probe does. Serves ProbeOne, and ProbeTwo through the common part.
class CSimProbe : public IProbeOneBackend
{
public:
    explicit CSimProbe(std::shared_ptr<CSimBoard> board, const QString &version = QStringLiteral("SimProbe 1.0"));

    bool Open(int first, int second, QString &error) override;
    bool Connect(unsigned int clockHz, QString &error) override;
    bool Disconnect() override;
    bool Close() override;
    bool IsOpen() const override;
    bool ResetTarget() override;
    bool ReadMem(quint32 address, int size, quint8 *buffer) override;
    bool WriteMem(quint32 address, int size, const quint8 *buffer) override;
    bool WriteU32(quint32 address, quint32 value) override;

    QString Version() const override;
    bool ReadReg(ARM_REG reg, quint32 &value) override;
    bool RTTStart(quint32 controlBlock) override;
    bool RTTStop() override;
    int RTTRead(int channel, int maxCount, char *buffer) override;
    int RTTWrite(int channel, int count, const char *data) override;

private:
    bool Usable() const;

    std::shared_ptr<CSimBoard> m_board;
    QString m_version;
    bool m_open = false;
    bool m_connected = false;
    CRttHost m_rtt;
};
