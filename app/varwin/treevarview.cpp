#include "treevarview.h"

#include "ctypeclass.h"
#include "globalparams.h"
#include "ivarviewowner.h"
#include "linkadaptor.h"
#include "mywidget.h"
#include "prompter.h"
#include "qcustomevent.h"
#include "refreshinterval.h"
#include "rttvarrow.h"
#include "sampleitem.h"
#include "sharedicon.h"
#include "shownvalues.h"
#include "treeviewdelegate.h"
#include "uihelpers.h"
#include "valuecellfont.h"
#include "vardef.h"
#include "varhandle.h"
#include "vartexts.h"
#include "watchheaders.h"

#include <QDebug>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStandardItemModel>

namespace {

const char kMarkerText[] = "[recursive self pointer expansion stopped]";
const int kEditableColumns[] = {VIEW_COL_DESC,     VIEW_COL_VALUE,    VIEW_COL_FORMULA,
                                VIEW_COL_SHOWTYPE, VIEW_COL_INTERVAL, VIEW_COL_COLOR};

} // namespace

QString TreeVarView::DefaultShowType(const VarDef *var)
{
    if (IsRecursionMarker(var))
        return QString();
    if (var->isRegister)
        return QStringLiteral("Hex");
    return CTypeShowType(var->originType, int(var->length));
}

TreeVarView::TreeVarView(QWidget *parent) : MyTreeView(parent)
{
    m_model = new QStandardItemModel(this);
    // The model has its headers before the view takes it: each header given to a model the
    // view shows would have the header view lay itself out again.
    SetHeaders();
    setModel(m_model);
    m_shown = new CShownValues(m_model, VIEW_COL_NAME);
    setColumnWidth(VIEW_COL_DESC, 150);
    setColumnWidth(VIEW_COL_SHOWTYPE, 120);
    setColumnWidth(VIEW_COL_VALUE, 150);
    // A double click expands or edits by column (mouseDoubleClickEvent).
    setEditTriggers(QAbstractItemView::AnyKeyPressed);
    setItemDelegate(new TreeViewDelegate(this));
    header()->setSectionResizeMode(QHeaderView::Interactive);
    // Every row is one line of text: a changed cell then costs no new size hint of its row.
    setUniformRowHeights(true);
}

bool TreeVarView::IsRecursionMarker(const VarDef *var)
{
    return var && var->name.contains(QLatin1String(kMarkerText));
}

QString TreeVarView::RecursionText()
{
    return QStringLiteral("Recursive self pointer: auto expansion stopped");
}

void TreeVarView::SetHeaders()
{
    m_model->setHorizontalHeaderLabels(WatchHeaderTexts());
    const QIcon editable = SharedIcon(QStringLiteral(":/images/editable2.png"));
    for (int column : kEditableColumns)
        m_model->setHeaderData(column, Qt::Horizontal, editable, Qt::DecorationRole);
}

QStandardItem *TreeVarView::AddRow(QStandardItem *parent, const QString &parentName,
                                   const QString &name, const QString &desc, quint32 address,
                                   const QString &showType, const QString &interval,
                                   const QString &unit, const QString &formula,
                                   const QString &color, const QString &tooltip)
{
    if (name.isEmpty() || (!parent && ContainsName(name)))
        return nullptr;
    QString shown = desc.isEmpty() ? name : desc;
    const QString prefix = parentName + QLatin1Char('.');
    if (!parentName.isEmpty() && shown.startsWith(prefix))
        shown.remove(0, prefix.size());
    const QString texts[VIEW_COL_COUNT] = {shown, QString(), QString(), QString(), QString(), unit, formula,
                                           name, HexAddrText(address), showType, interval, color};
    return AppendRowCells(parent, texts, tooltip);
}

QStandardItem *TreeVarView::AppendRowCells(QStandardItem *parent, const QString (&texts)[VIEW_COL_COUNT],
                                           const QString &tooltip)
{
    QList<QStandardItem *> row;
    row.reserve(VIEW_COL_COUNT);
    for (const QString &text : texts) {
        const int column = row.size();
        row << (IsSampleColumn(column) ? new CSampleItem(text) : new QStandardItem(text));
    }
    row.at(VIEW_COL_VALUE)->setFont(ValueCellFont());
    QStandardItem *first = row.first();
    first->setData(parent ? ItemDepth(parent) + 1 : 0, ROW_LEVEL_ROLE);
    if (!tooltip.isEmpty())
        first->setToolTip(tooltip);
    (parent ? parent : m_model->invisibleRootItem())->appendRow(row);
    const QString &color = texts[VIEW_COL_COLOR];
    if (!color.isEmpty())
        SetRowColor(first->index(), QColor(color));
    return first;
}

