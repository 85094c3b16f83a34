// VarPlotKit: the curve menu and the plot menu.
#include "varplotkit.h"

#include "filtersetdlg.h"
#include "imainwindowhost.h"
#include "prompter.h"
#include "scrollsetdlg.h"
#include "varhandle.h"

#include <QMenu>

#include <functional>

// Chooses the menu by the selection: at least one selected name gives the curve menu, none gives
// the plot menu. pos stays in widget coordinates for the builders, which pass it on to
// AddCurveByChooser, and is mapped to the screen just for showing the menu.
void VarPlotKit::contextMenuRequest(const QPoint &pos)
{
    // The flag is used up here, so it suppresses one request and the next one opens a menu again.
    if (IsSkipNextMenu()) {
        SetSkipNextMenu(false);
        return;
    }
    // The menu lives on the stack and owns its submenus and actions, so nothing may keep a pointer
    // to them after this method returns.
    QMenu menu(this);
    const QStringList selected = GetSelectedNames();
    if (!selected.isEmpty())
        BuildCurveMenu(menu, selected, pos);
    else
        BuildPlotMenu(menu, pos);
    Prompter().ExecMenu(&menu, mapToGlobal(pos));
}

void VarPlotKit::MoveSelectionToSub(const QStringList &selected, int index)
{
    // A name that no longer has a graph is skipped and the remaining curves still move.
    for (const QString &name : selected)
        if (CPlotGraph *graph = FindGraph(name))
            MoveToSub(graph, index);
}

// selected must not be empty, because first() is read from it; contextMenuRequest checks that. The
// entries capture the names by value and look each graph up again when they fire, so no graph
// pointer has to outlive the building of the menu.
void VarPlotKit::BuildCurveMenu(QMenu &menu, const QStringList &selected, const QPoint &pos)
{
    // Every entry ends in one queued replot.
    auto act = [this](const std::function<void()> &body) {
        // The generic parameters swallow whatever the signal or callback passes, so one wrapper
        // fits both addAction and AddCheckableEntry. The replot is also queued when body returns
        // early, as after an invalid color.
        return [this, body](auto &&...) {
            body();
            QueueReplot();
        };
    };
    // This graph speaks for the whole selection when labels and check marks are chosen below; it
    // can be null.
    CPlotGraph *first = FindGraph(selected.first());

    QMenu *subMenu = menu.addMenu(tr("显示到子图"));
    // AddSub() runs once, as an argument, so all selected curves land in the same new sub-plot.
    subMenu->addAction(tr("新增子图"), this, act([this, selected] {
        MoveSelectionToSub(selected, AddSub());
    }));
    if (GetSubCount() > 1) {
        subMenu->addSeparator();
        const QString prefix = tr("子图");
        for (int i = 0; i < GetSubCount(); ++i) {
            const QString text = prefix + QString::number(i);
            subMenu->addAction(text, this, act([this, selected, text, prefix] {
                bool ok = false;
                // The index is read back from the entry's own text: for i = 2, removing the prefix
                // leaves "2" and toInt gives 2. The copy is needed because remove() edits in place
                // and the captured text is const.
                const int index = QString(text).remove(prefix).toInt(&ok);
                if (ok)
                    MoveSelectionToSub(selected, index);
            }));
        }
    }

    menu.addAction(tr("修改颜色"), this, act([this, selected] {
        const QColor color = Prompter().GetColor(QColor(Qt::white), this, tr("请选择颜色"));
        if (!color.isValid())
            return;
        for (const QString &name : selected)
            SetPlotColor(name, color);
    }));
    menu.addAction(tr("FFT频谱分析"), this, act([this, selected] { OpenFft(FindGraph(selected.first())); }));
    AddCheckableEntry(menu, tr("测距"), IsMeasureMode(), act([this] { ToggleMeasureMode(); }));

    // The first curve decides for all, and its state is captured while the menu is built. With the
    // first curve visible and the second hidden, the entry hides both; without a first graph it
    // offers to show them.
    const bool visible = first && first->visible();
    menu.addAction(visible ? tr("隐藏曲线") : tr("显示曲线"), this, act([this, selected, visible] {
        for (const QString &name : selected)
            if (CPlotGraph *graph = FindGraph(name))
                graph->setVisible(!visible);
        UpdateTableData();
    }));

    QMenu *axisMenu = menu.addMenu(tr("Y轴选择"));
    const bool right = first && GetYAxisSide(first) == 1;
    for (int side : {0, 1}) {
        // Exactly one side is checked: with right false, side 0 gives false == false and is
        // checked, while side 1 is not.
        AddCheckableEntry(*axisMenu, side == 0 ? tr("左Y轴") : tr("右Y轴"), right == (side == 1),
                     act([this, selected, side] {
                         for (const QString &name : selected)
                             if (CPlotGraph *graph = FindGraph(name))
                                 ToggleYAxis(graph, side);
                     }));
    }

    menu.addSeparator();
    menu.addAction(tr("添加曲线"), this, act([this, pos] { AddCurveByChooser(pos); }));
    menu.addAction(tr("删除曲线"), this, act([this, selected] {
        // The captured copy of the names is still valid after the removal, so the signal can
        // report them.
        RemoveCurves(selected);
        emit graphsRemoved(selected);
    }));
}

