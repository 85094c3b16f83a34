/*
 * Plays the target side of an RTT scope session purely through the simulated board's memory, so a
 * host sees what it would read from real RAM. The constructor lays out the control block, channel
 * names, configuration block and variables. After that, Advance drives everything: for each tick
 * it refreshes the variables, polls the configuration block and builds a frame or static record
 * from the fresh values. The batch reaches the ring through PutPrefix in one go at the end. Stream
 * state such as the divider, sequence number and item list is touched only under Advance's lock.
 */
#include "simscopefirmware.h"

#include "dynrttblock.h"
#include "rttlayout.h"
#include "simboard.h"
#include "simrttfirmware.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSinePeriod = 1000;

// Offsets from VARS_ADDR, each a multiple of its variable's own alignment; hence the gap before
// V_WAVE. Symbols() and UpdateVariables both build on them, so a moved variable must not overlap
// its neighbours.
enum Var {
    V_COUNTER = 0x00, // uint32_t
    V_SINE = 0x04,    // float
    V_SPEED = 0x08,   // int16_t
    V_FLAG = 0x0A,    // uint8_t
    V_WAVE = 0x10,    // double
    V_BIG = 0x18,     // int64_t
    V_U16 = 0x20,     // uint16_t
    V_POS = 0x24,     // int32_t
    V_TEMP = 0x28,    // float
    V_VOLT = 0x2C,    // float
    V_MASK = 0x30,    // uint32_t
    V_STRUCT = 0x40,  // struct pair { int32_t a; int32_t b; }
    V_ARR3 = 0x48,    // uint8_t[3]
};

template<typename T>
QByteArray Le(T value)
{
    QByteArray bytes(int(sizeof(T)), '\0');
    qToLittleEndian<T>(value, bytes.data());
    return bytes;
}

// Going through the integer bit pattern lets Le fix the byte order: 1.0f is 0x3F800000 and is
// stored as 00 00 80 3F.
QByteArray FloatBytes(float value)
{
    quint32 bits = 0;
    memcpy(&bits, &value, sizeof(bits));
    return Le<quint32>(bits);
}

QByteArray DoubleBytes(double value)
{
    quint64 bits = 0;
    memcpy(&bits, &value, sizeof(bits));
    return Le<quint64>(bits);
}

} // namespace

// The region has to exist before anything is written into it. Terminal comes first in the list, so
// channel1 is up buffer 1, the one PutPrefix writes to.
CSimScopeFirmware::CSimScopeFirmware(std::shared_ptr<CSimBoard> board, const UpBuffer &channel1,
                                     const QList<UpBuffer> &more)
    : m_board(std::move(board))
{
    m_board->AddRegion(RAM_BASE, RAM_SIZE);
    QList<UpBuffer> up = {{QStringLiteral("Terminal"), TERMINAL_SIZE}, channel1};
    up << more;
    QList<int> sizes;
    for (const UpBuffer &buffer : qAsConst(up))
        sizes << buffer.size;
    m_rtt = std::make_unique<CSimRttFirmware>(m_board, RTT_ADDR, sizes, QList<int>{64});
    m_upCount = up.size();
    quint32 names = NAMES_ADDR;
    for (int i = 0; i < up.size(); ++i) {
        const quint32 descriptor = RttLayout::DescriptorAddress(RTT_ADDR, up.size(), true, i);
        if (up.at(i).name.isEmpty())
            continue;
        // Names are packed end to end with their terminating zero: "Terminal" takes 9 bytes, so
        // the next name starts at NAMES_ADDR + 9. Together they must stay within the 0x1000 bytes
        // below BLOCK_ADDR.
        const QByteArray name = up.at(i).name.toLatin1() + '\0';
        m_board->Write(names, name);
        m_board->WriteU32(descriptor + RttLayout::kName, names);
        names += quint32(name.size());
    }
    // Only the part between the first and second underscore counts: "JScope_i4f4" gives "i4f4".
    // Without the prefix the layout stays empty and Advance sends no static records.
    if (channel1.name.startsWith(QLatin1String("JScope_"), Qt::CaseInsensitive))
        m_staticLayout = channel1.name.section(QLatin1Char('_'), 1, 1);

    QByteArray block(DynRttLayout::BLOCK_SIZE, '\0');
    block[0] = 'V';
    block[1] = 'Y';
    block[DynRttLayout::OFF_VERSION] = char(DynRttLayout::VERSION);
    block[DynRttLayout::OFF_SAMPLE_DIV] = 1;
    m_board->Write(BLOCK_ADDR, block);
    // Gives the variables their tick 0 values, so a probe can read them before the first Advance.
    UpdateVariables(0);
}

