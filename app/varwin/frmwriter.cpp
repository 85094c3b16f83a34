/*
 * Shows writable parameters in a table that is made when the window is first shown or a call needs
 * it. Until a row is in the table it waits in m_keptRows, with its newest value in m_keptValues,
 * and reading, saving and value updates cover both places, the table first. MakeRows is the one
 * way from the kept list to the table: showEvent uses it for the rows in view, and MakeKeptRows
 * for all that are left. MakeRows expects the table to exist, so Writer() must run before it.
 */
#include "frmwriter.h"

#include "imainwindowhost.h"
#include "paramrowinfo.h"
#include "paramrowvars.h"
#include "prompter.h"
#include "sharedicon.h"
#include "tailrowstrigger.h"
#include "tablevarwriter.h"
#include "uihelpers.h"
#include "viewcolumnstate.h"

#include <QGridLayout>
#include <QIcon>
#include <QPushButton>
#include <QSet>
#include <QSpacerItem>
#include <QStandardItemModel>

FrmWriter::FrmWriter(QWidget *parent) : MyWidget(parent)
{
    resize(747, 519);
    gridLayout = new QGridLayout(this);
    SetLayoutSpacing(gridLayout, 0);
    gridLayout->addItem(new QSpacerItem(627, 20, QSizePolicy::Expanding, QSizePolicy::Minimum),
                        1, 0);
    btnRefresh = new QPushButton(this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setIcon(SharedIcon(QStringLiteral(":/images/refresh.png")));
    gridLayout->addWidget(btnRefresh, 1, 1);
    connect(btnRefresh, &QPushButton::clicked, this, &FrmWriter::on_btnRefresh_clicked);
    RetranslateUi();
    setWindowTitle(QStringLiteral("Form"));
    m_formType = FORM_PARAMETER;
}

FrmWriter::~FrmWriter()
{
    // The trigger asks this window for its rows: it goes before the window's members do.
    delete m_tailTrigger;
}

void FrmWriter::RetranslateUi()
{
    btnRefresh->setText(tr("数值同步"));
    btnRefresh->setToolTip(tr("刷新当前值"));
}

TableVarWriter *FrmWriter::Table() const
{
    MakeKeptRows();
    return tableWriter;
}

// Makes the table without any rows, which lets showEvent lay it out first and then ask how many
// rows fit. Table() is the variant that brings in the kept rows as well.
TableVarWriter *FrmWriter::Writer() const
{
    if (tableWriter)
        return tableWriter;
    auto *self = const_cast<FrmWriter *>(this);
    tableWriter = new TableVarWriter(self);
    tableWriter->SetOwnerForm(self);
    if (!m_keptWidths.isEmpty())
        tableWriter->SetColumnWidths(m_keptWidths.join(QLatin1Char(',')));
    // From here on the table holds the widths, and the getter and setter go to it.
    self->m_keptWidths.clear();
    self->gridLayout->addWidget(tableWriter, 0, 0, 1, 2);
    return tableWriter;
}

void FrmWriter::ShowWriter() const
{
    // A table made while the window is shown is not shown with it. Shown and laid out before
    // it takes any row, it makes the sliders of the rows in its view only.
    if (!isVisible() || !tableWriter->isHidden())
        return;
    tableWriter->show();
    gridLayout->activate();
}

void FrmWriter::showEvent(QShowEvent *event)
{
    // The order matters: the table must exist, then be shown and laid out, before HeadRows can go
    // by its real size.
    Writer();
    ShowWriter();
    // Once the head is made, the trigger makes the rest.
    if (tableWriter->model()->rowCount() == 0)
        MakeRows(CTailRowsTrigger::HeadRows(tableWriter));
    MyWidget::showEvent(event);
}

void FrmWriter::MakeKeptRows() const
{
    Writer();
    ShowWriter();
    MakeRows(m_keptRows.size());
}

// Moves the first count kept rows to the table and gives each the newest value that arrived while
// it waited. With 50 rows kept and a count of 20, rows 0 to 19 go and 30 stay, still collecting
// values in UpdateValues.
void FrmWriter::MakeRows(int count) const
{
    if (m_keptRows.isEmpty() || count <= 0)
        return;
    const bool all = count >= m_keptRows.size();
    const QList<ParamRowInfo> rows = all ? m_keptRows : m_keptRows.mid(0, count);
    // Removed before the table gets them, so that a call coming back in here during AddRows finds
    // only the rows still to be made.
    m_keptRows.erase(m_keptRows.begin(), m_keptRows.begin() + rows.size());
    tableWriter->AddRows(rows);
    // The rows now made take every batch from the table.
    for (const ParamRowInfo &row : rows) {
        const auto kept = m_keptValues.constFind(row.name);
        if (kept == m_keptValues.cend())
            continue;
        tableWriter->ShowNamedValue(row.name, kept.value().value, kept.value().text);
        // The value is used up; from now on the table gets its values straight from UpdateValues.
        m_keptValues.erase(kept);
    }
    if (!all && !m_tailTrigger) {
        auto *self = const_cast<FrmWriter *>(this);
        m_tailTrigger = new CTailRowsTrigger(
            tableWriter, [self] { return !self->m_keptRows.isEmpty(); }, [self] { self->MakeKeptRows(); });
    }
}

bool FrmWriter::AddVar(const QString &name, const QString &desc, double lower, double upper,
                       double step, const QString &color)
{
    MakeKeptRows();
    return tableWriter->AddRow(name, desc, lower, upper, step, color);
}

int FrmWriter::AddVars(const QList<ParamRowInfo> &rows)
{
    // Rows are kept only for a window that is not shown and has none yet. In any other case the
    // earlier kept rows go into the table first, so the new ones follow them.
    if (isVisible() || !m_keptRows.isEmpty() || (tableWriter && tableWriter->model()->rowCount() > 0)) {
        MakeKeptRows();
        return tableWriter->AddRows(rows);
    }
    // The rows the table would take, in order: a name met before is refused.
    QSet<QString> names;
    for (const ParamRowInfo &row : rows) {
        ParamRowInfo taken = row;
        // Names A, B, A and an empty one leave A and B, provided TakenRow accepts them, and the
        // result is 2. TakenRow gets a copy, so the row is kept as it came.
        if (row.name.isEmpty() || names.contains(row.name) || !TableVarWriter::TakenRow(taken))
            continue;
        names.insert(row.name);
        m_keptRows.append(row);
    }
    return m_keptRows.size();
}

bool FrmWriter::DelVar(const QString &name)
{
    MakeKeptRows();
    // Checked after the kept rows are made, so a name that was still waiting is found too.
    if (!tableWriter->ContainsItem(name))
        return false;
    tableWriter->RemoveRowsByKey(name);
    return true;
}

void FrmWriter::GetRows(QList<ParamRowInfo *> &out) const
{
    // The table's rows come before those kept back.
    if (tableWriter)
        tableWriter->GetRows(out);
    // The loop variable is a copy on purpose: TakenRow may change it, and the kept row must stay
    // as given. Each record appended is a new one.
    for (ParamRowInfo row : qAsConst(m_keptRows)) {
        TableVarWriter::TakenRow(row);
        out.append(new ParamRowInfo(TableVarWriter::SavedRow(row)));
    }
}

QString FrmWriter::GetColumnWidths() const
{
    if (tableWriter)
        return tableWriter->GetColumnWidths();
    const QStringList widths = m_keptWidths.isEmpty() ? FreshColumnWidths<TableVarWriter>() : m_keptWidths;
    return widths.join(QLatin1Char(','));
}

void FrmWriter::SetColumnWidths(const QString &widths)
{
    if (tableWriter) {
        tableWriter->SetColumnWidths(widths);
        return;
    }
    if (m_keptWidths.isEmpty())
        m_keptWidths = FreshColumnWidths<TableVarWriter>();
    OverlayColumnWidths(m_keptWidths, widths);
}

void FrmWriter::CollectReadVars(const QList<VarDef *> &candidates, QList<VarDef *> &out)
{
    QStringList names;
    if (tableWriter)
        names = tableWriter->ColumnTexts(WRITER_COL_NAME);
    if (names.isEmpty() && m_keptRows.isEmpty())
        return;
    names.reserve(names.size() + m_keptRows.size());
    for (const ParamRowInfo &row : qAsConst(m_keptRows))
        names << row.name;
    CollectParamReadVars(names, candidates, out);
}

void FrmWriter::UpdateValues(const SampleBatch &batch)
{
    if (tableWriter)
        tableWriter->UpdateValues(batch);
    KeptValue kept;
    for (const ParamRowInfo &row : qAsConst(m_keptRows)) {
        // A row the batch has no value for keeps its earlier one; otherwise the insert replaces
        // it, so only the newest value per name waits.
        if (TableVarWriter::BatchValue(batch, row.name, kept.value, kept.text))
            m_keptValues.insert(row.name, kept);
    }
}

void FrmWriter::on_btnRefresh_clicked()
{
    if (!IsMainWindowConnected()) {
        // The host may be null, in which case this window is the parent of the message.
        IMainWindowHost *window = g_mainWindow;
        Prompter().Information(window ? window->Widget() : this, tr("提示"),
                               tr("请先启动连接，再同步数据!"));
        return;
    }
    SyncValues();
}

void FrmWriter::SyncValues()
{
    // The names to read come from the table alone, so a row still kept would be left out of the
    // sync.
    MakeKeptRows();
    tableWriter->ApplyValues(ReadParamValueTexts(tableWriter->ColumnTexts(WRITER_COL_NAME)));
}
