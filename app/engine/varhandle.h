#pragma once

#include "dynrttblock.h"
#include "nameindex.h"
#include "varsamples.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>

#include <atomic>

class IMainWindowHost;
class IRttWindowHost;
class IVarSource;
class QThread;
class QTimer;
class TimerThread;
class VarDef;
struct VarItemUpdate;

// The variables watched at one refresh interval, in read order.
struct ReadGroup
{
    int interval = -1; // ms
    QList<VarDef *> vars;
};

// The variable engine: owns every VarDef of the project, keeps the indexes by name and
// address, groups the watched variables by refresh interval, runs one refresh timer per
// interval in the timer thread (each tick reads its group through the link manager there), and
// decodes the samples in the analysis thread (AnalyseRtt).
//
// Threads: the GUI thread owns the object and makes every call except HandleTimeout (timer
// thread) and AnalyseRtt (analysis thread). The engine mutex guards the variable lists, the
// indexes and the RTT state; the analysis holds it for its whole run, and the windows that
// change what the analysis reads (a dynamic-RTT configuration, a target reset) take it through
// Mutex(). It is recursive, so the RTT clear operations may be called with it held. The timer
// thread never takes it: the groups and records are only rebuilt after StopTimers.
class VarHandle : public QObject
{
    Q_OBJECT

public:
    // How long StopTimers waits for the timer thread.
    static constexpr int STOP_WAIT_MS = 3000;
    // Least time between two warnings of lost dynamic-RTT frames on one channel.
    static constexpr qint64 DYNRTT_WARN_GAP_MS = 5000;

    // Created on the first call, which the GUI thread makes at start-up; never destroyed. The
    // first call also installs the lookups of the dynamic-RTT item resolution.
    static VarHandle *instance();

    // --- Registry ------------------------------------------------------------------------
    // The full rebuild from the main window's tabs and watching forms.
    void ReloadVars();
    // The reload of a connect: when the model-file variables are the ones the records were made
    // from (the same load of the file, the same edited texts), no read is left running and no
    // hold lives, the model-file records are kept, each given what a record made now would have
    // (no value, statistics, samples or resolved pointer of the connection before), and a new
    // generation of the variable set begins; the user-defined and register variables are
    // collected anew and the windows' variables again. Otherwise as ReloadVars.
    void RenewVars();
    // Empties the registry ahead of a reload that follows it at once (the model-file form calls
    // it before it reads a new file): the reads stop, and every record, index and read group
    // goes with the model-file source, so that the new file is read where the old records were
    // rather than beside them. Until the reload nothing is found and nothing is read.
    void ReleaseVars();
    // All variables (the name index is built first when empty). A variable of the model-file
    // tab becomes a record, with its members, when it is first looked up.
    VarDef *FindVar(const QString &name);
    // Watched variables only.
    VarDef *FindViewVar(const QString &name) const;
    // The best record of exactly that name in the list (the first of equals); null when none.
    // In the engine's own list of all variables, which the windows pick their records from,
    // a model-file variable not yet made into a record counts as in the list (FindVar), and
    // the name is looked up in the engine's index instead of compared with every record.
    static VarDef *PickVar(const QList<VarDef *> &list, const QString &name);
    // True when a is preferred over b for one name (pointer depth against the "->" in the
    // name, then the pointer flag, then the deeper chain).
    static bool IsBetterMatch(const VarDef *a, const VarDef *b);
    // A copy of the list of all variables, filled from the main window's tabs when empty; every
    // model-file variable is made into a record first.
    QList<VarDef *> GetAllVars();
    // The watched variables, one per name, in first-collected order.
    QList<VarDef *> GetViewVars() const;
    // Copies of the read groups, in the order their intervals first appeared.
    QList<ReadGroup> GetReadGroups() const;
    quint32 GetVarAddr(const QString &name);
    // False, leaving addr and length alone, for an unknown name.
    bool GetVarAddrLen(const QString &name, quint32 &addr, quint32 &length);
    // The description, or the name itself for an unknown name.
    QString GetVarDesc(const QString &name);
    // "" when no variable has that address.
    QString GetVarNameByAddr(quint32 addr);
    // Writes the value text into the variable (watched ones first, then all) through the
    // current link, in the calling thread. False for an unknown name or a failed write.
    bool WriteVar(const QString &name, const QString &value);
    // The same; stored is what the variable now holds (VarDef::ConvertText: the text itself
    // unless it was rounded), error why a write failed: an unknown name, a text the variable
    // does not take, no open link or a failed transfer.
    bool WriteVar(const QString &name, const QString &value, QString &stored, QString &error);
    // Statistics of every watched variable.
    void ResetAllStats();

