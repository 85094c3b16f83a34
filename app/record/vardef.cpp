/*
 * Turns the little-endian bytes of a variable into values and display texts, and typed texts back
 * into bytes to write. Samples enter through AppendSample and leave in batches through
 * SwapHistory; DecodeValue reads them by the kind of the C type (originShowType), ApplyFormula
 * converts them and keeps the statistics, and the Format methods print them. In the other
 * direction ConvertText picks base and range from the display type, and a bit field's bytes then
 * pass through MergeBitField. The mutex guards the history, direct read, pointer chain, formula
 * and display-type text; the other definition fields and the statistics are written without it.
 */
#include "vardef.h"

#include "bitbytes.h"
#include "ctypeclass.h"
#include "enumtable.h"
#include "numbertext.h"
#include "refreshinterval.h"
#include "showtype.h"
#include "steadyclock.h"
#include "vartexts.h"

#include "eval.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Init accepts a length of 0 only for a name that contains this text.
const char kRecursionMarker[] = "[recursive self pointer expansion stopped]";
// 2^64, the count of values of a 64-bit integer.
const double kRange64 = 18446744073709551616.0;
// Zero padding of the hexadecimal and binary texts never grows past this many digits.
const qint64 kMaxPadDigits = 4096;

// The widths handled as integers. For any other width the decoders return 0 and the integer write
// conversions refuse.
bool IsIntWidth(qint64 w)
{
    return w == 1 || w == 2 || w == 4 || w == 8;
}

quint64 LowMask(int bits)
{
    // Shifting a 64-bit value by 64 is undefined in C++, so the full width is answered apart. 3
    // bits give 7.
    return bits >= 64 ? ~quint64(0) : ((quint64(1) << bits) - 1);
}

// count bytes little-endian from offset; bytes outside the buffer read as 0.
quint64 LoadLE(const char *data, qint64 size, qint64 offset, int count)
{
    quint64 v = 0;
    for (int i = 0; i < count; ++i) {
        const qint64 k = offset + i;
        // The cast to uchar comes first because a plain char of 0x80 or more may be negative and
        // would fill the higher bytes with ones. The bytes 34 12 give 0x1234 whatever the byte
        // order of the host.
        if (k >= 0 && k < size)
            v |= quint64(uchar(data[k])) << (8 * i);
    }
    return v;
}

quint64 SignExtend(quint64 v, int bits)
{
    if (bits <= 0 || bits >= 64)
        return v;
    const quint64 sign = quint64(1) << (bits - 1);
    v &= LowMask(bits);
    // Flipping the sign bit and subtracting it again copies it upward. For 8 bits, 0xFF becomes
    // 0x7F and minus 0x80 gives -1, while 0x05 becomes 0x85 and then 5 again.
    return (v ^ sign) - sign;
}

// Bits bitOffset .. bitOffset + bitSize - 1 of the buffer, least significant bit first.
quint64 FieldBits(const char *data, qint64 size, quint32 bitOffset, quint32 bitSize)
{
    const qint64 byteOffset = bitOffset / 8;
    const int shift = int(bitOffset % 8);
    quint64 v = LoadLE(data, size, byteOffset, 8) >> shift;
    // After a shift the first 8 bytes supply only 64 - shift bits, so a ninth byte adds the rest:
    // a 64-bit field at offset 4 takes 4 bits from it. Without a shift this line would shift by
    // 64, which is undefined.
    if (shift)
        v |= LoadLE(data, size, byteOffset + 8, 1) << (64 - shift);
    return v & LowMask(int(bitSize));
}

// Rounds halves upward; from 2^52 on every double is whole already.
double Round(double v)
{
    // Adding 0.5 to a large odd number such as 2^52 + 1 would give its even neighbour 2^52 + 2,
    // hence the early return. 2.5 gives 3 and -2.5 gives -2.
    return std::fabs(v) >= 4503599627370496.0 ? v : std::floor(v + 0.5);
}

