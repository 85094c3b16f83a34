#pragma once

#include "fakeagenthost.h"
#include "fakepacketagent.h"
#include "sockettransport.h"

// A fake agent served on a free loopback port, with a client transport connected to it.
struct LoopbackAgent
{
    LoopbackAgent(quint32 ramBase, int ramSize);

    // Listening, and the transport connected.
    bool IsReady() const { return port != 0 && transport.IsOpen(); }

    FakePacketAgent agent;
    FakeAgentHost host;
    quint16 port = 0;
    SocketPacketTransport transport;
};