void VarPlotKit::ChooseTriggerScroll()
{
    ScrollsetDlg dialog(this);
    dialog.SetParam(GraphNames(), GetXScrollParam());
    if (Prompter().Exec(&dialog) == QDialog::Accepted)
        GetXScrollParam() = dialog.GetParam();
    // Set after the assignment above, which replaces the whole parameter object and scrollType
    // with it. This line also runs when the dialog is not accepted; the earlier parameters then
    // stay in use.
    GetXScrollParam().scrollType = 1;
    UpdateXScrollParam();
}

void VarPlotKit::ChooseReferenceFilter()
{
    FiltersetDlg dialog(this);
    dialog.SetParam(GraphNames(), GetXFilterParam());
    if (Prompter().Exec(&dialog) == QDialog::Accepted)
        GetXFilterParam() = dialog.GetParam();
    // As with scrolling, the type has to follow the assignment, or the dialog's copy would
    // overwrite it.
    GetXFilterParam().filterType = 0;
}

void VarPlotKit::BuildPlotMenu(QMenu &menu, const QPoint &pos)
{
    menu.addAction(tr("曲线全览"), this, &CPlotKit::RescaleAll);
    menu.addAction(tr("刷新"), this, [this] {
        ClearGraphData();
        CompactSubs();
        VarHandle *engine = VarHandle::instance();
        for (CPlotGraph *graph : Graphs())
            graph->setProperty("baseDesc", engine->GetVarDesc(graph->VarName()));
        UpdateGraphDisplayName();
    });
    menu.addAction(tr("图形设置"), this, &CPlotKit::GraphSet);
    AddCheckableEntry(menu, tr("测距"), IsMeasureMode(), [this](bool) { ToggleMeasureMode(); });

    QMenu *scrollMenu = menu.addMenu(tr("X轴滚动"));
    // Read once for the check marks: 0 is timer, 1 is triggered, 2 is off. The entries write to
    // the live parameters when chosen.
    const int scrollType = GetXScrollParam().scrollType;
    AddCheckableEntry(*scrollMenu, tr("定时器滚动"), scrollType == 0, [this](bool) {
        GetXScrollParam().scrollType = 0;
        UpdateXScrollParam();
    });
    AddCheckableEntry(*scrollMenu, tr("触发式滚动"), scrollType == 1, [this](bool) { ChooseTriggerScroll(); });
    AddCheckableEntry(*scrollMenu, tr("不滚动"), scrollType == 2, [this](bool) {
        GetXScrollParam().scrollType = 2;
        UpdateXScrollParam();
    });

    QMenu *filterMenu = menu.addMenu(tr("采样过滤"));
    // The numbering differs from scrolling: here 0 filters by reference value and 1 is off.
    const int filterType = GetXFilterParam().filterType;
    AddCheckableEntry(*filterMenu, tr("参考值过滤"), filterType == 0, [this](bool) { ChooseReferenceFilter(); });
    AddCheckableEntry(*filterMenu, tr("不过滤"), filterType == 1, [this](bool) { GetXFilterParam().filterType = 1; });

    AddLegendEntry(menu);
    AddSubModeEntries(menu);
    menu.addSeparator();
    AddTableEntry(menu);
    if (graphCount() > 0) {
        menu.addAction(tr("FFT频谱分析"), this, [this] {
            // The count is read again on the click. This menu opens when nothing is selected, so a
            // lone graph is taken directly and several graphs need a selection first.
            if (graphCount() == 1)
                OpenFft(GraphAt(0));
            else
                Prompter().Information(this, tr("提示"), tr("请先选择一条曲线再进行FFT频谱分析"));
        });
    }
    menu.addAction(tr("导入数据"), this, [this] { ImportData(); });
    QMenu *exportMenu = menu.addMenu(tr("导出"));
    exportMenu->addAction(tr("导出图形"), this, &CPlotKit::ExportGraph);
    exportMenu->addAction(tr("导出数据"), this, &CPlotKit::ExportData);

    menu.addSeparator();
    menu.addAction(tr("添加曲线"), this, [this, pos] { AddCurveByChooser(pos); });
    if (graphCount() > 0) {
        menu.addAction(tr("删除全部曲线"), this, [this] {
            QWidget *parent = g_mainWindow ? g_mainWindow->Widget() : this;
            if (Prompter().Question(parent, tr("提示"), tr("确认删除全部曲线?"),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
                != QMessageBox::Yes)
                return;
            // The names are collected before the graphs go, since the signal needs them
            // afterwards.
            const QStringList names = GraphNames();
            removeAllGraphs();
            emit graphsRemoved(names);
        });
    }
}
