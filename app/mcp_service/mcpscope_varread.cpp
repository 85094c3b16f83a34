// Variable read tools: one value, a list of values and a variable's metadata (the lists of all
// variables are in mcpscope_varlist.cpp). Values and statistics are read under the engine mutex, which the
// analysis holds while it writes them; target reads happen outside it. No value is given while
// the main window is disconnected, and a watched value that was not read within its interval
// and the link's failure budget comes with "stale" and its age ("ageMs").
#include "mcpscope.h"

#include "freshreads.h"
#include "frmrtt.h"
#include "imainwindowhost.h"
#include "linkadaptor.h"
#include "linkmanager.h"
#include "mcpresponses.h"
#include "mcptoolargs.h"
#include "showtype.h"
#include "vardef.h"
#include "varhandle.h"
#include "watchedvalue.h"

#include <QMutexLocker>


namespace {

QJsonObject ValueObject(const VarDef *var, const QString &value, int showType)
{
    return QJsonObject{{QStringLiteral("name"), var->name},
                       {QStringLiteral("addr"), HexAddress(var->addr)},
                       {QStringLiteral("value"), value},
                       {QStringLiteral("type"), ShowTypeName(showType)}};
}

// The record's last value, in its own display type or in the override (>= 0) on a copy.
QJsonObject LastValueObject(const VarDef *var, int overrideType)
{
    QMutexLocker lock(&VarHandle::instance()->Mutex());
    if (overrideType < 0)
        return ValueObject(var, var->FormatValue(var->lastVal), var->showTypeIndex.load());
    VarDef copy(*var);
    copy.SetShowTypeIndex(overrideType);
    return ValueObject(var, copy.FormatValue(var->lastVal), overrideType);
}

// A watched record's newest value (WatchedValue). One that has not been read within its interval
// and the link's failure budget says so, with its age when it was ever read.
QJsonObject WatchedValueObject(const VarDef *var, const WatchedValue &value)
{
    QJsonObject object = ValueObject(var, value.text, value.showType);
    if (value.stale) {
        object.insert(QStringLiteral("stale"), true);
        if (value.ageMs >= 0)
            object.insert(QStringLiteral("ageMs"), value.ageMs);
    }
    return object;
}

// A fresh read of an unwatched variable's bytes, formatted in the override or the origin
// display type.
bool ReadFresh(VarDef *var, int overrideType, QJsonObject &object)
{
    QByteArray bytes;
    if (!CFreshReads::Instance().Read(var, bytes))
        return false;
    QMutexLocker lock(&VarHandle::instance()->Mutex());
    const int type = overrideType >= 0 ? overrideType : var->originShowType;
    object = ValueObject(var, var->FormatRawAs(bytes, type), type);
    return true;
}

VarDef *RttRecord(const QString &name)
{
    FrmRTT *rtt = ToolRttForm();
    return rtt ? rtt->FindVarRow(name) : nullptr;
}

enum class Lookup { Found, ReadFailed, LinkDown, Missing };

// Without the main window's connection the last values are no longer the target's (a fresh
// read fails on its own).
bool LinkDown()
{
    return !g_mainWindow->IsConnected();
}

Lookup ReadOne(const QString &name, int overrideType, QJsonObject &object)
{
    VarHandle *engine = VarHandle::instance();
    if (VarDef *watched = engine->FindViewVar(name)) {
        if (LinkDown())
            return Lookup::LinkDown;
        WatchedValue value;
        if (!ReadWatchedValue(watched, overrideType, value))
            return Lookup::ReadFailed;
        object = WatchedValueObject(watched, value);
        return Lookup::Found;
    }
    if (VarDef *any = engine->FindVar(name))
        return ReadFresh(any, overrideType, object) ? Lookup::Found : Lookup::ReadFailed;
    if (VarDef *rtt = RttRecord(name)) {
        if (LinkDown())
            return Lookup::LinkDown;
        object = LastValueObject(rtt, overrideType);
        return Lookup::Found;
    }
    return Lookup::Missing;
}

} // namespace

