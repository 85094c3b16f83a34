#pragma once

// What the RTT data window's tests and benchmark share: a main window that drives the engine
// and the RTT window as the program's shell does, over the J-Link link to a simulated probe
// on a board running CSimScopeFirmware.
#include "fakeenginewindow.h"
#include "frmrtt.h"
#include "frmvarset.h"
#include "globalparams.h"
#include "linkadaptor.h"
#include "linkmanager.h"
#include "probeone.h"
#include "simboard.h"
#include "simprobe.h"
#include "simscopefirmware.h"
#include "simscoperunner.h"
#include "vardef.h"
#include "varhandle.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

// The engine's records of the firmware's globals (the code-variables tab) and of the RTT
// channels (the user-defined tab).
inline void AddScopeVars(QList<VarDef *> &vars, const QSet<QString> &hidden = QSet<QString>())
{
    vars << FrmVarSet::RttChannelVars();
    QHash<QString, VarDef *> byName;
    for (const CSimScopeFirmware::Symbol &symbol : CSimScopeFirmware::Symbols()) {
        if (hidden.contains(symbol.name))
            continue;
        VarDef *var = MakeVar(symbol.name, symbol.addr, quint32(symbol.size), symbol.type);
        byName.insert(symbol.name, var);
        const int dot = symbol.name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0) {
            if (VarDef *parent = byName.value(symbol.name.left(dot)))
                parent->children << var;
        }
        vars << var;
    }
}

// The shell's part around the RTT window: its connect sequence (link open, debug library,
// RTT start, channel detection, drain, plot start, engine reload and timers), the poll list
// of the RTT window, and every batch handed to it.
class RttShellWindow : public FakeEngineWindow
{
public:
    // Ticks per second of the firmware; the RTT frequency the window divides by.
    static constexpr int TICK_RATE = 2000;

    explicit RttShellWindow(const CSimScopeFirmware::UpBuffer &channel1,
                            const QList<CSimScopeFirmware::UpBuffer> &more = QList<CSimScopeFirmware::UpBuffer>())
        : m_board(std::make_shared<CSimBoard>())
    {
        firmware = std::make_unique<CSimScopeFirmware>(m_board, channel1, more);
        // The link layer installs the configured probe back end when it is first made; the
        // simulated probe goes in after that.
        LinkManager::instance();
        const std::shared_ptr<CSimBoard> board = m_board;
        ProbeOne::SetBackendFactory([board] { return std::make_unique<CSimProbe>(board); });
        g_globalParams = GlobalParams();
        g_globalParams.linkType = 0;
        g_globalParams.rttFreq = TICK_RATE;
        g_globalParams.rttInterval = 5;
        g_globalParams.uiInterval = 20;
        for (const char *name : {"_SEGGER_RTT.acID", "g_vytRttScope", "g_vytRttScope.magic"})
            varAddrs.insert(QLatin1String(name), CSimScopeFirmware::Addr(QLatin1String(name)));
        makeVars = [this](QList<VarDef *> &vars) { AddScopeVars(vars, hiddenVars); };
        collect = [this](QList<VarDef *> &all, QList<VarDef *> &watched) {
            if (rtt && rtt->IsActive())
                rtt->CollectPollVars(all, watched);
            if (alsoPoll)
                alsoPoll(all, watched);
        };
        onBatch = [this](const SampleBatch &batch) {
            if (beforeRtt)
                beforeRtt(batch);
            if (rtt && rtt->IsActive())
                rtt->OnRttValues(batch);
        };
        rtt = new FrmRTT;
        rtt->SetActive(true);
        rttWindow = rtt;
        Install();
        VarHandle::instance()->ReloadVars();
    }

    ~RttShellWindow() override
    {
        StopFirmware();
        DoDisConnect();
        {
            // The analysis reads the window under the engine mutex.
            QMutexLocker locker(&VarHandle::instance()->Mutex());
            rttWindow = nullptr;
        }
        delete rtt;
        rtt = nullptr;
        makeVars = nullptr;
        collect = nullptr;
        VarHandle::instance()->ReloadVars();
        ProbeOne::SetBackendFactory({});
    }

    void StartFirmware(int ticksPerSecond = TICK_RATE)
    {
        StopFirmware();
        m_runner = std::make_unique<CSimScopeRunner>(firmware.get(), ticksPerSecond);
        m_runner->start();
    }

    void StopFirmware() { m_runner.reset(); }

    // The program's connect sequence with RTT needed.
    bool DoConnect() override
    {
        ++connectCalls;
        VarHandle *engine = VarHandle::instance();
        LinkManager *links = LinkManager::instance();
        if (!links->Open())
            return false;
        debugLibType = links->FindViewerBlock();
        if (debugLibType >= 1) {
            engine->ClearDynRttState();
            links->RTTStart();
            engine->ClearRttBuffers();
            if (rtt)
                rtt->RefreshDataSymbols();
            links->FlushRttChannel1();
            engine->ClearRttBuffers();
            if (rtt)
                rtt->StartRttPlot();
        }
        connected = true;
        engine->ReloadVars();
        engine->StartTimers();
        return true;
    }

    quint32 GetVarAddr(const QString &name) const override
    {
        return hiddenVars.contains(name) ? 0 : FakeEngineWindow::GetVarAddr(name);
    }

    std::unique_ptr<CSimScopeFirmware> firmware;
    FrmRTT *rtt = nullptr;
    // Names the debug information of this firmware lacks.
    QSet<QString> hiddenVars;
    // Called with each batch before the RTT window gets it.
    std::function<void(const SampleBatch &)> beforeRtt;
    // More records to poll beside the RTT window's.
    std::function<void(QList<VarDef *> &, QList<VarDef *> &)> alsoPoll;

private:
    std::shared_ptr<CSimBoard> m_board;
    std::unique_ptr<CSimScopeRunner> m_runner;
};
