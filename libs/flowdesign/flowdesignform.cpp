/*
 * Builds and runs an editor with a list of tickets on the left and the chosen ticket's fields and
 * steps on the right. InitConfig sets the folder, InitTickets then reads each listed file into a
 * record owned by its row, and ticketSelectionChanged copies a record into the widgets. Edits live
 * in the widgets until CollectTicketData copies them back, which happens when the selection moves
 * on and before the Save and Close buttons write. m_shownRow is the row whose record the widgets
 * stand for, so it must be reset before that row is deleted.
 */
#include "flowdesignform.h"

#include "cflowmodel.h"
#include "mytreewidget.h"
#include "stepdelegate.h"
#include "treefunc.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTranslator>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Without an AM/PM marker hh counts 24 hours, so five past two in the afternoon is written
// 14:05:00.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// A ticket-list row owns the record it stands for, so the record goes with the row.
class TicketItem : public QTreeWidgetItem
{
public:
    // TicketOf checks this number before it casts. Qt reserves the values below UserType (1000)
    // for itself, so 1001 tells these rows from plain items.
    static const int Type = QTreeWidgetItem::UserType + 1;

    // The row text is taken from the record once and does not follow later changes to ticket.name;
    // SaveTicket compares the two to notice a renamed ticket.
    explicit TicketItem(const SeqTicket& t)
        : QTreeWidgetItem(Type)
        , ticket(t)
    {
        setIcon(0, QIcon(QStringLiteral(":/images/ticket.png")));
        setText(0, t.name);
    }

    SeqTicket ticket;
};