QJsonObject McpScope::HandleReadVar(const QJsonValue &id, const QJsonObject &arguments)
{
    const QString name = ArgText(arguments, QStringLiteral("name"));
    if (name.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("缺少参数: name"));
    const QString showType = ArgText(arguments, QStringLiteral("showType"));
    const int overrideType = showType.isEmpty() ? -1 : ShowTypeIndex(showType);
    QJsonObject object;
    switch (ReadOne(name, overrideType, object)) {
    case Lookup::Found:
        return MakeTextResult(id, object);
    case Lookup::ReadFailed:
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("直接读取失败: ") + name);
    case Lookup::LinkDown:
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("未连接下位机，无法读取: ") + name);
    case Lookup::Missing:
        break;
    }
    return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("变量不存在: ") + name);
}

QJsonObject McpScope::HandleReadVarList(const QJsonValue &id, const QJsonObject &arguments)
{
    const QStringList names = ArgTextList(arguments, QStringLiteral("names"));
    if (names.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("缺少参数: names"));
    if (LinkDown())
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("未连接下位机，无法读取变量"));
    QJsonArray content;
    for (const QString &name : names) {
        QJsonObject object;
        switch (ReadOne(name, -1, object)) {
        case Lookup::Found:
            content.append(TextItem(CompactJsonText(object)));
            break;
        case Lookup::ReadFailed:
        case Lookup::LinkDown:
            content.append(TextItem(name + QStringLiteral(" = <直接读取失败>")));
            break;
        case Lookup::Missing:
            content.append(TextItem(name + QStringLiteral(" = <变量不存在>")));
            break;
        }
    }
    return MakeToolResult(id, content);
}

QJsonObject McpScope::HandleGetVarInfo(const QJsonValue &id, const QJsonObject &arguments)
{
    const QString name = ArgText(arguments, QStringLiteral("name"));
    if (name.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("缺少参数: name"));
    VarDef *var = VarHandle::instance()->FindVar(name);
    if (!var)
        var = RttRecord(name);
    if (!var)
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("变量不存在: ") + name);

    bool resolved = false;
    quint32 effective = 0;
    if (var->IsPtr())
        resolved = LinkManager::instance()->ResolveAddress(var, effective);

    QMutexLocker lock(&VarHandle::instance()->Mutex());
    QJsonObject info{{QStringLiteral("name"), var->name},
                     {QStringLiteral("desc"), var->desc},
                     {QStringLiteral("funcDesc"), var->funcDesc},
                     {QStringLiteral("addr"), HexAddress(var->addr)},
                     {QStringLiteral("length"), static_cast<qint64>(var->length)},
                     {QStringLiteral("originType"), var->originType},
                     {QStringLiteral("showType"), ShowTypeName(var->showTypeIndex.load())},
                     {QStringLiteral("originShowType"), ShowTypeName(var->originShowType)},
                     {QStringLiteral("unit"), var->unit},
                     {QStringLiteral("formula"), var->Formula()},
                     {QStringLiteral("interval"), var->interval},
                     {QStringLiteral("isNumber"), var->IsNumber()},
                     {QStringLiteral("isString"), var->IsString()},
                     {QStringLiteral("isRTT"), var->IsRTT()},
                     {QStringLiteral("isPtr"), var->IsPtr()}};
    if (var->IsPtr()) {
        info.insert(QStringLiteral("ptrOffset"), static_cast<qint64>(var->PtrOffset()));
        info.insert(QStringLiteral("ptrSlotAddr"), HexAddress(var->addr));
        info.insert(QStringLiteral("ptrDepth"), var->PtrDepth());
        QJsonArray offsets;
        for (quint32 offset : var->PtrOffsets())
            offsets.append(static_cast<qint64>(offset));
        info.insert(QStringLiteral("ptrOffsets"), offsets);
        if (resolved)
            info.insert(QStringLiteral("effectiveAddr"), HexAddress(effective));
    }
    if (var->bitSize != 0) {
        info.insert(QStringLiteral("bitSize"), static_cast<qint64>(var->bitSize));
        info.insert(QStringLiteral("bitOffset"), static_cast<qint64>(var->bitOffset));
    }
    if (var->IsNumber()) {
        info.insert(QStringLiteral("lastVal"), var->FormatValue(var->lastVal));
        info.insert(QStringLiteral("minVal"), var->FormatValue(var->minVal));
        info.insert(QStringLiteral("maxVal"), var->FormatValue(var->maxVal));
        info.insert(QStringLiteral("avgVal"), var->FormatValue(var->AverageValue()));
    }
    return MakeTextResult(id, CompactJsonText(info));
}
