#pragma once

#include "ivarviewowner.h"
#include "mywidget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QMenu>
#include <QModelIndex>

// The context menu of the watch views (TableVarView, TreeVarView): on a cell (a valid index)
// the write, colour, interval and display-type dialogs and the copy of the cell's text; then
// the history and filter checks of the owning value window, the hidden-columns dialog, the
// point chooser, the statistics reset and deletion (of the selection on a cell, of every row
// elsewhere). The texts are translated in the view's own context.
template <class View>
void FillWatchMenu(View *view, QMenu *menu, const QModelIndex &cell)
{
    const char *context = View::staticMetaObject.className();
    const auto text = [context](const char *source) {
        return QCoreApplication::translate(context, source);
    };
    if (cell.isValid()) {
        menu->addAction(text("写值"), view, &View::slotModiValue);
        menu->addAction(text("修改颜色"), view, &View::slotModiColor);
        menu->addAction(text("修改读取周期"), view, &View::slotModiInterval);
        menu->addAction(text("修改显示方式"), view, &View::slotModiShowType);
        menu->addSeparator();
        const QString cellText = cell.data().toString();
        menu->addAction(text("复制单元格内容"), view, [cellText] {
            if (!cellText.isEmpty())
                QApplication::clipboard()->setText(cellText);
        });
        menu->addSeparator();
    }
    // Without an owning value window the checks change nothing.
    QAction *record = menu->addAction(text("显示记录"));
    record->setCheckable(true);
    record->setChecked(view->ShowRecordChecked());
    QObject::connect(record, &QAction::triggered, view, [view](bool checked) {
        if (auto *owner = dynamic_cast<IVarViewOwner *>(view->OwnerForm())) {
            view->SetShowRecordChecked(checked);
            owner->ShowRecord(checked);
        }
    });
    QAction *filter = menu->addAction(text("显示过滤条件"));
    filter->setCheckable(true);
    filter->setChecked(view->ShowFilterChecked());
    QObject::connect(filter, &QAction::triggered, view, [view](bool checked) {
        if (auto *owner = dynamic_cast<IVarViewOwner *>(view->OwnerForm())) {
            view->SetShowFilterChecked(checked);
            owner->ShowFilter(checked);
        }
    });
    menu->addAction(text("设置隐藏列"), view, &View::ChooseHiddenColumns);
    menu->addSeparator();
    menu->addAction(text("添加测点"), view, &View::slotAdd);
    menu->addAction(text("清空统计"), view, &View::ClearStatistics);
    if (cell.isValid())
        menu->addAction(text("删除"), view, &View::slotDel);
    else
        menu->addAction(text("删除全部"), view, &View::slotDelAll);
}
