/*
 * Turns loosely typed JSON arguments into plain values without failing: a member of the wrong type
 * becomes an empty text, an empty list or the caller's fallback, and the caller decides whether
 * that is an error. The other half writes answers, as hexadecimal addresses, text items and curve
 * points. The curve functions prefer exact whole numbers over doubles, since a double cannot hold
 * each 64-bit value.
 */
#include "mcptoolargs.h"

#include "cplotgraph.h"
#include "frmrtt.h"
#include "imainwindowhost.h"
#include "mcpresponses.h"
#include "vardef.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>
#include <limits>

QString ArgText(const QJsonObject &arguments, const QString &key)
{
    const QJsonValue value = arguments.value(key);
    return value.isString() ? value.toString() : QString();
}

int ArgWholeNumber(const QJsonObject &arguments, const QString &key, int fallback)
{
    const QJsonValue value = arguments.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // The range is checked before the cast, because casting a double outside int's range is
    // undefined. 3.0 passes as 3; 2.5 gives the fallback.
    if (!std::isfinite(number) || std::floor(number) != number
        || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(number);
}

QString JsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("boolean");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("object");
    default:
        return QStringLiteral("undefined");
    }
}

QStringList ArgTextList(const QJsonObject &arguments, const QString &key)
{
    QStringList texts;
    const QJsonValue value = arguments.value(key);
    if (!value.isArray())
        return texts;
    // A non-string element keeps its place as "", so the result has as many entries as the array.
    for (const QJsonValue &element : value.toArray())
        texts << (element.isString() ? element.toString() : QString());
    return texts;
}

QString HexAddress(quint64 address)
{
    return QStringLiteral("0x") + QString::number(address, 16);
}

QJsonObject TextItem(const QString &text)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                       {QStringLiteral("text"), text}};
}

QStringList LastCurvePoints(const CPlotGraph *curve, int n, const VarDef *format)
{
    QStringList items;
    const int count = curve->PointCount();
    // With 4 points, n = 10 takes all 4 and n = 0 takes the last one; with no points the loop does
    // not run. The index written is the position in the whole curve, not in the answer.
    const int take = qMin(qMax(n, 1), count);
    for (int i = count - take; i < count; ++i) {
        const QJsonObject point{{QStringLiteral("index"), i},
                                {QStringLiteral("timestamp"), curve->KeyAt(i)},
                                {QStringLiteral("value"), format->FormatValue(CurveValueAt(curve, i))}};
        items.append(CompactJsonText(point));
    }
    return items;
}

VarValue CurveValueAt(const CPlotGraph *curve, int index)
{
    CPlotExactWhole whole;
    // The exact number is looked up by the point's key, not by its index. Its 64 bits are read as
    // signed or unsigned by the flag: all ones is -1 when signed.
    if (curve->ExactWholeAt(curve->KeyAt(index), whole))
        return whole.isSigned ? VarValue::FromSigned(qint64(whole.bits)) : VarValue::FromUnsigned(whole.bits);
    return VarValue::FromDouble(curve->ValueAt(index));
}

VarValue CurveLastValue(const VarDef *var, const CPlotGraph *curve)
{
    if (!curve || curve->PointCount() == 0)
        return var->lastVal;
    const VarValue last = CurveValueAt(curve, curve->PointCount() - 1);
    // Equal as doubles counts as the same point, and the record's own value is returned because it
    // may hold digits the curve's double lost: 9007199254740993 becomes 9007199254740992 as a
    // double.
    if (var->lastVal.IsValid() && var->lastVal.ToDouble() == last.ToDouble())
        return var->lastVal;
    return last;
}

FrmRTT *ToolRttForm()
{
    // A tool on a worker thread keeps off the window (a name it did not find in the engine
    // sends the call to the GUI thread before it runs).
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        return nullptr;
    return dynamic_cast<FrmRTT *>(g_mainWindow->GetFrmRTT());
}
