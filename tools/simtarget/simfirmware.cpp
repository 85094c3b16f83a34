/*
 * Simulates a small firmware whose variables live as little-endian bytes in the board's RAM, where
 * the host reads and writes them too. The constructor lays out the RAM and its control blocks and
 * sets the starting values. Advance steps the counter, drive and status output by the millisecond,
 * then has UpdateVariables derive further values and AnswerCommands echo the RTT input. Symbols
 * describes the variables by name, address and type and must match the layout declared in
 * simdemo.c.
 */
#include "simfirmware.h"

#include "rttlayout.h"
#include "simboard.h"
#include "simrttfirmware.h"
#include "viewerblock.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

constexpr quint32 kNamesAddr = CSimFirmware::RAM_BASE + 0x500;
// The offsets follow the alignment a compiler would give the declarations in simdemo.c: an 8-byte
// value starts at a multiple of 8, so g_f64 is at 0x28 and g_cnt64 at 0x30.
constexpr quint32 kVars = CSimFirmware::RAM_BASE + 0x700;
constexpr quint32 kCounter = kVars + 0x00;
constexpr quint32 kSine = kVars + 0x04;
constexpr quint32 kGain = kVars + 0x08;
constexpr quint32 kStatus = kVars + 0x0C;
constexpr quint32 kMotor = kVars + 0x10;
constexpr quint32 kSpeed = kMotor + 0;
constexpr quint32 kCurrent = kMotor + 2;
constexpr quint32 kTemperature = kMotor + 4;
constexpr quint32 kPosition = kMotor + 8;
constexpr quint32 kMode = kMotor + 12;
constexpr int kMotorSize = 16;
constexpr quint32 kSetpoint = kVars + 0x20;
constexpr quint32 kF32 = kVars + 0x24;
constexpr quint32 kF64 = kVars + 0x28;
constexpr quint32 kCnt64 = kVars + 0x30;
constexpr quint32 kFlag = kVars + 0x38;
constexpr quint32 kValve = kVars + 0x39;
constexpr quint32 kPump = kVars + 0x3A;
constexpr quint32 kFault = kVars + 0x3C;
constexpr quint32 kTrim = kVars + 0x40;
constexpr quint32 kDrive = kVars + 0x44;
constexpr quint32 kS64 = kVars + 0x48;
constexpr quint32 kU64 = kVars + 0x50;
constexpr quint32 kScratch = CSimFirmware::RAM_BASE + 0x800;

constexpr int kViewerNameSize = 12;
constexpr char kChannelName[] = "Terminal";
constexpr float kDefaultGain = 1.0f;
constexpr qint32 kDefaultSetpoint = 1000;
constexpr int kSineAmplitude = 100;
// Bits of g_status.
constexpr quint32 kRunningBit = 0x1;
constexpr quint32 kBlinkBit = 0x2;
constexpr int kLevelShift = 4;
constexpr quint32 kLevelMask = 0xF;
constexpr int kBlinkHalfPeriodMs = 500;
// g_cnt64 counts the firmware's milliseconds from 5 * 2^32 on: never within 32 bits.
constexpr quint64 kCnt64Base = Q_UINT64_C(0x500000000);

// A read that does not return exactly sizeof(T) bytes gives zero, so callers cannot tell a missing
// address from a stored 0.
template<typename T>
T ReadValue(const CSimBoard &board, quint32 addr)
{
    const QByteArray bytes = board.Read(addr, int(sizeof(T)));
    return bytes.size() == int(sizeof(T)) ? qFromLittleEndian<T>(bytes.constData()) : T();
}

template<typename T>
void WriteValue(CSimBoard &board, quint32 addr, T value)
{
    QByteArray bytes(int(sizeof(T)), '\0');
    qToLittleEndian<T>(value, bytes.data());
    board.Write(addr, bytes);
}

// The bits go through a quint32 so that the byte order is converted on an integer; memcpy
// reinterprets them without breaking the aliasing rules.
float ReadFloat(const CSimBoard &board, quint32 addr)
{
    const quint32 bits = ReadValue<quint32>(board, addr);
    float value = 0;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

void WriteFloat(CSimBoard &board, quint32 addr, float value)
{
    quint32 bits = 0;
    memcpy(&bits, &value, sizeof(bits));
    WriteValue<quint32>(board, addr, bits);
}

} // namespace

