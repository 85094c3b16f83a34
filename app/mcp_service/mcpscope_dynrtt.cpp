// Dynamic-RTT tools: whether the firmware offers the control block, the state of the RTT data
// window's dynamic mode, starting and stopping it through the window's non-interactive apply,
// and the streamed values and curves.
//
// Lock order while a tool runs: the call's access-arbiter lease (taken by the guarded
// execution), then the window's engine guard (refresh timers stopped, then the engine mutex),
// then a record's own mutex. Link transfers take the arbiter (re-entered by this thread) and
// the link mutex, and never run while the engine mutex is held.
#include "mcpscope.h"

#include "boundedcontent.h"
#include "cplotgraph.h"
#include "dynrttapplyresult.h"
#include "dynrttconfig.h"
#include "frmrtt.h"
#include "globalparams.h"
#include "imainwindowhost.h"
#include "linkmanager.h"
#include "mcpresponses.h"
#include "mcptoolcatalogue.h"
#include "mcptoolargs.h"
#include "vardef.h"
#include "varhandle.h"

#include <QMutexLocker>

#include <cmath>

namespace {

const QString kNotEnabled = QStringLiteral("动态RTT未启用，请先调用 start-dynamic-rtt 配置并启动");

// The stream's rate after division: with rttFreq 20000 and sampleDiv 4 it is 5000 Hz. A divider of
// zero or less gives 0 instead of a division by zero.
double SampleRateHz(int sampleDiv)
{
    return sampleDiv > 0 ? double(g_globalParams.rttFreq) / double(sampleDiv) : 0.0;
}

// The time between two samples in microseconds: sampleDiv 4 at 20000 Hz gives 4 / 20000 * 1000000
// = 200. Here the frequency is the divisor, so it is the one tested for zero.
double SampleIntervalUs(int sampleDiv)
{
    return g_globalParams.rttFreq > 0 ? double(sampleDiv) / double(g_globalParams.rttFreq) * 1000000.0
                                      : 0.0;
}

// Signed is also the answer for any kind that is neither of the two tested, so a new kind would be
// reported as Signed until it gets a branch here.
QString KindText(int kind)
{
    if (kind == DynRttItem::KIND_UNSIGNED)
        return QStringLiteral("Unsigned");
    if (kind == DynRttItem::KIND_REAL)
        return QStringLiteral("Real");
    return QStringLiteral("Signed");
}

// The fields that the status, start and read answers share for one variable. Callers add their own
// keys to the returned object, and inserting an existing key such as name replaces its value.
QJsonObject ItemDescription(const DynRttItem *item, bool withShowType)
{
    QJsonObject object{{QStringLiteral("name"), item->name},
                       {QStringLiteral("addr"), HexAddress(item->addr)},
                       {QStringLiteral("size"), item->size},
                       {QStringLiteral("type"), KindText(item->kind)}};
    if (withShowType)
        object.insert(QStringLiteral("showType"), item->showType);
    return object;
}

// Adds the four sampling keys to an object the caller already has, so that every answer that uses
// it derives rate and interval from the divider in the same way.
void AddSampling(QJsonObject &object, int sampleDiv)
{
    object.insert(QStringLiteral("sampleRateHz"), SampleRateHz(sampleDiv));
    object.insert(QStringLiteral("sampleIntervalUs"), SampleIntervalUs(sampleDiv));
    object.insert(QStringLiteral("sampleDiv"), sampleDiv);
    object.insert(QStringLiteral("rttFreqHz"), static_cast<qint64>(g_globalParams.rttFreq));
}

// Null when the window has no plot; callers also treat a null from the lookup as a variable
// without a curve. The name is the only tie between a variable and its curve.
const CPlotGraph *Curve(const FrmRTT *rtt, const QString &name)
{
    return rtt->GetPlot() ? rtt->GetPlot()->FindGraph(name) : nullptr;
}

// The window, in dynamic mode; else the error in refusal.
FrmRTT *DynamicRttForm(const QJsonValue &id, QJsonObject &refusal)
{
    FrmRTT *rtt = ToolRttForm();
    if (!rtt)
        refusal = MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("RTT窗口未创建"));
    else if (!rtt->IsDynamicRtt())
        refusal = MakeErrorResponse(id, MCP_ERR_INTERNAL, kNotEnabled);
    // An empty refusal is the sign of success, so the caller must pass in an empty object. One
    // that already held something would turn a good window into null.
    return refusal.isEmpty() ? rtt : nullptr;
}

