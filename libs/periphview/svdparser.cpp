/*
 * Parses a CMSIS-SVD description into peripherals, registers, fields and enumerated values for an
 * SDevice. Load makes one pass over the XML and parks each peripheral as a Pending record, holding
 * its own values and flags for which of them were given. Once the whole file has been read,
 * Resolve follows the derivedFrom links and Build merges device defaults, base and own values, so
 * a peripheral may derive from one that comes later. A fault in the content is recorded with its
 * line and costs at most the element concerned, while malformed XML leaves the device as it was.
 * Running totals keep the model within fixed caps.
 */
#include "svdparser.h"

#include "boundedfilereader.h"
#include "bulkmemory.h"
#include "functool.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Limits the stored messages only: m_errorCount keeps counting, and ErrorText reports the
// difference.
constexpr int kMaxListedErrors = 50;
// Enumerated values with more "don't care" bits than this are not expanded.
constexpr int kMaxDontCareBits = 8;
// Highest bit a field may reach, which leaves room for fields of 64-bit registers.
constexpr uint kMaxBitNumber = 63;
// Bounds the memory of the shared-text pool for files with mostly unique texts.
constexpr int kMaxSharedTexts = 200000;

// Knows nothing of the base: 'a' gives 10 even in a decimal number, and Accumulate rejects it
// there because 10 is not below the base.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Converts the characters in [from, to) and leaves `out` untouched on failure. An empty range
// fails, so a bare "0x" is an error and not zero.
bool Accumulate(const char *text, int from, int to, int base, uint &out)
{
    if (from >= to)
        return false;
    quint64 v = 0;
    for (int i = from; i < to; ++i) {
        const int d = DigitValue(text[i]);
        if (d < 0 || d >= base)
            return false;
        v = v * uint(base) + uint(d);
        // Tested after each digit, so the 64-bit accumulator cannot wrap however long the text is.
        // "4294967295" passes; "4294967296" fails on its last digit.
        if (v > 0xFFFFFFFFull)
            return false;
    }
    out = uint(v);
    return true;
}

// Matches six ASCII characters only, so the bytes of a multi-byte UTF-8 character are never taken
// for white space.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Bounds of the text without surrounding white space.
void TrimBounds(const char *text, int size, int &from, int &to)
{
    // A text that is blank throughout ends with from == to, which Accumulate then refuses as
    // empty.
    from = 0;
    to = size;
    while (from < to && IsBlank(text[from]))
        ++from;
    while (to > from && IsBlank(text[to - 1]))
        --to;
}

// Sizes below 8 are given in bytes.
uint SizeInBits(uint size)
{
    // 4 becomes 32, while 8, 16 and 32 pass unchanged; 0 stays 0.
    return size < 8 ? size * 8 : size;
}

// `second` must be a lower-case letter: subtracting 32 gives its ASCII capital, so both "0x" and
// "0X" match. The bound on `to` keeps the look-ahead inside the trimmed text.
bool HasPrefix(const char *text, int to, int at, char first, char second)
{
    return at + 1 < to && text[at] == first && (text[at + 1] == second || text[at + 1] == second - 32);
}

} // namespace

// Reads the current element as a number and records an error if it is none. `where` is a callable,
// so the text naming the place is built only when there is an error to report. `leftOut` merely
// adds "skipped" to the message; dropping the element is up to the caller, which acts on the
// result.
template <typename Where>
bool CSvdParser::ReadNumber(const char *tag, uint &out, Where where, bool leftOut, Form form)
{
    // Taken before the text is consumed, so that the message refers to the element itself and not
    // to what follows it.
    const qint64 at = m_xml->Offset();
    const Bytes text = ReadBytes();
    const bool ok = form == HexForm ? ParseHex(text.data, text.size, out)
                                    : ParseUInt(text.data, text.size, out);
    if (ok)
        return true;
    // The parsers leave `out` alone on failure, so it is set here to give callers a defined value.
    out = 0;
    QString message = tr("<%1> 的值 \"%2\" 不是有效数字").arg(QLatin1String(tag), text.ToString());
    const QString place = where();
    if (!place.isEmpty())
        message += QStringLiteral(" (%1)").arg(place);
    if (leftOut)
        message += tr("，已跳过");
    AddError(at, message);
    return false;
}

CSvdParser::CSvdParser(SDevice *device) : m_device(device) {}

// Frees the parsed peripherals and any built results the device has not taken. Load clears
// `result` when it hands one over, so nothing the device holds is deleted here.
CSvdParser::~CSvdParser()
{
    for (Pending &p : m_pending) {
        delete p.own;
        delete p.result;
    }
}

// Picks the base from the prefix: "0x1F" is 31, "0b101" and "#101" are 5, and anything else is
// decimal, so "010" is 10 and not octal. One leading "+" is accepted; a minus sign is not a digit
// and fails.
bool CSvdParser::ParseUInt(const char *text, int size, uint &out)
{
    int from, to;
    TrimBounds(text, size, from, to);
    if (from < to && text[from] == '+')
        ++from;
    if (HasPrefix(text, to, from, '0', 'x'))
        return Accumulate(text, from + 2, to, 16, out);
    if (HasPrefix(text, to, from, '0', 'b'))
        return Accumulate(text, from + 2, to, 2, out);
    if (from < to && text[from] == '#')
        return Accumulate(text, from + 1, to, 2, out);
    return Accumulate(text, from, to, 10, out);
}

