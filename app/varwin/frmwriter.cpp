#include "frmwriter.h"

#include "imainwindowhost.h"
#include "paramrowinfo.h"
#include "paramrowvars.h"
#include "prompter.h"
#include "sharedicon.h"
#include "tablevarwriter.h"
#include "uihelpers.h"

#include <QGridLayout>
#include <QIcon>
#include <QPushButton>
#include <QSpacerItem>

FrmWriter::FrmWriter(QWidget *parent) : MyWidget(parent)
{
    resize(747, 519);
    gridLayout = new QGridLayout(this);
    SetLayoutSpacing(gridLayout, 0);
    tableWriter = new TableVarWriter(this);
    gridLayout->addWidget(tableWriter, 0, 0, 1, 2);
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
    tableWriter->SetOwnerForm(this);
}

FrmWriter::~FrmWriter() = default;

void FrmWriter::RetranslateUi()
{
    btnRefresh->setText(tr("数值同步"));
    btnRefresh->setToolTip(tr("刷新当前值"));
}

bool FrmWriter::AddVar(const QString &name, const QString &desc, double lower, double upper,
                       double step, const QString &color)
{
    return tableWriter->AddRow(name, desc, lower, upper, step, color);
}

int FrmWriter::AddVars(const QList<ParamRowInfo> &rows)
{
    return tableWriter->AddRows(rows);
}

bool FrmWriter::DelVar(const QString &name)
{
    if (!tableWriter->ContainsItem(name))
        return false;
    tableWriter->RemoveRowsByKey(name);
    return true;
}

void FrmWriter::GetRows(QList<ParamRowInfo *> &out) const
{
    tableWriter->GetRows(out);
}

QString FrmWriter::GetColumnWidths() const
{
    return tableWriter->GetColumnWidths();
}

void FrmWriter::SetColumnWidths(const QString &widths)
{
    tableWriter->SetColumnWidths(widths);
}

void FrmWriter::CollectReadVars(const QList<VarDef *> &candidates, QList<VarDef *> &out)
{
    CollectParamReadVars(tableWriter->ColumnTexts(WRITER_COL_NAME), candidates, out);
}

void FrmWriter::UpdateValues(const SampleBatch &batch)
{
    tableWriter->UpdateValues(batch);
}

void FrmWriter::on_btnRefresh_clicked()
{
    if (!IsMainWindowConnected()) {
        IMainWindowHost *window = g_mainWindow;
        Prompter().Information(window ? window->Widget() : this, tr("提示"),
                               tr("请先启动连接，再同步数据!"));
        return;
    }
    SyncValues();
}

void FrmWriter::SyncValues()
{
    tableWriter->ApplyValues(ReadParamValueTexts(tableWriter->ColumnTexts(WRITER_COL_NAME)));
}
