/*
 * Shows watched variables in a tree that is built as late as possible, and stands in for the tree
 * until then. Rows live in two places, first those in the tree and then those in m_keptRows, so
 * operations either serve both in that order or call MakeKeptRows first and work on the tree
 * alone. MakeRows moves rows from the kept list to the tree and replays the samples and the grey
 * marking that arrived meanwhile. Column widths and hidden columns are likewise kept here until
 * Built makes the widgets, and belong to the tree from then on.
 */
#include "frmvarview.h"

#include "formtype.h"
#include "rttvarrow.h"
#include "sharedicon.h"
#include "tailrowstrigger.h"
#include "treevarview.h"
#include "uihelpers.h"
#include "vardef.h"
#include "viewcolumnstate.h"
#include "varhandle.h"
#include "watchheaders.h"

#include "ui_frmvarview.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>

FrmVarView::FrmVarView(QWidget *parent) : MyWidget(parent)
{
    m_formType = FORM_VALUE;
    // The size the widgets give the window when they are made with it.
    resize(749, 445);
}

FrmVarView::~FrmVarView()
{
    // The trigger asks this window for its rows: it goes before the window's members do.
    delete m_tailTrigger;
    // The kept batches hold raw pointers to copies made in KeepSamples, which nothing else frees.
    DropKeptSamples();
    delete ui;
}

// Makes the widgets on the first call and returns the same ones afterwards. It is const so that
// const readers such as Tree() can trigger it, hence the mutable ui and the const_cast. It makes
// no rows; that is left to MakeRows.
Ui::FrmVarView *FrmVarView::Built() const
{
    if (ui)
        return ui;
    auto *self = const_cast<FrmVarView *>(this);
    // The window keeps its title and the size its dock or its user gave it.
    const QString title = windowTitle();
    const QSize size = this->size();
    ui = new Ui::FrmVarView;
    ui->setupUi(self);
    self->setWindowTitle(title);
    self->resize(size);
    SetLayoutSpacing(ui->gridLayout, 0);
    connect(ui->editFilter, &QLineEdit::textChanged, self, &FrmVarView::editFilter_textChanged);
    self->SetFilterTexts();
    ui->editFilter->addAction(SharedIcon(QStringLiteral(":/images/search.png")), QLineEdit::LeadingPosition);
    ui->editHis->hide();
    ui->editHis->document()->setMaximumBlockCount(HISTORY_LINES);
    TreeVarView *tree = ui->treeVarView;
    tree->SetOwnerForm(self);
    // Widths go in before the hidden flags, so a column hidden below already has the width it
    // returns to when shown again.
    if (!m_keptWidths.isEmpty())
        tree->SetColumnWidths(m_keptWidths.join(QLatin1Char(',')));
    for (int column = 0; column < m_keptHidden.size(); ++column)
        tree->header()->setSectionHidden(column, m_keptHidden.at(column));
    self->m_keptWidths.clear();
    self->m_keptHidden.clear();
    // ShowFilter calls Built() again, which returns at once because ui is already set. Clearing a
    // filter line that is still empty emits no textChanged, so this does not make the kept rows.
    self->ShowFilter(tree->ShowFilterChecked());
    // Made while the window is shown, the widgets are not shown with it: they are, and laid out,
    // before they take any row.
    if (isVisible()) {
        ui->splitter->show();
        tree->show();
        ui->gridLayout->activate();
    }
    return ui;
}

TreeVarView *FrmVarView::Tree() const
{
    MakeKeptRows();
    return ui->treeVarView;
}

// Qt marks the window visible before it sends this event, so widgets made from here take the
// isVisible() branch of Built(). The rows are made before the base class handles the event.
void FrmVarView::showEvent(QShowEvent *event)
{
    MakeHeadRows();
    MyWidget::showEvent(event);
}

bool FrmVarView::KeepSavedRows(const QList<RttVarRow> &rows)
{
    // Rows are kept only if they would be the window's first. With rows already kept or in the
    // tree, replacing m_keptRows would lose some or mix up the order, so the caller has to add
    // them singly.
    if (isVisible() || !m_keptRows.isEmpty() || (ui && ui->treeVarView->TopLevelCount() > 0))
        return false;
    m_keptRows = TreeVarView::PlanSavedRows(rows);
    return true;
}

void FrmVarView::MakeKeptRows() const
{
    // MakeRows uses ui without a check, so the widgets must exist first, even when no row is kept.
    Built();
    MakeRows(m_keptRows.size());
}