// Falls back to 0 when a cell holds no whole decimal number: "15" gives 15, while "", "2.5" and
// "abc" give 0.
int IntOf(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

// BuildUi has to come first, because InitHeaders and the connections use the widgets it creates.
FlowDesignForm::FlowDesignForm(QWidget* parent)
    : QWidget(parent)
    , m_translator(new QTranslator(this))
{
    BuildUi();
    InitHeaders();

    connect(ui.treeTicket, &QWidget::customContextMenuRequested, this, &FlowDesignForm::ticketContextMenuRequested);
    connect(ui.treeTicket, &QTreeWidget::itemSelectionChanged, this, &FlowDesignForm::ticketSelectionChanged);
    connect(ui.treeStep, &QWidget::customContextMenuRequested, this, &FlowDesignForm::stepContextMenuRequested);
    connect(ui.treeStep, &QTreeWidget::itemDoubleClicked, this, &FlowDesignForm::stepDoubleClicked);
}

FlowDesignForm::~FlowDesignForm() = default;

void FlowDesignForm::BuildUi()
{
    setObjectName(QStringLiteral("FlowDesignForm"));
    resize(1192, 642);

    auto* mainLayout = new QVBoxLayout(this);
    ui.splitter = new QSplitter(Qt::Horizontal, this);
    ui.splitter->setObjectName(QStringLiteral("splitter"));
    mainLayout->addWidget(ui.splitter);

    ui.treeTicket = new QTreeWidget(ui.splitter);
    ui.treeTicket->setObjectName(QStringLiteral("treeTicket"));

    auto* right = new QWidget(ui.splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);

    ui.groupBox = new QGroupBox(right);
    ui.groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* grid = new QGridLayout(ui.groupBox);
    // The object names matter to code that looks widgets up by name, so each field gets one along
    // with its parent.
    auto makeEdit = [this](const char* name) {
        auto* edit = new QLineEdit(ui.groupBox);
        edit->setObjectName(QLatin1String(name));
        return edit;
    };
    ui.labelName = new QLabel(ui.groupBox);
    ui.editName = makeEdit("editName");
    ui.labelApp = new QLabel(ui.groupBox);
    ui.editApp = makeEdit("editApp");
    ui.editApp->setReadOnly(true);
    ui.labelDesc = new QLabel(ui.groupBox);
    ui.editDesc = makeEdit("editDesc");
    ui.labelCreate = new QLabel(ui.groupBox);
    ui.editCreate = makeEdit("editCreate");
    ui.labelModify = new QLabel(ui.groupBox);
    ui.editModify = makeEdit("editModify");
    grid->addWidget(ui.labelName, 0, 0);
    grid->addWidget(ui.editName, 0, 1);
    grid->addWidget(ui.labelApp, 0, 2);
    grid->addWidget(ui.editApp, 0, 3);
    grid->addWidget(ui.labelDesc, 1, 0);
    grid->addWidget(ui.editDesc, 1, 1, 1, 3);
    grid->addWidget(ui.labelCreate, 2, 0);
    grid->addWidget(ui.editCreate, 2, 1);
    grid->addWidget(ui.labelModify, 2, 2);
    grid->addWidget(ui.editModify, 2, 3);
    rightLayout->addWidget(ui.groupBox);

    ui.treeStep = new MyTreeWidget(right);
    ui.treeStep->setObjectName(QStringLiteral("treeStep"));
    rightLayout->addWidget(ui.treeStep);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // The buttons start without text; RetranslateUi supplies it, so that every caption set there
    // can be renewed when the language changes.
    ui.btnSave = new QPushButton(QIcon(QStringLiteral(":/common_images/save.png")), QString(), right);
    ui.btnSave->setObjectName(QStringLiteral("btnSave"));
    ui.btnSave->setMaximumHeight(25);
    ui.btnClose = new QPushButton(QIcon(QStringLiteral(":/common_images/no.png")), QString(), right);
    ui.btnClose->setObjectName(QStringLiteral("btnClose"));
    ui.btnClose->setMaximumHeight(25);
    buttons->addWidget(ui.btnSave);
    buttons->addWidget(ui.btnClose);
    rightLayout->addLayout(buttons);

    // The splitter shares out its real width in this proportion, so the list gets about a fifth,
    // whatever the window size.
    ui.splitter->setSizes({200, 800});

    InitTreeStyle(ui.treeTicket, true);
    InitTreeStyle(ui.treeStep, true);
    // With no edit triggers a cell opens only through editItem, which lets stepDoubleClicked
    // decide by column what may be typed over.
    ui.treeStep->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* delegate = new StepDelegate(ui.treeStep);
    delegate->SetForm(this);
    ui.treeStep->setItemDelegate(delegate);

    RetranslateUi();
    // Connects on_btnSave_clicked and on_btnClose_clicked by matching the middle part of the slot
    // name to a child's object name. It must run after the buttons exist and are named, and
    // renaming a button without its slot breaks the link.
    QMetaObject::connectSlotsByName(this);
}

// Sets the texts that depend on the language, both at start and on each LanguageChange event. The
// tree headers are not among them; InitHeaders sets those.
void FlowDesignForm::RetranslateUi()
{
    setWindowTitle(tr("序列化控制流程编辑"));
    ui.groupBox->setTitle(tr("操作流程信息"));
    ui.labelName->setText(tr("流程名称"));
    ui.labelApp->setText(tr("所属模块"));
    ui.labelDesc->setText(tr("流程描述"));
    ui.labelCreate->setText(tr("创建时间"));
    ui.labelModify->setText(tr("修改时间"));
    ui.btnSave->setText(tr("保存"));
    ui.btnClose->setText(tr("关闭"));
}

// Installing or removing a translator makes Qt send LanguageChange to the widgets, which is how
// the captions follow LoadLanguage.
void FlowDesignForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}

// The base version reports that nothing was accepted, so EditStepCondition leaves the row as it is
// unless a derived class overrides this.
bool FlowDesignForm::GetActCondition(QString& condition)
{
    Q_UNUSED(condition)
    return false;
}

// As with GetActCondition, false means no new value, and EditStepAction then changes neither the
// row nor the modified mark.
bool FlowDesignForm::GetAction(QString& actType, QString& actObj)
{
    Q_UNUSED(actType)
    Q_UNUSED(actObj)
    return false;
}

// Only stores the settings and prepares the folder; InitTickets does the reading and must be
// called afterwards. A folder that cannot be created is logged, and the form still keeps its path.
void FlowDesignForm::InitConfig(const QString& folder, const QString& appName)
{
    m_folder = folder;
    m_appName = appName;
    if (!folder.isEmpty() && !QDir(folder).exists() && !QDir().mkpath(folder))
        qWarning().noquote() << QStringLiteral("cannot create ticket folder ") + folder;
}

// The translator is taken out first, so any language other than English shows the source texts.
// InitHeaders is called directly because the LanguageChange handler does not cover the headers.
void FlowDesignForm::LoadLanguage(enumLanguage language)
{
    QCoreApplication::removeTranslator(m_translator);
    if (language == LanguageEnglish) {
        if (m_translator->load(QStringLiteral(":/i18n/flowdesign_en.qm")))
            QCoreApplication::installTranslator(m_translator);
        else
            qWarning() << "flowdesign: English translation not found";
    }
    InitHeaders();
}