// Reads hexadecimal with or without the prefix, so "400" gives 1024. There is no binary form here:
// "0b1" is made of three hex digits and gives 0xB1.
bool CSvdParser::ParseHex(const char *text, int size, uint &out)
{
    int from, to;
    TrimBounds(text, size, from, to);
    if (HasPrefix(text, to, from, '0', 'x'))
        from += 2;
    return Accumulate(text, from, to, 16, out);
}

bool CSvdParser::ParseHex(const QString &text, uint &out)
{
    const QByteArray bytes = text.toLatin1();
    return ParseHex(bytes.constData(), bytes.size(), out);
}

bool CSvdParser::ParseDec(const char *text, int size, uint &out)
{
    int from, to;
    TrimBounds(text, size, from, to);
    return Accumulate(text, from, to, 10, out);
}

// Serves one file per parser, because the pending list, totals and errors are not reset. False
// does not mean that nothing was loaded: after an unreadable file or malformed XML the device is
// unchanged, but after faults in the content the remaining peripherals have been added and
// ErrorText lists what was wrong.
bool CSvdParser::Load(const QString &path, Scope scope)
{
    m_fileName = QFileInfo(path).fileName();
    QString refusal;
    CBoundedFileReader reader(path, kMaxFileBytes);
    // Read into memory, not mapped: a mapped file that shrinks while it is parsed (an
    // editor saving it, a copy in progress) ends the process with a bus error. A large file
    // goes into bulk memory, which spares a page fault every 4 KiB of it.
    CBulkFileBytes whole;
    if (!reader.Open(&refusal) || !whole.Read(reader, &refusal)) {
        m_errors.append(refusal);
        m_errorCount = 1;
        return false;
    }
    const QByteArray &data = whole.Bytes();
    // Peripherals the device already holds count towards the caps, so the limits apply to the
    // whole model and not to each file.
    for (const SPeripheral *per : qAsConst(m_device->peripherals)) {
        const Cost held = CostOf(per);
        m_total.registers += held.registers;
        m_total.fields += held.fields;
        m_total.enumValues += held.enumValues;
    }
    CXmlScanner xml(data);
    m_xml = &xml;
    if (m_xml->ReadNextStartElement())
        ReadDevice(scope);
    m_xml->Finish();

    // Tested before the device is touched. The pending peripherals stay with the parser and go
    // with its destructor.
    if (m_xml->HasError()) {
        const qint64 at = m_xml->ErrorOffset();
        const QString msg = QObject::tr("解析xml文件 %1 失败, err=%2, line=%3, column=%4")
                                .arg(path, m_xml->ErrorString(), QString::number(m_xml->LineAt(at)),
                                     QString::number(m_xml->ColumnAt(at)));
        qDebug().noquote() << msg;
        // Replaces the faults found so far: once the XML itself is broken, only that error is
        // reported.
        m_errors = QStringList{msg};
        m_errorCount = 1;
        m_xml = nullptr;
        return false;
    }

    // With PeripheralsOnly the device keeps its name, texts and defaults, and Build applies those
    // existing defaults to the new peripherals.
    if (scope == WholeDevice) {
        m_device->name = m_deviceTexts.value(QStringLiteral("name"));
        m_device->description = m_deviceTexts.value(QStringLiteral("description"));
        m_device->vendor = m_deviceTexts.value(QStringLiteral("vendor"));
        m_device->vendorID = m_deviceTexts.value(QStringLiteral("vendorID"));
        m_device->series = m_deviceTexts.value(QStringLiteral("series"));
        m_device->version = m_deviceTexts.value(QStringLiteral("version"));
        m_device->licenseText = m_deviceTexts.value(QStringLiteral("licenseText"));
        if (m_device->name.isEmpty())
            AddError(0, tr("<device> 没有名称"));
        // Must be set before the Resolve loop below, since Build starts from these defaults.
        m_device->m_defaults.size = m_deviceProps.size;
        m_device->m_defaults.access = m_deviceProps.access;
        m_device->m_defaults.resetValue = m_deviceProps.resetValue;
        m_device->m_defaults.resetMask = m_deviceProps.resetMask;
    }

    // A peripheral may have been built already as the base of an earlier one; Resolve then returns
    // at once.
    for (int i = 0; i < m_pending.size(); ++i)
        Resolve(i);
    // Appended only after all are resolved, and in file order, whatever order derivation built
    // them in. Until then FindPeriph sees just the peripherals held before this load.
    m_device->peripherals.reserve(m_device->peripherals.size() + m_pending.size());
    for (Pending &p : m_pending) {
        m_device->peripherals.append(p.result);
        // The device owns the peripheral from here on; a pointer left behind would be deleted a
        // second time by the destructor.
        p.result = nullptr;
    }
    // The scanner is a local of this function. The pointer is kept until now because Resolve and
    // Build still report errors, and AddError needs the scanner to turn offsets into lines.
    m_xml = nullptr;
    return m_errorCount == 0;
}

// With 53 faults this gives the 50 stored messages and a last line saying that 3 more are not
// listed.
QString CSvdParser::ErrorText() const
{
    QStringList lines = m_errors;
    if (m_errorCount > m_errors.size())
        lines.append(tr("另有 %1 处问题未列出").arg(m_errorCount - m_errors.size()));
    return lines.join(QLatin1Char('\n'));
}

