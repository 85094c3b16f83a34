/*
 * Tests the ticket editor form through its real widgets, with ticket files in a temporary folder.
 * Before each test init writes tickets "a" and "B", loads them into a new form and looks up its
 * two trees; cleanup removes everything again. Tests act on the form by selecting rows, clicking
 * buttons or calling its menu and double-click handlers, then compare the trees, the records and
 * the files read back. Dialogs and menus block their caller, so the answer to each has to be armed
 * before the call that opens it. The form's own condition and action dialogs are replaced by
 * overrides in FakeDesign.
 */
#include "cflowmodel.h"
#include "flowdesignform.h"
#include "modalscript.h"
#include "mytreewidget.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// The program's side of the editor: condition and action dialogs, scripted here.
class FakeDesign : public FlowDesignForm
{
public:
    // Notes the incoming text before deciding, so refused calls are recorded too. On refusal the
    // argument stays untouched, as after a cancelled dialog.
    bool GetActCondition(QString& condition) override
    {
        seen << condition;
        if (!accept)
            return false;
        condition = newCondition;
        return true;
    }
    // Works like GetActCondition, but joins both incoming values into one entry, for example
    // "null|null" for a step that has no action yet.
    bool GetAction(QString& actType, QString& actObj) override
    {
        seen << actType + QLatin1Char('|') + actObj;
        if (!accept)
            return false;
        actType = newType;
        actObj = newObj;
        return true;
    }

    // The answer of both hooks: true hands back the new values below, false acts as a cancel.
    bool accept = true;
    QString newCondition = QStringLiteral("speed>=3");
    QString newType = QStringLiteral("写值");
    QString newObj = QStringLiteral("speed=5");
    // One entry for each hook call, in call order, holding what the form passed in and not what it
    // got back.
    QStringList seen;
};

// Arms the answer and returns at once; the text is entered when the input dialog becomes the
// active modal widget. It must therefore run before the call that opens the dialog.
void AnswerInput(const QString& text)
{
    OnModal<QInputDialog>([text](QInputDialog* dlg) {
        dlg->setTextValue(text);
        dlg->accept();
    });
}

} // namespace