CSimFirmware::CSimFirmware(std::shared_ptr<CSimBoard> board) : m_board(std::move(board))
{
    // The region has to exist before anything is written into it.
    m_board->AddRegion(RAM_BASE, RAM_SIZE);
    m_rtt = std::make_unique<CSimRttFirmware>(m_board, RTT_ADDR, QList<int>{UP_BUFFER_SIZE},
                                              QList<int>{DOWN_BUFFER_SIZE});
    // sizeof includes the terminating zero, so the host can read the name as a C string. Both
    // descriptors below point to this one copy.
    m_board->Write(kNamesAddr, QByteArray(kChannelName, int(sizeof(kChannelName))));
    m_board->WriteU32(RttLayout::DescriptorAddress(RTT_ADDR, 1, true, 0) + RttLayout::kName, kNamesAddr);
    m_board->WriteU32(RttLayout::DescriptorAddress(RTT_ADDR, 1, false, 0) + RttLayout::kName, kNamesAddr);

    QByteArray name("VYT_VIEWER");
    name.resize(kViewerNameSize);
    m_board->Write(VIEWER_ADDR, name);
    m_board->WriteU32(VIEWER_ADDR + ViewerLayout::COUNT_OFFSET, VIEWER_CHANNELS);
    m_board->WriteU32(VIEWER_ADDR + ViewerLayout::TIME_BASE_OFFSET, 1);

    WriteFloat(*m_board, kGain, kDefaultGain);
    WriteValue<qint32>(*m_board, kSetpoint, kDefaultSetpoint);
    WriteValue<quint32>(*m_board, kStatus, kRunningBit);
    // Fills in the derived values for the starting uptime, so a host that reads before the first
    // Advance sees a consistent set.
    UpdateVariables();
}

CSimFirmware::~CSimFirmware() = default;

void CSimFirmware::Advance(int ms)
{
    if (ms <= 0)
        return;
    CSimBoard &board = *m_board;
    // The firmware owns these: it goes on from whatever the host wrote.
    quint32 counter = ReadValue<quint32>(board, kCounter);
    qint32 speed = ReadValue<qint16>(board, kSpeed);
    qint32 position = ReadValue<qint32>(board, kPosition);
    // Limits the target to what the 16-bit speed can hold: a set point of 100000 ramps to 32767
    // and stays there instead of wrapping when stored. The host's own value is left as written.
    const qint32 setpoint = qBound<qint32>(-32768, ReadValue<qint32>(board, kSetpoint), 32767);
    // Steps singly, so one call with 20 ms gives the same counter, position and status lines as 20
    // calls with 1 ms, provided the host writes nothing in between.
    for (int i = 0; i < ms; ++i) {
        ++m_uptime;
        ++counter;
        // The drive ramps towards the set point by 1 a millisecond.
        speed += (setpoint > speed) - (setpoint < speed);
        // Added as unsigned because signed overflow is undefined; the sum wraps at 2^32, and a
        // speed of -1, as 0xFFFFFFFF, still lowers the position by 1.
        position = qint32(quint32(position) + quint32(speed));
        if (m_uptime == m_nextStatus) {
            m_rtt->Put(0, QStringLiteral("uptime %1 s, counter=%2\n")
                              .arg(m_uptime / STATUS_PERIOD_MS)
                              .arg(counter)
                              .toLatin1());
            m_nextStatus += STATUS_PERIOD_MS;
        }
    }
    WriteValue<quint32>(board, kCounter, counter);
    WriteValue<qint16>(board, kSpeed, qint16(speed));
    WriteValue<qint32>(board, kPosition, position);
    // Must follow the writes above, because it reads the speed back from the board.
    UpdateVariables();

    AnswerCommands();
}

float CSimFirmware::SineAt(quint32 uptime, float gain)
{
    // The remainder keeps the phase within one turn, so precision does not fade as uptime grows. A
    // quarter of the period gives sin = 1, which is 100 with a gain of 1.
    const double phase = 2 * kPi * double(uptime % SINE_PERIOD_MS) / SINE_PERIOD_MS;
    return float(kSineAmplitude * gain * std::sin(phase));
}

