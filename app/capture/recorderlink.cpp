/*
 * Carries recorder settings and data between the window's structures and the target, through the
 * current link and LinkManager. Settings go out as slots of channel, address and width; buffer
 * descriptions are put together from the link's last block images, not from a new read here.
 * PullChannel fetches a channel's raw bytes and DecodeChannel turns such bytes into values.
 */
#include "recorderlink.h"

#include "linkadaptor.h"
#include "linkmanager.h"
#include "recorderbufferinfo.h"
#include "recorderparam.h"
#include "vardef.h"
#include "varhandle.h"

#include <algorithm>

bool CRecorderLink::WriteSettings(const RecorderParam &param, QString &error)
{
    if (param.conds.isEmpty()) {
        error = tr("Recorder没有触发条件");
        return false;
    }
    QList<RecorderSlot> entries;
    for (const RecorderChannel &channel : param.channels) {
        // A slot carries its own channel number, so leaving one out does not shift the others:
        // channels 0 and 2 stay 0 and 2.
        if (channel.IsArmable())
            entries << RecorderSlot{channel.channel, channel.addr, channel.width};
    }
    // The block is given one trigger, so only the first condition is written; the check above
    // makes sure there is one.
    const TriggerCondition &cond = param.conds.first();
    RecorderTrigger trigger;
    trigger.addr = cond.addr;
    // Clamped before the cast, as -1 would become 4294967295.
    trigger.oper = quint32(std::max(0, cond.oper));
    trigger.threshold = cond.thres;
    trigger.postNum = quint32(std::max(0, param.postNum));
    if (!LinkManager::instance()->WriteRecorderConfig(quint32(param.timeBase), entries, trigger)) {
        error = tr("写入Recorder控制块失败");
        return false;
    }
    return true;
}

bool CRecorderLink::ReadBuffers(RecorderBufferInfo &info)
{
    // Emptied first, so a failed read leaves no buffers of an earlier one.
    info = RecorderBufferInfo();
    const ViewerBlockImage viewer = CLinkAdaptor::LastViewerImage();
    if (viewer.blockAddr == 0)
        return false;
    const RttControlImage rtt = CLinkAdaptor::LastRttImage();
    CLinkAdaptor *link = LinkManager::instance()->Current();
    VarHandle *engine = VarHandle::instance();
    info.count = int(viewer.count);
    info.timeBase = viewer.timeBase;
    for (int i = 0; i < info.count; ++i) {
        RttChannelDesc desc;
        desc.channel = i;
        desc.name = link ? link->UpChannelName(i) : QString();
        desc.addr = viewer.addrs.value(i);
        desc.width = viewer.widths.value(i);
        desc.varName = desc.addr != 0 ? engine->GetVarNameByAddr(desc.addr) : QString();
        desc.size = i < rtt.up.size() ? rtt.up.at(i).sizeOfBuffer : 0;
        info.buffers << desc;
    }
    return !info.buffers.isEmpty();
}

bool CRecorderLink::WriteBuffers(const RecorderBufferInfo &info)
{
    QList<RecorderSlot> entries;
    for (const RttChannelDesc &desc : info.buffers)
        entries << RecorderSlot{desc.channel, desc.addr, desc.width};
    return LinkManager::instance()->WriteTriggerConfig(info.timeBase, entries);
}

QList<double> CRecorderLink::DecodeChannel(const RecorderChannel &channel, const QByteArray &bytes)
{
    const quint32 width = channel.width;
    if (width != 1 && width != 2 && width != 4 && width != 8)
        return {};
    // Values of 1, 2 and 4 bytes each take a 4-byte step and only 8-byte ones take 8: 12 bytes at
    // width 2 are three values.
    const int stride = width == 8 ? 8 : 4;
    const VarDef *var = VarHandle::instance()->FindVar(channel.name);
    // The variable's own type is used only while its length still matches the channel's width;
    // otherwise the bytes are decoded as int of that width.
    if (var && var->length == width)
        return var->DecodeSamples(bytes, stride);
    VarDef sample(channel.name, QString(), channel.addr, width, true);
    sample.SetOriginType(QStringLiteral("int"));
    return sample.DecodeSamples(bytes, stride);
}

bool CRecorderLink::PullChannel(int channel, QByteArray &bytes)
{
    bytes.clear();
    const RttControlImage rtt = CLinkAdaptor::LastRttImage();
    CLinkAdaptor *link = LinkManager::instance()->Current();
    if (channel < 0 || channel >= rtt.up.size() || !link || !link->IsRttChannelAddress(quint32(channel)))
        return false;
    const int size = int(std::max<quint32>(1, rtt.up.at(channel).sizeOfBuffer));
    // The channel number stands in the address argument, which is why IsRttChannelAddress has to
    // accept it first.
    return LinkManager::instance()->ReadMem(quint32(channel), size, bytes);
}
