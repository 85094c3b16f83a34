#pragma once

#include "rttchanneldesc.h"

#include <QList>

// The buffers a target's recorder block offers, with the block's buffering time base.
struct RecorderBufferInfo
{
    int count = 0;
    quint32 timeBase = 0;
    QList<RttChannelDesc> buffers;
};
