/*
 * Converts a custom variable's fields to one line of text and back. Writing escapes each field
 * before joining, and reading undoes the escapes in the same scan that finds the separators, so a
 * separator inside a field is never taken for a boundary.
 */
#include "customvarline.h"

#include "varitem.h"

namespace {

const QChar kSeparator(QLatin1Char(';'));
const QChar kEscape(QLatin1Char('\\'));

QString EscapeField(const QString &field)
{
    QString out;
    out.reserve(field.size());
    for (const QChar c : field) {
        if (c == kEscape || c == kSeparator) {
            out += kEscape;
            out += c;
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
        } else if (c == QLatin1Char('\r')) {
            out += QLatin1String("\\r");
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString CustomVarLine(const VarItemInfo &info)
{
    QStringList fields;
    for (const QString &field : info.Texts())
        fields << EscapeField(field);
    return fields.join(kSeparator);
}

QStringList SplitCustomVarLine(const QString &line)
{
    QStringList fields;
    QString field;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == kSeparator) {
            fields << field;
            field.clear();
            continue;
        }
        // A backslash at the very end of the line has no partner and is kept as an ordinary
        // character.
        if (c == kEscape && i + 1 < line.size()) {
            const QChar next = line.at(i + 1);
            if (next == kEscape || next == kSeparator) {
                field += next;
                ++i;
                continue;
            }
            if (next == QLatin1Char('n') || next == QLatin1Char('r')) {
                field += next == QLatin1Char('n') ? QLatin1Char('\n') : QLatin1Char('\r');
                ++i;
                continue;
            }
        }
        field += c;
    }
    // The last field has no separator after it, so it is added here: "a;;b" gives three fields,
    // and an empty line gives one empty field.
    fields << field;
    return fields;
}
