#pragma once

#include "linkadaptor.h"
#include "probetwo.h"

#include <QByteArray>
#include <QString>

// The ULINK link: target memory through the ULINK probe layer; SEGGER RTT through ring-buffer
// accesses in target memory.
class CLinkU : public CLinkAdaptor
{
    Q_OBJECT

public:
    explicit CLinkU(QObject *parent = nullptr);
    ~CLinkU() override;

    // Opens the probe and connects at uClock. An open probe is not closed first.
    bool Open() override;
    bool Close() override;
    bool ResetTarget() override;
    QString ResetError() const override;
    bool IsOpen() const override;
    QString Description() const override;
    bool ReadMem(quint32 addr, int size, unsigned char *dest, int timeoutMs) override;
    bool ReadMem(quint32 addr, int size, QByteArray &out, int timeoutMs) override;
    bool WriteMem(quint32 addr, int size, const QByteArray &data) override;
    bool WriteMem(quint32 addr, int size, const unsigned char *src) override;
    bool WriteU32(quint32 addr, quint32 value) override;

private:
    ProbeTwo m_probe;
};
