#pragma once

#include "rttcontrolblock.h"
#include "rttreadledger.h"
#include "vardef.h"
#include "viewerblock.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class AccessLease;
class DynRttConfig;
class RWWorker;
struct GlobalParams;

// Base of the link adaptors. It fixes the interface through which the link manager and the
// read and write worker reach the target and implements what every link shares: guarded
// transfers, the SEGGER RTT control-block search and the ring-buffer transfers done with
// plain memory accesses, reset-and-run, and the firmware's control blocks.
//
// Threads: cyclic reads come from the timer thread, everything else from the caller's thread
// (GUI, tool handlers). Every transfer on the link is made inside the access arbiter's gate
// and under the link mutex (taken with tryLock, LOCK_WAIT_MS), so no two threads drive the
// link at once; the lock order is arbiter, then link mutex. The concrete adaptors implement
// the memory primitives; those are called only with the link mutex held.
class CLinkAdaptor : public QObject
{
    Q_OBJECT

public:
    // Link type of the base before a concrete adaptor sets its own.
    static constexpr int LINK_NONE = 6;
    static constexpr int LOCK_WAIT_MS = 50;
    // Time-out handed to the memory primitives.
    static constexpr int MEM_TIMEOUT_MS = 1000;
    // The link layer's use of the access arbiter (resource mask AccessArbiter::LINK_MASK).
    static constexpr int POLL_PRIORITY = 0;
    static constexpr int POLL_TIMEOUT_MS = 50;
    static constexpr int READ_PRIORITY = 1;
    static constexpr int READ_TIMEOUT_MS = 1000;
    static constexpr int WRITE_PRIORITY = 3;
    static constexpr int WRITE_TIMEOUT_MS = 2000;
    // Blocks of the RAM scan for the RTT control block: BLOCKS reads of READ_SIZE bytes,
    // STEP apart, so that an identifier across two blocks is seen whole.
    static constexpr int RTT_SCAN_BLOCKS = 40;
    static constexpr int RTT_SCAN_STEP = 0x400;
    static constexpr int RTT_SCAN_READ_SIZE = 0x420;
    static constexpr quint32 RTT_SCAN_DEFAULT_START = 0x20000000;
    // Debug halting control and status register, and the value that lets the core run.
    static constexpr quint32 DHCSR_ADDR = 0xE000EDF0;
    static constexpr quint32 DHCSR_RUN = 0xA05F0000;
    // Read while waiting for the core to reach its program.
    static constexpr quint32 PC_PROBE_ADDR = 0xE000EDF8;
    // The link's failure budget: from the start of the first of a run of failed transfers the
    // link keeps trying this long; when the target has answered nothing by then, the link
    // counts as failing (the main window drops it) and a value that has not been read again
    // within its interval and this budget counts as stale.
    static constexpr int FAIL_BUDGET_MS = 1500;

    explicit CLinkAdaptor(QObject *parent = nullptr);
    ~CLinkAdaptor() override;

    // --- What a concrete adaptor provides -------------------------------------------------
    virtual bool Open();
    virtual bool Close();
    virtual bool ResetTarget();
    // Why the last ResetTarget failed, when the link can tell; empty otherwise.
    virtual QString ResetError() const;
    virtual bool IsOpen() const;
    virtual QString Description() const;
    virtual bool RTTStart();
    virtual bool RTTStop();
    // Ring-buffer transfers through memory accesses; an adaptor whose probe library has RTT
    // calls of its own replaces them. Called with the link mutex held. A read whose read-offset
    // write-back is not confirmed fails and keeps its bytes: the next read hands them out
    // first when the target took the offset and reads them again when it did not, so a retry
    // neither skips nor repeats a byte.
    virtual bool RTTRead(int channel, QByteArray &out);
    // False unless every byte was placed in the down buffer (the write offset then covers
    // only the bytes really written).
    virtual bool RTTWrite(int channel, const QByteArray &data);
    virtual quint32 ReadReg(int reg);
    // Memory primitives, called with the link mutex held.
    virtual bool ReadMem(quint32 addr, int size, unsigned char *dest, int timeoutMs) = 0;
    virtual bool ReadMem(quint32 addr, int size, QByteArray &out, int timeoutMs) = 0;
    virtual bool WriteMem(quint32 addr, int size, const QByteArray &data) = 0;
    virtual bool WriteMem(quint32 addr, int size, const unsigned char *src) = 0;
    virtual bool WriteU32(quint32 addr, quint32 value) = 0;