// The firmware has the control block among its variables, yet reading it fails: the block was
// not found because the target did not answer (stopped, halted, a link that no longer carries),
// not because the firmware lacks it.
bool TargetDoesNotAnswer()
{
    // A block missing from the variable list gives false at once, without a transfer. Otherwise
    // the raw read is made for its success alone and the bytes are dropped.
    VarDef *block = VarHandle::instance()->FindVar(QStringLiteral("g_vytRttScope"));
    QByteArray bytes;
    return block && !LinkManager::instance()->ReadVarRaw(block, bytes);
}

} // namespace

// A missing connection is not an error here: the answer is a normal result with supported false
// and a reason, so a client can tell "not connected" from "not found" by the connected field.
QJsonObject McpScope::HandleGetDynamicRttSupport(const QJsonValue &id, const QJsonObject &)
{
    const bool connected = g_mainWindow->IsConnected();
    bool supported = false;
    QString reason = QStringLiteral("未连接下位机，无法检测动态RTT支持");
    if (connected) {
        LinkManager *links = LinkManager::instance();
        // Searches only when no block is known yet. The search leaves its result in the link
        // manager, which is why HasDynRttBlock is asked again afterwards.
        if (!links->HasDynRttBlock())
            links->FindDynRttBlock();
        supported = links->HasDynRttBlock();
        reason = supported ? QStringLiteral("检测到g_vytRttScope控制块，固件支持动态RTT配置")
                           : QStringLiteral("未检测到g_vytRttScope控制块，固件不支持动态RTT配置");
    }
    const QJsonObject object{{QStringLiteral("connected"), connected},
                             {QStringLiteral("supported"), supported},
                             {QStringLiteral("reason"), reason}};
    return MakeTextResult(id, CompactJsonText(object));
}

// Reports two things that can differ: the mode of the window (dynamicRttEnabled) and the state of
// the link and firmware. The window can still be in dynamic mode while connected is false.
QJsonObject McpScope::HandleGetDynamicRttStatus(const QJsonValue &id, const QJsonObject &)
{
    FrmRTT *rtt = ToolRttForm();
    if (!rtt)
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("RTT窗口未创建"));
    const bool connected = g_mainWindow->IsConnected();
    LinkManager *links = LinkManager::instance();
    const bool enabled = rtt->IsDynamicRtt();
    // Without a connection mcuRunning and scopeAvailable are forced to false, whatever the link
    // manager still remembers of the last target.
    QJsonObject status{{QStringLiteral("dynamicRttEnabled"), enabled},
                       {QStringLiteral("mcuRunning"), connected && links->IsDynRttActive()},
                       {QStringLiteral("scopeAvailable"), connected && links->HasDynRttBlock()},
                       {QStringLiteral("connected"), connected}};
    if (enabled) {
        const DynRttConfig config = rtt->GetActiveDynRttConfig();
        AddSampling(status, config.sampleDiv);
        status.insert(QStringLiteral("payloadSize"), config.PayloadSize());
        status.insert(QStringLiteral("frameSize"), config.FrameSize());
        status.insert(QStringLiteral("crcMode"), config.crcMode);
        VarHandle *engine = VarHandle::instance();
        status.insert(QStringLiteral("lostFramesTotal"), engine->DynRttLostFrames(1));
        status.insert(QStringLiteral("crcErrorsTotal"), engine->DynRttCrcErrors(1));
        QJsonArray items;
        QJsonObject counts;
        for (const DynRttItem *item : config.items) {
            items.append(ItemDescription(item, true));
            // An item without a curve is left out of the counts rather than given 0, so that a
            // missing curve and an empty one can be told apart.
            if (const CPlotGraph *curve = Curve(rtt, item->name))
                counts.insert(item->name, curve->PointCount());
        }
        status.insert(QStringLiteral("items"), items);
        status.insert(QStringLiteral("configuredNames"), QJsonArray::fromStringList(rtt->GetVarNames()));
        if (rtt->GetPlot())
            status.insert(QStringLiteral("curveDataCounts"), counts);
    }
    return MakeTextResult(id, CompactJsonText(status));
}