void FrmVarView::MakeHeadRows() const
{
    TreeVarView *tree = Built()->treeVarView;
    // Once the head is made, the trigger makes the rest.
    if (m_keptRows.isEmpty() || tree->TopLevelCount() > 0)
        return;
    // A member row stays with its parent.
    int end = qMin(CTailRowsTrigger::HeadRows(tree), m_keptRows.size());
    // With room for 3 rows and levels 0, 1, 1, 1, 0, end starts at 3, moves past the member at
    // index 3 and stops at the top-level row at index 4, so 4 rows are made.
    while (end < m_keptRows.size() && m_keptRows.at(end).level > 0)
        ++end;
    MakeRows(end);
}

// Moves the first count kept rows to the tree, then replays what they missed in the order it
// happened: samples before the last grey marking, the marking, samples after it. Another order
// would grey fresh values or leave old ones looking current.
void FrmVarView::MakeRows(int count) const
{
    if (m_keptRows.isEmpty() || count <= 0)
        return;
    const bool all = count >= m_keptRows.size();
    const WatchRowPlans rows = all ? m_keptRows : m_keptRows.mid(0, count);
    // Taken off the list before the tree gets them, so that a call coming back in here while rows
    // are added cannot add the same ones twice.
    m_keptRows.remove(0, rows.size());
    TreeVarView *tree = ui->treeVarView;
    // The number of top-level rows before the new ones, which limits the marking below to the rows
    // added now.
    const int first = tree->TopLevelCount();
    tree->AddPlannedRows(rows);
    // Samples of records reloaded since are dropped there, as a batch of theirs would be. The
    // rows made before took every marking since themselves.
    tree->UpdateValues(m_keptSamples);
    if (m_keptStale >= 0)
        tree->ShowStale(m_keptStale == 1, first);
    tree->UpdateValues(m_keptLater);
    if (all) {
        DropKeptSamples();
        m_keptStale = -1;
        return;
    }
    // The rows now made take every batch from the tree: a sample kept for them would be older
    // than theirs when the rest is made.
    QSet<QString> kept;
    for (const WatchRowPlan &row : qAsConst(m_keptRows))
        kept.insert(row.Name());
    // Entries whose name no longer has a kept row are freed. A name that stands both in the tree
    // and in a kept row keeps its entry.
    for (SampleBatch *batch : {&m_keptSamples, &m_keptLater}) {
        for (auto it = batch->begin(); it != batch->end();) {
            if (kept.contains(it.key())) {
                ++it;
            } else {
                delete it.value();
                it = batch->erase(it);
            }
        }
    }
    // One trigger serves the window for its lifetime. Its first callback tells whether rows are
    // left, its second makes all of them.
    if (!m_tailTrigger) {
        auto *self = const_cast<FrmVarView *>(this);
        m_tailTrigger = new CTailRowsTrigger(
            tree, [self] { return !self->m_keptRows.isEmpty(); }, [self] { self->MakeKeptRows(); });
    }
}

void FrmVarView::KeepSamples(const SampleBatch &batch)
{
    // Samples of different generations must not mix: a batch of a new generation throws out
    // everything kept from the one before, and both batches then take the new stamp.
    if (m_keptSamples.generation != batch.generation)
        DropKeptSamples();
    m_keptSamples.generation = m_keptLater.generation = batch.generation;
    // Before any ShowStale the samples go to m_keptSamples; after one they go to m_keptLater, so
    // that the marking can be replayed between the two.
    SampleBatch &kept = m_keptStale < 0 ? m_keptSamples : m_keptLater;
    for (const WatchRowPlan &row : qAsConst(m_keptRows)) {
        const VarSamples *entry = batch.value(row.Name());
        if (!entry)
            continue;
        // The rows show the newest value and text of an entry; the rest is the record's.
        auto *copy = new VarSamples;
        copy->var = entry->var;
        copy->name = entry->name;
        copy->generation = entry->generation;
        // Of the values 1, 2 and 5 in one batch only 5 is copied. The copy is needed because the
        // entry still belongs to the caller's batch.
        if (!entry->values.isEmpty())
            copy->values = {entry->values.last()};
        if (!entry->texts.isEmpty())
            copy->texts = QStringList{entry->texts.last()};
        InsertSamples(kept, copy);
    }
}

void FrmVarView::DropKeptSamples() const
{
    ClearSampleBatch(m_keptSamples);
    ClearSampleBatch(m_keptLater);
    m_keptSamples.generation = m_keptLater.generation = 0;
}

void FrmVarView::AddVar(const RttVarRow &row)
{
    // The kept rows follow those in the tree, so they must be made first or the new row would land
    // ahead of them.
    MakeKeptRows();
    ui->treeVarView->AddVar(row);
}

void FrmVarView::AddVars(const QStringList &names)
{
    MakeKeptRows();
    ui->treeVarView->AddVars(names, false);
}