// Defined here because the header only forward-declares CSimRttFirmware, and unique_ptr needs the
// complete type to delete it.
CSimScopeFirmware::~CSimScopeFirmware() = default;

QList<CSimScopeFirmware::Symbol> CSimScopeFirmware::Symbols()
{
    const int rttSize = RttLayout::kIdSize + 8;
    return {
        {QStringLiteral("_SEGGER_RTT"), RTT_ADDR, rttSize, QStringLiteral("SEGGER_RTT_CB")},
        {QStringLiteral("_SEGGER_RTT.acID"), RTT_ADDR, RttLayout::kIdSize, QStringLiteral("char[16]")},
        {QStringLiteral("g_vytRttScope"), BLOCK_ADDR, DynRttLayout::BLOCK_SIZE, QStringLiteral("VytRttScope")},
        {QStringLiteral("g_vytRttScope.magic"), BLOCK_ADDR, 2, QStringLiteral("char[2]")},
        {QStringLiteral("g_counter"), VARS_ADDR + V_COUNTER, 4, QStringLiteral("uint32_t")},
        {QStringLiteral("g_sine"), VARS_ADDR + V_SINE, 4, QStringLiteral("float")},
        {QStringLiteral("g_speed"), VARS_ADDR + V_SPEED, 2, QStringLiteral("int16_t")},
        {QStringLiteral("g_flag"), VARS_ADDR + V_FLAG, 1, QStringLiteral("uint8_t")},
        {QStringLiteral("g_wave"), VARS_ADDR + V_WAVE, 8, QStringLiteral("double")},
        {QStringLiteral("g_big"), VARS_ADDR + V_BIG, 8, QStringLiteral("int64_t")},
        {QStringLiteral("g_u16"), VARS_ADDR + V_U16, 2, QStringLiteral("uint16_t")},
        {QStringLiteral("g_pos"), VARS_ADDR + V_POS, 4, QStringLiteral("int32_t")},
        {QStringLiteral("g_temp"), VARS_ADDR + V_TEMP, 4, QStringLiteral("float")},
        {QStringLiteral("g_volt"), VARS_ADDR + V_VOLT, 4, QStringLiteral("float")},
        {QStringLiteral("g_mask"), VARS_ADDR + V_MASK, 4, QStringLiteral("uint32_t")},
        {QStringLiteral("g_pair"), VARS_ADDR + V_STRUCT, 8, QStringLiteral("struct pair")},
        {QStringLiteral("g_pair.a"), VARS_ADDR + V_STRUCT, 4, QStringLiteral("int32_t")},
        {QStringLiteral("g_pair.b"), VARS_ADDR + V_STRUCT + 4, 4, QStringLiteral("int32_t")},
        {QStringLiteral("g_arr3"), VARS_ADDR + V_ARR3, 3, QStringLiteral("uint8_t[3]")},
    };
}

// Exact, case-sensitive match. 0 is a usable "not found" because every symbol lies at or above
// RAM_BASE; Apply also rejects an item with address 0.
quint32 CSimScopeFirmware::Addr(const QString &name)
{
    for (const Symbol &symbol : Symbols()) {
        if (symbol.name == name)
            return symbol.addr;
    }
    return 0;
}