void CSimFirmware::UpdateVariables()
{
    CSimBoard &board = *m_board;
    WriteFloat(board, kSine, SineAt(m_uptime, ReadFloat(board, kGain)));

    const qint32 speed = ReadValue<qint16>(board, kSpeed);
    // A speed of 1000 or -1000 gives a current of 250 and a temperature of 35.0. The extreme
    // -32768 is held in 32 bits, so its absolute value does not overflow, and 8192 fits the field.
    WriteValue<quint16>(board, kCurrent, quint16(qAbs(speed) / 4));
    WriteFloat(board, kTemperature, 25.0f + float(qAbs(speed)) / 100.0f);

    // Changes just its own bits and keeps the others as the host left them. At an uptime of 17700
    // ms, 17700 / 500 = 35 is odd, so blink is set, and the level is 17 & 0xF = 1, in bits 4 to 7.
    quint32 status = ReadValue<quint32>(board, kStatus);
    status |= kRunningBit;
    status = (m_uptime / kBlinkHalfPeriodMs) % 2 ? status | kBlinkBit : status & ~kBlinkBit;
    status &= ~(kLevelMask << kLevelShift);
    status |= ((m_uptime / 1000) & kLevelMask) << kLevelShift;
    WriteValue<quint32>(board, kStatus, status);

    // Computed from the uptime, not from the stored value, so unlike g_counter it overrides what
    // the host wrote.
    WriteValue<quint64>(board, kCnt64, kCnt64Base + m_uptime);
}

void CSimFirmware::AnswerCommands()
{
    // m_command carries an unfinished line over to the next call, since a command may arrive in
    // pieces.
    m_command += m_rtt->Take(0);
    for (;;) {
        int end = -1;
        for (int i = 0; i < m_command.size() && end < 0; ++i) {
            if (m_command.at(i) == '\n' || m_command.at(i) == '\r')
                end = i;
        }
        if (end < 0)
            break;
        const QByteArray line = m_command.left(end);
        // Removes the line end as well. "a\r\n" yields "a" and then an empty line, which is
        // dropped, so either ending gets one echo.
        m_command.remove(0, end + 1);
        if (!line.isEmpty())
            m_rtt->Put(0, "echo: " + line + '\n');
    }
    // A command longer than the down buffer without an end of line is answered as it is.
    if (m_command.size() >= DOWN_BUFFER_SIZE) {
        m_rtt->Put(0, "echo: " + m_command + '\n');
        m_command.clear();
    }
}

