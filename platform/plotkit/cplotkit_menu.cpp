// CPlotKit: the menu entries that the program's plots share.
#include "cplotkit.h"

#include <QMenu>

// The menu is the connection's context, so the handler goes when the menu is destroyed. triggered
// does not fire for setChecked, so the initial tick does not call the handler.
QAction *CPlotKit::AddCheckableEntry(QMenu &menu, const QString &text, bool checked,
                                     const std::function<void(bool)> &handler)
{
    QAction *action = menu.addAction(text);
    action->setCheckable(true);
    action->setChecked(checked);
    QObject::connect(action, &QAction::triggered, &menu, handler);
    return action;
}

QAction *CPlotKit::AddLegendEntry(QMenu &menu)
{
    return AddCheckableEntry(menu, tr("显示图例"), m_legendVisible,
                             [this](bool checked) { SetLegendVisible(checked); });
}

void CPlotKit::AddSubModeEntries(QMenu &menu)
{
    AddCheckableEntry(menu, tr("多子图显示"), m_graphParam.subMode, [this](bool checked) {
        m_graphParam.subMode = checked;
        SwitchSubMode();
    });
    QMenu *cols = menu.addMenu(tr("子图列数"));
    for (int n = 1; n <= kMaxSubCols; ++n) {
        // The checked state is ignored because choosing the ticked number again would untick it,
        // yet n is still meant. With subplots off, the number is just stored for the next switch.
        AddCheckableEntry(*cols, QString::number(n), m_graphParam.subCols == n, [this, n](bool) {
            m_graphParam.subCols = n;
            if (m_graphParam.subMode)
                SwitchSubMode();
        });
    }
}

QAction *CPlotKit::AddTableEntry(QMenu &menu)
{
    // The handler gets the state after the click, so it follows the new tick instead of
    // m_tableShown.
    return AddCheckableEntry(menu, tr("查看数据"), m_tableShown, [this](bool checked) {
        if (checked)
            ShowTableData();
        else
            HideTableData();
    });
}