// Taking the tick modulo the period first keeps precision at large ticks. The trip through float
// makes the result equal to what a host reads back from g_sine; tick 250 gives 1.0.
double CSimScopeFirmware::SineAt(quint64 tick)
{
    return double(float(std::sin(2 * kPi * double(tick % kSinePeriod) / kSinePeriod)));
}

int CSimScopeFirmware::BlockState() const
{
    const QByteArray state = m_board->Read(BLOCK_ADDR + DynRttLayout::OFF_STATE, 1);
    return state.isEmpty() ? -1 : quint8(state.at(0));
}

void CSimScopeFirmware::UpdateVariables(quint64 tick)
{
    const quint32 t = quint32(tick);
    // The image ends where g_arr3 begins, so that array is not written here. Each put replaces as
    // many bytes as it inserts, which keeps the later offsets valid.
    QByteArray vars(0x48, '\0');
    const auto put = [&vars](int offset, const QByteArray &bytes) { vars.replace(offset, bytes.size(), bytes); };
    put(V_COUNTER, Le<quint32>(t));
    put(V_SINE, FloatBytes(float(SineAt(tick))));
    // Wraps within 16 bits: tick 1 gives -1, tick 40000 gives 25536.
    put(V_SPEED, Le<qint16>(qint16(-qint32(t))));
    put(V_FLAG, Le<quint8>(quint8(t)));
    put(V_WAVE, DoubleBytes(std::cos(2 * kPi * double(tick % kSinePeriod) / kSinePeriod)));
    // Outgrows 32 bits from tick 5 on (5000000035), so a reader that takes only half of the value
    // shows up early.
    put(V_BIG, Le<qint64>(qint64(t) * 1000000007LL));
    put(V_U16, Le<quint16>(quint16(t * 3)));
    put(V_POS, Le<qint32>(-qint32(t) * 2));
    put(V_TEMP, FloatBytes(float(t % 1000) * 0.5f));
    put(V_VOLT, FloatBytes(3.3f));
    put(V_MASK, Le<quint32>(t ^ 0x5A5Au));
    put(V_STRUCT, Le<qint32>(qint32(t)));
    put(V_STRUCT + 4, Le<qint32>(-qint32(t)));
    m_board->Write(VARS_ADDR, vars);
}

// Works on one snapshot of the block, which Apply then parses. After a successful Apply the state
// reads RUNNING, and after a rejected one ERROR, so an apply flag left at 1 does not trigger it
// again until the host writes its own state once more.
void CSimScopeFirmware::PollBlock()
{
    const QByteArray block = m_board->Read(BLOCK_ADDR, DynRttLayout::BLOCK_SIZE);
    if (block.size() != DynRttLayout::BLOCK_SIZE)
        return;
    const quint8 apply = quint8(block.at(DynRttLayout::OFF_APPLY));
    const quint8 state = quint8(block.at(DynRttLayout::OFF_STATE));
    // The host writes the block with state 1 and apply 0, then sets apply; the configuration is
    // taken whenever both are seen, whether or not a poll fell between the two writes.
    if (apply && state == DynRttLayout::STATE_HOST)
        Apply(block);
    else if (m_running && (!apply || state != DynRttLayout::STATE_RUNNING))
        m_running = false;
}

