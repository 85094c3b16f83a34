/*
 * Builds the recorder's settings dialog on three tabs and moves the settings into and out of its
 * widgets. The text in the edits and tree cells is the working state: fillRecorderSettings writes
 * settings as text, the double-click slots change single cells, and collectRecorderSettings parses
 * the text back. The constructor creates every row up front, so the later methods only look rows
 * up and rewrite them. OK accepts only after CheckSettings finds nothing wrong, and collecting
 * relies on that check because it does none of its own on the numbers.
 */
#include "recordersetdlg.h"

#include "conddelegate.h"
#include "csettingstree.h"
#include "prompter.h"
#include "recdeletegate.h"
#include "varhandle.h"
#include "vartexts.h"

#include <colorpool.h>

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Hands back two objects: the page as the result and its tree through the reference parameter. The
// page belongs to the tab widget and the tree to the page, so Qt's parent chain deletes both with
// the dialog.
QWidget *TreePage(QTabWidget *tabs, const char *name, QTreeWidget *&tree, const char *treeName)
{
    auto *page = new QWidget(tabs);
    page->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(page);
    tree = new QTreeWidget(page);
    tree->setObjectName(QLatin1String(treeName));
    layout->addWidget(tree);
    return page;
}

// Matches by channel number and not by list position, so the report may list its buffers in any
// order. A channel that is not in the report gets 0, which ShowCounts takes as "no size known".
quint32 BufferSize(const RecorderBufferInfo &buffers, int channel)
{
    for (const RttChannelDesc &desc : buffers.buffers) {
        if (desc.channel == channel)
            return desc.size;
    }
    return 0;
}

} // namespace

// The order matters here: widgets and object names first, then RetranslateUi, which looks some of
// them up by name, then the rows, and the signal connections last.
RecordersetDlg::RecordersetDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("RecordersetDlg"));
    resize(885, 499);
    auto *layout = new QVBoxLayout(this);
    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));

    auto *params = new QWidget(tabWidget);
    params->setObjectName(QStringLiteral("tab_3"));
    auto *grid = new QGridLayout(params);
    auto *label = new QLabel(params);
    label->setObjectName(QStringLiteral("label"));
    editTimeBase = new QLineEdit(QStringLiteral("1"), params);
    editTimeBase->setObjectName(QStringLiteral("editTimeBase"));
    auto *label2 = new QLabel(params);
    label2->setObjectName(QStringLiteral("label_2"));
    editPostNum = new QLineEdit(QStringLiteral("20"), params);
    editPostNum->setObjectName(QStringLiteral("editPostNum"));
    grid->addWidget(label, 0, 0);
    grid->addWidget(editTimeBase, 0, 1);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(editPostNum, 1, 1);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);
    // Pages are added without titles, and RetranslateUi sets those by index. The order of these
    // three calls must therefore stay parameters 0, condition 1, channels 2.
    tabWidget->addTab(params, QString());
    tabWidget->addTab(TreePage(tabWidget, "tab", treeCond, "treeCond"), QString());
    tabWidget->addTab(TreePage(tabWidget, "tab_2", treeRec, "treeRec"), QString());
    tabWidget->setCurrentIndex(0);
    layout->addWidget(tabWidget);

    auto *buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnOK = new QPushButton(QIcon(QStringLiteral(":/common_images/yes.png")), QString(), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QIcon(QStringLiteral(":/common_images/no.png")), QString(), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    CSettingsTree::Init(treeCond, new CondDelegate);
    CSettingsTree::Init(treeRec, new RecDeletegate);
    RetranslateUi();

    // The only condition row. changeEvent, CheckSettings and collectRecorderSettings take
    // topLevelItem(0) without a null test, so this row must exist for the dialog's whole life.
    CSettingsTree::AddRow(treeCond, {QStringLiteral("null"), QStringLiteral("0"), LimitStateText(CROSS_NONE),
                                     QStringLiteral("0")});
    for (int i = 0; i < CHANNEL_ROWS; ++i) {
        const QString zero = QStringLiteral("0");
        // The cells follow RecColumn, eight in all. The channel number in the first one is the key
        // by which fillRecorderSettings later finds the row.
        QTreeWidgetItem *row = CSettingsTree::AddRow(
            treeRec, {QString::number(i), zero, QStringLiteral("null"), zero, zero, zero, zero, QString()});
        CSettingsTree::SetColorCell(row, REC_COLOR, ColorPool::GetColor(treeRec->topLevelItemCount() - 1).name());
        // Rows start out disabled; fillRecorderSettings enables those the target's report covers.
        row->setDisabled(true);
    }

    // Connects on_btnOK_clicked and on_btnCancel_clicked through the buttons' object names, so
    // those must be set by now and must match the slot names. The two tree slots do not start with
    // "on_" and are therefore connected by hand.
    QMetaObject::connectSlotsByName(this);
    connect(treeCond, &QTreeWidget::itemDoubleClicked, this, &RecordersetDlg::onCondDoubleClicked);
    connect(treeRec, &QTreeWidget::itemDoubleClicked, this, &RecordersetDlg::onRecDoubleClicked);
}

