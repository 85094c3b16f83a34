// The firmware's control blocks on CLinkAdaptor: the recorder block `_VYT_VIEWER` and the
// dynamic-RTT block `g_vytRttScope`.
#include "linkadaptor.h"

#include "dynrttblock.h"
#include "functool.h"
#include "imainwindowhost.h"
#include "linktype.h"

#include <QCoreApplication>
#include <QDebug>

namespace {
// Searched for as plain bytes inside the name field, so the text may start later than the first
// byte; the place of the hit gives the block's start address.
const char kViewerTag[] = "VYT_VIEWER";

// Guards s_viewerImage, the file-wide copy that StoreViewerBlock replaces and LastViewerImage
// hands out. The address and count used for target writes live in the object's own members.
QMutex s_viewerImageMutex;
ViewerBlockImage s_viewerImage;

// Returns 0 without a main window. The callers also read 0 as "symbol not found", so they test for
// it before touching the target.
quint32 VarAddr(const char *name)
{
    IMainWindowHost *window = g_mainWindow;
    return window ? window->GetVarAddr(QLatin1String(name)) : 0;
}

// Polls of a wait after which a configuration the firmware has not taken yet is applied once
// more.
const int kApplyAgainPolls = 20;

QString DynRttErrorText(quint8 code)
{
    static const char *const texts[] = {
        QT_TRANSLATE_NOOP("CLinkAdaptor", "版本号不匹配(ERR_VERSION)"),
        QT_TRANSLATE_NOOP("CLinkAdaptor", "变量数量超限(ERR_ITEM_COUNT)"),
        QT_TRANSLATE_NOOP("CLinkAdaptor", "变量字节数不合法(ERR_ITEM_SIZE)"),
        QT_TRANSLATE_NOOP("CLinkAdaptor", "变量地址为0(ERR_ITEM_ADDR)"),
        QT_TRANSLATE_NOOP("CLinkAdaptor", "单帧payload超限(ERR_PAYLOAD_SIZE)"),
    };
    // Error codes count from 1: code 2 picks texts[1], the item-count text. Code 0 and codes from
    // 6 up take the unknown-code text, which also covers an error byte that could not be read.
    if (code >= 1 && code <= sizeof texts / sizeof texts[0])
        return QCoreApplication::translate("CLinkAdaptor", texts[code - 1]);
    return QCoreApplication::translate("CLinkAdaptor", "未知错误码(%1)").arg(uint(code));
}
} // namespace

ViewerBlockImage CLinkAdaptor::LastViewerImage()
{
    QMutexLocker locker(&s_viewerImageMutex);
    return s_viewerImage;
}

void CLinkAdaptor::StoreViewerBlock(const ViewerBlockImage &image)
{
    m_viewerAddr.store(image.blockAddr);
    m_viewerCount.store(image.count);
    QMutexLocker locker(&s_viewerImageMutex);
    s_viewerImage = image;
}

// Returns 0 when the link is not a J-Link or no RTT control block was found, 1 when RTT is there
// but no usable recorder block, and 2 when the recorder block was stored. Each return before the
// last step leaves the block cleared as at the top, so the write methods refuse to work on a
// half-checked one.
int CLinkAdaptor::FindViewerBlock()
{
    // A recorder block of an earlier firmware must not receive writes meant for this one.
    StoreViewerBlock(ViewerBlockImage());
    if (LinkType() != LINK_JLINK)
        return 0;
    if (!findRttControlBlock())
        return 0;
    // The result is ignored on purpose of the flow: this block is optional, and the search records
    // its own address, or 0, without changing the return value here.
    findDynamicRttBlock();

    const quint32 nameAddr = VarAddr("_VYT_VIEWER.name");
    if (nameAddr == 0)
        return 1;
    QByteArray name;
    if (!CheckedRead(nameAddr, ViewerLayout::NAME_FIELD_SIZE, name))
        return 1;
    const int at = name.indexOf(kViewerTag);
    if (at < 0)
        return 1;
    // The block starts where the tag starts, not where the symbol points. A name at 0x20001000
    // with the tag at index 4 gives block 0x20001004, and the layout offsets count from there.
    const quint32 block = nameAddr + quint32(at);

    QByteArray head;
    if (!LinkRead(block, ViewerLayout::HEADER_READ_SIZE, head))
        return 1;
    const quint32 n = ReadLe32(head, ViewerLayout::COUNT_OFFSET);
    // The count comes from target memory and fixes the block's size and table offsets, so it is
    // bounded before BlockSize(n) turns it into a read length.
    if (n > ViewerLayout::MAX_CHANNELS) {
        qWarning().noquote() << QString::asprintf(
            "VYT_VIEWER at 0x%08X passed over: %u channels", block, n);
        return 1;
    }
    // The first read may already hold a small block. For a larger one the whole block is read
    // again from its start, so Parse gets one continuous image.
    if (ViewerLayout::BlockSize(n) > quint32(head.size())
        && !LinkRead(block, int(ViewerLayout::BlockSize(n)), head))
        return 1;
    ViewerBlockImage image;
    if (!ViewerBlockImage::Parse(block, head, image))
        return 1;
    StoreViewerBlock(image);
    qInfo().noquote() << QString::asprintf("find VYT_VIEWER_CB at 0x%08X", block);
    return 2;
}

