#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

class CLinkAdaptor;
class DynRttConfig;
class VarDef;
struct RecorderSlot;
struct RecorderTrigger;

// The process-wide owner of one link adaptor per link type and the one way to the target: it
// selects the adaptor of g_globalParams.linkType and forwards every operation to it. Every
// forwarding operation returns false (0, an empty text) when no adaptor is current.
//
// Threads: called from the GUI thread and from the timer thread (cyclic reads). The transfers
// themselves are guarded by the arbiter and the adaptor's link mutex. The current adaptor is
// never swapped while a forwarded operation runs on it or while the main window is connected:
// a change of the link type then waits until the link is closed (CloseAll).
class LinkManager
{
public:
    static constexpr int LINK_TYPE_COUNT = 6;

    // Created on the first call (also when two threads make it at once); never destroyed.
    static LinkManager *instance();

    LinkManager(const LinkManager &) = delete;
    LinkManager &operator=(const LinkManager &) = delete;

    // The adaptor of the current link type, after closing the previous one when the type
    // changed (see above); null for a link type without an adaptor.
    CLinkAdaptor *Current();
    // The adaptor kept for a link type; null outside 0..5 or when the build has none.
    CLinkAdaptor *Adaptor(int linkType) const;
    // Puts an adaptor of the caller's (a test, a tool) in place of the one of that link type;
    // null brings the built one back. The caller keeps it alive while it is installed. A
    // replaced adaptor that was current is forgotten, not closed.
    void InstallAdaptor(int linkType, CLinkAdaptor *adaptor);

    bool Open();
    bool IsOpen();
    // Closes the J-Link, ULINK, serial, TCP-client and TCP-server adaptors, in this order,
    // and forgets the current one. It does not wait for a transfer that still runs.
    void CloseAll();
    QString Description();
    // The adaptor's reset, then ResetAndRun; true only when both succeed, else false with the
    // adaptor's reason in error (empty when it gives none).
    bool ResetTarget(QString *error = nullptr);
    // On the adaptor already current, without selecting one.
    void RTTStart();
    void RTTStop();
    void FlushRttChannel1();

    // Guarded reads and writes (priority 1, 1000 ms; priority 3, 2000 ms). These, ReadVarRaw
    // and WriteVar are the one-off transfers of the windows and tools, made on their callers'
    // thread (the GUI thread): while the link is failing (CLinkAdaptor::IsFailing) they are
    // refused at once instead of waiting out a transfer the target will not answer.
    bool ReadMem(quint32 addr, int size, QByteArray &out);
    bool WriteMem(quint32 addr, int size, const QByteArray &data);
    // ResolveAddress, then a read of the variable's length there.
    bool ReadVarRaw(VarDef *var, QByteArray &out);
    // The variable's effective address, reading pointers and "->" chains of up to
    // RWWorker::MAX_CHAIN links. The record keeps the result (effectiveAddr, resolved) only
    // when its bytes really lie there for the cyclic reads too: a variable whose pointer flag
    // is clear is read at its own address by the worker, so the pointee address of such a
    // variable is returned in addr but not stored.
    bool ResolveAddress(VarDef *var, quint32 &addr);
    // The worker's cyclic read of the list, in the calling thread; the samples are stamped
    // with the read round (RWWorker::DoReadList).
    void ReadList(const QList<VarDef *> &vars, quint64 round = 0);
    // The worker's write of a value text, in the calling thread.
    bool WriteVar(VarDef *var, const QString &value);

    // The debug library found at connect: 0, 1 or 2 (DebugLibType).
    int FindViewerBlock();
    bool FindDynRttBlock();
    bool HasDynRttBlock();
    bool IsDynRttActive();
    bool ReadDynRttConfig(DynRttConfig &config);
    bool WriteDynRttConfig(const DynRttConfig &config);
    bool WaitDynRttRunning(int tries, QString *failure = nullptr);
    bool StopDynRtt();
    bool HaltDynRtt();
    // The recorder block's time base and channel entries (the RTT buffer-channel settings).
    bool WriteTriggerConfig(quint32 timeBase, const QList<RecorderSlot> &entries);
    // As WriteTriggerConfig, then the trigger block (the recorder settings).
    bool WriteRecorderConfig(quint32 timeBase, const QList<RecorderSlot> &entries,
                             const RecorderTrigger &trigger);

    // True when the main window found RTT at connect (DebugLibType 1 or 2).
    static bool IsConnected();

private:
    class Use;

    LinkManager();
    ~LinkManager();

    CLinkAdaptor *AdaptorLocked(int linkType) const;
    // The selection; m_mutex held.
    CLinkAdaptor *SelectLocked();

    mutable QMutex m_mutex;
    std::unique_ptr<CLinkAdaptor> m_built[LINK_TYPE_COUNT];
    CLinkAdaptor *m_installed[LINK_TYPE_COUNT] = {};
    CLinkAdaptor *m_current = nullptr;
    // Forwarded operations running now; guarded by m_mutex.
    int m_users = 0;
    // The link type whose selection was last put off (logged once).
    int m_deferredType = -1;
};