RecordersetDlg::~RecordersetDlg() = default;

// Runs at construction and again on each language change, so it may only set texts and must not
// touch what the user has entered.
void RecordersetDlg::RetranslateUi()
{
    setWindowTitle(tr("Recorder参数设置"));
    tabWidget->setTabText(0, tr("记录参数"));
    tabWidget->setTabText(1, tr("触发条件"));
    tabWidget->setTabText(2, tr("记录数据"));
    // The two labels have no member and are found by object name. The result is used without a
    // null test, so the names given in the constructor and here must stay the same.
    findChild<QLabel *>(QStringLiteral("label"))->setText(tr("时基"));
    findChild<QLabel *>(QStringLiteral("label_2"))->setText(tr("触发后记录数量"));
    btnOK->setText(tr("确定"));
    btnCancel->setText(tr("取消"));
    treeCond->setHeaderLabels({tr("变量"), tr("变量地址"), tr("条件"), tr("阈值")});
    treeRec->setHeaderLabels({tr("通道号"), tr("缓冲区大小"), tr("缓存变量名称"), tr("变量地址"), tr("变量宽度"),
                              tr("触发前最大数量"), tr("触发后最大数量"), tr("曲线颜色")});
}

void RecordersetDlg::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    RetranslateUi();
    // The operator cell holds a translated text, not a number. It is mapped to its state and
    // written back in the current language; a cell that maps to CROSS_NONE is left as it stands.
    QTreeWidgetItem *row = treeCond->topLevelItem(0);
    const int oper = LimitStateFromName(row->text(CSettingsTree::COND_OPER));
    if (oper != CROSS_NONE)
        row->setText(CSettingsTree::COND_OPER, LimitStateText(oper));
}

// The row's size cell and the post-trigger edit must be filled before the call, since both are
// read from the widgets. A buffer of 1024 bytes with width 4 holds 256 values; with 20 after the
// trigger, 236 remain before it. The division drops a remainder, so 1026 bytes also give 256.
void RecordersetDlg::ShowCounts(QTreeWidgetItem *row, quint32 width)
{
    const qint64 size = row->text(REC_SIZE).toLongLong(nullptr, 10);
    const qint64 post = editPostNum->text().trimmed().toLongLong(nullptr, 10);
    // Testing both for zero avoids a division by zero and shows 0 for a row without a buffer or a
    // variable.
    const qint64 pre = size > 0 && width > 0 ? size / qint64(width) - post : 0;
    row->setText(REC_PRE, QString::number(pre));
    row->setText(REC_POST, QString::number(post));
}

void RecordersetDlg::fillRecorderSettings(const RecorderParam &param, const RecorderBufferInfo &buffers)
{
    editTimeBase->setText(QString::number(param.timeBase));
    // Has to come before the channel loop below, where ShowCounts reads this edit.
    editPostNum->setText(QString::number(param.postNum));
    // Bounded by both sides: conditions beyond the existing row are ignored, and an empty list
    // leaves the row as it was.
    for (int i = 0; i < param.conds.size() && i < treeCond->topLevelItemCount(); ++i)
        CSettingsTree::ShowCondition(treeCond->topLevelItem(i), param.conds.at(i));
    // Every row shows its buffer's size, so that a variable chosen on an empty row gets its
    // counts too.
    for (int r = 0; r < treeRec->topLevelItemCount(); ++r) {
        QTreeWidgetItem *row = treeRec->topLevelItem(r);
        // With a count of 3, rows 0 to 2 can be edited and rows 3 and 4 are disabled.
        row->setDisabled(r >= buffers.count);
        row->setText(REC_SIZE, QString::number(BufferSize(buffers, row->text(REC_CHANNEL).toInt())));
    }

    VarHandle *engine = VarHandle::instance();
    for (const RecorderChannel &channel : param.channels) {
        QTreeWidgetItem *row = nullptr;
        for (int r = 0; r < treeRec->topLevelItemCount() && !row; ++r) {
            if (treeRec->topLevelItem(r)->text(REC_CHANNEL) == QString::number(channel.channel))
                row = treeRec->topLevelItem(r);
        }
        // A channel whose number has no row, such as 7 when the rows run from 0 to 4, is not shown
        // and so will be absent when the dialog is collected.
        if (!row)
            continue;
        // Without the engine's record the channel keeps its own address and width, so that
        // settings opened away from the target come back as they were.
        quint32 addr = channel.addr;
        quint32 width = channel.width;
        engine->GetVarAddrLen(channel.name, addr, width);
        row->setText(REC_NAME, channel.name);
        row->setText(REC_ADDR, HexAddrText(addr));
        row->setText(REC_WIDTH, QString::number(width));
        ShowCounts(row, width);
        CSettingsTree::SetColorCell(row, REC_COLOR, channel.color);
    }
}

