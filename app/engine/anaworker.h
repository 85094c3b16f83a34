#pragma once

#include "varsamples.h"

#include <QMutex>
#include <QObject>

class QEvent;

#include <functional>
#include <memory>

// The analysis worker: on each UI tick it decodes the new samples into a batch and posts the
// batch to the main window (EVENT_ANA_DONE). At most one batch is in flight: the busy flag is
// set when a batch is started and released once the main window has handled its event (or the
// event was dropped because no main window took it). Two batches alternate, so the one being
// distributed is never refilled.
//
// Threads: the main window moves the worker to a thread of its own; doAna and checkAxf run
// there. ClearBusy and SetModelFileCheck may be called from any thread.
class AnaWorker : public QObject
{
    Q_OBJECT

public:
    explicit AnaWorker(QObject *parent = nullptr);
    ~AnaWorker() override;

    // The batch of an EVENT_ANA_DONE event when it is current (VarHandle::IsCurrentBatch);
    // null for another event and for a stale batch, which it empties without touching a
    // record. The main window's handling starts with it, on the GUI thread, and clears the busy
    // flag in either case.
    static SampleBatch *CurrentBatch(QEvent *event);

    bool IsBusy() const;
    // The main window after it distributed a batch. Releasing twice is harmless.
    void ClearBusy();

    // The model-file change check (the code-variables form's). It runs on the GUI thread:
    // checkAxf only asks for it there and never touches a widget itself.
    void SetModelFileCheck(const std::function<bool()> &check);

public slots:
    // One analysis (VarHandle::AnalyseRtt); nothing while not connected or while busy.
    void doAna();
    // Posts EVENT_VAR_FILE_CHANGED when the model-file check says the file changed.
    void checkAxf();

private:
    // The busy state and the two batches; an event in flight shares them, so it may outlive
    // the worker.
    struct Shared;

    std::shared_ptr<Shared> m_shared;
    int m_index = 0;
    mutable QMutex m_checkMutex;
    std::function<bool()> m_modelFileCheck;
};
