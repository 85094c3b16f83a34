#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class CSimBoard;
class CSimRttFirmware;

// A firmware streaming the RTT data channel on a simulated board, as the test firmware of
// tools/firmware does: the SEGGER RTT control block (up 0 "Terminal", up 1 named as given,
// further up buffers as given), the dynamic-RTT block g_vytRttScope and a dozen globals that
// move with the firmware's ticks. Each tick samples the globals; while a dynamic
// configuration runs, every sampleDiv-th tick sends one frame of the configured items on up
// channel 1 (bare, or "Z", sequence, payload, checksum), and a frame the ring has no room for
// is dropped whole, as SEGGER's skip mode does. Without a dynamic configuration and with an
// up channel 1 named "JScope_<layout>", each tick sends one static record of that layout
// (integer fields carry the tick counter plus the field's index, real fields the sine).
//
// The block: an apply flag of 1 together with the host's state 1 validates and applies the
// configuration (state 2 RUNNING, or 3 ERROR with a code), also when the host wrote the block
// and the flag between two polls; an apply flag of 0 or a state written other than RUNNING
// stops the stream. Faults: a forced check mode (the firmware
// answers every configuration in that mode), frames with a broken checksum, frames skipped
// (the sequence number moves on).
//
// Thread-safe: Advance runs on one firmware thread while probes read and write the board.
class CSimScopeFirmware
{
public:
    static constexpr quint32 RAM_BASE = 0x20000000;
    static constexpr int RAM_SIZE = 0x10000;
    static constexpr quint32 RTT_ADDR = RAM_BASE;
    static constexpr quint32 NAMES_ADDR = RAM_BASE + 0x6000;
    static constexpr quint32 BLOCK_ADDR = RAM_BASE + 0x7000;
    static constexpr quint32 VARS_ADDR = RAM_BASE + 0x7100;
    static constexpr int TERMINAL_SIZE = 512;
    static constexpr int MAX_PAYLOAD = 40;

    struct UpBuffer
    {
        QString name;
        int size = 0;
    };

    struct Symbol
    {
        QString name;
        quint32 addr = 0;
        int size = 0;
        QString type; // C type text
    };

    // channel1 and more are the up buffers from 1 on (up 0 is "Terminal"); each up to 8 KiB.
    CSimScopeFirmware(std::shared_ptr<CSimBoard> board, const UpBuffer &channel1,
                      const QList<UpBuffer> &more = QList<UpBuffer>());
    ~CSimScopeFirmware();
    CSimScopeFirmware(const CSimScopeFirmware &) = delete;
    CSimScopeFirmware &operator=(const CSimScopeFirmware &) = delete;

    std::shared_ptr<CSimBoard> Board() const { return m_board; }

    // Runs that many ticks.
    void Advance(int ticks);
    quint64 Ticks() const { return m_ticks.load(); }

    // The globals and the control blocks (members written with ".").
    static QList<Symbol> Symbols();
    static quint32 Addr(const QString &name);
    // Value of a global at a tick, as the firmware sets it.
    static double CounterAt(quint64 tick) { return double(quint32(tick)); }
    static double SineAt(quint64 tick);

    // --- Faults ----------------------------------------------------------------------------
    // -1: none; 0 or 1: every configuration runs in that check mode, and the block says so.
    void SetForcedCheckMode(int mode) { m_forcedCheckMode.store(mode); }
    // The next n frames go out with a wrong checksum (check mode 1 only).
    void CorruptFrames(int n) { m_corrupt.fetch_add(n); }
    // The next n frames are not sent; the sequence number moves on (check mode 1 only).
    void SkipFrames(int n) { m_skip.fetch_add(n); }

    // --- What happened ---------------------------------------------------------------------
    quint64 FramesSent() const { return m_framesSent.load(); }
    quint64 FramesDropped() const { return m_framesDropped.load(); }
    quint64 BytesSent() const { return m_bytesSent.load(); }
    int Applies() const { return m_applies.load(); }
    bool Running() const { return m_running.load(); }
    int BlockState() const;

private:
    struct Item
    {
        quint32 addr = 0;
        int size = 0;
    };

    void UpdateVariables(quint64 tick);
    void PollBlock();
    void Apply(QByteArray block);
    QByteArray Frame();
    QByteArray StaticRecord(quint64 tick) const;
    // Writes the longest run of whole frames (ends: the end offset of each frame in bytes)
    // that up channel 1 has room for; the number of frames written.
    int PutPrefix(const QByteArray &bytes, const QList<int> &ends);

    std::shared_ptr<CSimBoard> m_board;
    std::unique_ptr<CSimRttFirmware> m_rtt;
    QMutex m_mutex; // one Advance at a time
    std::atomic<quint64> m_ticks{0};
    QString m_staticLayout;
    int m_upCount = 0;
    std::atomic<bool> m_running{false};
    QList<Item> m_items;
    int m_sampleDiv = 1;
    bool m_framed = false;
    int m_divCount = 0;
    quint8 m_seq = 0;
    std::atomic<int> m_forcedCheckMode{-1};
    std::atomic<int> m_corrupt{0};
    std::atomic<int> m_skip{0};
    std::atomic<quint64> m_framesSent{0};
    std::atomic<quint64> m_framesDropped{0};
    std::atomic<quint64> m_bytesSent{0};
    std::atomic<int> m_applies{0};
};
