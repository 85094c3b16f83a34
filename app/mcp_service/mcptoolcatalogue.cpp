/*
 * Builds the catalogue of tools as JSON, each with a name, a description and an input schema, and
 * checks list arguments against that same catalogue. Small helpers make the schema fragments, the
 * Build functions join them into whole schemas, and BuildToolList puts these together.
 * ListArgumentProblem reads the maxItems limits back out of the finished list, so a limit written
 * in a schema is also the one enforced. Nothing here runs a tool or keeps state, apart from that
 * table of limits, which is built on first use.
 */
#include "mcptoolcatalogue.h"

#include "dynrttconfig.h"
#include "showtype.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>

namespace {

// The type is a schema type name in Latin-1, hence the plain char pointer; descriptions hold
// Chinese text and must come as QString. A parameter made here carries no bounds, so a range named
// in its description is text for the client only.
QJsonObject Param(const char *type, const QString &description)
{
    return QJsonObject{{QStringLiteral("type"), QLatin1String(type)},
                       {QStringLiteral("description"), description}};
}

// The maxItems written here is what ListArgumentProblem looks for. A list parameter of a tool that
// is built without this function, and without that member, would be accepted at any length by that
// check.
QJsonObject ListParam(const QJsonObject &items, const QString &description, int maxItems)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                       {QStringLiteral("items"), items},
                       {QStringLiteral("maxItems"), maxItems},
                       {QStringLiteral("description"), description}};
}

// An integer parameter that counts items, with its upper bound in the schema as well.
QJsonObject CountParam(const QString &description, int maximum)
{
    // The minimum and maximum inform the client; ListArgumentProblem does not read them, so a
    // handler has to bound the number itself.
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("integer")},
                       {QStringLiteral("minimum"), 1},
                       {QStringLiteral("maximum"), maximum},
                       {QStringLiteral("description"), description}};
}

// prefix, offset and limit of a list read a page at a time.
QJsonObject PagedListSchema(int maxItems)
{
    // maxItems has to be the same constant the handler passes to CListPage::Read, as get-var-names
    // and get-var-table do with theirs, or the schema would promise another page size than the one
    // served. The single arg call fills each %1 of the limit's text: with 200 it states 200 as the
    // default and as the cap. The offset has no maximum, since one past the end is answered with
    // an empty page.
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"),
         QJsonObject{{QStringLiteral("prefix"),
                      Param("string", QStringLiteral("可选，只返回名称以该前缀开头的变量；无匹配时返回total为0的空页"))},
                     {QStringLiteral("offset"),
                      QJsonObject{{QStringLiteral("type"), QStringLiteral("integer")},
                                  {QStringLiteral("minimum"), 0},
                                  {QStringLiteral("description"),
                                   QStringLiteral("可选，从第几个(从0起)匹配的变量开始返回，默认0；下一页使用返回的nextOffset，在末尾或超过末尾时返回空页")}}},
                     {QStringLiteral("limit"),
                      CountParam(QStringLiteral("可选，本页最多返回的条数，默认%1，大于%1时按%1").arg(maxItems), maxItems)}}},
        {QStringLiteral("required"), QJsonArray()}};
}

// What a tool that answers a page says about it.
QString PageDescription(const QString &what)
{
    // The one arg call replaces both %1 places, so the noun passed in has to read well after
    // "each" and after "this page's". The braces and the quoted names in the text describe the
    // trailing item of the page and have to follow what the page answer really writes.
    return QStringLiteral("分页返回：每个%1为一项文本，最后一项为分页说明{\"offset\":本页起始位置,\"returned\":本页条数,"
                          "\"total\":匹配总数,\"truncated\":后面是否还有[,\"nextOffset\":下一页的offset]}；"
                          "structuredContent为该说明，本页的%1在其items中。truncated为false(无nextOffset)即已到末尾。"
                          "offset、limit须为非负整数(limit至少为1)，prefix须为字符串，否则返回参数错误")
        .arg(what);
}