// Collects the device's own values in members instead of writing them to the device, so that Load
// can still drop them if the XML turns out to be broken further on.
void CSvdParser::ReadDevice(Scope scope)
{
    auto nowhere = [] { return QString(); };
    while (m_xml->ReadNextStartElement()) {
        if (IsTag("peripherals")) {
            ReadPeripherals();
        } else if (scope == PeripheralsOnly) {
            // Sits behind the test for peripherals and ahead of all others, so a PeripheralsOnly
            // load reads nothing else from the device element.
            m_xml->SkipCurrentElement();
        } else if (IsTag("name")) {
            m_deviceTexts.insert(QStringLiteral("name"), ReadName());
        } else if (IsTag("vendor") || IsTag("vendorID") || IsTag("series") || IsTag("version")
                   || IsTag("description") || IsTag("licenseText")) {
            // Copied before ReadText moves the scanner past this element.
            const QString tag = m_xml->Name();
            m_deviceTexts.insert(tag, ReadText());
        } else if (IsTag("size")) {
            if (ReadNumber("size", m_deviceProps.size, nowhere, false))
                m_deviceProps.size = SizeInBits(m_deviceProps.size);
        } else if (IsTag("access")) {
            m_deviceProps.access = ReadText();
        } else if (IsTag("resetValue")) {
            ReadNumber("resetValue", m_deviceProps.resetValue, nowhere, false);
        } else if (IsTag("resetMask")) {
            ReadNumber("resetMask", m_deviceProps.resetMask, nowhere, false);
        } else {
            m_xml->SkipCurrentElement();
        }
    }
}

// Keeps each usable peripheral in file order; ReadPeripheral signals a rejected one by leaving
// `own` null.
void CSvdParser::ReadPeripherals()
{
    while (m_xml->ReadNextStartElement()) {
        Pending p;
        p.own = new SPeripheral;
        ReadPeripheral(p);
        if (!p.own)
            continue;
        // With duplicate names the first one is the target of derivedFrom. Both still become
        // peripherals.
        if (!m_pendingByName.contains(p.own->name))
            m_pendingByName.insert(p.own->name, m_pending.size());
        m_pending.append(p);
    }
}

// Fills `own` with the values written in the file and notes in `given` which tags occurred. Build
// needs the flags to tell a value that was stated from one that is missing and has to come from
// the base.
void CSvdParser::ReadPeripheral(Pending &p)
{
    SPeripheral *per = p.own;
    // Reads the name when an error is reported, so a fault ahead of the name element is reported
    // without a name.
    auto where = [per] { return per->name; };
    p.at = m_xml->Offset();
    // Kept apart from the name, so an empty derivedFrom still counts as derived and is reported in
    // Build as not found.
    p.derived = m_xml->HasAttribute(QLatin1String("derivedFrom"));
    p.derivedFrom = m_xml->Attribute(QLatin1String("derivedFrom"));
    bool usable = true;
    while (m_xml->ReadNextStartElement()) {
        if (IsTag("name")) {
            per->name = ReadName();
        } else if (IsTag("version")) {
            per->version = ReadText();
            p.given |= GivenVersion;
        } else if (IsTag("description")) {
            per->description = ReadText();
            p.given |= GivenDescription;
        } else if (IsTag("groupName")) {
            per->groupName = ReadText();
            p.given |= GivenGroup;
        } else if (IsTag("access")) {
            per->access = ReadText();
            p.props.access = per->access;
            p.props.given |= PropAccess;
            p.given |= GivenAccess;
        } else if (IsTag("baseAddress")) {
            // Set even if the number turns out unreadable, so that the check after the loop does
            // not report the same address as missing too.
            p.given |= GivenBase;
            // `&=` always evaluates the call, so the element is read and checked even if an
            // earlier one has failed already.
            usable &= ReadNumber("baseAddress", per->baseAddress, where, true, HexForm);
        } else if (IsTag("size")) {
            p.given |= GivenSize;
            // An unreadable size leaves PropSize unset, so the registers take theirs from the base
            // or the device defaults. per->size holds the number as written and props.size the
            // number of bits.
            if (ReadNumber("size", per->size, where, false)) {
                p.props.size = SizeInBits(per->size);
                p.props.given |= PropSize;
            }
        } else if (IsTag("resetValue")) {
            if (ReadNumber("resetValue", p.props.resetValue, where, false))
                p.props.given |= PropReset;
        } else if (IsTag("resetMask")) {
            if (ReadNumber("resetMask", p.props.resetMask, where, false))
                p.props.given |= PropResetMask;
        } else if (IsTag("addressBlock")) {
            p.given |= GivenBlock;
            ReadAddressBlock(per);
        } else if (IsTag("interrupt")) {
            p.given |= GivenInterrupt;
            ReadInterrupt(per);
        } else if (IsTag("registers")) {
            ReadRegisters(p);
        } else {
            m_xml->SkipCurrentElement();
        }
    }
    if (per->name.isEmpty()) {
        AddError(p.at, tr("<%1> 没有名称，已跳过").arg(QStringLiteral("peripheral")));
        usable = false;
    } else if (!p.derived && !(p.given & GivenBase)) {
        // A derived peripheral may leave out the address, since Build starts from a copy of its
        // base.
        AddError(p.at, tr("<%1> 缺少 <%2> (%3)，已跳过")
                           .arg(QStringLiteral("peripheral"), QStringLiteral("baseAddress"), per->name));
        usable = false;
    }
    if (!usable) {
        delete p.own;
        p.own = nullptr;
    }
}