// Works in three steps: check the arguments and the window, store names and options in the window,
// then apply them if connected. Storing comes before the first contact with the target, which is
// why the later error texts can say that the configuration is saved.
QJsonObject McpScope::HandleStartDynamicRtt(const QJsonValue &id, const QJsonObject &arguments)
{
    // A value that is not an array reads as an empty one, so a missing key, a plain string and []
    // all get the same parameter error.
    const QJsonArray requested = arguments.value(QStringLiteral("names")).toArray();
    if (requested.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("缺少参数: names"));
    // The divider is never below 1: 0 and -3 both become 1. This keeps the rate calculation away
    // from its zero case.
    const int sampleDiv = qMax(1, ArgWholeNumber(arguments, QStringLiteral("sampleDiv"), 1));
    int crcMode = ArgWholeNumber(arguments, QStringLiteral("crcMode"), 0);
    // Any mode other than 1 is taken as 0 without an error; a request for 2 therefore runs with 0.
    if (crcMode != 1)
        crcMode = 0;
    const QStringList names = ArgTextList(arguments, QStringLiteral("names"));

    FrmRTT *rtt = ToolRttForm();
    if (!rtt)
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("RTT窗口未创建"));
    // This refusal must stay ahead of the two setters below, so that a refused call leaves the
    // window's stored names and options as they were.
    if (!rtt->IsActive())
        return MakeErrorResponse(id, MCP_ERR_INTERNAL,
                                 QStringLiteral("RTT标签页未激活，无法启动动态RTT。请先打开RTT窗口。"));
    rtt->SetDynRttNames(names);
    rtt->SetDynRttOptions(sampleDiv, crcMode);

    // The options are read back from the window, so the answer shows what it holds and not what
    // was asked. The same object serves the unconnected case and the Saved outcome.
    const QJsonObject saved{{QStringLiteral("sampleDiv"), rtt->GetDynSampleDiv()},
                            {QStringLiteral("crcMode"), rtt->GetDynCrcMode()},
                            {QStringLiteral("saved"), true},
                            {QStringLiteral("message"), QStringLiteral("动态RTT配置已保存，启动连接后将自动下发")}};
    if (!g_mainWindow->IsConnected())
        return MakeTextResult(id, CompactJsonText(saved));

    DynRttApplyResult result;
    rtt->ApplyDynamicRttQuiet(names, rtt->GetDynSampleDiv(), rtt->GetDynCrcMode(), result);
    // Only Applied leaves the switch; each other case returns its own answer. The code below may
    // therefore rely on a configuration that was written. A new outcome needs a case of its own,
    // or it would pass for Applied.
    switch (result.outcome) {
    case DynRttApplyResult::Applied:
        break;
    case DynRttApplyResult::Saved:
        return MakeTextResult(id, CompactJsonText(saved));
    case DynRttApplyResult::NoBlock:
        // The extra read is made only after the block was not found, so a start that works does
        // not pay for another transfer.
        if (TargetDoesNotAnswer())
            return MakeErrorResponse(id, MCP_ERR_INTERNAL,
                                     QStringLiteral("目标无应答：读取动态RTT控制块(g_vytRttScope)失败，目标可能已停止运行。配置信息已保存"));
        return MakeErrorResponse(id, MCP_ERR_INTERNAL,
                                 QStringLiteral("未检测到动态RTT控制块(g_vytRttScope)，请确认固件是否支持。配置信息已保存"));
    // The braces are needed: without them the later case labels would jump past the initialisation
    // of message, which C++ does not allow.
    case DynRttApplyResult::NoUsableVariable: {
        QString message = QStringLiteral("没有可用的动态RTT变量");
        if (!result.invalidNames.isEmpty())
            message += QStringLiteral("。以下变量无效或不支持动态RTT: ")
                       + result.invalidNames.join(QStringLiteral(", "));
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, message);
    }
    case DynRttApplyResult::WriteFailed:
        return MakeErrorResponse(id, MCP_ERR_INTERNAL,
                                 QStringLiteral("动态RTT配置下发失败。配置信息已保存，下次连接成功后可重新下发"));
    case DynRttApplyResult::Busy:
    case DynRttApplyResult::Stopped:
        return MakeErrorResponse(id, MCP_ERR_INTERNAL,
                                 QStringLiteral("RTT窗口正在配置通道，请稍后重试。配置信息已保存"));
    }

    // Written, but the firmware streams nothing.
    if (!result.running) {
        // The window's own explanation is preferred; the general text stands in when it gave none.
        const QString why = result.notRunning.isEmpty() ? QStringLiteral("MCU未进入RUNNING状态") : result.notRunning;
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("动态RTT启动失败: %1。配置信息已保存").arg(why));
    }

    // From here on the answer is built from the applied configuration, not from the request, since
    // the two can differ: crcModeForced reports a changed CRC mode, and the items may be fewer
    // than the names asked for.
    const DynRttConfig &config = result.config;
    QJsonObject started{{QStringLiteral("crcMode"), config.crcMode},
                        {QStringLiteral("crcModeForced"), result.crcForced},
                        {QStringLiteral("mcuRunning"), result.running}};
    started.insert(QStringLiteral("sampleDiv"), config.sampleDiv);
    started.insert(QStringLiteral("sampleRateHz"), SampleRateHz(config.sampleDiv));
    started.insert(QStringLiteral("sampleIntervalUs"), SampleIntervalUs(config.sampleDiv));
    QJsonArray items;
    for (const DynRttItem *item : config.items)
        items.append(ItemDescription(item, false));
    started.insert(QStringLiteral("items"), items);
    // A start can succeed for a part of the names. The key is present only when some were turned
    // down, so a client should look for it even on success.
    if (!result.invalidNames.isEmpty())
        started.insert(QStringLiteral("invalidNames"), QJsonArray::fromStringList(result.invalidNames));
    return MakeTextResult(id, CompactJsonText(started));
}

