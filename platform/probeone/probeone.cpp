/*
 * Puts the J-Link operations on top of the shared probe session. The process-wide switch supplies
 * a factory, OpenJLink hands it to the session, and the version, register and RTT calls run as
 * lambdas under the session's mutex, on the back end cast to its J-Link interface. Register reads
 * and RTT start, read and write need a connected target; the version and RTTStop need just an open
 * probe.
 */
#include "probeone.h"

namespace {
CBackendSwitch<ProbeOne::BackendFactory> g_backend;
} // namespace

void ProbeOne::SetBackendFactory(BackendFactory factory)
{
    g_backend.Set(std::move(factory));
}

ProbeOne::ProbeOne()
    : CProbeSession(QStringLiteral("J-Link"))
{
}

ProbeOne::~ProbeOne() = default;

IProbeOneBackend &ProbeOne::Backend(IProbeBackend &backend)
{
    // The cast is unchecked. It holds because OpenJLink passes Open a factory whose result type is
    // IProbeOneBackend.
    return static_cast<IProbeOneBackend &>(backend);
}

bool ProbeOne::OpenJLink(int first, int second, QString &error)
{
    const BackendFactory factory = g_backend.Get();
    CProbeSession::Factory make;
    // An empty factory must leave make empty too: a lambda around it would look usable to Open and
    // throw std::bad_function_call when called.
    if (factory)
        make = [factory]() -> std::unique_ptr<IProbeBackend> { return factory(); };
    return Open(make, first, second, error);
}

bool ProbeOne::CloseJLink()
{
    return Close();
}

QString ProbeOne::GetDllVersion() const
{
    QString version;
    WithProbe([&](IProbeBackend &backend) {
        version = Backend(backend).Version();
        return true;
    });
    return version;
}

quint32 ProbeOne::ReadReg(ARM_REG reg)
{
    quint32 value = 0;
    if (!WithTarget([&](IProbeBackend &backend) { return Backend(backend).ReadReg(reg, value); }))
        return 0;
    return value;
}

bool ProbeOne::RTTStart(quint32 controlBlock)
{
    return WithTarget([&](IProbeBackend &backend) { return Backend(backend).RTTStart(controlBlock); });
}

int ProbeOne::RTTRead(int channel, int maxCount, char *buffer)
{
    if (maxCount < 0 || (maxCount > 0 && !buffer))
        return -1;
    // Stays -1 when WithTarget refuses to run the lambda, so a missing connection reads as an
    // error and not as 0 bytes.
    int count = -1;
    WithTarget([&](IProbeBackend &backend) {
        count = Backend(backend).RTTRead(channel, maxCount, buffer);
        return true;
    });
    return count;
}

int ProbeOne::RTTWrite(int channel, int count, const char *data)
{
    if (count < 0 || (count > 0 && !data))
        return -1;
    int written = -1;
    WithTarget([&](IProbeBackend &backend) {
        written = Backend(backend).RTTWrite(channel, count, data);
        return true;
    });
    return written;
}

bool ProbeOne::RTTStop()
{
    return WithProbe([](IProbeBackend &backend) { return Backend(backend).RTTStop(); });
}