// The inverse of LoadLE for the same width. Bits above the width are cut, so a 64-bit -2 becomes
// FE FF at width 2.
QByteArray LittleEndian(quint64 value, int width)
{
    QByteArray bytes(width, '\0');
    for (int i = 0; i < width; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

// LoadLE assembles the bits first, so the data needs no alignment, and memcpy then reinterprets
// them without breaking the aliasing rules. Bytes missing at the end of a short sample count as 0.
double LoadDouble(const char *data, qint64 size, qint64 offset)
{
    const quint64 bits = LoadLE(data, size, offset, 8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

double LoadFloat(const char *data, qint64 size, qint64 offset)
{
    const quint32 bits = quint32(LoadLE(data, size, offset, 4));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return double(f);
}

// The value in plain decimal notation (the evaluator reads only digits and one point), with
// as many digits as it takes to read back as the same double: 1234567 -> 1234567,
// 0.123456789 -> 0.123456789, 2^53 + 2 -> 9007199254740994. Returns the length written, 0 when
// it does not fit.
int PlainNumber(double x, char *out, int capacity)
{
    // Without a precision argument to_chars writes the shortest digits that read back as the same
    // double; the fixed format keeps an exponent out of the text.
    const auto res = std::to_chars(out, out + capacity, x, std::chars_format::fixed);
    if (res.ec != std::errc())
        return 0;
    int len = int(res.ptr - out);
    // Negative zero is written as "-0"; the sign is dropped so that the formula receives a plain
    // 0.
    if (len == 2 && out[0] == '-' && out[1] == '0') {
        out[0] = '0';
        len = 1;
    }
    return len;
}

double EvaluateFormula(const QString &formula, double x)
{
    // One evaluator per thread, kept between calls, so that threads do not share an instance and
    // need no lock around it.
    static thread_local Eval evaluator;
    // Fixed notation can be long: the largest double has 309 digits before the point and the
    // smallest has 324 behind it.
    char number[400];
    const int numberLen = PlainNumber(x, number, int(sizeof number));
    if (numberLen == 0)
        return 0.0;
    // The checks below compare with MaxTextBytes before each copy, so the one extra place stays
    // free for the terminating zero.
    char text[Eval::MaxTextBytes + 1];
    int len = 0;
    for (const QChar c : formula) {
        if (c == QLatin1Char('x')) {
            if (len + numberLen > Eval::MaxTextBytes)
                return 0.0;
            std::memcpy(text + len, number, size_t(numberLen));
            len += numberLen;
        } else {
            if (len + 1 > Eval::MaxTextBytes)
                return 0.0;
            text[len++] = c.toLatin1();
        }
    }
    text[len] = '\0';
    return evaluator.eval(text, false);
}

QString GroupDigits(const QString &digits)
{
    QString out;
    const int n = digits.size();
    out.reserve(n + n / 4);
    for (int i = 0; i < n; ++i) {
        // Groups are counted from the right, so an incomplete one stands first: "12345" gives "1
        // 2345".
        if (i > 0 && (n - i) % 4 == 0)
            out += QLatin1Char(' ');
        out += digits.at(i);
    }
    return out;
}

QString PadLeft(QString digits, qint64 width)
{
    // The limit also keeps the casts to int in range, since 8 * length can pass the largest int. A
    // text already longer than the width is returned uncut.
    width = qMin(width, kMaxPadDigits);
    if (digits.size() < width)
        digits.prepend(QString(int(width) - digits.size(), QLatin1Char('0')));
    return digits;
}

QString HexTextOfWidth(quint64 value, qint64 length)
{
    // Two digits for each byte: 0x1F gives "0x001F" at length 2 and "0x0000 001F" at length 4.
    const QString digits = PadLeft(QString::number(value, 16).toUpper(), 2 * length);
    return QLatin1String("0x") + GroupDigits(digits);
}

QString BinaryTextOfWidth(quint64 value, qint64 length)
{
    // Eight digits for each byte: 5 at length 1 gives "0000 0101b".
    const QString digits = PadLeft(QString::number(value, 2), 8 * length);
    return GroupDigits(digits) + QLatin1Char('b');
}

} // namespace

VarDef::VarDef() = default;

// Here and in Init the RTT flag is derived from the name, whereas ApplyDefinition copies the flag
// it is given.
VarDef::VarDef(const QString &name_, const QString &desc_, quint32 addr_, quint32 length_,
               bool isNumber_)
    : name(name_), desc(desc_), isRTT(name_.contains(QLatin1String("rtt_channel"))),
      isNumber(isNumber_), addr(addr_), length(length_)
{
}

// A null source leaves all members at their defaults. Samples still waiting in the source's
// history are copied along.
VarDef::VarDef(const VarDef *src)
{
    if (src)
        CopyDefinition(*src);
}

// The mutex cannot be copied, so copying goes through the definition fields. The copy starts
// without children, unit, formula and statistics.
VarDef::VarDef(const VarDef &src) : VarDef(&src)
{
}

VarDef::VarDef(const VarDefinition &definition)
{
    // ApplyDefinition does not touch funcDesc, so it is set here, as in RenewAsCopyOf.
    funcDesc = definition.funcDesc;
    ApplyDefinition(definition, {}, {});
}

VarDefinition VarDef::Definition() const
{
    QMutexLocker lock(&m_mutex);
    return HeldDefinition();
}

// Takes no lock itself: the caller must hold m_mutex. That lets CopyDefinition read the definition
// and the history in one hold.
VarDefinition VarDef::HeldDefinition() const
{
    VarDefinition d;
    d.name = name;
    d.desc = desc;
    d.funcDesc = funcDesc;
    d.originType = originType;
    d.addr = addr;
    d.length = length;
    d.effectiveAddr = effectiveAddr;
    d.bitSize = bitSize;
    d.bitOffset = bitOffset;
    d.interval = interval;
    d.originShowType = originShowType;
    d.showTypeIndex = showTypeIndex.load();
    d.isRTT = isRTT;
    d.isPeriph = isPeriph;
    d.isRegister = isRegister;
    d.resolved = resolved;
    d.enumSigned = m_enumSigned;
    d.showTypeSet = showTypeSet;
    d.onDemand = onDemand.load();
    d.isPtr = m_isPtr;
    d.ptrOffset = m_ptrOffset;
    d.ptrOffsets = m_ptrOffsets;
    return d;
}

void VarDef::CopyDefinition(const VarDef &src)
{
    // The pointer chain and the pending samples read under one hold of the source's lock.
    VarDefinition definition;
    QList<QByteArray> history;
    QList<ReadRound> historyRounds;
    {
        // This lock is released before ApplyDefinition takes the target's own, so two are never
        // held together and two threads copying a pair of variables into each other cannot
        // deadlock.
        QMutexLocker lock(&src.m_mutex);
        definition = src.HeldDefinition();
        history = src.m_history;
        historyRounds = src.m_historyRounds;
    }
    ApplyDefinition(definition, history, historyRounds);
}

// Replaces the definition fields and the history. funcDesc, unit, formula, statistics and the
// display-type text keep what they held, and empty lists discard the samples still waiting.
void VarDef::ApplyDefinition(const VarDefinition &d, const QList<QByteArray> &history,
                             const QList<ReadRound> &historyRounds)
{
    name = d.name;
    desc = d.desc;
    isRTT = d.isRTT;
    isPeriph = d.isPeriph;
    isRegister = d.isRegister;
    addr = d.addr;
    length = d.length;
    effectiveAddr = d.effectiveAddr;
    resolved = d.resolved;
    bitSize = d.bitSize;
    bitOffset = d.bitOffset;
    originType = d.originType;
    originShowType = d.originShowType;
    m_enumSigned = d.enumSigned;
    showTypeIndex = d.showTypeIndex;
    interval = d.interval;
    showTypeSet = d.showTypeSet;
    onDemand = d.onDemand;

    QMutexLocker lock(&m_mutex);
    m_isPtr = d.isPtr;
    m_ptrOffset = d.ptrOffset;
    m_ptrOffsets = d.ptrOffsets;
    m_history = history;
    m_historyRounds = historyRounds;
}

// Unlike the copy constructor this also takes over the unit and the formula. Only a null source
// gives false; copying a variable onto itself counts as done.
bool VarDef::CopyFrom(const VarDef *src)
{
    if (!src)
        return false;
    if (src == this)
        return true;
    CopyDefinition(*src);
    unit = src->unit;
    QString formula;
    QString evalFormula;
    {
        // A second hold, apart from the one in CopyDefinition. The formula may therefore be newer
        // than the definition copied above, but its text and its evaluator form still belong
        // together because both are read in one hold.
        QMutexLocker lock(&src->m_mutex);
        formula = src->m_formula;
        evalFormula = src->m_evalFormula;
    }
    QMutexLocker lock(&m_mutex);
    m_formula = formula;
    m_evalFormula = evalFormula;
    return true;
}

// Brings a used object back to the state of one newly built from the definition while it stays at
// its address, so pointers to it remain valid. Its children are left as they are. A new member
// with run-time state has to be added here, or it would survive the renewal.
void VarDef::RenewAsCopyOf(const VarDefinition &definition)
{
    // Built once, on the first call. Taking the defaults from it means their values are not
    // repeated here.
    static const VarDef fresh;
    isNumber = fresh.isNumber;
    isString = fresh.isString;
    unit = fresh.unit;
    raw = fresh.raw;
    lastVal = fresh.lastVal;
    lastTimeUs = fresh.lastTimeUs;
    maxVal = fresh.maxVal;
    minVal = fresh.minVal;
    avgVal = fresh.avgVal;
    statsChanged = fresh.statsChanged.load();
    sum = fresh.sum;
    count = fresh.count;
    m_hasValue = fresh.m_hasValue.load();
    m_lastSampleMs = fresh.m_lastSampleMs.load();
    {
        QMutexLocker lock(&m_mutex);
        m_showType = fresh.m_showType;
        m_formula = fresh.m_formula;
        m_evalFormula = fresh.m_evalFormula;
        m_direct = fresh.m_direct;
        m_directTimeUs = fresh.m_directTimeUs;
        m_dropped = fresh.m_dropped;
        m_newData = fresh.m_newData.load();
    }
    funcDesc = definition.funcDesc;
    ApplyDefinition(definition, {}, {});
}

bool VarDef::Init(const QString &name_, const QString &addrText, const QString &lengthText,
                  const QString &desc_)
{
    bool addrOk = false;
    bool lengthOk = false;
    const quint32 address = addrText.trimmed().toUInt(&addrOk, 16);
    const quint32 size = lengthText.trimmed().toUInt(&lengthOk, 10);
    // The numeric Init stands first so that it runs even when a text could not be read: toUInt
    // then gives 0, the fields are set all the same, and only the result tells of the failure. In
    // base 16 "20000000" and "0x20000000" mean the same address.
    return Init(name_, quint64(address), quint64(size), desc_) && addrOk && lengthOk;
}

bool VarDef::Init(const QString &name_, quint64 address, quint64 size, const QString &desc_)
{
    name = name_;
    isRTT = name_.contains(QLatin1String("rtt_channel"));
    // A number that does not fit is taken as 0, as a text of it is.
    const bool fits = address <= 0xFFFFFFFFu && size <= 0xFFFFFFFFu;
    addr = address <= 0xFFFFFFFFu ? quint32(address) : 0;
    length = size <= 0xFFFFFFFFu ? quint32(size) : 0;
    // An address resolved for the former definition must not outlive it. While resolved is false,
    // EffectiveAddrText shows addr.
    effectiveAddr = 0;
    resolved = false;
    desc = desc_;
    // The fields are already set when this gives false, so the caller has to look at the result to
    // know whether they describe a variable.
    return fits && (length > 0 || name_.contains(QLatin1String(kRecursionMarker)));
}

bool VarDef::SetOriginType(const QString &cType)
{
    originType = cType;
    originShowType = ShowTypeIndex(CTypeShowType(cType));
    const auto it = g_enumHandle.constFind(cType);
    // The map is sorted, so its first key is the smallest: constants -1, 0 and 1 make the enum
    // signed. An unknown or empty enum counts as unsigned.
    m_enumSigned = it != g_enumHandle.constEnd() && !it->isEmpty() && it->firstKey() < 0;
    return true;
}

bool VarDef::IsPtr() const
{
    QMutexLocker lock(&m_mutex);
    return m_isPtr;
}

void VarDef::SetIsPtr(bool isPtr)
{
    QMutexLocker lock(&m_mutex);
    m_isPtr = isPtr;
}

quint32 VarDef::PtrOffset() const
{
    QMutexLocker lock(&m_mutex);
    return m_ptrOffset;
}

// Changes the single offset only. PtrOffsets returns it just while the offset list is empty and
// the variable is marked as a pointer.
void VarDef::SetPtrOffset(quint32 offset)
{
    QMutexLocker lock(&m_mutex);
    m_ptrOffset = offset;
}

// The last offset is also kept as the single one. An empty list clears the chain but leaves
// m_isPtr and m_ptrOffset, so PtrOffsets can still give one offset afterwards.
void VarDef::SetPtrOffsets(const QList<quint32> &offsets)
{
    QMutexLocker lock(&m_mutex);
    m_ptrOffsets = offsets;
    if (!offsets.isEmpty()) {
        m_isPtr = true;
        m_ptrOffset = offsets.last();
    }
}

// Parts that are not numbers are skipped: "8, 0x10, a" gives 8 and 16. A text without a usable
// number leaves the present chain unchanged.
void VarDef::SetPtrOffsetsText(const QString &text)
{
    QList<quint32> offsets;
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QString t = part.trimmed();
        if (t.isEmpty())
            continue;
        bool ok = false;
        // Base 0: decimal, "0x" hexadecimal, leading "0" octal.
        const quint32 v = t.toUInt(&ok, 0);
        if (ok)
            offsets << v;
    }
    if (!offsets.isEmpty())
        SetPtrOffsets(offsets);
}

// The list wins over the single offset; a pointer without a list gives one level, and anything
// else an empty list. PtrDepth counts this result, so it is 0 for a variable that is not marked as
// a pointer.
QList<quint32> VarDef::PtrOffsets() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_ptrOffsets.isEmpty())
        return m_ptrOffsets;
    if (m_isPtr)
        return {m_ptrOffset};
    return {};
}

