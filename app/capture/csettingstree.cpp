/*
 * Moves trigger conditions between records and tree rows and runs the choices a double click on a
 * cell opens. The row's texts are the only store: ShowCondition writes them, while CheckCondition
 * and ReadCondition parse them again. ReadCondition reports no errors, so a caller that must
 * refuse bad input has to call CheckCondition first.
 */
#include "csettingstree.h"

#include "prompter.h"
#include "selectpoint.h"
#include "varhandle.h"
#include "vartexts.h"

#include <treefunc.h>

#include <QAbstractItemDelegate>
#include <QBrush>
#include <QColor>
#include <QLocale>
#include <QTreeWidget>

#include <cmath>

void CSettingsTree::Init(QTreeWidget *tree, QAbstractItemDelegate *delegate)
{
    InitTreeStyle(tree, true);
    tree->setEditTriggers(QAbstractItemView::DoubleClicked);
    // A view does not own its item delegate, so the tree is made its parent and deletes it.
    delegate->setParent(tree);
    tree->setItemDelegate(delegate);
}

QTreeWidgetItem *CSettingsTree::AddRow(QTreeWidget *tree, const QStringList &texts)
{
    auto *row = new QTreeWidgetItem(texts);
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    tree->addTopLevelItem(row);
    return row;
}

void CSettingsTree::DeleteSelectedRows(QTreeWidget *tree)
{
    // Only top-level rows are taken; a selected child (there are none) would end the loop.
    for (QList<QTreeWidgetItem *> selected = tree->selectedItems(); !selected.isEmpty();
         selected = tree->selectedItems()) {
        // The selection is read again after each removal, so no pointer to a row already taken is
        // used.
        QTreeWidgetItem *row = selected.first();
        if (tree->indexOfTopLevelItem(row) < 0)
            break;
        TakeTreeWidgetItem(tree, row);
    }
}

QString CSettingsTree::ThresholdText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool CSettingsTree::ParseThreshold(const QString &text, double &value)
{
    bool ok = false;
    const double parsed = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

void CSettingsTree::ShowCondition(QTreeWidgetItem *row, const TriggerCondition &cond)
{
    row->setText(COND_NAME, cond.name);
    // The address is looked up by name here; the one stored in the condition is not shown.
    row->setText(COND_ADDR, HexAddrText(VarHandle::instance()->GetVarAddr(cond.name)));
    row->setText(COND_OPER, LimitStateText(cond.oper));
    row->setText(COND_THRES, ThresholdText(cond.thres));
}

TriggerCondition CSettingsTree::ReadCondition(const QTreeWidgetItem *row, bool withAddr)
{
    TriggerCondition cond;
    cond.name = row->text(COND_NAME);
    cond.oper = LimitStateFromName(row->text(COND_OPER));
    double thres = 0.0;
    if (ParseThreshold(row->text(COND_THRES), thres))
        cond.thres = thres;
    // Base 16 accepts the text with or without a "0x" prefix; text that does not parse gives 0.
    if (withAddr)
        cond.addr = row->text(COND_ADDR).toUInt(nullptr, 16);
    return cond;
}

QString CSettingsTree::CheckCondition(const QTreeWidgetItem *row, int number)
{
    // A row without a trigger variable name passes unchecked, so unused rows do not block the
    // dialog.
    if (!IsTriggerVarName(row->text(COND_NAME)))
        return QString();
    if (LimitStateFromName(row->text(COND_OPER)) == CROSS_NONE)
        return tr("条件%1(%2)未选择触发条件").arg(number).arg(row->text(COND_NAME));
    double thres = 0.0;
    // Both texts go into one arg call, so a "%3" inside the name is not replaced by the threshold.
    if (!ParseThreshold(row->text(COND_THRES), thres))
        return tr("条件%1(%2)的阈值不是有效数字: %3").arg(number).arg(row->text(COND_NAME), row->text(COND_THRES));
    return QString();
}

void CSettingsTree::EditCondition(QWidget *dialog, QTreeWidgetItem *row, int column)
{
    if (!row)
        return;
    if (column == COND_NAME)
        ChoosePoint(dialog, row, COND_NAME, COND_ADDR, -1);
    else if (column == COND_OPER || column == COND_THRES)
        row->treeWidget()->editItem(row, column);
}

bool CSettingsTree::ChoosePoint(QWidget *dialog, QTreeWidgetItem *row, int nameColumn, int addrColumn,
                                int widthColumn)
{
    QString name;
    QString addr;
    QString width;
    // Nothing is written before the choice is confirmed. A negative address or width column means
    // that the tree has no such column.
    if (!SelectPoint(dialog, row->text(nameColumn), name, addr, width, POINT_LEAVES_ONLY))
        return false;
    row->setText(nameColumn, name);
    if (addrColumn >= 0)
        row->setText(addrColumn, addr);
    if (widthColumn >= 0)
        row->setText(widthColumn, width);
    return true;
}

void CSettingsTree::SetColorCell(QTreeWidgetItem *row, int column, const QString &colorName)
{
    row->setText(column, colorName);
    row->setBackground(column, QBrush(QColor(colorName)));
}

void CSettingsTree::ChooseColor(QWidget *dialog, QTreeWidgetItem *row, int column)
{
    const QColor color = Prompter().GetColor(QColor(row->text(column)), dialog, QString());
    // An invalid colour means that nothing was chosen, and the cell keeps its old one.
    if (color.isValid())
        SetColorCell(row, column, color.name());
}