void CSimScopeFirmware::Apply(QByteArray block)
{
    // Stopped first, so a rejected configuration also ends the stream that ran before it. Rejected
    // attempts count in m_applies too.
    m_running = false;
    ++m_applies;
    quint8 error = 0;
    const int count = quint8(block.at(DynRttLayout::OFF_ITEM_COUNT));
    QList<Item> items;
    int payload = 0;
    if (quint8(block.at(DynRttLayout::OFF_VERSION)) != DynRttLayout::VERSION)
        error = 1;
    else if (count == 0 || count > 10)
        error = 2;
    // Stops at the first bad item, so the reported code belongs to that item. A trial read of the
    // board decides whether an address is acceptable.
    for (int i = 0; i < count && !error; ++i) {
        const int at = DynRttLayout::OFF_ITEMS + i * DynRttLayout::ITEM_SIZE;
        Item item;
        item.addr = qFromLittleEndian<quint32>(block.constData() + at);
        item.size = quint8(block.at(at + 4));
        if (item.size != 1 && item.size != 2 && item.size != 4 && item.size != 8)
            error = 3;
        else if (item.addr == 0 || m_board->Read(item.addr, item.size).size() != item.size)
            error = 4;
        payload += item.size;
        items << item;
    }
    // Five 8-byte items make exactly 40 bytes and pass; a sixth makes 48 and fails.
    if (!error && payload > MAX_PAYLOAD)
        error = 5;
    if (error) {
        // The code goes in before the state, so a host that sees ERROR finds the code already
        // there.
        m_board->Write(BLOCK_ADDR + DynRttLayout::OFF_ERROR, QByteArray(1, char(error)));
        m_board->Write(BLOCK_ADDR + DynRttLayout::OFF_STATE, QByteArray(1, char(DynRttLayout::STATE_ERROR)));
        return;
    }
    m_items = items;
    const int div = quint8(block.at(DynRttLayout::OFF_SAMPLE_DIV));
    m_sampleDiv = div ? div : 1;
    int mode = quint8(block.at(DynRttLayout::OFF_CHECK_MODE));
    const int forced = m_forcedCheckMode.load();
    // Written back before the state turns to RUNNING, so a host waiting for that state then reads
    // the mode really in force.
    if (forced >= 0) {
        mode = forced;
        m_board->Write(BLOCK_ADDR + DynRttLayout::OFF_CHECK_MODE, QByteArray(1, char(mode)));
    }
    m_framed = mode != 0;
    // Restarts the divider with the stream: with a divider of 3 applied at tick N, the first
    // frame, sequence 0, is sampled at tick N + 2.
    m_divCount = 0;
    m_seq = 0;
    m_board->Write(BLOCK_ADDR + DynRttLayout::OFF_ERROR, QByteArray(1, '\0'));
    m_board->Write(BLOCK_ADDR + DynRttLayout::OFF_STATE, QByteArray(1, char(DynRttLayout::STATE_RUNNING)));
    m_running = true;
}

QByteArray CSimScopeFirmware::Frame()
{
    QByteArray payload;
    for (const Item &item : qAsConst(m_items)) {
        QByteArray value = m_board->Read(item.addr, item.size);
        // An item that can no longer be read is sent as zeros, so the frame keeps the length the
        // host expects.
        if (value.size() != item.size)
            value = QByteArray(item.size, '\0');
        payload += value;
    }
    if (!m_framed)
        return payload;
    QByteArray frame;
    frame.reserve(payload.size() + DynRttLayout::FRAME_OVERHEAD);
    frame += DynRttLayout::FRAME_START;
    frame += char(m_seq);
    frame += payload;
    // Sums start byte, sequence and payload modulo 256: 0x5A, sequence 5 and payload 01 02 give
    // 0x62.
    quint8 sum = 0;
    for (char c : qAsConst(frame))
        sum = quint8(sum + quint8(c));
    // Adding one changes the sum for every value, 255 becoming 0. The count is used up when the
    // frame is built, even if the ring later has no room for it.
    if (m_corrupt.load() > 0) {
        m_corrupt.fetch_sub(1);
        sum = quint8(sum + 1);
    }
    frame += char(sum);
    return frame;
}

