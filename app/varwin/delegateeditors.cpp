/*
 * Makes the cell editors shared by the variable views and checks what is typed into them. Combos
 * are filled from the enum table or the display types, and interval texts pass through one parser
 * whether they come from a cell or another caller. Work that would disturb a view in the middle of
 * opening or closing an editor is put off to the event loop with zero timers.
 */
#include "delegateeditors.h"

#include "enumtable.h"
#include "prompter.h"
#include "refreshinterval.h"
#include "showtype.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>

QStringList EnumItemTexts(const QString &typeName)
{
    QStringList texts;
    // A type name missing from the table gives an empty list, not an error.
    const auto found = g_enumHandle.constFind(typeName);
    if (found == g_enumHandle.constEnd())
        return texts;
    for (auto it = found->constBegin(); it != found->constEnd(); ++it)
        texts << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
    return texts;
}

QStringList ChoosableShowTypes()
{
    QStringList names;
    for (int index = SHOW_UNSIGNED; index <= SHOW_ENUM; ++index)
        names << ShowTypeName(index);
    return names;
}

void PlaceComboOnCell(QComboBox *combo, const QRect &cellRect)
{
    combo->setGeometry(cellRect);
    // The list opens from the event loop, once the view has finished placing and showing the
    // editor. With the combo as the timer's context, the call is dropped if the editor is deleted
    // first.
    QTimer::singleShot(0, combo, [combo] {
        if (combo->isVisible())
            combo->showPopup();
    });
}

QComboBox *MakeShowTypeCombo(QWidget *parent, const QString &current)
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(false);
    const QStringList names = ChoosableShowTypes();
    // The item data is the position in the list, counted from 0.
    for (int i = 0; i < names.size(); ++i)
        combo->addItem(names.at(i), i);
    combo->setCurrentText(current);
    return combo;
}

// An editable combo also emits activated when Enter is pressed on a text that matches an entry.
// The flag set in hidePopup separates that from a pick in the list, and entryPicked is emitted for
// the latter only. NoInsert keeps typed texts from becoming entries.
MyEnumCombo::MyEnumCombo(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this] {
        if (m_listClosing)
            emit entryPicked();
    });
}

void MyEnumCombo::hidePopup()
{
    // Set before the base call and cleared by a zero timer, so the flag still holds when activated
    // arrives and is gone by the next key press.
    m_listClosing = true;
    QComboBox::hidePopup();
    // The list activates a picked entry right after it closed, in the same event.
    QTimer::singleShot(0, this, [this] { m_listClosing = false; });
}

MyEnumCombo *MakeEnumCombo(QWidget *parent, const QString &typeName)
{
    auto *combo = new MyEnumCombo(parent);
    combo->addItems(EnumItemTexts(typeName));
    return combo;
}

// Accepts a whole entry such as "1:On" or a bare decimal integer such as "5" or "-3", which need
// not be among the entries. "On" alone, "1.5" and "0x10" are refused.
bool IsEnumEditorText(const QStringList &entries, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (entries.contains(trimmed))
        return true;
    bool number = false;
    trimmed.toLongLong(&number, 10);
    return number;
}

QLineEdit *MakeFormulaEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(QCoreApplication::translate("VarViewEditors", "例: x*5+10"));
    return edit;
}

QLineEdit *MakeIntervalEdit(QWidget *parent)
{
    return new QLineEdit(parent);
}

bool AcceptIntervalText(QWidget *parent, const QString &text, QString *interval)
{
    int ms = 0;
    if (ParseRefreshInterval(text, &ms)) {
        // The output is optional and is written on success only, as the parsed number in plain
        // decimal.
        if (interval)
            *interval = QString::number(ms);
        return true;
    }
    Prompter().Warning(parent, QCoreApplication::translate("VarViewEditors", "刷新周期"),
                       QCoreApplication::translate("VarViewEditors",
                                                   "刷新周期必须是%1到%2之间的整数(ms): %3")
                           .arg(MIN_REFRESH_MS)
                           .arg(MAX_REFRESH_MS)
                           .arg(text));
    return false;
}

void CommitIntervalEdit(QWidget *view, QWidget *editor, QAbstractItemModel *model,
                        const QModelIndex &index)
{
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!edit)
        return;
    // The text is copied because the editor may be gone by the time the warning opens.
    const QString text = edit->text();
    int ms = 0;
    if (ParseRefreshInterval(text, &ms)) {
        model->setData(index, QString::number(ms), Qt::EditRole);
        return;
    }
    // A refused text leaves the model unchanged. The deferred call parses it again, fails the same
    // way and shows the warning, so the modal box does not open inside the delegate's commit; it
    // is dropped if the view is destroyed first.
    QTimer::singleShot(0, view, [view, text] { AcceptIntervalText(view, text, nullptr); });
}

QColor AskCellColor(QWidget *view)
{
    return Prompter().GetColor(Qt::white, view,
                               QCoreApplication::translate("VarViewEditors", "请选择颜色"));
}
