// Sequence ticket tools: the ticket files of the project's ticket folder and the main
// window's sequence runner.
#include "mcpscope.h"

#include "cflowmodel.h"
#include "cflowrunner.h"
#include "imainwindowhost.h"
#include "mcpresponses.h"
#include "mcptoolargs.h"
#include "seqticket.h"
#include "ticketcondition.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kTicketSuffix = QStringLiteral(".ticket");

// A ticket name is a plain file name that the ticket library takes (no separator, no ".."),
// not blank and without control characters, so that it can only name a file directly inside
// the ticket folder. The list answers only names of this kind, so every listed name is one
// the other ticket tools take.
bool IsValidTicketName(const QString &name)
{
    if (name.trimmed().isEmpty() || CFlowModel::TicketFilePath(QString(), name).isEmpty())
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QJsonObject InvalidName(const QJsonValue &id)
{
    return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS,
                             QStringLiteral("参数name无效: 流程名称不能为空白，不能包含路径分隔符、\"..\"或控制字符"));
}

// The name argument after the empty and the name checks; an error response in refusal.
bool ReadTicketName(const QJsonValue &id, const QJsonObject &arguments, QString &name,
                    QJsonObject &refusal)
{
    name = ArgText(arguments, QStringLiteral("name"));
    if (name.isEmpty())
        refusal = MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("缺少参数: name"));
    else if (!IsValidTicketName(name))
        refusal = InvalidName(id);
    return refusal.isEmpty();
}

// folder + name + ".ticket", checked to lie directly in the folder; "" when it does not.
QString TicketPath(const QString &folder, const QString &name)
{
    const QString path = folder + name + kTicketSuffix;
    if (QDir::cleanPath(QFileInfo(path).absolutePath()) != QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
        return QString();
    return path;
}

QJsonObject NoProject(const QJsonValue &id, const char *what)
{
    return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("未打开工程，无法") + QString::fromUtf8(what));
}

// The checks every tool that takes a ticket name makes, in their order: the name, the project
// and, when the ticket must exist, its file. False with the error response in refusal.
struct TicketCall
{
    QString name;
    QString folder;
    QString path;
};

bool OpenTicketCall(const QJsonValue &id, const QJsonObject &arguments, const char *noProjectWhat,
                    bool mustExist, TicketCall &call, QJsonObject &refusal)
{
    if (!ReadTicketName(id, arguments, call.name, refusal))
        return false;
    call.folder = g_mainWindow->GetTicketsDir();
    if (call.folder.isEmpty()) {
        refusal = NoProject(id, noProjectWhat);
        return false;
    }
    call.path = TicketPath(call.folder, call.name);
    if (mustExist && (call.path.isEmpty() || !QFileInfo(call.path).isFile())) {
        refusal = MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("流程不存在: ") + call.name);
        return false;
    }
    return true;
}

} // namespace

QJsonObject McpScope::HandleGetSeqTickets(const QJsonValue &id, const QJsonObject &)
{
    const QString folder = g_mainWindow->GetTicketsDir();
    if (folder.isEmpty())
        return NoProject(id, "获取序列化流程列表");
    QStringList names = CFlowModel::GetTicketList(folder);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &name) { return !IsValidTicketName(name); }),
                names.end());
    if (names.isEmpty())
        return MakeTextResult(id, QStringLiteral("当前无序列化流程"));
    QJsonArray content;
    for (const QString &name : names)
        content.append(TextItem(name));
    return MakeToolResult(id, content);
}

QJsonObject McpScope::HandleGetSeqTicket(const QJsonValue &id, const QJsonObject &arguments)
{
    TicketCall call;
    QJsonObject refusal;
    if (!OpenTicketCall(id, arguments, "获取序列化流程", false, call, refusal))
        return refusal;
    const QString &name = call.name;
    const QString &path = call.path;
    SeqTicket ticket;
    if (path.isEmpty() || !CFlowModel::ReadTicketFile(&ticket, path))
        return MakeErrorResponse(id, MCP_ERR_INTERNAL,
                                 QStringLiteral("读取流程失败，流程不存在或文件损坏: ") + name);
    QJsonArray steps;
    for (const SeqStep &step : ticket.steps) {
        steps.append(QJsonObject{{QStringLiteral("no"), step.no},
                                 {QStringLiteral("desc"), step.desc},
                                 {QStringLiteral("actCondition"), step.actCondition},
                                 {QStringLiteral("actType"), step.actType},
                                 {QStringLiteral("actObj"), step.actObj},
                                 {QStringLiteral("timeOut"), step.timeOut},
                                 {QStringLiteral("timeDelay"), step.timeDelay}});
    }
    const QJsonObject object{{QStringLiteral("name"), ticket.name},
                             {QStringLiteral("desc"), ticket.desc},
                             {QStringLiteral("appName"), ticket.appName},
                             {QStringLiteral("steps"), steps},
                             {QStringLiteral("stepCount"), steps.size()}};
    return MakeTextResult(id, CompactJsonText(object));
}