QJsonObject StringListParam(const QString &description, int maxItems)
{
    return ListParam(QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}, description, maxItems);
}

// Without arguments this gives an object schema with empty properties and an empty required array,
// which is what a tool without parameters shows. A name listed in required must also be a key of
// properties, and nothing here checks that the two agree.
QJsonObject Schema(const QJsonObject &properties = QJsonObject(),
                   const QStringList &required = QStringList())
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), properties},
                       {QStringLiteral("required"), QJsonArray::fromStringList(required)}};
}

// The default schema is for tools that take no arguments. The name is the key under which
// ListArgumentProblem files the tool's limits, so two tools must not share one: their limits would
// be merged in one entry.
QJsonObject Tool(const char *name, const QString &description, const QJsonObject &schema = Schema())
{
    return QJsonObject{{QStringLiteral("name"), QLatin1String(name)},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("inputSchema"), schema}};
}

// Shared keys for the parameter names that recur, used both in properties and in required so that
// the two cannot differ by a typing slip. The handlers spell the same keys themselves, so a change
// here has to be made there too.
const QString kName = QStringLiteral("name");
const QString kNames = QStringLiteral("names");

QJsonObject VarNameParam()
{
    return Param("string", QStringLiteral("变量名称"));
}

QJsonObject TicketNameParam()
{
    return Param("string", QStringLiteral("序列化流程名称(不含.ticket扩展名)"));
}

// Used by both add-var-to-form and remove-var-from-form, so a change of a parameter or of the
// limit reaches the two tools together.
QJsonObject FormVarsSchema()
{
    return Schema({{QStringLiteral("varNames"), StringListParam(QStringLiteral("变量名称列表"), kMaxFormVarsPerCall)},
                   {QStringLiteral("formName"), Param("string", QStringLiteral("窗口名称"))}},
                  {QStringLiteral("varNames"), QStringLiteral("formName")});
}

} // namespace

QJsonObject BuildSaveSeqTicketSchema()
{
    // The step's fields are described but none is marked as required, so a step that lacks one
    // still fits the schema.
    const QJsonObject stepProperties{
        {QStringLiteral("desc"), Param("string", QStringLiteral("步骤描述"))},
        {QStringLiteral("actCondition"),
         Param("string", QStringLiteral("执行条件，格式name>=value/name<=value/name==value/name>value/name<value，无条件填null"))},
        {QStringLiteral("actType"), Param("string", QStringLiteral("动作类型: 写值/命令/描述"))},
        {QStringLiteral("actObj"),
         Param("string", QStringLiteral("动作对象: 写值格式name=value，命令为命令文本，描述为提示文本"))},
        {QStringLiteral("timeOut"), Param("integer", QStringLiteral("超时时间(秒)，目前未使用，默认0"))},
        {QStringLiteral("timeDelay"),
         Param("integer", QStringLiteral("步骤执行后的延时时间(秒)，默认1"))}};
    // Only the number of steps is limited, through maxItems on the list itself.
    // ListArgumentProblem looks at a tool's top-level parameters, so a maxItems placed inside a
    // step would not be enforced.
    const QJsonObject steps = ListParam(QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                                                    {QStringLiteral("properties"), stepProperties}},
                                        QStringLiteral("步骤列表"), kMaxTicketSteps);
    // The description of the whole ticket may be left out; the name and the steps may not.
    return Schema({{kName, Param("string", QStringLiteral("流程名称(不含.ticket扩展名)"))},
                   {QStringLiteral("desc"), Param("string", QStringLiteral("流程描述"))},
                   {QStringLiteral("steps"), steps}},
                  {kName, QStringLiteral("steps")});
}

