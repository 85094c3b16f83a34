// The user-defined variable form: adding, pasting, moving and deleting variables, the RTT
// channel records of every collection, and the text file of custom variables written and read
// back (UTF-8, Chinese descriptions, ";" and "\" inside a field), with the engine seeing the
// imported variables at once.
#include "customvarline.h"
#include "fakeprompter.h"
#include "sourceformsupport.h"
#include "frmvarset.h"
#include "treevarset.h"
#include "vardef.h"
#include "varhandle.h"
#include "varitem.h"
#include "vartransfer.h"
#include "vartreefunc.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <memory>

namespace {

// Also keeps the text that each input dialog proposed.
class RecordingPrompter : public FakePrompter
{
public:
    // Gets one entry per input dialog, in the order the dialogs open, whether the script then
    // answers or cancels.
    QStringList proposed;

    bool GetText(QWidget *parent, const QString &title, const QString &label, QString &text,
                 QLineEdit::EchoMode echo) override
    {
        // The text goes in as the proposal and comes back as the answer, so it is recorded before
        // the base class handles the call. Recorded afterwards, it could be the scripted reply
        // instead.
        proposed << text;
        return FakePrompter::GetText(parent, title, label, text, echo);
    }
};

// Sees only the first level, in tree order. An item that slipped under a neighbour would be absent
// here, which is what the move tests rely on.
QStringList TopLevelNames(const QTreeWidget *tree)
{
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        names << tree->topLevelItem(i)->text(VAR_COL_NAME);
    return names;
}

// The records of every named item, parents before members.
QList<QStringList> AllRecords(VarTreeWidget *tree)
{
    QList<QStringList> texts;
    // The iterator walks depth first, so the list also shows the order of the rows, and moves or
    // deletions can be checked against it.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (ItemVarName(*it).isEmpty())
            continue;
        // The conversion hands over a new record for each item. Holding it here frees it at the
        // end of each round.
        std::unique_ptr<VarItemInfo> info(VarTreeWidget::ItemToVarInfo(*it));
        texts << info->Texts();
    }
    return texts;
}

// A file that cannot be opened reads as empty, so callers have to check the content.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the whole content was taken. The file closes as the function returns, so the form
// can open it right after.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A full record has eleven fields, but the list may stop early: several tests give only name,
// description, address, length and type.
VarItemInfo Info(const QStringList &texts)
{
    return VarItemInfo::FromTexts(texts);
}

} // namespace

// Each test function, and each data row, gets its own window, prompter, form and event spy from
// init, so variables and counts do not carry over. Only the temporary folder is shared, which is
// why the tests write to different file names.
class tst_CustomVarForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void collectionStartsWithTheRttChannels();
    void addVariable();
    void pasteCopiesFromOtherTrees();
    void moveTopLevelItems();
    void deleteSelectedVariables_data();
    void deleteSelectedVariables();
    void menuEntries();
    void lineFormat_data();
    void lineFormat();
    void exportThenImportRoundTrips();
    void importedVariablesReachTheEngine();
    void exportAndImportThroughTheDialogs();
    void dropsOfTextDoNothing();

private:
    // Searches the whole tree by full name, so a member is asked for as "b.x", not "x".
    QTreeWidgetItem *Item(const QString &name) { return m_form->Tree()->FindItemByName(nullptr, name); }
    void Select(const QStringList &names);

    QTemporaryDir m_dir;
    std::unique_ptr<FormsMainWindow> m_window;
    std::unique_ptr<RecordingPrompter> m_prompter;
    std::unique_ptr<FrmVarSet> m_form;
    std::unique_ptr<EngineEventSpy> m_engine;
};

void tst_CustomVarForm::initTestCase()
{
    QVERIFY(m_dir.isValid());
    VarHandle::instance();
}

// Builds the objects in dependency order: the window the engine asks for variables, then the form,
// then the spy that counts.
void tst_CustomVarForm::init()
{
    // Changes posted by earlier tests reach the engine before this one counts.
    QCoreApplication::sendPostedEvents(VarHandle::instance());
    m_window = std::make_unique<FormsMainWindow>();
    m_window->Install();
    m_prompter = std::make_unique<RecordingPrompter>();
    m_form = std::make_unique<FrmVarSet>();
    // The window only borrows the form. From here on a collection by the engine includes this
    // form's variables.
    m_window->frmVarSet = m_form.get();
    // Created last because its constructor delivers the queued set changes uncounted, including
    // any posted while the form was built. Every test can therefore expect its count to start from
    // 0.
    m_engine = std::make_unique<EngineEventSpy>();
}