    // --- Selection and the worker ---------------------------------------------------------
    int LinkType() const { return m_linkType; }
    void SetParams(GlobalParams *params);
    GlobalParams *Params() const { return m_params.load(std::memory_order_acquire); }
    RWWorker *Worker() const { return m_worker; }
    // The worker's cyclic read of the list, in the calling thread; the samples are stamped
    // with the read round (RWWorker::DoReadList).
    void ReadList(const QList<VarDef *> &vars, quint64 round = 0);
    // The worker's write of the value text, in the calling thread.
    bool WriteVar(VarDef *var, const QString &value);

    // --- Guarded transfers ----------------------------------------------------------------
    // Arbiter lease (priority, time-out), then LockedRead. False when the arbiter refuses,
    // without params, for size 0, when the link mutex stays taken, or when the transfer fails.
    // heldAtUs, when given, receives the moment (SteadyUs) the read got the link.
    bool GuardedRead(quint32 addr, int size, QByteArray &out, int priority, int timeoutMs,
                     qint64 *heldAtUs = nullptr);
    // Cyclic reads of the worker: priority 0, 50 ms.
    bool PollRead(quint32 addr, int size, QByteArray &out, qint64 *heldAtUs = nullptr);
    // Every other read: priority 1, 1000 ms.
    bool CheckedRead(quint32 addr, int size, QByteArray &out);
    // The link-mutex part of a guarded read; the caller holds an arbiter lease. With RTT
    // found at connect, an address below the up count is an RTT channel number and the read
    // is a ring-buffer read of that channel.
    bool LockedRead(quint32 addr, int size, QByteArray &out, qint64 *heldAtUs = nullptr);
    // Arbiter lease, link mutex, write. With RTT found at connect, an address below the down
    // count is a down-channel number. False also when data holds fewer than size bytes.
    bool GuardedWrite(quint32 addr, int size, const QByteArray &data, int priority, int timeoutMs);
    // Priority 3, 2000 ms.
    bool CheckedWrite(quint32 addr, int size, const QByteArray &data);
    bool CheckedWrite(quint32 addr, int size, const unsigned char *src);

    // True while a guarded read holds the link mutex and has done so for more than ms of this
    // session: a read left over from before the link was last opened counts from the opening.
    bool IsBusyLongerThan(int ms) const;
    // True when the transfers made under the link mutex have failed in a row, at least twice,
    // and the first of those failures started more than ms ago without the target answering
    // anything since (garbage, a stall, replies out of sequence, a connection gone; a reply
    // that comes after its transfer gave up is an answer). Refusals of the arbiter or of the
    // link mutex count for nothing.
    bool IsFailingLongerThan(int ms) const;
    // True while the last transfers made under the link mutex failed, at least twice in a
    // row, and the target has answered nothing since the first of them: neither late nor
    // with a refusal of its own (a target that refuses at once holds no one up).
    bool IsFailing() const;
    // Forgets the run of failed transfers.
    void ClearFailures() { m_failedRun.store(0); }
    // Makes a transfer that waits for the target give up at once, and every later one until
    // the link is closed or opened again: the link is being dropped. Nothing for links whose
    // transfers cannot be cut short.
    virtual void Interrupt();
    // Forgets the failures and the RTT read state of an earlier session; the link manager
    // calls it when the link opens.
    void StartSession();
    // The number of the session the link is in, unique in the program (0 before the first):
    // a notice of failed reads names the session its reads failed in.
    quint64 Session() const { return m_session.load(); }
    // Makes the link read as closed at once (IsOpen of the adaptors that keep no state of
    // their own, Description) while a transfer that still runs keeps the transport until the
    // link is closed.
    void MarkClosed() { m_open = false; }