void FrmVarView::AddSubVar(const RttVarRow &row)
{
    MakeKeptRows();
    ui->treeVarView->ApplySavedRow(row);
}

void FrmVarView::AddSubVars(const QList<RttVarRow> &rows)
{
    MakeKeptRows();
    ui->treeVarView->ApplySavedRows(rows);
}

void FrmVarView::DelVar(const QString &name)
{
    MakeKeptRows();
    ui->treeVarView->RemoveRowsByName(name);
}

void FrmVarView::ClearVars()
{
    // Kept rows are dropped without ever being made, along with the samples and the marking that
    // were waiting for them.
    m_keptRows.clear();
    DropKeptSamples();
    m_keptStale = -1;
    if (ui)
        ui->treeVarView->ClearRows();
}

void FrmVarView::ClearValues()
{
    if (ui)
        ui->treeVarView->ClearValues();
    // A connection starts: the rows kept back show none of the samples of the connection before.
    DropKeptSamples();
}

void FrmVarView::SyncVarSettings()
{
    // The tree's rows come before those kept back.
    if (ui)
        ui->treeVarView->SyncVarSettings();
    SyncPlannedSettings(m_keptRows);
}

void FrmVarView::CollectReadVars(const QList<VarDef *> &all, QList<VarDef *> &out)
{
    if (ui)
        ui->treeVarView->CollectReadVars(all, out);
    if (!m_keptRows.isEmpty())
        CollectPlannedReadVars(m_keptRows, all, out);
}

void FrmVarView::UpdateValues(const SampleBatch &batch)
{
    // A batch decoded before the variable set was reloaded is of no use to the rows or the
    // history.
    if (!VarHandle::instance()->IsCurrentBatch(batch))
        return;
    if (ui)
        ui->treeVarView->UpdateValues(batch);
    if (!m_keptRows.isEmpty() && !batch.isEmpty())
        KeepSamples(batch);
    UpdateHistory(batch);
}

// Example for a kept row: 5 arrives, the link goes down, 7 arrives. 5 waits in m_keptSamples,
// m_keptStale is 0 and 7 waits in m_keptLater, so the row later shows 5, turns grey and then shows
// 7. A second call here moves 7 to m_keptSamples, as the new marking covers it too.
void FrmVarView::ShowStale(bool linkUp)
{
    if (ui)
        ui->treeVarView->ShowStale(linkUp);
    if (m_keptRows.isEmpty())
        return;
    // The marking covers every sample before it: those after it follow it when shown.
    for (VarSamples *entry : qAsConst(m_keptLater))
        InsertSamples(m_keptSamples, entry);
    // The entries now belong to m_keptSamples, so their pointers are only forgotten here, not
    // deleted.
    m_keptLater.clear();
    m_keptStale = linkUp ? 1 : 0;
}

void FrmVarView::UpdateHistory(const SampleBatch &batch)
{
    if (m_historyVar.isEmpty() || !ui)
        return;
    const VarSamples *entry = batch.value(m_historyVar);
    if (!entry)
        return;
    QString line;
    // Values win over texts. Two values 1 and 2 give "1", tab, "2", tab, with a closing tab; texts
    // are joined without one. An entry with neither still adds an empty line.
    if (!entry->values.isEmpty()) {
        for (const VarValue &value : entry->values)
            line += value.Text() + QLatin1Char('\t');
    } else if (!entry->texts.isEmpty()) {
        line = entry->texts.join(QLatin1Char('\t'));
    }
    ui->editHis->append(line);
}

void FrmVarView::UpdateFormula(VarDef *var)
{
    if (ui)
        ui->treeVarView->UpdateFormula(var);
    if (var && !m_keptRows.isEmpty())
        SetKeptTexts(var->name, VIEW_COL_FORMULA, var->Formula());
}

void FrmVarView::UpdateShowType(VarDef *var)
{
    if (ui)
        ui->treeVarView->UpdateShowType(var);
    if (var && !m_keptRows.isEmpty())
        SetKeptTexts(var->name, VIEW_COL_SHOWTYPE, var->ShowTypeText());
}

void FrmVarView::UpdateUnit(VarDef *var)
{
    if (ui)
        ui->treeVarView->UpdateUnit(var);
    if (var && !m_keptRows.isEmpty())
        SetKeptTexts(var->name, VIEW_COL_UNIT, var->unit);
}

void FrmVarView::SetKeptTexts(const QString &name, int column, const QString &text)
{
    // Goes on after the first match, since a name can stand in several kept rows.
    for (WatchRowPlan &row : m_keptRows) {
        if (row.Name() == name)
            row.texts[column] = text;
    }
}