// There is room for one block, so a later addressBlock replaces an earlier one. Clearing all three
// values first keeps the two from mixing when the later one is incomplete.
void CSvdParser::ReadAddressBlock(SPeripheral *per)
{
    auto where = [per] { return per->name; };
    per->blockOffset = 0;
    per->blockSize = 0;
    per->blockUsage.clear();
    while (m_xml->ReadNextStartElement()) {
        if (IsTag("offset"))
            ReadNumber("offset", per->blockOffset, where, false);
        else if (IsTag("size"))
            ReadNumber("size", per->blockSize, where, false, HexForm);
        else if (IsTag("usage"))
            per->blockUsage = ReadText();
        else
            m_xml->SkipCurrentElement();
    }
}

// As with the address block, the last interrupt stays and takes nothing over from the one before.
void CSvdParser::ReadInterrupt(SPeripheral *per)
{
    auto where = [per] { return per->name; };
    per->interruptName.clear();
    per->interruptValue = 0;
    while (m_xml->ReadNextStartElement()) {
        if (IsTag("name"))
            per->interruptName = ReadText();
        else if (IsTag("value"))
            ReadNumber("value", per->interruptValue, where, false);
        else
            m_xml->SkipCurrentElement();
    }
}

void CSvdParser::ReadRegisters(Pending &p)
{
    while (m_xml->ReadNextStartElement()) {
        if (IsTag("register"))
            ReadRegister(p);
        else
            m_xml->SkipCurrentElement();
    }
}

// Reads one register and adds it to the peripheral, or adds `dim` copies of it for an array. Each
// append to `registers` is paired with one to `regGiven`, because Build looks up the flags by the
// register's index.
void CSvdParser::ReadRegister(Pending &p)
{
    const qint64 start = m_xml->Offset();
    auto *reg = new SRegister;
    // Counts the fields and enumerated values of this register while it is being read. They enter
    // m_total only when Admit accepts the register as a whole.
    m_open = Cost();
    quint8 given = 0;
    bool usable = true;
    bool hasOffset = false;
    uint dim = 0;
    // Captures by reference, so each message carries the name as read up to that point.
    auto where = [&]() -> QString { return p.own->name + QLatin1Char('.') + reg->name; };
    while (m_xml->ReadNextStartElement()) {
        if (IsTag("name")) {
            reg->name = ReadName();
        } else if (IsTag("description")) {
            reg->description = ReadText();
        } else if (IsTag("access")) {
            reg->access = ReadText();
            given |= PropAccess;
        } else if (IsTag("addressOffset")) {
            // Set before parsing for the same reason as GivenBase: an unreadable offset is not
            // reported as missing as well.
            hasOffset = true;
            usable &= ReadNumber("addressOffset", reg->addressOffset, where, true);
        } else if (IsTag("size")) {
            given |= PropSize;
            usable &= ReadNumber("size", reg->size, where, true);
            reg->size = SizeInBits(reg->size);
        } else if (IsTag("resetValue")) {
            given |= PropReset;
            ReadNumber("resetValue", reg->resetValue, where, false);
        } else if (IsTag("resetMask")) {
            given |= PropResetMask;
            ReadNumber("resetMask", reg->resetMask, where, false);
        } else if (IsTag("dim")) {
            const qint64 at = m_xml->Offset();
            usable &= ReadNumber("dim", dim, where, true);
            if (dim > kMaxDim) {
                AddError(at, tr("<dim> %1 超过上限 %2 (%3)，已跳过")
                                 .arg(QString::number(dim), QString::number(kMaxDim), where()));
                usable = false;
            }
            // Clamped so that the cast to int stays in range even for a rejected register. A `dim`
            // of 0 is treated like a register without one.
            reg->dim = int(qMin(dim, kMaxDim));
        } else if (IsTag("dimIncrement")) {
            usable &= ReadNumber("dimIncrement", reg->dimIncrement, where, true);
        } else if (IsTag("dimIndex")) {
            const qint64 at = m_xml->Offset();
            ParseDimIndex(ReadText(), reg->dimIndex, at, where());
        } else if (IsTag("fields")) {
            while (m_xml->ReadNextStartElement()) {
                if (IsTag("field"))
                    ReadField(reg, where());
                else
                    m_xml->SkipCurrentElement();
            }
        } else {
            m_xml->SkipCurrentElement();
        }
    }
    if (reg->name.isEmpty()) {
        AddError(start, tr("<%1> 没有名称 (%2)，已跳过").arg(QStringLiteral("register"), p.own->name));
        usable = false;
    } else if (!hasOffset) {
        AddError(start, tr("<%1> 缺少 <%2> (%3)，已跳过")
                            .arg(QStringLiteral("register"), QStringLiteral("addressOffset"), where()));
        usable = false;
    }
    // CostOf counts the finished register in full, so the provisional count ends here.
    m_open = Cost();
    if (usable) {
        // An array is admitted with all its copies or not at all: 16 elements with 3 fields each
        // are booked as 16 registers and 48 fields.
        const qint64 copies = reg->dim > 0 ? reg->dim : 1;
        usable = Admit(CostOf(reg), copies, start, QStringLiteral("<register> ") + where(),
                       reg->dim > 0 ? tr("%1 个数组元素").arg(copies) : tr("寄存器"));
    }
    if (!usable) {
        delete reg;
        return;
    }
    if (reg->dim <= 0) {
        p.own->registers.append(reg);
        p.regGiven.append(given);
        return;
    }
    // Turns the template into separate registers; the template itself is deleted after the loop
    // and never reaches the peripheral.
    for (int i = 0; i < reg->dim; ++i) {
        auto *element = new SRegister(reg);
        // Elements without an index text of their own are named by their number.
        const QString index = i < reg->dimIndex.size() ? reg->dimIndex.at(i) : QString::number(i);
        // For element 2, "CH%s_CTRL" becomes "CH2_CTRL", or "CHC_CTRL" if the index list is A,B,C.
        element->name.replace(QLatin1String("%s"), index);
        element->dimPos = i;
        // The copy starts with the template's offset: with offset 0x10 and increment 4, element 3
        // lands at 0x1C.
        element->addressOffset += uint(i) * reg->dimIncrement;
        p.own->registers.append(element);
        p.regGiven.append(given);
    }
    delete reg;
}