// The order matters. The spy goes first, so the reload is not counted. The window then forgets the
// form and the engine reloads, which rebuilds its set without the form's variables while the form
// still exists. The window goes last, as it is what the engine collects through.
void tst_CustomVarForm::cleanup()
{
    m_engine.reset();
    m_window->frmVarSet = nullptr;
    VarHandle::instance()->ReloadVars();
    m_form.reset();
    VarTransfer::Clear();
    // Checked while the prompter still exists, and so applied to every test of the class. A
    // failure returns at once and leaves the two resets below undone; init then replaces both
    // objects.
    QCOMPARE(m_prompter->unscripted, 0);
    m_prompter.reset();
    m_window.reset();
}

// Replaces the selection. The names are selected one by one in the given order, which matters to
// the tests where a member is picked before or after its parent. Every name must exist in the
// tree.
void tst_CustomVarForm::Select(const QStringList &names)
{
    VarTreeWidget *tree = m_form->Tree();
    tree->clearSelection();
    for (const QString &name : names)
        tree->FindItemByName(nullptr, name)->setSelected(true);
}

void tst_CustomVarForm::collectionStartsWithTheRttChannels()
{
    QList<VarDef *> vars;
    m_form->CollectVars(vars);
    QCOMPARE(vars.size(), 5);
    // The address of a channel is its number, so rtt_channel3 has address 3. Channel 0 alone is
    // text; channels 1 to 4 are int.
    for (int channel = 0; channel < 5; ++channel) {
        const VarDef *var = vars.at(channel);
        QCOMPARE(var->name, QStringLiteral("rtt_channel%1").arg(channel));
        QCOMPARE(var->desc, var->name);
        QCOMPARE(var->addr, quint32(channel));
        QCOMPARE(var->length, quint32(4));
        QCOMPARE(var->originType, channel == 0 ? QStringLiteral("ascii") : QStringLiteral("int"));
    }
    // The caller owns the collected definitions. The list is cleared as well, because collecting
    // adds to the list it is given and the deleted pointers would stay in front.
    qDeleteAll(vars);
    vars.clear();

    m_form->AddVarItem(Info({"motor", "电机", "20000100", "8", "struct Motor", "", "false", "0", "", "0", "0"}));
    m_form->AddVarItem(Info({"motor.speed", "速度", "20000100", "4", "int", "", "false", "0", "", "0", "0"}));
    // "zz" is no hexadecimal address, so this record is left out of the collection: 5 channels and
    // 2 variables make 7, not 8.
    m_form->AddVarItem(Info({"bad", "无效", "zz", "4", "int"}));
    m_form->CollectVars(vars);
    QCOMPARE(vars.size(), 7);
    QCOMPARE(vars.at(5)->name, QStringLiteral("motor"));
    // The member is in the flat list and is also referred to by its parent. The flat list is the
    // owner: deleting its entries frees parent and member once each.
    QCOMPARE(vars.at(5)->children, QList<VarDef *>{vars.at(6)});
    QCOMPARE(vars.at(6)->addr, quint32(0x20000100));
    qDeleteAll(vars);
}

