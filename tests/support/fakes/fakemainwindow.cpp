/*
 * Acts as the main window for code under test: a call is answered from public fields or hooks the
 * test has filled in, or leaves a count or list entry to check afterwards. Custom events take the
 * same path, as customEvent turns each one into a plain ReceivedEvent that outlives the event
 * itself.
 */
#include "fakemainwindow.h"

#include "qcustomevent.h"
#include "vardef.h"

FakeMainWindow::FakeMainWindow(QWidget *parent) : QWidget(parent)
{
}

FakeMainWindow::~FakeMainWindow()
{
    // Another fake may have been installed since, and its pointer must survive this one's end.
    if (g_mainWindow.get() == this)
        g_mainWindow = nullptr;
}

void FakeMainWindow::Install()
{
    g_mainWindow = this;
}

void FakeMainWindow::UpdateVarTabs(QList<VarDef *> &vars)
{
    // No pointer to the copies is kept here, so whoever holds vars has to delete them.
    for (const VarDef *v : qAsConst(tabVars)) {
        auto *copy = new VarDef(v);
        copy->CopyFrom(v);
        vars.append(copy);
    }
}

void FakeMainWindow::CollectPollVars(QList<VarDef *> &allVars, QList<VarDef *> &watched)
{
    // The order of watched follows pollNames, not allVars. If two variables share a name, the
    // first one is taken, and a name listed twice adds its variable once.
    for (const QString &name : qAsConst(pollNames)) {
        for (VarDef *v : qAsConst(allVars)) {
            if (v->name == name) {
                v->SetInterval(pollInterval);
                if (!watched.contains(v))
                    watched.append(v);
                break;
            }
        }
    }
}

QString FakeMainWindow::SaveProjAs(const QString &folder)
{
    saveAsFolders.append(folder);
    // An empty saveAsResult plays a save that did not happen: the project path keeps its old
    // value.
    if (!saveAsResult.isEmpty())
        projPath = saveAsResult;
    return saveAsResult;
}

void FakeMainWindow::EnableConsoleCapture()
{
    ++consoleCaptureCalls;
    consoleCapture = true;
}

bool FakeMainWindow::StartRecorder(const RecorderParam &param)
{
    ++recorderStarts;
    return startRecorder ? startRecorder(param) : false;
}

bool FakeMainWindow::GetRecorderBuffers(RecorderBufferInfo &info)
{
    ++recorderBufferQueries;
    return getRecorderBuffers ? getRecorderBuffers(info) : false;
}

bool FakeMainWindow::DoConnect()
{
    ++connectCalls;
    connected = connectResult;
    return connected;
}

bool FakeMainWindow::DoDisConnect()
{
    ++disconnectCalls;
    connected = false;
    return disconnectResult;
}

void FakeMainWindow::customEvent(QEvent *event)
{
    ReceivedEvent received;
    received.type = int(event->type());
    auto *custom = dynamic_cast<QCustomEvent *>(event);
    if (custom) {
        // A borrowed payload is recorded as a bare pointer and not freed. The owned payloads
        // unpacked below are copied, then deleted here. Any other owned payload stays with the
        // event, and just its type is recorded.
        if (!custom->OwnsPayload()) {
            received.borrowed = custom->data();
        } else if (received.type == EVENT_READ_NOW) {
            QStringList *names = custom->TakePayload<QStringList>();
            received.names = *names;
            delete names;
        } else if (received.type == EVENT_OPEN_PROJECT || received.type == EVENT_DYNRTT_WARN) {
            QString *text = custom->TakePayload<QString>();
            received.text = *text;
            delete text;
        }
    }
    events.append(received);
}
