/*
 * Owns one back end and lets one caller at a time use it. Open creates it, Connect sets
 * m_connected, and the operations go through WithTarget or WithProbe, which test that state and
 * run the work with m_mutex held. The mutex is not recursive, so work must not call back into the
 * session. Close takes both steps back and destroys the back end.
 */
#include "probesession.h"

IProbeBackend::~IProbeBackend() = default;

QString IProbeBackend::LastError() const
{
    return QString();
}

CProbeSession::CProbeSession(const QString &probeName)
    : m_probeName(probeName)
{
}

CProbeSession::~CProbeSession()
{
    Close();
}

bool CProbeSession::Open(const Factory &factory, int first, int second, QString &error)
{
    QMutexLocker lock(&m_mutex);
    // A probe that is still open is kept, and the two numbers are not used. A back end that no
    // longer reports itself open falls through and is replaced.
    if (m_backend && m_backend->IsOpen())
        return true;
    m_backend.reset();
    m_connected = false;
    std::unique_ptr<IProbeBackend> backend = factory ? factory() : nullptr;
    if (!backend) {
        error = QStringLiteral("no %1 probe driver is available on this machine").arg(m_probeName);
        return false;
    }
    // The new back end stays local until it has opened, so a failure destroys it and leaves
    // m_backend null, which the other methods take as not open.
    if (!backend->Open(first, second, error)) {
        if (error.isEmpty())
            error = QStringLiteral("the %1 probe cannot be opened").arg(m_probeName);
        return false;
    }
    m_backend = std::move(backend);
    return true;
}

bool CProbeSession::Connect(unsigned int clockHz, QString &error)
{
    QMutexLocker lock(&m_mutex);
    if (!m_backend) {
        error = QStringLiteral("the %1 probe is not open").arg(m_probeName);
        return false;
    }
    if (clockHz == 0) {
        error = QStringLiteral("an interface clock of 0 Hz is not valid");
        return false;
    }
    // A failed repeat of Connect clears m_connected as well, so WithTarget refuses work until a
    // later Connect succeeds.
    m_connected = m_backend->Connect(clockHz, error);
    if (!m_connected && error.isEmpty())
        error = QStringLiteral("the target does not answer the %1 probe").arg(m_probeName);
    return m_connected;
}

bool CProbeSession::Disconnect()
{
    QMutexLocker lock(&m_mutex);
    if (!m_backend || !m_connected)
        return false;
    // Cleared before the back end answers: even when its Disconnect fails, target work needs a new
    // Connect.
    m_connected = false;
    return m_backend->Disconnect();
}

bool CProbeSession::Close()
{
    QMutexLocker lock(&m_mutex);
    if (!m_backend)
        return false;
    // The target is let go before the probe closes, and without a connection this step is skipped.
    if (m_connected)
        m_backend->Disconnect();
    m_connected = false;
    const bool closed = m_backend->Close();
    m_backend.reset();
    return closed;
}

bool CProbeSession::IsOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_backend && m_backend->IsOpen();
}

bool CProbeSession::ResetTarget()
{
    return WithTarget([](IProbeBackend &backend) { return backend.ResetTarget(); });
}

bool CProbeSession::ReadMem(quint32 address, int size, unsigned char *buffer)
{
    // A null buffer is accepted for size 0 alone; bad arguments are refused before the back end is
    // reached.
    if (size < 0 || (size > 0 && !buffer))
        return false;
    return WithTarget([&](IProbeBackend &backend) { return backend.ReadMem(address, size, buffer); });
}

bool CProbeSession::WriteMem(quint32 address, int size, const unsigned char *buffer)
{
    if (size < 0 || (size > 0 && !buffer))
        return false;
    return WithTarget([&](IProbeBackend &backend) { return backend.WriteMem(address, size, buffer); });
}

bool CProbeSession::WriteU32(quint32 address, quint32 value)
{
    return WithTarget([&](IProbeBackend &backend) { return backend.WriteU32(address, value); });
}

QString CProbeSession::LastError() const
{
    QString error;
    WithProbe([&](IProbeBackend &backend) {
        error = backend.LastError();
        return true;
    });
    return error;
}

bool CProbeSession::WithTarget(const std::function<bool(IProbeBackend &)> &work)
{
    QMutexLocker lock(&m_mutex);
    if (!m_backend || !m_connected)
        return false;
    // The lock is held until work returns, so a Close from another thread waits and cannot destroy
    // the back end in use.
    return work(*m_backend);
}

bool CProbeSession::WithProbe(const std::function<bool(IProbeBackend &)> &work) const
{
    QMutexLocker lock(&m_mutex);
    // Tests that a back end exists, not its IsOpen, so LastError can still ask one whose probe has
    // stopped responding.
    if (!m_backend)
        return false;
    return work(*m_backend);
}