int VarDef::PtrDepth() const
{
    return PtrOffsets().size();
}

// Goes by the text of originType alone; the flag behind IsPtr plays no part.
bool VarDef::IsPointerType() const
{
    const QString t = originType.trimmed();
    return t.startsWith(QLatin1Char('P')) || t.startsWith(QLatin1Char('*'))
           || t.contains(QLatin1String("pointer to"), Qt::CaseInsensitive);
}

bool VarDef::IsContainerOnly() const
{
    // A register is not taken for a mere container even when it has children.
    return !children.isEmpty() && !isRegister;
}

bool VarDef::SetShowType(const QString &typeText, const QString &intervalText)
{
    const int index = ShowTypeIndex(typeText);
    {
        QMutexLocker lock(&m_mutex);
        m_showType = typeText;
        showTypeIndex = index;
    }
    int ms = 0;
    // An interval text that cannot be read leaves interval and showTypeSet as they were, although
    // the display type, isNumber and isString have changed by the time false is returned.
    const bool ok = ParseRefreshInterval(intervalText, &ms);
    if (ok)
        interval = ms;
    isNumber = IsNumberShowType(index);
    isString = IsStringShowType(index);
    if (!ok)
        return false;
    showTypeSet = true;
    return true;
}

// Text and index change in one hold so that they stay a pair; the formatting methods read the
// atomic index without the lock. isNumber and isString are not updated here, unlike in
// SetShowType.
void VarDef::SetShowTypeText(const QString &typeText)
{
    QMutexLocker lock(&m_mutex);
    if (typeText == m_showType)
        return;
    m_showType = typeText;
    showTypeIndex = ShowTypeIndex(typeText);
}

void VarDef::SetShowTypeIndex(int index)
{
    // An index outside the table becomes SHOW_SIGNED rather than being refused.
    if (index < 0 || index >= SHOW_TYPE_COUNT)
        index = SHOW_SIGNED;
    // With an unchanged index the stored text stays, even where ShowTypeCnName would word it
    // differently, such as a C type name from SetShowTypeByCType.
    if (index == showTypeIndex.load())
        return;
    QMutexLocker lock(&m_mutex);
    showTypeIndex = index;
    m_showType = ShowTypeCnName(index);
}

bool VarDef::SetShowTypeByCType(const QString &cType)
{
    const int index = ShowTypeIndex(CTypeShowType(cType));
    QMutexLocker lock(&m_mutex);
    // The text kept is the C type's own name, while the index is that of the display type derived
    // from it.
    m_showType = cType;
    showTypeIndex = index;
    return true;
}

QString VarDef::ShowTypeText() const
{
    QMutexLocker lock(&m_mutex);
    return m_showType;
}

void VarDef::ClearViewSettings()
{
    // A negative interval counts as 0 in IsStale.
    interval = -1;
    showTypeSet = false;
    QMutexLocker lock(&m_mutex);
    m_showType.clear();
    showTypeIndex = SHOW_SIGNED;
}

void VarDef::SetInterval(int ms)
{
    // A value that is not a refresh interval is ignored and the old one stays.
    if (IsRefreshInterval(ms))
        interval = ms;
}

void VarDef::SetFormula(const QString &text)
{
    // The evaluator's form is prepared once here instead of for each sample, and before the lock
    // is taken, so readers wait only for the two assignments.
    const QString evalText = Eval::getTransFormula(text);
    QMutexLocker lock(&m_mutex);
    m_formula = text;
    m_evalFormula = evalText;
}

QString VarDef::Formula() const
{
    QMutexLocker lock(&m_mutex);
    return m_formula;
}

QString VarDef::EvalFormula() const
{
    QMutexLocker lock(&m_mutex);
    return m_evalFormula;
}

QString VarDef::AddrText() const
{
    return HexAddrText(addr);
}

QString VarDef::EffectiveAddrText() const
{
    return HexAddrText(resolved ? effectiveAddr : addr);
}