void tst_CustomVarForm::addVariable()
{
    TreeVarSet *tree = m_form->Tree();
    for (const char *name : {"a", "b", "c"})
        m_form->AddVarItem(Info({name, name, "0", "4", "int"}));

    // Outer blanks are dropped and inner runs shrink to one, so "  my   var " becomes "my var".
    m_prompter->AnswerText(QStringLiteral("  my   var "));
    tree->slotAdd();
    // Three variables exist, a, b and c, and the proposed name carries that count.
    QCOMPARE(m_prompter->proposed, QStringList{QStringLiteral("newVar3")});
    QCOMPARE(m_prompter->asked.last().title, QStringLiteral("增加变量"));
    QCOMPARE(m_prompter->asked.last().text, QStringLiteral("请输入变量名称，不可重复，且输入后不可修改"));
    // A new variable takes its name as description, with address 0, length 4 and type Signed; the
    // remaining six fields stay blank.
    QCOMPARE(AllRecords(tree).last(),
             (QStringList{"my var", "my var", "0", "4", "Signed", "", "", "", "", "", ""}));
    // The change reaches the engine as an event, so the count may rise only after the event loop
    // has run.
    QTRY_COMPARE(m_engine->setChanges, 1);

    // A name that exists is refused with its name.
    m_prompter->AnswerText(QStringLiteral("b"));
    tree->slotAdd();
    QCOMPARE(m_prompter->Messages().last(), QStringLiteral("新增变量名重复:b"));
    QCOMPARE(m_prompter->asked.last().title, QStringLiteral("错误"));
    QCOMPARE(tree->topLevelItemCount(), 4);

    // Cancelled or blank: nothing.
    m_prompter->AnswerCancel();
    tree->slotAdd();
    m_prompter->AnswerText(QStringLiteral("   "));
    tree->slotAdd();
    QCOMPARE(tree->topLevelItemCount(), 4);
    // The count is already 1, so a retrying compare would pass at once. The wait gives a wrongly
    // posted change time to arrive before the count is checked.
    QTest::qWait(50);
    QCOMPARE(m_engine->setChanges, 1);
}

void tst_CustomVarForm::pasteCopiesFromOtherTrees()
{
    VarTransfer::Clear();
    VarTransfer::SetSource(QStringLiteral("VarTreeWidget"));
    VarTransfer::Append(new VarItemInfo(Info({"motor.pid.kp", "kp gain", "20000104", "4", "float", "main.c(.data)",
                                              "false", "0", "", "0", "0"})));
    VarTransfer::Append(new VarItemInfo(Info({"p->x", "p->x", "20000200", "4", "int", "periph", "true", "4", "4", "0", "0"})));
    m_form->PasteCopiedVars();

    // Member separators become underscores and "_cp" is added: "motor.pid.kp" gives
    // "motor_pid_kp_cp" and "p->x" gives "p_x_cp". The copies therefore stand at the top level
    // instead of being members.
    QCOMPARE(TopLevelNames(m_form->Tree()), (QStringList{"motor_pid_kp_cp", "p_x_cp"}));
    // A description of its own gets the suffix too, while one equal to the name follows the new
    // name. The sixth field is emptied; address, type and the pointer fields are kept.
    QCOMPARE(AllRecords(m_form->Tree()),
             (QList<QStringList>{{"motor_pid_kp_cp", "kp gain_cp", "20000104", "4", "float", "", "false", "0", "", "0", "0"},
                                 {"p_x_cp", "p_x_cp", "20000200", "4", "int", "", "true", "4", "4", "0", "0"}}));
    // Two records were pasted, yet the engine is told once.
    QTRY_COMPARE(m_engine->setChanges, 1);

    // Records that did not come from a variable tree are not pasted.
    VarTransfer::Clear();
    VarTransfer::SetSource(QStringLiteral("TableVarView"));
    VarTransfer::Append(new VarItemInfo(Info({"other", "", "0", "4", "int"})));
    m_form->PasteCopiedVars();
    QCOMPARE(m_form->Tree()->topLevelItemCount(), 2);
    QTest::qWait(50);
    QCOMPARE(m_engine->setChanges, 1);
}

void tst_CustomVarForm::moveTopLevelItems()
{
    TreeVarSet *tree = m_form->Tree();
    for (const char *name : {"a", "b", "c", "d"})
        m_form->AddVarItem(Info({name, name, "0", "4", "int"}));
    // The dotted name places this item under b, giving the expanded neighbour that c has to pass.
    m_form->AddVarItem(Info({"b.x", "", "0", "4", "int"}));
    tree->FindItemByName(nullptr, QStringLiteral("b"))->setExpanded(true);

    Select({"a"});
    tree->slotMoveUp(); // the first item has nothing above it
    QCOMPARE(TopLevelNames(tree), (QStringList{"a", "b", "c", "d"}));

    // Up past an expanded neighbour puts the item before it, not among its members.
    Select({"c"});
    tree->slotMoveUp();
    QCOMPARE(TopLevelNames(tree), (QStringList{"a", "c", "b", "d"}));
    QCOMPARE(Item("b")->childCount(), 1);
    QVERIFY(Item("c")->isSelected());

    // Several items move together, in selection order, after the anchor below the lowest.
    Select({"a", "c"});
    // From a, c, b, d the lowest selected item is c and the next one below is b, so a and c land
    // after b in their old order.
    tree->slotMoveDown();
    QCOMPARE(TopLevelNames(tree), (QStringList{"b", "a", "c", "d"}));

    // Items hidden by the filter are passed over.
    Item("c")->setHidden(true);
    Select({"a"});
    // From b, a, c, d the hidden c cannot be the anchor, so a goes after d.
    tree->slotMoveDown();
    QCOMPARE(TopLevelNames(tree), (QStringList{"b", "c", "d", "a"}));

    // A selected member does not move; no selection moves nothing.
    Select({"b.x"});
    tree->slotMoveDown();
    tree->clearSelection();
    tree->slotMoveUp();
    QCOMPARE(TopLevelNames(tree), (QStringList{"b", "c", "d", "a"}));
    QTest::qWait(50);
    // Neither adding items directly to the form nor reordering them posts a change: the order of
    // the rows does not alter the variable set.
    QCOMPARE(m_engine->setChanges, 0);
}

