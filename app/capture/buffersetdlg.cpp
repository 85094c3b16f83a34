/*
 * Shows the recorder's buffer channels in a table, lets the user assign a variable to each, and
 * gives the result back as a RecorderBufferInfo. FillBufferChannels loads the table and enables OK
 * when there are buffers; MarkStale blocks OK until the next fill. The table texts are the working
 * data: a double click rewrites a row, and ReadBufferChannels parses the rows back. Nothing is
 * sent to the target from here.
 */
#include "buffersetdlg.h"

#include "selectpoint.h"
#include "vartexts.h"

#include <treefunc.h>

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

namespace {

// Text that is not a number, or does not fit 32 bits, gives 0. Example: "0x20000010" with base 16
// loses its prefix and gives 0x20000010.
quint32 UIntOf(const QString &text, int base = 10)
{
    QString digits = text.trimmed();
    if (base == 16 && digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    return digits.toUInt(nullptr, base);
}

} // namespace

BuffersetDlg::BuffersetDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("BuffersetDlg"));
    resize(838, 448);
    auto *layout = new QVBoxLayout(this);
    labelTip = new QLabel(this);
    labelTip->setObjectName(QStringLiteral("labelTip"));
    layout->addWidget(labelTip);

    auto *groupBox = new QGroupBox(this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *groupLayout = new QVBoxLayout(groupBox);
    treeBuffer = new QTreeWidget(groupBox);
    treeBuffer->setObjectName(QStringLiteral("treeBuffer"));
    groupLayout->addWidget(treeBuffer);
    layout->addWidget(groupBox);

    auto *timeRow = new QHBoxLayout;
    auto *labelTimeBase = new QLabel(this);
    labelTimeBase->setObjectName(QStringLiteral("labelTimeBase"));
    editTimeBase = new QLineEdit(QStringLiteral("1"), this);
    editTimeBase->setObjectName(QStringLiteral("editTimeBase"));
    editTimeBase->setMaximumWidth(120);
    timeRow->addWidget(labelTimeBase);
    timeRow->addWidget(editTimeBase);
    timeRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(timeRow);

    auto *buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnOK = new QPushButton(QIcon(QStringLiteral(":/images/yes.png")), QString(), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QIcon(QStringLiteral(":/images/no.png")), QString(), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    InitTreeStyle(treeBuffer, true);
    // Cell texts change through code only, although the rows carry the editable flag; a double
    // click must pick a variable, not open an editor.
    treeBuffer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeBuffer->setColumnCount(7);
    // Must come after the widgets have their object names, since it finds the group box and the
    // time base label by name, and after the column count is set.
    RetranslateUi();
    treeBuffer->setColumnWidth(COL_VAR, 180);
    treeBuffer->setColumnWidth(COL_ADDR, 100);
    for (int i = 0; i < CHANNEL_ROWS; ++i) {
        auto *row = new QTreeWidgetItem(
            {QString::number(i), QString(), QString(), QStringLiteral("null"), QStringLiteral("0x00000000"), QString(),
             QString()});
        row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
        treeBuffer->addTopLevelItem(row);
    }
    // Nothing can be confirmed until FillBufferChannels has brought buffers.
    btnOK->setEnabled(false);

    // Connects the on_btnOK_clicked and on_btnCancel_clicked slots by object name, so renaming a
    // button or its slot breaks the link without a compile error. The buttons must already exist
    // as children at this point.
    QMetaObject::connectSlotsByName(this);
    // Connected by hand because the slot's name does not follow the on_object_signal pattern.
    connect(treeBuffer, &QTreeWidget::itemDoubleClicked, this, &BuffersetDlg::onBufferDoubleClicked);
}

BuffersetDlg::~BuffersetDlg() = default;

// Sets fixed texts only, so it can run again on a language change without touching the channel
// rows.
void BuffersetDlg::RetranslateUi()
{
    setWindowTitle(tr("RTT缓存通道设置"));
    labelTip->setText(tr("一些有用的建议：\n")
                      + tr("1.[channel0]一般用于调试日志的输出，也可以缓存数据。\n  [channel0]的缓存对象为空时，将作为PRINTF()输出使用。\n"));
    findChild<QGroupBox *>(QStringLiteral("groupBox"))->setTitle(tr("RTT缓冲通道设置"));
    findChild<QLabel *>(QStringLiteral("labelTimeBase"))->setText(tr("数据缓存时基："));
    btnOK->setText(tr("确定"));
    btnCancel->setText(tr("取消"));
    treeBuffer->setHeaderLabels({tr("通道号"), tr("缓冲区大小"), tr("通道名称"), tr("缓存变量名称"), tr("变量地址"),
                                 tr("变量宽度"), tr("最大缓存数量")});
}

void BuffersetDlg::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}