// Accepts a comma list, a single text, a number range such as "0-3" or a range of capital letters
// such as "A-D". If the list ends up shorter than `dim`, ReadRegister names the remaining elements
// by number, so a bad index never costs the register.
void CSvdParser::ParseDimIndex(const QString &text, QStringList &list, qint64 at, const QString &where)
{
    if (text.contains(QLatin1Char(','))) {
        // Empty parts are kept so that positions match element numbers: in "A,,C" element 2 is
        // still C.
        list = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
        return;
    }
    const int dash = text.indexOf(QLatin1Char('-'));
    if (dash < 0) {
        const QString single = text.trimmed();
        if (!single.isEmpty())
            list = QStringList{single};
        return;
    }
    // Text from a second dash onwards is ignored, so "0-3-7" is read as 0 to 3.
    const int secondDash = text.indexOf(QLatin1Char('-'), dash + 1);
    const QByteArray firstText = text.left(dash).trimmed().toLatin1();
    const QByteArray lastText =
        text.mid(dash + 1, secondDash < 0 ? -1 : secondDash - dash - 1).trimmed().toLatin1();
    uint first = 0;
    uint last = 0;
    if (ParseDec(firstText.constData(), firstText.size(), first)
        && ParseDec(lastText.constData(), lastText.size(), last)) {
        // The 64-bit counter ends the loop even if `last` is the largest uint, where a 32-bit one
        // would wrap to 0. The size test stops a huge range at kMaxDim entries, and a descending
        // range gives none.
        for (quint64 i = first; i <= last && uint(list.size()) < kMaxDim; ++i)
            list.append(QString::number(i));
        return;
    }
    auto isLetter = [](const QByteArray &s) { return s.size() == 1 && s.at(0) >= 'A' && s.at(0) <= 'Z'; };
    if (isLetter(firstText) && isLetter(lastText)) {
        for (char c = firstText.at(0); c <= lastText.at(0); ++c)
            list.append(QString(QLatin1Char(c)));
        return;
    }
    AddError(at, tr("<dimIndex> \"%1\" 无法解析 (%2)，以序号代替").arg(text, where));
}

// Reads one field and adds it to the register if it has a name and a valid bit position. The
// access may stay empty here, as Build fills it in from the register.
void CSvdParser::ReadField(SRegister *reg, const QString &regWhere)
{
    const qint64 start = m_xml->Offset();
    auto *field = new SField;
    bool usable = true;
    bool hasRange = false, hasLsb = false, hasMsb = false, hasOffset = false;
    // The width starts at 1, so a bitOffset without a bitWidth describes a single bit.
    uint rangeMsb = 0, rangeLsb = 0, lsb = 0, msb = 0, offset = 0, width = 1;
    auto where = [&]() -> QString { return regWhere + QLatin1Char('.') + field->name; };
    while (m_xml->ReadNextStartElement()) {
        if (IsTag("name")) {
            field->name = ReadName();
        } else if (IsTag("description")) {
            field->description = ReadText();
        } else if (IsTag("access")) {
            field->access = ReadText();
        } else if (IsTag("bitRange")) {
            const qint64 at = m_xml->Offset();
            const Bytes text = ReadBytes();
            hasRange = true;
            int from = 0, to = text.size;
            TrimBounds(text.data, text.size, from, to);
            // Both brackets are optional. For "[7:4]" the bounds shrink to "7:4", and the colon
            // splits it into 7 and 4.
            if (from < to && text.data[from] == '[')
                ++from;
            if (to > from && text.data[to - 1] == ']')
                --to;
            const char *colon = static_cast<const char *>(memchr(text.data + from, ':', size_t(to - from)));
            uint a = 0, b = 0;
            const int colonAt = colon ? int(colon - text.data) : -1;
            if (colonAt < 0 || !ParseDec(text.data + from, colonAt - from, a)
                || !ParseDec(text.data + colonAt + 1, to - colonAt - 1, b)) {
                AddError(at, tr("<bitRange> 的值 \"%1\" 无效 (%2)，已跳过").arg(text.ToString(), where()));
                usable = false;
            }
            // The order does not matter: "[4:7]" gives the same field as "[7:4]".
            rangeMsb = qMax(a, b);
            rangeLsb = qMin(a, b);
        } else if (IsTag("lsb")) {
            hasLsb = true;
            usable &= ReadNumber("lsb", lsb, where, true);
        } else if (IsTag("msb")) {
            hasMsb = true;
            usable &= ReadNumber("msb", msb, where, true);
        } else if (IsTag("bitOffset")) {
            hasOffset = true;
            usable &= ReadNumber("bitOffset", offset, where, true);
        } else if (IsTag("bitWidth")) {
            usable &= ReadNumber("bitWidth", width, where, true);
        } else if (IsTag("enumeratedValues")) {
            while (m_xml->ReadNextStartElement()) {
                if (IsTag("enumeratedValue"))
                    ReadEnumValue(field, where());
                else
                    m_xml->SkipCurrentElement();
            }
        } else {
            m_xml->SkipCurrentElement();
        }
    }
    if (field->name.isEmpty()) {
        AddError(start, tr("<%1> 没有名称 (%2)，已跳过").arg(QStringLiteral("field"), regWhere));
        usable = false;
    }
    if (usable) {
        // Three notations of the bit position occur; the bit range wins over the others.
        quint64 high = 0, low = 0;
        if (hasRange) {
            high = rangeMsb;
            low = rangeLsb;
        } else if (hasLsb && hasMsb) {
            high = qMax(lsb, msb);
            low = qMin(lsb, msb);
        } else if (hasOffset && width > 0) {
            low = offset;
            // Computed in 64 bits so that a huge offset cannot wrap into the valid range:
            // 0xFFFFFFFF with width 2 gives 0x100000000 and is rejected below. Offset 4 with width
            // 3 gives bits 6 to 4.
            high = quint64(offset) + width - 1;
        } else {
            AddError(start, tr("<%1> 缺少位范围 (%2)，已跳过").arg(QStringLiteral("field"), where()));
            usable = false;
        }
        // Checked against the fixed maximum and not the register's size, which may come from
        // defaults that are applied only in Build.
        if (usable && high > kMaxBitNumber) {
            AddError(start, tr("<%1> 的位范围超出 0..%2 (%3)，已跳过")
                                .arg(QStringLiteral("field"), QString::number(kMaxBitNumber), where()));
            usable = false;
        }
        field->msb = int(high);
        field->lsb = int(low);
    }
    if (usable && m_total.fields + m_open.fields >= kMaxFields) {
        Admit(Cost{0, 1, 0}, 1, start, QStringLiteral("<field> ") + where(), tr("位域"));
        usable = false;
    }
    if (!usable) {
        delete field;
        return;
    }
    ++m_open.fields;
    reg->fields.append(field);
}