// Adds one sample and the round it was read in to the history. Empty bytes are ignored, so they
// neither refresh the sample's age nor raise the new-data flag.
void VarDef::AppendSample(const QByteArray &bytes, const ReadRound &round)
{
    if (bytes.isEmpty())
        return;
    // A time of 0 means that the round carries no stamp; it then gets the present steady time and
    // keeps its number.
    const ReadRound stamp = round.timeUs != 0 ? round : ReadRound{round.number, SteadyUs()};
    QMutexLocker lock(&m_mutex);
    // A full history gives up its oldest sample and counts the loss. Both lists are trimmed and
    // extended together, because a sample and its round are matched by their index.
    if (m_history.size() >= HISTORY_LIMIT) {
        m_history.removeFirst();
        m_historyRounds.removeFirst();
        ++m_dropped;
    }
    m_history.append(bytes);
    m_historyRounds.append(stamp);
    m_newData.store(1, std::memory_order_release);
    // This is the time of arrival, even when the round brings a stamp of its own. SampleAgeMs
    // reads it without taking the lock.
    m_lastSampleMs.store(SteadyMs(), std::memory_order_release);
}

qint64 VarDef::SampleAgeMs() const
{
    const qint64 last = m_lastSampleMs.load(std::memory_order_acquire);
    // 0 stands for no sample so far and is reported as -1, which IsStale takes as stale.
    return last == 0 ? -1 : qMax<qint64>(0, SteadyMs() - last);
}

bool VarDef::IsStale(int budgetMs) const
{
    const qint64 age = SampleAgeMs();
    // With an interval of 100 ms and a budget of 50 ms, an age of 150 is still fresh and 151 is
    // stale. A negative interval or budget counts as 0.
    return age < 0 || age > qint64(qMax(0, int(interval))) + qMax(0, budgetMs);
}

// Hands all waiting samples to the caller and takes the caller's emptied lists as the new history.
// The lock covers just the swaps, so a thread in AppendSample is hardly held up.
void VarDef::SwapHistory(QList<QByteArray> &list, QList<ReadRound> *rounds)
{
    // Emptied with their room kept: the reads append into it.
    if (!list.isEmpty())
        list.erase(list.begin(), list.end());
    // A caller without interest in the rounds still has to take them away, otherwise they would no
    // longer match the samples by index; this local list receives them.
    QList<ReadRound> spare;
    QList<ReadRound> &room = rounds ? *rounds : spare;
    if (!room.isEmpty())
        room.erase(room.begin(), room.end());
    QMutexLocker lock(&m_mutex);
    m_history.swap(list);
    m_historyRounds.swap(room);
    // Cleared while the lock is held, so an AppendSample that follows the swap raises the flag
    // again and its sample is not overlooked.
    m_newData.store(0, std::memory_order_release);
}

// Copies the samples and leaves both the history and the new-data flag as they are, unlike
// SwapHistory.
void VarDef::TakeHistory(QList<QByteArray> &list) const
{
    QMutexLocker lock(&m_mutex);
    list = m_history;
}

void VarDef::NoteDirectRead(const QByteArray &bytes, qint64 timeUs)
{
    QMutexLocker lock(&m_mutex);
    // Reads may be reported out of order: one older than the read already held is dropped, one
    // with the same time replaces it.
    if (timeUs < m_directTimeUs)
        return;
    m_direct = bytes;
    m_directTimeUs = timeUs;
}

// Picks the later of the last history sample and the last direct read. With afterUs 100, a history
// sample at 120 and a direct read at 130, the direct read is returned. Without a match bytes stays
// untouched and timeUs becomes afterUs.
bool VarDef::NewestSample(qint64 afterUs, QByteArray &bytes, qint64 &timeUs) const
{
    QMutexLocker lock(&m_mutex);
    timeUs = afterUs;
    bool found = false;
    // A history sample may be exactly as old as afterUs, whereas a direct read has to be later
    // than the time found so far. At equal times the history therefore wins.
    if (!m_history.isEmpty() && m_historyRounds.last().timeUs >= timeUs) {
        bytes = m_history.last();
        timeUs = m_historyRounds.last().timeUs;
        found = true;
    }
    if (!m_direct.isEmpty() && m_directTimeUs > timeUs) {
        bytes = m_direct;
        timeUs = m_directTimeUs;
        found = true;
    }
    return found;
}

quint64 VarDef::DroppedSamples() const
{
    QMutexLocker lock(&m_mutex);
    return m_dropped;
}

// Stores the result as lastVal even when the statistics are not to be updated. No lock is taken
// here for lastVal and the statistics, so calls for one variable must not overlap.
VarValue VarDef::ApplyFormula(const VarValue &x, bool updateStats)
{
    const QString formula = EvalFormula();
    VarValue value = x;
    // Without an x in the formula the value passes unchanged and is not forced through a double. A
    // NaN or an infinity skips the formula too, since the evaluator cannot read it as a number.
    if (!formula.isEmpty() && formula.contains(QLatin1Char('x')) && std::isfinite(x.ToDouble()))
        value = VarValue::FromDouble(EvaluateFormula(formula, x.ToDouble()));
    lastVal = value;
    m_hasValue.store(true, std::memory_order_release);
    if (updateStats) {
        if (!minVal.IsValid() || !maxVal.IsValid()) {
            // The first value (a NaN keeps the statistics waiting for a number).
            if (!value.IsNan()) {
                maxVal = value;
                minVal = value;
                statsChanged = true;
            }
        } else if (maxVal.IsLess(value)) {
            maxVal = value;
            statsChanged = true;
        } else if (value.IsLess(minVal)) {
            minVal = value;
            statsChanged = true;
        }
        count += 1;
        sum += value.ToDouble();
        // The mean of the values counted since the last reset, not of a recent window.
        avgVal = sum / count;
    }
    return value;
}

double VarDef::ApplyFormula(double x, bool updateStats)
{
    return ApplyFormula(VarValue::FromDouble(x), updateStats).ToDouble();
}

void VarDef::ResetStats()
{
    // The subtree is walked with a list of pending nodes instead of recursion, so its depth does
    // not load the call stack. The set keeps a node reached twice, or one below itself, from being
    // walked again without end.
    QSet<VarDef *> seen;
    QList<VarDef *> pending{this};
    while (!pending.isEmpty()) {
        VarDef *v = pending.takeLast();
        if (!v || seen.contains(v))
            continue;
        seen.insert(v);
        v->maxVal = VarValue();
        v->minVal = VarValue();
        v->sum = 0.0;
        v->count = 0;
        v->avgVal = 0.0;
        v->statsChanged = true;
        // Nodes are taken from the end of the list, so pushing the children backwards visits them
        // in their own order.
        for (int i = v->children.size() - 1; i >= 0; --i)
            pending.append(v->children.at(i));
    }
}

quint64 VarDef::DecodeUnsigned(const char *data, int size, int width) const
{
    if (!IsIntWidth(width))
        return 0;
    // A bit field is cut out of the buffer at bitOffset; the outer mask limits a field that is
    // wider than the requested width.
    if (IsBitField())
        return FieldBits(data, size, bitOffset, bitSize) & LowMask(8 * width);
    return LoadLE(data, size, 0, width);
}

qint64 VarDef::DecodeSigned(const char *data, int size, int width) const
{
    if (!IsIntWidth(width))
        return 0;
    // The sign bit is the top bit of the field, or of the width where that is smaller: a 3-bit
    // field holding 110 gives -2.
    if (IsBitField())
        return qint64(SignExtend(FieldBits(data, size, bitOffset, bitSize),
                                 int(qMin<quint32>(bitSize, quint32(8 * width)))));
    return qint64(SignExtend(LoadLE(data, size, 0, width), 8 * width));
}

// Any width other than 8 is read as a 4-byte float.
double VarDef::DecodeReal(const char *data, int size, int width) const
{
    return width == 8 ? LoadDouble(data, size, 0) : LoadFloat(data, size, 0);
}

