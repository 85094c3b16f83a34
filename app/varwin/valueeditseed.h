#pragma once

#include <QByteArray>
#include <QString>

class QObject;
class QWidget;
class VarDef;

// What an editor of a variable's value starts with, and whether what it commits is the user's.
//
// An editor starts with the variable's value as the target holds it now, read once through the
// link, in full precision: the text that a write of the variable reads back as that same value.
// Without a connection, or when the read fails, it starts with the text it is opened on. The
// start text is kept on the editor; committing that same text is no change and writes nothing,
// so opening a value and pressing Enter never writes a rounded copy of it back.

// The value held in the bytes as the variable's write reads a text (VarDef::ConvertText): in
// the display type a window configured (else by the C type), an integer at its full width, Hex
// and Binary as bare digits of the bit pattern, an enumeration's "value:name", a float or
// double as the shortest text of exactly its value.
QString EditableValueText(const VarDef &var, const QByteArray &bytes);

// The value held in the bytes as a decimal number, as the C type holds it: an integer (or
// enumeration) at its full width, a float or double as the shortest text of exactly its value.
QString ExactNumberText(const VarDef &var, const QByteArray &bytes);

// The start text of an editor of the named variable (the watched record, else any), as above;
// `shown` when it cannot be read now.
QString ValueEditorSeed(const QString &name, const QString &shown);

// Keeps the start text on the editor.
void SetEditorSeed(QObject *editor, const QString &seed);
bool HasEditorSeed(const QObject *editor);
// Whether the text differs from the editor's start text (true for an editor without one).
bool IsEditorTextChanged(const QObject *editor, const QString &text);