void tst_CustomVarForm::deleteSelectedVariables_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("left");

    const QStringList all{"a", "b", "b.x", "c", "c.y", "c.y.z"};
    QTest::newRow("a top-level item") << QStringList{"a"} << QStringList{"b", "b.x", "c", "c.y", "c.y.z"};
    // Only top-level items can be deleted, so the whole list is expected back.
    QTest::newRow("members alone stay") << QStringList{"c.y", "b.x"} << all;
    QTest::newRow("a top-level item and a member of another")
        << QStringList{"a", "c.y"} << QStringList{"b", "b.x", "c", "c.y", "c.y.z"};
    // A parent's deletion takes its selected members with it, whichever comes first.
    QTest::newRow("parent, then its member") << QStringList{"c", "c.y"} << QStringList{"a", "b", "b.x"};
    QTest::newRow("member, then its parent") << QStringList{"c.y", "c"} << QStringList{"a", "b", "b.x"};
    QTest::newRow("parent, then its member's member")
        << QStringList{"c", "c.y.z", "c.y"} << QStringList{"a", "b", "b.x"};
    QTest::newRow("everything") << all << QStringList{};
}

void tst_CustomVarForm::deleteSelectedVariables()
{
    QFETCH(QStringList, selected);
    QFETCH(QStringList, left);
    TreeVarSet *tree = m_form->Tree();
    // These direct additions post no change, so the single change expected below comes from the
    // deletion.
    for (const char *name : {"a", "b", "b.x", "c", "c.y", "c.y.z"})
        m_form->AddVarItem(Info({name, name, "20000000", "4", "int"}));
    m_form->resize(400, 400);
    m_form->show();
    // The menu is opened by position, and the item rectangles are reliable only once the window is
    // laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // An item inside a collapsed parent has no visible rectangle, and some rows open the menu on
    // c.y.
    tree->expandAll();
    Select(selected);

    // Through the menu, opened on the first selected item.
    m_prompter->AnswerMenu(QStringLiteral("删除变量"));
    tree->showContextMenu(tree->visualItemRect(Item(selected.first())).center());
    QStringList names;
    for (const QStringList &record : AllRecords(tree))
        names << record.first();
    QCOMPARE(names, left);
    // Holds for every row: one change however many items go, and also when only members were
    // selected and none goes.
    QTRY_COMPARE(m_engine->setChanges, 1);
    QList<VarDef *> vars;
    m_form->CollectVars(vars);
    // The remaining items must still be collectable. With a deleted, 5 channels and 5 variables
    // give 10.
    QCOMPARE(vars.size(), FrmVarSet::RTT_CHANNEL_COUNT + left.size());
    qDeleteAll(vars);
}

void tst_CustomVarForm::menuEntries()
{
    TreeVarSet *tree = m_form->Tree();
    // Fills a menu without running it and lists its entries, with "-" for a separator, so that
    // grouping is compared as well.
    const auto texts = [tree](bool onItem) {
        QMenu menu;
        tree->FillSetMenu(&menu, onItem);
        QStringList entries;
        for (QAction *action : menu.actions())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return entries;
    };
    QCOMPARE(texts(true), (QStringList{"上移一行", "下移一行", "-", "增加变量", "删除变量", "-", "导出变量", "导入变量"}));
    QCOMPARE(texts(false), (QStringList{"增加变量", "-", "导出变量", "导入变量"}));

    // The menu runs on a click into the empty tree too, and its actions work.
    m_prompter->AnswerMenu(QStringLiteral("增加变量"));
    m_prompter->AnswerText(QStringLiteral("fromMenu"));
    tree->showContextMenu(QPoint(5, 5));
    QCOMPARE(TopLevelNames(tree), QStringList{QStringLiteral("fromMenu")});
}

