// Variable write tools: each write goes through the engine's single write entry point. A
// success names the value as stored; a failure's first line names the variables, each further
// line tells why one of them was not written.
#include "mcpscope.h"

#include "mcpresponses.h"
#include "mcptoolargs.h"
#include "varhandle.h"

namespace {

// A value that is missing, or there but no text: no value is no write (an empty text is a
// value), and a number would lose its digits in the JSON reader (a 64-bit value, say), so it
// is refused rather than turned into a text.
bool ValueRefused(const QJsonObject &pair, const QString &what, QString &refusal)
{
    const QJsonValue value = pair.value(QStringLiteral("value"));
    if (value.isString())
        return false;
    refusal = value.isUndefined()
                  ? QStringLiteral("缺少参数: %1").arg(what)
                  : QStringLiteral("参数类型错误: %1 应为 string，收到 %2").arg(what, JsonTypeName(value));
    return true;
}

} // namespace

QJsonObject McpScope::HandleWriteVar(const QJsonValue &id, const QJsonObject &arguments)
{
    const QString name = ArgText(arguments, QStringLiteral("name"));
    const QString value = ArgText(arguments, QStringLiteral("value"));
    if (name.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("缺少参数: name"));
    QString refusal;
    if (ValueRefused(arguments, QStringLiteral("value"), refusal))
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, refusal);
    QString stored;
    QString error;
    if (!VarHandle::instance()->WriteVar(name, value, stored, error))
        return MakeErrorResponse(id, MCP_ERR_INTERNAL,
                                 QStringLiteral("写入失败: ") + name + QLatin1Char('\n') + error);
    return MakeTextResult(id, QStringLiteral("写入成功: ") + name + QStringLiteral(" = ") + stored);
}

QJsonObject McpScope::HandleWriteVarList(const QJsonValue &id, const QJsonObject &arguments)
{
    const QJsonArray vars = arguments.value(QStringLiteral("vars")).toArray();
    if (vars.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("缺少参数: vars"));
    // Nothing is written when one element has no value or one that is no text.
    for (int i = 0; i < vars.size(); ++i) {
        QString refusal;
        if (ValueRefused(vars.at(i).toObject(), QStringLiteral("vars[%1].value").arg(i), refusal))
            return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, refusal);
    }
    QJsonArray content;
    QStringList failed;
    QStringList reasons;
    for (const QJsonValue &element : vars) {
        const QJsonObject pair = element.toObject();
        const QString name = ArgText(pair, QStringLiteral("name"));
        const QString value = ArgText(pair, QStringLiteral("value"));
        QString stored;
        QString error;
        if (VarHandle::instance()->WriteVar(name, value, stored, error)) {
            content.append(TextItem(QStringLiteral("写入成功: ") + name + QStringLiteral(" = ") + stored));
        } else {
            failed << name;
            reasons << name + QStringLiteral(": ") + error;
        }
    }
    if (!failed.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INTERNAL,
                                 QStringLiteral("写入失败: ") + failed.join(QStringLiteral(", "))
                                     + QLatin1Char('\n') + reasons.join(QLatin1Char('\n')));
    return MakeToolResult(id, content);
}