void TreeVarView::MarkRecursionRow(QStandardItem *row)
{
    const QModelIndex index = row->index();
    SetCellText(index, VIEW_COL_VALUE, RecursionText());
    for (int column : {VIEW_COL_ADDR, VIEW_COL_MIN, VIEW_COL_MAX, VIEW_COL_AVG})
        SetCellText(index, column, QString());
}

bool TreeVarView::AddVarTree(QStandardItem *parent, const QString &parentName, VarDef *var)
{
    if (!var)
        return false;
    struct Pending
    {
        QStandardItem *parent;
        QString parentName;
        VarDef *var;
    };
    // The records' member lists come from the variable sources; a list that leads back to a
    // record on the way would never end, so each record is shown once per call.
    QSet<const VarDef *> seen{var};
    QList<Pending> stack{{parent, parentName, var}};
    QStandardItem *top = nullptr;
    const QString interval = QString::number(g_globalParams.sampleInterval);
    while (!stack.isEmpty()) {
        const Pending next = stack.takeLast();
        VarDef *v = next.var;
        const bool marker = IsRecursionMarker(v);
        QStandardItem *row = AddRow(next.parent, next.parentName, v->name, v->desc, v->addr,
                                    DefaultShowType(v), marker ? QString() : interval, v->unit,
                                    v->Formula(), QString(), v->funcDesc);
        if (!row) {
            if (v == var)
                return false;
            continue;
        }
        if (v == var)
            top = row;
        if (marker)
            MarkRecursionRow(row);
        qDebug().noquote() << QStringLiteral("添加变量成功：") + v->name;
        if (v->children.isEmpty())
            continue;
        qDebug().noquote() << QStringLiteral("该变量下包含子变量");
        for (int i = v->children.size() - 1; i >= 0; --i) {
            VarDef *child = v->children.at(i);
            if (!child || seen.contains(child))
                continue;
            seen.insert(child);
            stack.append({row, v->name, child});
        }
    }
    if (!parent && top && top->hasChildren())
        expand(top->index());
    return true;
}

void TreeVarView::AddVar(const RttVarRow &row)
{
    const int before = m_model->rowCount();
    if (VarDef *var = VarHandle::instance()->FindVar(row.name))
        AddVarTree(nullptr, QString(), var);
    else
        AddRow(nullptr, QString(), row.name, row.desc, 0, QString(), QString(), QString(),
               QString(), QString(), QString());
    // A new row is the last top-level one; a name already shown has its row found.
    if (m_model->rowCount() > before)
        ApplySavedRowTo(m_model->item(m_model->rowCount() - 1, 0), row);
    else
        ApplySavedRow(row);
}

int TreeVarView::AddVars(const QStringList &names, bool report)
{
    VarHandle *engine = VarHandle::instance();
    QStringList failed;
    int added = 0;
    for (const QString &name : names) {
        // The empty part of a drag text such as "a$$b" names nothing.
        if (name.isEmpty())
            continue;
        if (AddVarTree(nullptr, QString(), engine->FindVar(name)))
            ++added;
        else
            failed << name;
    }
    if (!report)
        return added;
    if (added > 0)
        NotifyViewChange();
    if (!failed.isEmpty())
        Prompter().Information(this, tr("提示"),
                               tr("以下变量添加失败，变量名称异常或已添加:\n")
                                   + failed.join(QLatin1Char('\n')));
    return added;
}

QList<QStandardItem *> TreeVarView::AllRows() const
{
    QList<QStandardItem *> rows;
    QStandardItem *root = m_model->invisibleRootItem();
    QList<QStandardItem *> stack;
    for (int row = root->rowCount() - 1; row >= 0; --row)
        stack.append(root->child(row, 0));
    while (!stack.isEmpty()) {
        QStandardItem *item = stack.takeLast();
        if (!item)
            continue;
        rows.append(item);
        for (int row = item->rowCount() - 1; row >= 0; --row)
            stack.append(item->child(row, 0));
    }
    return rows;
}

