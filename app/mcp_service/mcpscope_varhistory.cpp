// Variable history tools: the newest points of the curves that the curve windows and the RTT
// data window draw and, for the list tool, the raw samples a record holds. Nothing here reads
// the target. A curve grows with the program's uptime, so an answer holds at most
// kMaxHistoryPointsPerCall points and CBoundedContent's bytes, the newest ones, and says when it
// was cut; the list tool shares that room among its names.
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

#include <QJsonDocument>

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

// One name's share of read-var-list-history: its newest points (oldest first) and how many the
// curve or the record holds, or the text that says why it has none.
struct NamedHistory
{
    QString name;
    QStringList points;
    int available = 0;
    QString none;
};

// The point's text with the name of its variable.
QString NamedPoint(const QString &point, const QString &name)
{
    QJsonObject object = QJsonDocument::fromJson(point.toUtf8()).object();
    object.insert(QStringLiteral("name"), name);
    return CompactJsonText(object);
}

// The names share the answer's room (CBoundedContent::Share), each with its newest points.
// Each point names its variable; the note of a cut answer gives every name's count.
QJsonObject ListHistoryAnswer(const QJsonValue &id, const QJsonObject &arguments,
                              QList<NamedHistory> &histories)
{
    int items = kMaxHistoryPointsPerCall;
    int bytes = CBoundedContent::kMaxTextBytes;
    QVector<QVector<int>> sizes;
    for (NamedHistory &history : histories) {
        if (!history.none.isEmpty()) {
            --items;
            bytes -= history.none.toUtf8().size();
        }
        QVector<int> newestFirst;
        for (int i = history.points.size() - 1; i >= 0; --i) {
            history.points[i] = NamedPoint(history.points.at(i), history.name);
            newestFirst.append(history.points.at(i).toUtf8().size());
        }
        sizes.append(newestFirst);
    }
    const QVector<int> taken = CBoundedContent::Share(sizes, items, bytes);

    QJsonArray content;
    QJsonArray counts;
    qint64 wanted = 0;
    int returned = 0;
    for (int i = 0; i < histories.size(); ++i) {
        const NamedHistory &history = histories.at(i);
        if (!history.none.isEmpty()) {
            content.append(TextItem(history.none));
            continue;
        }
        for (const QString &point : history.points.mid(history.points.size() - taken.at(i)))
            content.append(TextItem(point));
        const qint64 asked = Wanted(arguments, history.available);
        wanted += asked;
        returned += taken.at(i);
        counts.append(QJsonObject{{QStringLiteral("name"), history.name},
                                  {QStringLiteral("total"), asked},
                                  {QStringLiteral("returned"), taken.at(i)}});
    }
    if (returned < wanted) {
        const QJsonObject note{{QStringLiteral("truncated"), true},
                               {QStringLiteral("total"), wanted},
                               {QStringLiteral("returned"), returned},
                               {QStringLiteral("names"), counts}};
        content.append(TextItem(CompactJsonText(note)));
    }
    return MakeToolResult(id, content);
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

    // Each name's newest points, or why it has none.
    VarHandle *engine = VarHandle::instance();
    FrmRTT *rtt = ToolRttForm();
    QList<NamedHistory> histories;
    for (const QString &name : names) {
        NamedHistory history;
        history.name = name;
        if (const VarDef *watched = engine->FindViewVar(name)) {
            const CPlotGraph *curve = nullptr;
            for (FrmVarPlot *form : g_mainWindow->GetPlotForms()) {
                if (form->HasGraph(name)) {
                    curve = FilledCurve(form->GetPlot(), name, true);
                    break;
                }
            }
            if (curve) {
                history.points = LastCurvePoints(curve, n, watched);
                history.available = curve->PointCount();
            } else {
                history.points = RawSamples(watched, n, &history.available);
                if (history.points.isEmpty())
                    history.none = name + QStringLiteral(" 历史数据为空");
            }
        } else if (const VarDef *record = rtt ? rtt->FindVarRow(name) : nullptr) {
            if (const CPlotGraph *curve = RttCurve(rtt, name)) {
                history.points = LastCurvePoints(curve, n, record);
                history.available = curve->PointCount();
            } else {
                history.none = name + QStringLiteral(" 历史数据为空");
            }
        } else {
            history.none = name + (engine->FindVar(name) ? QStringLiteral(" = <未添加到监控列表，无历史数据>")
                                                       : QStringLiteral(" = <变量不存在>"));
        }
        histories.append(history);
    }
    return ListHistoryAnswer(id, arguments, histories);
}