double VarDef::RawToUnsigned(const QByteArray &bytes, int len) const
{
    // A len of 0 or less means the variable's own length. The result is a double, so 8-byte
    // integers beyond 2^53 may be rounded.
    const qint64 w = len > 0 ? len : qint64(length);
    if (!IsIntWidth(w))
        return 0.0;
    return double(DecodeUnsigned(bytes.constData(), bytes.size(), int(w)));
}

double VarDef::RawToSigned(const QByteArray &bytes, int len) const
{
    const qint64 w = len > 0 ? len : qint64(length);
    if (!IsIntWidth(w))
        return 0.0;
    return double(DecodeSigned(bytes.constData(), bytes.size(), int(w)));
}

double VarDef::RawToReal(const QByteArray &bytes, int len) const
{
    const qint64 w = len > 0 ? len : qint64(length);
    return DecodeReal(bytes.constData(), bytes.size(), w == 8 ? 8 : 4);
}

// The C type decides how the bytes are read, not the display type chosen, so switching a view to
// hexadecimal changes neither the value nor the statistics.
VarValue VarDef::DecodeByOrigin(const char *data, int size) const
{
    const qint64 w = length;
    const bool whole = IsIntWidth(w);
    switch (originShowType) {
    case SHOW_UNSIGNED:
    case SHOW_HEX:
    case SHOW_BINARY:
        return VarValue::FromUnsigned(whole ? DecodeUnsigned(data, size, int(w)) : 0);
    case SHOW_SIGNED:
        return VarValue::FromSigned(whole ? DecodeSigned(data, size, int(w)) : 0);
    case SHOW_ENUM:
        // The byte 0xFF is 255 for an enum without negative constants and -1 for one that has
        // them.
        if (IsUnsignedOrigin())
            return VarValue::FromUnsigned(whole ? DecodeUnsigned(data, size, int(w)) : 0);
        return VarValue::FromSigned(whole ? DecodeSigned(data, size, int(w)) : 0);
    case SHOW_REAL:
        if (w == 8)
            return VarValue::FromDouble(LoadDouble(data, size, 0));
        return VarValue::FromFloat(float(LoadFloat(data, size, 0)));
    default:
        // Kinds without a single number, such as text and arrays, give 0.
        return VarValue::FromSigned(0);
    }
}

VarValue VarDef::DecodeValue(const QByteArray &bytes) const
{
    return DecodeByOrigin(bytes.constData(), bytes.size());
}

double VarDef::RawToDouble(const QByteArray &bytes) const
{
    return DecodeValue(bytes).ToDouble();
}

quint64 VarDef::ExtractBits(quint64 value) const
{
    if (!IsBitField())
        return value;
    // Only the part of bitOffset within its byte is shifted out, so the value must start at the
    // byte that holds the field's first bit: offset 10 shifts by 2.
    return (value >> (bitOffset % 8)) & LowMask(int(bitSize));
}

QString VarDef::HexText(quint64 value) const
{
    return HexTextOfWidth(value, length);
}

QString VarDef::BinaryText(quint64 value) const
{
    return BinaryTextOfWidth(value, length);
}

QString VarDef::ArrayText(const QByteArray &bytes, int elementSize, int base,
                          const QString &prefix, bool isSigned) const
{
    if (!IsIntWidth(elementSize))
        return QStringLiteral("ERR");
    // A remainder too short for a whole element is dropped: 7 bytes give three 2-byte elements.
    const int n = bytes.size() / elementSize;
    QStringList parts;
    parts.reserve(n);
    const char *data = bytes.constData();
    for (int i = 0; i < n; ++i) {
        const char *element = data + i * elementSize;
        if (isSigned)
            parts << prefix + QString::number(DecodeSigned(element, elementSize, elementSize), base);
        else
            parts << prefix + QString::number(DecodeUnsigned(element, elementSize, elementSize), base);
    }
    return parts.join(QLatin1String(", "));
}

QString VarDef::SignedArrayText(const QByteArray &bytes, int elementSize, int base,
                                const QString &prefix) const
{
    return ArrayText(bytes, elementSize, base, prefix, true);
}

QString VarDef::UnsignedArrayText(const QByteArray &bytes, int elementSize, int base,
                                  const QString &prefix) const
{
    return ArrayText(bytes, elementSize, base, prefix, false);
}

QString VarDef::FormatRaw(const QByteArray &bytes) const
{
    return FormatRawAs(bytes, showTypeIndex.load());
}

QString VarDef::FormatRawAs(const QByteArray &bytes, int showType) const
{
    const char *data = bytes.constData();
    const int size = bytes.size();
    const qint64 w = length;
    // Width 0 makes the decoders return 0, so a 3-byte variable prints as 0 in the integer views.
    const int width = IsIntWidth(w) ? int(w) : 0;
    // 8-byte variables print at their full width; narrower ones fit 32 bits anyway.
    switch (showType) {
    case SHOW_UNSIGNED:
        return QString::number(DecodeUnsigned(data, size, width));
    case SHOW_SIGNED:
        return QString::number(DecodeSigned(data, size, width));
    case SHOW_HEX:
        return HexText(DecodeUnsigned(data, size, width));
    case SHOW_BINARY:
        return BinaryText(DecodeUnsigned(data, size, width));
    case SHOW_ASCII: {
        // The text ends at the first zero byte or at the end of the sample, so one without a
        // terminator is not read past its end.
        const int end = int(qstrnlen(data, uint(size)));
        return QString::fromLatin1(data, end);
    }
    case SHOW_REAL:
        // The number as its C type holds it (an unsigned variable is not read signed).
        return DecodeByOrigin(data, size).Text();
    case SHOW_ENUM:
        return EnumText(g_enumHandle, originType,
                        IsUnsignedOrigin() ? qint64(DecodeUnsigned(data, size, width))
                                           : DecodeSigned(data, size, width));
    case SHOW_ARRAY_U8:
        return UnsignedArrayText(bytes, 1, 10, QString());
    case SHOW_ARRAY_U16:
        return UnsignedArrayText(bytes, 2, 10, QString());
    case SHOW_ARRAY_U32:
        return UnsignedArrayText(bytes, 4, 10, QString());
    case SHOW_ARRAY_S8:
        return SignedArrayText(bytes, 1, 10, QString());
    case SHOW_ARRAY_S16:
        return SignedArrayText(bytes, 2, 10, QString());
    case SHOW_ARRAY_S32:
        return SignedArrayText(bytes, 4, 10, QString());
    case SHOW_ARRAY_HEX8:
        return UnsignedArrayText(bytes, 1, 16, QStringLiteral("0x"));
    case SHOW_ARRAY_HEX16:
        return UnsignedArrayText(bytes, 2, 16, QStringLiteral("0x"));
    case SHOW_ARRAY_HEX32:
        return UnsignedArrayText(bytes, 4, 16, QStringLiteral("0x"));
    case SHOW_ARRAY_REAL: {
        // The element size is the variable's own length here, and a C type that is not real is
        // listed as signed integers. The limit keeps the cast to int positive; ArrayText answers
        // "ERR" for a size that is no integer width.
        if (originShowType != SHOW_REAL)
            return SignedArrayText(bytes, int(qMin<quint32>(length, 0x7fffffff)), 10, QString());
        if (length != 8 && length != 4)
            return QString();
        QStringList parts;
        const int step = int(length);
        // With 4-byte elements, 10 bytes give the ones at offsets 0 and 4, and the last 2 bytes
        // are left out.
        for (int off = 0; off + step <= size; off += step) {
            const VarValue v = step == 8 ? VarValue::FromDouble(LoadDouble(data, size, off))
                                         : VarValue::FromFloat(float(LoadFloat(data, size, off)));
            parts << v.Text();
        }
        return parts.join(QLatin1String(", "));
    }
    default: // the 64-bit array types and unknown indexes
        return QStringLiteral("ERR");
    }
}