// The first entry with the channel number wins; desc stays unchanged when there is none.
bool BuffersetDlg::FindBufferChannel(const RecorderBufferInfo &info, int channel, RttChannelDesc &desc)
{
    for (const RttChannelDesc &buffer : info.buffers) {
        if (buffer.channel == channel) {
            desc = buffer;
            return true;
        }
    }
    return false;
}

void BuffersetDlg::FillBufferChannels(const RecorderBufferInfo &info)
{
    editTimeBase->setText(QString::number(info.timeBase));
    for (int i = 0; i < treeBuffer->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = treeBuffer->topLevelItem(i);
        // Example: a count of 3 leaves rows 0 to 2 enabled and disables the rest.
        row->setDisabled(i >= info.count);
        RttChannelDesc desc;
        if (FindBufferChannel(info, i, desc)) {
            row->setText(COL_SIZE, QString::number(desc.size));
            row->setText(COL_NAME, desc.name);
            row->setText(COL_VAR, desc.varName);
            row->setText(COL_ADDR, HexAddrText(desc.addr));
            row->setText(COL_WIDTH, QString::number(desc.width));
            // Whole entries only: 1024 bytes at width 12 hold 85. Width 0 gives 0 instead of a
            // division by zero.
            row->setText(COL_MAX, QString::number(desc.width > 0 ? desc.size / desc.width : 0));
        } else {
            // Overwrites each cell except the channel number, so no values of an earlier fill
            // remain; "null" is the text ReadBufferChannels takes for no variable.
            row->setText(COL_SIZE, QStringLiteral("0"));
            row->setText(COL_NAME, QString());
            row->setText(COL_VAR, QStringLiteral("null"));
            row->setText(COL_ADDR, QStringLiteral("0x00000000"));
            row->setText(COL_WIDTH, QStringLiteral("0"));
            row->setText(COL_MAX, QStringLiteral("0"));
        }
    }
    // A fill without buffers counts as stale too, so OK stays blocked.
    m_stale = info.buffers.isEmpty();
    btnOK->setEnabled(!m_stale);
}

void BuffersetDlg::MarkStale()
{
    m_stale = true;
    btnOK->setEnabled(false);
}

bool BuffersetDlg::ReadBufferChannels(RecorderBufferInfo &info) const
{
    info = RecorderBufferInfo();
    const qulonglong timeBase = editTimeBase->text().trimmed().toULongLong(nullptr, 10);
    // Parsed in 64 bits so that a too large entry is seen as such: 3000000000 exceeds the int
    // range and becomes 0, as does text that is not a number.
    info.timeBase = timeBase <= qulonglong(std::numeric_limits<int>::max()) ? quint32(timeBase) : 0;
    for (int i = 0; i < treeBuffer->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = treeBuffer->topLevelItem(i);
        const QString var = row->text(COL_VAR);
        // A channel without a variable is left out, so the list can be shorter than the table and
        // each entry carries its own channel number.
        if (var.isEmpty() || var == QLatin1String("null"))
            continue;
        RttChannelDesc desc;
        desc.channel = int(UIntOf(row->text(COL_CHANNEL)));
        desc.size = UIntOf(row->text(COL_SIZE));
        desc.name = row->text(COL_NAME);
        desc.varName = var;
        desc.addr = UIntOf(row->text(COL_ADDR), 16);
        desc.width = UIntOf(row->text(COL_WIDTH));
        info.buffers << desc;
    }
    // False tells the caller that no row names a variable; the time base is filled in even then.
    return !info.buffers.isEmpty();
}

void BuffersetDlg::onBufferDoubleClicked(QTreeWidgetItem *item, int column)
{
    if (!item || item->isDisabled() || (column != COL_VAR && column != COL_ADDR))
        return;
    QString name;
    QString addr;
    QString width;
    // A selection that is not completed leaves the row as it was.
    if (!SelectPoint(this, item->text(COL_VAR), name, addr, width, POINT_LEAVES_ONLY))
        return;
    item->setText(COL_VAR, name);
    item->setText(COL_ADDR, addr);
    item->setText(COL_WIDTH, width);
    // The buffer size belongs to the channel and stays; only the number of entries follows the new
    // width. Example: 1024 bytes go from 256 entries to 512 when the width drops from 4 to 2.
    const quint32 size = UIntOf(item->text(COL_SIZE));
    const quint32 w = UIntOf(width);
    item->setText(COL_MAX, QString::number(w > 0 ? size / w : 0));
}

void BuffersetDlg::on_btnOK_clicked()
{
    // Backs up the disabled button: a stale table is not accepted even if the slot is called
    // another way.
    if (m_stale)
        return;
    accept();
}

void BuffersetDlg::on_btnCancel_clicked()
{
    reject();
}
