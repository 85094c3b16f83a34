#pragma once

#include <QString>
#include <QStringList>

class QColor;
class QComboBox;
class QLineEdit;
class QRect;
class QWidget;

// The cell editors that the item delegates of the variable views share. Each is made with the
// parent the view passes to createEditor (its viewport).

// "%1:%2" of every value and name of the enumeration type in g_enumHandle, ascending by
// value; empty for a type that is not there.
QStringList EnumItemTexts(const QString &typeName);

// A combo box placed on the cell that opens its list as soon as it is shown.
void PlaceComboOnCell(QComboBox *combo, const QRect &cellRect);
// The non-editable list of the first seven display types ("Unsigned" .. "Enum", item data
// 0 .. 6), set to the cell's text.
QComboBox *MakeShowTypeCombo(QWidget *parent, const QString &current);
// The editable list of EnumItemTexts of the type (no items for an empty or unknown type).
QComboBox *MakeEnumCombo(QWidget *parent, const QString &typeName);
// A line edit with the formula placeholder "例: x*5+10".
QLineEdit *MakeFormulaEdit(QWidget *parent);
// A line edit that takes only an interval in ms, 0 .. 2147483647.
QLineEdit *MakeIntervalEdit(QWidget *parent);
// The colour dialog of a colour cell through the prompter (initial colour white, title
// "请选择颜色"); an invalid colour when cancelled.
QColor AskCellColor(QWidget *view);

// The first seven display type names, those a user may choose for a watched variable.
QStringList ChoosableShowTypes();
