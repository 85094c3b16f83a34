#pragma once

#include <QString>

// One channel of the on-target recorder: the target buffer it fills (channel, 0 to 4 in the
// settings dialog) and the variable whose values go there.
struct RecorderChannel
{
    int channel = 0;
    QString name;
    quint32 addr = 0;
    quint32 width = 0;                         // bytes of one value
    QString color = QStringLiteral("#000000"); // as QColor::name gives it

    // A configured channel is pulled and drawn.
    bool IsConfigured() const { return addr != 0 || width != 0; }
    // Only a channel with both is written into the control block and polled.
    bool IsArmable() const { return addr != 0 && width != 0; }
};