QJsonObject BuildStartDynamicRttSchema()
{
    // The limit enforced is DynRttConfig::MAX_ITEMS, while the 10 in the description is fixed text
    // that has to be changed by hand along with it. As the text explains sampleDiv, a frequency of
    // 1000 with a divisor of 4 sends 250 frames a second.
    return Schema(
        {{kNames,
          StringListParam(QStringLiteral("要监控的变量名称列表，最多10个变量，变量必须是基础类型(u8/u16/u32/u64/i8/i16/i32/i64/float/double)"),
                          DynRttConfig::MAX_ITEMS)},
         {QStringLiteral("sampleDiv"),
          Param("integer", QStringLiteral("采样分频系数，默认1。MCU以rttFreq频率采样，每sampleDiv次上送一帧数据，实际采样率=rttFreq/sampleDiv"))},
         {QStringLiteral("crcMode"),
          Param("integer", QStringLiteral("通信校验模式，0=无校验(默认，节省带宽)，1=有校验(帧头+序号+数据+校验和，可检测传输错误和丢帧)"))}},
        {kNames});
}

QJsonObject BuildReadDynamicRttHistorySchema()
{
    // No parameter is required, so Schema's default leaves the required array empty and a call
    // without arguments fits. The range 1 to 5000 for n stands only in the description, because
    // Param writes no minimum or maximum.
    return Schema(
        {{QStringLiteral("n"), Param("integer", QStringLiteral("每个变量要读取的历史数量，默认5000，范围1到5000"))},
         {kName, Param("string", QStringLiteral("可选，指定变量名称，只返回该变量的历史数据。不填则返回所有变量"))},
         {QStringLiteral("afterTimestamp"),
          Param("number", QStringLiteral("可选，只返回timestamp大于该值的数据；下次调用使用返回的nextAfterTimestamp"))}});
}

QJsonArray BuildShowTypeList()
{
    QJsonArray list;
    // Walks the enumerators by number, both ends included, so the display types must stay
    // consecutive from SHOW_UNSIGNED to SHOW_ENUM. A type added after SHOW_ENUM would not be
    // listed until this bound is moved.
    for (int index = SHOW_UNSIGNED; index <= SHOW_ENUM; ++index)
        list.append(QJsonObject{{QStringLiteral("name"), ShowTypeName(index)}});
    return list;
}