void FlowDesignForm::InitHeaders()
{
    ui.treeTicket->setHeaderLabels({tr("流程列表")});
    ui.treeTicket->setSelectionMode(QAbstractItemView::SingleSelection);

    ui.treeStep->setHeaderLabels({tr("步骤号"), tr("描述"), tr("执行条件"), tr("动作类型"),
                                  tr("动作对象"), tr("超时时间(s)"), tr("执行后延时(s)")});
    ui.treeStep->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui.treeStep->setColumnWidth(ColDesc, 200);
    ui.treeStep->setColumnWidth(ColCondition, 150);
    ui.treeStep->setColumnWidth(ColActObj, 200);
}

// The tree takes ownership of the row, and with it of the copied record.
QTreeWidgetItem* FlowDesignForm::AddTicketRow(const SeqTicket& ticket)
{
    auto* row = new TicketItem(ticket);
    ui.treeTicket->addTopLevelItem(row);
    return row;
}

// Gives a pointer into the row itself, valid only as long as the row lives. A null row or one of
// another type gives nullptr, so callers can pass a lookup result straight in.
SeqTicket* FlowDesignForm::TicketOf(QTreeWidgetItem* row)
{
    if (!row || row->type() != TicketItem::Type)
        return nullptr;
    return &static_cast<TicketItem*>(row)->ticket;
}

// Rebuilds the list from the folder and shows the first ticket. Field contents not yet collected
// are dropped, because m_shownRow is reset before anything could write them back.
void FlowDesignForm::InitTickets()
{
    m_shownRow = nullptr;
    {
        // Clearing deletes the rows, so the selection handler must stay quiet until the tree is
        // empty.
        const QSignalBlocker block(ui.treeTicket);
        ui.treeTicket->clear();
    }

    for (const QString& name : CFlowModel::GetTicketList(m_folder)) {
        qDebug().noquote() << name;
        SeqTicket ticket;
        // A file that fails to read still gets a row, so the user sees that it exists.
        if (!CFlowModel::ReadTicketFile(&ticket, CFlowModel::TicketFilePath(m_folder, name)))
            qWarning() << "read ticket failed!";
        QTreeWidgetItem* row = AddTicketRow(ticket);
        // The row is listed under the name from the folder listing, not the name inside the
        // record. The two can differ, and SaveTicket depends on seeing that.
        row->setText(0, name);
    }

    if (QTreeWidgetItem* first = ui.treeTicket->topLevelItem(0)) {
        ui.treeTicket->clearSelection();
        ui.treeTicket->setCurrentItem(first);
        first->setSelected(true);
        // Setting the current item normally runs the handler through the signal; this call covers
        // the case where the signal did not come, and the test avoids showing the ticket twice.
        if (m_shownRow != first)
            ticketSelectionChanged();
    }
}

// Swaps the ticket in the widgets: first the old one is collected, then the new one is shown. The
// order matters because both use the same fields and step tree.
void FlowDesignForm::ticketSelectionChanged()
{
    const QList<QTreeWidgetItem*> selected = ui.treeTicket->selectedItems();
    // An empty selection keeps the old ticket and m_shownRow in place, so callers may call
    // clearSelection before choosing a row without losing edits.
    if (selected.isEmpty())
        return;

    if (m_shownRow) {
        qDebug().noquote() << QStringLiteral("previous ticket: ") + m_shownRow->text(0);
        // This must happen before treeStep is cleared, or the old ticket would be collected with
        // no steps.
        CollectTicketData(TicketOf(m_shownRow));
    }

    QTreeWidgetItem* row = selected.first();
    qDebug().noquote() << QStringLiteral("current ticket: ") + row->text(0);
    ui.treeStep->clear();

    const SeqTicket* ticket = TicketOf(row);
    if (ticket) {
        ShowTicketInfo(*ticket);
        QList<QTreeWidgetItem*> rows;
        rows.reserve(ticket->steps.size());
        for (const SeqStep& step : ticket->steps) {
            auto* stepRow = new QTreeWidgetItem;
            ShowStep(stepRow, step);
            rows.append(stepRow);
        }
        ui.treeStep->addTopLevelItems(rows);
    }
    m_shownRow = row;
}

