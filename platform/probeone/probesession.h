#pragma once

#include "probebackend.h"

#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

// What the probe layers share: the back end made on open from the layer's back-end switch,
// the connection to the target, and the checks every operation passes. Thread-safe; one
// operation runs at a time. The public operations are those of every probe layer.
class CProbeSession
{
public:
    CProbeSession(const CProbeSession &) = delete;
    CProbeSession &operator=(const CProbeSession &) = delete;

    // Connects to the target at clockHz; the probe must be open.
    bool Connect(unsigned int clockHz, QString &error);
    bool Disconnect();
    // The operations below need a connected target and fail otherwise.
    bool ResetTarget();
    // True only when all size bytes were transferred.
    bool ReadMem(quint32 address, int size, unsigned char *buffer);
    bool WriteMem(quint32 address, int size, const unsigned char *buffer);
    bool WriteU32(quint32 address, quint32 value);
    // The back end's reason for the last failure; empty when it gives none or no probe is open.
    QString LastError() const;

protected:
    using Factory = std::function<std::unique_ptr<IProbeBackend>()>;

    // probeName names the probe in error texts ("J-Link", "ULINK").
    explicit CProbeSession(const QString &probeName);
    ~CProbeSession();

    // Makes a back end with factory (none when it is empty or gives none) and opens it.
    bool Open(const Factory &factory, int first, int second, QString &error);
    bool Close();
    bool IsOpen() const;

    // Runs work on the back end while the target is connected; false without running it
    // otherwise.
    bool WithTarget(const std::function<bool(IProbeBackend &)> &work);
    // Runs work on the back end while the probe is open.
    bool WithProbe(const std::function<bool(IProbeBackend &)> &work) const;

private:
    const QString m_probeName;
    mutable QMutex m_mutex;
    std::unique_ptr<IProbeBackend> m_backend; // set while the probe is open
    bool m_connected = false;
};

// The process-wide back-end choice of one probe layer.
template<typename Factory>
class CBackendSwitch
{
public:
    void Set(Factory factory)
    {
        QMutexLocker lock(&m_mutex);
        m_factory = std::move(factory);
    }
    Factory Get() const
    {
        QMutexLocker lock(&m_mutex);
        return m_factory;
    }

private:
    mutable QMutex m_mutex;
    Factory m_factory;
};
