#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

class CSimBoard;
class CSimRttFirmware;

// One variable of the simulated firmware, as a user registers it.
struct SimSymbol
{
    QString name;       // members written with ".", as the debug information names them
    quint32 addr = 0;
    int size = 0;       // bytes
    QString type;       // C type text
    int bitSize = 0;    // bit fields: width and offset within the size bytes; 0 otherwise
    int bitOffset = 0;
};

// An MCU running a firmware agent, simulated on a CSimBoard: a RAM image whose variables move
// with the firmware's clock (a counter, a 64-bit counter, a sine, a float, a bit field, a
// struct) beside variables of other kinds that it leaves alone (a float and a double, 64-bit
// integers signed and unsigned, a bool, enumerations of 1, 2 and 4 bytes and in a bit field), the SEGGER RTT
// control block with a text channel, and the recorder control block. Time advances only
// through Advance, so a test decides what the firmware has done.
//
// Not thread-safe on its own: one thread advances it; the board may be read and written from
// others (every board access is atomic).
class CSimFirmware
{
public:
    static constexpr quint32 RAM_BASE = 0x20000000;
    static constexpr int RAM_SIZE = 0x10000;
    static constexpr quint32 RTT_ADDR = RAM_BASE;
    static constexpr quint32 VIEWER_ADDR = RAM_BASE + 0x600;
    static constexpr quint32 VIEWER_CHANNELS = 4;
    static constexpr int SCRATCH_SIZE = 512;
    // Up channel 0 "Terminal": a status line each second and the echo of every command line
    // written to down channel 0 "Terminal".
    static constexpr int UP_BUFFER_SIZE = 1024;
    static constexpr int DOWN_BUFFER_SIZE = 64;
    static constexpr int STATUS_PERIOD_MS = 1000;
    // Period of the sine, in firmware milliseconds.
    static constexpr int SINE_PERIOD_MS = 2000;

    // Lays the firmware out in a new RAM region of the board.
    explicit CSimFirmware(std::shared_ptr<CSimBoard> board);
    ~CSimFirmware();
    CSimFirmware(const CSimFirmware &) = delete;
    CSimFirmware &operator=(const CSimFirmware &) = delete;

    std::shared_ptr<CSimBoard> Board() const { return m_board; }

    // Runs the firmware for ms milliseconds: the variables move, status lines go out and
    // the commands that arrived are answered.
    void Advance(int ms);
    // Milliseconds the firmware has run.
    quint32 Uptime() const { return m_uptime; }
    // g_sine at an uptime, with the gain g_gain holds (g_counter counts the uptime while the
    // host leaves it alone).
    static float SineAt(quint32 uptime, float gain = 1.0f);

    // Every variable, struct and bit-field members included, and the control blocks.
    static QList<SimSymbol> Symbols();
    // The symbol of that name; an empty record (addr 0) when there is none.
    static SimSymbol Symbol(const QString &name);
    // A heading line, then "address size bits name type" per symbol (bits "bitSize@bitOffset",
    // or "-" for a whole variable).
    static QString SymbolTable();

private:
    void UpdateVariables();
    void AnswerCommands();

    std::shared_ptr<CSimBoard> m_board;
    std::unique_ptr<CSimRttFirmware> m_rtt;
    quint32 m_uptime = 0;
    quint32 m_nextStatus = STATUS_PERIOD_MS;
    QByteArray m_command; // a command line not yet complete
};
