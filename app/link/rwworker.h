#pragma once

#include "vardef.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>

class CLinkAdaptor;

// One transfer of a cyclic read: a block of neighbouring variables, a block behind one
// pointer, or one RTT channel variable.
struct ReadBlock
{
    enum Kind { PLAIN, POINTER, RTT };

    struct Member
    {
        int index = 0;      // in the list read
        quint32 offset = 0; // of the variable's bytes in the block
        quint32 length = 0;
    };

    Kind kind = PLAIN;
    quint32 start = 0;      // address; a pointer block: the first variable's own address
    quint32 length = 0;
    quint32 ptrOffset = 0;  // pointer block: pointer offset of its first variable
    QVector<Member> members; // in list order; the first one starts the block
};

// The variable transfers of one link adaptor: cyclic block reads of a group of watched
// variables, single reads and writes. It runs in the thread that calls it: the timer thread
// for cyclic reads, the caller's thread for writes; the two meet only in the arbiter and the
// link mutex. After FAIL_LIMIT failed transfers in a row it posts EVENT_FAIL_DISCONNECT to the
// main window.
class RWWorker : public QObject
{
    Q_OBJECT

public:
    static constexpr quint32 MAX_BLOCK = 1024;
    static constexpr quint32 MAX_GAP = 16;
    static constexpr int FAIL_LIMIT = 50;
    static constexpr int MAX_CHAIN = 8;

    explicit RWWorker(QObject *parent = nullptr);

    void SetAdaptor(CLinkAdaptor *adaptor);
    int FailureCount() const { return m_failures.load(); }

    // Given a list sorted as the engine sorts its read groups, the transfers of one cyclic
    // read. On-demand variables start no transfer but take their bytes from a plain block that
    // covers them. isRttChannel tells the RTT channel variables that the link can read;
    // other RTT variables are not read.
    static QList<ReadBlock> PlanReads(const QList<VarDef *> &vars,
                                      const std::function<bool(const VarDef *)> &isRttChannel);
    // The same into plan, whose blocks' member lists are emptied and filled again.
    static void PlanReads(const QList<VarDef *> &vars, const std::function<bool(const VarDef *)> &isRttChannel,
                          QList<ReadBlock> &plan);

    // Pointer chains shared with the link manager. The offsets of a chain without the
    // trailing zero offsets that a name with fewer "->" than entries carries.
    static QList<quint32> TrimChainOffsets(const VarDef *var);
    // Walks the chain from base: each step reads the word at the current address (readWord)
    // and adds the step's offset. Fails for an empty or overlong chain, a zero address, an
    // address met twice, a null pointer, an overflow or a pointer back to where it was read.
    static bool WalkChain(quint32 base, const QList<quint32> &offsets,
                          const std::function<bool(quint32, quint32 &)> &readWord,
                          quint32 &result);

public slots:
    // One cyclic read of the list; the samples are stamped with the read round's number and the
    // moment its first read got the link (a round may wait at the gate behind another
    // transfer).
    void DoReadList(const QList<VarDef *> &vars, quint64 round = 0);
    void DoRead(VarDef *var);
    // The value is staged in the record's raw bytes, a bit field is read and merged, and the
    // bytes are written, all under one arbiter lease, so two writers of one record never mix
    // their bytes; when a bit field's read fails the write is refused.
    bool DoWrite(VarDef *var, const QString &value);

public:
    // The address the variable's bytes are read from; pointer chains are read with the
    // worker's priority. Sets effectiveAddr and resolved.
    bool ResolvePtrAddress(VarDef *var, quint32 &addr);

private:
    // One cyclic read; a failure is logged and counted. With memory set an address that a
    // guarded read would take for an RTT channel number fails without a transfer. A round not
    // stamped yet (time 0) takes the moment this read got the link.
    bool PollBlock(quint32 addr, quint32 length, QByteArray &data, bool memory, ReadRound &round);
    // data: the room the block's bytes are read into.
    void ReadPlainBlock(const QList<VarDef *> &vars, const ReadBlock &block, QByteArray &data, ReadRound &round);
    void ReadPointerBlock(const QList<VarDef *> &vars, const ReadBlock &block, QByteArray &data, ReadRound &round);
    void ReadRttChannel(const QList<VarDef *> &vars, const ReadBlock &block, ReadRound &round);
    void HandOut(const QList<VarDef *> &vars, const ReadBlock &block, const QByteArray &data, const ReadRound &round);
    void CountFailure();
    void ResetFailures() { m_failures.store(0); }

    CLinkAdaptor *m_adaptor = nullptr;
    std::atomic<int> m_failures{0};
};