QStandardItem *TreeVarView::FindRowItem(const QString &name) const
{
    for (QStandardItem *item : AllRows()) {
        if (GetCellText(item, VIEW_COL_NAME) == name)
            return item;
    }
    return nullptr;
}

int TreeVarView::TopLevelCount() const
{
    return m_model->rowCount();
}

void TreeVarView::ApplySavedRow(const RttVarRow &row)
{
    for (QStandardItem *item : AllRows()) {
        if (GetCellText(item, VIEW_COL_NAME) == row.name && (item->parent() != nullptr) == (row.subvar != 0))
            ApplySavedRowTo(item, row);
    }
}

void TreeVarView::ApplySavedRows(const QList<RttVarRow> &rows)
{
    // One pass over the rows: a project's saved rows, each found by its name (the last saved
    // row of a name wins, as one row after the other would).
    QHash<QString, const RttVarRow *> tops;
    QHash<QString, const RttVarRow *> members;
    for (const RttVarRow &row : rows)
        (row.subvar ? members : tops).insert(row.name, &row);
    for (QStandardItem *item : AllRows()) {
        const QHash<QString, const RttVarRow *> &saved = item->parent() ? members : tops;
        const auto found = saved.constFind(GetCellText(item, VIEW_COL_NAME));
        if (found != saved.constEnd())
            ApplySavedRowTo(item, **found);
    }
}

void TreeVarView::ApplySavedRowTo(QStandardItem *item, const RttVarRow &row)
{
    QString showType = row.showType;
    if (showType.isEmpty()) {
        if (const VarDef *var = VarHandle::instance()->FindVar(row.name))
            showType = DefaultShowType(var);
    }
    const QModelIndex index = item->index();
    if (!row.desc.isEmpty())
        SetCellText(index, VIEW_COL_DESC, row.desc);
    SetCellText(index, VIEW_COL_SHOWTYPE, showType);
    // A row saved without an interval, or with one that is no refresh interval, keeps the
    // one it was added with: the variable would not be read.
    int interval = 0;
    if (ParseRefreshInterval(row.interval, &interval))
        SetCellText(index, VIEW_COL_INTERVAL, QString::number(interval));
    else if (!row.interval.isEmpty())
        qWarning().noquote() << QStringLiteral("TreeVarView: saved refresh interval of %1 ignored: %2")
                                    .arg(row.name, row.interval);
    SetCellText(index, VIEW_COL_UNIT, row.unit);
    SetCellText(index, VIEW_COL_FORMULA, row.formula);
    if (!row.color.isEmpty()) {
        SetCellText(index, VIEW_COL_COLOR, row.color);
        SetRowColor(index, QColor(row.color));
    }
}

void TreeVarView::ClearValues()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (QStandardItem *cell = m_model->item(row, VIEW_COL_VALUE))
            cell->setText(QString());
    }
}

void TreeVarView::SyncVarSettings()
{
    SyncPlannedSettings(RowSettings());
}

void TreeVarView::CollectReadVars(const QList<VarDef *> &all, QList<VarDef *> &out)
{
    CollectPlannedReadVars(RowSettings(), all, out);
}

WatchRowPlans TreeVarView::RowSettings() const
{
    WatchRowPlans rows;
    QStandardItem *root = m_model->invisibleRootItem();
    QList<QPair<QStandardItem *, int>> stack;
    for (int row = root->rowCount() - 1; row >= 0; --row)
        stack.append({root->child(row, 0), 0});
    while (!stack.isEmpty()) {
        const QPair<QStandardItem *, int> next = stack.takeLast();
        QStandardItem *item = next.first;
        if (!item)
            continue;
        WatchRowPlan plan;
        plan.level = next.second;
        for (int column : {VIEW_COL_NAME, VIEW_COL_SHOWTYPE, VIEW_COL_INTERVAL, VIEW_COL_UNIT, VIEW_COL_FORMULA})
            plan.texts[column] = GetCellText(item, column);
        rows.append(plan);
        for (int row = item->rowCount() - 1; row >= 0; --row)
            stack.append({item->child(row, 0), next.second + 1});
    }
    return rows;
}

