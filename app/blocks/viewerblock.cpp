/*
 * Packs the recorder's trigger block and unpacks the recorder block's channel tables, using the
 * offsets of ViewerLayout.
 */
#include "viewerblock.h"

#include "rttcontrolblock.h"

#include <cstring>

QByteArray BuildRecorderTriggerBlock(const RecorderTrigger &trigger)
{
    const float threshold = float(trigger.threshold);
    quint32 thresholdBits = 0;
    std::memcpy(&thresholdBits, &threshold, sizeof thresholdBits);

    QByteArray block;
    AppendLe32(block, trigger.addr);
    AppendLe32(block, trigger.oper);
    AppendLe32(block, thresholdBits);
    AppendLe32(block, trigger.postNum);
    AppendLe32(block, 1);
    AppendLe32(block, 0);
    AppendLe32(block, 0);
    return block;
}

bool ViewerBlockImage::Parse(quint32 blockAddr, const QByteArray &bytes, ViewerBlockImage &image)
{
    // Cleared first, so a failed parse leaves no channels of an earlier block.
    image = ViewerBlockImage();
    if (bytes.size() < ViewerLayout::TABLE_OFFSET)
        return false;
    const quint32 n = ReadLe32(bytes, ViewerLayout::COUNT_OFFSET);
    // Bounding n first keeps the offset arithmetic small and free of overflow. Example: n = 3 puts
    // the widths at 32 and the table end at 44, so at least 44 bytes are needed.
    if (n > ViewerLayout::MAX_CHANNELS || quint32(bytes.size()) < ViewerLayout::TriggerOffset(n))
        return false;
    image.blockAddr = blockAddr;
    image.count = n;
    image.timeBase = ReadLe32(bytes, ViewerLayout::TIME_BASE_OFFSET);
    for (quint32 ch = 0; ch < n; ++ch) {
        image.addrs << ReadLe32(bytes, int(ViewerLayout::AddrEntry(ch)));
        image.widths << ReadLe32(bytes, int(ViewerLayout::WidthEntry(n, ch)));
    }
    image.bytes = bytes;
    return true;
}