// Reads the layout as pairs of type letter and size digit; an odd last character is ignored. With
// "i4u2", tick 7 gives 7 in four bytes, then 8 in two.
QByteArray CSimScopeFirmware::StaticRecord(quint64 tick) const
{
    QByteArray record;
    for (int i = 0; i + 1 < m_staticLayout.size(); i += 2) {
        const QChar type = m_staticLayout.at(i).toLower();
        // digitValue is -1 for a non-digit, which drops an integer field; a real field of any size
        // but 8 is sent as a 4-byte float.
        const int size = m_staticLayout.at(i + 1).digitValue();
        if (type == QLatin1Char('f') || type == QLatin1Char('r') || type == QLatin1Char('d')) {
            record += size == 8 ? DoubleBytes(SineAt(tick)) : FloatBytes(float(SineAt(tick)));
        } else if (size > 0) {
            // The bytes are little-endian, so the first ones are the low ones and cutting the rest
            // narrows the number.
            record += Le<quint64>(tick + quint64(i / 2)).left(size);
        }
    }
    return record;
}

int CSimScopeFirmware::PutPrefix(const QByteArray &bytes, const QList<int> &ends)
{
    if (ends.isEmpty())
        return 0;
    const quint32 descriptor = RttLayout::DescriptorAddress(RTT_ADDR, m_upCount, true, 1);
    const quint32 buffer = m_board->ReadU32(descriptor + RttLayout::kBuffer);
    const quint32 size = m_board->ReadU32(descriptor + RttLayout::kSize);
    const quint32 write = m_board->ReadU32(descriptor + RttLayout::kWriteOffset);
    const quint32 read = m_board->ReadU32(descriptor + RttLayout::kReadOffset);
    // A zero size would divide by zero below, and offsets outside the ring would make the space
    // and the target address meaningless.
    if (size == 0 || write >= size || read >= size)
        return 0;
    // One byte stays free, so equal offsets always mean an empty ring. With size 16, write 12 and
    // read 4, the space is 7. A host reading meanwhile can only add room.
    const quint32 space = (read + size - write - 1) % size;
    int whole = 0;
    while (whole < ends.size() && quint32(ends.at(whole)) <= space)
        ++whole;
    if (whole == 0)
        return 0;
    // Continuing that example with frame ends 3, 6 and 9: two frames fit, 6 bytes long; 4 go at
    // the end of the ring and 2 at its start.
    const quint32 length = quint32(ends.at(whole - 1));
    const quint32 first = qMin<quint32>(size - write, length);
    m_board->Write(buffer + write, bytes.left(int(first)));
    if (first < length)
        m_board->Write(buffer, bytes.mid(int(first), int(length - first)));
    // Moved only after the data is in place, so a reader never follows the offset into bytes not
    // yet written. In the example it becomes 2.
    m_board->WriteU32(descriptor + RttLayout::kWriteOffset, (write + length) % size);
    return whole;
}

// The frames of all ticks in the call compete for the room left at its end, so one large call can
// drop frames that several small calls, with host reads between them, would deliver.
void CSimScopeFirmware::Advance(int ticks)
{
    QMutexLocker locker(&m_mutex);
    QByteArray out;
    QList<int> frameEnds;
    for (int n = 0; n < ticks; ++n) {
        const quint64 tick = ++m_ticks;
        UpdateVariables(tick);
        PollBlock();
        if (m_running) {
            if (++m_divCount < m_sampleDiv)
                continue;
            m_divCount = 0;
            // A skipped frame counts as neither sent nor dropped; the host notices it only by the
            // gap in the sequence.
            if (m_framed && m_skip.load() > 0) {
                m_skip.fetch_sub(1);
                ++m_seq;
                continue;
            }
            out += Frame();
            // Moves on for frames the ring later refuses too, so drops also show as gaps; it wraps
            // from 255 to 0.
            ++m_seq;
            frameEnds << out.size();
        } else if (!m_staticLayout.isEmpty()) {
            out += StaticRecord(tick);
            frameEnds << out.size();
        }
    }
    // As many whole frames as the ring takes; the rest are dropped.
    const int end = PutPrefix(out, frameEnds);
    m_framesSent += quint64(end);
    m_framesDropped += quint64(frameEnds.size() - end);
    m_bytesSent += quint64(end > 0 ? frameEnds.at(end - 1) : 0);
}
