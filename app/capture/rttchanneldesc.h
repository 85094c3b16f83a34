#pragma once

#include <QString>

// One buffer the target's recorder block offers: RTT up buffer `channel`, its name and size
// as the RTT control block reports them, and the variable the recorder block copies there.
struct RttChannelDesc
{
    int channel = 0;
    QString name;
    QString varName; // "" when no variable lies at addr
    quint32 addr = 0;
    quint32 width = 0;
    quint32 size = 0; // bytes
};