VarDef *TreeVarView::RowVar(int entry)
{
    CShownValues::Row &row = m_shown->Rows()[entry];
    VarHandle *engine = VarHandle::instance();
    const quint64 generation = engine->Generation();
    if (!row.var || row.varGeneration != generation) {
        row.var = engine->FindVar(row.name);
        row.varGeneration = generation;
        row.marker = IsRecursionMarker(row.var);
    }
    return row.var;
}

QSet<const QStandardItem *> TreeVarView::VisibleRows() const
{
    QSet<const QStandardItem *> rows;
    if (!isVisible())
        return rows;
    const int bottom = viewport()->height();
    QModelIndex index = indexAt(QPoint(0, 0));
    int y = index.isValid() ? visualRect(index).top() : bottom;
    for (; index.isValid() && y < bottom; index = indexBelow(index)) {
        rows.insert(m_model->itemFromIndex(index.sibling(index.row(), 0)));
        y += qMax(1, rowHeight(index));
    }
    return rows;
}

void TreeVarView::UpdateValues(const SampleBatch &batch)
{
    if (batch.isEmpty())
        return;
    // The records of a batch from before the last reload are gone; its values belong to
    // variables that may no longer be what the rows show.
    if (!VarHandle::instance()->IsCurrentBatch(batch)) {
        qDebug().noquote() << "TreeVarView: batch of an earlier variable set dropped";
        return;
    }
    const int rows = m_shown->Rows().size();
    m_visible = VisibleRows();
    m_dirty = QRegion();
    m_shown->BeginOwnChange();
    {
        // The cells change without a signal each; the viewport repaints the changed cells on
        // screen (paintEvent paints them area by area).
        const QSignalBlocker quiet(m_model);
        UpdateLevel(batch, 0, rows);
    }
    m_shown->EndOwnChange();
    m_visible.clear();
    if (!m_dirty.isEmpty())
        viewport()->update(m_dirty);
}

void TreeVarView::paintEvent(QPaintEvent *event)
{
    // Rows that came into view take the numbers kept for them while they were off screen (the
    // rows on screen are looked at, not the thousand that keep numbers off screen).
    if (m_shown->HasDeferred()) {
        const QSet<const QStandardItem *> visible = VisibleRows();
        const QVector<CShownValues::Row> &rows = m_shown->Rows();
        QRegion taken;
        for (const QStandardItem *item : visible) {
            const int entry = m_shown->EntryOf(item);
            if (entry < 0 || !m_shown->IsDeferred(entry))
                continue;
            m_shown->Flush(entry);
            for (QStandardItem *cell : rows.at(entry).samples) {
                if (cell)
                    taken += visualRect(cell->index());
            }
        }
        // Cells outside the area painted now are painted next.
        taken -= event->region();
        if (!taken.isEmpty())
            viewport()->update(taken);
    }
    // For a region of several areas QTreeView paints every column of each row it touches; area
    // by area it paints the columns of that area only (a tick's changed cells), all with one
    // painter. A drag's drop indicator and an expanding animation take QTreeView's own paint.
    const QRegion region = event->region();
    if (region.rectCount() <= 1 || state() == DraggingState || isAnimated()) {
        MyTreeView::paintEvent(event);
        return;
    }
    executeDelayedItemsLayout();
    QPainter painter(viewport());
    for (const QRect &rect : region)
        drawTree(&painter, QRegion(rect));
}

void TreeVarView::UpdateLevel(const SampleBatch &batch, int first, int end)
{
    QVector<CShownValues::Row> &rows = m_shown->Rows();
    for (int i = first; i < end; i = rows.at(i).end) {
        if (!m_editingName.isEmpty() && rows.at(i).name == m_editingName)
            continue;
        VarDef *var = RowVar(i);
        const VarSamples *entry = batch.value(rows.at(i).name);
        if (!entry) {
            // A peripheral is read register by register.
            if (var && var->isPeriph)
                UpdateLevel(batch, i + 1, rows.at(i).end);
            continue;
        }
        if (var)
            ShowAddress(i, var);
        // Members take their values from their parent's samples, whatever the parent's own
        // display type.
        const bool members = rows.at(i).end > i + 1;
        if (!entry->values.isEmpty() || (var && (var->IsNumber() || members)))
            UpdateRow(i);
        if (!entry->texts.isEmpty())
            SetShownCell(i, VIEW_COL_VALUE, entry->texts.last());
    }
}