// Rebuilds the record from the widgets, so it must be given the ticket they currently show; any
// other record would be overwritten with foreign data.
void FlowDesignForm::CollectTicketData(SeqTicket* ticket)
{
    if (!ticket)
        return;
    ticket->name = ui.editName->text();
    ticket->appName = ui.editApp->text();
    ticket->desc = ui.editDesc->text();
    ticket->createTime = ui.editCreate->text();
    ticket->modifyTime = ui.editModify->text();

    ticket->steps.clear();
    for (int i = 0; i < ui.treeStep->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = ui.treeStep->topLevelItem(i);
        SeqStep step;
        step.ticketName = ticket->name;
        // Numbers come from the position, not from the cell text, so after a drag or a deletion
        // the steps still run 1, 2, 3 without gaps.
        step.no = i + 1;
        step.desc = row->text(ColDesc);
        step.actCondition = row->text(ColCondition);
        step.actType = row->text(ColActType);
        step.actObj = row->text(ColActObj);
        step.timeOut = IntOf(row->text(ColTimeOut));
        step.timeDelay = IntOf(row->text(ColTimeDelay));
        ticket->steps.append(step);
    }
}

void FlowDesignForm::ticketContextMenuRequested(const QPoint& pos)
{
    // Null when the click lands on empty space; the menu then offers only the creation of a
    // ticket.
    QTreeWidgetItem* row = ui.treeTicket->itemAt(pos);
    QMenu menu(this);
    menu.addAction(tr("新建流程"), this, &FlowDesignForm::AddNewTicket);
    if (row) {
        menu.addAction(tr("删除流程"), this, [this, row] { RemoveTicketWithFile(row); });
        menu.addAction(tr("复制流程"), this, &FlowDesignForm::CopyTicket);
        menu.addSeparator();
        menu.addAction(tr("保存流程"), this, [this] {
            QStringList refused;
            for (QTreeWidgetItem* selected : ui.treeTicket->selectedItems()) {
                if (!SaveTicket(selected) && !m_saveRefusal.isEmpty())
                    refused.append(m_saveRefusal);
            }
            if (!refused.isEmpty())
                QMessageBox::warning(this, tr("提示"), tr("以下流程保存失败:\n%1").arg(refused.join(QLatin1Char('\n'))));
        });
    }
    // exec blocks until the menu closes, so the local menu and the captured row are still there
    // when a chosen action runs.
    menu.exec(QCursor::pos());
}

// Adds a ticket in memory only; its file appears when it is saved. The name is checked against the
// list first and then against what can be a file name.
void FlowDesignForm::AddNewTicket()
{
    bool ok = false;
    const QString name = QInputDialog::getText(this, tr("新建序列化流程"), tr("请输入流程名称:"),
                                               QLineEdit::Normal, QString(), &ok);
    if (!ok || name.isEmpty())
        return;
    if (FindTicket(name)) {
        QMessageBox::information(this, tr("创建失败"), tr("序列化控制流程名称已存在!"));
        return;
    }
    // TicketFilePath gives an empty path for a name it cannot use, which is tested here so that
    // the user hears of it before typing in steps.
    if (CFlowModel::TicketFilePath(m_folder, name).isEmpty()) {
        QMessageBox::information(this, tr("创建失败"), tr("流程名称不能包含\"/\"、\"\\\"或\"..\"!"));
        return;
    }

    SeqTicket ticket;
    ticket.name = name;
    ticket.appName = m_appName;
    QTreeWidgetItem* row = AddTicketRow(ticket);
    ui.treeTicket->clearSelection();
    // Selecting the new row runs ticketSelectionChanged, which collects the previous ticket and
    // empties the step tree for this one.
    ui.treeTicket->setCurrentItem(row);
    row->setSelected(true);
    ShowTicketInfo(*TicketOf(row));
}

// Copies the record of the current row, steps included, and names it after the row text: "A"
// becomes "A副本". The copy is not selected, so the shown ticket stays as it is.
void FlowDesignForm::CopyTicket()
{
    QTreeWidgetItem* current = ui.treeTicket->currentItem();
    const SeqTicket* source = TicketOf(current);
    if (!source)
        return;
    SeqTicket copy = *source;
    copy.name = current->text(0) + tr("副本");
    qDebug().noquote() << copy.name;
    AddTicketRow(copy);
}