bool CLinkAdaptor::CheckedWriteU32(quint32 addr, quint32 value)
{
    return CheckedWrite(addr, 4, Le32Bytes(value));
}

// Runs before the first write, so one bad entry rejects the whole list and the target stays
// untouched. Unset slots pass whatever their channel says. With 4 channels, 0 to 3 fit, while 4
// and -1 do not.
bool CLinkAdaptor::SlotsFit(const QList<RecorderSlot> &entries) const
{
    const quint32 n = ViewerChannelCount();
    for (const RecorderSlot &slot : entries) {
        if (slot.IsSet() && (slot.channel < 0 || quint32(slot.channel) >= n)) {
            qWarning().noquote() << QStringLiteral("VYT_VIEWER: channel %1 outside the block's %2 channels")
                                        .arg(slot.channel)
                                        .arg(n);
            return false;
        }
    }
    return true;
}

// The caller must have checked the block address and the slots. A failed write does not end the
// loop: the remaining entries are still tried and the result turns false. Unset slots are skipped,
// so their entries in the target keep their old values.
bool CLinkAdaptor::WriteChannelSlots(quint32 timeBase, const QList<RecorderSlot> &entries)
{
    const quint32 block = ViewerBlockAddr();
    const quint32 n = ViewerChannelCount();
    bool ok = CheckedWriteU32(block + ViewerLayout::TIME_BASE_OFFSET, timeBase);
    for (const RecorderSlot &slot : entries) {
        if (!slot.IsSet())
            continue;
        const quint32 ch = quint32(slot.channel);
        // Both results are taken before they are combined; joining the calls with && would skip
        // the width write after a failed address write.
        const bool addrOk = CheckedWriteU32(block + ViewerLayout::AddrEntry(ch), slot.addr);
        const bool widthOk = CheckedWriteU32(block + ViewerLayout::WidthEntry(n, ch), slot.width);
        ok = ok && addrOk && widthOk;
    }
    return ok;
}

// Writes the time base and the channel entries and leaves the trigger block as it is;
// WriteRecorderConfig writes that one too.
bool CLinkAdaptor::WriteTriggerConfig(quint32 timeBase, const QList<RecorderSlot> &entries)
{
    if (ViewerBlockAddr() == 0 || !SlotsFit(entries))
        return false;
    return WriteChannelSlots(timeBase, entries);
}

bool CLinkAdaptor::WriteRecorderConfig(quint32 timeBase, const QList<RecorderSlot> &entries,
                                       const RecorderTrigger &trigger)
{
    if (ViewerBlockAddr() == 0 || !SlotsFit(entries))
        return false;
    const bool tablesOk = WriteChannelSlots(timeBase, entries);
    const QByteArray triggerBlock = BuildRecorderTriggerBlock(trigger);
    // The trigger block's place depends on the channel count, as the tables before it grow with
    // it. It is written even when a table write failed, and the result is true when both parts
    // went through.
    const bool triggerOk =
        CheckedWrite(ViewerBlockAddr() + ViewerLayout::TriggerOffset(ViewerChannelCount()),
                     triggerBlock.size(), triggerBlock);
    return tablesOk && triggerOk;
}

