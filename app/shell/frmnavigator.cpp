/*
 * Keeps a two-level tree: fixed group rows, and under them window rows that carry their form type
 * in Qt::UserRole and their title as text. Group rows carry no type, and that absence is how the
 * handlers tell the two levels apart. Actions on a window row leave as signals with type and
 * title, so the row text must stay equal to the window's title. This class adds and removes window
 * rows only when called to, but a rename changes the row here before it is announced.
 */
#include "frmnavigator.h"

#include "navitreewidget.h"
#include "prompter.h"
#include "sharedicon.h"

#include <QCursor>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QStyleFactory>
#include <QTreeWidgetItem>

namespace {

struct RowLook
{
    int type;
    const char *icon;
};

// Icons of the window rows by form type.
constexpr RowLook kRowLooks[] = {
    {FORM_RUN_LOG, ":images/applog.png"},    {FORM_RTT_TERMINAL, ":images/rttlog.png"},
    {FORM_RTT_DATA, ":images/rttlog.png"},   {FORM_REGISTERS, ":images/registers.png"},
    {FORM_VALUE, ":images/view.png"},        {FORM_CURVE, ":images/plot.png"},
    {FORM_TRIGGER, ":images/trigger.png"},   {FORM_RECORDER, ":images/recorder.png"},
    {FORM_PARAMETER, ":images/reg2.png"},    {FORM_MOTOR, ":images/motor2.png"},
};

// A type missing from the table gives an empty path. A new form type therefore needs an entry here
// as well as a case in GroupOf, without which it gets no row at all.
QString RowIcon(int type)
{
    for (const RowLook &look : kRowLooks) {
        if (look.type == type)
            return QLatin1String(look.icon);
    }
    return QString();
}

// Relies on the numeric order of the form types: the kinds that can have several windows run from
// 7 to 11 without a gap, so 8 passes and 12 does not. Any type placed in this range needs a group,
// because RemoveWindowItem counts on GroupOf returning one.
bool IsMultipleType(int type)
{
    return type >= FORM_VALUE && type <= FORM_PARAMETER;
}

QTreeWidgetItem *NewGroup(QTreeWidget *tree, const char *icon)
{
    auto *group = new QTreeWidgetItem(tree);
    group->setIcon(0, SharedIcon(QLatin1String(icon)));
    // Expanding works only on an item that is already in a tree, which the constructor above has
    // seen to.
    group->setExpanded(true);
    return group;
}

} // namespace

FrmNavigator::FrmNavigator(QWidget *parent) : MyWidget(parent)
{
    m_formType = FORM_NAVIGATOR;
    resize(410, 443);
    setWindowTitle(tr("Form"));
    auto *gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    m_tree = new NaviTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("treeNavi"));
    gridLayout->addWidget(m_tree, 0, 0, 1, 1);
    setAcceptDrops(true);

    m_tree->setColumnCount(1);
    // The factory returns null for a style it does not have, and the tree then keeps its current
    // one. setStyle takes no ownership, so the tree becomes the style's parent and deletes it.
    if (QStyle *style = QStyleFactory::create(QStringLiteral("windows"))) {
        style->setParent(m_tree);
        m_tree->setStyle(style);
    }
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);

    // The order of creation is the order on screen. All groups must exist before RetranslateUi,
    // which writes to each of them.
    m_basicGroup = NewGroup(m_tree, ":images/open.png");
    m_valueGroup = NewGroup(m_tree, ":images/view.png");
    m_curveGroup = NewGroup(m_tree, ":images/plot.png");
    m_triggerGroup = NewGroup(m_tree, ":images/trigger.png");
    m_recorderGroup = NewGroup(m_tree, ":images/recorder.png");
    m_paramGroup = NewGroup(m_tree, ":images/reg2.png");
    m_triggerGroup->setHidden(true);
    m_recorderGroup->setHidden(true);
    RetranslateUi();

    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &FrmNavigator::itemDoubleClicked);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &FrmNavigator::itemContextMenuRequested);
}

FrmNavigator::~FrmNavigator() = default;

QTreeWidgetItem *FrmNavigator::GroupOf(int type) const
{
    switch (type) {
    case FORM_RUN_LOG:
    case FORM_RTT_TERMINAL:
    case FORM_RTT_DATA:
    case FORM_REGISTERS:
    case FORM_MOTOR:
        return m_basicGroup;
    case FORM_VALUE:
        return m_valueGroup;
    case FORM_CURVE:
        return m_curveGroup;
    case FORM_TRIGGER:
        return m_triggerGroup;
    case FORM_RECORDER:
        return m_recorderGroup;
    case FORM_PARAMETER:
        return m_paramGroup;
    default:
        return nullptr;
    }
}

// A group row has nothing under Qt::UserRole, so its variant is invalid and the result is
// FORM_NONE; a null row ends the same way.
int FrmNavigator::RowType(const QTreeWidgetItem *row)
{
    const QVariant data = row ? row->data(0, Qt::UserRole) : QVariant();
    bool ok = false;
    const int type = data.toInt(&ok);
    return data.isValid() && ok ? type : FORM_NONE;
}