QJsonObject McpScope::HandleSaveSeqTicket(const QJsonValue &id, const QJsonObject &arguments)
{
    QString name;
    QJsonObject refusal;
    if (!ReadTicketName(id, arguments, name, refusal))
        return refusal;
    const QJsonArray items = arguments.value(QStringLiteral("steps")).toArray();
    if (items.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("缺少参数: steps 或步骤为空"));
    TicketCall call;
    if (!OpenTicketCall(id, arguments, "保存序列化流程", false, call, refusal))
        return refusal;
    const QString &folder = call.folder;

    SeqTicket ticket;
    ticket.name = name;
    ticket.desc = ArgText(arguments, QStringLiteral("desc"));
    ticket.appName = QStringLiteral("orvane");
    ticket.createTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    ticket.modifyTime = ticket.createTime;
    const auto textOrNull = [](const QJsonObject &item, const QString &key) {
        const QString text = ArgText(item, key);
        return text.isEmpty() ? QStringLiteral("null") : text;
    };
    for (int i = 0; i < items.size(); ++i) {
        const QJsonObject item = items.at(i).toObject();
        SeqStep step;
        step.no = i;
        step.desc = textOrNull(item, QStringLiteral("desc"));
        step.actCondition = textOrNull(item, QStringLiteral("actCondition"));
        // A condition's value is compared as a number: a ticket that could only compare with
        // 0 is not saved.
        QString condName, condOper, condValue;
        double condNumber = 0.0;
        if (step.actCondition != QLatin1String("null")
            && ParseActCondition(step.actCondition, condName, condOper, condValue)
            && !ConditionNumber(condValue, condNumber))
            return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS,
                                     QStringLiteral("步骤%1的条件比较值不是数值: %2").arg(i + 1).arg(condValue));
        const QJsonValue actType = item.value(QStringLiteral("actType"));
        step.actType = actType.isString() ? actType.toString() : QStringLiteral("描述");
        if (step.actType != QStringLiteral("写值") && step.actType != QStringLiteral("命令")
            && step.actType != QStringLiteral("描述"))
            return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS,
                                     QStringLiteral("步骤%1的动作类型无效: %2，支持: 写值/命令/描述")
                                         .arg(i + 1)
                                         .arg(step.actType));
        step.actObj = textOrNull(item, QStringLiteral("actObj"));
        step.timeOut = ArgWholeNumber(item, QStringLiteral("timeOut"), 0);
        step.timeDelay = qMax(1, ArgWholeNumber(item, QStringLiteral("timeDelay"), 1));
        ticket.steps.append(step);
    }

    QDir().mkpath(folder);
    const QString &path = call.path;
    // The file is named absolutely, whatever folder the program was started from.
    const QString written = QFileInfo(folder + name + kTicketSuffix).absoluteFilePath();
    QString failure;
    if (path.isEmpty() || !CFlowModel::WriteTicketFile(&ticket, path, &failure))
        return MakeErrorResponse(id, MCP_ERR_INTERNAL,
                                 QStringLiteral("保存流程失败，无法写入文件: ") + written
                                     + (failure.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(failure)));
    const QJsonObject object{{QStringLiteral("name"), name},
                             {QStringLiteral("stepCount"), ticket.steps.size()},
                             {QStringLiteral("path"), written}};
    return MakeTextResult(id, CompactJsonText(object));
}

QJsonObject McpScope::HandleDeleteSeqTicket(const QJsonValue &id, const QJsonObject &arguments)
{
    TicketCall call;
    QJsonObject refusal;
    if (!OpenTicketCall(id, arguments, "删除序列化流程", true, call, refusal))
        return refusal;
    if (!QFile::remove(call.path))
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("删除流程失败: ") + call.name);
    return MakeTextResult(id, QStringLiteral("删除成功: ") + call.name);
}

QJsonObject McpScope::PrepareRunSeqTicket(const QJsonValue &id, const QJsonObject &arguments)
{
    // Only a call that would otherwise reach the connect step connects here; every other
    // outcome is left to the handler, which checks in the same order.
    IMainWindowHost *window = g_mainWindow;
    if (!window || window->IsConnected())
        return QJsonObject();
    TicketCall call;
    QJsonObject refusal;
    CFlowRunner *runner = window->GetFlowRunner();
    if (!OpenTicketCall(id, arguments, "执行序列化流程", true, call, refusal) || !runner
        || runner->IsRunning())
        return QJsonObject();
    if (!window->DoConnect())
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("启动连接失败，无法执行序列化控制流程"));
    return QJsonObject();
}

