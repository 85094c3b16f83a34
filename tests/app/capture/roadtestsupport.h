#pragma once

// What the capture windows' tests on the engine's road share: the simulated target program
// started for the test, a main window on the TCP-client link to it whose variable set is the
// firmware's symbols, and the sine the firmware computes.
#include "fakeenginewindow.h"
#include "globalparams.h"
#include "linktype.h"
#include "simfirmware.h"
#include "simtargetrunner.h"
#include "varhandle.h"

#include <QString>
#include <QStringList>

#include <memory>

// The firmware's g_sine at an uptime in ms, which its g_counter follows.
inline double SimSine(double uptime)
{
    return double(CSimFirmware::SineAt(quint32(uptime)));
}

// One test's main window and target. The constructor resets the link settings to the
// TCP-client link on 127.0.0.1 and installs a FakeEngineWindow (failed reads drop the link)
// whose variable set is the firmware's symbols, as the model-file tab makes them; the test
// sets the window's collect and batch hooks. Start starts the target program and points the
// link at it. The destructor disconnects, empties the variable set and ends both.
class SimTargetRoad
{
public:
    SimTargetRoad()
    {
        g_globalParams = GlobalParams();
        g_globalParams.linkType = LINK_TCP_CLIENT;
        g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
        window = new FakeEngineWindow;
        window->dropOnFailEvent = true;
        window->Install();
        window->makeVars = [](QList<VarDef *> &vars) {
            for (const SimSymbol &s : CSimFirmware::Symbols())
                vars << MakeVar(s.name, s.addr, quint32(s.size), s.type);
        };
    }
    ~SimTargetRoad()
    {
        window->onBatch = nullptr;
        window->DoDisConnect();
        window->makeVars = [](QList<VarDef *> &) {};
        window->collect = nullptr;
        VarHandle::instance()->ReloadVars();
        delete window;
    }
    SimTargetRoad(const SimTargetRoad &) = delete;
    SimTargetRoad &operator=(const SimTargetRoad &) = delete;

    // False with the reason in error.
    bool Start(QString &error)
    {
        target = std::make_unique<CSimTargetRunner>();
        if (!target->Start({QStringLiteral("--listen"), QStringLiteral("0")}, error))
            return false;
        g_globalParams.remotePort = QString::number(target->Port());
        return true;
    }

    FakeEngineWindow *window = nullptr;
    std::unique_ptr<CSimTargetRunner> target;
};
