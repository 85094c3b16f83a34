#include "frmvarview.h"

#include "formtype.h"
#include "sharedicon.h"
#include "treevarview.h"
#include "uihelpers.h"
#include "varhandle.h"
#include "watchheaders.h"

#include "ui_frmvarview.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QTextBlock>
#include <QTextDocument>

FrmVarView::FrmVarView(QWidget *parent) : MyWidget(parent), ui(new Ui::FrmVarView)
{
    m_formType = FORM_VALUE;
    ui->setupUi(this);
    SetLayoutSpacing(ui->gridLayout, 0);
    connect(ui->editFilter, &QLineEdit::textChanged, this, &FrmVarView::editFilter_textChanged);
    SetFilterTexts();
    ui->editFilter->addAction(SharedIcon(QStringLiteral(":/images/search.png")),
                              QLineEdit::LeadingPosition);
    ui->editHis->hide();
    ui->editHis->document()->setMaximumBlockCount(HISTORY_LINES);
    ui->treeVarView->SetOwnerForm(this);
    ShowFilter(ui->treeVarView->ShowFilterChecked());
}

FrmVarView::~FrmVarView()
{
    delete ui;
}

TreeVarView *FrmVarView::Tree() const
{
    return ui->treeVarView;
}

void FrmVarView::AddVar(const RttVarRow &row)
{
    ui->treeVarView->AddVar(row);
}

void FrmVarView::AddVars(const QStringList &names)
{
    ui->treeVarView->AddVars(names, false);
}

void FrmVarView::AddSubVar(const RttVarRow &row)
{
    ui->treeVarView->ApplySavedRow(row);
}

void FrmVarView::AddSubVars(const QList<RttVarRow> &rows)
{
    ui->treeVarView->ApplySavedRows(rows);
}

void FrmVarView::DelVar(const QString &name)
{
    ui->treeVarView->RemoveRowsByName(name);
}

void FrmVarView::ClearVars()
{
    ui->treeVarView->ClearRows();
}

void FrmVarView::ClearValues()
{
    ui->treeVarView->ClearValues();
}

void FrmVarView::SyncVarSettings()
{
    ui->treeVarView->SyncVarSettings();
}

void FrmVarView::CollectReadVars(const QList<VarDef *> &all, QList<VarDef *> &out)
{
    ui->treeVarView->CollectReadVars(all, out);
}

void FrmVarView::UpdateValues(const SampleBatch &batch)
{
    // A batch decoded before the variable set was reloaded is of no use to the rows or the
    // history.
    if (!VarHandle::instance()->IsCurrentBatch(batch))
        return;
    ui->treeVarView->UpdateValues(batch);
    UpdateHistory(batch);
}

void FrmVarView::ShowStale(bool linkUp)
{
    ui->treeVarView->ShowStale(linkUp);
}

void FrmVarView::UpdateHistory(const SampleBatch &batch)
{
    if (m_historyVar.isEmpty())
        return;
    const VarSamples *entry = batch.value(m_historyVar);
    if (!entry)
        return;
    QString line;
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
    ui->treeVarView->UpdateFormula(var);
}

void FrmVarView::UpdateShowType(VarDef *var)
{
    ui->treeVarView->UpdateShowType(var);
}

void FrmVarView::UpdateUnit(VarDef *var)
{
    ui->treeVarView->UpdateUnit(var);
}

int FrmVarView::RefreshAddresses()
{
    ui->treeVarView->RefreshAddresses();
    return ui->treeVarView->TopLevelCount();
}

void FrmVarView::GetVars(QList<RttVarRow *> &out) const
{
    ui->treeVarView->GetRowRecords(out);
}

QString FrmVarView::GetColumnWidths() const
{
    return ui->treeVarView->GetColumnWidths();
}

void FrmVarView::SetColumnWidths(const QString &text)
{
    ui->treeVarView->SetColumnWidths(text);
}

QString FrmVarView::GetHiddenColumns() const
{
    return WatchHiddenColumns(ui->treeVarView->header());
}

void FrmVarView::SetHiddenColumns(const QString &text)
{
    SetWatchHiddenColumns(ui->treeVarView->header(), text);
}

void FrmVarView::SetCurrentVar(const QString &name)
{
    if (IsHistoryShown())
        m_historyVar = name;
}

void FrmVarView::ShowRecord(bool on)
{
    if (on) {
        ui->editHis->show();
        const QModelIndex current = ui->treeVarView->currentIndex();
        m_historyVar = ui->treeVarView->GetCellText(current, VIEW_COL_NAME);
    } else {
        ui->editHis->hide();
        m_historyVar.clear();
    }
}

void FrmVarView::ShowFilter(bool on)
{
    if (on) {
        ui->editFilter->show();
    } else {
        ui->editFilter->clear();
        ui->editFilter->hide();
    }
}

bool FrmVarView::IsHistoryShown() const
{
    return !ui->editHis->isHidden();
}

bool FrmVarView::IsFilterShown() const
{
    return !ui->editFilter->isHidden();
}

QStringList FrmVarView::HistoryLines() const
{
    QStringList lines;
    const QTextDocument *document = ui->editHis->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines << block.text();
    if (lines.size() == 1 && lines.first().isEmpty() && document->isEmpty())
        lines.clear();
    return lines;
}

QString FrmVarView::FilterText() const
{
    return ui->editFilter->text();
}

void FrmVarView::RetranslateUi()
{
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
    ui->treeVarView->ApplyFilter(text);
}