// Adds one SEnumValue for each number the entry covers, which can be several if its value is a
// pattern. The value is kept as raw text until the end, because messages about it need the name,
// which may follow it.
void CSvdParser::ReadEnumValue(SField *field, const QString &fieldWhere)
{
    const qint64 start = m_xml->Offset();
    QString name, description;
    Bytes value;
    bool hasValue = false;
    bool isDefault = false;
    while (m_xml->ReadNextStartElement()) {
        if (IsTag("name")) {
            name = ReadName();
        } else if (IsTag("description")) {
            description = ReadText();
        } else if (IsTag("value")) {
            value = ReadBytes();
            hasValue = true;
        } else if (IsTag("isDefault")) {
            const QString flag = ReadText().trimmed();
            isDefault = flag == QLatin1String("true") || flag == QLatin1String("1");
        } else {
            m_xml->SkipCurrentElement();
        }
    }
    // A default entry names all values no other entry names; it has no value of its own.
    if (!hasValue && isDefault)
        return;
    if (name.isEmpty()) {
        AddError(start, tr("<%1> 没有名称 (%2)，已跳过").arg(QStringLiteral("enumeratedValue"), fieldWhere));
        return;
    }
    const QString where = fieldWhere + QLatin1Char('.') + name;
    if (!hasValue) {
        AddError(start, tr("<%1> 缺少 <%2> (%3)，已跳过")
                            .arg(QStringLiteral("enumeratedValue"), QStringLiteral("value"), where));
        return;
    }
    QVector<uint> values;
    uint single = 0;
    int from = 0, to = 0;
    TrimBounds(value.data, value.size, from, to);
    // Only a leading '#' can carry "don't care" bits. Other notations name exactly one value.
    const bool pattern = from < to && value.data[from] == '#';
    const bool ok = pattern ? ParseBinaryPattern(value.data + from + 1, to - from - 1, values)
                            : ParseUInt(value.data, value.size, single);
    if (!ok) {
        AddError(start, tr("<value> 的值 \"%1\" 不是有效数字 (%2)，已跳过").arg(value.ToString(), where));
        return;
    }
    if (!pattern)
        values.append(single);
    if (m_total.enumValues + m_open.enumValues + values.size() > kMaxEnumValues) {
        Admit(Cost{0, 0, values.size()}, 1, start, QStringLiteral("<enumeratedValue> ") + where, tr("枚举值"));
        return;
    }
    m_open.enumValues += values.size();
    // The values of a pattern share name and description, so each can be looked up by its number
    // alone.
    for (uint v : qAsConst(values)) {
        auto *e = new SEnumValue;
        e->name = name;
        e->description = description;
        e->value = v;
        field->enumValues.append(e);
    }
}

// "#" binary digits in which x marks a "don't care" bit; the entry names every value it covers.
bool CSvdParser::ParseBinaryPattern(const char *text, int size, QVector<uint> &values)
{
    // At most 32 digits, so the shifts below stay within a uint.
    if (size <= 0 || size > 32)
        return false;
    uint fixed = 0;
    QVector<int> free;
    for (int i = 0; i < size; ++i) {
        const char c = text[i];
        // The leftmost digit is the highest bit: in "1x0x" the 1 is bit 3 and the x digits are
        // bits 2 and 0.
        const int bit = size - 1 - i;
        if (c == '1')
            fixed |= 1u << bit;
        else if (c == 'x' || c == 'X')
            free.append(bit);
        else if (c != '0')
            return false;
    }
    if (free.size() > kMaxDontCareBits)
        return false;
    // Lowest free bit first, so the values come out in ascending order.
    std::reverse(free.begin(), free.end());
    // Each bit of `combo` drives one free bit. For "1x0x", `fixed` is 8 and the free bits are 0
    // and 2, so the values are 8, 9, 12 and 13. With kMaxDontCareBits free bits there are 256.
    for (uint combo = 0; combo < (1u << free.size()); ++combo) {
        uint v = fixed;
        for (int k = 0; k < free.size(); ++k) {
            if (combo & (1u << k))
                v |= 1u << free.at(k);
        }
        values.append(v);
    }
    return true;
}