    // --- Timers ----------------------------------------------------------------------------
    // One repeating timer per read group (every group has a refresh interval), living in the
    // timer thread, then the main window's UI timer. Calling it again replaces the timers
    // rather than adding more; timers made while the thread runs are started in it.
    void StartTimers();
    // Stops the UI timer and the timer thread (waiting at most STOP_WAIT_MS) and drops the
    // timers. A thread that does not stop sets the stall flag; it is left to finish on its own
    // (records it may still touch are kept until then) and the next StartTimers reads in a
    // fresh thread.
    void StopTimers();
    // Set when the timer thread did not stop within STOP_WAIT_MS; the main window's connect
    // reads it, resets the link fully and clears it.
    bool IsStalled() const;
    void ClearStalled();
    // Records of earlier rebuilds kept alive for a read that is still blocked, or for a hold.
    int DeferredRecordCount() const;

    // While one lives, no record of the engine is deleted: a rebuild keeps the records it
    // drops until the last hold has ended, so that a thread may use the records it looked up
    // outside the engine mutex (the MCP tools' worker threads do, for a call). Any thread; the
    // GUI thread never waits for a hold.
    class RecordHold
    {
    public:
        RecordHold();
        ~RecordHold();
        RecordHold(const RecordHold &) = delete;
        RecordHold &operator=(const RecordHold &) = delete;
    };

    // --- RTT -------------------------------------------------------------------------------
    // Empties the pending RTT bytes and their frame sizes.
    void ClearRttBuffers();
    // Empties the dynamic-RTT parser state, the lost-frame and checksum-error totals and the
    // times of the last warnings.
    void ClearDynRttState();
    int DynRttLostFrames(int channel) const;
    int DynRttCrcErrors(int channel) const;
    // Decodes the new samples of every watched variable into the batch and stamps it with the
    // generation of the variable set; analysis thread.
    void AnalyseRtt(SampleBatch &batch);

    // --- Read rounds -----------------------------------------------------------------------
    // Every tick of a refresh timer is one read round; the rounds are numbered from 1 as they
    // start, one after another in the timer thread, and each sample a round takes carries its
    // number. StartedRounds: the last round begun (0 before the first); a round begun later
    // reads the variables as they are set before the call (on demand or not: the counting and
    // those flags are sequentially consistent). FinishedRounds: every round up to it has
    // handed out its samples. Any thread.
    quint64 StartedRounds() const { return m_roundsStarted.load(); }
    quint64 FinishedRounds() const { return m_roundsFinished.load(std::memory_order_acquire); }

    // --- Batches and reloads ---------------------------------------------------------------
    // The generation of the variable set: counted up by every ReloadVars, which deletes the
    // records of the previous one. Any thread.
    quint64 Generation() const { return m_generation.load(std::memory_order_acquire); }
    // True when no reload ran since the analysis filled the batch, so the records its entries
    // point at still exist. GUI thread (where reloads run), before any entry's record is
    // touched; see SampleBatch.
    bool IsCurrentBatch(const SampleBatch &batch) const;

    QRecursiveMutex &Mutex() { return m_mutex; }

public slots:
    // A timer fired: reads its group through the link manager, in the timer thread.
    void HandleTimeout(QTimer *timer);

protected:
    void customEvent(QEvent *event) override;

private slots:
    void OnThreadFinished();

private:
    VarHandle();