// Resetting m_shownRow keeps the next selection change from collecting the emptied fields into a
// record.
void FlowDesignForm::ClearShownTicket()
{
    m_shownRow = nullptr;
    ui.editName->clear();
    ui.editApp->clear();
    ui.editDesc->clear();
    ui.editCreate->clear();
    ui.editModify->clear();
    ui.treeStep->clear();
}

// Rows that are null or not at the top level of the list are ignored.
void FlowDesignForm::DelTicket(QTreeWidgetItem* row)
{
    if (!row || ui.treeTicket->indexOfTopLevelItem(row) < 0)
        return;
    // The shown row must be let go before the delete. Deleting can move the selection and run
    // ticketSelectionChanged, which would otherwise collect into a record that is already
    // destroyed.
    if (row == m_shownRow)
        ClearShownTicket();
    delete row;
}

void FlowDesignForm::RemoveTicketWithFile(QTreeWidgetItem* row)
{
    if (!row || ui.treeTicket->indexOfTopLevelItem(row) < 0)
        return;
    const QString name = row->text(0);
    if (QMessageBox::question(this, tr("删除"), tr("此操作会将该流程文件也删除，是否继续?"),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;

    // The file the row was listed from, and nothing else.
    const QString path = CFlowModel::TicketFilePath(m_folder, name);
    // A ticket never saved has no file and simply leaves the list. If an existing file cannot be
    // removed, the row stays too, so list and folder keep agreeing.
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path)) {
        QMessageBox::warning(this, tr("删除"), tr("删除流程文件失败: %1").arg(QDir::toNativeSeparators(path)));
        return;
    }
    DelTicket(row);
}

void FlowDesignForm::stepContextMenuRequested(const QPoint& pos)
{
    QTreeWidgetItem* row = ui.treeStep->itemAt(pos);
    QMenu menu(this);
    menu.addAction(tr("新建步骤"), this, [this] {
        // Steps are stored in the ticket whose row is shown, so one must be selected before a step
        // is added.
        if (ui.treeTicket->selectedItems().isEmpty()) {
            QMessageBox::information(this, tr("提示"), tr("请先创建或选择序列化流程，再添加步骤!"));
            return;
        }
        AddNewStep();
    });
    if (row) {
        menu.addAction(tr("删除步骤"), this, [this] {
            // selectedItems returns a separate list, so deleting rows does not disturb the loop,
            // and DelStep looks up each index afresh.
            for (QTreeWidgetItem* selected : ui.treeStep->selectedItems())
                DelStep(selected);
        });
    }
    menu.exec(QCursor::pos());
}

// Adds the step to the tree only; the record receives it with the next CollectTicketData. With
// three rows present the description becomes "步骤4", and RenumberRows puts 4 in the number column.
void FlowDesignForm::AddNewStep()
{
    SeqStep step;
    step.desc = tr("步骤%1").arg(ui.treeStep->topLevelItemCount() + 1);
    auto* row = new QTreeWidgetItem;
    ShowStep(row, step);
    ui.treeStep->addTopLevelItem(row);
    ui.treeStep->RenumberRows();
}

// An index of -1 covers both null and a row that is not at the top level. takeTopLevelItem hands
// over ownership, so the row has to be deleted here.
void FlowDesignForm::DelStep(QTreeWidgetItem* row)
{
    const int index = row ? ui.treeStep->indexOfTopLevelItem(row) : -1;
    if (index < 0)
        return;
    delete ui.treeStep->takeTopLevelItem(index);
    ui.treeStep->RenumberRows();
}

void FlowDesignForm::stepDoubleClicked(QTreeWidgetItem* item, int column)
{
    if (!item)
        return;
    // Plain text columns are edited in the cell, while condition and action go through the
    // overridable dialogs. The step number falls to default because it is derived from the
    // position.
    switch (column) {
    case ColDesc:
    case ColTimeOut:
    case ColTimeDelay:
        ui.treeStep->editItem(item, column);
        break;
    case ColCondition:
        EditStepCondition();
        break;
    case ColActType:
    case ColActObj:
        EditStepAction();
        break;
    default:
        break;
    }
}

// Marks the form as modified, which makes the Close button ask about saving.
void FlowDesignForm::stepTextChanged(const QString& text)
{
    Q_UNUSED(text)
    m_modified = true;
    UpdateModiTime();
}