bool RecordersetDlg::collectRecorderSettings(RecorderParam &param)
{
    // Both lists are emptied first because the caller may pass in a filled copy, whose old entries
    // would otherwise stay in front of the new ones.
    param.conds.clear();
    param.channels.clear();
    param.conds << CSettingsTree::ReadCondition(treeCond->topLevelItem(0), true);
    for (int r = 0; r < treeRec->topLevelItemCount(); ++r) {
        const QTreeWidgetItem *row = treeRec->topLevelItem(r);
        if (!IsTriggerVarName(row->text(REC_NAME)))
            continue;
        RecorderChannel channel;
        channel.channel = row->text(REC_CHANNEL).toInt(nullptr, 10);
        channel.name = row->text(REC_NAME);
        // Base 16 mirrors the HexAddrText used when filling, and the conversion accepts a 0x
        // prefix: "0x20000010" becomes 536870928. Width and channel number are decimal.
        channel.addr = row->text(REC_ADDR).toUInt(nullptr, 16);
        channel.width = row->text(REC_WIDTH).toUInt(nullptr, 10);
        channel.color = row->text(REC_COLOR);
        param.channels << channel;
    }
    // Text that is not a number would silently become 0 here; CheckSettings has turned such text
    // away before OK accepts.
    param.timeBase = editTimeBase->text().trimmed().toInt(nullptr, 10);
    param.postNum = editPostNum->text().trimmed().toInt(nullptr, 10);
    return true;
}

// Checks the time base, then the post-trigger count, then the condition, and returns at the first
// problem. Numbers are trimmed and parsed just as in collectRecorderSettings, so what passes here
// is read back as the same value. "0" passes; an empty text and "1.5" fail to parse, and "-1"
// parses but is below the limit.
QString RecordersetDlg::CheckSettings() const
{
    bool ok = false;
    const int timeBase = editTimeBase->text().trimmed().toInt(&ok, 10);
    if (!ok || timeBase < 0)
        return tr("时基必须是不小于0的整数: %1").arg(editTimeBase->text());
    const int postNum = editPostNum->text().trimmed().toInt(&ok, 10);
    if (!ok || postNum < 0)
        return tr("触发后记录数量必须是不小于0的整数: %1").arg(editPostNum->text());
    return CSettingsTree::CheckCondition(treeCond->topLevelItem(0), 1);
}

void RecordersetDlg::on_btnOK_clicked()
{
    const QString problem = CheckSettings();
    if (!problem.isEmpty()) {
        Prompter().Information(this, tr("提示"), problem);
        return;
    }
    accept();
}

void RecordersetDlg::on_btnCancel_clicked()
{
    reject();
}

void RecordersetDlg::onCondDoubleClicked(QTreeWidgetItem *item, int column)
{
    CSettingsTree::EditCondition(this, item, column);
}

void RecordersetDlg::onRecDoubleClicked(QTreeWidgetItem *item, int column)
{
    if (!item || item->isDisabled())
        return;
    if (column == REC_COLOR) {
        CSettingsTree::ChooseColor(this, item, REC_COLOR);
        return;
    }
    // The colour column has been dealt with above; a double click on one of the other seven
    // columns opens the choice of a variable for the whole row.
    if (column < REC_CHANNEL || column > REC_POST)
        return;
    // The counts are renewed only after a successful choice, with the width read from the cell
    // afterwards so that it is that of the new variable.
    if (CSettingsTree::ChoosePoint(this, item, REC_NAME, REC_ADDR, REC_WIDTH))
        ShowCounts(item, item->text(REC_WIDTH).toUInt(nullptr, 10));
}