    // --- SEGGER RTT -----------------------------------------------------------------------
    // Locates the control block (through the firmware's symbol, else by scanning RAM from
    // rttAddr) and reads its descriptors. A "SEGGER RTT" text whose counts or descriptors do
    // not make sense is passed over.
    bool findRttControlBlock();
    // Reads counts, descriptor addresses and names of the control block found; false without
    // one, when a read fails or the block does not make sense.
    bool ParseRttControlBlock();
    // Name of up buffer 0..4 as read at the last search; empty above 4.
    QString UpChannelName(int index) const;
    QString DownChannelName(int index) const;
    // RTT channel variables carry their channel number as address.
    bool HasUpChannel(const VarDef *var) const;
    // True when a guarded transfer at addr would be a ring-buffer transfer: RTT was found at
    // connect and addr is below the up or the down count.
    bool IsRttChannelAddress(quint32 addr) const;
    quint32 RttControlBlockAddr() const { return m_rttAddr.load(); }
    quint32 UpCount() const { return m_upCount.load(); }
    quint32 DownCount() const { return m_downCount.load(); }
    quint32 UpDescAddr() const { return m_upDescAddr.load(); }
    quint32 DownDescAddr() const { return m_downDescAddr.load(); }
    // Drains up channel 1 (at most 100 reads) when the block has two or more up buffers and
    // buffer 1 is named.
    void FlushRttChannel1();
    // Lets the core run: DHCSR_RUN into DHCSR_ADDR.
    bool ResetAndRun();

    // The header and descriptors of the last successful search, whichever adaptor made it.
    static RttControlImage LastRttImage();

    // The search waits for the core to reach its program when the debug-information file is
    // an ".axf"; the shell points this at the code-variables form's path. Empty by default.
    static void SetDebugInfoPathSource(const std::function<QString()> &source);

    // --- Firmware control blocks ----------------------------------------------------------
    // Run at connect: 0 on links other than J-Link or without RTT, 1 with RTT only, 2 with RTT
    // and the recorder block. The result becomes the main window's DebugLibType.
    int FindViewerBlock();
    quint32 ViewerBlockAddr() const { return m_viewerAddr.load(); }
    quint32 ViewerChannelCount() const { return m_viewerCount.load(); }
    // The recorder block as the last connect read it.
    static ViewerBlockImage LastViewerImage();
    // The time base and the channel entries; false when any write fails or a channel
    // number lies outside the block's channel count (then nothing is written).
    bool WriteTriggerConfig(quint32 timeBase, const QList<RecorderSlot> &entries);
    // As WriteTriggerConfig, then the trigger block.
    bool WriteRecorderConfig(quint32 timeBase, const QList<RecorderSlot> &entries,
                             const RecorderTrigger &trigger);

    bool findDynamicRttBlock();
    bool HasDynRttBlock() const { return m_dynRttAddr.load() != 0; }
    quint32 DynRttBlockAddr() const { return m_dynRttAddr.load(); }
    // Block known, state RUNNING and item count not 0.
    bool IsDynRttActive();
    // Reads and parses the block; true when the result is valid.
    bool ReadDynRttConfig(DynRttConfig &config);
    // Writes the block with apply flag 0, lets the target run for a poll period, then writes
    // the apply flag 1. A configuration with more than 10 items or a check mode other than 0
    // or 1 is refused.
    bool writeDynamicRttConfig(const DynRttConfig &config);
    // Polls the state every 10 ms, at most tries times; true on RUNNING. While the state stays
    // as the host wrote it, the apply flag goes down and up again every 20 polls. On failure,
    // failure (when given) says why: the firmware's error or the time-out.
    bool waitDynamicRttRunning(int tries, QString *failure = nullptr);
    // State 1, then apply flag 1.
    bool StopDynRtt();
    // Ends the stream as the block defines it: state 1, then apply flag 0. The firmware stops
    // sending without judging a configuration, so the block keeps its items and shows no error,
    // and a later rise of the apply flag starts them again.
    bool HaltDynRtt();

signals:
    void sigReadList(const QList<VarDef *> &vars, quint64 round);
    void sigWrite(VarDef *var, const QString &value);

protected:
    // The concrete adaptor's type (LinkType).
    void SetLinkType(int type) { m_linkType = type; }
    // The main window's DebugLibType; 0 without a main window.
    static int CurrentDebugLibType();
    // The target answered, though after its transfer gave up: a slow link, not a dead one.
    void NoteAnswered();
    // The target answered in time but refused the transfer (memory it does not hold): the
    // link works, though the transfer failed.
    void NoteHeard();
    // A probe's memory transfer: the probe itself answers for the target, so a transfer it
    // turned down was heard, not met by silence.
    bool Heard(bool ok)
    {
        if (!ok)
            NoteHeard();
        return ok;
    }