// The last two fields are bit size and bit offset, 0 and 0 for an entry that is not a bit field. A
// bit field carries the address and size of its whole word: g_drive.mode is 3 bits from bit 1 of
// the 4 bytes at g_drive.
QList<SimSymbol> CSimFirmware::Symbols()
{
    const int rttSize = CSimRttFirmware::ControlBlockSize(1, 1);
    return {
        {QStringLiteral("_SEGGER_RTT"), RTT_ADDR, rttSize, QStringLiteral("SEGGER_RTT_CB"), 0, 0},
        {QStringLiteral("_SEGGER_RTT.acID"), RTT_ADDR, RttLayout::kIdSize, QStringLiteral("char[16]"), 0, 0},
        {QStringLiteral("_VYT_VIEWER"), VIEWER_ADDR, int(ViewerLayout::BlockSize(VIEWER_CHANNELS)),
         QStringLiteral("VYT_VIEWER_CB"), 0, 0},
        {QStringLiteral("_VYT_VIEWER.name"), VIEWER_ADDR, kViewerNameSize, QStringLiteral("char[12]"), 0, 0},
        {QStringLiteral("g_counter"), kCounter, 4, QStringLiteral("uint32_t"), 0, 0},
        {QStringLiteral("g_sine"), kSine, 4, QStringLiteral("float"), 0, 0},
        {QStringLiteral("g_gain"), kGain, 4, QStringLiteral("float"), 0, 0},
        {QStringLiteral("g_status"), kStatus, 4, QStringLiteral("struct status_bits"), 0, 0},
        {QStringLiteral("g_status.running"), kStatus, 4, QStringLiteral("unsigned int"), 1, 0},
        {QStringLiteral("g_status.blink"), kStatus, 4, QStringLiteral("unsigned int"), 1, 1},
        {QStringLiteral("g_status.level"), kStatus, 4, QStringLiteral("unsigned int"), 4, kLevelShift},
        {QStringLiteral("g_motor"), kMotor, kMotorSize, QStringLiteral("struct motor_state"), 0, 0},
        {QStringLiteral("g_motor.speed"), kSpeed, 2, QStringLiteral("int16_t"), 0, 0},
        {QStringLiteral("g_motor.current"), kCurrent, 2, QStringLiteral("uint16_t"), 0, 0},
        {QStringLiteral("g_motor.temperature"), kTemperature, 4, QStringLiteral("float"), 0, 0},
        {QStringLiteral("g_motor.position"), kPosition, 4, QStringLiteral("int32_t"), 0, 0},
        {QStringLiteral("g_motor.mode"), kMode, 1, QStringLiteral("uint8_t"), 0, 0},
        {QStringLiteral("g_setpoint"), kSetpoint, 4, QStringLiteral("int32_t"), 0, 0},
        {QStringLiteral("g_f32"), kF32, 4, QStringLiteral("float"), 0, 0},
        {QStringLiteral("g_f64"), kF64, 8, QStringLiteral("double"), 0, 0},
        {QStringLiteral("g_cnt64"), kCnt64, 8, QStringLiteral("uint64_t"), 0, 0},
        {QStringLiteral("g_flag"), kFlag, 1, QStringLiteral("_Bool"), 0, 0},
        {QStringLiteral("g_valve"), kValve, 1, QStringLiteral("enum valve_state"), 0, 0},
        {QStringLiteral("g_pump"), kPump, 2, QStringLiteral("enum pump_stage"), 0, 0},
        {QStringLiteral("g_fault"), kFault, 4, QStringLiteral("enum fault_code"), 0, 0},
        {QStringLiteral("g_trim"), kTrim, 1, QStringLiteral("enum trim_step"), 0, 0},
        {QStringLiteral("g_drive"), kDrive, 4, QStringLiteral("struct drive_bits"), 0, 0},
        {QStringLiteral("g_drive.enabled"), kDrive, 4, QStringLiteral("unsigned int"), 1, 0},
        {QStringLiteral("g_drive.mode"), kDrive, 4, QStringLiteral("enum drive_mode"), 3, 1},
        {QStringLiteral("g_drive.level"), kDrive, 4, QStringLiteral("unsigned int"), 4, 4},
        {QStringLiteral("g_s64"), kS64, 8, QStringLiteral("int64_t"), 0, 0},
        {QStringLiteral("g_u64"), kU64, 8, QStringLiteral("uint64_t"), 0, 0},
        {QStringLiteral("g_scratch"), kScratch, SCRATCH_SIZE, QStringLiteral("uint8_t[%1]").arg(SCRATCH_SIZE), 0, 0},
    };
}

SimSymbol CSimFirmware::Symbol(const QString &name)
{
    for (const SimSymbol &symbol : Symbols()) {
        if (symbol.name == name)
            return symbol;
    }
    // An unknown name gives a default SimSymbol, not an error.
    return SimSymbol();
}

QString CSimFirmware::SymbolTable()
{
    QString text = QStringLiteral("# address  size bits name type\n");
    for (const SimSymbol &s : Symbols()) {
        const QString bits = s.bitSize > 0 ? QStringLiteral("%1@%2").arg(s.bitSize).arg(s.bitOffset)
                                           : QStringLiteral("-");
        // The field after the size reads "4@4" for g_status.level, 4 bits from bit 4, and "-" for
        // whole variables. The type may contain spaces and so stands last; the three-argument
        // arg() fills its places in one pass, so a percent sign in a name is not expanded.
        text += QStringLiteral("0x%1 %2 %3 %4 %5\n")
                    .arg(s.addr, 8, 16, QLatin1Char('0'))
                    .arg(s.size)
                    .arg(bits, s.name, s.type);
    }
    return text;
}
