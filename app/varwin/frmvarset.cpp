/*
 * Ties a filter box to a variable tree and hands the tree's variables to other code. Rows loaded
 * one at a time and rows pasted both enter through addVarPathItem, and the tree is the only place
 * this form holds them. CollectVars puts the RTT channel records in front of the tree's, while
 * GetVarItems gives the tree's rows alone. A change of the filter text restarts the filter box,
 * whose callback then filters the tree.
 */
#include "frmvarset.h"

#include "formtype.h"
#include "treevarset.h"
#include "uihelpers.h"
#include "varfilterbox.h"
#include "vardef.h"
#include "varitem.h"
#include "vartexts.h"
#include "vartransfer.h"
#include "vartreefunc.h"

#include <QAction>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>

namespace {

// Every "." and then every "->" of the text becomes "_", and "_cp" is appended.
QString CopyName(QString text)
{
    // "a.b->c" becomes "a_b->c" here, "a_b_c" on the next line and "a_b_c_cp" on return, so a
    // member's path ends up as one name without separators.
    text.replace(QLatin1Char('.'), QLatin1Char('_'));
    text.replace(QLatin1String("->"), QLatin1String("_"));
    return text + QLatin1String("_cp");
}

} // namespace

FrmVarSet::FrmVarSet(QWidget *parent) : MyWidget(parent)
{
    m_formType = FORM_CUSTOM_VARS;
    resize(386, 446);

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(1);
    grid->setContentsMargins(0, 0, 0, 0);

    grid->addItem(new QSpacerItem(186, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    // The callback reads m_tree when it runs, not when it is made, so it can be given before the
    // tree exists; it must not run until the tree is set below.
    m_filter = new CVarFilterBox(this, grid, 0, 1, 160,
                                 [this](const QString &pattern) { m_tree->FilterItems(pattern); });

    m_tree = new TreeVarSet(this);
    m_tree->setObjectName(QStringLiteral("treeVarSet"));
    m_tree->InstallVarDelegate();
    grid->addWidget(m_tree, 1, 0, 1, 3);
    SetLayoutSpacing(grid, 0);

    connect(m_filter->ClearButton(), &QPushButton::clicked, this, &FrmVarSet::on_btnClear_clicked);
    connect(m_filter->Edit(), &QLineEdit::textChanged, this, &FrmVarSet::editFilter_textChanged);

    RetranslateUi();
}

FrmVarSet::~FrmVarSet() = default;

void FrmVarSet::RetranslateUi()
{
    setWindowTitle(tr("Form"));
    m_filter->Retranslate();
}

void FrmVarSet::ClearVars()
{
    m_tree->ClearTree();
}

void FrmVarSet::AddVarItem(const VarItemInfo &info)
{
    addVarPathItem(m_tree, info.Texts());
}

QList<VarDef *> FrmVarSet::RttChannelVars()
{
    QList<VarDef *> vars;
    for (int channel = 0; channel < RTT_CHANNEL_COUNT; ++channel) {
        const QString name = RttChannelName(channel);
        auto *var = new VarDef;
        // The channel number itself is the address: channel 2 gets the address text of 2. Channel
        // 0 is typed as ascii, channels 1 to 4 as int.
        var->Init(name, HexAddrText(quint32(channel)), QStringLiteral("4"), name);
        var->SetOriginType(channel == 0 ? QStringLiteral("ascii") : QStringLiteral("int"));
        vars << var;
    }
    return vars;
}

void FrmVarSet::CollectVars(QList<VarDef *> &vars) const
{
    vars << RttChannelVars();
    m_tree->CollectVars(vars);
}

void FrmVarSet::PasteCopiedVars()
{
    if (!VarTransfer::IsFromVarTree())
        return;
    for (VarItemInfo *info : VarTransfer::Items()) {
        info->name = CopyName(info->name);
        info->desc = CopyName(info->desc);
        info->location.clear();
        addVarPathItem(m_tree, info->Texts());
    }
    // Reported once after the loop, so that whoever reacts finds the whole paste in the tree.
    NotifySetChange();
}

int FrmVarSet::GetVarItems(QList<VarItemInfo *> &items) const
{
    return m_tree->GetAllVarItems(items);
}

QString FrmVarSet::GetColumnWidths() const
{
    return m_tree->GetColumnWidths();
}

void FrmVarSet::SetColumnWidths(const QString &text)
{
    m_tree->SetColumnWidths(text);
}

void FrmVarSet::on_btnClear_clicked()
{
    m_filter->Clear();
}

void FrmVarSet::editFilter_textChanged(const QString &)
{
    m_filter->Restart();
}
