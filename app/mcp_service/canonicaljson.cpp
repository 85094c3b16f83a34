/*
 * Writes a JSON value as one fixed byte sequence, and builds the text that names a call from its
 * id. CanonicalJson hands an empty buffer to AppendCanonical, which calls itself for nested arrays
 * and objects and leaves scalars and keys to AppendScalar. They all append to that one buffer, so
 * the order of the appends is the order of the text.
 */
#include "canonicaljson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace {

void AppendCanonical(const QJsonValue &value, QByteArray &out);

// A string that Qt's writer puts between quotes as it is: printable ASCII without a quote or
// a backslash, which is what ids, tool names and keys mostly are.
bool IsPlainString(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || u > 0x7e || u == '"' || u == '\\')
            return false;
    }
    return true;
}

// A scalar as Qt's compact writer puts it inside an array, without the brackets.
void AppendScalar(const QJsonValue &value, QByteArray &out)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        return;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QJsonValue::String: {
        const QString text = value.toString();
        // Printable ASCII needs no escapes here and survives toLatin1 unchanged, so the quoted
        // text can be written without building a document.
        if (IsPlainString(text)) {
            out += '"';
            out += text.toLatin1();
            out += '"';
            return;
        }
        break;
    }
    default:
        break;
    }
    const QJsonValue scalar = value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
    // A document's root is an array or an object, so the scalar is wrapped in an array and the
    // brackets are cut off: [1.5] gives 1.5.
    const QByteArray wrapped = QJsonDocument(QJsonArray{scalar}).toJson(QJsonDocument::Compact);
    out += wrapped.mid(1, wrapped.size() - 2);
}

void AppendCanonical(const QJsonValue &value, QByteArray &out)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        out += '[';
        for (int i = 0; i < array.size(); ++i) {
            if (i > 0)
                out += ',';
            AppendCanonical(array.at(i), out);
        }
        out += ']';
        return;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        // Sorted here so that the result rests on QString's comparison by code unit, not on the
        // order keys() happens to give.
        std::sort(keys.begin(), keys.end());
        out += '{';
        for (int i = 0; i < keys.size(); ++i) {
            if (i > 0)
                out += ',';
            AppendScalar(QJsonValue(keys.at(i)), out);
            out += ':';
            AppendCanonical(object.value(keys.at(i)), out);
        }
        out += '}';
        return;
    }
    AppendScalar(value, out);
}

} // namespace

QByteArray CanonicalJson(const QJsonValue &value)
{
    QByteArray out;
    AppendCanonical(value, out);
    return out;
}

QString RpcIdText(const QJsonValue &id, const QString &session)
{
    const QString prefix = session.isEmpty() ? QString() : session + QLatin1Char('/');
    if (id.isString())
        return prefix + id.toString();
    // An undefined value would leave the member out of the object, so it becomes null. With
    // session "s1" the number 7 gives s1/{"id":7}, the string "7" gives s1/7.
    const QJsonValue value = id.isUndefined() ? QJsonValue(QJsonValue::Null) : id;
    return prefix
           + QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("id"), value}})
                                   .toJson(QJsonDocument::Compact));
}
