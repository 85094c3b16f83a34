#pragma once

#include "linkcommu.h"

class IPacketTransport;

// A packet adaptor for tests and the benchmark: the memory operations of CLinkCommu over any
// packet transport (the in-process fake agent transport or a loopback socket).
class FakeCommuLink : public CLinkCommu
{
public:
    explicit FakeCommuLink(IPacketTransport *transport = nullptr, QObject *parent = nullptr);

    void SetTransport(IPacketTransport *transport) { m_transport = transport; }

    bool Open() override;
    bool Close() override;
    bool IsOpen() const override;

    bool ReadTransact(quint32 addr, int size, QByteArray &out, int timeoutMs) override;
    bool WriteTransact(quint32 addr, int size, const QByteArray &data, int timeoutMs) override;

private:
    IPacketTransport *m_transport;
    bool m_open = false;
};
