/*
 * Starts listening first and connects the client transport only when a port was bound.
 */
#include "loopbackagent.h"

LoopbackAgent::LoopbackAgent(quint32 ramBase, int ramSize)
    : agent(ramBase, ramSize), host(&agent)
{
    port = host.Listen();
    if (port != 0)
        transport.Connect(QStringLiteral("127.0.0.1"), port);
}