void TreeVarView::ShowStale(bool linkUp, int firstRow)
{
    const QVector<CShownValues::Row> &shown = m_shown->Rows();
    const int rows = shown.size();
    int first = 0;
    for (int top = 0; top < firstRow && first < rows; ++top)
        first = shown.at(first).end;
    m_visible = VisibleRows();
    m_dirty = QRegion();
    ShowStaleLevel(first, rows, linkUp);
    m_visible.clear();
    if (!m_dirty.isEmpty())
        viewport()->update(m_dirty);
}

void TreeVarView::ShowStaleLevel(int first, int end, bool linkUp)
{
    QVector<CShownValues::Row> &rows = m_shown->Rows();
    for (int i = first; i < end; i = rows.at(i).end) {
        VarDef *var = RowVar(i);
        if (var && var->isPeriph) {
            ShowStaleLevel(i + 1, rows.at(i).end, linkUp);
            continue;
        }
        const bool stale = !linkUp || !var || var->IsStale(CLinkAdaptor::FAIL_BUDGET_MS);
        for (int member = i; member < rows.at(i).end; ++member) {
            CShownValues::Row &row = rows[member];
            for (QStandardItem *cell : row.samples) {
                CSampleItem *sample = AsSampleItem(cell);
                if (!sample || !sample->SetStale(stale))
                    continue;
                row.stale = row.stale || stale;
                if (m_visible.contains(row.item))
                    m_dirty += visualRect(sample->index());
            }
        }
    }
}

void TreeVarView::UpdateRow(int entry)
{
    QVector<CShownValues::Row> &rows = m_shown->Rows();
    const int end = rows.at(entry).end;
    for (int i = entry; i < end;) {
        VarDef *var = RowVar(i);
        // The marker row keeps its text; the row being edited keeps its editor's.
        if (!var || rows.at(i).marker
            || (!m_editingName.isEmpty() && rows.at(i).name == m_editingName)) {
            i = rows.at(i).end;
            continue;
        }
        ShowAddress(i, var);
        const bool members = rows.at(i).end > i + 1;
        if (!members || var->isRegister)
            ShowRowValue(i, var);
        ++i;
    }
}

void TreeVarView::ShowAddress(int entry, VarDef *var)
{
    CShownValues::Row &row = m_shown->Rows()[entry];
    const quint32 addr = var->resolved ? var->effectiveAddr : var->addr;
    if (!row.addrShown || row.addr != addr) {
        SetShownCell(entry, VIEW_COL_ADDR, var->EffectiveAddrText());
        row.addr = addr;
        row.addrShown = true;
    }
}

void TreeVarView::ShowRowValue(int entry, VarDef *var)
{
    // A text member gets no number of its own from its parent's samples.
    if (!var->IsNumber())
        return;
    CShownValues::Row &row = m_shown->Rows()[entry];
    if (row.numberShowType != var->showTypeIndex || row.numberLength != var->length
        || row.numberOriginType != var->originType) {
        // Numbers kept for the cells are shown in the settings they came with.
        m_shown->Flush(entry);
        row.numbered = 0;
        row.numberShowType = var->showTypeIndex;
        row.numberLength = var->length;
        row.numberOriginType = var->originType;
    }
    const bool onScreen = m_visible.contains(row.item);
    const bool stale = row.stale;
    const auto show = [&](int column, const VarValue &value) {
        const int slot = column - VIEW_COL_VALUE;
        const quint8 bit = quint8(1u << slot);
        // A fresh sample clears the grey, also where it repeats the number shown.
        if (!stale && (row.numbered & bit) && row.numbers[slot] == value)
            return;
        QStandardItem *cell = row.samples[slot];
        row.numbered |= bit;
        // A row off screen keeps the number for its cell (unless the cell is a plain one).
        if (!onScreen && (row.sampleItems & bit)) {
            m_shown->Defer(entry, column, value);
            return;
        }
        if (ShowSampleNumber(cell, value, *var, onScreen) && onScreen)
            m_dirty += visualRect(cell->index());
        row.KeepNumber(slot, value);
    };
    show(VIEW_COL_VALUE, var->lastVal);
    show(VIEW_COL_AVG, var->AverageValue());
    // Minimum and maximum once a sample set them (not the seeds of a reset).
    if (var->count > 0) {
        show(VIEW_COL_MAX, var->maxVal);
        show(VIEW_COL_MIN, var->minVal);
        row.stale = false;
    }
}

