#pragma once

#include "armreg.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

// A simulated target board for the probe back ends: RAM regions, core registers, and the
// probe-side faults a test scripts (an open or a connect that fails, a probe pulled out).
// Thread-safe: a firmware simulation may change the RAM while a probe reads it; every call is
// atomic on its own.
class CSimBoard
{
public:
    CSimBoard();

    // A zero-filled RAM region; regions must not overlap.
    void AddRegion(quint32 base, int size);
    // True when all size bytes lie in one region.
    bool Read(quint32 address, int size, quint8 *buffer) const;
    bool Write(quint32 address, int size, const quint8 *data);
    QByteArray Read(quint32 address, int size) const;
    bool Write(quint32 address, const QByteArray &data);
    quint32 ReadU32(quint32 address, bool *ok = nullptr) const;
    bool WriteU32(quint32 address, quint32 value);

    quint32 Register(ARM_REG reg) const;
    void SetRegister(ARM_REG reg, quint32 value);

    // Faults. An empty text lets the step succeed.
    void SetOpenError(const QString &error);
    QString OpenError() const;
    void SetConnectError(const QString &error);
    QString ConnectError() const;
    // A pulled probe fails every operation until it is plugged back.
    void SetUnplugged(bool unplugged);
    bool Unplugged() const;

    // What the probe did to the board.
    void NoteConnect(unsigned int clockHz);
    unsigned int LastClock() const;
    // A reset restores the registers given with SetRegister and counts.
    void Reset();
    int Resets() const;

private:
    struct Region
    {
        quint32 base = 0;
        QByteArray bytes;
    };
    // The region holding address..address+size-1, or null. With m_mutex held.
    const Region *Find(quint32 address, int size) const;

    mutable QMutex m_mutex;
    QList<Region> m_regions;
    quint32 m_registers[ARM_REG_COUNT] = {};
    quint32 m_resetRegisters[ARM_REG_COUNT] = {};
    QString m_openError;
    QString m_connectError;
    bool m_unplugged = false;
    unsigned int m_lastClock = 0;
    int m_resets = 0;
};
