// RTT channel tools: the RTT data window's values and curves and the console's line history.
#include "mcpscope.h"

#include "cplotgraph.h"
#include "frmcmd.h"
#include "frmrtt.h"
#include "imainwindowhost.h"
#include "mcpresponses.h"
#include "mcptoolargs.h"
#include "mcptoolcatalogue.h"
#include "vardef.h"
#include "varhandle.h"

#include <QMutexLocker>

#include <cmath>

namespace {

// The RTT data window when it is there and knows its data channel; else the error in refusal.
FrmRTT *ReadyRttForm(const QJsonValue &id, QJsonObject &refusal)
{
    // Each call looks the window up again, and the row check needs it to be non-null, so the null
    // branch has to stay first.
    FrmRTT *rtt = ToolRttForm();
    if (!rtt)
        refusal = MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("RTT窗口未创建"));
    else if (rtt->GetDynRttItems().isEmpty())
        refusal = MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("RTT数据未就绪，请先刷新通道"));
    // An empty refusal is the sign of success, so callers must pass in an object that is still
    // empty.
    return refusal.isEmpty() ? rtt : nullptr;
}

// An unsigned decimal text of 0..2^64-1, surrounding spaces allowed.
bool ParseSeqText(const QString &text, quint64 &value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Plain ASCII digits only: a sign, an inner space or a digit of another script is refused
    // before the conversion sees it.
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    // With digits assured, ok can fail only on overflow: 18446744073709551615 passes,
    // 18446744073709551616 does not.
    value = trimmed.toULongLong(&ok, 10);
    return ok;
}

// Takes the sequence as text or as a JSON number. A missing argument gives 0 and succeeds, while
// an explicit null is refused because it is neither undefined, string nor double.
bool ReadAfterSeq(const QJsonObject &arguments, quint64 &afterSeq)
{
    const QJsonValue value = arguments.value(QStringLiteral("afterSeq"));
    afterSeq = 0;
    if (value.isUndefined())
        return true;
    if (value.isString())
        return ParseSeqText(value.toString(), afterSeq);
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // JSON numbers arrive as doubles, which hold each whole number exactly only up to 2^53-1; a
    // larger sequence has to come as text. The checks come before the cast because casting a
    // negative or too large double to quint64 is undefined.
    if (!std::isfinite(number) || number < 0 || number > 9007199254740991.0 || std::floor(number) != number)
        return false;
    afterSeq = static_cast<quint64>(number);
    return true;
}

bool ReadLimit(const QJsonObject &arguments, int &limit)
{
    const QJsonValue value = arguments.value(QStringLiteral("limit"));
    limit = 100;
    if (value.isUndefined())
        return true;
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // The range test is written negated so that NaN, for which both comparisons are false, is
    // refused too. 0, 1001 and 2.5 fail; 1 and 1000 pass.
    if (!(number >= 1 && number <= 1000) || std::floor(number) != number)
        return false;
    limit = static_cast<int>(number);
    return true;
}

} // namespace

QJsonObject McpScope::HandleReadRtt(const QJsonValue &id, const QJsonObject &)
{
    QJsonObject refusal;
    FrmRTT *rtt = ReadyRttForm(id, refusal);
    if (!rtt)
        return refusal;
    QJsonArray content;
    // Held until the return, so the value, min, max and average of all rows are formatted under
    // one lock.
    QMutexLocker lock(&VarHandle::instance()->Mutex());
    for (const VarDef *var : rtt->RttVars()) {
        const CPlotGraph *curve = rtt->GetPlot() ? rtt->GetPlot()->FindGraph(var->name) : nullptr;
        // curve is null when there is no plot or no graph of that name, and is handed on as it is.
        const VarValue raw = CurveLastValue(var, curve);
        const QJsonObject item{{QStringLiteral("name"), var->name},
                               {QStringLiteral("value"), var->FormatValue(raw)},
                               {QStringLiteral("min"), var->FormatValue(var->minVal)},
                               {QStringLiteral("max"), var->FormatValue(var->maxVal)},
                               {QStringLiteral("avg"), var->FormatValue(var->AverageValue())}};
        content.append(TextItem(CompactJsonText(item)));
    }
    return MakeToolResult(id, content);
}