void tst_CustomVarForm::lineFormat_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain variable")
        << QStringList{"name", "desc", "20000000", "4", "int", "", "false", "0", "", "0", "0"}
        << QStringLiteral("name;desc;20000000;4;int;;false;0;;0;0");
    // Inside a field ";" is written as "\;" and "\" as "\\", so a bare ";" always ends a field.
    // The literals here double each backslash once more for C++.
    QTest::newRow("separator, backslash and line break in fields")
        << QStringList{"gain", "比例;增益 a\\b", "20000004", "4", "float", "C:\\fw;x", "false", "0", "", "0", "0"}
        << QStringLiteral("gain;比例\\;增益 a\\\\b;20000004;4;float;C:\\\\fw\\;x;false;0;;0;0");
    // Line breaks are written as the two characters "\n" or "\r", which keeps one variable on one
    // line of the file.
    QTest::newRow("line break")
        << QStringList{"v", "two\nlines\r", "0", "4", "int", "", "false", "0", "", "0", "0"}
        << QStringLiteral("v;two\\nlines\\r;0;4;int;;false;0;;0;0");
}

void tst_CustomVarForm::lineFormat()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, line);
    QCOMPARE(CustomVarLine(Info(fields)), line);
    QCOMPARE(SplitCustomVarLine(line), fields);
    // Lines written without escapes read as they did: a backslash stays.
    QCOMPARE(SplitCustomVarLine(QStringLiteral("a;C:\\temp\\x;;")), (QStringList{"a", "C:\\temp\\x", "", ""}));
}

void tst_CustomVarForm::exportThenImportRoundTrips()
{
    const QList<QStringList> records{
        {"speed", "转速;单位 rpm", "20000000", "4", "int", "", "false", "0", "", "0", "0"},
        {"motor", "电机", "20000100", "8", "struct Motor", "main.c(.data)", "false", "0", "", "0", "0"},
        {"motor.flags", "标志\\位", "20000104", "1", "uint8_t", "main.c(.data)", "false", "0", "", "3", "2"},
        {"pm->x", "指针成员", "20000200", "4", "float", "", "true", "8", "0,8", "0", "0"},
    };
    for (const QStringList &record : records)
        m_form->AddVarItem(Info(record));
    // Confirms that the tree holds the records unchanged, so a difference after the import must
    // come from the file.
    QCOMPARE(AllRecords(m_form->Tree()), records);

    const QString path = m_dir.filePath(QStringLiteral("custom vars.txt"));
    QString error;
    QVERIFY2(m_form->Tree()->ExportVars(path, &error), qPrintable(error));
    const QByteArray bytes = ReadFile(path);
    // The file starts with the first name itself, without a byte-order mark.
    QVERIFY(bytes.startsWith("speed;"));
    QVERIFY(bytes.contains(QStringLiteral("转速\\;单位 rpm").toUtf8()));
    // Every variable is written, the parent of a member too.
    QCOMPARE(bytes.count('\n'), records.size());

    // A second form that the main window does not know, so its content can come only from the
    // file.
    FrmVarSet other;
    int count = 0;
    QVERIFY(other.Tree()->ImportVars(path, &count));
    QCOMPARE(count, records.size());
    QCOMPARE(AllRecords(other.Tree()), records);
    QList<VarDef *> vars;
    other.CollectVars(vars);
    // pm->x has no parent record of its own here, so no collection reaches it.
    QCOMPARE(vars.size(), FrmVarSet::RTT_CHANNEL_COUNT + 3);
    // After channels 0 to 4 come speed at 5, motor at 6 and motor.flags at 7, so the parent link
    // was rebuilt from the names.
    QCOMPARE(vars.at(6)->children.value(0), vars.at(7));
    qDeleteAll(vars);

    // Older layouts without the pointer-offset chain, a byte-order mark, blank lines and
    // lines without a name.
    const QString old = m_dir.filePath(QStringLiteral("old.txt"));
    // The first line has ten fields. Its last two, 4 and 6, must land in the last two of the
    // eleven, with the offset chain before them left empty.
    QVERIFY(WriteFile(old, QByteArray("\xEF\xBB\xBF") + QStringLiteral("老变量;描述;20000300;2;short;;false;0;4;6\n\n;x;1;1;int\n").toUtf8()));
    QVERIFY(other.Tree()->ImportVars(old, &count));
    // The count is that of this import alone, not added to the 4 before, while the variable itself
    // is appended to those already in the tree.
    QCOMPARE(count, 1);
    QCOMPARE(AllRecords(other.Tree()).last(),
             (QStringList{"老变量", "描述", "20000300", "2", "short", "", "false", "0", "", "4", "6"}));

    // A file that cannot be written is reported, and the old one is left whole.
    QVERIFY(!m_form->Tree()->ExportVars(m_dir.path(), &error));
    QVERIFY(!other.Tree()->ImportVars(m_dir.filePath(QStringLiteral("missing.txt"))));
}

