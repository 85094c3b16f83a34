#pragma once

#include "linkadaptor.h"
#include "probeone.h"

#include <QByteArray>
#include <QString>

// The J-Link link: target memory, core registers and SEGGER RTT through the J-Link probe
// layer. RTT uses the probe's own RTT host instead of ring-buffer accesses.
class CLinkJ : public CLinkAdaptor
{
    Q_OBJECT

public:
    // Largest RTT read per call, into one buffer the adaptor reuses.
    static constexpr int RTT_BUFFER_SIZE = 102400;

    explicit CLinkJ(QObject *parent = nullptr);
    ~CLinkJ() override;

    // Closes an earlier connection first, then opens the probe and connects at jClock.
    bool Open() override;
    // True only when stopping RTT, disconnecting and closing all succeed; the link counts as
    // closed in any case.
    bool Close() override;
    bool ResetTarget() override;
    QString ResetError() const override;
    bool IsOpen() const override;
    QString Description() const override;
    // False until a control block was found.
    bool RTTStart() override;
    bool RTTStop() override;
    // The probe's RTT read into the reused buffer: the caller holds the link mutex (or the
    // engine's timers are stopped), so no two reads share it.
    bool RTTRead(int channel, QByteArray &out) override;
    bool RTTWrite(int channel, const QByteArray &data) override;
    // 0 for a register the probe does not know or cannot read.
    quint32 ReadReg(int reg) override;
    bool ReadMem(quint32 addr, int size, unsigned char *dest, int timeoutMs) override;
    bool ReadMem(quint32 addr, int size, QByteArray &out, int timeoutMs) override;
    bool WriteMem(quint32 addr, int size, const QByteArray &data) override;
    bool WriteMem(quint32 addr, int size, const unsigned char *src) override;
    bool WriteU32(quint32 addr, quint32 value) override;

private:
    ProbeOne m_probe;
    QByteArray m_rttBuffer;
};
