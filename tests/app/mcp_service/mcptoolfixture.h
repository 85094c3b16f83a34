#pragma once

// What the tool tests share: the MCP tool service listening on 127.0.0.1 with a client
// session, in front of a main window that drives the engine and the RTT data window over the
// simulated J-Link probe to a board running the scope firmware, with a value, a curve and a
// parameter window whose batches and polls the window hands on as the shell does.
#include "fakeprompter.h"
#include "frmvarplot.h"
#include "frmvarview.h"
#include "frmwriter.h"
#include "linkmanager.h"
#include "mcpscope.h"
#include "mcptoolclient.h"
#include "rttshellwindow.h"

#include <memory>

class McpToolFixture
{
public:
    McpToolFixture(const QString &channel1 = QStringLiteral("Scope"))
        : window(std::make_unique<RttShellWindow>(CSimScopeFirmware::UpBuffer{channel1, 4096}))
    {
        view->setWindowTitle(QStringLiteral("数值1"));
        plot->setWindowTitle(QStringLiteral("曲线1"));
        writer->setWindowTitle(QStringLiteral("参数1"));
        for (MyWidget *form : {static_cast<MyWidget *>(view), static_cast<MyWidget *>(plot),
                               static_cast<MyWidget *>(writer)})
            form->SetActive(true);
        window->viewForms << view;
        window->plotForms << plot;
        window->writerForms << writer;
        window->alsoPoll = [this](QList<VarDef *> &all, QList<VarDef *> &watched) {
            view->CollectReadVars(all, watched);
            plot->CollectPollVars(all, watched);
            writer->CollectReadVars(all, watched);
        };
        window->beforeRtt = [this](const SampleBatch &batch) {
            view->UpdateValues(batch);
            plot->OnPlotValues(batch);
        };
    }

    ~McpToolFixture()
    {
        scope.reset();
        window->alsoPoll = nullptr;
        window->beforeRtt = nullptr;
        window.reset();
        delete view;
        delete plot;
        delete writer;
    }

    bool Start() { return scope->Start(0) && client.Open(scope->ServerPort()); }

    QByteArray Ram(const QString &name, int size)
    {
        QByteArray bytes;
        LinkManager::instance()->ReadMem(CSimScopeFirmware::Addr(name), size, bytes);
        return bytes;
    }

    FakePrompter prompter;
    FrmVarView *view = new FrmVarView;
    FrmVarPlot *plot = new FrmVarPlot;
    FrmWriter *writer = new FrmWriter;
    std::unique_ptr<RttShellWindow> window;
    std::unique_ptr<McpScope> scope = std::make_unique<McpScope>();
    McpToolClient client;
};