void TreeVarView::SetShownCell(int entry, int column, const QString &text)
{
    CShownValues::Row &row = m_shown->Rows()[entry];
    const QStandardItem *item = row.item;
    if (!item)
        return;
    // A text in a sample cell takes the place of its number.
    if (IsSampleColumn(column))
        row.numbered &= quint8(~(1u << (column - VIEW_COL_VALUE)));
    QStandardItem *parent = item->parent() ? item->parent() : m_model->invisibleRootItem();
    QStandardItem *cell = parent->child(item->row(), column);
    if (!cell || cell->text() == text)
        return;
    cell->setText(text);
    // A row off screen is painted from the model once it scrolls or unfolds into view.
    if (m_visible.contains(item))
        m_dirty += visualRect(cell->index());
}

void TreeVarView::RefreshAddresses()
{
    VarHandle *engine = VarHandle::instance();
    for (QStandardItem *item : AllRows()) {
        const VarDef *var = engine->FindVar(GetCellText(item, VIEW_COL_NAME));
        const QString text = var && !IsRecursionMarker(var) ? var->EffectiveAddrText() : QString();
        SetCellText(item->index(), VIEW_COL_ADDR, text);
    }
}

void TreeVarView::UpdateFormula(VarDef *var)
{
    if (!var)
        return;
    const QString text = var->Formula();
    for (QStandardItem *item : AllRows()) {
        if (GetCellText(item, VIEW_COL_NAME) == var->name)
            SetCellText(item->index(), VIEW_COL_FORMULA, text);
    }
}

void TreeVarView::UpdateShowType(VarDef *var)
{
    if (!var)
        return;
    const QString text = var->ShowTypeText();
    for (QStandardItem *item : AllRows()) {
        if (GetCellText(item, VIEW_COL_NAME) == var->name)
            SetCellText(item->index(), VIEW_COL_SHOWTYPE, text);
    }
}

void TreeVarView::UpdateUnit(VarDef *var)
{
    if (!var)
        return;
    for (QStandardItem *item : AllRows()) {
        if (GetCellText(item, VIEW_COL_NAME) == var->name)
            SetCellText(item->index(), VIEW_COL_UNIT, var->unit);
    }
}

void TreeVarView::ClearStats()
{
    for (QStandardItem *item : AllRows()) {
        const QModelIndex index = item->index();
        for (int column : {VIEW_COL_AVG, VIEW_COL_MAX, VIEW_COL_MIN})
            SetCellText(index, column, QString());
    }
}

void TreeVarView::NotifyViewChange()
{
    qDebug().noquote() << "TreeVarView - View Change.";
    PostCustomEvent(VarHandle::instance(), new QCustomEvent(EVENT_VIEW_CHANGE));
}

void TreeVarView::NotifyShowTypeChange()
{
    qDebug().noquote() << "TreeVarView - ShowType Change.";
    PostCustomEvent(VarHandle::instance(), new QCustomEvent(EVENT_SHOWTYPE_CHANGE));
}

void TreeVarView::changeEvent(QEvent *event)
{
    MyTreeView::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        SetHeaders();
}

void TreeVarView::currentChanged(const QModelIndex &current, const QModelIndex &)
{
    const QStandardItem *cell = CellItem(current, VIEW_COL_NAME);
    if (!cell)
        return;
    if (auto *owner = dynamic_cast<IVarViewOwner *>(m_ownerForm))
        owner->SetCurrentVar(cell->text());
}

void TreeVarView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        MyTreeView::mouseDoubleClickEvent(event);
        return;
    }
    if (IsExpandOnlyColumn(index.column())) {
        const QModelIndex first = index.sibling(index.row(), 0);
        setExpanded(first, !isExpanded(first));
    } else {
        edit(index);
    }
}