class TstFlowDesign : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir* m_dir = nullptr;
    // Ends with a slash, because file names are appended to it directly.
    QString m_folder;
    FakeDesign* m_form = nullptr;
    // Both trees belong to m_form and are looked up by object name in init; they are valid only
    // until cleanup deletes the form.
    QTreeWidget* m_tickets = nullptr;
    MyTreeWidget* m_steps = nullptr;

    // Writes a ticket file with one step per description. Numbers start at 1 and delays at 0, so
    // each step can be told apart by more than its text: for B, b1 gets number 1 and delay 0, b3
    // gets number 3 and delay 2.
    void Write(const QString& name, const QStringList& stepDescs)
    {
        SeqTicket t;
        t.name = name;
        t.appName = QStringLiteral("orvane");
        t.desc = name + QStringLiteral(" desc");
        for (int i = 0; i < stepDescs.size(); ++i) {
            SeqStep s;
            s.no = i + 1;
            s.desc = stepDescs.at(i);
            s.timeDelay = i;
            t.steps << s;
        }
        QVERIFY(CFlowModel::WriteTicketFile(&t, m_folder + name + QStringLiteral(".ticket")));
    }

    // Looks for the exact text in the first column and returns null when no row has it, which
    // tests also use to prove that a row is gone.
    QTreeWidgetItem* TicketRow(const QString& name) const
    {
        const auto found = m_tickets->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

    QStringList StepDescs() const
    {
        QStringList descs;
        for (int i = 0; i < m_steps->topLevelItemCount(); ++i)
            descs << m_steps->topLevelItem(i)->text(1);
        return descs;
    }

    QStringList StepNumbers() const
    {
        QStringList numbers;
        for (int i = 0; i < m_steps->topLevelItemCount(); ++i)
            numbers << m_steps->topLevelItem(i)->text(0);
        return numbers;
    }

    QLineEdit* Edit(const char* name) const { return m_form->findChild<QLineEdit*>(QLatin1String(name)); }

    // Making the row current is what loads the ticket into the right-hand side. The name field is
    // compared with the record's name and not with the row text, since the two differ for a file
    // copied by hand. A failed check in here leaves only this helper, not the calling test.
    void Select(const QString& name)
    {
        QTreeWidgetItem* row = TicketRow(name);
        QVERIFY(row);
        m_tickets->setCurrentItem(row);
        QCOMPARE(Edit("editName")->text(), m_form->FindTicket(name)->name);
    }

    // The result is in viewport coordinates, which the context menu handlers and MoveRow are
    // given.
    QPoint RowPos(QTreeWidget* tree, QTreeWidgetItem* row) const { return tree->visualItemRect(row).center(); }

    // Reads the file from disk into a new record, so the result shows what was saved and not what
    // the form holds in memory.
    SeqTicket ReadBack(const QString& name) const
    {
        SeqTicket t;
        CFlowModel::ReadTicketFile(&t, m_folder + name + QStringLiteral(".ticket"));
        return t;
    }

private slots:
    // The order matters: InitConfig creates the folder that Write needs, the files must exist
    // before InitTickets lists them, and the form is shown so that rows have positions the tests
    // can aim at.
    void init()
    {
        m_dir = new QTemporaryDir;
        m_folder = m_dir->path() + QStringLiteral("/proj/tickets/");
        m_form = new FakeDesign;
        m_form->InitConfig(m_folder, QStringLiteral("orvane"));
        QVERIFY(QDir(m_folder).exists());   // made on demand, with its parents
        Write(QStringLiteral("B"), {"b1", "b2", "b3"});
        Write(QStringLiteral("a"), {"a1", "a2"});
        m_form->InitTickets();
        m_form->show();
        m_tickets = m_form->findChild<QTreeWidget*>(QStringLiteral("treeTicket"));
        m_steps = m_form->findChild<MyTreeWidget*>(QStringLiteral("treeStep"));
        QVERIFY(m_tickets && m_steps);
    }

    void cleanup()
    {
        // The form goes first, while its folder still exists; deleting the QTemporaryDir then
        // removes the files.
        delete m_form;
        delete m_dir;
    }

    void listsAndShowsTickets()
    {
        QCOMPARE(m_tickets->topLevelItemCount(), 2);
        QCOMPARE(m_tickets->topLevelItem(0)->text(0), QStringLiteral("a"));   // case-insensitive order
        QCOMPARE(m_tickets->topLevelItem(1)->text(0), QStringLiteral("B"));
        QVERIFY(m_tickets->topLevelItem(0)->isSelected());
        QCOMPARE(Edit("editName")->text(), QStringLiteral("a"));
        QCOMPARE(Edit("editApp")->text(), QStringLiteral("orvane"));
        QCOMPARE(Edit("editDesc")->text(), QStringLiteral("a desc"));
        QVERIFY(Edit("editApp")->isReadOnly());
        QCOMPARE(StepDescs(), (QStringList{"a1", "a2"}));
        const QTreeWidgetItem* step = m_steps->topLevelItem(1);
        QCOMPARE(step->text(0), QStringLiteral("2"));
        QCOMPARE(step->text(2), QStringLiteral("null"));
        // Column 6 is the delay. Write gave the second step a delay of 1, the value of its
        // zero-based index.
        QCOMPARE(step->text(6), QStringLiteral("1"));
        QVERIFY(step->flags() & Qt::ItemIsEditable);
        QVERIFY(step->flags() & Qt::ItemIsDragEnabled);

        Select(QStringLiteral("B"));
        QCOMPARE(StepDescs(), (QStringList{"b1", "b2", "b3"}));
        QCOMPARE(m_form->GetSelName(), QStringLiteral("B"));
    }

    void unreadableTicketStillGetsARow()
    {
        QFile bad(m_folder + QStringLiteral("0bad.ticket"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // The tags are never closed, so parsing fails. The name starts with a digit to sort before
        // "a", which makes the broken ticket the first row and the one shown.
        bad.write("<ticket><step>");
        bad.close();
        // Each expected warning has to be announced before the call that prints it, and the test
        // fails if an announced one never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("解析xml文件失败.*")));
        QTest::ignoreMessage(QtWarningMsg, "read ticket failed!");
        m_form->InitTickets();
        QCOMPARE(m_tickets->topLevelItemCount(), 3);
        QCOMPARE(m_tickets->topLevelItem(0)->text(0), QStringLiteral("0bad"));
        QVERIFY(m_form->FindTicket(QStringLiteral("0bad"))->steps.isEmpty());
        QCOMPARE(m_steps->topLevelItemCount(), 0);

        // Saving all cannot write its emptied record over the file: the warning names it.
        QString warning;
        AnswerMessageBox(&warning);
        // Nothing follows the colon because the failed read left the record without a name. The
        // row text 0bad still identifies the ticket in the message box.
        QTest::ignoreMessage(QtWarningMsg, "ticket not saved, unusable name: ");
        m_form->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
        QTRY_VERIFY(!warning.isEmpty());
        QVERIFY2(warning.endsWith(QStringLiteral("以下流程保存失败:\n0bad")), qPrintable(warning));
    }

    void newTicket_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");   // empty: the ticket is made
        QTest::newRow("made") << "新流程" << "";
        QTest::newRow("exists") << "B" << "序列化控制流程名称已存在!";
        // Names with a path separator or ".." would place the file outside the ticket folder, so
        // the form has to turn them down before making a ticket.
        QTest::newRow("parent folder") << "../up" << "流程名称不能包含\"/\"、\"\\\"或\"..\"!";
        QTest::newRow("absolute") << "/tmp/x" << "流程名称不能包含\"/\"、\"\\\"或\"..\"!";
        // The dialog is accepted with an empty text here. That must have the effect of a cancel:
        // no ticket and no message.
        QTest::newRow("cancelled") << "" << "";
    }

    void newTicket()
    {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        AnswerInput(answer);
        QString shown;
        // Armed only when a message is due. An answer that finds no box keeps polling after the
        // test has ended; it could then take a box of a later test and write through a pointer to
        // a local that is gone.
        if (!message.isEmpty())
            AnswerMessageBox(&shown);
        m_form->AddNewTicket();
        QTRY_COMPARE(shown, message);

        // An empty message alone is not enough, since the cancelled row has one too. Only "made"
        // adds a third row to the two from init.
        const bool made = message.isEmpty() && !answer.isEmpty();
        QCOMPARE(m_tickets->topLevelItemCount(), made ? 3 : 2);
        QCOMPARE(QDir(m_folder).entryList(QDir::Files).size(), 2);   // nothing written
        QVERIFY(!m_form->IsModified());
        if (made) {
            QTreeWidgetItem* row = TicketRow(answer);
            QVERIFY(row && row->isSelected());
            QCOMPARE(Edit("editName")->text(), answer);
            QCOMPARE(Edit("editApp")->text(), QStringLiteral("orvane"));
            QCOMPARE(m_steps->topLevelItemCount(), 0);
            QCOMPARE(m_form->FindTicket(answer)->appName, QStringLiteral("orvane"));
        }
    }

    void copyIsIndependent()
    {
        Select(QStringLiteral("B"));
        m_form->CopyTicket();
        QTreeWidgetItem* copyRow = TicketRow(QStringLiteral("B副本"));
        QVERIFY(copyRow);
        // The copy is appended behind "a" and "B" and not sorted in.
        QCOMPARE(m_tickets->indexOfTopLevelItem(copyRow), 2);
        SeqTicket* copy = m_form->FindTicket(QStringLiteral("B副本"));
        QCOMPARE(copy->name, QStringLiteral("B副本"));
        QCOMPARE(copy->steps.size(), 3);

        m_tickets->setCurrentItem(copyRow);
        // Adds a step to the copy only. If both records shared their steps, B would also end up
        // with four instead of three.
        m_form->AddNewStep();
        QString info;
        AnswerMessageBox(&info);
        m_form->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
        QTRY_COMPARE(info, QStringLiteral("保存3组操作流程."));

        QCOMPARE(ReadBack(QStringLiteral("B副本")).steps.size(), 4);
        QCOMPARE(m_form->FindTicket(QStringLiteral("B"))->steps.size(), 3);
        QCOMPARE(ReadBack(QStringLiteral("B")).steps.size(), 3);
        QCOMPARE(ReadBack(QStringLiteral("B")).name, QStringLiteral("B"));
    }

    void renameWritesNewFileAndKeepsOld()
    {
        Select(QStringLiteral("B"));
        Edit("editName")->setText(QStringLiteral("C"));
        QString info;
        AnswerMessageBox(&info);
        m_form->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
        // The count is of tickets, not files: "a" and the renamed one make two, while the folder
        // now holds three files because B.ticket is left in place.
        QTRY_COMPARE(info, QStringLiteral("保存2组操作流程."));
        QCOMPARE(QDir(m_folder).entryList(QDir::Files),
                 (QStringList{"a.ticket", "B.ticket", "C.ticket"}));
        QCOMPARE(ReadBack(QStringLiteral("C")).steps.size(), 3);
        QCOMPARE(ReadBack(QStringLiteral("C")).steps.first().ticketName, QString());
        QVERIFY(TicketRow(QStringLiteral("B")));   // the row keeps its text until re-read
    }

    // A ticket file copied by hand still carries the name of its original; saving it, or
    // renaming a ticket to the name of another file, must not overwrite that file.
    void saveNeverOverwritesAnotherTicket_data()
    {
        QTest::addColumn<bool>("handCopy");
        QTest::newRow("copy made by hand") << true;
        QTest::newRow("renamed onto another ticket") << false;
    }

    void saveNeverOverwritesAnotherTicket()
    {
        QFETCH(bool, handCopy);
        const QString original = m_folder + QStringLiteral("a.ticket");
        QFile before(original);
        QVERIFY(before.open(QIODevice::ReadOnly));
        // Kept as raw bytes, so that any rewrite of a.ticket shows up, even one that would parse
        // to the same ticket.
        const QByteArray originalBytes = before.readAll();
        before.close();
        QString row = QStringLiteral("B");
        if (handCopy) {
            // The row is named after the file, c, while the record inside still says "a". In the
            // other case row B is given the name "a" by hand. Both would be saved to a.ticket.
            row = QStringLiteral("c");
            QVERIFY(QFile::copy(original, m_folder + QStringLiteral("c.ticket")));
            m_form->InitTickets();
        }
        Select(row);
        if (!handCopy)
            Edit("editName")->setText(QStringLiteral("a"));
        // Makes the record differ from the one in a.ticket, so an overwrite could not go
        // unnoticed.
        Edit("editDesc")->setText(QStringLiteral("edited in ") + row);

        QString warning;
        AnswerMessageBox(&warning);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("would overwrite another ticket: .*a\\.ticket")));
        m_form->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
        QTRY_VERIFY(!warning.isEmpty());
        QVERIFY2(warning.contains(QStringLiteral("\"a.ticket\"已存在，未覆盖")), qPrintable(warning));
        QVERIFY2(warning.contains(QStringLiteral("\"%1.ticket\"不符").arg(row)), qPrintable(warning));
        QFile after(original);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), originalBytes);

        // The menu's save refuses the same way, and says so.
        QString menuWarning;
        // Two answers can wait side by side because each reacts only to its own widget type: the
        // menu is answered first, then the message box that its entry opens.
        ChooseMenuEntry(QStringLiteral("保存流程"));
        AnswerMessageBox(&menuWarning);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("would overwrite another ticket: .*")));
        m_form->ticketContextMenuRequested(RowPos(m_tickets, TicketRow(row)));
        QTRY_VERIFY(!menuWarning.isEmpty());
        QVERIFY2(menuWarning.contains(QStringLiteral("已存在，未覆盖")), qPrintable(menuWarning));
    }

    // The right-click menu deletes the ticket of the row under the pointer, whichever row
    // is selected, and no other file.
    void deleteRemovesOnlyTheChosenTicket_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("answer");
        QTest::newRow("other than shown") << "B" << int(QMessageBox::Yes);
        QTest::newRow("the shown ticket") << "a" << int(QMessageBox::Yes);
        QTest::newRow("declined") << "B" << int(QMessageBox::No);
    }

    void deleteRemovesOnlyTheChosenTicket()
    {
        QFETCH(QString, target);
        QFETCH(int, answer);
        QFile other(m_folder + QStringLiteral("keep.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        // The form starts with "a" selected, so the rows with target B open the menu on a ticket
        // that is not the selected one.
        QVERIFY(TicketRow(QStringLiteral("a"))->isSelected());

        QStringList entries;
        ChooseMenuEntry(QStringLiteral("删除流程"), &entries);
        QString question;
        AnswerMessageBox(&question, QMessageBox::StandardButton(answer));
        m_form->ticketContextMenuRequested(RowPos(m_tickets, TicketRow(target)));
        // Can be compared without waiting: the menu and the question both run inside the call
        // above, which returns only after they are answered.
        QCOMPARE(entries, (QStringList{"新建流程", "删除流程", "复制流程", "保存流程"}));
        QCOMPARE(question, QStringLiteral("此操作会将该流程文件也删除，是否继续?"));

        const bool deleted = answer == QMessageBox::Yes;
        const QString kept = target == QLatin1String("a") ? QStringLiteral("B") : QStringLiteral("a");
        QCOMPARE(QFile::exists(m_folder + target + QStringLiteral(".ticket")), !deleted);
        QCOMPARE(TicketRow(target) != nullptr, !deleted);
        QVERIFY(QFile::exists(m_folder + kept + QStringLiteral(".ticket")));
        QVERIFY(QFile::exists(m_folder + QStringLiteral("keep.txt")));
        QVERIFY(TicketRow(kept));

        if (deleted && target == QLatin1String("a")) {
            // Nothing of the deleted ticket stays on the right or leaks into another one.
            QVERIFY(Edit("editName")->text() != QLatin1String("a"));
            QVERIFY(!StepDescs().contains(QStringLiteral("a1")));
            // The deletion may already have moved the selection to B. Clearing it first makes the
            // next line a new selection that has to load the ticket again.
            m_tickets->clearSelection();
            m_tickets->setCurrentItem(TicketRow(QStringLiteral("B")));
            QCOMPARE(Edit("editName")->text(), QStringLiteral("B"));
            QCOMPARE(StepDescs(), (QStringList{"b1", "b2", "b3"}));
            QCOMPARE(m_form->FindTicket(QStringLiteral("B"))->steps.size(), 3);
        }
    }

    void menuWithoutRowOnlyCreates()
    {
        QStringList entries;
        ChooseMenuEntry(QString(), &entries);
        // Three pixels above the lower edge of the viewport, below the two rows, so there is no
        // ticket under the pointer and the entries that need one are left out.
        m_form->ticketContextMenuRequested(QPoint(5, m_tickets->viewport()->height() - 3));
        QCOMPARE(entries, QStringList{QStringLiteral("新建流程")});
    }

    void delTicketOnShownRow()
    {
        QTreeWidgetItem* shown = TicketRow(QStringLiteral("a"));
        // Unlike the menu entry, DelTicket asks nothing and takes away only the row. It also
        // accepts null, which the last line of this test checks.
        m_form->DelTicket(shown);
        QVERIFY(!TicketRow(QStringLiteral("a")));
        QVERIFY(QFile::exists(m_folder + QStringLiteral("a.ticket")));   // the file stays
        m_tickets->setCurrentItem(TicketRow(QStringLiteral("B")));
        QCOMPARE(StepDescs(), (QStringList{"b1", "b2", "b3"}));
        m_form->DelTicket(nullptr);
    }

    void moveSteps()
    {
        Select(QStringLiteral("B"));
        // Step 3 dropped onto step 1 becomes the first.
        QVERIFY(m_steps->MoveRow(2, RowPos(m_steps, m_steps->topLevelItem(0))));
        QCOMPARE(StepDescs(), (QStringList{"b3", "b1", "b2"}));
        QCOMPARE(StepNumbers(), (QStringList{"1", "2", "3"}));
        // Dropped below the last row: appended.
        QVERIFY(m_steps->MoveRow(0, QPoint(5, m_steps->viewport()->height() - 2)));
        QCOMPARE(StepDescs(), (QStringList{"b1", "b2", "b3"}));
        // Valid rows are 0 to 2 here. One past the end and a negative index are both refused with
        // false, and the table stays as it is.
        QVERIFY(!m_steps->MoveRow(3, QPoint()));
        QVERIFY(!m_steps->MoveRow(-1, QPoint()));
        QVERIFY(!m_form->IsModified());

        // Puts b2 in front of b1. The rows are b2, b1, b3 when the Save button collects them, and
        // the steps are numbered from 1 in that new order.
        QVERIFY(m_steps->MoveRow(1, RowPos(m_steps, m_steps->topLevelItem(0))));
        QString info;
        AnswerMessageBox(&info);
        m_form->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
        QTRY_VERIFY(!info.isEmpty());
        const SeqTicket saved = ReadBack(QStringLiteral("B"));
        QCOMPARE(saved.steps.at(0).desc, QStringLiteral("b2"));
        QCOMPARE(saved.steps.at(0).no, 1);
        QCOMPARE(saved.steps.at(1).desc, QStringLiteral("b1"));
        // b1 was written with delay 0 and is now second. Had only the texts been swapped, this
        // step would still have the delay 1 of b2.
        QCOMPARE(saved.steps.at(1).timeDelay, 0);   // whole rows move, not only their text
    }

    // Text dropped from elsewhere is not a row index of this table.
    void foreignDropIsIgnored()
    {
        Select(QStringLiteral("B"));
        QMimeData mime;
        // "2" would be a valid row index here: if it were taken as one, b3 would land on b1 and
        // come first. The drop must be left unaccepted and the order unchanged.
        mime.setText(QStringLiteral("2"));
        QDropEvent drop(RowPos(m_steps, m_steps->topLevelItem(0)), Qt::MoveAction, &mime, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(m_steps->viewport(), &drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(StepDescs(), (QStringList{"b1", "b2", "b3"}));
    }

    void addAndDeleteSteps()
    {
        Select(QStringLiteral("B"));
        ChooseMenuEntry(QStringLiteral("新建步骤"));
        m_form->stepContextMenuRequested(QPoint(5, m_steps->viewport()->height() - 3));
        // The default description carries the new step's number: three steps exist, so the fourth
        // is called 步骤4.
        QCOMPARE(StepDescs(), (QStringList{"b1", "b2", "b3", "步骤4"}));
        QCOMPARE(m_steps->topLevelItem(3)->text(6), QStringLiteral("1"));
        QCOMPARE(m_steps->topLevelItem(3)->text(3), QStringLiteral("null"));

        m_steps->clearSelection();
        // Rows 1 and 3 are selected together. One menu call must delete b1 and b3, which leaves b2
        // and 步骤4, renumbered 1 and 2.
        m_steps->topLevelItem(0)->setSelected(true);
        m_steps->topLevelItem(2)->setSelected(true);
        QStringList entries;
        ChooseMenuEntry(QStringLiteral("删除步骤"), &entries);
        m_form->stepContextMenuRequested(RowPos(m_steps, m_steps->topLevelItem(0)));
        QCOMPARE(entries, (QStringList{"新建步骤", "删除步骤"}));
        QCOMPARE(StepDescs(), (QStringList{"b2", "步骤4"}));
        QCOMPARE(StepNumbers(), (QStringList{"1", "2"}));
        QVERIFY(!m_form->IsModified());

        m_form->DelStep(m_steps->topLevelItem(0));
        QCOMPARE(StepNumbers(), QStringList{QStringLiteral("1")});
        m_form->DelStep(nullptr);

        // Without a selected ticket the user is told to choose one first.
        m_tickets->clearSelection();
        ChooseMenuEntry(QStringLiteral("新建步骤"));
        QString info;
        AnswerMessageBox(&info);
        m_form->stepContextMenuRequested(QPoint(5, 5));
        QTRY_COMPARE(info, QStringLiteral("请先创建或选择序列化流程，再添加步骤!"));
        QCOMPARE(m_steps->topLevelItemCount(), 1);
    }

    void editConditionAndActionThroughHooks()
    {
        Select(QStringLiteral("B"));
        QTreeWidgetItem* row = m_steps->topLevelItem(1);
        m_steps->setCurrentItem(row);
        const QString before = Edit("editModify")->text();

        m_form->accept = false;
        m_form->stepDoubleClicked(row, 2);
        m_form->stepDoubleClicked(row, 3);
        // The hooks were called once each, with "null" standing for values not set. As both
        // refused, the row, the modified flag and the modification time must all stay the same.
        QCOMPARE(m_form->seen, (QStringList{"null", "null|null"}));
        QCOMPARE(row->text(2), QStringLiteral("null"));
        QVERIFY(!m_form->IsModified());
        QCOMPARE(Edit("editModify")->text(), before);

        m_form->accept = true;
        m_form->stepDoubleClicked(row, 2);
        QCOMPARE(row->text(2), QStringLiteral("speed>=3"));
        QVERIFY(m_form->IsModified());
        QVERIFY(QDateTime::fromString(Edit("editModify")->text(), QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid());

        // Column 4 opens the same action dialog as column 3, and accepting it fills both columns
        // and the description: type 写值 and object speed=5 give 写值(speed=5).
        m_form->stepDoubleClicked(row, 4);
        QCOMPARE(row->text(3), QStringLiteral("写值"));
        QCOMPARE(row->text(4), QStringLiteral("speed=5"));
        QCOMPARE(row->text(1), QStringLiteral("写值(speed=5)"));   // description overwritten
        m_form->stepDoubleClicked(row, 0);   // nothing
        // Two refused and two accepted calls make four; the double click on column 0 reached
        // neither hook.
        QCOMPARE(m_form->seen.size(), 4);
    }

    void inPlaceEditorsMarkModified()
    {
        Select(QStringLiteral("B"));
        QTreeWidgetItem* row = m_steps->topLevelItem(0);
        // Column 6 is edited in place, without a hook: the double click puts a line edit into the
        // viewport of the tree.
        m_form->stepDoubleClicked(row, 6);
        auto* editor = m_steps->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        QVERIFY(editor->validator());
        QVERIFY(!m_form->IsModified());   // opening the editor is not a change
        // The validator drops the x. The 7 replaces the selected old delay and marks the form
        // modified while typing, before Return commits the value to the row.
        QTest::keyClicks(editor, QStringLiteral("x7"));   // letters are refused
        QVERIFY(m_form->IsModified());
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(row->text(6), QStringLiteral("7"));   // the old text was selected and replaced
    }

    // "保存流程" writes the records as collected; the Save button collects the table first.
    void menuSaveVersusSaveButton()
    {
        Select(QStringLiteral("B"));
        // Changes only the table row, not the record behind it. The menu's save therefore still
        // writes b1, and the Save button later writes "edited".
        m_steps->topLevelItem(0)->setText(1, QStringLiteral("edited"));
        ChooseMenuEntry(QStringLiteral("保存流程"));
        m_form->ticketContextMenuRequested(RowPos(m_tickets, TicketRow(QStringLiteral("B"))));
        QCOMPARE(ReadBack(QStringLiteral("B")).steps.first().desc, QStringLiteral("b1"));

        QString info;
        AnswerMessageBox(&info);
        m_form->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
        QTRY_COMPARE(info, QStringLiteral("保存2组操作流程."));
        QCOMPARE(ReadBack(QStringLiteral("B")).steps.first().desc, QStringLiteral("edited"));
    }

    // A name that would leave the folder is not written; the user hears which ticket failed,
    // the change stays marked unsaved and closing does not throw it away.
    void unsavableTicketIsReported()
    {
        Select(QStringLiteral("B"));
        m_steps->setCurrentItem(m_steps->topLevelItem(0));
        // The hook accepts, so this sets the modified flag that the later checks on saving and
        // closing rely on.
        m_form->stepDoubleClicked(m_steps->topLevelItem(0), 2);
        QVERIFY(m_form->IsModified());
        Edit("editName")->setText(QStringLiteral("../escaped"));

        QString warning;
        AnswerMessageBox(&warning);
        QTest::ignoreMessage(QtWarningMsg, "ticket not saved, unusable name: ../escaped");
        m_form->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
        QTRY_VERIFY(!warning.isEmpty());
        // "a" is still saved although the other ticket fails, so the message gives a count of 1
        // together with the failed name.
        QVERIFY(warning.contains(QStringLiteral("保存1组操作流程.")));
        QVERIFY(warning.contains(QStringLiteral("../escaped")));
        QVERIFY(m_form->IsModified());
        QVERIFY(!QFile::exists(m_dir->path() + QStringLiteral("/proj/escaped.ticket")));

        QString question;
        AnswerMessageBox(&question, QMessageBox::Yes);
        QString second;
        // Closing shows two message boxes in a row: the question, then the result of saving.
        // Arming the second answer from the event loop starts its poll after the first one, so
        // that the question gets its Yes from the first.
        QTimer::singleShot(0, [&] { AnswerMessageBox(&second); });
        QTest::ignoreMessage(QtWarningMsg, "ticket not saved, unusable name: ../escaped");
        m_form->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
        QCOMPARE(question, QStringLiteral("有改动尚未保存，是否立即保存?"));
        QTRY_VERIFY(!second.isEmpty());
        // Saving failed, so the form has to stay open with the unsaved change.
        QVERIFY(m_form->isVisible());
    }

    void closeAsksOnlyWhenModified()
    {
        // Creating a ticket or adding a step does not count as a change.
        Select(QStringLiteral("B"));
        m_form->AddNewStep();
        // No answer is armed, as no question may appear: a box would block this click. The form
        // must simply close.
        m_form->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
        QVERIFY(!m_form->isVisible());

        m_form->show();
        // The form keeps its tickets and the added step while hidden, so B is still loaded after
        // show, now with four steps.
        m_steps->setCurrentItem(m_steps->topLevelItem(0));
        m_form->stepDoubleClicked(m_steps->topLevelItem(0), 2);
        QString question;
        AnswerMessageBox(&question, QMessageBox::Yes);
        QString info;
        QTimer::singleShot(0, [&] { AnswerMessageBox(&info); });
        m_form->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
        QCOMPARE(question, QStringLiteral("有改动尚未保存，是否立即保存?"));
        // Saving on close reports plain success and not the number of tickets that the Save button
        // gives.
        QTRY_COMPARE(info, QStringLiteral("保存成功"));
        QVERIFY(!m_form->isVisible());
        QVERIFY(!m_form->IsModified());
        QCOMPARE(ReadBack(QStringLiteral("B")).steps.first().actCondition, QStringLiteral("speed>=3"));
        QCOMPARE(ReadBack(QStringLiteral("B")).steps.size(), 4);
    }

    void readXmlAppendsSteps()
    {
        SeqTicket t;
        // One blank step is already in the record. The three read from B.ticket are added behind
        // it, which makes four, while the name is taken from the file.
        t.steps << SeqStep();
        QVERIFY(m_form->readXML(&t, m_folder + QStringLiteral("B.ticket")));
        QCOMPARE(t.name, QStringLiteral("B"));
        QCOMPARE(t.steps.size(), 4);
        // A missing file and a null ticket are both reported by returning false.
        QVERIFY(!m_form->readXML(&t, m_folder + QStringLiteral("none.ticket")));
        QVERIFY(!m_form->readXML(nullptr, m_folder + QStringLiteral("B.ticket")));
    }

    void englishTexts()
    {
        m_form->LoadLanguage(LanguageEnglish);
        QTRY_COMPARE(m_form->windowTitle(), QStringLiteral("Sequence Ticket Editor"));
        QCOMPARE(m_steps->headerItem()->text(6), QStringLiteral("Delay After (s)"));
        QCOMPARE(m_form->findChild<QPushButton*>(QStringLiteral("btnSave"))->text(), QStringLiteral("Save"));
        // Switching the language changes labels and headers only; the ticket data in the fields
        // must survive it.
        QCOMPARE(m_form->findChild<QLineEdit*>(QStringLiteral("editName"))->text(), QStringLiteral("a"));
        m_form->LoadLanguage(LanguageChinese);
        QTRY_COMPARE(m_form->windowTitle(), QStringLiteral("序列化控制流程编辑"));
        QCOMPARE(m_tickets->headerItem()->text(0), QStringLiteral("流程列表"));
    }

    void templateTicket()
    {
        SeqTicket t;
        // The path is a Qt resource, so the template has to be compiled into the test program.
        QVERIFY(CFlowModel::ReadTicketFile(&t, QStringLiteral(":/init/init.ticket")));
        QCOMPARE(t.steps.size(), 11);
        for (int i = 0; i < t.steps.size(); ++i) {
            // The template counts its steps from 0 to 10, unlike the tickets written by these
            // tests, which start at 1.
            QCOMPARE(t.steps.at(i).no, i);
            QCOMPARE(t.steps.at(i).timeDelay, 1000);
        }
    }
};

// Widgets need a full QApplication, which this macro creates. The moc file is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TstFlowDesign)
#include "tst_flowdesign.moc"
