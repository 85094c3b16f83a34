// Variable write tools: each write goes through the engine's single write entry point.
#include "mcpscope.h"

#include "mcpresponses.h"
#include "mcptoolargs.h"
#include "varhandle.h"

QJsonObject McpScope::HandleWriteVar(const QJsonValue &id, const QJsonObject &arguments)
{
    const QString name = ArgText(arguments, QStringLiteral("name"));
    const QString value = ArgText(arguments, QStringLiteral("value"));
    if (name.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("缺少参数: name"));
    if (!VarHandle::instance()->WriteVar(name, value))
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("写入失败: ") + name);
    return MakeTextResult(id, QStringLiteral("写入成功: ") + name + QStringLiteral(" = ") + value);
}

QJsonObject McpScope::HandleWriteVarList(const QJsonValue &id, const QJsonObject &arguments)
{
    const QJsonArray vars = arguments.value(QStringLiteral("vars")).toArray();
    if (vars.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("缺少参数: vars"));
    QJsonArray content;
    QStringList failed;
    for (const QJsonValue &element : vars) {
        const QJsonObject pair = element.toObject();
        const QString name = ArgText(pair, QStringLiteral("name"));
        const QString value = ArgText(pair, QStringLiteral("value"));
        if (VarHandle::instance()->WriteVar(name, value))
            content.append(TextItem(QStringLiteral("写入成功: ") + name + QStringLiteral(" = ") + value));
        else
            failed << name;
    }
    if (!failed.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INTERNAL,
                                 QStringLiteral("写入失败: ") + failed.join(QStringLiteral(", ")));
    return MakeToolResult(id, content);
}