// Formats a raw sample with the formula applied, but leaves lastVal and the statistics alone,
// unlike ApplyFormula.
QString VarDef::FormatRawValue(const QByteArray &bytes, int showType) const
{
    const QString formula = EvalFormula();
    // The range test relies on the single-value display types lying between SHOW_UNSIGNED and
    // SHOW_ENUM. Arrays, ASCII and variables without a formula in x go straight from the bytes,
    // which keeps 64-bit integers exact.
    if (showType < SHOW_UNSIGNED || showType > SHOW_ENUM || showType == SHOW_ASCII
        || !formula.contains(QLatin1Char('x')))
        return FormatRawAs(bytes, showType);
    const double x = RawToDouble(bytes);
    return FormatNumber(VarValue::FromDouble(std::isfinite(x) ? EvaluateFormula(formula, x) : x), showType,
                        length, originType);
}

QString VarDef::FormatValue(const VarValue &value) const
{
    return FormatNumber(value, showTypeIndex, length, originType);
}

QString VarDef::FormatValue(double value) const
{
    return FormatValue(VarValue::FromDouble(value));
}

QString VarDef::FormatNumber(double value, int showType, qint64 length, const QString &originType)
{
    return FormatNumber(VarValue::FromDouble(value), showType, length, originType);
}

// Prints a value that is already decoded, using the length and C type passed in instead of the
// members. The formula is expected to have been applied before.
QString VarDef::FormatNumber(const VarValue &value, int showType, qint64 length, const QString &originType)
{
    const qint64 w = length;
    // A value that was never set prints as an empty text rather than as 0.
    if (!value.IsValid())
        return QString();
    switch (showType) {
    case SHOW_UNSIGNED:
        if (!IsIntWidth(w))
            return QString();
        // Cut to the variable's width: the bits of 300 print as 44 at length 1.
        return QString::number(value.Bits() & LowMask(int(8 * w)));
    case SHOW_SIGNED:
        if (!IsIntWidth(w))
            return QString();
        // The top bit of the width is the sign: the bits of 200 print as -56 at length 1.
        return QString::number(qint64(SignExtend(value.Bits(), int(8 * w))));
    case SHOW_HEX:
    case SHOW_BINARY: {
        quint64 v = value.Bits();
        // Variables of other lengths show at most the low 32 bits, so a negative number does not
        // fill 16 hexadecimal digits. The length only sets the padding: a value of all ones at
        // length 1 prints as "0xFFFF FFFF".
        if (w != 8)
            v &= 0xffffffffu;
        return showType == SHOW_HEX ? HexTextOfWidth(v, w) : BinaryTextOfWidth(v, w);
    }
    case SHOW_REAL:
        return value.Text();
    case SHOW_ENUM:
        return EnumText(g_enumHandle, originType, qint64(value.Bits()));
    default:
        // A known display type that cannot show a single number gives "ERR", an unknown index an
        // empty text.
        if (showType >= 0 && showType < SHOW_TYPE_COUNT)
            return QStringLiteral("ERR");
        return QString();
    }
}

QList<double> VarDef::DecodeSamples(const QByteArray &block, int stride) const
{
    QList<double> values;
    if (length == 0 || block.isEmpty())
        return values;
    // A stride of 0 or less means samples packed one after another. A tail shorter than the step
    // is left out: 10 bytes at stride 4 give 2 values.
    const qint64 step = stride > 0 ? qint64(stride) : qint64(length);
    const qint64 n = block.size() / step;
    values.reserve(int(n));
    const char *data = block.constData();
    // The step is passed as the buffer size, so with a stride shorter than the variable the
    // missing bytes read as 0 instead of coming from the next sample.
    for (qint64 i = 0; i < n; ++i)
        values << DecodeByOrigin(data + i * step, int(step)).ToDouble();
    return values;
}

QList<double> VarDef::ParseRecord(const QByteArray &data, const RttDataFields &fields,
                                  int &position) const
{
    QList<double> values;
    for (const VarValue &v : ParseRecordValues(data, fields, position))
        values << v.ToDouble();
    return values;
}

// Reads whole records from position on and returns one value for each field, in field order.
// Afterwards position stands on the first byte not used, so the caller can keep an incomplete
// record and go on once more data has arrived.
QVector<VarValue> VarDef::ParseRecordValues(const QByteArray &data, const RttDataFields &fields,
                                            int &position) const
{
    QVector<VarValue> values;
    qint64 recordSize = 0;
    for (const RttDataField &f : fields)
        recordSize += f.size;
    // A layout without bytes would never advance the loop below; the data counts as used up
    // instead.
    if (recordSize == 0) {
        position = data.size();
        return values;
    }
    if (position < 0)
        position = 0;
    const char *bytes = data.constData();
    // With 6-byte records, 20 bytes read from position 0 yield three records and leave position at
    // 18.
    while (position + recordSize <= data.size()) {
        for (const RttDataField &f : fields) {
            const char *field = bytes + position;
            const int size = int(f.size);
            const QChar letter = f.type.isEmpty() ? QChar() : f.type.at(0);
            // A field with an unknown type or an unsuitable size gives 0 but still takes its place
            // and its bytes, so the fields behind it keep their index and offset.
            VarValue v = VarValue::FromDouble(0.0);
            if (f.type == QLatin1String("u")) {
                v = VarValue::FromUnsigned(IsIntWidth(size) ? DecodeUnsigned(field, size, size) : 0);
            } else if (f.type.size() == 1
                       && (letter == QLatin1Char('i') || letter == QLatin1Char('s')
                           || letter == QLatin1Char('n'))) {
                v = VarValue::FromSigned(IsIntWidth(size) ? DecodeSigned(field, size, size) : 0);
            } else if (f.type.size() == 1
                       && (letter == QLatin1Char('r') || letter == QLatin1Char('f')
                           || letter == QLatin1Char('d'))) {
                if (size == 8)
                    v = VarValue::FromDouble(LoadDouble(field, size, 0));
                else if (size == 4)
                    v = VarValue::FromFloat(float(LoadFloat(field, size, 0)));
            }
            values << v;
            position += size;
        }
    }
    return values;
}

bool VarDef::IsUnsignedOrigin() const
{
    // An enum counts as unsigned until SetOriginType finds a negative constant. Real types do not
    // count as unsigned.
    return originShowType == SHOW_UNSIGNED || originShowType == SHOW_HEX
           || originShowType == SHOW_BINARY || (originShowType == SHOW_ENUM && !m_enumSigned);
}

// The result of one write conversion: on success the bytes to write and the value as a text the
// way the variable will hold it, on failure the reason.
struct VarDef::WriteOutcome
{
    QByteArray bytes;
    QString stored;
    QString error;
};

namespace {

// The write conversion's texts, under a translation context of their own.
struct WriteText
{
    Q_DECLARE_TR_FUNCTIONS(WriteText)
};

// A number as a write text gives it: a whole number exactly, any other one as a double.
struct TextNumber
{
    bool whole = false;
    bool negative = false;
    quint64 magnitude = 0; // of a whole number
    double value = 0.0;    // the number, a whole one too (rounded to a double)
};

enum class TextParse { Number, NotNumber, OutOfRange };

int DigitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'Z')
        return u - 'A' + 10;
    // Larger than any base up to 36, so the test against the base in ParseTextNumber turns down
    // other characters together with digits too large for the base.
    return 99;
}

