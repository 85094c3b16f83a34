// Variable history tools: the newest points of the curves that the curve windows and the RTT
// data window draw and, for the list tool, the raw samples a record holds. Nothing here reads
// the target. A curve grows with the program's uptime, so an answer holds at most
// kMaxHistoryPointsPerCall points and CBoundedContent's bytes, the newest ones, and says when it
// was cut.
#include "mcpscope.h"

#include "boundedcontent.h"
#include "cplotgraph.h"
#include "frmrtt.h"
#include "frmvarplot.h"
#include "imainwindowhost.h"
#include "mcpresponses.h"
#include "mcptoolargs.h"
#include "mcptoolcatalogue.h"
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

QStringList RawSamples(const VarDef *var, int n, int *available)
{
    QList<QByteArray> samples;
    var->TakeHistory(samples);
    *available = samples.size();
    QStringList items;
    const int take = qMin(qMax(n, 1), samples.size());
    for (int i = samples.size() - take; i < samples.size(); ++i) {
        const QJsonObject sample{{QStringLiteral("index"), i},
                                 {QStringLiteral("value"), var->FormatRaw(samples.at(i))}};
        items.append(CompactJsonText(sample));
    }
    return items;
}

// The count argument: 10 by default, at least 1, at most what one answer holds.
int HistoryCount(const QJsonObject &arguments)
{
    return qBound(1, ArgWholeNumber(arguments, QStringLiteral("n"), 10), kMaxHistoryPointsPerCall);
}

// The points asked for: n, or all there are when that is fewer; n as asked, before the bound.
qint64 Wanted(const QJsonObject &arguments, int available)
{
    return qMin<qint64>(qMax(1, ArgWholeNumber(arguments, QStringLiteral("n"), 10)), available);
}

// The answer of the newest points of one curve, with the note when they are fewer than asked.
QJsonObject CurveAnswer(const QJsonValue &id, const QJsonObject &arguments, const CPlotGraph *curve,
                        const VarDef *format)
{
    CBoundedContent content(kMaxHistoryPointsPerCall);
    const int returned = content.AddNewest(LastCurvePoints(curve, HistoryCount(arguments), format));
    const qint64 wanted = Wanted(arguments, curve->PointCount());
    if (returned < wanted)
        content.AddCutNote(wanted, returned);
    return MakeToolResult(id, content.Items());
}

} // namespace

QJsonObject McpScope::HandleReadVarHistory(const QJsonValue &id, const QJsonObject &arguments)
{
    const QString name = ArgText(arguments, QStringLiteral("name"));
    if (name.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("缺少参数: name"));
    VarHandle *engine = VarHandle::instance();
    if (const VarDef *watched = engine->FindViewVar(name)) {
        for (FrmVarPlot *form : g_mainWindow->GetPlotForms()) {
            if (!form->HasGraph(name))
                continue;
            if (const CPlotGraph *curve = FilledCurve(form->GetPlot(), name, false))
                return CurveAnswer(id, arguments, curve, watched);
        }
        return MakeErrorResponse(id, MCP_ERR_INTERNAL,
                                 QStringLiteral("变量未在曲线窗口中显示，无历史数据: ") + name);
    }
    if (FrmRTT *rtt = ToolRttForm()) {
        if (const VarDef *record = rtt->FindVarRow(name)) {
            if (const CPlotGraph *curve = RttCurve(rtt, name))
                return CurveAnswer(id, arguments, curve, record);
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
    const int n = HistoryCount(arguments);

    // All names share one answer's room; each name's newest points come first into it, in the
    // order of the names, and a name that finds no room is named in the note's count only.
    VarHandle *engine = VarHandle::instance();
    FrmRTT *rtt = ToolRttForm();
    CBoundedContent content(kMaxHistoryPointsPerCall);
    qint64 wanted = 0;
    int returned = 0;
    const auto addPoints = [&](const QStringList &points, int available) {
        wanted += Wanted(arguments, available);
        returned += content.AddNewest(points);
    };
    for (const QString &name : names) {
        if (const VarDef *watched = engine->FindViewVar(name)) {
            const CPlotGraph *curve = nullptr;
            for (FrmVarPlot *form : g_mainWindow->GetPlotForms()) {
                if (form->HasGraph(name)) {
                    curve = FilledCurve(form->GetPlot(), name, true);
                    break;
                }
            }
            if (curve) {
                addPoints(LastCurvePoints(curve, n, watched), curve->PointCount());
                continue;
            }
            int available = 0;
            const QStringList samples = RawSamples(watched, n, &available);
            if (samples.isEmpty())
                content.Add(name + QStringLiteral(" 历史数据为空"));
            addPoints(samples, available);
            continue;
        }
        if (const VarDef *record = rtt ? rtt->FindVarRow(name) : nullptr) {
            if (const CPlotGraph *curve = RttCurve(rtt, name))
                addPoints(LastCurvePoints(curve, n, record), curve->PointCount());
            else
                content.Add(name + QStringLiteral(" 历史数据为空"));
            continue;
        }
        content.Add(name + (engine->FindVar(name) ? QStringLiteral(" = <未添加到监控列表，无历史数据>")
                                                  : QStringLiteral(" = <变量不存在>")));
    }
    if (returned < wanted)
        content.AddCutNote(wanted, returned);
    return MakeToolResult(id, content.Items());
}
