// Connection and target tools: the connection state, the main window's connect and disconnect
// sequences, the chip model and the bound debug-information file.
#include "mcpscope.h"

#include "frmvarmap.h"
#include "frmvarreg.h"
#include "imainwindowhost.h"
#include "linkmanager.h"
#include "mcpresponses.h"

QJsonObject McpScope::HandleGetConnectionStatus(const QJsonValue &id, const QJsonObject &)
{
    static const char *const kProtocols[] = {"Mem", "RTT", "VVR"};
    const int type = g_mainWindow->GetDebugLibType();
    LinkManager *links = LinkManager::instance();
    // Connected means a link to the target is open: while the main window still counts itself
    // connected after its link went down (a target that stopped answering), the answer says
    // not connected, so that "connected" and "linkDesc" never disagree.
    const bool connected = g_mainWindow->IsConnected() && links->IsOpen();
    const QJsonObject status{
        {QStringLiteral("connected"), connected},
        {QStringLiteral("protocol"),
         type >= 0 && type <= 2 ? QString::fromLatin1(kProtocols[type]) : QStringLiteral("Unknown")},
        {QStringLiteral("linkDesc"), connected ? links->Description() : QString()}};
    return MakeTextResult(id, CompactJsonText(status));
}

QJsonObject McpScope::HandleStartConnect(const QJsonValue &id)
{
    if (g_mainWindow->IsConnected())
        return MakeTextResult(id, QStringLiteral("已处于连接状态"));
    if (!g_mainWindow->DoConnect())
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("启动连接失败"));
    return MakeTextResult(id, QStringLiteral("启动连接成功"));
}

QJsonObject McpScope::HandleStopConnect(const QJsonValue &id)
{
    if (!g_mainWindow->IsConnected())
        return MakeTextResult(id, QStringLiteral("已处于断开状态"));
    if (!g_mainWindow->DoDisConnect())
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("关闭连接失败，设备操作仍在排空"));
    return MakeTextResult(id, QStringLiteral("关闭连接成功"));
}

QJsonObject McpScope::HandleRestartConnect(const QJsonValue &id)
{
    if (g_mainWindow->IsConnected() && !g_mainWindow->DoDisConnect())
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("重启连接失败，设备操作仍在排空"));
    if (!g_mainWindow->DoConnect())
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("重启连接失败"));
    return MakeTextResult(id, QStringLiteral("重启连接成功"));
}

QJsonObject McpScope::HandleGetChipModel(const QJsonValue &id)
{
    FrmVarReg *registers = g_mainWindow->GetFrmVarReg();
    if (!registers)
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("寄存器变量窗口未创建"));
    const QString chip = registers->GetChip();
    return MakeTextResult(id, chip.isEmpty() ? QStringLiteral("当前未选择芯片型号") : chip);
}

QJsonObject McpScope::HandleGetAxfPath(const QJsonValue &id)
{
    FrmVarMap *map = g_mainWindow->GetFrmVarMap();
    if (!map)
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("变量导入窗口未创建"));
    const QString path = map->GetModelFilePath();
    return MakeTextResult(id, path.isEmpty() ? QStringLiteral("当前未绑定变量导入文件") : path);
}
