// Variable history tools: the newest points of the curves that the curve windows and the RTT
// data window draw and, for the list tool, the raw samples a record holds. Nothing here reads
// the target.
#include "mcpscope.h"

#include "cplotgraph.h"
#include "frmrtt.h"
#include "frmvarplot.h"
#include "imainwindowhost.h"
#include "mcpresponses.h"
#include "mcptoolargs.h"
#include "vardef.h"
#include "varhandle.h"

namespace {

// A curve of that name in the window's plot with at least one point; the first in plot order.
const CPlotGraph *FilledCurve(const CPlotKit *plot, const QString &name, bool firstOnly)
{
    if (!plot)
        return nullptr;
    for (CPlotGraph *curve : plot->Graphs()) {
        if (curve->VarName() != name)
            continue;
        if (curve->PointCount() > 0)
            return curve;
        if (firstOnly)
            return nullptr;
    }
    return nullptr;
}

const CPlotGraph *RttCurve(FrmRTT *rtt, const QString &name)
{
    const CPlotGraph *curve = rtt->GetPlot() ? rtt->GetPlot()->FindGraph(name) : nullptr;
    return curve && curve->PointCount() > 0 ? curve : nullptr;
}

QJsonArray RawSamples(const VarDef *var, int n)
{
    QList<QByteArray> samples;
    var->TakeHistory(samples);
    QJsonArray items;
    const int take = qMin(qMax(n, 1), samples.size());
    for (int i = samples.size() - take; i < samples.size(); ++i) {
        const QJsonObject sample{{QStringLiteral("index"), i},
                                 {QStringLiteral("value"), var->FormatRaw(samples.at(i))}};
        items.append(TextItem(CompactJsonText(sample)));
    }
    return items;
}

void Append(QJsonArray &to, const QJsonArray &items)
{
    for (const QJsonValue &item : items)
        to.append(item);
}

} // namespace

QJsonObject McpScope::HandleReadVarHistory(const QJsonValue &id, const QJsonObject &arguments)
{
    const QString name = ArgText(arguments, QStringLiteral("name"));
    if (name.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("缺少参数: name"));
    const int n = ArgWholeNumber(arguments, QStringLiteral("n"), 10);

    VarHandle *engine = VarHandle::instance();
    if (const VarDef *watched = engine->FindViewVar(name)) {
        for (FrmVarPlot *form : g_mainWindow->GetPlotForms()) {
            if (!form->HasGraph(name))
                continue;
            if (const CPlotGraph *curve = FilledCurve(form->GetPlot(), name, false))
                return MakeToolResult(id, LastCurvePoints(curve, n, watched));
        }
        return MakeErrorResponse(id, MCP_ERR_INTERNAL,
                                 QStringLiteral("变量未在曲线窗口中显示，无历史数据: ") + name);
    }
    if (FrmRTT *rtt = ToolRttForm()) {
        if (const VarDef *record = rtt->FindVarRow(name)) {
            if (const CPlotGraph *curve = RttCurve(rtt, name))
                return MakeToolResult(id, LastCurvePoints(curve, n, record));
            return MakeTextResult(id, name + QStringLiteral(" 历史数据为空"));
        }
    }
    if (engine->FindVar(name))
        return MakeErrorResponse(id, MCP_ERR_INTERNAL,
                                 QStringLiteral("变量未添加到监控列表，无历史数据: ") + name);
    return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("变量不存在: ") + name);
}

QJsonObject McpScope::HandleReadVarListHistory(const QJsonValue &id, const QJsonObject &arguments)
{
    const QStringList names = ArgTextList(arguments, QStringLiteral("names"));
    if (names.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("缺少参数: names"));
    const int n = ArgWholeNumber(arguments, QStringLiteral("n"), 10);

    VarHandle *engine = VarHandle::instance();
    FrmRTT *rtt = ToolRttForm();
    QJsonArray content;
    for (const QString &name : names) {
        if (const VarDef *watched = engine->FindViewVar(name)) {
            const CPlotGraph *curve = nullptr;
            for (FrmVarPlot *form : g_mainWindow->GetPlotForms()) {
                if (form->HasGraph(name)) {
                    curve = FilledCurve(form->GetPlot(), name, true);
                    break;
                }
            }
            const QJsonArray items = curve ? LastCurvePoints(curve, n, watched) : RawSamples(watched, n);
            if (items.isEmpty())
                content.append(TextItem(name + QStringLiteral(" 历史数据为空")));
            Append(content, items);
            continue;
        }
        if (const VarDef *record = rtt ? rtt->FindVarRow(name) : nullptr) {
            if (const CPlotGraph *curve = RttCurve(rtt, name))
                Append(content, LastCurvePoints(curve, n, record));
            else
                content.append(TextItem(name + QStringLiteral(" 历史数据为空")));
            continue;
        }
        content.append(TextItem(name + (engine->FindVar(name)
                                            ? QStringLiteral(" = <未添加到监控列表，无历史数据>")
                                            : QStringLiteral(" = <变量不存在>"))));
    }
    return MakeToolResult(id, content);
}