// Walks from a peripheral to its base, to the base of that and so on, then builds the chain from
// its far end, so each base is finished before the one that needs it. It uses a list and not
// recursion, so a long chain takes no stack.
void CSvdParser::Resolve(int index)
{
    QVector<int> chain;
    int cur = index;
    while (m_pending[cur].state != Done) {
        Pending &p = m_pending[cur];
        // Busy is met only on the chain being walked, because Build sets every member to Done
        // before this function returns. Meeting it means the links have come full circle.
        if (p.state == Busy) {
            QStringList names;
            for (int k = chain.indexOf(cur); k < chain.size(); ++k)
                names.append(m_pending[chain.at(k)].own->name);
            names.append(p.own->name);
            Pending &closer = m_pending[chain.last()];
            AddError(closer.at, tr("外设 %1 的 derivedFrom 形成循环: %2")
                                      .arg(closer.own->name, names.join(QLatin1String(" -> "))));
            // The last link is ignored, so the loop's members still load. If A derives from B, B
            // from C and C from A, then C is built without a base, B from C, and A from B.
            closer.loopBreak = true;
            break;
        }
        p.state = Busy;
        chain.append(cur);
        // The walk ends at a peripheral without a base or with one the device already holds. A
        // base from the device is preferred to one of the same name in this file.
        if (!p.derived || m_device->FindPeriph(p.derivedFrom))
            break;
        const int next = FindPending(p.derivedFrom);
        // An unknown base ends the walk without a message here; Build reports it.
        if (next < 0)
            break;
        cur = next;
    }
    for (int k = chain.size() - 1; k >= 0; --k)
        Build(chain.at(k));
}

// Creates the final peripheral. Values are layered from weak to strong: device defaults, then the
// base, then what the peripheral states itself. Bases in this file must be Done first, which the
// order in Resolve ensures.
void CSvdParser::Build(int index)
{
    Pending &p = m_pending[index];
    const SPeripheral *base = nullptr;
    // The values that registers without their own size, access, reset value or reset mask will
    // take.
    Props eff;
    eff.size = m_device->m_defaults.size;
    eff.access = m_device->m_defaults.access;
    eff.resetValue = m_device->m_defaults.resetValue;
    eff.resetMask = m_device->m_defaults.resetMask;
    if (p.derived && !p.loopBreak) {
        // From a peripheral loaded earlier only size and access are taken over; reset value and
        // mask keep the device defaults set above.
        if (const SPeripheral *held = m_device->FindPeriph(p.derivedFrom)) {
            base = held;
            if (held->size)
                eff.size = SizeInBits(held->size);
            if (!held->access.isEmpty())
                eff.access = held->access;
        } else {
            const int j = FindPending(p.derivedFrom);
            if (j >= 0 && m_pending[j].state == Done) {
                base = m_pending[j].result;
                // Takes over what the base passed to its own registers, so a default travels down
                // a whole chain: if C sets a reset value, B derived from C and A derived from B
                // both use it.
                eff = m_pending[j].effective;
            } else {
                AddError(p.at, tr("外设 %1 的 derivedFrom \"%2\" 找不到").arg(p.own->name, p.derivedFrom));
            }
        }
    }
    // The base's registers count again for each peripheral derived from it. If they exceed a cap,
    // the peripheral is still built, but with its own registers only.
    if (base && !Admit(CostOf(base), 1, p.at, QStringLiteral("<peripheral> ") + p.own->name,
                       tr("从 %1 派生的寄存器").arg(base->name))) {
        base = nullptr;
    }
    const SPeripheral *own = p.own;
    auto *res = base ? new SPeripheral(base) : new SPeripheral;
    res->name = own->name;
    // Only stated values replace those of the base. Copying all of them would overwrite inherited
    // values with the blanks of tags that did not occur.
    if (p.given & GivenVersion)
        res->version = own->version;
    if (p.given & GivenDescription)
        res->description = own->description;
    if (p.given & GivenGroup)
        res->groupName = own->groupName;
    if (p.given & GivenBase)
        res->baseAddress = own->baseAddress;
    if (p.given & GivenSize)
        res->size = own->size;
    if (p.given & GivenAccess)
        res->access = own->access;
    if (p.given & GivenBlock) {
        res->blockOffset = own->blockOffset;
        res->blockSize = own->blockSize;
        res->blockUsage = own->blockUsage;
    }
    if (p.given & GivenInterrupt) {
        res->interruptName = own->interruptName;
        res->interruptValue = own->interruptValue;
    }
    // These go by props.given, which is set for size, reset value and mask only if the number
    // could be read.
    if (p.props.given & PropSize)
        eff.size = p.props.size;
    if (p.props.given & PropAccess)
        eff.access = p.props.access;
    if (p.props.given & PropReset)
        eff.resetValue = p.props.resetValue;
    if (p.props.given & PropResetMask)
        eff.resetMask = p.props.resetMask;

    res->registers.reserve(res->registers.size() + own->registers.size());
    // Registers are handled by index because regGiven runs parallel to them. With 32 bits as the
    // device size and 16 as the peripheral's, a register without a size gets 16.
    for (int k = 0; k < own->registers.size(); ++k) {
        SRegister *reg = own->registers.at(k);
        const quint8 given = p.regGiven.at(k);
        if (!(given & PropSize))
            reg->size = eff.size;
        if (!(given & PropAccess))
            reg->access = eff.access;
        if (!(given & PropReset))
            reg->resetValue = eff.resetValue;
        if (!(given & PropResetMask))
            reg->resetMask = eff.resetMask;
        // Comes after the register's own access is settled, since fields that state none take it
        // from there.
        for (SField *f : qAsConst(reg->fields)) {
            if (f->access.isEmpty())
                f->access = reg->access;
        }
        res->registers.append(reg);
    }
    // The result holds these registers now. `own` is deleted separately and must not keep pointers
    // to them.
    p.own->registers.clear();
    // Runs once the base address and the full list, inherited registers included, are in place.
    res->InitRegisterBaseAddr();
    p.result = res;
    p.effective = eff;
    // Set last: peripherals deriving from this one read `result` and `effective` as soon as they
    // see Done.
    p.state = Done;
}

