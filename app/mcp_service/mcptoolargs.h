#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include "varvalue.h"

class CPlotGraph;
class VarDef;

// How the tool handlers read their arguments and write the values they answer with.

// The member's string; "" when it is missing or not a string.
QString ArgText(const QJsonObject &arguments, const QString &key);
// The member as a whole number in the 32-bit signed range; fallback for anything else
// (missing, a fraction, a string, a number out of range).
int ArgWholeNumber(const QJsonObject &arguments, const QString &key, int fallback);
// The name of a JSON value's type as a schema calls it: "string", "number", "boolean", "null",
// "array", "object"; "undefined" for a missing member.
QString JsonTypeName(const QJsonValue &value);
// The member as an array of texts, a non-string element as ""; empty when it is missing or
// not an array.
QStringList ArgTextList(const QJsonObject &arguments, const QString &key);

// "0x" and the address in lower-case hexadecimal without leading zeros.
QString HexAddress(quint64 address);

// {"type":"text","text":text}
QJsonObject TextItem(const QString &text);

// The newest min(n, count) points of the curve (n at least 1), oldest first, as the texts of
// {"index","timestamp","value"}; the value formatted by the record.
QStringList LastCurvePoints(const CPlotGraph *curve, int n, const VarDef *format);
// The value of the curve's point at that index: the exact whole number where the curve keeps
// one, else its double.
VarValue CurveValueAt(const CPlotGraph *curve, int index);
// The newest value of a record a curve draws: the curve's last point (exact where the record's
// last value is that point); the record's last value without a curve or points.
VarValue CurveLastValue(const VarDef *var, const CPlotGraph *curve);

class FrmRTT;
// The main window's RTT data window; null when there is none, and outside the GUI thread.
FrmRTT *ToolRttForm();
