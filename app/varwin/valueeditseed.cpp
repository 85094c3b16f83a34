/*
 * Turns a variable's raw bytes into text for editing and remembers on each editor which text it
 * started with. ValueEditorSeed finds the variable, reads its bytes through the link and has
 * EditableValueText format them; whenever a step fails, the text already shown is used instead.
 * The start text is kept as a dynamic property of the editor, where IsEditorTextChanged later
 * compares it with the text to be committed.
 */
#include "valueeditseed.h"

#include "imainwindowhost.h"
#include "linkmanager.h"
#include "numbertext.h"
#include "showtype.h"
#include "vardef.h"
#include "varhandle.h"

#include <QObject>
#include <QVariant>

#include <cstring>

namespace {

const char kSeedProperty[] = "orvaneEditorSeed";

// The whole value the bytes hold as the C type of an integer variable does (an enumeration by
// the sign of its enumerators).
QString IntegerValueText(const VarDef &var, const QByteArray &bytes)
{
    if (var.originShowType == SHOW_ENUM) {
        const QString text = var.FormatRawAs(bytes, SHOW_ENUM);
        // Keeps the number in front of the colon, so "2:ON" gives "2"; without a colon indexOf
        // gives -1 and left returns the whole text.
        return text.left(text.indexOf(QLatin1Char(':')));
    }
    return var.FormatRawAs(bytes, var.originShowType == SHOW_SIGNED ? SHOW_SIGNED : SHOW_UNSIGNED);
}

// The caller must have checked the size: 8 bytes for a length of 8, else 4, as memcpy reads that
// many.
QString RealValueText(const VarDef &var, const QByteArray &bytes)
{
    if (var.length == 8) {
        double d = 0.0;
        std::memcpy(&d, bytes.constData(), sizeof d);
        return NumberText(d);
    }
    float f = 0.0f;
    std::memcpy(&f, bytes.constData(), sizeof f);
    return NumberText(f);
}

} // namespace

QString ExactNumberText(const VarDef &var, const QByteArray &bytes)
{
    if (var.originShowType != SHOW_REAL)
        return IntegerValueText(var, bytes);
    return bytes.size() < (var.length == 8 ? 8 : 4) ? QString() : RealValueText(var, bytes);
}

QString EditableValueText(const VarDef &var, const QByteArray &bytes)
{
    // A display type that was configured wins over the one that follows from the C type.
    const int index = var.showTypeSet ? var.showTypeIndex.load() : var.originShowType;
    if (var.originShowType == SHOW_REAL) {
        if (bytes.size() < (var.length == 8 ? 8 : 4))
            return QString();
        QString text = RealValueText(var, bytes);
        // Hex and Binary read a whole number in their base; a number with a point in decimal.
        if ((index == SHOW_HEX || index == SHOW_BINARY) && !text.contains(QLatin1Char('.'))) {
            // The point goes before an exponent: "5" becomes "5.0" and "1e+20" becomes "1.0e+20".
            const int exponent = text.indexOf(QLatin1Char('e'));
            text.insert(exponent < 0 ? text.size() : exponent, QLatin1String(".0"));
        }
        return text;
    }
    switch (index) {
    case SHOW_HEX:
        // Only the digits are put in upper case, the prefix stays: 255 gives "0xFF". Binary has no
        // prefix, so 10 gives "1010".
        return QStringLiteral("0x")
               + QString::number(var.FormatRawAs(bytes, SHOW_UNSIGNED).toULongLong(), 16).toUpper();
    case SHOW_BINARY:
        return QString::number(var.FormatRawAs(bytes, SHOW_UNSIGNED).toULongLong(), 2);
    case SHOW_REAL:
        // An integer displayed as a real is still edited as a whole number, without rounding
        // through a floating-point type.
        return IntegerValueText(var, bytes);
    default:
        return var.FormatRawAs(bytes, index);
    }
}

QString ValueEditorSeed(const QString &name, const QString &shown)
{
    if (!IsMainWindowConnected())
        return shown;
    VarHandle *engine = VarHandle::instance();
    VarDef *var = engine->FindViewVar(name);
    if (!var)
        var = engine->FindVar(name);
    if (!var || var->length == 0 || var->IsContainerOnly())
        return shown;
    QByteArray bytes;
    // Fewer bytes than the variable's length count as a failed read.
    if (!LinkManager::instance()->ReadVarRaw(var, bytes) || bytes.size() < int(var->length))
        return shown;
    const QString text = EditableValueText(*var, bytes);
    return text.isEmpty() ? shown : text;
}

void SetEditorSeed(QObject *editor, const QString &seed)
{
    if (editor)
        editor->setProperty(kSeedProperty, seed);
}

bool HasEditorSeed(const QObject *editor)
{
    return editor && editor->property(kSeedProperty).isValid();
}

bool IsEditorTextChanged(const QObject *editor, const QString &text)
{
    const QVariant seed = editor ? editor->property(kSeedProperty) : QVariant();
    // The comparison is by text, not by number: "1.0" against a start text of "1" is a change.
    return !seed.isValid() || seed.toString() != text;
}