QJsonObject McpScope::HandleReadRttHistory(const QJsonValue &id, const QJsonObject &arguments)
{
    QJsonObject refusal;
    FrmRTT *rtt = ReadyRttForm(id, refusal);
    if (!rtt)
        return refusal;
    // A curve grows with the uptime: each variable answers its newest points, at most
    // kMaxHistoryPointsPerCall of them, and says when there were more than it answers.
    const int asked = qMax(1, ArgWholeNumber(arguments, QStringLiteral("n"), 10));
    const int n = qMin(asked, kMaxHistoryPointsPerCall);
    QJsonArray content;
    for (const VarDef *var : rtt->RttVars()) {
        const CPlotGraph *curve = rtt->GetPlot() ? rtt->GetPlot()->FindGraph(var->name) : nullptr;
        QJsonObject item{{QStringLiteral("name"), var->name}};
        // "history" is a text when there is no curve or no point, and an array otherwise; only the
        // array comes with "count".
        if (!curve) {
            item.insert(QStringLiteral("history"), QStringLiteral("未在曲线中找到"));
        } else if (curve->PointCount() == 0) {
            item.insert(QStringLiteral("history"), QStringLiteral("历史数据为空"));
        } else {
            const int total = curve->PointCount();
            const int take = qMin(n, total);
            QJsonArray points;
            // Oldest first, and index is the position in the whole curve: with 25 points and n =
            // 10 it runs from 15 to 24.
            for (int i = total - take; i < total; ++i)
                points.append(QJsonObject{{QStringLiteral("index"), i},
                                          {QStringLiteral("timestamp"), curve->KeyAt(i)},
                                          {QStringLiteral("value"), var->FormatValue(curve->ValueAt(i))}});
            item.insert(QStringLiteral("count"), take);
            item.insert(QStringLiteral("history"), points);
            // Marks only a cut made by the cap. Asking for 50 of 8 points compares 8 with 8 when
            // the cap is at least 8, so nothing is marked.
            if (take < qMin(asked, total)) {
                item.insert(QStringLiteral("truncated"), true);
                item.insert(QStringLiteral("totalPoints"), total);
            }
        }
        content.append(TextItem(CompactJsonText(item)));
    }
    return MakeToolResult(id, content);
}

QJsonObject McpScope::HandleReadRttLog(const QJsonValue &id, const QJsonObject &arguments)
{
    // Both arguments are checked before capture is enabled, so a refused call changes nothing.
    quint64 afterSeq = 0;
    if (!ReadAfterSeq(arguments, afterSeq))
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("afterSeq必须是非负整数"));
    int limit = 100;
    if (!ReadLimit(arguments, limit))
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("limit必须是1到1000之间的整数"));
    FrmCmd *console = g_mainWindow->GetFrmCmd();
    if (!console)
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("RTT命令行窗口未创建"));
    g_mainWindow->EnableRttLogCapture();

    quint64 oldest = 0;
    quint64 latest = 0;
    bool truncated = false;
    QList<ConsoleLine> lines = console->ReadConsoleLines(afterSeq, limit, oldest, latest, truncated);
    // The reader's position no longer fits the log: it lies past the newest line, or lines after
    // it are gone. With oldest = 50, afterSeq 49 continues without a gap, but 40 has lost 41 to
    // 49. Zero is exempt as a first read. Testing afterSeq < oldest first keeps the unsigned
    // subtraction from wrapping.
    const bool resetRequired =
        afterSeq > latest || (afterSeq != 0 && afterSeq < oldest && oldest - afterSeq > 1);
    if (resetRequired) {
        // One before the oldest line, so that the second read starts with that line; the zero case
        // avoids wrapping to 2^64-1.
        afterSeq = oldest == 0 ? 0 : oldest - 1;
        lines = console->ReadConsoleLines(afterSeq, limit, oldest, latest, truncated);
    }
    // The position to answer when no line comes back. After a reset it is latest, since returning
    // the stale position could ask for a reset again.
    quint64 next = resetRequired ? latest : afterSeq;
    QJsonArray entries;
    for (const ConsoleLine &line : lines) {
        entries.append(QJsonObject{{QStringLiteral("seq"), QString::number(line.seq)},
                                   {QStringLiteral("timestamp"), line.timestamp},
                                   {QStringLiteral("text"), line.text}});
        next = line.seq;
    }
    // Sequence numbers go out as text to stay exact beyond 2^53, and ReadAfterSeq takes
    // nextAfterSeq back in that form.
    const QJsonObject log{{QStringLiteral("connected"), g_mainWindow->IsConnected()},
                          {QStringLiteral("oldestSeq"), QString::number(oldest)},
                          {QStringLiteral("latestSeq"), QString::number(latest)},
                          {QStringLiteral("nextAfterSeq"), QString::number(next)},
                          {QStringLiteral("count"), entries.size()},
                          {QStringLiteral("hasMore"), truncated},
                          {QStringLiteral("resetRequired"), resetRequired},
                          {QStringLiteral("entries"), entries}};
    return MakeTextResult(id, CompactJsonText(log));
}
