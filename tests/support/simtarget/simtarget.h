#pragma once

#include "linkadaptor.h"
#include "globalparams.h"
#include "rttcontrolblock.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>

// A target in the test process: a CLinkAdaptor whose memory primitives work on RAM regions
// held here, with the firmware's side of the RTT ring buffers and hooks for faults and
// firmware reactions. It keeps a log of the transfers that reached it and notices when two
// threads are inside it at once. Thread-safe.
class CSimTarget : public CLinkAdaptor
{
    Q_OBJECT

public:
    enum Op { OP_READ, OP_WRITE, OP_WRITE_U32 };
    struct Transfer
    {
        Op op = OP_READ;
        quint32 addr = 0;
        int size = 0;
        bool ok = false;

        bool operator==(const Transfer &o) const
        {
            return op == o.op && addr == o.addr && size == o.size && ok == o.ok;
        }
    };

    // Firmware-side RTT buffer layout: a name (none when empty) and the ring's size.
    struct RttBufferSpec
    {
        QString name;
        quint32 size = 0;
    };

    explicit CSimTarget(int linkType = 0, QObject *parent = nullptr);
    ~CSimTarget() override;

    // The params the adaptor was given at construction (rttAddr and friends).
    GlobalParams &SimParams() { return m_simParams; }

    // --- Memory -----------------------------------------------------------------------------
    // A zero-filled region; accesses outside every region fail.
    void AddRegion(quint32 base, int size);
    void SetBytes(quint32 addr, const QByteArray &bytes);
    QByteArray Bytes(quint32 addr, int size) const;
    void SetU32(quint32 addr, quint32 value);
    quint32 U32(quint32 addr) const;

    // --- Faults and hooks -------------------------------------------------------------------
    // A read (write) for which the predicate says true fails without touching memory.
    void SetReadFault(const std::function<bool(quint32 addr, int size)> &fault);
    void SetWriteFault(const std::function<bool(quint32 addr, int size)> &fault);
    // Runs inside each read, before the memory is copied, on the reading thread.
    void SetReadHook(const std::function<void(quint32 addr, int size)> &hook);
    // Runs after each successful write (the firmware reacting to the host).
    void SetWriteHook(const std::function<void(quint32 addr, const QByteArray &data)> &hook);

    QList<Transfer> Log() const;
    QList<Transfer> Reads() const;
    QList<Transfer> Writes() const; // OP_WRITE and OP_WRITE_U32
    void ClearLog();
    // Times two threads were inside the memory primitives at once.
    int Overlaps() const { return m_overlaps.load(); }

    // --- Firmware: SEGGER RTT ---------------------------------------------------------------
    // Writes a control block at cbAddr; names and ring buffers are placed from dataAddr on.
    // Both must lie in regions.
    void InstallRtt(quint32 cbAddr, quint32 dataAddr, const QList<RttBufferSpec> &up,
                    const QList<RttBufferSpec> &down);
    // The descriptor addresses of the installed block.
    quint32 UpDescAddress(int channel) const;
    quint32 DownDescAddress(int channel) const;
    RttBufferDesc UpDesc(int channel) const;
    RttBufferDesc DownDesc(int channel) const;
    void SetUpOffsets(int channel, quint32 rdOff, quint32 wrOff);
    void SetDownOffsets(int channel, quint32 rdOff, quint32 wrOff);
    // The firmware writes into an up buffer as far as there is room; the count written.
    int FeedUp(int channel, const QByteArray &bytes);
    // The firmware takes everything the host wrote into a down buffer.
    QByteArray TakeDown(int channel);

    // --- CLinkAdaptor -----------------------------------------------------------------------
    bool Open() override;
    bool Close() override;
    bool IsOpen() const override;
    QString Description() const override;
    bool ReadMem(quint32 addr, int size, unsigned char *dest, int timeoutMs) override;
    bool ReadMem(quint32 addr, int size, QByteArray &out, int timeoutMs) override;
    bool WriteMem(quint32 addr, int size, const QByteArray &data) override;
    bool WriteMem(quint32 addr, int size, const unsigned char *src) override;
    bool WriteU32(quint32 addr, quint32 value) override;

private:
    class Inside;

    // Region holding [addr, addr + size); null when none.
    QByteArray *RegionFor(quint32 addr, int size, int &offset);
    const QByteArray *RegionFor(quint32 addr, int size, int &offset) const;
    bool Store(Op op, quint32 addr, const QByteArray &data);
    void Record(Op op, quint32 addr, int size, bool ok);

    GlobalParams m_simParams;
    mutable QMutex m_mutex;
    QMap<quint32, QByteArray> m_regions;
    QList<Transfer> m_log;
    std::function<bool(quint32, int)> m_readFault;
    std::function<bool(quint32, int)> m_writeFault;
    std::function<void(quint32, int)> m_readHook;
    std::function<void(quint32, const QByteArray &)> m_writeHook;
    quint32 m_cbAddr = 0;
    quint32 m_upCount = 0;
    quint32 m_downCount = 0;
    std::atomic<int> m_inside{0};
    std::atomic<int> m_overlaps{0};
};
