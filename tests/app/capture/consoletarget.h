#pragma once

#include "ctypeclass.h"
#include "fakeenginewindow.h"
#include "frmcmd.h"
#include "frmvarset.h"
#include "globalparams.h"
#include "linkmanager.h"
#include "linktype.h"
#include "probeone.h"
#include "simboard.h"
#include "simfirmware.h"
#include "simprobe.h"
#include "vardef.h"
#include "varhandle.h"

#include <memory>

// The console's main window for tests: the engine's road (FakeEngineWindow), batches handed
// to the console and the command port's lines given to the console while it is active, as
// the program's main window does.
class ConsoleWindow : public FakeEngineWindow
{
public:
    void SendConsoleCommand(const QByteArray &command) override
    {
        FakeMainWindow::SendConsoleCommand(command);
        if (frmCmd && frmCmd->IsActive())
            frmCmd->ExecUdpCommand(command);
    }
};

// A simulated MCU behind the real J-Link adaptor (through the probe layer's simulated back
// end), its variables in the engine, and a console on the engine's road. The firmware runs only
// when the test advances it. One per test program; the link and the engine are process-wide.
class ConsoleTarget
{
public:
    // A variable outside the target's memory: every read of it fails.
    static constexpr quint32 GHOST_ADDR = 0x30000000;

    ConsoleTarget()
    {
        board = std::make_shared<CSimBoard>();
        firmware = std::make_unique<CSimFirmware>(board);
        // The link manager installs the configured probe back end when it is made; the test's
        // goes in after it.
        LinkManager::instance();
        const std::shared_ptr<CSimBoard> shared = board;
        ProbeOne::SetBackendFactory([shared] { return std::make_unique<CSimProbe>(shared); });
        g_globalParams.linkType = LINK_JLINK;
        g_globalParams.jClock = 4000000;
        g_globalParams.uiInterval = 20;
        VarHandle::instance();

        window = new ConsoleWindow;
        window->Install();
        console = new FrmCmd;
        console->SetActive(true);
        window->frmCmd = console;
        for (const SimSymbol &s : CSimFirmware::Symbols())
            window->varAddrs.insert(s.name, s.addr);
        window->makeVars = [](QList<VarDef *> &vars) {
            vars << FrmVarSet::RttChannelVars();
            for (const SimSymbol &s : CSimFirmware::Symbols()) {
                // Scalars show as their C type says, as the model-file tab makes them.
                VarDef *var = MakeVar(s.name, s.addr, quint32(s.size), s.type, CTypeShowType(s.type));
                var->bitSize = quint32(s.bitSize);
                var->bitOffset = quint32(s.bitOffset);
                vars << var;
            }
            vars << MakeVar(QStringLiteral("ghost"), GHOST_ADDR, 4, QStringLiteral("uint32_t"));
        };
        window->collect = [this](QList<VarDef *> &all, QList<VarDef *> &watched) {
            for (const QString &name : watchNames) {
                if (VarDef *var = VarHandle::PickVar(all, name)) {
                    var->SetShowType(CTypeShowType(var->originType), QStringLiteral("10"));
                    watched << var;
                }
            }
            console->CollectPollVars(all, watched);
        };
        window->onBatch = [this](const SampleBatch &batch) { console->OnConsoleValues(batch); };
    }

    ~ConsoleTarget()
    {
        Disconnect();
        window->makeVars = [](QList<VarDef *> &) {};
        window->collect = nullptr;
        window->onBatch = nullptr;
        VarHandle::instance()->ReloadVars();
        delete console;
        delete window;
        ProbeOne::SetBackendFactory({});
    }

    // Connects as the main window does and starts RTT on the link.
    bool Connect()
    {
        if (!window->DoConnect())
            return false;
        LinkManager::instance()->RTTStart();
        return window->debugLibType != 0;
    }

    void Disconnect()
    {
        if (window->connected)
            window->DoDisConnect();
        window->debugLibType = 0;
    }

    std::shared_ptr<CSimBoard> board;
    std::unique_ptr<CSimFirmware> firmware;
    ConsoleWindow *window = nullptr;
    FrmCmd *console = nullptr;
    QStringList watchNames;
};
