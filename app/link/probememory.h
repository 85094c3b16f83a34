#pragma once

#include <QByteArray>
#include <QtGlobal>

class CProbeSession;

// The probe links' memory transfers with byte-array buffers.

// Makes out size bytes long (zero-filled when its size differs) and reads into it.
bool ProbeReadBytes(CProbeSession &probe, quint32 addr, int size, QByteArray &out);
// Writes the first size bytes of data; false, without a transfer, when data holds fewer.
bool ProbeWriteBytes(CProbeSession &probe, quint32 addr, int size, const QByteArray &data);