    // m_mutex held by the callers of these.
    void BuildViewIndex();
    void BuildNameIndex();
    // Fills the empty list of all variables from the main window's tabs.
    void CollectTabs();
    // Takes records the model-file source made into the list of all variables and the name
    // index.
    void AddMade(const QList<VarDef *> &made);
    void IndexNames(const QList<VarDef *> &vars);
    // PickVar in the list of all variables, through the name index; unlike FindVar it leaves
    // an empty registry empty.
    VarDef *FindListed(const QString &name);
    // Asks the model-file source once per name for its record (made with its members, which
    // join the list and the index); null when asked before or when it has none.
    VarDef *TakeFromSource(const QString &name);
    void BuildReadGroups();
    // Takes every record out of the lists, indexes and groups and disposes of it; under m_mutex.
    void ClearRegistry();
    // Empties the lists, indexes and groups, keeping the model-file source, and starts a new
    // generation; the records are the caller's.
    QList<VarDef *> TakeRegistry();
    // ReloadVars, or RenewVars with keepMade.
    void Reload(bool keepMade);
    // RenewVars' keeping of the model-file records, with the user-defined and register
    // variables collected anew; false, changing nothing, where it cannot keep them.
    bool KeepMadeVars(IMainWindowHost *window);
    void ChangeView();
    void UpdateField(const VarItemUpdate &update);

    // Deletes the records, or keeps them until no stalled thread can touch them.
    void DisposeVars(const QList<VarDef *> &vars);
    bool StalledThreadRunning() const;
    bool HasTimers() const;
    // Takes every timer out of the timer map and deletes it in a way its thread allows.
    void DropTimers();

    void DecodeVariable(VarDef *root, const QList<QByteArray> &samples, const QList<ReadRound> &rounds,
                        VarSamples &entry);
    void DecodeChannel1(VarDef *var, int channel, const QList<QByteArray> &samples,
                        IRttWindowHost *rtt, SampleBatch &batch);
    void CountDynRttErrors(int channel, const DynRttStats &stats);

    mutable QRecursiveMutex m_mutex;
    std::atomic<quint64> m_generation{1}; // counted up under m_mutex
    std::atomic<quint64> m_roundsStarted{0};
    std::atomic<quint64> m_roundsFinished{0};
    QList<VarDef *> m_allVars;       // owned
    // The model-file variables of this variable set; its records join m_allVars when made.
    QSharedPointer<IVarSource> m_source;
    QSet<QString> m_sourceAsked;
    // m_allVars: the user-defined records (m_customCount), the register-variable records (up to
    // m_tabCount), then the model-file records as they are made.
    int m_customCount = 0;
    int m_tabCount = 0;
    QList<VarDef *> m_viewVars;      // into m_allVars
    CNameIndex m_nameIndex;
    CNameIndex m_viewIndex;
    QHash<quint32, VarDef *> m_addrIndex;         // user-defined records
    QHash<quint32, VarDef *> m_registerAddrIndex; // register-variable records
    QList<ReadGroup> m_groups;

    // Timer -> the variables it reads; the timer thread looks its timer up here.
    mutable QMutex m_timerMutex;
    QMap<QTimer *, QList<VarDef *>> m_timers;
    TimerThread *m_thread = nullptr;
    bool m_threadStalled = false;     // the current thread did not stop when asked
    QList<QThread *> m_stalledThreads; // left to finish on their own
    QList<VarDef *> m_deferred;        // records a stalled read or a hold may still touch
    std::atomic<int> m_holds{0};
    std::atomic<bool> m_deferredWaiting{false}; // m_deferred is not empty
    bool m_stalled = false;

    QMap<int, QByteArray> m_pendingRtt;
    QHash<int, int> m_pendingFrameSize;
    QHash<int, DynRttStats> m_dynRttStats;
    QHash<int, int> m_lostTotals;
    QHash<int, int> m_crcTotals;
    QHash<int, qint64> m_lastWarnMs; // steady clock
};
