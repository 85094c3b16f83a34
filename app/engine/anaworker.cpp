#include "anaworker.h"

#include "imainwindowhost.h"
#include "qcustomevent.h"
#include "varhandle.h"

#include <QWidget>

#include <atomic>

// The batch in flight is known by a number of its own (0: none). A release names the batch
// it ends, so a late release of an earlier batch never frees a later one. A batch handed out
// keeps its entries until the worker fills it again, two analyses later, on its own thread:
// the GUI thread, which the tick waits for, frees nothing.
struct AnaWorker::Shared
{
    std::atomic<quint64> inFlight{0};
    std::atomic<quint64> lastTicket{0};
    SampleBatch batches[2];

    ~Shared()
    {
        ClearSampleBatch(batches[0]);
        ClearSampleBatch(batches[1]);
    }

    void Release(quint64 ticket)
    {
        quint64 expected = ticket;
        inFlight.compare_exchange_strong(expected, 0);
    }
};

namespace {
// EVENT_ANA_DONE with the batch as borrowed payload. Once the main window has handled it, or
// when it is dropped undelivered (no main window, the window deleted first), it ends the busy
// state of its batch.
template <class Shared>
class AnaDoneEvent : public QCustomEvent
{
public:
    AnaDoneEvent(std::shared_ptr<Shared> shared, int index, quint64 ticket)
        : QCustomEvent(EVENT_ANA_DONE, &shared->batches[index]), m_shared(std::move(shared)), m_ticket(ticket)
    {
    }
    ~AnaDoneEvent() override { m_shared->Release(m_ticket); }

private:
    std::shared_ptr<Shared> m_shared;
    quint64 m_ticket;
};
} // namespace

AnaWorker::AnaWorker(QObject *parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
}

// The batches go with the last of the worker and the event still on its way.
AnaWorker::~AnaWorker() = default;

SampleBatch *AnaWorker::CurrentBatch(QEvent *event)
{
    auto *custom = dynamic_cast<QCustomEvent *>(event);
    if (!custom || int(custom->type()) != EVENT_ANA_DONE || !custom->data())
        return nullptr;
    auto *batch = static_cast<SampleBatch *>(custom->data());
    if (VarHandle::instance()->IsCurrentBatch(*batch))
        return batch;
    ClearSampleBatch(*batch);
    return nullptr;
}

bool AnaWorker::IsBusy() const
{
    return m_shared->inFlight.load() != 0;
}

void AnaWorker::ClearBusy()
{
    m_shared->inFlight.store(0);
}

void AnaWorker::SetModelFileCheck(const std::function<bool()> &check)
{
    QMutexLocker locker(&m_checkMutex);
    m_modelFileCheck = check;
}

void AnaWorker::doAna()
{
    IMainWindowHost *window = g_mainWindow;
    if (!window || !window->IsConnected())
        return;
    const quint64 ticket = ++m_shared->lastTicket;
    quint64 idle = 0;
    if (!m_shared->inFlight.compare_exchange_strong(idle, ticket))
        return;

    SampleBatch &batch = m_shared->batches[m_index];
    ClearSampleBatch(batch);
    VarHandle::instance()->AnalyseRtt(batch);
    if (batch.isEmpty()) {
        m_shared->Release(ticket);
        return;
    }
    PostToMainWindow(new AnaDoneEvent<Shared>(m_shared, m_index, ticket));
    m_index = 1 - m_index;
}

void AnaWorker::checkAxf()
{
    std::function<bool()> check;
    {
        QMutexLocker locker(&m_checkMutex);
        check = m_modelFileCheck;
    }
    IMainWindowHost *window = g_mainWindow;
    if (!check || !window)
        return;
    QMetaObject::invokeMethod(
        window->Widget(),
        [check] {
            if (check())
                PostToMainWindow(new QCustomEvent(EVENT_VAR_FILE_CHANGED));
        },
        Qt::QueuedConnection);
}
