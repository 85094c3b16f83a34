#include "delegateeditors.h"

#include "enumtable.h"
#include "prompter.h"
#include "showtype.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QIntValidator>
#include <QLineEdit>
#include <QTimer>

#include <limits>

QStringList EnumItemTexts(const QString &typeName)
{
    QStringList texts;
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
    for (int i = 0; i < names.size(); ++i)
        combo->addItem(names.at(i), i);
    combo->setCurrentText(current);
    return combo;
}

QComboBox *MakeEnumCombo(QWidget *parent, const QString &typeName)
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->addItems(EnumItemTexts(typeName));
    return combo;
}

QLineEdit *MakeFormulaEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(QCoreApplication::translate("VarViewEditors", "例: x*5+10"));
    return edit;
}

QLineEdit *MakeIntervalEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), edit));
    return edit;
}

QColor AskCellColor(QWidget *view)
{
    return Prompter().GetColor(Qt::white, view,
                               QCoreApplication::translate("VarViewEditors", "请选择颜色"));
}