int FrmVarView::RefreshAddresses()
{
    int tops = 0;
    if (ui) {
        ui->treeVarView->RefreshAddresses();
        tops = ui->treeVarView->TopLevelCount();
    }
    VarHandle *engine = VarHandle::instance();
    for (WatchRowPlan &row : m_keptRows) {
        const VarDef *var = engine->FindVar(row.Name());
        // A variable the engine does not know, or a recursion marker, gets an empty address
        // instead of keeping the old one.
        row.texts[VIEW_COL_ADDR] = var && !TreeVarView::IsRecursionMarker(var) ? var->EffectiveAddrText() : QString();
        tops += row.level == 0 ? 1 : 0;
    }
    return tops;
}

void FrmVarView::GetVars(QList<RttVarRow *> &out) const
{
    // The tree's rows come before those kept back.
    if (ui)
        ui->treeVarView->GetRowRecords(out);
    GetPlannedRecords(m_keptRows, out);
}

QString FrmVarView::GetColumnWidths() const
{
    if (ui)
        return ui->treeVarView->GetColumnWidths();
    // A hidden column is 0 wide; it has its width again when shown.
    QStringList widths = m_keptWidths.isEmpty() ? FreshColumnWidths<TreeVarView>() : m_keptWidths;
    for (int column = 0; column < m_keptHidden.size() && column < widths.size(); ++column) {
        if (m_keptHidden.at(column))
            widths[column] = QStringLiteral("0");
    }
    return widths.join(QLatin1Char(','));
}

void FrmVarView::SetColumnWidths(const QString &text)
{
    if (ui) {
        ui->treeVarView->SetColumnWidths(text);
        return;
    }
    // The first call starts from the widths of a new tree, so the overlay works on a full list.
    if (m_keptWidths.isEmpty())
        m_keptWidths = FreshColumnWidths<TreeVarView>();
    OverlayColumnWidths(m_keptWidths, text);
}

QString FrmVarView::GetHiddenColumns() const
{
    if (ui)
        return WatchHiddenColumns(ui->treeVarView->header());
    return WatchHiddenText(m_keptHidden);
}

void FrmVarView::SetHiddenColumns(const QString &text)
{
    if (ui) {
        SetWatchHiddenColumns(ui->treeVarView->header(), text);
        return;
    }
    m_keptHidden = WatchHiddenOf(text);
}

void FrmVarView::SetCurrentVar(const QString &name)
{
    // Ignored while the history is hidden; ShowRecord reads the tree's current row when it turns
    // the history on, so a selection made before is not missed.
    if (IsHistoryShown())
        m_historyVar = name;
}

void FrmVarView::ShowRecord(bool on)
{
    MakeKeptRows();
    if (on) {
        ui->editHis->show();
        const QModelIndex current = ui->treeVarView->currentIndex();
        m_historyVar = ui->treeVarView->GetCellText(current, VIEW_COL_NAME);
    } else {
        ui->editHis->hide();
        // An empty name makes UpdateHistory return early; the lines already written stay in the
        // hidden text.
        m_historyVar.clear();
    }
}

void FrmVarView::ShowFilter(bool on)
{
    Built();
    if (on) {
        ui->editFilter->show();
    } else {
        // Cleared before hiding: the change of text reaches ApplyFilter with an empty filter, so
        // no row stays filtered out by a line the user cannot see.
        ui->editFilter->clear();
        ui->editFilter->hide();
    }
}

bool FrmVarView::IsHistoryShown() const
{
    // isHidden() rather than isVisible(): the history counts as shown even while the window itself
    // is not on screen.
    return ui && !ui->editHis->isHidden();
}

bool FrmVarView::IsFilterShown() const
{
    return ui && !ui->editFilter->isHidden();
}

QStringList FrmVarView::HistoryLines() const
{
    QStringList lines;
    if (!ui)
        return lines;
    const QTextDocument *document = ui->editHis->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines << block.text();
    // An empty QTextDocument still has one block, which would otherwise be returned as one empty
    // line.
    if (lines.size() == 1 && lines.first().isEmpty() && document->isEmpty())
        lines.clear();
    return lines;
}

QString FrmVarView::FilterText() const
{
    return ui ? ui->editFilter->text() : QString();
}

void FrmVarView::RetranslateUi()
{
    if (!ui)
        return;
    ui->retranslateUi(this);
    SetFilterTexts();
}

void FrmVarView::SetFilterTexts()
{
    ui->editFilter->setToolTip(tr("请输入过滤条件"));
    ui->editFilter->setPlaceholderText(tr("请输入过滤条件"));
}

void FrmVarView::editFilter_textChanged(const QString &text)
{
    // The filter has to see every row, so typing the first character makes all kept rows.
    MakeKeptRows();
    ui->treeVarView->ApplyFilter(text);
}