    std::atomic<bool> m_open{false};

private:
    enum class Access { Read, Write };
    // Where a guarded transfer goes: nowhere (unknown debug library), memory, or the RTT
    // channel of that number.
    enum class Route { None, Memory, Channel };

    static bool EnterGate(int priority, int timeoutMs, AccessLease &lease);
    static Route RouteOf(quint32 addr, quint32 channelCount);

    // Runs op under the link mutex (tryLock, LOCK_WAIT_MS); a read marks the link busy while
    // op runs. False when the mutex stays taken. heldAtUs, when given, receives the moment
    // (SteadyUs) the mutex was had.
    bool WithLinkMutex(Access access, const std::function<bool()> &op, qint64 *heldAtUs = nullptr);
    // WithLinkMutex inside the arbiter's gate; false when the arbiter refuses.
    bool RunLocked(int priority, int timeoutMs, Access access, const std::function<bool()> &op);
    // Memory read of exactly size bytes with the link mutex held.
    bool RawRead(quint32 addr, int size, QByteArray &out);
    // One memory read inside the gate and under the link mutex.
    bool LinkRead(quint32 addr, int size, QByteArray &out);
    bool LinkWriteU32(quint32 addr, quint32 value);
    bool RttDescriptor(quint32 descAddr, RttBufferDesc &desc);
    void WaitForProgramCounter();
    // First offset at which bytes holds "SEGGER RTT" at or after from; -1 when none.
    static int FindRttId(const QByteArray &bytes, int from);
    // Parses the block at addr and makes it current when it makes sense. With windowEnd
    // above windowStart the block and its descriptors must lie in [windowStart, windowEnd).
    bool ParseRttControlBlockAt(quint32 addr, quint64 windowStart, quint64 windowEnd);
    void StoreViewerBlock(const ViewerBlockImage &image);
    bool CheckedWriteU32(quint32 addr, quint32 value);
    // Every set entry's channel lies within the recorder block's channel count.
    bool SlotsFit(const QList<RecorderSlot> &entries) const;
    bool WriteChannelSlots(quint32 timeBase, const QList<RecorderSlot> &entries);
    bool WriteDynRttByte(int offset, quint8 value);
    // The apply flag to 1 after the target ran for a poll period.
    bool RaiseApplyFlag();
    bool ReadDynRttByte(int offset, quint8 &value);

    int m_linkType = LINK_NONE;
    std::atomic<GlobalParams *> m_params{nullptr};
    RWWorker *m_worker = nullptr;

    QMutex m_linkMutex;
    std::atomic<int> m_busy{0};
    // When the read holding the link mutex started, and when the link was last opened (steady
    // clock, ms).
    std::atomic<qint64> m_busyStart{0};
    std::atomic<qint64> m_sessionStart{0};
    std::atomic<quint64> m_session{0};
    // The run of failed transfers: its length and when its first failure started, and when
    // the target last answered late (steady clock, ms).
    std::atomic<int> m_failedRun{0};
    std::atomic<qint64> m_failedSince{0};
    std::atomic<qint64> m_answeredAt{0};
    // When the target last refused a transfer in time (steady clock, ms).
    std::atomic<qint64> m_heardAt{0};

    std::atomic<quint32> m_rttAddr{0};
    std::atomic<quint32> m_upDescAddr{0};
    std::atomic<quint32> m_downDescAddr{0};
    std::atomic<quint32> m_upCount{0};
    std::atomic<quint32> m_downCount{0};
    // Up-buffer bytes whose read-offset write-back was not confirmed (RTTRead).
    CRttReadLedger m_rttLedger;
    mutable QMutex m_namesMutex;
    QString m_upNames[RttLayout::NAMED_BUFFERS];
    QString m_downNames[RttLayout::NAMED_BUFFERS];

    std::atomic<quint32> m_viewerAddr{0};
    std::atomic<quint32> m_viewerCount{0};
    std::atomic<quint32> m_dynRttAddr{0};
};