void FrmNavigator::AddWindowItem(int type, const QString &title)
{
    QTreeWidgetItem *group = GroupOf(type);
    if (!group)
        return;
    auto *row = new QTreeWidgetItem(group, QStringList{title});
    row->setData(0, Qt::UserRole, type);
    row->setIcon(0, SharedIcon(RowIcon(type)));
}

void FrmNavigator::RemoveWindowItem(int type, const QString &title)
{
    // The row of a single window, such as the run log with type 3, stays in the tree.
    if (!IsMultipleType(type))
        return;
    QTreeWidgetItem *group = GroupOf(type);
    for (int i = 0; i < group->childCount(); ++i) {
        if (group->child(i)->text(0) == title) {
            // takeChild hands the item to the caller, so it is deleted here. Leaving at once
            // limits the removal to the first match and avoids walking on with shifted indexes.
            delete group->takeChild(i);
            return;
        }
    }
}

bool FrmNavigator::TitleInUse(const QString &title) const
{
    for (const QTreeWidgetItem *group : {m_valueGroup, m_curveGroup, m_triggerGroup, m_recorderGroup, m_paramGroup}) {
        for (int i = 0; i < group->childCount(); ++i) {
            if (group->child(i)->text(0) == title)
                return true;
        }
    }
    return false;
}

void FrmNavigator::itemDoubleClicked(QTreeWidgetItem *row, int column)
{
    Q_UNUSED(column)
    const int type = RowType(row);
    if (type != FORM_NONE)
        emit showWindow(type, row->text(0));
}

void FrmNavigator::itemContextMenuRequested(const QPoint &pos)
{
    QTreeWidgetItem *row = m_tree->itemAt(pos);
    if (!row)
        return;
    const int type = RowType(row);
    QMenu menu(this);
    QAction *rename = nullptr;
    QAction *remove = nullptr;
    QAction *hide = nullptr;
    QAction *create = nullptr;
    int newType = FORM_NONE;
    if (type != FORM_NONE) {
        if (IsMultipleType(type)) {
            rename = menu.addAction(tr("修改窗口名称"));
            menu.addSeparator();
            remove = menu.addAction(tr("删除窗口"));
        }
        hide = menu.addAction(tr("隐藏窗口"));
    } else if (row == m_valueGroup) {
        create = menu.addAction(tr("新建数值窗口"));
        newType = FORM_VALUE;
    } else if (row == m_curveGroup) {
        create = menu.addAction(tr("新建曲线窗口"));
        newType = FORM_CURVE;
    } else if (row == m_triggerGroup) {
        create = menu.addAction(tr("新建Trigger窗口"));
        newType = FORM_TRIGGER;
    } else if (row == m_recorderGroup) {
        create = menu.addAction(tr("新建Recorder窗口"));
        newType = FORM_RECORDER;
    } else if (row == m_paramGroup) {
        create = menu.addAction(tr("新建参数调整窗口"));
        newType = FORM_PARAMETER;
    }

    QAction *chosen = Prompter().ExecMenu(&menu, QCursor::pos());
    // Actions that were not added are still null, so a dismissed menu must end here: on a group
    // row a null choice would otherwise equal rename.
    if (!chosen)
        return;
    // Copied before any signal goes out, because a receiver may answer by removing the row.
    const QString title = row->text(0);
    if (chosen == rename)
        RenameWindowItem(row, title, type);
    else if (chosen == hide)
        emit hideWindow(type, title);
    else if (chosen == remove)
        emit closeWindow(type, title);
    else if (chosen == create)
        emit newWindow(newType);
}

void FrmNavigator::RenameWindowItem(QTreeWidgetItem *row, const QString &oldTitle, int type)
{
    QString title = oldTitle;
    // An unchanged title has to be ruled out before TitleInUse, which would find this very row and
    // report a clash.
    if (!Prompter().GetText(window(), tr("修改窗口名称"), tr("输入新的窗口名称"), title) || title.isEmpty()
        || title == oldTitle)
        return;
    // Window titles name docks and saved layouts and find windows for the tools: they stay
    // unique across every kind of window, not only within the group.
    if (TitleInUse(title)) {
        Prompter().Warning(window(), tr("窗口名称错误"), tr("您输入的窗口名称与现有名称重复，请重新输入!"));
        return;
    }
    // The row changes first, so a receiver of modiWindow already finds the new title in the tree.
    row->setText(0, title);
    emit modiWindow(type, oldTitle, title);
}

void FrmNavigator::RetranslateUi()
{
    m_tree->setHeaderLabels({tr("活动窗口列表")});
    m_basicGroup->setText(0, tr("基础窗口"));
    m_valueGroup->setText(0, tr("数值窗口"));
    m_curveGroup->setText(0, tr("曲线窗口"));
    m_triggerGroup->setText(0, tr("Trigger窗口"));
    m_recorderGroup->setText(0, tr("Recorder窗口"));
    m_paramGroup->setText(0, tr("参数调整窗口"));
}

void FrmNavigator::SetSingleWindowTitle(int type, const QString &title)
{
    if (IsMultipleType(type))
        return;
    QTreeWidgetItem *group = GroupOf(type);
    // The basic group mixes several types, so each row's own type is compared; a type without a
    // group never enters the loop.
    for (int i = 0; group && i < group->childCount(); ++i) {
        if (RowType(group->child(i)) == type)
            group->child(i)->setText(0, title);
    }
}