// One optional sign, then a whole number in the base (hexadecimal with an optional "0x"), or a
// decimal number with a fraction or an exponent (in base 10 any decimal number; in the other
// bases one with a point). A whole number past 64 bits, and a decimal number past the range of
// a double or so small that a double holds it as 0, are out of range.
TextParse ParseTextNumber(const QString &text, int base, TextNumber &out)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.at(0) == QLatin1Char('-');
        t.remove(0, 1);
    }
    // A second sign or a blank after the sign is refused here, as in "--5" and "- 5". from_chars
    // further down would accept a minus of its own and turn "--5" into 5.
    if (t.isEmpty() || t.at(0).isSpace() || t.at(0) == QLatin1Char('-') || t.at(0) == QLatin1Char('+'))
        return TextParse::NotNumber;
    QStringRef digits(&t);
    const bool prefixed = base == 16 && (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X")));
    if (prefixed)
        digits = t.midRef(2);
    bool whole = !digits.isEmpty();
    bool overflow = false;
    quint64 magnitude = 0;
    for (const QChar c : digits) {
        const int d = DigitValue(c);
        if (d >= base) {
            whole = false;
            break;
        }
        // Tested before multiplying, because unsigned overflow wraps without notice:
        // 18446744073709551615 still passes and a last digit of 6 sets the flag. The scan goes on
        // after an overflow, since a later point can still make the text a decimal number.
        if (magnitude > (std::numeric_limits<quint64>::max() - quint64(d)) / quint64(base))
            overflow = true;
        else
            magnitude = magnitude * quint64(base) + quint64(d);
    }
    if (whole) {
        if (overflow)
            return TextParse::OutOfRange;
        out.whole = true;
        // "-0" is not negative, so it passes even where the lowest value allowed is 0.
        out.negative = negative && magnitude != 0;
        out.magnitude = magnitude;
        out.value = negative ? -double(magnitude) : double(magnitude);
        return TextParse::Number;
    }
    // In base 16 "1e5" was already taken above as the whole number 485. Only a point sends a text
    // of base 2 or 16 on to the decimal reading, so "1.5" is one and a half in every base.
    if (prefixed || (base != 10 && !t.contains(QLatin1Char('.'))))
        return TextParse::NotNumber;
    const QByteArray latin = t.toLatin1();
    const char *end = latin.constData() + latin.size();
    double d = 0.0;
    const auto res = std::from_chars(latin.constData(), end, d);
    // The number has to reach the end of the text, so "12abc" is refused. A result out of range is
    // let through here to be reported as such below.
    if (res.ptr != end || (res.ec != std::errc() && res.ec != std::errc::result_out_of_range))
        return TextParse::NotNumber;
    // from_chars also accepts "inf", which ends here as out of range, and "nan", which is refused
    // below as no number.
    if (res.ec == std::errc::result_out_of_range || std::isinf(d))
        return TextParse::OutOfRange;
    if (std::isnan(d))
        return TextParse::NotNumber;
    out.whole = false;
    out.negative = negative;
    out.value = negative ? -d : d;
    return TextParse::Number;
}

// Returns false so that a conversion can set its reason and leave in one statement.
bool Refuse(QString &error, const QString &why)
{
    error = why;
    return false;
}

QString OutOfRangeText(const QString &text, const QString &range)
{
    return WriteText::tr("数值超出范围: %1 (可写 %2)").arg(text.trimmed(), range);
}

QString RealRangeText(int length)
{
    const QString largest = length == 8 ? NumberText(std::numeric_limits<double>::max())
                                        : NumberText(std::numeric_limits<float>::max());
    // denorm_min is used because min() of a floating type is its smallest normal number, while
    // StoreReal also writes the smaller ones below it.
    const QString smallest = length == 8 ? NumberText(std::numeric_limits<double>::denorm_min())
                                         : NumberText(std::numeric_limits<float>::denorm_min());
    return WriteText::tr("0 或绝对值 %1 ~ %2 之间的数").arg(smallest, largest);
}

QString WidthText(qint64 length)
{
    return WriteText::tr("不支持 %1 字节宽的变量").arg(length);
}

} // namespace

// Gives both limits as magnitudes, with the sign kept apart, so that 64-bit limits fit as well. A
// signed byte has 128 and 127, meaning -128 ~ 127.
bool VarDef::IntegerLimits(WriteRange range, quint64 &mostNegative, quint64 &largest,
                           QString &error) const
{
    const qint64 w = length;
    if (!IsIntWidth(w))
        return Refuse(error, WidthText(w));
    const int bits = IsBitField() ? int(bitSize) : int(8 * w);
    // A 6-bit field at offset 4 does not fit a 1-byte variable. This test has to come before the
    // shifts below, which are defined only up to 64 bits.
    if (bits > 8 * w || (IsBitField() && quint64(bitOffset) + bitSize > quint64(8 * w)))
        return Refuse(error, WriteText::tr("位域不在变量的 %1 字节之内").arg(w));
    // Magnitudes of the most negative and of the largest value the text may give.
    const quint64 signedMin = quint64(1) << (bits - 1);
    const quint64 signedMax = LowMask(bits - 1);
    mostNegative = 0;
    largest = LowMask(bits);
    if (IsBoolCType(originType)) {
        // A bool takes 0 or 1 whatever the display type and however wide its storage.
        largest = 1;
        return true;
    }
    switch (range) {
    // Each bit pattern of the width as an unsigned number: a byte takes 0 ~ 255 even if its type
    // is signed, and no negative number.
    case RANGE_PATTERN:
        break;
    case RANGE_SIGNED_VIEW:
        // The signed view of the width, and whatever else the variable's own type holds.
        mostNegative = signedMin;
        // In the signed view an unsigned byte takes -128 ~ 255 and a signed one -128 ~ 127.
        if (!IsUnsignedOrigin())
            largest = signedMax;
        break;
    case RANGE_VALUE:
        // By its own type an unsigned byte takes 0 ~ 255 and a signed one -128 ~ 127.
        if (!IsUnsignedOrigin()) {
            mostNegative = signedMin;
            largest = signedMax;
        }
        break;
    }
    return true;
}

QString VarDef::IntegerRangeText(quint64 mostNegative, quint64 largest)
{
    const QString lowest = mostNegative ? QStringLiteral("-%1").arg(mostNegative) : QStringLiteral("0");
    return QStringLiteral("%1 ~ %2").arg(lowest).arg(largest);
}

bool VarDef::StoreWhole(const QString &text, bool negative, quint64 magnitude, bool exact,
                        WriteRange range, WriteOutcome &out) const
{
    quint64 mostNegative = 0;
    quint64 largest = 0;
    if (!IntegerLimits(range, mostNegative, largest, out.error))
        return false;
    // A bool is 0 or 1 as typed, never a number rounded to it.
    if ((negative ? magnitude > mostNegative : magnitude > largest)
        || (!exact && IsBoolCType(originType)))
        return Refuse(out.error, OutOfRangeText(text, IntegerRangeText(mostNegative, largest)));
    // Two's complement in 64 bits; LittleEndian later cuts it to the length, so -2 becomes FE for
    // one byte.
    quint64 value = negative ? quint64(0) - magnitude : magnitude;
    // The field moves to its place with zeros around it: 5 in a 3-bit field at offset 4 gives
    // 0x50. The neighbouring bits are added later by MergeBitField.
    if (IsBitField())
        value = (value & LowMask(int(bitSize))) << bitOffset;
    out.bytes = LittleEndian(value, int(length));
    // An exact number is reported as it was typed, a rounded one as the number really written.
    out.stored = exact ? text
                       : (negative ? QStringLiteral("-%1").arg(magnitude) : QString::number(magnitude));
    return true;
}