QJsonObject McpScope::HandleRunSeqTicket(const QJsonValue &id, const QJsonObject &arguments)
{
    // The checks and the connect ran before the call entered the access arbiter; they are
    // repeated here, where nothing connects any more, for what may have changed meanwhile.
    const int rounds = qMax(1, ArgWholeNumber(arguments, QStringLiteral("rounds"), 1));
    const int delay = qMax(0, ArgWholeNumber(arguments, QStringLiteral("delay"), 0));
    TicketCall call;
    QJsonObject refusal;
    if (!OpenTicketCall(id, arguments, "执行序列化流程", true, call, refusal))
        return refusal;
    const QString &name = call.name;
    CFlowRunner *runner = g_mainWindow->GetFlowRunner();
    if (!runner)
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("序列化流程执行器未创建"));
    if (runner->IsRunning())
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("已有序列化流程正在执行，请先停止"));
    if (!g_mainWindow->IsConnected())
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("启动连接失败，无法执行序列化控制流程"));

    runner->InitExec(call.folder);
    if (!runner->RunTicket(name + kTicketSuffix, true, rounds, delay)) {
        if (runner->IsRunning())
            return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("已有序列化流程正在执行，请先停止"));
        return MakeErrorResponse(id, MCP_ERR_INTERNAL,
                                 QStringLiteral("读取流程失败，流程不存在或文件损坏: ") + name);
    }
    const QJsonObject object{{QStringLiteral("name"), name},
                             {QStringLiteral("rounds"), rounds},
                             {QStringLiteral("delay"), delay},
                             {QStringLiteral("running"), true}};
    return MakeTextResult(id, CompactJsonText(object));
}

QJsonObject McpScope::HandleStopSeqTicket(const QJsonValue &id, const QJsonObject &)
{
    CFlowRunner *runner = g_mainWindow->GetFlowRunner();
    if (!runner || !runner->IsRunning())
        return MakeTextResult(id, QStringLiteral("当前无序列化流程在执行"));
    runner->StopTicket();
    return MakeTextResult(id, QStringLiteral("序列化流程已停止"));
}

QJsonObject McpScope::HandleGetSeqRunStatus(const QJsonValue &id, const QJsonObject &)
{
    CFlowRunner *runner = g_mainWindow->GetFlowRunner();
    QString ticketName;
    QString stepDesc;
    int step = 0;
    int stepCount = 0;
    int round = 0;
    int roundCount = 0;
    const bool running =
        runner && runner->GetRunStatus(ticketName, step, stepCount, round, roundCount, stepDesc);
    QJsonObject object{{QStringLiteral("running"), running}};
    if (running) {
        // Between the last step of a round and the next round the runner stands past the last
        // step: the last step is the one it has done.
        object.insert(QStringLiteral("ticketName"), ticketName);
        object.insert(QStringLiteral("stepNo"), qBound(1, step + 1, qMax(stepCount, 1)));
        object.insert(QStringLiteral("stepCount"), stepCount);
        object.insert(QStringLiteral("stepDesc"), stepDesc);
        object.insert(QStringLiteral("round"), round + 1);
        object.insert(QStringLiteral("totalRounds"), roundCount);
    } else if (runner) {
        // A run that ended: whether it completed, failed or was stopped, where, and what the run
        // window said, so that a failure never reads like a finished run.
        const FlowRunOutcome outcome = runner->LastRunOutcome();
        if (outcome.result != FlowRunOutcome::None) {
            static const char *const kResults[] = {"", "completed", "failed", "stopped"};
            object.insert(QStringLiteral("lastRun"),
                          QJsonObject{{QStringLiteral("result"), QLatin1String(kResults[outcome.result])},
                                      {QStringLiteral("ticketName"), outcome.ticketName},
                                      {QStringLiteral("stepNo"), qMin(outcome.step + 1, qMax(outcome.stepCount, 1))},
                                      {QStringLiteral("stepCount"), outcome.stepCount},
                                      {QStringLiteral("round"), outcome.round + 1},
                                      {QStringLiteral("totalRounds"), outcome.roundCount},
                                      {QStringLiteral("message"), outcome.statusText.trimmed()}});
        }
    }
    return MakeTextResult(id, CompactJsonText(object));
}