bool CLinkAdaptor::findDynamicRttBlock()
{
    // The first member's symbol is tried first, then the whole variable. The test against
    // 0x20000000 also catches 0, the "not found" value.
    quint32 addr = VarAddr("g_vytRttScope.magic");
    if (addr < 0x20000000)
        addr = VarAddr("g_vytRttScope");
    if (addr != 0) {
        QByteArray head;
        // A symbol address alone is not enough, since the chip may run other firmware than the
        // loaded symbols describe. The two letters and the layout version must match before the
        // address is kept.
        if (CheckedRead(addr, DynRttLayout::FIND_READ_SIZE, head)
            && head.size() >= DynRttLayout::FIND_READ_SIZE && head.at(0) == 'V'
            && head.at(1) == 'Y' && quint8(head.at(DynRttLayout::OFF_VERSION)) == DynRttLayout::VERSION) {
            m_dynRttAddr.store(addr);
            qInfo().noquote() << QString::asprintf("find g_vytRttScope at 0x%08X", addr);
            return true;
        }
    }
    // Drops an address found earlier, so later calls do not write to a place that no longer holds
    // the block.
    m_dynRttAddr.store(0);
    return false;
}

// The offset counts from the block start. On failure `value` is left unchanged, so callers set a
// default first.
bool CLinkAdaptor::ReadDynRttByte(int offset, quint8 &value)
{
    QByteArray byte;
    if (!CheckedRead(DynRttBlockAddr() + quint32(offset), 1, byte) || byte.isEmpty())
        return false;
    value = quint8(byte.at(0));
    return true;
}

bool CLinkAdaptor::WriteDynRttByte(int offset, quint8 value)
{
    return CheckedWrite(DynRttBlockAddr() + quint32(offset), 1, QByteArray(1, char(value)));
}

bool CLinkAdaptor::IsDynRttActive()
{
    if (!HasDynRttBlock())
        return false;
    QByteArray head;
    // State and item count come from one read, so they are judged together. A failed or short read
    // counts as not active, and so does a running state with no items.
    return CheckedRead(DynRttBlockAddr(), DynRttLayout::STATE_READ_SIZE, head)
           && head.size() >= DynRttLayout::STATE_READ_SIZE && quint8(head.at(DynRttLayout::OFF_STATE)) == DynRttLayout::STATE_RUNNING
           && head.at(DynRttLayout::OFF_ITEM_COUNT) != 0;
}

bool CLinkAdaptor::ReadDynRttConfig(DynRttConfig &config)
{
    // Searches for the block when no address is known yet, so a caller need not have run
    // FindViewerBlock first.
    if (!HasDynRttBlock() && !findDynamicRttBlock())
        return false;
    QByteArray block;
    if (!CheckedRead(DynRttBlockAddr(), DynRttLayout::BLOCK_SIZE, block))
        return false;
    // `config` is overwritten before it is judged: after a false from IsValid it holds what was
    // parsed, while after a failed read it is unchanged.
    config = ParseDynRttBlock(block);
    return config.IsValid();
}

bool CLinkAdaptor::writeDynamicRttConfig(const DynRttConfig &config)
{
    // Checked before the block is built and before the link is used, so a bad configuration
    // changes nothing in the target.
    if (config.items.size() > DynRttConfig::MAX_ITEMS || !IsKnownDynRttCheckMode(config.crcMode)
        || config.sampleDiv < 0 || config.sampleDiv > DynRttConfig::MAX_SAMPLE_DIV) {
        qWarning().noquote() << tr("动态RTT: 配置无效(item_count=%1, sampleDiv=%2, crcMode=%3)")
                                    .arg(config.items.size())
                                    .arg(config.sampleDiv)
                                    .arg(config.crcMode);
        return false;
    }
    if (!HasDynRttBlock() && !findDynamicRttBlock())
        return false;
    const quint32 addr = DynRttBlockAddr();
    const QByteArray block = BuildDynRttBlock(config, 0);
    const bool written = CheckedWrite(addr, block.size(), block);

    // These values are taken from the built bytes rather than from `config`, so the log shows what
    // was sent. It is written before the result is checked and so appears for a failed write too.
    qInfo().noquote() << tr("动态RTT: 写入配置数据到0x%1, %2字节: item_count=%3, sampleDiv=%4, crcMode=%5")
                             .arg(addr, 8, 16, QLatin1Char('0'))
                             .arg(block.size())
                             .arg(uint(quint8(block.at(DynRttLayout::OFF_ITEM_COUNT))))
                             .arg(uint(quint8(block.at(DynRttLayout::OFF_SAMPLE_DIV))))
                             .arg(uint(quint8(block.at(DynRttLayout::OFF_CHECK_MODE))));
    const int count = qMin(config.items.size(), DynRttConfig::MAX_ITEMS);
    for (int i = 0; i < count; ++i) {
        const DynRttItem *item = config.items.at(i);
        if (!item)
            continue;
        qInfo().noquote() << QStringLiteral("  item[%1]: addr=0x%2, size=%3, type=%4")
                                 .arg(i)
                                 .arg(item->addr, 8, 16, QLatin1Char('0'))
                                 .arg(item->size)
                                 .arg(item->kind);
    }

    if (!written) {
        qWarning().noquote() << tr("动态RTT: 写入配置数据失败");
        return false;
    }
    // The flag is raised after the block write succeeded, so the firmware is not told to take a
    // partly written configuration.
    if (!RaiseApplyFlag()) {
        qWarning().noquote() << tr("动态RTT: 写入apply_flag=1失败");
        return false;
    }
    return true;
}