bool VarDef::StoreReal(const QString &text, double value, bool exact, WriteOutcome &out) const
{
    if (length != 4 && length != 8)
        return Refuse(out.error, WidthText(length));
    if (length == 8) {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        out.bytes = LittleEndian(bits, 8);
        out.stored = exact ? text : NumberText(value);
        return true;
    }
    // From here on a double rounds to infinity as a float.
    static const double kFloatOverflow = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
    // The cast is made only for values within range, because converting a double beyond the range
    // of a float is undefined.
    const float f = std::fabs(value) < kFloatOverflow ? float(value) : 0.0f;
    // A number such as 1e-50, which a float would hold as 0, is refused rather than written as 0.
    if (std::fabs(value) >= kFloatOverflow || (f == 0.0f && value != 0.0))
        return Refuse(out.error, OutOfRangeText(text, RealRangeText(4)));
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    out.bytes = LittleEndian(bits, 4);
    // 0.5 keeps its typed text, while 0.1 has no exact float and is reported as the float written.
    out.stored = exact && double(f) == value ? text : NumberText(f);
    return true;
}

bool VarDef::ConvertNumber(const QString &text, int base, WriteRange range, bool realAsNumber,
                           WriteOutcome &out) const
{
    // A float or double holds the number itself, whatever base the window shows it in.
    const bool real = realAsNumber && originShowType == SHOW_REAL && !IsBoolCType(originType);
    // Words the message with the limits of the target. If IntegerLimits itself fails, its own
    // reason stands instead.
    const auto outOfRange = [&]() {
        if (real)
            return Refuse(out.error, OutOfRangeText(text, RealRangeText(int(length))));
        quint64 mostNegative = 0;
        quint64 largest = 0;
        if (!IntegerLimits(range, mostNegative, largest, out.error))
            return false;
        return Refuse(out.error, OutOfRangeText(text, IntegerRangeText(mostNegative, largest)));
    };
    TextNumber number;
    switch (ParseTextNumber(text, base, number)) {
    case TextParse::NotNumber:
        return Refuse(out.error, WriteText::tr("不是有效的数值: %1").arg(text.trimmed()));
    case TextParse::OutOfRange:
        return outOfRange();
    case TextParse::Number:
        break;
    }
    if (real) {
        // A whole number is exact if it survives the way through a double: 2^53 + 1 does not. The
        // comparison with 2^64 comes first, because casting a double that large to quint64 is
        // undefined. Other numbers exist only as the double and count as exact.
        const bool exact = !number.whole
                           || (std::fabs(number.value) < kRange64
                               && quint64(std::fabs(number.value)) == number.magnitude);
        return StoreReal(text, number.value, exact, out);
    }
    // Whole numbers go on by their magnitude, not by the double, so all 64 bits are kept.
    if (number.whole)
        return StoreWhole(text, number.negative, number.magnitude, true, range, out);
    const double r = Round(number.value);
    // Tested before the cast to quint64 below, which is undefined from 2^64 on.
    if (!(std::fabs(r) < kRange64))
        return outOfRange();
    // "2.5" is stored as 3 and marked as rounded, while "2e3" stays exact. -0.4 rounds to 0 and is
    // then no longer negative.
    return StoreWhole(text, r < 0, quint64(std::fabs(r)), r == number.value, range, out);
}

bool VarDef::ConvertText(const QString &text, QByteArray &bytes, QString *stored,
                         QString *error) const
{
    // Only what a window configured in the current collection says how the text is typed.
    const int index = showTypeSet ? showTypeIndex.load() : originShowType;
    WriteOutcome out;
    bool ok = false;
    switch (index) {
    case SHOW_UNSIGNED:
        ok = ConvertNumber(text, 10, RANGE_PATTERN, true, out);
        break;
    case SHOW_HEX:
        ok = ConvertNumber(text, 16, RANGE_PATTERN, true, out);
        break;
    case SHOW_BINARY:
        ok = ConvertNumber(text, 2, RANGE_PATTERN, true, out);
        break;
    case SHOW_SIGNED:
        ok = ConvertNumber(text, 10, RANGE_SIGNED_VIEW, true, out);
        break;
    case SHOW_ENUM:
    case SHOW_REAL:
        ok = ConvertNumber(text, 10, RANGE_VALUE, true, out);
        break;
    case SHOW_ASCII: {
        // Without a length there is no byte to write, so even an empty text is refused.
        if (length == 0) {
            out.error = WidthText(0);
            break;
        }
        // Exactly `length` bytes: a shorter text is zero-padded, a longer one cut.
        QByteArray latin = text.toLatin1().left(int(qMin<quint32>(length, 0x7fffffff)));
        out.stored = QString::fromLatin1(latin);
        if (quint32(latin.size()) < length)
            latin.append(QByteArray(int(length) - latin.size(), '\0'));
        out.bytes = latin;
        ok = true;
        break;
    }
    default:
        if (index >= SHOW_ARRAY_U8 && index < SHOW_TYPE_COUNT)
            qDebug() << "数组设值待添加";
        out.error = WriteText::tr("数组变量不能按一个值写入");
        break;
    }
    if (!ok) {
        if (error)
            *error = out.error;
        return false;
    }
    // Set only after success: a refused text leaves the caller's bytes and stored text as they
    // were.
    bytes = out.bytes;
    if (stored)
        *stored = out.stored;
    return true;
}

bool VarDef::TextToRawInt(const QString &text, int base)
{
    WriteOutcome out;
    // Passing false for realAsNumber makes the text a bit pattern even for a float: "3F800000" in
    // base 16 stages the bytes of 1.0.
    if (!ConvertNumber(text, base, RANGE_PATTERN, false, out))
        return false;
    raw = out.bytes;
    return true;
}

// Stages the bytes of the text in raw, which stays unchanged when the text is refused. For a bit
// field the staged bytes hold zeros around the field until MergeBitField has run.
bool VarDef::TextToRaw(const QString &text)
{
    QByteArray bytes;
    if (!ConvertText(text, bytes))
        return false;
    raw = bytes;
    return true;
}

// Puts the staged field into a copy of the variable's current bytes and makes that the new raw. It
// has to follow TextToRaw or TextToRawInt; writing their result directly would clear the bits next
// to the field.
void VarDef::MergeBitField(const QByteArray &current)
{
    if (!IsBitField())
        return;
    QBitArray result = BytesToBits(current);
    const QBitArray staged = BytesToBits(raw);
    const qint64 end = qint64(bitOffset) + bitSize;
    // Current bytes too short for the field grow to whole bytes, with the new bits 0: a field
    // ending at bit 11 needs 16 bits.
    if (end > result.size())
        result.resize(int((end + 7) / 8 * 8));
    // Only the field's own bits come from raw: for 3 bits at offset 4 these are bits 4 to 6, and
    // the others keep their current state. Bits that raw does not reach are cleared.
    for (qint64 n = bitOffset; n < end && n < result.size(); ++n)
        result.setBit(int(n), n < staged.size() && staged.testBit(int(n)));
    raw = BitsToBytes(result);
}
