/*
 * Fits byte-array buffers to the probe session's raw-pointer transfers; the size checks come first
 * because a bare pointer tells the session nothing about the buffer's length.
 */
#include "probememory.h"

#include "probesession.h"

bool ProbeReadBytes(CProbeSession &probe, quint32 addr, int size, QByteArray &out)
{
    if (size < 0)
        return false;
    if (out.size() != size)
        out = QByteArray(size, '\0');
    return probe.ReadMem(addr, size, reinterpret_cast<unsigned char *>(out.data()));
}

bool ProbeWriteBytes(CProbeSession &probe, quint32 addr, int size, const QByteArray &data)
{
    if (size < 0 || size > data.size())
        return false;
    return probe.WriteMem(addr, size, reinterpret_cast<const unsigned char *>(data.constData()));
}