bool CLinkAdaptor::RaiseApplyFlag()
{
    // The firmware takes the configuration when it sees the flag rise, so it has to see it
    // down first. A debug server that answers only while the core is halted (a GDB server)
    // halts it for each access and lets it run again after it, and two accesses one after the
    // other leave it hardly any time to run: the core runs for a poll period first.
    FuncTool::DoDelay(DynRttLayout::POLL_MS);
    return WriteDynRttByte(DynRttLayout::OFF_APPLY, 1);
}

// Polls the state up to `tries` times, POLL_MS apart; a failed read uses up a poll. `failure` may
// be null. It is cleared first, stays empty when there is no block, and gets a text on an error
// state or a timeout.
bool CLinkAdaptor::waitDynamicRttRunning(int tries, QString *failure)
{
    if (failure)
        failure->clear();
    if (!HasDynRttBlock())
        return false;
    // With 50 tries, a state still as the host wrote it leads to a new flag cycle at i = 19 and i
    // = 39. With 20 tries there is none, because no poll would be left to see its effect.
    for (int i = 0; i < tries; ++i) {
        quint8 state = 0;
        if (ReadDynRttByte(DynRttLayout::OFF_STATE, state)) {
            if (state == DynRttLayout::STATE_RUNNING) {
                qInfo().noquote() << tr("动态RTT: MCU已进入RUNNING状态（等待%1次）").arg(i);
                return true;
            }
            if (state == DynRttLayout::STATE_ERROR) {
                quint8 code = 0;
                if (!ReadDynRttByte(DynRttLayout::OFF_ERROR, code))
                    code = 0;
                const QString text = tr("MCU进入ERROR状态，配置校验失败 — %1").arg(DynRttErrorText(code));
                qWarning().noquote() << tr("动态RTT: ") + text;
                if (failure)
                    *failure = text;
                return false;
            }
            // Still as the host wrote it: the firmware has not seen the flag rise (it did not
            // run while the flag was down); the flag goes down and up once more.
            if (state == DynRttLayout::STATE_HOST && (i + 1) % kApplyAgainPolls == 0 && i + 1 < tries
                && WriteDynRttByte(DynRttLayout::OFF_APPLY, 0))
                RaiseApplyFlag();
        }
        FuncTool::DoDelay(DynRttLayout::POLL_MS);
    }
    const QString text = tr("等待MCU进入RUNNING状态超时（%1ms）").arg(qMax(tries, 0) * DynRttLayout::POLL_MS);
    qWarning().noquote() << tr("动态RTT: ") + text;
    if (failure)
        *failure = text;
    return false;
}

// Puts the state back to the host value first and then sets the flag to 1. If the state write
// fails, the flag is not touched.
bool CLinkAdaptor::StopDynRtt()
{
    if (!HasDynRttBlock())
        return false;
    return WriteDynRttByte(DynRttLayout::OFF_STATE, DynRttLayout::STATE_HOST)
           && WriteDynRttByte(DynRttLayout::OFF_APPLY, 1);
}

// Differs from StopDynRtt in the last write: the flag goes to 0, so the firmware sees no rise and
// is given nothing to apply.
bool CLinkAdaptor::HaltDynRtt()
{
    if (!HasDynRttBlock())
        return false;
    return WriteDynRttByte(DynRttLayout::OFF_STATE, DynRttLayout::STATE_HOST)
           && WriteDynRttByte(DynRttLayout::OFF_APPLY, 0);
}