QJsonObject McpScope::HandleStopDynamicRtt(const QJsonValue &id)
{
    FrmRTT *rtt = ToolRttForm();
    if (!rtt)
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("RTT窗口未创建"));
    // Has to be read before the stop, which may end the dynamic mode; afterwards it would no
    // longer tell whether a configuration had been running.
    const bool wasDynamic = rtt->IsDynamicRtt();
    DynRttApplyResult result;
    rtt->StopDynamicRttQuiet(result);
    // Connected, the firmware goes on streaming when the empty configuration did not reach
    // its block: the write failed, or the block of a running configuration was not found.
    const bool notReached = result.outcome == DynRttApplyResult::WriteFailed
                            || (result.outcome == DynRttApplyResult::NoBlock && wasDynamic);
    // While disconnected, a write that did not get through is no error and the call goes on to
    // report the stop. The same holds for a missing block when the window was not in dynamic mode,
    // since nothing was running.
    if (notReached && g_mainWindow->IsConnected())
        return MakeErrorResponse(id, MCP_ERR_INTERNAL,
                                 QStringLiteral("动态RTT停止失败，控制块写入失败，下位机可能仍在发送"));
    if (result.outcome == DynRttApplyResult::Busy)
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("RTT窗口正在配置通道，请稍后重试"));
    return MakeTextResult(id, QStringLiteral("动态RTT已停止"));
}

// The first content item holds the sampling data common to all variables; one item for each
// variable follows, in the window's order.
QJsonObject McpScope::HandleReadDynamicRtt(const QJsonValue &id, const QJsonObject &)
{
    QJsonObject refusal;
    FrmRTT *rtt = DynamicRttForm(id, refusal);
    if (!rtt)
        return refusal;
    const DynRttConfig config = rtt->GetActiveDynRttConfig();
    QJsonObject sampling;
    AddSampling(sampling, config.sampleDiv);
    QJsonArray content{TextItem(CompactJsonText(sampling))};

    // Held until the response is built, so the records are read under one lock. Nothing in the
    // loop may start a link transfer, since those must not run while this mutex is held.
    QMutexLocker lock(&VarHandle::instance()->Mutex());
    const QList<VarDef *> vars = rtt->RttVars();
    // Records and configured items are paired by position, and the shorter list sets the end: with
    // 5 records and 4 items, 4 are reported. The item supplies address, size, type and display
    // type, the record the name and the values.
    for (int i = 0; i < vars.size() && i < config.items.size(); ++i) {
        const VarDef *var = vars.at(i);
        const CPlotGraph *curve = Curve(rtt, var->name);
        const VarValue raw = CurveLastValue(var, curve);
        QJsonObject object = ItemDescription(config.items.at(i), true);
        object.insert(QStringLiteral("name"), var->name);
        object.insert(QStringLiteral("desc"), var->desc);
        // Values go out twice: as text formatted by the record for display, and as plain numbers
        // under the raw keys for calculation.
        object.insert(QStringLiteral("value"), var->FormatValue(raw));
        object.insert(QStringLiteral("rawValue"), raw.ToDouble());
        object.insert(QStringLiteral("min"), var->FormatValue(var->minVal));
        object.insert(QStringLiteral("max"), var->FormatValue(var->maxVal));
        object.insert(QStringLiteral("avg"), var->FormatValue(var->AverageValue()));
        object.insert(QStringLiteral("rawMin"), var->minVal.ToDouble());
        object.insert(QStringLiteral("rawMax"), var->maxVal.ToDouble());
        object.insert(QStringLiteral("rawAvg"), var->avgVal);
        object.insert(QStringLiteral("unit"), var->unit);
        // No dataPoints key means that there is no curve, while 0 means a curve without points.
        if (curve)
            object.insert(QStringLiteral("dataPoints"), curve->PointCount());
        content.append(TextItem(CompactJsonText(object)));
    }
    return MakeToolResult(id, content);
}