// Makes a new array at each call, in the order written below. A new tool needs its entry here; if
// it takes a list built with ListParam or StringListParam, its length limit is enforced without
// further code.
QJsonArray BuildToolList()
{
    // The text form is offered beside the integer because a JSON number read as a double is exact
    // only up to 9007199254740992; a longer sequence number sent as decimal text keeps its digits.
    const QJsonObject afterSeq{
        {QStringLiteral("type"), QJsonArray{QStringLiteral("integer"), QStringLiteral("string")}},
        {QStringLiteral("description"),
         QStringLiteral("只返回序号大于该值的日志，默认0；支持整数或十进制字符串")}};
    // The value is declared as a string only, in line with the write handlers, which refuse a JSON
    // number instead of converting it. The pair has no required array, so a missing value is found
    // by the handler and not by the schema.
    const QJsonObject varPair{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"),
         QJsonObject{{kName, QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}},
                     {QStringLiteral("value"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}}}}};

    // Limits quoted in descriptions are filled in from the constants that also go into the
    // schemas, so text and schema change together. In the two paged tools arg applies to the first
    // literal alone, before PageDescription's finished text is appended. Entries without a third
    // argument take no parameters.
    return QJsonArray{
        Tool("read-var",
             QStringLiteral("读一个变量对象的值，返回包含name、value、type、addr的JSON对象；可选参数showType指定显示格式(Unsigned/Signed/Hex/Binary等)。查找顺序：监控列表→RTT窗口→直接内存读取"),
             Schema({{kName, VarNameParam()},
                     {QStringLiteral("showType"),
                      Param("string", QStringLiteral("显示格式，如Unsigned/Signed/Hex/Binary/Real"))}},
                    {kName})),
        Tool("read-var-history",
             QStringLiteral("读一个变量对象的历史值列表，每条记录包含index、timestamp和value。优先从曲线窗口读取，回退到RTT窗口。最多返回最新的%1条；结果被截断时最后一项为{\"truncated\":true,\"total\":可读条数,...}")
                 .arg(kMaxHistoryPointsPerCall),
             Schema({{kName, VarNameParam()},
                     {QStringLiteral("n"), CountParam(QStringLiteral("要读取的历史数量，默认10，最多%1").arg(kMaxHistoryPointsPerCall),
                                                      kMaxHistoryPointsPerCall)}},
                    {kName})),
        Tool("read-var-list",
             QStringLiteral("读一个变量对象列表的值，每个变量返回包含name、value、type、addr的JSON对象。查找顺序：监控列表→RTT窗口→直接内存读取；不存在的变量单独标记，不影响其他变量"),
             Schema({{kNames, StringListParam(QStringLiteral("变量名称列表"), kMaxVarsPerCall)}}, {kNames})),
        Tool("read-var-list-history",
             QStringLiteral("读一个变量对象列表的历史值列表，每条记录包含name、index、timestamp和value。查找顺序：曲线窗口→RTT窗口→原始采样缓存(PeekValues，不含timestamp)。所有变量合计最多返回%1条，由各变量分享，每个变量返回其最新的数据；结果被截断时最后一项为{\"truncated\":true,\"total\":可读条数,\"returned\":返回条数,\"names\":[{\"name\":变量名,\"total\":可读条数,\"returned\":返回条数},...]}")
                 .arg(kMaxHistoryPointsPerCall),
             Schema({{kNames, StringListParam(QStringLiteral("变量名称列表"), kMaxVarsPerCall)},
                     {QStringLiteral("n"),
                      CountParam(QStringLiteral("每个变量要读取的历史数量，默认10；所有变量合计最多%1条").arg(kMaxHistoryPointsPerCall),
                                 kMaxHistoryPointsPerCall)}},
                    {kNames})),
        Tool("write-var", QStringLiteral("写一个变量对象的值"),
             Schema({{kName, VarNameParam()},
                     {QStringLiteral("value"), Param("string", QStringLiteral("要写入的值"))}},
                    {kName, QStringLiteral("value")})),
        Tool("write-var-list", QStringLiteral("写一组变量对象的值"),
             Schema({{QStringLiteral("vars"),
                      ListParam(varPair, QStringLiteral("变量名称和值的列表"), kMaxVarsPerCall)}},
                    {QStringLiteral("vars")})),
        Tool("read-curve",
             QStringLiteral("获取数据曲线图并导出为PNG图片，支持曲线窗口和RTT窗口中的变量"),
             Schema({{kName, VarNameParam()}}, {kName})),
        Tool("read-rtt", QStringLiteral("读取RTT变量当前值，返回每个变量的name、value、min、max、avg")),
        Tool("read-rtt-history",
             QStringLiteral("读取RTT变量的历史值列表，每条记录包含index、timestamp和value。每个变量最多返回最新的%1条，被截断的变量带truncated和totalPoints")
                 .arg(kMaxHistoryPointsPerCall),
             Schema({{QStringLiteral("n"),
                      CountParam(QStringLiteral("每个RTT变量要读取的历史数量，默认10，最多%1").arg(kMaxHistoryPointsPerCall),
                                 kMaxHistoryPointsPerCall)}})),
        Tool("read-rtt-log",
             QStringLiteral("增量读取SEGGER RTT Up Channel 0上的rtt_printf文本。首次调用会启用后台采集，使用返回的nextAfterSeq作为下次afterSeq以持续轮询"),
             Schema({{QStringLiteral("afterSeq"), afterSeq},
                     {QStringLiteral("limit"),
                      Param("integer", QStringLiteral("最多返回的日志条数，默认100，范围1到1000"))}})),
        Tool("get-forms", QStringLiteral("获得监控窗口名称列表")),
        Tool("add-var-to-form",
             QStringLiteral("将变量添加到监控窗口，支持数值窗口(VarView)、曲线窗口(VarPlot)和参数调整窗口(Writer)"),
             FormVarsSchema()),
        Tool("get-motor-info",
             QStringLiteral("获取电机控制窗口的参数关联信息，包括速度、电流、功率、启停等参数的关联变量名和范围设置")),
        Tool("start-connect", QStringLiteral("启动与MCU目标的连接，开始数据采集")),
        Tool("stop-connect", QStringLiteral("关闭与MCU目标的连接，停止数据采集")),
        Tool("restart-connect", QStringLiteral("重启与MCU目标的连接，先断开再重新连接")),
        Tool("get-var-names",
             QStringLiteral("获取所有测点变量的名称列表。每页最多%1个名称，可用prefix按名称前缀筛选，用offset和limit翻页。")
                     .arg(kMaxVarNamesPerCall)
                 + PageDescription(QStringLiteral("名称")),
             PagedListSchema(kMaxVarNamesPerCall)),
        Tool("get-chip-model", QStringLiteral("获取寄存器变量窗口中选择的芯片型号")),
        Tool("get-axf-path", QStringLiteral("获取当前绑定的变量导入文件路径，可能是.axf、.out或.elf文件")),
        Tool("get-var-info",
             QStringLiteral("获取单个变量的完整元数据信息，包括地址、类型、长度、描述、单位、公式、指针信息、位域信息、统计值(last/min/max/avg)等"),
             Schema({{kName, VarNameParam()}}, {kName})),
        Tool("get-var-table",
             QStringLiteral("获取所有变量的基本信息表，返回变量的名称、地址、长度、类型和类别(code/register/custom)。每页最多%1行，可用prefix按名称前缀筛选，用offset和limit翻页。")
                     .arg(kMaxVarTableRowsPerCall)
                 + PageDescription(QStringLiteral("行")),
             PagedListSchema(kMaxVarTableRowsPerCall)),
        Tool("get-connection-status",
             QStringLiteral("查询当前与MCU目标的连接状态，包括是否已连接、通信协议类型和链路描述")),
        Tool("get-show-types",
             QStringLiteral("获取所有可用的变量值显示格式名列表，返回稳定的机器可读name字段")),
        Tool("remove-var-from-form", QStringLiteral("从监控窗口中移除指定变量"), FormVarsSchema()),
        Tool("start-dynamic-rtt",
             QStringLiteral("配置并启动动态RTT监控，将指定变量配置到MCU的g_vytRttScope控制块，开始高频采样。返回包含采样率和变量配置的JSON"),
             BuildStartDynamicRttSchema()),
        Tool("stop-dynamic-rtt",
             QStringLiteral("停止动态RTT监控：将MCU的g_vytRttScope控制块置为停止状态使其不再发送，RTT窗口回到普通RTT模式并清空动态RTT的曲线和数据；未连接时只清除保存的动态RTT配置")),
        Tool("get-dynamic-rtt-status",
             QStringLiteral("查询动态RTT状态，包括是否启用、MCU是否在运行、当前配置的变量列表和采样率等详细信息")),
        Tool("read-dynamic-rtt",
             QStringLiteral("读取动态RTT变量的当前值，返回每个变量的值、原始值、统计值(min/max/avg)、类型、地址、字节数、单位等详细信息，附带采样率元数据")),
        Tool("read-dynamic-rtt-history",
             QStringLiteral("读取动态RTT变量的历史曲线数据，每条记录包含index、timestamp、value和rawValue，支持按变量名和afterTimestamp增量读取。每个变量最多n条，所有变量合计最多返回%1条，由各变量分享：不带afterTimestamp时取最新的数据，带afterTimestamp时取其后最早的数据；被截断时truncated为true，用nextAfterTimestamp继续读取")
                 .arg(kMaxHistoryPointsPerCall),
             BuildReadDynamicRttHistorySchema()),
        Tool("get-dynamic-rtt-support",
             QStringLiteral("检测当前连接的下位机是否支持动态RTT配置，返回是否支持及原因说明")),
        Tool("get-seq-tickets",
             QStringLiteral("获取所有序列化流程名称列表。序列化流程是一组按顺序执行的操作步骤，每个步骤包含执行条件、动作类型和延时。需先打开工程文件")),
        Tool("get-seq-ticket",
             QStringLiteral("获取指定序列化流程的完整定义，包括所有步骤的详细信息(条件/动作类型/动作对象/超时/延时)"),
             Schema({{kName, TicketNameParam()}}, {kName})),
        Tool("save-seq-ticket",
             QStringLiteral("创建或替换序列化流程。传入流程名称、描述和步骤列表，将保存为.ticket文件。动作类型(actType)支持: 写值/命令/描述；执行条件(actCondition)格式: name>=value 或 name<=value 或 name==value 或 name>value 或 name<value，无条件填null；动作对象(actObj): 写值格式为name=value，命令为命令文本，描述为提示文本"),
             BuildSaveSeqTicketSchema()),
        Tool("delete-seq-ticket", QStringLiteral("删除指定的序列化流程文件"),
             Schema({{kName, TicketNameParam()}}, {kName})),
        Tool("run-seq-ticket",
             QStringLiteral("启动指定序列化流程的执行。执行前会自动检查连接状态，未连接时自动尝试连接。流程按步骤顺序执行: 检查条件→执行动作→延时→下一步，支持多轮次执行"),
             Schema({{kName, TicketNameParam()},
                     {QStringLiteral("rounds"), Param("integer", QStringLiteral("执行轮次，默认1"))},
                     {QStringLiteral("delay"), Param("integer", QStringLiteral("轮次间延时(秒)，默认0"))}},
                    {kName})),
        Tool("stop-seq-ticket", QStringLiteral("停止当前正在执行的序列化流程")),
        Tool("get-seq-exec-status",
             QStringLiteral("查询当前序列化流程的执行状态，包括是否在运行、当前步骤、轮次等；未在运行时，lastRun给出上一次执行的结果(completed/failed/stopped)、结束于第几步和执行窗口显示的原因")),
    };
}