// Writes the stamp to the field only; it reaches the record through CollectTicketData like the
// other edits.
void FlowDesignForm::UpdateModiTime()
{
    ui.editModify->setText(QDateTime::currentDateTime().toString(kTimeFormat));
}

void FlowDesignForm::EditStepCondition()
{
    QTreeWidgetItem* row = ui.treeStep->currentItem();
    if (!row)
        return;
    // The present text is passed in as the starting value, and the row is touched only after
    // acceptance, so cancelling leaves no trace.
    QString condition = row->text(ColCondition);
    if (!GetActCondition(condition))
        return;
    row->setText(ColCondition, condition);
    m_modified = true;
    UpdateModiTime();
}

void FlowDesignForm::EditStepAction()
{
    QTreeWidgetItem* row = ui.treeStep->currentItem();
    if (!row)
        return;
    QString actType = row->text(ColActType);
    QString actObj = row->text(ColActObj);
    if (!GetAction(actType, actObj))
        return;
    row->setText(ColActType, actType);
    row->setText(ColActObj, actObj);
    // The description is rewritten from the action, replacing what was there: type "Open" with
    // object "Valve1" gives "Open(Valve1)".
    row->setText(ColDesc, actType + QLatin1Char('(') + actObj + QLatin1Char(')'));
    m_modified = true;
    UpdateModiTime();
}

// Compares with the row text, exactly and case-sensitively, not with the name in the record. The
// first match wins, and nullptr means the name is free in the list.
SeqTicket* FlowDesignForm::FindTicket(const QString& name) const
{
    for (int i = 0; i < ui.treeTicket->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = ui.treeTicket->topLevelItem(i);
        if (row->text(0) == name)
            return TicketOf(row);
    }
    return nullptr;
}

QString FlowDesignForm::GetSelName() const
{
    const QTreeWidgetItem* row = ui.treeTicket->currentItem();
    return row ? row->text(0) : QString();
}

// Goes by the selection, whereas GetSelName goes by the current item; nullptr when nothing is
// selected.
SeqTicket* FlowDesignForm::GetCurTicket() const
{
    const QList<QTreeWidgetItem*> selected = ui.treeTicket->selectedItems();
    return selected.isEmpty() ? nullptr : TicketOf(selected.first());
}

// The path comes from the record's name, not from the row text, so a name edited in the field
// decides which file is written. An empty path means the name is unusable.
bool FlowDesignForm::SaveTicketFile(SeqTicket* ticket)
{
    const QString path = CFlowModel::TicketFilePath(m_folder, ticket->name);
    if (path.isEmpty()) {
        qWarning().noquote() << QStringLiteral("ticket not saved, unusable name: ") + ticket->name;
        return false;
    }
    return CFlowModel::WriteTicketFile(ticket, path);
}

bool FlowDesignForm::SaveTicket(QTreeWidgetItem* row)
{
    // Cleared first so that callers can tell the two kinds of failure apart: false with a text
    // here is a refused overwrite, false without one is any other failure.
    m_saveRefusal.clear();
    SeqTicket* ticket = TicketOf(row);
    if (!ticket)
        return false;
    // A record whose name is not the one its row was made for is written under its new
    // name only while no file of that name exists: such a file is another ticket (a copy
    // made by hand still carries the name of the ticket it was copied from).
    if (ticket->name != row->text(0)) {
        const QString target = CFlowModel::TicketFilePath(m_folder, ticket->name);
        if (!target.isEmpty() && QFileInfo::exists(target)) {
            // For a record named "B" in row "A" the message says that "B" does not match
            // "A.ticket" and that "B.ticket" exists. Passing both names in one arg call keeps a
            // "%2" inside a name from being replaced.
            m_saveRefusal = tr("流程名称\"%1\"与文件\"%2.ticket\"不符，且\"%1.ticket\"已存在，未覆盖")
                                .arg(ticket->name, row->text(0));
            qWarning().noquote() << QStringLiteral("ticket not saved, would overwrite another ticket: ") + target;
            return false;
        }
    }
    return SaveTicketFile(ticket);
}

