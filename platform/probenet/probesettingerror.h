#pragma once

#include "probeonebackend.h"

#include <QString>

// The back end made from probe settings that name no usable server: every open fails with the
// reason, so the link's failure tells the user what to mend.
class CProbeSettingError : public IProbeOneBackend
{
public:
    explicit CProbeSettingError(const QString &reason) : m_reason(reason) {}

    bool Open(int, int, QString &error) override
    {
        error = m_reason;
        return false;
    }
    bool Connect(unsigned int, QString &error) override
    {
        error = m_reason;
        return false;
    }
    bool Disconnect() override { return false; }
    bool Close() override { return false; }
    bool IsOpen() const override { return false; }
    bool ResetTarget() override { return false; }
    bool ReadMem(quint32, int, quint8 *) override { return false; }
    bool WriteMem(quint32, int, const quint8 *) override { return false; }
    bool WriteU32(quint32, quint32) override { return false; }
    QString LastError() const override { return m_reason; }
    QString Version() const override { return QString(); }
    bool ReadReg(ARM_REG, quint32 &) override { return false; }
    bool RTTStart(quint32) override { return false; }
    bool RTTStop() override { return false; }
    int RTTRead(int, int, char *) override { return -1; }
    int RTTWrite(int, int, const char *) override { return -1; }

private:
    const QString m_reason;
};
