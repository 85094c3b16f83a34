#pragma once

// The real main window connected over the TCP-client link to the simulated target program,
// with the simulated target's model file loaded in the code-variable tab (so the variables have
// their C types, enumerations included, as from a firmware's debug information), the MCP server
// on an ephemeral port, and an agent connection of the test's own that reads and writes the
// target's memory past the program.
#include "agentclient.h"
#include "frmvarmap.h"
#include "globalparams.h"
#include "linkmanager.h"
#include "linktype.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "mcpscope.h"
#include "mcptoolclient.h"
#include "simtargetrunner.h"
#include "varhandle.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

class SimModelWindow
{
public:
    // False with the reason in error.
    bool Start(QString &error)
    {
        MainWindowFixture::EnableTestPaths();
        m_target = std::make_unique<CSimTargetRunner>();
        if (!m_target->Start({QStringLiteral("--listen"), QStringLiteral("0")}, error))
            return false;
        if (!memory.Connect(m_target->Port(), error, 10000, m_target->Address(QStringLiteral("g_counter"))))
            return false;

        g_globalParams = GlobalParams();
        g_globalParams.linkType = LINK_TCP_CLIENT;
        g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
        g_globalParams.remotePort = QString::number(m_target->Port());
        fixture = std::make_unique<MainWindowFixture>();

        const QString elf = m_dir.filePath(QStringLiteral("simdemo.elf"));
        if (!QFile::copy(QStringLiteral(SIMDEMO_ELF), elf)) {
            error = QStringLiteral("cannot copy the model file");
            return false;
        }
        FrmVarMap *map = window()->GetFrmVarMap();
        map->SetPathText(elf);
        map->ReloadModelFile();
        VarHandle::instance()->ReloadVars();
        if (!VarHandle::instance()->FindVar(QStringLiteral("g_drive.mode"))) {
            error = QStringLiteral("the model file gave no variables");
            return false;
        }
        if (!window()->GetMcpScope().Start(0) || !mcp.Open(window()->GetMcpScope().ServerPort())) {
            error = QStringLiteral("no MCP session");
            return false;
        }
        return true;
    }

    void Stop()
    {
        if (fixture && window()->IsConnected())
            window()->DoDisConnect();
        fixture.reset();
        LinkManager::instance()->InstallAdaptor(LINK_TCP_CLIENT, nullptr);
        VarHandle::instance()->ReloadVars();
    }

    MainWindow *window() const { return fixture->window(); }
    quint32 Address(const QString &name) const { return m_target->Address(name); }

    std::unique_ptr<MainWindowFixture> fixture;
    CAgentClient memory;
    McpToolClient mcp;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CSimTargetRunner> m_target;
};