// Returns an index into m_pending, or -1 if the name is empty or not found.
int CSvdParser::FindPending(const QString &name) const
{
    if (name.isEmpty())
        return -1;
    return m_pendingByName.value(name, -1);
}

// Returns the element's text, without a copy if the scanner can supply it as plain text. Otherwise
// the decoded text is kept in `holder`, to which `data` then points, so the bytes are valid only
// as long as the holder lives.
CSvdParser::Bytes CSvdParser::ReadBytes()
{
    Bytes b;
    if (!m_xml->ReadPlainText(b.data, b.size)) {
        b.holder = m_xml->ReadElementText().toUtf8();
        b.data = b.holder.constData();
        b.size = b.holder.size();
    }
    return b;
}

// Returns one shared QString for equal texts, so a description repeated in many registers is
// stored once. Text the scanner cannot supply as plain bytes bypasses the pool.
QString CSvdParser::ReadShared(bool trim)
{
    const char *data = nullptr;
    int size = 0;
    if (!m_xml->ReadPlainText(data, size)) {
        const QString text = m_xml->ReadElementText();
        return trim ? text.trimmed() : text;
    }
    if (trim) {
        int from = 0, to = 0;
        TrimBounds(data, size, from, to);
        data += from;
        size = to - from;
    }
    // Wraps the bytes without copying them, so looking up a known text allocates no key.
    const QByteArray key = QByteArray::fromRawData(data, size);
    const auto it = m_shared.constFind(key);
    if (it != m_shared.constEnd())
        return it.value();
    const QString text = QString::fromUtf8(data, size);
    // The stored key is a real copy, since it must outlive the bytes being read. Once the pool is
    // full, known texts are still shared and new ones simply get their own string.
    if (m_shared.size() < kMaxSharedTexts)
        m_shared.insert(QByteArray(data, size), text);
    return text;
}

// The cost of a single register; for an array the caller passes the number of elements to Admit.
CSvdParser::Cost CSvdParser::CostOf(const SRegister *reg)
{
    Cost cost;
    cost.registers = 1;
    cost.fields = reg->fields.size();
    for (const SField *field : reg->fields)
        cost.enumValues += field->enumValues.size();
    return cost;
}

CSvdParser::Cost CSvdParser::CostOf(const SPeripheral *per)
{
    Cost cost;
    for (const SRegister *reg : per->registers) {
        const Cost one = CostOf(reg);
        cost.registers += one.registers;
        cost.fields += one.fields;
        cost.enumValues += one.enumValues;
    }
    return cost;
}

// Books `count` times `cost` in the totals, or records an error and books nothing. The caller has
// to drop the element on false.
bool CSvdParser::Admit(const Cost &cost, qint64 count, qint64 offset, const QString &element, const QString &what)
{
    // Each product stays far below 2^63: counts are at most kMaxDim, costs bounded by the caps.
    const qint64 registers = m_total.registers + cost.registers * count;
    const qint64 fields = m_total.fields + cost.fields * count;
    const qint64 enumValues = m_total.enumValues + cost.enumValues * count;
    // Reaching a cap exactly is allowed, and exceeding any one of the three refuses the whole
    // element.
    if (registers > kMaxRegisters || fields > kMaxFields || enumValues > kMaxEnumValues) {
        AddError(offset, tr("%1: 加入%2后寄存器、位域或枚举值总数将超过上限 (%3, %4, %5)，已跳过")
                             .arg(element, what, QString::number(kMaxRegisters), QString::number(kMaxFields),
                                  QString::number(kMaxEnumValues)));
        return false;
    }
    // Changed only after all three checks have passed, so a refused element uses up nothing and a
    // smaller one after it may still fit.
    m_total.registers = registers;
    m_total.fields = fields;
    m_total.enumValues = enumValues;
    return true;
}

// Counts every fault but stores only the first kMaxListedErrors. Load's result depends on the
// count, so faults that are not listed still make it return false.
void CSvdParser::AddError(qint64 offset, const QString &message)
{
    ++m_errorCount;
    if (m_errors.size() >= kMaxListedErrors)
        return;
    // The line number is worked out from the offset only for messages that are stored; without a
    // scanner it is 0.
    const qint64 line = m_xml ? m_xml->LineAt(offset) : 0;
    m_errors.append(tr("%1 第 %2 行: %3").arg(m_fileName, QString::number(line), message));
}