void tst_CustomVarForm::importedVariablesReachTheEngine()
{
    const QString path = m_dir.filePath(QStringLiteral("engine.txt"));
    QVERIFY(WriteFile(path, QStringLiteral("导入值;描述;20000010;4;int;;false;0;;0;0\n").toUtf8()));
    QVERIFY(m_form->Tree()->ImportVars(path));
    QTRY_COMPARE(m_engine->setChanges, 1);
    // The engine handled the change: it collected the forms again and knows the variable.
    QTRY_VERIFY(m_window->tabCollections >= 1);
    VarDef *var = VarHandle::instance()->FindVar(QStringLiteral("导入值"));
    QVERIFY(var);
    QCOMPARE(var->addr, quint32(0x20000010));
    // The last channel is there too, so the engine has the form's whole collection, not just the
    // imported line.
    QVERIFY(VarHandle::instance()->FindVar(QStringLiteral("rtt_channel4")));
}

void tst_CustomVarForm::exportAndImportThroughTheDialogs()
{
    m_form->AddVarItem(Info({"x", "横坐标", "20000000", "4", "int", "", "false", "0", "", "0", "0"}));
    const QString path = m_dir.filePath(QStringLiteral("dialog.txt"));
    m_prompter->AnswerFile(path);
    m_form->Tree()->slotExport();
    QCOMPARE(m_prompter->asked.at(0).text, QStringLiteral("选择导出变量的位置"));
    QCOMPARE(m_prompter->Messages(), QStringList{QStringLiteral("导出自定义变量成功: ") + path});

    // Choosing the folder itself as the target makes the export fail.
    m_prompter->AnswerFile(m_dir.path());
    m_form->Tree()->slotExport();
    // The reason is said: a folder lies there.
    QVERIFY2(m_prompter->Messages().last().startsWith(QStringLiteral("导出自定义变量失败: "))
                 && m_prompter->Messages().last().contains(QStringLiteral("文件夹"))
                 && m_prompter->Messages().last().contains(m_dir.path()),
             qPrintable(m_prompter->Messages().last()));
    QCOMPARE(m_prompter->asked.last().icon, QMessageBox::Warning);

    // Emptied first, so that x can come back only through the import.
    m_form->ClearVars();
    m_prompter->AnswerFile(path);
    m_form->Tree()->slotImport();
    QCOMPARE(m_prompter->asked.last().text, QStringLiteral("选择要导入的文件"));
    QCOMPARE(TopLevelNames(m_form->Tree()), QStringList{QStringLiteral("x")});

    // Cancelled dialogs do nothing.
    m_prompter->AnswerCancel();
    m_form->Tree()->slotExport();
    m_prompter->AnswerCancel();
    m_form->Tree()->slotImport();
    // The two messages are those of the exports, one success and one failure. The import that
    // worked showed none, and neither did the cancelled dialogs.
    QCOMPARE(m_prompter->Messages().size(), 2);
}

void tst_CustomVarForm::dropsOfTextDoNothing()
{
    // The view accepts the drop, so the empty tree shows that the text was ignored and not that
    // the drop never arrived.
    QVERIFY(DropText(m_form->Tree()->viewport(), QStringLiteral("g_motor$g_mode")));
    QCOMPARE(m_form->Tree()->topLevelItemCount(), 0);
}

QTEST_MAIN(tst_CustomVarForm)
#include "tst_customvarform.moc"
