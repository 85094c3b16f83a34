/*
 * Hands memory reads and writes, together with the current transport, to TransactRead and
 * TransactWrite. Opening does no I/O: it succeeds whenever a transport is set, and open or closed
 * is just a flag.
 */
#include "fakecommulink.h"

FakeCommuLink::FakeCommuLink(IPacketTransport *transport, QObject *parent)
    : CLinkCommu(parent), m_transport(transport)
{
}

bool FakeCommuLink::Open()
{
    m_open = m_transport != nullptr;
    return m_open;
}

bool FakeCommuLink::Close()
{
    m_open = false;
    return true;
}

bool FakeCommuLink::IsOpen() const
{
    return m_open;
}

bool FakeCommuLink::ReadTransact(quint32 addr, int size, QByteArray &out, int timeoutMs)
{
    return TransactRead(m_transport, addr, size, out, timeoutMs);
}

bool FakeCommuLink::WriteTransact(quint32 addr, int size, const QByteArray &data, int timeoutMs)
{
    return TransactWrite(m_transport, addr, size, data, timeoutMs);
}