// The record's name, or, when it has none (a ticket that could not be read, a name field
// emptied by the user), the name the ticket is listed under.
QString FlowDesignForm::FailedTicketName(QTreeWidgetItem* row)
{
    const SeqTicket* ticket = TicketOf(row);
    return ticket && !ticket->name.isEmpty() ? ticket->name : row->text(0);
}

// Writes the records, not the widgets, so the shown ticket must be collected beforehand. One
// failure does not stop the rest; each adds a line to m_failedSaves, either the refusal or the
// ticket's name.
int FlowDesignForm::SaveTickets()
{
    m_failedSaves.clear();
    int written = 0;
    for (int i = 0; i < ui.treeTicket->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = ui.treeTicket->topLevelItem(i);
        if (SaveTicket(row))
            ++written;
        else if (!m_saveRefusal.isEmpty())
            m_failedSaves.append(m_saveRefusal);
        else
            m_failedSaves.append(FailedTicketName(row));
    }
    // Whatever could not be written is still unsaved.
    if (m_failedSaves.isEmpty())
        m_modified = false;
    return written;
}

// Fills a row without adding it to the tree. CollectTicketData reads these same columns back, so a
// change to one needs the matching change in the other.
void FlowDesignForm::ShowStep(QTreeWidgetItem* row, const SeqStep& step)
{
    if (!row)
        return;
    // ItemIsEditable is needed for editItem to open a cell.
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled
                  | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled);
    row->setIcon(ColNo, QIcon(QStringLiteral(":/images/step.png")));
    row->setText(ColNo, QString::number(step.no));
    row->setText(ColDesc, step.desc);
    row->setText(ColCondition, step.actCondition);
    row->setText(ColActType, step.actType);
    row->setText(ColActObj, step.actObj);
    row->setText(ColTimeOut, QString::number(step.timeOut));
    row->setText(ColTimeDelay, QString::number(step.timeDelay));
}

void FlowDesignForm::ShowTicketInfo(const SeqTicket& ticket)
{
    ui.editName->setText(ticket.name);
    ui.editApp->setText(ticket.appName);
    ui.editDesc->setText(ticket.desc);
    ui.editCreate->setText(ticket.createTime);
    ui.editModify->setText(ticket.modifyTime);
}

void FlowDesignForm::CollectSelectedTicket()
{
    if (SeqTicket* ticket = GetCurTicket())
        CollectTicketData(ticket);
}

// reportCount only picks the wording of the success message; a failure always lists the tickets
// concerned.
bool FlowDesignForm::SaveAllAndReport(bool reportCount)
{
    const int written = SaveTickets();
    if (!m_failedSaves.isEmpty()) {
        QMessageBox::warning(this, tr("提示"), tr("保存%1组操作流程.").arg(written) + QLatin1Char('\n')
                                 + tr("以下流程保存失败:\n%1").arg(m_failedSaves.join(QLatin1Char('\n'))));
        return false;
    }
    if (reportCount)
        QMessageBox::information(this, tr("提示"), tr("保存%1组操作流程.").arg(written));
    else
        QMessageBox::information(this, tr("提示"), tr("保存成功"));
    return true;
}

// Collecting first brings the fields on screen into the record before the records are written.
void FlowDesignForm::on_btnSave_clicked()
{
    CollectSelectedTicket();
    SaveAllAndReport(true);
}

void FlowDesignForm::on_btnClose_clicked()
{
    // The question appears only when there are changes, and answering No closes without writing.
    if (m_modified
        && QMessageBox::question(this, tr("提示"), tr("有改动尚未保存，是否立即保存?"),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        CollectSelectedTicket();
        if (!SaveAllAndReport(false))
            return;   // stay open, so what could not be written is not thrown away
    }
    close();
}

// Merges a file into an existing record: the header fields are replaced, but the steps are
// appended, so two steps plus three from the file make five.
bool FlowDesignForm::readXML(SeqTicket* ticket, const QString& path)
{
    if (!ticket)
        return false;
    if (!QFile::exists(path)) {
        qDebug() << "读取失败";
        return false;
    }
    // Reading into a separate record leaves the caller's ticket untouched when the file cannot be
    // read.
    SeqTicket read;
    if (!CFlowModel::ReadTicketFile(&read, path))
        return false;
    ticket->name = read.name;
    ticket->appName = read.appName;
    ticket->desc = read.desc;
    ticket->createTime = read.createTime;
    ticket->modifyTime = read.modifyTime;
    ticket->steps += read.steps;
    return true;
}