// Gives the message for the first list that is too long, or an empty text when there is nothing to
// object to. It judges length alone: missing members, wrong types and element contents are left to
// the handler.
QString ListArgumentProblem(const QString &toolName, const QJsonObject &arguments)
{
    // Tool name to its list parameters and their limits, read once from the catalogue.
    static const QHash<QString, QList<QPair<QString, int>>> limits = [] {
        // A function-local static is initialised once even when several threads make the first
        // call together, and as a const table it is only read afterwards.
        QHash<QString, QList<QPair<QString, int>>> table;
        for (const QJsonValue &tool : BuildToolList()) {
            // Held in a named object because begin and end below must come from the same one;
            // calling the chain twice would give iterators into two different temporaries.
            const QJsonObject properties = tool.toObject().value(QStringLiteral("inputSchema")).toObject()
                                               .value(QStringLiteral("properties")).toObject();
            for (auto it = properties.begin(); it != properties.end(); ++it) {
                // A parameter without maxItems gives an undefined value here, which is no number,
                // so it is skipped. A tool with no list parameter therefore gets no entry in the
                // table.
                const QJsonValue maxItems = it.value().toObject().value(QStringLiteral("maxItems"));
                if (maxItems.isDouble())
                    table[tool.toObject().value(QStringLiteral("name")).toString()]
                        << qMakePair(it.key(), maxItems.toInt());
            }
        }
        return table;
    }();
    // A tool name that is not in the table yields an empty list, so the loop does not run and the
    // call passes this check.
    for (const QPair<QString, int> &limit : limits.value(toolName)) {
        const QJsonValue value = arguments.value(limit.first);
        // The limit itself is still allowed: with a maximum of 10, a list of 10 passes and one of
        // 11 is refused with both numbers in the message. A value that is no array passes here,
        // whatever its size.
        if (value.isArray() && value.toArray().size() > limit.second)
            return QStringLiteral("参数 %1 最多 %2 项，收到 %3 项")
                .arg(limit.first)
                .arg(limit.second)
                .arg(value.toArray().size());
    }
    return QString();
}