// Works in three passes: choose a range of candidate points for each variable, measure them and
// share out the room of one answer, then write the points that fit. Each pass relies on found
// keeping its order, since sizes and taken are matched to it by position.
QJsonObject McpScope::HandleReadDynamicRttHistory(const QJsonValue &id, const QJsonObject &arguments)
{
    QJsonObject refusal;
    FrmRTT *rtt = DynamicRttForm(id, refusal);
    if (!rtt)
        return refusal;
    // A missing n means 5000; 0 becomes 1 and 9000 becomes 5000. The limit is for each variable,
    // before the room is shared out.
    const int n = qBound(1, ArgWholeNumber(arguments, QStringLiteral("n"), 5000), 5000);
    const bool hasAfter = arguments.contains(QStringLiteral("afterTimestamp"));
    const QJsonValue afterValue = arguments.value(QStringLiteral("afterTimestamp"));
    // Anything but a number becomes -1 and fails the test below. As hasAfter asks only whether the
    // key exists, an explicit null or the text "12" is refused too, not treated as missing.
    const double after = afterValue.isDouble() ? afterValue.toDouble() : -1.0;
    if (hasAfter && !(after >= 0))
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("afterTimestamp必须是非负数"));
    const double start = hasAfter ? after : 0.0;
    const QString name = ArgText(arguments, QStringLiteral("name"));

    const DynRttConfig config = rtt->GetActiveDynRttConfig();
    QJsonObject query;
    AddSampling(query, config.sampleDiv);
    query.insert(QStringLiteral("requestedCount"), n);
    if (hasAfter)
        query.insert(QStringLiteral("afterTimestamp"), after);

    // Each variable's candidates: its newest n points, or its first n after afterTimestamp,
    // then the room of one answer shared among them (newest first, or earliest first when
    // reading on from a timestamp, so that nextAfterTimestamp goes on without a gap).
    struct Candidates
    {
        const VarDef *var = nullptr;
        const DynRttItem *item = nullptr;
        const CPlotGraph *curve = nullptr;
        // A half-open range of point indexes: first is included, end is not. Equal values mean no
        // candidates, which is also the state of a variable without a curve.
        int first = 0;
        int end = 0;
    };
    QList<Candidates> found;
    QJsonArray variables;
    const QList<VarDef *> vars = rtt->RttVars();
    for (int i = 0; i < vars.size() && i < config.items.size(); ++i) {
        const VarDef *var = vars.at(i);
        if (!name.isEmpty() && name != var->name)
            continue;
        Candidates candidates{var, config.items.at(i), Curve(rtt, var->name), 0, 0};
        if (candidates.curve) {
            const int total = candidates.curve->PointCount();
            // With 100 points and n 30 the range begins at 70; with n 200 it begins at 0, as qMin
            // keeps it from going negative.
            candidates.first = total - qMin(n, total);
            if (hasAfter) {
                candidates.first = 0;
                // Strictly greater, so that a point delivered before is not sent again: with keys
                // 1, 2, 3, 4 and after 2 the range begins at index 2. This needs keys in ascending
                // order. When nothing is newer, first ends at total and the range is empty.
                while (candidates.first < total && !(candidates.curve->KeyAt(candidates.first) > after))
                    ++candidates.first;
            }
            candidates.end = qMin(total, candidates.first + n);
        }
        // A variable without a curve is kept as well, so that asking for it by name gives a note
        // about the curve and not the unknown-variable error below.
        found.append(candidates);
    }
    if (!name.isEmpty() && found.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("动态RTT中未找到变量: ") + name);

    // Used both to measure a point and to write it, so the measured size is that of the text sent.
    // A field added here is counted without further changes.
    const auto point = [](const VarDef *var, const CPlotGraph *curve, int index) {
        return QJsonObject{{QStringLiteral("index"), index},
                           {QStringLiteral("timestamp"), curve->KeyAt(index)},
                           {QStringLiteral("value"), var->FormatValue(curve->ValueAt(index))},
                           {QStringLiteral("rawValue"), curve->ValueAt(index)}};
    };
    QVector<QVector<int>> sizes;
    for (const Candidates &candidates : qAsConst(found)) {
        QVector<int> order;
        // One variable can never use more than the limit for the whole call, so further candidates
        // are not worth turning into text.
        for (int k = 0; k < qMin(candidates.end - candidates.first, kMaxHistoryPointsPerCall); ++k) {
            // Lists the points in order of preference. For the range 70 to 100 that is 99, 98, 97
            // and so on, or 70, 71, 72 after a timestamp. Whatever number is taken from the front
            // is thus a run without holes.
            const int index = hasAfter ? candidates.first + k : candidates.end - 1 - k;
            // Measured in UTF-8 bytes because the limit is one of bytes, and formatted values may
            // hold characters longer than one byte. The extra 1 is for the comma between points.
            order.append(CompactJsonText(point(candidates.var, candidates.curve, index)).toUtf8().size() + 1);
        }
        sizes.append(order);
    }
    const QVector<int> taken = CBoundedContent::Share(sizes, kMaxHistoryPointsPerCall, CBoundedContent::kMaxTextBytes);

    bool anyMore = false;
    bool cut = false;
    int returned = 0;
    qint64 wanted = 0;
    double next = start;
    for (int f = 0; f < found.size(); ++f) {
        const Candidates &candidates = found.at(f);
        const VarDef *var = candidates.var;
        const CPlotGraph *curve = candidates.curve;
        if (!curve) {
            variables.append(TextItem(CompactJsonText(QJsonObject{
                {QStringLiteral("name"), var->name}, {QStringLiteral("history"), QStringLiteral("未在曲线中找到")}})));
            continue;
        }
        const int total = curve->PointCount();
        // Turns the number taken back into indexes. With 12 taken from the range 70 to 100 this
        // gives 88 to 100, or 70 to 82 after a timestamp. Either way the points are written oldest
        // first.
        const int first = hasAfter ? candidates.first : candidates.end - taken.at(f);
        const int end = hasAfter ? candidates.first + taken.at(f) : candidates.end;
        QJsonArray points;
        for (int index = first; index < end; ++index)
            points.append(point(var, curve, index));
        // The two flags answer different questions. truncated says that the room cut the
        // candidates short, as with 12 of 30; hasMore says that the curve goes on after the last
        // point returned. Without a timestamp end equals total, so hasMore is false even when
        // older points were left out.
        const bool truncated = taken.at(f) < candidates.end - candidates.first;
        const bool hasMore = end < total;
        cut = cut || truncated;
        anyMore = anyMore || hasMore;
        returned += taken.at(f);
        wanted += candidates.end - candidates.first;
        // With no points returned this stays at the timestamp the caller gave, or 0, so the next
        // request can start from the same place.
        double varNext = start;
        if (!points.isEmpty()) {
            varNext = curve->KeyAt(end - 1);
            next = qMax(next, varNext);
        }
        QJsonObject object = ItemDescription(candidates.item, false);
        object.insert(QStringLiteral("name"), var->name);
        object.insert(QStringLiteral("count"), points.size());
        object.insert(QStringLiteral("totalPoints"), total);
        object.insert(QStringLiteral("nextAfterTimestamp"), varNext);
        object.insert(QStringLiteral("hasMore"), hasMore);
        object.insert(QStringLiteral("truncated"), truncated);
        object.insert(QStringLiteral("history"), points);
        variables.append(TextItem(CompactJsonText(object)));
    }
    query.insert(QStringLiteral("nextAfterTimestamp"), next);
    query.insert(QStringLiteral("hasMore"), anyMore);
    query.insert(QStringLiteral("truncated"), cut);
    query.insert(QStringLiteral("returned"), returned);
    // The number of candidates, not of points in the curves: two variables with 30 candidates and
    // 12 taken each give returned 24 and total 60, however long the curves are.
    query.insert(QStringLiteral("total"), wanted);
    // The summary comes first in the answer but is complete only after the loop, which is why the
    // variables were collected in an array of their own.
    QJsonArray content{TextItem(CompactJsonText(query))};
    for (const QJsonValue &item : variables)
        content.append(item);
    return MakeToolResult(id, content);
}
