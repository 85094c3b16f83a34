#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QColor;
class QLineEdit;
class QModelIndex;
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
// The editable enumeration list of a value cell. entryPicked tells that the user picked an
// entry from the open list (a click or Return in it). QComboBox reports an activation also
// when the field loses the focus (as the list opens, or the editor closes) with a text that
// names an entry; that is no pick, and entryPicked stays silent. Typing adds no entry.
class MyEnumCombo : public QComboBox
{
    Q_OBJECT

public:
    explicit MyEnumCombo(QWidget *parent = nullptr);

    void hidePopup() override;

signals:
    void entryPicked();

private:
    // Set while the list closes: a pick closes the list before it activates the entry.
    bool m_listClosing = false;
};

// The MyEnumCombo of EnumItemTexts of the type (no items for an empty or unknown type).
MyEnumCombo *MakeEnumCombo(QWidget *parent, const QString &typeName);
// True when a text committed in an enumeration list may be written: one of the entries
// (EnumItemTexts of the variable's type), or a whole decimal number.
bool IsEnumEditorText(const QStringList &entries, const QString &text);
// A line edit with the formula placeholder "例: x*5+10".
QLineEdit *MakeFormulaEdit(QWidget *parent);
// The line edit of an interval cell. It takes any text; the cell takes only a refresh
// interval (see CommitIntervalEdit).
QLineEdit *MakeIntervalEdit(QWidget *parent);
// The text as a refresh interval in its plain decimal form; otherwise the refusal, naming the
// range, goes through the prompter (parent as given, title "刷新周期") and the result is false.
bool AcceptIntervalText(QWidget *parent, const QString &text, QString *interval);
// Sets an interval cell from its edit when the edit holds a refresh interval; otherwise the
// cell keeps its interval and the refusal is shown once the editor has gone (a dialog that
// opened while the view closes the editor would take the focus from under it).
void CommitIntervalEdit(QWidget *view, QWidget *editor, QAbstractItemModel *model,
                        const QModelIndex &index);
// The colour dialog of a colour cell through the prompter (initial colour white, title
// "请选择颜色"); an invalid colour when cancelled.
QColor AskCellColor(QWidget *view);

// The first seven display type names, those a user may choose for a watched variable.
QStringList ChoosableShowTypes();
