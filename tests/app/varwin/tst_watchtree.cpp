// The watch tree and the value window without a target: structure, pointer and peripheral
// rows with their members, saved rows and placeholders, what is handed to the engine, the
// samples shown per tick (changed cells only, the edited variable left alone, batches of an
// earlier variable set ignored), double clicks, the cell editors, drags, the menu, the history
// and filter of the value window, the project rows and hidden columns across the languages.
#include "delegateeditors.h"
#include "enumtable.h"
#include "fakeprompter.h"
#include "frmvarview.h"
#include "globalparams.h"
#include "rttvarrow.h"
#include "sampleitem.h"
#include "treevarview.h"
#include "varwintranslator.h"
#include "watchfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QItemDelegate>
#include <QLineEdit>
#include <QMimeData>
#include <QPaintEvent>
#include <QStandardItemModel>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>

namespace {

const QString kMarker = QStringLiteral("[recursive self pointer expansion stopped]");

// The variable set of the tests, made again at every reload: a structure with a nested one, a
// scalar, an enumeration, a structure whose pointer leads back into its own type, a peripheral
// with two registers and a pointer with a member behind it.
void MakeTreeVars(QList<VarDef *> &vars)
{
    const auto add = [&vars](VarDef *parent, const QString &name, quint32 addr, quint32 length,
                             const QString &cType, const QString &desc = QString()) {
        VarDef *var = WatchVar(name, addr, length, cType, desc);
        vars << var;
        if (parent)
            parent->children << var;
        return var;
    };
    VarDef *motor = add(nullptr, QStringLiteral("motor"), 0x20000100, 12, QStringLiteral("struct motor_s"),
                        QStringLiteral("电机"));
    add(motor, QStringLiteral("motor.speed"), 0x20000100, 2, QStringLiteral("int16_t"));
    add(motor, QStringLiteral("motor.temp"), 0x20000104, 4, QStringLiteral("float"), QStringLiteral("motor.temp"));
    VarDef *pid = add(motor, QStringLiteral("motor.pid"), 0x20000108, 4, QStringLiteral("struct pid_s"));
    add(pid, QStringLiteral("motor.pid.kp"), 0x20000108, 4, QStringLiteral("float"));
    add(nullptr, QStringLiteral("counter"), 0x20000110, 4, QStringLiteral("uint32_t"));
    add(nullptr, QStringLiteral("mode"), 0x20000114, 1, QStringLiteral("enum mode_e"));

    VarDef *node = add(nullptr, QStringLiteral("node"), 0x20000120, 8, QStringLiteral("struct node_s"));
    add(node, QStringLiteral("node.value"), 0x20000120, 4, QStringLiteral("int32_t"));
    VarDef *next = add(node, QStringLiteral("node.next"), 0x20000124, 4, QStringLiteral("pointer to struct node_s"));
    VarDef *nextValue = add(next, QStringLiteral("node.next->value"), 0x20000124, 4, QStringLiteral("int32_t"));
    nextValue->SetIsPtr(true);
    auto *marker = new VarDef;
    marker->Init(QStringLiteral("node.next->") + kMarker, QStringLiteral("20000124"), QStringLiteral("0"), QString());
    vars << marker;
    next->children << marker;

    VarDef *gpio = add(nullptr, QStringLiteral("GPIOA"), 0x40010800, 8, QStringLiteral("GPIO_TypeDef"));
    gpio->isPeriph = true;
    add(gpio, QStringLiteral("GPIOA.IDR"), 0x40010808, 4, QStringLiteral("uint32_t"))->isRegister = true;
    add(gpio, QStringLiteral("GPIOA.ODR"), 0x4001080c, 4, QStringLiteral("uint32_t"))->isRegister = true;

    VarDef *pmotor = add(nullptr, QStringLiteral("pmotor"), 0x20000130, 4, QStringLiteral("pointer to struct motor_s"));
    pmotor->SetIsPtr(true);
    VarDef *pspeed = add(pmotor, QStringLiteral("pmotor->speed"), 0x20000130, 2, QStringLiteral("int16_t"));
    pspeed->SetIsPtr(true);
    pspeed->SetPtrOffset(0);
}

// The main window of the tests: the engine takes the variable set above (and whatever a test
// adds) at every reload; the watched names are picked as a watching form would.
class TreeWindow : public FakeMainWindow
{
public:
    std::function<void(QList<VarDef *> &)> extra;

    void UpdateVarTabs(QList<VarDef *> &vars) override
    {
        MakeTreeVars(vars);
        if (extra)
            extra(vars);
    }
};

// A tree whose drag text a test sets as a press would.
class DragTree : public TreeVarView
{
public:
    void SetDragText(const QString &text) { m_dragText = text; }
};

// A tree that keeps the region its viewport painted last.
class PaintedTree : public TreeVarView
{
public:
    QRegion painted;

protected:
    bool viewportEvent(QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = static_cast<QPaintEvent *>(event)->region();
        return TreeVarView::viewportEvent(event);
    }
};

// A batch of the current variable set that deletes its entries.
struct Batch : SampleBatch
{
    Batch() { generation = VarHandle::instance()->Generation(); }
    ~Batch() { ClearSampleBatch(*this); }
    Batch &Add(const QString &name, const QList<double> &values, const QStringList &texts = {})
    {
        auto *entry = new VarSamples;
        entry->name = name;
        entry->values = DoubleValues(values);
        entry->texts = texts;
        InsertSamples(*this, entry);
        return *this;
    }
};

// Feeds a value to the engine's record as the analysis does.
void Sample(const QString &name, double value)
{
    VarHandle::instance()->FindVar(name)->ApplyFormula(value, true);
}

QString Cell(const TreeVarView &tree, const QString &name, int column)
{
    return tree.GetCellText(tree.FindRowItem(name), column);
}

QModelIndex IndexOf(const TreeVarView &tree, const QString &name, int column = 0)
{
    const QStandardItem *item = tree.FindRowItem(name);
    return item ? item->index().sibling(item->row(), column) : QModelIndex();
}

QStringList TopNames(const TreeVarView &tree)
{
    QStringList names;
    for (int row = 0; row < tree.Model()->rowCount(); ++row)
        names << tree.Model()->item(row, VIEW_COL_NAME)->text();
    return names;
}

QStringList MemberTexts(const TreeVarView &tree, const QString &name, int column)
{
    QStringList texts;
    const QStandardItem *item = tree.FindRowItem(name);
    for (int row = 0; item && row < item->rowCount(); ++row)
        texts << item->child(row, column)->text();
    return texts;
}

void SelectNames(TreeVarView &tree, const QStringList &names)
{
    tree.clearSelection();
    for (const QString &name : names)
        tree.selectionModel()->select(IndexOf(tree, name),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

RttVarRow Saved(const QString &name, const QString &desc, const QString &showType, const QString &interval,
                const QString &unit, const QString &formula, const QString &color, char subvar)
{
    RttVarRow row;
    row.name = name;
    row.desc = desc;
    row.showType = showType;
    row.interval = interval;
    row.unit = unit;
    row.formula = formula;
    row.color = color;
    row.subvar = subvar;
    return row;
}

// A project's saved rows as a window takes them one by one: the top-level rows in turn, then
// the members' settings.
void AddOneByOne(FrmVarView &form, const QList<RttVarRow> &saved)
{
    QList<RttVarRow> members;
    for (const RttVarRow &row : saved) {
        if (row.subvar)
            members << row;
        else
            form.AddVar(row);
    }
    form.AddSubVars(members);
}

// Every record of the window's rows as the project file keeps it, one text per row.
QStringList RecordTexts(const FrmVarView &form)
{
    QList<RttVarRow *> rows;
    form.GetVars(rows);
    QStringList texts;
    for (const RttVarRow *row : qAsConst(rows))
        texts << QStringList({row->name, row->desc, row->addr, row->showType, row->interval, row->unit, row->formula,
                              row->color, QString::number(row->subvar)})
                     .join(QLatin1Char('|'));
    qDeleteAll(rows);
    return texts;
}

// Every cell of the tree as it paints it (text, colour, tip), and which rows are unfolded.
QStringList ShownCells(const TreeVarView &tree)
{
    QStringList cells;
    QList<QModelIndex> stack;
    for (int row = tree.Model()->rowCount() - 1; row >= 0; --row)
        stack << tree.Model()->index(row, 0);
    while (!stack.isEmpty()) {
        const QModelIndex first = stack.takeLast();
        QStringList texts{QString::number(tree.isExpanded(first))};
        for (int column = 0; column < VIEW_COL_COUNT; ++column) {
            const QModelIndex cell = first.sibling(first.row(), column);
            texts << cell.data().toString() << cell.data(Qt::ForegroundRole).value<QBrush>().color().name()
                  << cell.data(Qt::ToolTipRole).toString();
        }
        cells << texts.join(QLatin1Char('|'));
        for (int row = tree.Model()->rowCount(first) - 1; row >= 0; --row)
            stack << tree.Model()->index(row, 0, first);
    }
    return cells;
}

} // namespace

class tst_WatchTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void structuresShowTheirMembers();
    void markerPointerAndPeripheralRows();
    void addVarsReportsOnlyWhenAsked();
    void savedRowsAndPlaceholders();
    void collectHandsOverWhatIsRead();
    void samplesUpdateOnlyChangedCells();
    void rowsOffScreenShowTheirNewestNumbers();
    void greyAndTextsGiveWayToTheNextNumber();
    void cellsPaintAsTheItemDelegatePaints();
    void editedVariableKeepsItsCells();
    void batchOfAnEarlierVariableSetIsIgnored();
    void doubleClickExpandsOrEdits();
    void cellEditors();
    void dragsMoveTopRowsAndRemoveAtAnyLevel();
    void menuDialogsActOnSelectedRows();
    void syncEventsRewriteEveryRowOfTheName();
    void historyFollowsTheCurrentRow();
    void filterAndRecordEntries();
    void projectRowsRoundTrip();
    void savedRowsWaitForTheWindowToShow();
    void savedRowsBeyondTheViewWaitForIt_data();
    void savedRowsBeyondTheViewWaitForIt();
    void hiddenColumnsAcrossLanguages_data();
    void hiddenColumnsAcrossLanguages();

private:
    // Adds count plain 32-bit rows ("filler0".."fillerN") to the tree, as the engine's records.
    QStringList AddFillerRows(TreeVarView &tree, int count);

    std::unique_ptr<TreeWindow> m_window;
    std::unique_ptr<FakePrompter> m_prompter;
    std::unique_ptr<ViewEvents> m_events;
};

void tst_WatchTree::initTestCase()
{
    VarHandle::instance();
    g_enumHandle.insert(QStringLiteral("enum mode_e"),
                        {{0, QStringLiteral("STOP")}, {1, QStringLiteral("RUN")}, {3, QStringLiteral("FAULT")}});
}

void tst_WatchTree::init()
{
    g_globalParams.sampleInterval = 50;
    m_window = std::make_unique<TreeWindow>();
    m_window->Install();
    VarHandle::instance()->ReloadVars();
    m_prompter = std::make_unique<FakePrompter>();
    m_events = std::make_unique<ViewEvents>();
}

void tst_WatchTree::cleanup()
{
    QCOMPARE(m_prompter->unscripted, 0);
    m_events.reset();
    m_prompter.reset();
    g_mainWindow = nullptr;
    VarHandle::instance()->ReloadVars();
    m_window.reset();
    g_globalParams.sampleInterval = 1;
}

void tst_WatchTree::structuresShowTheirMembers()
{
    TreeVarView tree;
    QCOMPARE(tree.AddVars({QStringLiteral("motor")}, false), 1);
    const QStandardItem *motor = tree.FindRowItem(QStringLiteral("motor"));
    QVERIFY(motor);
    QVERIFY(tree.isExpanded(motor->index()));
    QCOMPARE(Cell(tree, QStringLiteral("motor"), VIEW_COL_DESC), QStringLiteral("电机"));
    // Members show their own part of the name (a description that repeats the full name too);
    // the key column keeps the full name.
    QCOMPARE(MemberTexts(tree, QStringLiteral("motor"), VIEW_COL_DESC),
             QStringList({QStringLiteral("speed"), QStringLiteral("temp"), QStringLiteral("pid")}));
    QCOMPARE(MemberTexts(tree, QStringLiteral("motor"), VIEW_COL_NAME),
             QStringList({QStringLiteral("motor.speed"), QStringLiteral("motor.temp"), QStringLiteral("motor.pid")}));
    QCOMPARE(MemberTexts(tree, QStringLiteral("motor.pid"), VIEW_COL_DESC), QStringList{QStringLiteral("kp")});
    // Levels, display types from the C types, the global interval, addresses.
    QCOMPARE(motor->data(ROW_LEVEL_ROLE).toInt(), 0);
    QCOMPARE(tree.FindRowItem(QStringLiteral("motor.pid.kp"))->data(ROW_LEVEL_ROLE).toInt(), 2);
    QCOMPARE(Cell(tree, QStringLiteral("motor.speed"), VIEW_COL_SHOWTYPE), QStringLiteral("Signed"));
    QCOMPARE(Cell(tree, QStringLiteral("motor.temp"), VIEW_COL_SHOWTYPE), QStringLiteral("Real"));
    QCOMPARE(Cell(tree, QStringLiteral("motor.temp"), VIEW_COL_INTERVAL), QStringLiteral("50"));
    QCOMPARE(Cell(tree, QStringLiteral("motor.temp"), VIEW_COL_ADDR), QStringLiteral("0x20000104"));
    QCOMPARE(Cell(tree, QStringLiteral("motor.speed"), VIEW_COL_VALUE), QString());
    QCOMPARE(tree.FindRowItem(QStringLiteral("motor.speed"))->index().sibling(0, VIEW_COL_VALUE).data(Qt::FontRole)
                 .value<QFont>().weight(),
             75);

    // A top-level name twice is refused; the same member name under two parents is not.
    QCOMPARE(tree.AddVars({QStringLiteral("motor")}, false), 0);
    QVERIFY(!tree.AddRow(nullptr, QString(), QString(), QString(), 0, QString(), QString(), QString(), QString(),
                         QString(), QString()));
    QStandardItem *a = tree.AddRow(nullptr, QString(), QStringLiteral("a"), QString(), 0, QString(), QString(),
                                   QString(), QString(), QString(), QString());
    QStandardItem *b = tree.AddRow(nullptr, QString(), QStringLiteral("b"), QString(), 0, QString(), QString(),
                                   QString(), QString(), QString(), QString());
    QVERIFY(tree.AddRow(a, QStringLiteral("a"), QStringLiteral("a.x"), QString(), 0, QString(), QString(),
                        QString(), QString(), QString(), QString()));
    QVERIFY(tree.AddRow(b, QStringLiteral("a"), QStringLiteral("a.x"), QString(), 0, QString(), QString(),
                        QString(), QString(), QString(), QString()));
    QCOMPARE(b->child(0, VIEW_COL_DESC)->text(), QStringLiteral("x"));
    QCOMPARE(TopNames(tree), QStringList({QStringLiteral("motor"), QStringLiteral("a"), QStringLiteral("b")}));
}

void tst_WatchTree::markerPointerAndPeripheralRows()
{
    TreeVarView tree;
    QCOMPARE(tree.AddVars({QStringLiteral("node"), QStringLiteral("GPIOA"), QStringLiteral("pmotor")}, false), 3);
    tree.SyncVarSettings();
    const QString marker = QStringLiteral("node.next->") + kMarker;
    QCOMPARE(MemberTexts(tree, QStringLiteral("node.next"), VIEW_COL_NAME),
             QStringList({QStringLiteral("node.next->value"), marker}));
    QCOMPARE(Cell(tree, marker, VIEW_COL_VALUE), TreeVarView::RecursionText());
    QCOMPARE(Cell(tree, marker, VIEW_COL_ADDR), QString());
    QCOMPARE(Cell(tree, marker, VIEW_COL_SHOWTYPE), QString());
    QCOMPARE(Cell(tree, marker, VIEW_COL_INTERVAL), QString());
    QCOMPARE(Cell(tree, QStringLiteral("GPIOA.ODR"), VIEW_COL_SHOWTYPE), QStringLiteral("Hex"));
    // Samples and an address refresh leave the marker row as it is.
    Sample(QStringLiteral("node.value"), 7);
    Sample(QStringLiteral("node.next->value"), 9);
    Batch batch;
    batch.Add(QStringLiteral("node"), {1}).Add(QStringLiteral("node.next->value"), {9});
    tree.UpdateValues(batch);
    tree.RefreshAddresses();
    QCOMPARE(Cell(tree, QStringLiteral("node.value"), VIEW_COL_VALUE), QStringLiteral("7"));
    QCOMPARE(Cell(tree, QStringLiteral("node.next->value"), VIEW_COL_VALUE), QStringLiteral("9"));
    QCOMPARE(Cell(tree, marker, VIEW_COL_VALUE), TreeVarView::RecursionText());
    QCOMPARE(Cell(tree, marker, VIEW_COL_ADDR), QString());

    // A peripheral has no entry of its own: its registers show their entries.
    Sample(QStringLiteral("GPIOA.ODR"), 0x55);
    Batch registers;
    registers.Add(QStringLiteral("GPIOA.ODR"), {0x55});
    tree.UpdateValues(registers);
    QCOMPARE(Cell(tree, QStringLiteral("GPIOA.ODR"), VIEW_COL_VALUE), QStringLiteral("0x0000 0055"));
    QCOMPARE(Cell(tree, QStringLiteral("GPIOA.IDR"), VIEW_COL_VALUE), QString());
}

void tst_WatchTree::addVarsReportsOnlyWhenAsked()
{
    TreeVarView tree;
    // From an MCP tool: unknown and repeated names pass silently, no event.
    QCOMPARE(tree.AddVars({QStringLiteral("counter"), QStringLiteral("nosuch"), QStringLiteral("counter")}, false), 1);
    QVERIFY(m_prompter->asked.isEmpty());
    QVERIFY(m_events->Take().isEmpty());
    // From the user: unknown names are reported too; the event only when something was added.
    QCOMPARE(tree.AddVars({QStringLiteral("nosuch"), QStringLiteral("counter")}, true), 0);
    QCOMPARE(m_prompter->Messages(),
             QStringList{QStringLiteral("以下变量添加失败，变量名称异常或已添加:\nnosuch\ncounter")});
    QVERIFY(m_events->Take().isEmpty());
    // An empty name (the middle of "a$$b") is no name and not reported.
    QCOMPARE(tree.AddVars({QStringLiteral("mode"), QString()}, true), 1);
    QCOMPARE(m_events->Take(), QList<int>{EVENT_VIEW_CHANGE});
    QCOMPARE(m_prompter->Messages().size(), 1);
    QCOMPARE(Cell(tree, QStringLiteral("mode"), VIEW_COL_SHOWTYPE), QStringLiteral("Enum"));
}

void tst_WatchTree::savedRowsAndPlaceholders()
{
    TreeVarView tree;
    tree.AddVar(Saved(QStringLiteral("motor"), QStringLiteral("驱动"), QString(), QStringLiteral("100"),
                      QStringLiteral("rpm"), QStringLiteral("x*2"), QStringLiteral("#ff0000"), 0));
    tree.AddVar(Saved(QStringLiteral("gone"), QStringLiteral("旧变量"), QStringLiteral("Hex"), QStringLiteral("20"),
                      QString(), QString(), QString(), 0));
    // A saved top-level row: the empty display type falls back to the C type's.
    QCOMPARE(Cell(tree, QStringLiteral("motor"), VIEW_COL_DESC), QStringLiteral("驱动"));
    QCOMPARE(Cell(tree, QStringLiteral("motor"), VIEW_COL_SHOWTYPE), QStringLiteral("Signed"));
    QCOMPARE(Cell(tree, QStringLiteral("motor"), VIEW_COL_UNIT), QStringLiteral("rpm"));
    QCOMPARE(Cell(tree, QStringLiteral("motor"), VIEW_COL_COLOR), QStringLiteral("#ff0000"));
    QCOMPARE(IndexOf(tree, QStringLiteral("motor"), VIEW_COL_UNIT).data(Qt::ForegroundRole).value<QBrush>().color(),
             QColor(Qt::red));
    // The placeholder keeps the saved settings; its address goes once the addresses are
    // resolved.
    QCOMPARE(Cell(tree, QStringLiteral("gone"), VIEW_COL_DESC), QStringLiteral("旧变量"));
    QCOMPARE(Cell(tree, QStringLiteral("gone"), VIEW_COL_SHOWTYPE), QStringLiteral("Hex"));
    QCOMPARE(Cell(tree, QStringLiteral("gone"), VIEW_COL_ADDR), QStringLiteral("0x00000000"));
    tree.RefreshAddresses();
    QCOMPARE(Cell(tree, QStringLiteral("gone"), VIEW_COL_ADDR), QString());
    QCOMPARE(Cell(tree, QStringLiteral("motor.temp"), VIEW_COL_ADDR), QStringLiteral("0x20000104"));

    // A saved member row touches member rows only, a saved top-level row top-level rows only.
    tree.AddVars({QStringLiteral("pmotor")}, false);
    tree.AddRow(nullptr, QString(), QStringLiteral("motor.speed"), QString(), 0, QString(), QString(), QString(),
                QString(), QString(), QString());
    tree.ApplySavedRow(Saved(QStringLiteral("motor.speed"), QStringLiteral("速度"), QStringLiteral("Hex"),
                             QStringLiteral("5"), QStringLiteral("rpm"), QString(), QString(), 1));
    QCOMPARE(tree.GetCellText(tree.FindRowItem(QStringLiteral("motor"))->child(0), VIEW_COL_DESC), QStringLiteral("速度"));
    QCOMPARE(tree.Model()->item(3, VIEW_COL_DESC)->text(), QStringLiteral("motor.speed"));
    QCOMPARE(tree.Model()->item(3, VIEW_COL_SHOWTYPE)->text(), QString());

    // A row saved without an interval, or with one no timer serves, keeps the interval it was
    // added with.
    const QString before = Cell(tree, QStringLiteral("pmotor"), VIEW_COL_INTERVAL);
    QVERIFY(!before.isEmpty());
    for (const char *interval : {"", "0", "-5", "fast", "2147483648"}) {
        tree.ApplySavedRow(Saved(QStringLiteral("pmotor"), QString(), QString(), QLatin1String(interval), QString(),
                                 QString(), QString(), 0));
        QCOMPARE(Cell(tree, QStringLiteral("pmotor"), VIEW_COL_INTERVAL), before);
    }
    tree.ApplySavedRow(Saved(QStringLiteral("pmotor"), QString(), QString(), QStringLiteral("075"), QString(),
                             QString(), QString(), 0));
    QCOMPARE(Cell(tree, QStringLiteral("pmotor"), VIEW_COL_INTERVAL), QStringLiteral("75"));
}

void tst_WatchTree::collectHandsOverWhatIsRead()
{
    TreeVarView tree;
    tree.AddVars({QStringLiteral("motor"), QStringLiteral("node"), QStringLiteral("GPIOA"), QStringLiteral("pmotor"),
                  QStringLiteral("counter")},
                 false);
    tree.SetCellText(IndexOf(tree, QStringLiteral("motor.temp")), VIEW_COL_UNIT, QStringLiteral("°C"));
    tree.SetCellText(IndexOf(tree, QStringLiteral("motor.temp")), VIEW_COL_FORMULA, QStringLiteral("x/10"));
    tree.SetCellText(IndexOf(tree, QStringLiteral("counter")), VIEW_COL_SHOWTYPE, QStringLiteral("Hex"));
    tree.SetCellText(IndexOf(tree, QStringLiteral("counter")), VIEW_COL_INTERVAL, QStringLiteral("30"));
    const QList<VarDef *> all = VarHandle::instance()->GetAllVars();
    VarDef *counter = VarHandle::PickVar(all, QStringLiteral("counter"));
    QList<VarDef *> out{counter};
    counter->SetOnDemand(true);
    tree.CollectReadVars(all, out);
    QStringList names;
    for (const VarDef *v : qAsConst(out))
        names << v->name;
    // Top-level variables; a peripheral's registers in its place; members reached through a
    // pointer of their own; nothing twice.
    QCOMPARE(names, QStringList({QStringLiteral("counter"), QStringLiteral("motor"), QStringLiteral("node"),
                                 QStringLiteral("node.next->value"), QStringLiteral("GPIOA.IDR"),
                                 QStringLiteral("GPIOA.ODR"), QStringLiteral("pmotor"),
                                 QStringLiteral("pmotor->speed")}));
    QVERIFY(!counter->IsOnDemand());
    QCOMPARE(counter->ShowTypeText(), QStringLiteral("Hex"));
    QCOMPARE(counter->interval, 30);
    // Members' settings are pushed too, though they are not read on their own.
    const VarDef *temp = VarHandle::PickVar(all, QStringLiteral("motor.temp"));
    QCOMPARE(temp->unit, QStringLiteral("°C"));
    QCOMPARE(temp->Formula(), QStringLiteral("x/10"));

    // SyncVarSettings pushes the same without handing anything over.
    tree.SetCellText(IndexOf(tree, QStringLiteral("counter")), VIEW_COL_UNIT, QStringLiteral("次"));
    tree.SyncVarSettings();
    QCOMPARE(VarHandle::instance()->FindVar(QStringLiteral("counter"))->unit, QStringLiteral("次"));
}

QStringList tst_WatchTree::AddFillerRows(TreeVarView &tree, int count)
{
    QStringList filler;
    for (int i = 0; i < count; ++i)
        filler << QStringLiteral("filler%1").arg(i);
    m_window->extra = [filler](QList<VarDef *> &vars) {
        for (int i = 0; i < filler.size(); ++i)
            vars << WatchVar(filler.at(i), 0x20001000 + 4 * quint32(i), 4, QStringLiteral("uint32_t"));
    };
    VarHandle::instance()->ReloadVars();
    tree.AddVars(filler, false);
    tree.SyncVarSettings();
    return filler;
}

void tst_WatchTree::samplesUpdateOnlyChangedCells()
{
    PaintedTree tree;
    tree.resize(1000, 200);
    tree.AddVars({QStringLiteral("counter"), QStringLiteral("motor"), QStringLiteral("mode")}, false);
    AddFillerRows(tree, 40);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QCoreApplication::processEvents();

    Sample(QStringLiteral("counter"), 10);
    Sample(QStringLiteral("counter"), 12);
    Sample(QStringLiteral("motor.speed"), -5);
    Sample(QStringLiteral("motor.pid.kp"), 0.5);
    Sample(QStringLiteral("filler39"), 3);
    tree.painted = QRegion();
    {
        Batch batch;
        batch.Add(QStringLiteral("counter"), {10, 12}).Add(QStringLiteral("motor"), {}).Add(QStringLiteral("filler39"), {3});
        tree.UpdateValues(batch);
    }
    QCOMPARE(Cell(tree, QStringLiteral("counter"), VIEW_COL_VALUE), QStringLiteral("12"));
    QCOMPARE(Cell(tree, QStringLiteral("counter"), VIEW_COL_MIN), QStringLiteral("10"));
    QCOMPARE(Cell(tree, QStringLiteral("counter"), VIEW_COL_MAX), QStringLiteral("12"));
    QCOMPARE(Cell(tree, QStringLiteral("counter"), VIEW_COL_AVG), QStringLiteral("11"));
    QCOMPARE(Cell(tree, QStringLiteral("motor.speed"), VIEW_COL_VALUE), QStringLiteral("-5"));
    QCOMPARE(Cell(tree, QStringLiteral("motor.pid.kp"), VIEW_COL_VALUE), QStringLiteral("0.5"));
    // A structure row holds no value of its own; a member without samples shows none.
    QCOMPARE(Cell(tree, QStringLiteral("motor"), VIEW_COL_VALUE), QString());
    QCOMPARE(Cell(tree, QStringLiteral("motor.temp"), VIEW_COL_MIN), QString());
    // A row below the viewport is up to date in the model too.
    QCOMPARE(Cell(tree, QStringLiteral("filler39"), VIEW_COL_VALUE), QStringLiteral("3"));
    // The viewport repaints the changed cells on screen (here with the addresses shown for the
    // first time), not the description column.
    const auto cellRect = [&tree](const QString &name, int column) {
        return tree.visualRect(IndexOf(tree, name, column));
    };
    QTRY_VERIFY(!tree.painted.isEmpty());
    QVERIFY(tree.painted.contains(cellRect(QStringLiteral("counter"), VIEW_COL_VALUE)));
    QVERIFY(tree.painted.contains(cellRect(QStringLiteral("motor.speed"), VIEW_COL_AVG)));
    QVERIFY(!tree.painted.intersects(cellRect(QStringLiteral("counter"), VIEW_COL_DESC)));

    // The same numbers again: no cell changes, nothing is repainted.
    QCoreApplication::processEvents();
    tree.painted = QRegion();
    {
        Batch batch;
        batch.Add(QStringLiteral("counter"), {12}).Add(QStringLiteral("motor"), {});
        tree.UpdateValues(batch);
    }
    QCoreApplication::processEvents();
    QVERIFY(tree.painted.isEmpty());
    QCOMPARE(Cell(tree, QStringLiteral("counter"), VIEW_COL_MIN), QStringLiteral("10"));
    Sample(QStringLiteral("counter"), 13);
    Sample(QStringLiteral("motor.speed"), -6);
    {
        Batch batch;
        batch.Add(QStringLiteral("counter"), {13}).Add(QStringLiteral("motor"), {});
        tree.UpdateValues(batch);
    }
    QCOMPARE(Cell(tree, QStringLiteral("counter"), VIEW_COL_MAX), QStringLiteral("13"));
    QCOMPARE(Cell(tree, QStringLiteral("counter"), VIEW_COL_MIN), QStringLiteral("10"));
    QCOMPARE(Cell(tree, QStringLiteral("motor.speed"), VIEW_COL_VALUE), QStringLiteral("-6"));
    QCOMPARE(Cell(tree, QStringLiteral("motor.speed"), VIEW_COL_MIN), QStringLiteral("-6"));
    // The changed cells only: not the unchanged minimum beside them, not the name column.
    QTRY_VERIFY(!tree.painted.isEmpty());
    QVERIFY(tree.painted.contains(cellRect(QStringLiteral("counter"), VIEW_COL_MAX)));
    QVERIFY(!tree.painted.intersects(cellRect(QStringLiteral("counter"), VIEW_COL_MIN)));
    QVERIFY(!tree.painted.intersects(cellRect(QStringLiteral("counter"), VIEW_COL_NAME)));

    // Another display type shows the same number again; texts of a text entry go in as they are.
    VarHandle::instance()->FindVar(QStringLiteral("counter"))->SetShowTypeText(QStringLiteral("Hex"));
    {
        Batch batch;
        batch.Add(QStringLiteral("counter"), {13}).Add(QStringLiteral("mode"), {}, {QStringLiteral("a"), QStringLiteral("RUN")});
        tree.UpdateValues(batch);
    }
    QCOMPARE(Cell(tree, QStringLiteral("counter"), VIEW_COL_VALUE), QStringLiteral("0x0000 000D"));
    QCOMPARE(Cell(tree, QStringLiteral("mode"), VIEW_COL_VALUE), QStringLiteral("RUN"));

    // Cleared by the window: shown again with the next batch.
    tree.ClearValues();
    tree.ClearStats();
    QCOMPARE(Cell(tree, QStringLiteral("counter"), VIEW_COL_VALUE), QString());
    QCOMPARE(Cell(tree, QStringLiteral("motor.speed"), VIEW_COL_AVG), QString());
    QCOMPARE(Cell(tree, QStringLiteral("motor.speed"), VIEW_COL_VALUE), QStringLiteral("-6"));
    {
        Batch batch;
        batch.Add(QStringLiteral("counter"), {13}).Add(QStringLiteral("motor"), {});
        tree.UpdateValues(batch);
    }
    QCOMPARE(Cell(tree, QStringLiteral("counter"), VIEW_COL_VALUE), QStringLiteral("0x0000 000D"));
    QCOMPARE(Cell(tree, QStringLiteral("counter"), VIEW_COL_MIN), QStringLiteral("0x0000 000A"));
    QCOMPARE(Cell(tree, QStringLiteral("motor.speed"), VIEW_COL_AVG), QStringLiteral("-5"));
}

void tst_WatchTree::rowsOffScreenShowTheirNewestNumbers()
{
    PaintedTree tree;
    tree.resize(1000, 120);
    const QStringList filler = AddFillerRows(tree, 30);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QString last = filler.last();
    QVERIFY(!tree.viewport()->rect().intersects(tree.visualRect(IndexOf(tree, last, VIEW_COL_VALUE))));

    // Numbers of a row below the viewport, never painted: scrolled into view, the row shows
    // the newest.
    for (double value : {7.0, 9.0}) {
        Sample(last, value);
        Batch batch;
        batch.Add(last, {value});
        tree.UpdateValues(batch);
    }
    QCoreApplication::processEvents();
    tree.painted = QRegion();
    tree.scrollTo(IndexOf(tree, last, VIEW_COL_VALUE));
    QTRY_VERIFY(tree.painted.contains(tree.visualRect(IndexOf(tree, last, VIEW_COL_VALUE))));
    QCOMPARE(Cell(tree, last, VIEW_COL_VALUE), QStringLiteral("9"));
    QCOMPARE(Cell(tree, last, VIEW_COL_MAX), QStringLiteral("9"));

    // A number kept for a row off screen, then the variable set reloaded (its record deleted)
    // before anything read it: the cell still reads that number, in the display type it came
    // with.
    const QString first = filler.first();
    VarHandle::instance()->FindVar(first)->SetShowTypeText(QStringLiteral("Hex"));
    Sample(first, 255);
    {
        Batch batch;
        batch.Add(first, {255});
        tree.UpdateValues(batch);
    }
    QEvent reload{QEvent::Type(EVENT_VAR_SET_CHANGE)};
    QCoreApplication::sendEvent(VarHandle::instance(), &reload);
    QCOMPARE(Cell(tree, first, VIEW_COL_VALUE), QStringLiteral("0x0000 00FF"));
    tree.scrollTo(IndexOf(tree, first, VIEW_COL_VALUE));
    QTRY_VERIFY(tree.painted.contains(tree.visualRect(IndexOf(tree, first, VIEW_COL_VALUE))));
    // A text put into the cell replaces the number and shows at once.
    tree.ClearValues();
    QCOMPARE(Cell(tree, first, VIEW_COL_VALUE), QString());
}

// A tick passes by the cells whose number did not change; a grey cell or a text in the cell
// still takes the next number, also one that repeats the number it had.
void tst_WatchTree::greyAndTextsGiveWayToTheNextNumber()
{
    TreeVarView tree;
    const QString name = QStringLiteral("counter");
    tree.AddVars({name}, false);
    tree.SyncVarSettings();
    const auto sample = [&](double value, const QStringList &texts) {
        Sample(name, value);
        Batch batch;
        batch.Add(name, {value}, texts);
        tree.UpdateValues(batch);
    };
    const auto greyed = [&](int column) {
        const CSampleItem *cell = AsSampleItem(tree.Model()->itemFromIndex(IndexOf(tree, name, column)));
        return cell && cell->IsStale();
    };
    sample(5, {});
    tree.ShowStale(false);
    QVERIFY(greyed(VIEW_COL_VALUE) && greyed(VIEW_COL_MIN));
    sample(5, {});
    QVERIFY(!greyed(VIEW_COL_VALUE) && !greyed(VIEW_COL_AVG) && !greyed(VIEW_COL_MAX) && !greyed(VIEW_COL_MIN));
    QCOMPARE(Cell(tree, name, VIEW_COL_VALUE), QStringLiteral("5"));

    sample(5, {QStringLiteral("FIVE")});
    QCOMPARE(Cell(tree, name, VIEW_COL_VALUE), QStringLiteral("FIVE"));
    sample(5, {});
    QCOMPARE(Cell(tree, name, VIEW_COL_VALUE), QStringLiteral("5"));

    // The tree is not shown: its rows keep their numbers until a cell is read or changed, or
    // the rows change. Cleared statistics stay empty; a row added or removed meanwhile leaves
    // every row with its newest number.
    sample(7, {});
    tree.ClearStats();
    QCOMPARE(Cell(tree, name, VIEW_COL_AVG), QString());
    QCOMPARE(Cell(tree, name, VIEW_COL_VALUE), QStringLiteral("7"));
    sample(8, {});
    QVERIFY(tree.AddVars({QStringLiteral("mode")}, false) == 1);
    sample(9, {});
    tree.RemoveRowsByName(QStringLiteral("mode"));
    QCOMPARE(Cell(tree, name, VIEW_COL_VALUE), QStringLiteral("9"));
    QCOMPARE(Cell(tree, name, VIEW_COL_MAX), QStringLiteral("9"));
}

void tst_WatchTree::cellsPaintAsTheItemDelegatePaints()
{
    TreeVarView tree;
    tree.resize(1000, 240);
    tree.AddVars({QStringLiteral("counter"), QStringLiteral("motor"), QStringLiteral("mode")}, false);
    tree.SyncVarSettings();
    Sample(QStringLiteral("counter"), 12);
    Sample(QStringLiteral("motor.speed"), -5);
    Sample(QStringLiteral("motor.temp"), 36.6);
    {
        Batch batch;
        batch.Add(QStringLiteral("counter"), {12}).Add(QStringLiteral("motor"), {}).Add(QStringLiteral("mode"), {}, {QStringLiteral("RUN")});
        tree.UpdateValues(batch);
    }
    tree.SetRowColor(IndexOf(tree, QStringLiteral("counter")), QColor(Qt::red));
    tree.setColumnWidth(VIEW_COL_VALUE, 20);
    tree.setCurrentIndex(IndexOf(tree, QStringLiteral("motor.speed"), VIEW_COL_AVG));
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QImage watch = tree.viewport()->grab().toImage();

    // Areas of several cells are painted area by area: each pixel as in the whole picture.
    const QRegion region = QRegion(tree.visualRect(IndexOf(tree, QStringLiteral("counter"), VIEW_COL_VALUE)))
                           + tree.visualRect(IndexOf(tree, QStringLiteral("motor.speed"), VIEW_COL_AVG))
                           + tree.visualRect(IndexOf(tree, QStringLiteral("motor.temp"), VIEW_COL_MIN));
    QCOMPARE(region.rectCount(), 3);
    QImage areas(watch.size(), watch.format());
    areas.fill(Qt::transparent);
    tree.viewport()->render(&areas, region.boundingRect().topLeft(), region);
    for (const QRect &rect : region)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                QCOMPARE(areas.pixel(x, y), watch.pixel(x, y));

    // The same cells through Qt's own item delegate: the same picture (the narrow value column
    // elides, the red row, the current cell's focus).
    QItemDelegate plain;
    QAbstractItemDelegate *own = tree.itemDelegate();
    tree.setItemDelegate(&plain);
    const QImage reference = tree.viewport()->grab().toImage();
    tree.setItemDelegate(own);
    QCOMPARE(watch, reference);
}

void tst_WatchTree::editedVariableKeepsItsCells()
{
    TreeVarView tree;
    tree.AddVars({QStringLiteral("motor"), QStringLiteral("counter")}, false);
    tree.SyncVarSettings();
    Sample(QStringLiteral("motor.speed"), 4);
    Sample(QStringLiteral("motor.pid.kp"), 2);
    Sample(QStringLiteral("counter"), 1);
    // The top-level row being edited: neither it nor its members change.
    tree.SetEditingName(QStringLiteral("motor"));
    Batch batch;
    batch.Add(QStringLiteral("motor"), {}).Add(QStringLiteral("counter"), {1});
    tree.UpdateValues(batch);
    QCOMPARE(Cell(tree, QStringLiteral("motor.speed"), VIEW_COL_VALUE), QString());
    QCOMPARE(Cell(tree, QStringLiteral("counter"), VIEW_COL_VALUE), QStringLiteral("1"));
    // A member being edited: that member and its own members stay, its siblings change.
    tree.SetEditingName(QStringLiteral("motor.pid"));
    tree.UpdateValues(batch);
    QCOMPARE(Cell(tree, QStringLiteral("motor.speed"), VIEW_COL_VALUE), QStringLiteral("4"));
    QCOMPARE(Cell(tree, QStringLiteral("motor.pid.kp"), VIEW_COL_VALUE), QString());
    tree.SetEditingName(QString());
    tree.UpdateValues(batch);
    QCOMPARE(Cell(tree, QStringLiteral("motor.pid.kp"), VIEW_COL_VALUE), QStringLiteral("2"));
}

void tst_WatchTree::batchOfAnEarlierVariableSetIsIgnored()
{
    FrmVarView form;
    TreeVarView *tree = form.Tree();
    form.AddVars({QStringLiteral("counter"), QStringLiteral("motor")});
    form.SyncVarSettings();
    tree->setCurrentIndex(IndexOf(*tree, QStringLiteral("counter")));
    form.ShowRecord(true);
    Sample(QStringLiteral("counter"), 5);
    Sample(QStringLiteral("motor.speed"), 6);
    Batch stale;
    stale.Add(QStringLiteral("counter"), {5}).Add(QStringLiteral("motor"), {});
    form.UpdateValues(stale);
    QCOMPARE(Cell(*tree, QStringLiteral("counter"), VIEW_COL_VALUE), QStringLiteral("5"));
    QCOMPARE(form.HistoryLines(), QStringList{QStringLiteral("5\t")});

    // The engine reloads (the records the batch was made from are deleted) with the batch
    // still to be shown; the new records know nothing yet.
    QEvent reload{QEvent::Type(EVENT_VAR_SET_CHANGE)};
    QCoreApplication::sendEvent(VarHandle::instance(), &reload);
    QVERIFY(!VarHandle::instance()->IsCurrentBatch(stale));
    form.ClearValues();
    tree->ClearStats();
    form.SyncVarSettings();
    Sample(QStringLiteral("motor.speed"), 8);
    form.UpdateValues(stale);
    tree->UpdateValues(stale);
    QCOMPARE(Cell(*tree, QStringLiteral("counter"), VIEW_COL_VALUE), QString());
    QCOMPARE(Cell(*tree, QStringLiteral("motor.speed"), VIEW_COL_AVG), QString());
    QCOMPARE(form.HistoryLines(), QStringList{QStringLiteral("5\t")});
    // A batch of the new set is shown, from the new records.
    Batch current;
    current.Add(QStringLiteral("motor"), {});
    form.UpdateValues(current);
    QCOMPARE(Cell(*tree, QStringLiteral("motor.speed"), VIEW_COL_VALUE), QStringLiteral("8"));
}

void tst_WatchTree::doubleClickExpandsOrEdits()
{
    TreeVarView tree;
    tree.resize(1400, 300);
    tree.AddVars({QStringLiteral("motor")}, false);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QModelIndex motor = IndexOf(tree, QStringLiteral("motor"));
    QVERIFY(tree.isExpanded(motor));
    const auto doubleClick = [&tree](const QModelIndex &index) {
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.visualRect(index).center());
    };
    doubleClick(motor.sibling(motor.row(), VIEW_COL_ADDR));
    QVERIFY(!tree.isExpanded(motor));
    doubleClick(motor.sibling(motor.row(), VIEW_COL_MAX));
    QVERIFY(tree.isExpanded(motor));
    QVERIFY(!tree.viewport()->findChild<QLineEdit *>());
    doubleClick(motor.sibling(motor.row(), VIEW_COL_FORMULA));
    auto *edit = tree.viewport()->findChild<QLineEdit *>();
    QVERIFY(edit);
    QCOMPARE(edit->placeholderText(), QStringLiteral("例: x*5+10"));
    QVERIFY(tree.isExpanded(motor));
}

void tst_WatchTree::cellEditors()
{
    TreeVarView tree;
    tree.AddVars({QStringLiteral("motor"), QStringLiteral("mode"), QStringLiteral("counter")}, false);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QAbstractItemDelegate *delegate = tree.itemDelegate();
    QStyleOptionViewItem option;
    const auto editor = [&](const QString &name, int column) {
        return delegate->createEditor(tree.viewport(), option, IndexOf(tree, name, column));
    };
    // The value of an enumeration: its entries, even for a variable the engine does not
    // watch; the edited variable is marked by name until the list is left.
    std::unique_ptr<QWidget> modeEditor(editor(QStringLiteral("mode"), VIEW_COL_VALUE));
    auto *combo = qobject_cast<QComboBox *>(modeEditor.get());
    QVERIFY(combo);
    QCOMPARE(tree.EditingName(), QStringLiteral("mode"));
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    QCOMPARE(items, QStringList({QStringLiteral("0:STOP"), QStringLiteral("1:RUN"), QStringLiteral("3:FAULT")}));
    modeEditor.reset();
    QCOMPARE(tree.EditingName(), QString());
    // A member's value: a line edit; Return without a link writes nothing and shows nothing.
    tree.setCurrentIndex(IndexOf(tree, QStringLiteral("motor.speed"), VIEW_COL_VALUE));
    std::unique_ptr<QWidget> speedEditor(editor(QStringLiteral("motor.speed"), VIEW_COL_VALUE));
    auto *edit = qobject_cast<QLineEdit *>(speedEditor.get());
    QVERIFY(edit);
    QCOMPARE(tree.EditingName(), QStringLiteral("motor.speed"));
    edit->setText(QStringLiteral("12"));
    emit edit->returnPressed();
    QCOMPARE(Cell(tree, QStringLiteral("motor.speed"), VIEW_COL_VALUE), QString());
    emit edit->editingFinished();
    QCOMPARE(tree.EditingName(), QString());
    // Display type: none for a row that only holds members, the seven names otherwise.
    QVERIFY(!editor(QStringLiteral("motor"), VIEW_COL_SHOWTYPE));
    std::unique_ptr<QWidget> typeEditor(editor(QStringLiteral("motor.temp"), VIEW_COL_SHOWTYPE));
    QCOMPARE(qobject_cast<QComboBox *>(typeEditor.get())->count(), 7);
    // Interval: a refresh interval only, and no editor while connected.
    std::unique_ptr<QWidget> intervalEditor(editor(QStringLiteral("counter"), VIEW_COL_INTERVAL));
    const QModelIndex intervalCell = IndexOf(tree, QStringLiteral("counter"), VIEW_COL_INTERVAL);
    const QString interval = intervalCell.data().toString();
    qobject_cast<QLineEdit *>(intervalEditor.get())->setText(QStringLiteral("0"));
    delegate->setModelData(intervalEditor.get(), tree.Model(), intervalCell);
    QCOMPARE(intervalCell.data().toString(), interval);
    QTRY_COMPARE(m_prompter->Messages().value(0), QStringLiteral("刷新周期必须是1到2147483647之间的整数(ms): 0"));
    m_prompter->asked.clear();
    qobject_cast<QLineEdit *>(intervalEditor.get())->setText(QStringLiteral("40"));
    delegate->setModelData(intervalEditor.get(), tree.Model(), intervalCell);
    QCOMPARE(intervalCell.data().toString(), QStringLiteral("40"));
    m_window->connected = true;
    QVERIFY(!editor(QStringLiteral("counter"), VIEW_COL_INTERVAL));
    m_window->connected = false;
    // Columns never edited in place; the colour cell asks for a colour at once.
    for (int column : {VIEW_COL_MIN, VIEW_COL_MAX, VIEW_COL_AVG, VIEW_COL_NAME, VIEW_COL_ADDR})
        QVERIFY(!editor(QStringLiteral("counter"), column));
    tree.setCurrentIndex(IndexOf(tree, QStringLiteral("motor.temp"), VIEW_COL_COLOR));
    m_prompter->AnswerColor(QColor(0, 128, 0));
    QVERIFY(!editor(QStringLiteral("motor.temp"), VIEW_COL_COLOR));
    QCOMPARE(Cell(tree, QStringLiteral("motor.temp"), VIEW_COL_COLOR), QStringLiteral("#008000"));

    // A unit typed in a member's cell goes to its record and to every value window.
    tree.setCurrentIndex(IndexOf(tree, QStringLiteral("motor.temp"), VIEW_COL_UNIT));
    std::unique_ptr<QWidget> unitEditor(editor(QStringLiteral("motor.temp"), VIEW_COL_UNIT));
    auto *unit = qobject_cast<QLineEdit *>(unitEditor.get());
    unit->setText(QStringLiteral("°C"));
    emit unit->editingFinished();
    QCOMPARE(VarHandle::instance()->FindVar(QStringLiteral("motor.temp"))->unit, QStringLiteral("°C"));
    QCoreApplication::sendPostedEvents(m_window.get());
    QCOMPARE(m_window->events.size(), 1);
    QCOMPARE(m_window->events.first().type, int(EVENT_UNIT_SYNC));
}

void tst_WatchTree::dragsMoveTopRowsAndRemoveAtAnyLevel()
{
    DragTree tree;
    tree.AddVars({QStringLiteral("counter"), QStringLiteral("motor"), QStringLiteral("mode"), QStringLiteral("node")},
                 false);
    tree.collapse(IndexOf(tree, QStringLiteral("node")));
    m_events->Take();
    // Within the tree: top-level rows move before the target, keep their members and their
    // expanded state; nothing is removed when the drag ends.
    QCOMPARE(tree.DropText(QStringLiteral("node$motor"), &tree, 0, Qt::MoveAction), Qt::CopyAction);
    QCOMPARE(TopNames(tree), QStringList({QStringLiteral("node"), QStringLiteral("motor"), QStringLiteral("counter"),
                                          QStringLiteral("mode")}));
    QVERIFY(!tree.isExpanded(IndexOf(tree, QStringLiteral("node"))));
    QVERIFY(tree.isExpanded(IndexOf(tree, QStringLiteral("motor"))));
    QCOMPARE(MemberTexts(tree, QStringLiteral("motor"), VIEW_COL_NAME).size(), 3);
    // A member's name moves nothing.
    tree.DropText(QStringLiteral("motor.speed"), &tree, -1, Qt::MoveAction);
    QCOMPARE(TopNames(tree).size(), 4);
    QVERIFY(m_events->Take().isEmpty());

    // From elsewhere: added as the proposed action when some were added, else ignored.
    TreeVarView other;
    QCOMPARE(other.DropText(QStringLiteral("motor$$counter"), &tree, -1, Qt::MoveAction), Qt::MoveAction);
    QCOMPARE(TopNames(other), QStringList({QStringLiteral("motor"), QStringLiteral("counter")}));
    QCOMPARE(m_events->Take(), QList<int>{EVENT_VIEW_CHANGE});
    QCOMPARE(other.DropText(QStringLiteral("motor"), &tree, -1, Qt::MoveAction), Qt::IgnoreAction);
    QCOMPARE(m_prompter->Messages().size(), 1);

    // A drag out as a move removes the dragged rows at every level; a member selected with its
    // parent does not travel on its own.
    SelectNames(tree, {QStringLiteral("motor"), QStringLiteral("motor.temp"), QStringLiteral("node.value")});
    QCOMPARE(tree.SelectedDragText(), QStringLiteral("motor$node.value"));
    tree.SetDragText(tree.SelectedDragText());
    tree.OnDragFinished(Qt::IgnoreAction);
    QCOMPARE(TopNames(tree).size(), 4);
    QVERIFY(m_events->Take().isEmpty());
    tree.OnDragFinished(Qt::MoveAction);
    QCOMPARE(TopNames(tree), QStringList({QStringLiteral("node"), QStringLiteral("counter"), QStringLiteral("mode")}));
    QCOMPARE(MemberTexts(tree, QStringLiteral("node"), VIEW_COL_NAME), QStringList{QStringLiteral("node.next")});
    QCOMPARE(m_events->Take(), QList<int>{EVENT_VIEW_CHANGE});
}

void tst_WatchTree::menuDialogsActOnSelectedRows()
{
    TreeVarView tree;
    tree.AddVars({QStringLiteral("motor"), QStringLiteral("counter")}, false);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    m_events->Take();
    // The entries on a cell and beside the rows.
    const QPoint onCell = tree.visualRect(IndexOf(tree, QStringLiteral("counter"), VIEW_COL_NAME)).center();
    m_prompter->AnswerMenu(QStringLiteral("复制单元格内容"));
    tree.OnContextMenu(onCell);
    QCOMPARE(m_prompter->asked.last().choices,
             QStringList({QStringLiteral("写值"), QStringLiteral("修改颜色"), QStringLiteral("修改读取周期"),
                          QStringLiteral("修改显示方式"), QStringLiteral("复制单元格内容"), QStringLiteral("显示记录"),
                          QStringLiteral("显示过滤条件"), QStringLiteral("设置隐藏列"), QStringLiteral("添加测点"),
                          QStringLiteral("清空统计"), QStringLiteral("删除")}));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("counter"));
    m_prompter->AnswerCancel();
    tree.OnContextMenu(QPoint(5, tree.viewport()->height() - 3));
    QCOMPARE(m_prompter->asked.last().choices.last(), QStringLiteral("删除全部"));

    // Display type: the container keeps its empty type, the other rows take the choice.
    SelectNames(tree, {QStringLiteral("motor.pid"), QStringLiteral("motor.temp"), QStringLiteral("counter")});
    tree.SetCellText(IndexOf(tree, QStringLiteral("motor.pid")), VIEW_COL_SHOWTYPE, QString());
    m_prompter->AnswerText(QStringLiteral("Hex"));
    tree.slotModiShowType();
    QCOMPARE(Cell(tree, QStringLiteral("motor.pid"), VIEW_COL_SHOWTYPE), QString());
    QCOMPARE(Cell(tree, QStringLiteral("motor.temp"), VIEW_COL_SHOWTYPE), QStringLiteral("Hex"));
    QCOMPARE(VarHandle::instance()->FindVar(QStringLiteral("counter"))->ShowTypeText(), QStringLiteral("Hex"));
    QCOMPARE(m_events->Take(), QList<int>{EVENT_SHOWTYPE_CHANGE});

    // Interval and colour change the selected rows, also with their columns hidden.
    tree.SetHiddenColumns(tree.GetHeaderLabels().at(VIEW_COL_COLOR) + QLatin1Char(',')
                          + tree.GetHeaderLabels().at(VIEW_COL_INTERVAL));
    m_prompter->AnswerText(QStringLiteral("200"));
    tree.slotModiInterval();
    m_prompter->AnswerColor(QColor(Qt::blue));
    tree.slotModiColor();
    for (const QString &name : {QStringLiteral("motor.temp"), QStringLiteral("counter")}) {
        QCOMPARE(Cell(tree, name, VIEW_COL_INTERVAL), QStringLiteral("200"));
        QCOMPARE(Cell(tree, name, VIEW_COL_COLOR), QStringLiteral("#0000ff"));
    }
    QCOMPARE(Cell(tree, QStringLiteral("motor.speed"), VIEW_COL_COLOR), QString());
    QVERIFY(m_events->Take().isEmpty());

    // The write dialog without a link: reported, the cells keep what they showed.
    m_prompter->AnswerText(QStringLiteral("7"));
    tree.slotModiValue();
    QCOMPARE(m_prompter->Messages(), QStringList{QStringLiteral("连接尚未启动")});
    QCOMPARE(Cell(tree, QStringLiteral("counter"), VIEW_COL_VALUE), QString());

    // Statistics cleared at every level; deletion deepest first; "删除全部" answered No.
    tree.SetCellText(IndexOf(tree, QStringLiteral("motor.pid.kp")), VIEW_COL_MAX, QStringLiteral("9"));
    m_prompter->AnswerMenu(QStringLiteral("清空统计"));
    tree.OnContextMenu(onCell);
    QCOMPARE(Cell(tree, QStringLiteral("motor.pid.kp"), VIEW_COL_MAX), QString());
    SelectNames(tree, {QStringLiteral("motor.pid.kp"), QStringLiteral("motor.pid")});
    tree.slotDel();
    QCOMPARE(MemberTexts(tree, QStringLiteral("motor"), VIEW_COL_NAME),
             QStringList({QStringLiteral("motor.speed"), QStringLiteral("motor.temp")}));
    QCOMPARE(m_events->Take(), QList<int>{EVENT_VIEW_CHANGE});
    m_prompter->AnswerButton(QMessageBox::No);
    tree.slotDelAll();
    QCOMPARE(TopNames(tree).size(), 2);
    QCOMPARE(m_events->Take(), QList<int>{EVENT_VIEW_CHANGE});
    m_prompter->AnswerButton(QMessageBox::Yes);
    tree.slotDelAll();
    QCOMPARE(TopNames(tree).size(), 0);
    QCOMPARE(m_events->Take(), QList<int>{EVENT_VIEW_CHANGE});

    // The point chooser offers nodes as well as leaves; cancelled, it adds nothing.
    m_prompter->AnswerDialog([](QDialog *) { return int(QDialog::Rejected); });
    tree.slotAdd();
    QCOMPARE(TopNames(tree).size(), 0);
    QVERIFY(m_events->Take().isEmpty());
}

void tst_WatchTree::syncEventsRewriteEveryRowOfTheName()
{
    FrmVarView first;
    FrmVarView second;
    first.AddVars({QStringLiteral("motor")});
    second.AddVars({QStringLiteral("pmotor")});
    second.Tree()->AddRow(nullptr, QString(), QStringLiteral("motor.speed"), QString(), 0, QString(), QString(),
                          QString(), QString(), QString(), QString());
    VarDef *speed = VarHandle::instance()->FindVar(QStringLiteral("motor.speed"));
    speed->SetUnit(QStringLiteral("rpm"));
    speed->SetFormula(QStringLiteral("x*3"));
    speed->SetShowTypeText(QStringLiteral("Binary"));
    for (FrmVarView *form : {&first, &second}) {
        form->UpdateUnit(speed);
        form->UpdateFormula(speed);
        form->UpdateShowType(speed);
        form->UpdateUnit(nullptr);
    }
    QCOMPARE(Cell(*first.Tree(), QStringLiteral("motor.speed"), VIEW_COL_UNIT), QStringLiteral("rpm"));
    QCOMPARE(Cell(*first.Tree(), QStringLiteral("motor.speed"), VIEW_COL_FORMULA), QStringLiteral("x*3"));
    QCOMPARE(Cell(*second.Tree(), QStringLiteral("motor.speed"), VIEW_COL_SHOWTYPE), QStringLiteral("Binary"));
    QCOMPARE(Cell(*second.Tree(), QStringLiteral("pmotor->speed"), VIEW_COL_UNIT), QString());
    // DelVar of a member name removes that member row only, wherever it stands.
    first.DelVar(QStringLiteral("motor.speed"));
    QCOMPARE(MemberTexts(*first.Tree(), QStringLiteral("motor"), VIEW_COL_NAME).size(), 2);
    second.DelVar(QStringLiteral("motor.speed"));
    QCOMPARE(TopNames(*second.Tree()), QStringList{QStringLiteral("pmotor")});
    QCOMPARE(FrmVarView().RefreshAddresses(), 0);
}

void tst_WatchTree::historyFollowsTheCurrentRow()
{
    FrmVarView form;
    TreeVarView *tree = form.Tree();
    form.AddVars({QStringLiteral("counter"), QStringLiteral("mode")});
    QCOMPARE(form.GetType(), 7);
    QVERIFY(!form.IsHistoryShown());
    // Hidden: the current row is not followed and no line is built.
    tree->setCurrentIndex(IndexOf(*tree, QStringLiteral("counter")));
    QCOMPARE(form.HistoryVar(), QString());
    form.UpdateValues(Batch().Add(QStringLiteral("counter"), {1}));
    QVERIFY(form.HistoryLines().isEmpty());
    // Shown: the current row at that moment, then the row made current.
    form.ShowRecord(true);
    QCOMPARE(form.HistoryVar(), QStringLiteral("counter"));
    {
        Batch batch;
        batch.Add(QStringLiteral("counter"), {1, 2.5, 3});
        form.UpdateValues(batch);
        Batch other;
        other.Add(QStringLiteral("mode"), {4});
        form.UpdateValues(other);
        Batch empty;
        empty.Add(QStringLiteral("counter"), {});
        form.UpdateValues(empty);
    }
    QCOMPARE(form.HistoryLines(), QStringList({QStringLiteral("1\t2.5\t3\t"), QString()}));
    tree->setCurrentIndex(IndexOf(*tree, QStringLiteral("mode")));
    QCOMPARE(form.HistoryVar(), QStringLiteral("mode"));
    {
        Batch batch;
        batch.Add(QStringLiteral("mode"), {}, {QStringLiteral("RUN"), QStringLiteral("STOP")});
        form.UpdateValues(batch);
    }
    QCOMPARE(form.HistoryLines().last(), QStringLiteral("RUN\tSTOP"));
    // The newest 500 lines are kept.
    tree->setCurrentIndex(IndexOf(*tree, QStringLiteral("counter")));
    for (int i = 0; i < 600; ++i) {
        Batch batch;
        batch.Add(QStringLiteral("counter"), {double(i)});
        form.UpdateValues(batch);
    }
    const QStringList lines = form.HistoryLines();
    QCOMPARE(lines.size(), 500);
    QCOMPARE(lines.first(), QStringLiteral("100\t"));
    QCOMPARE(lines.last(), QStringLiteral("599\t"));
    form.ShowRecord(false);
    QCOMPARE(form.HistoryVar(), QString());
    QVERIFY(!form.IsHistoryShown());
}

void tst_WatchTree::filterAndRecordEntries()
{
    FrmVarView form;
    TreeVarView *tree = form.Tree();
    form.AddVars({QStringLiteral("counter"), QStringLiteral("motor"), QStringLiteral("mode")});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.IsFilterShown());
    // The menu's check entries show the filter and the history of the window that owns the tree.
    m_prompter->AnswerMenu(QStringLiteral("显示过滤条件"));
    tree->OnContextMenu(QPoint(5, tree->viewport()->height() - 3));
    QVERIFY(form.IsFilterShown());
    QVERIFY(tree->ShowFilterChecked());
    auto *filter = form.findChild<QLineEdit *>(QStringLiteral("editFilter"));
    QCOMPARE(filter->placeholderText(), QStringLiteral("请输入过滤条件"));
    // A case-insensitive expression on the names of the top-level rows; members follow.
    filter->setText(QStringLiteral("^MO"));
    QVERIFY(tree->isRowHidden(0, QModelIndex()));
    QVERIFY(!tree->isRowHidden(1, QModelIndex()));
    QVERIFY(!tree->isRowHidden(2, QModelIndex()));
    QVERIFY(!tree->isRowHidden(0, IndexOf(*tree, QStringLiteral("motor"))));
    m_prompter->AnswerMenu(QStringLiteral("显示过滤条件"));
    tree->OnContextMenu(QPoint(5, tree->viewport()->height() - 3));
    QVERIFY(!form.IsFilterShown());
    QCOMPARE(form.FilterText(), QString());
    QVERIFY(!tree->isRowHidden(0, QModelIndex()));

    tree->setCurrentIndex(IndexOf(*tree, QStringLiteral("motor.temp")));
    m_prompter->AnswerMenu(QStringLiteral("显示记录"));
    tree->OnContextMenu(QPoint(5, tree->viewport()->height() - 3));
    QVERIFY(form.IsHistoryShown());
    QCOMPARE(form.HistoryVar(), QStringLiteral("motor.temp"));
}

void tst_WatchTree::projectRowsRoundTrip()
{
    FrmVarView saved;
    TreeVarView *tree = saved.Tree();
    saved.AddVars({QStringLiteral("motor"), QStringLiteral("counter")});
    saved.AddVar(Saved(QStringLiteral("gone"), QStringLiteral("旧"), QStringLiteral("Hex"), QStringLiteral("20"),
                       QString(), QString(), QString(), 0));
    tree->SetCellText(IndexOf(*tree, QStringLiteral("motor.temp")), VIEW_COL_DESC, QStringLiteral("温度"));
    tree->SetCellText(IndexOf(*tree, QStringLiteral("motor.temp")), VIEW_COL_FORMULA, QStringLiteral("x-3"));
    tree->SetCellText(IndexOf(*tree, QStringLiteral("counter")), VIEW_COL_INTERVAL, QStringLiteral("100"));
    tree->setCurrentIndex(IndexOf(*tree, QStringLiteral("motor.pid.kp")));
    tree->slotColorSelected(QColor(Qt::green));
    saved.SetColumnWidths(QStringLiteral("210,,0,90"));
    saved.SetHiddenColumns(QStringLiteral("2,6,11"));

    QList<RttVarRow *> rows;
    saved.GetVars(rows);
    QStringList names;
    for (const RttVarRow *row : qAsConst(rows))
        names << row->name + QLatin1Char('/') + QString::number(row->subvar);
    QCOMPARE(names, QStringList({"motor/0", "motor.speed/1", "motor.temp/1", "motor.pid/1", "motor.pid.kp/1",
                                 "counter/0", "gone/0"}));
    QCOMPARE(rows.at(2)->addr, QStringLiteral("0x20000104"));
    QCOMPARE(rows.at(6)->addr, QStringLiteral("0x00000000"));

    // Loaded as the main window loads a project.
    FrmVarView loaded;
    for (const RttVarRow *row : qAsConst(rows)) {
        if (row->subvar == 0)
            loaded.AddVar(*row);
    }
    for (const RttVarRow *row : qAsConst(rows))
        loaded.AddSubVar(*row);
    loaded.SetColumnWidths(saved.GetColumnWidths());
    loaded.SetHiddenColumns(saved.GetHiddenColumns());
    QCOMPARE(loaded.RefreshAddresses(), 3);
    QList<RttVarRow *> again;
    loaded.GetVars(again);
    QCOMPARE(again.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const RttVarRow *a = rows.at(i);
        const RttVarRow *b = again.at(i);
        QCOMPARE(QStringList({b->name, b->desc, b->showType, b->interval, b->unit, b->formula, b->color}),
                 QStringList({a->name, a->desc, a->showType, a->interval, a->unit, a->formula, a->color}));
        QCOMPARE(b->subvar, a->subvar);
    }
    QCOMPARE(Cell(*loaded.Tree(), QStringLiteral("motor.pid.kp"), VIEW_COL_COLOR), QStringLiteral("#00ff00"));
    QCOMPARE(loaded.GetColumnWidths(), saved.GetColumnWidths());
    QCOMPARE(loaded.GetColumnWidths().section(QLatin1Char(','), 0, 0), QStringLiteral("210"));
    QCOMPARE(loaded.GetColumnWidths().section(QLatin1Char(','), 3, 3), QStringLiteral("90"));
    QCOMPARE(loaded.GetHiddenColumns(), QStringLiteral("2,6,11"));
    QCOMPARE(Cell(*loaded.Tree(), QStringLiteral("gone"), VIEW_COL_ADDR), QString());
    qDeleteAll(rows);
    qDeleteAll(again);
}

void tst_WatchTree::savedRowsWaitForTheWindowToShow()
{
    // A project's rows that reach a value window not shown are kept as the tree would make them
    // until the window shows: saved, read, and given their settings and samples as rows would
    // be. A window that took the same rows one by one is the reference.
    m_window->extra = [](QList<VarDef *> &vars) { vars.first()->funcDesc = QStringLiteral("电机控制块"); };
    VarHandle::instance()->ReloadVars();
    const QList<RttVarRow> saved{
        Saved(QStringLiteral("motor"), QStringLiteral("驱动"), QString(), QStringLiteral("100"), QStringLiteral("rpm"),
              QStringLiteral("x*2"), QStringLiteral("#ff0000"), 0),
        // An interval no timer serves, a placeholder, a name twice (its later settings win) and
        // no name at all.
        Saved(QStringLiteral("node"), QString(), QStringLiteral("Hex"), QStringLiteral("fast"), QString(), QString(),
              QString(), 0),
        Saved(QStringLiteral("gone"), QStringLiteral("旧变量"), QStringLiteral("Hex"), QStringLiteral("20"), QString(),
              QString(), QString(), 0),
        Saved(QStringLiteral("GPIOA"), QString(), QString(), QString(), QString(), QString(), QString(), 0),
        Saved(QStringLiteral("motor"), QString(), QStringLiteral("Real"), QStringLiteral("30"), QString(), QString(),
              QString(), 0),
        Saved(QString(), QStringLiteral("空"), QString(), QString(), QString(), QString(), QString(), 0),
        Saved(QStringLiteral("pmotor"), QString(), QString(), QString(), QString(), QString(), QStringLiteral("blue"), 0),
        Saved(QStringLiteral("counter"), QString(), QString(), QStringLiteral("10"), QString(), QString(), QString(), 0),
        // Members: the last saved row of a name wins; a member of no row touches nothing.
        Saved(QStringLiteral("motor.temp"), QStringLiteral("温度"), QString(), QStringLiteral("200"),
              QStringLiteral("°C"), QStringLiteral("x/10"), QStringLiteral("#00ff00"), 1),
        Saved(QStringLiteral("motor.speed"), QString(), QStringLiteral("Hex"), QString(), QString(), QString(),
              QString(), 1),
        Saved(QStringLiteral("motor.temp"), QStringLiteral("温度2"), QString(), QString(), QStringLiteral("K"),
              QString(), QString(), 1),
        Saved(QStringLiteral("pmotor->speed"), QString(), QStringLiteral("Unsigned"), QStringLiteral("40"),
              QString(), QString(), QString(), 1),
        Saved(QStringLiteral("no.member"), QStringLiteral("x"), QString(), QString(), QString(), QString(), QString(),
              1)};
    FrmVarView reference;
    AddOneByOne(reference, saved);

    FrmVarView form;
    form.resize(1200, 600);
    QVERIFY(form.KeepSavedRows(saved));
    QCOMPARE(form.RefreshAddresses(), reference.RefreshAddresses());
    // A window not shown has no tree yet.
    QVERIFY(!form.findChild<TreeVarView *>());
    QCOMPARE(RecordTexts(form), RecordTexts(reference));

    // Read as the rows would be read, their settings pushed into the records.
    VarHandle *engine = VarHandle::instance();
    engine->FindVar(QStringLiteral("motor.temp"))->SetUnit(QString());
    QList<VarDef *> kept;
    form.CollectReadVars(engine->GetAllVars(), kept);
    QCOMPARE(engine->FindVar(QStringLiteral("motor.temp"))->unit, QStringLiteral("K"));
    QCOMPARE(engine->FindVar(QStringLiteral("counter"))->interval, 10);
    QList<VarDef *> read;
    reference.CollectReadVars(engine->GetAllVars(), read);
    QCOMPARE(kept, read);
    engine->FindVar(QStringLiteral("counter"))->SetUnit(QStringLiteral("次"));
    form.SyncVarSettings();
    QCOMPARE(engine->FindVar(QStringLiteral("counter"))->unit, QString());
    engine->FindVar(QStringLiteral("motor.speed"))->SetUnit(QStringLiteral("rpm"));
    for (FrmVarView *view : {&form, &reference})
        view->UpdateUnit(engine->FindVar(QStringLiteral("motor.speed")));

    // Samples, the link going down (every cell grey) and more samples after it.
    Sample(QStringLiteral("counter"), 1);
    Sample(QStringLiteral("motor.speed"), 6);
    Sample(QStringLiteral("node.value"), 7);
    Sample(QStringLiteral("GPIOA.ODR"), 0x55);
    Batch first;
    first.Add(QStringLiteral("counter"), {1}).Add(QStringLiteral("motor"), {}).Add(QStringLiteral("node"), {1});
    first.Add(QStringLiteral("GPIOA.ODR"), {0x55}).Add(QStringLiteral("gone"), {}, {QStringLiteral("离线")});
    Sample(QStringLiteral("counter"), 2);
    Batch second;
    second.Add(QStringLiteral("counter"), {2}).Add(QStringLiteral("mode"), {1});
    for (FrmVarView *view : {&form, &reference}) {
        view->UpdateValues(first);
        view->ShowStale(false);
        view->UpdateValues(second);
    }
    QVERIFY(!form.findChild<TreeVarView *>());
    QCOMPARE(RecordTexts(form), RecordTexts(reference));

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const TreeVarView *built = form.findChild<TreeVarView *>();
    QVERIFY(built && built->isVisible());
    QCOMPARE(built->TopLevelCount(), 6);
    QCOMPARE(ShownCells(*built), ShownCells(*reference.Tree()));
    QCOMPARE(Cell(*built, QStringLiteral("counter"), VIEW_COL_VALUE), QStringLiteral("2"));
    QCOMPARE(Cell(*built, QStringLiteral("gone"), VIEW_COL_VALUE), QStringLiteral("离线"));
    QVERIFY(AsSampleItem(built->CellItem(IndexOf(*built, QStringLiteral("node")), VIEW_COL_VALUE))->IsStale());
    QVERIFY(!AsSampleItem(built->CellItem(IndexOf(*built, QStringLiteral("counter")), VIEW_COL_VALUE))->IsStale());
    QCOMPARE(RecordTexts(form), RecordTexts(reference));
}

// How the user or the program reaches the rows a shown window kept back.
enum class Reach { ScrollToEnd, Grow, Key, Press, Wheel, Tree };
Q_DECLARE_METATYPE(Reach)

void tst_WatchTree::savedRowsBeyondTheViewWaitForIt_data()
{
    QTest::addColumn<Reach>("reach");
    QTest::newRow("scrolled to the end") << Reach::ScrollToEnd;
    QTest::newRow("window grown") << Reach::Grow;
    QTest::newRow("key") << Reach::Key;
    QTest::newRow("mouse press") << Reach::Press;
    QTest::newRow("wheel") << Reach::Wheel;
    QTest::newRow("tree asked for") << Reach::Tree;
}

void tst_WatchTree::savedRowsBeyondTheViewWaitForIt()
{
    // A project's rows for a small window: shown, it makes the rows its view can show; the
    // rest wait until the view could show one of them or the user reaches into it, and
    // meanwhile they are saved, read, and given their settings and samples as rows would be.
    // The same rows taken one by one are the reference.
    QFETCH(Reach, reach);
    constexpr int kAhead = 60;
    QList<RttVarRow> saved;
    for (int i = 0; i < kAhead; ++i)
        saved << Saved(QStringLiteral("old%1").arg(i), QStringLiteral("旧%1").arg(i), QString(), QString(), QString(),
                       QString(), QString(), 0);
    saved << Saved(QStringLiteral("motor"), QStringLiteral("驱动"), QString(), QStringLiteral("100"), QString(),
                   QString(), QString(), 0)
          << Saved(QStringLiteral("motor.temp"), QStringLiteral("温度"), QString(), QStringLiteral("200"),
                   QStringLiteral("°C"), QStringLiteral("x/10"), QStringLiteral("#00ff00"), 1)
          << Saved(QStringLiteral("counter"), QString(), QString(), QStringLiteral("10"), QString(), QString(),
                   QString(), 0)
          << Saved(QStringLiteral("node"), QString(), QStringLiteral("Hex"), QString(), QString(), QString(),
                   QString(), 0);
    FrmVarView reference;
    AddOneByOne(reference, saved);
    const int tops = kAhead + 3;

    FrmVarView form;
    form.resize(600, 160);
    QVERIFY(form.KeepSavedRows(saved));
    // Samples before the window shows, the link going down (every cell grey).
    VarHandle *engine = VarHandle::instance();
    Sample(QStringLiteral("counter"), 3);
    Batch before;
    before.Add(QStringLiteral("counter"), {3}).Add(QStringLiteral("old0"), {}, {QStringLiteral("离线")});
    for (FrmVarView *view : {&form, &reference}) {
        view->UpdateValues(before);
        view->ShowStale(false);
    }
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *tree = form.findChild<TreeVarView *>();
    QVERIFY(tree && tree->isVisible());
    const int made = tree->TopLevelCount();
    QVERIFY2(made > 0 && made < kAhead / 2, qPrintable(QString::number(made)));
    QVERIFY(!tree->FindRowItem(QStringLiteral("counter")));
    QCOMPARE(Cell(*tree, QStringLiteral("old0"), VIEW_COL_VALUE), QStringLiteral("离线"));

    // Meanwhile every row is saved and read, and takes settings and samples.
    QCOMPARE(RecordTexts(form), RecordTexts(reference));
    QCOMPARE(form.RefreshAddresses(), reference.RefreshAddresses());
    QList<VarDef *> kept;
    form.CollectReadVars(engine->GetAllVars(), kept);
    QList<VarDef *> read;
    reference.CollectReadVars(engine->GetAllVars(), read);
    QCOMPARE(kept, read);
    QVERIFY(kept.contains(engine->FindVar(QStringLiteral("counter"))));
    QCOMPARE(engine->FindVar(QStringLiteral("counter"))->interval, 10);
    engine->FindVar(QStringLiteral("motor.temp"))->SetUnit(QStringLiteral("K"));
    for (FrmVarView *view : {&form, &reference})
        view->UpdateUnit(engine->FindVar(QStringLiteral("motor.temp")));
    // Samples after the marking: the counter's clears its grey, as an early row's does.
    Sample(QStringLiteral("counter"), 4);
    Batch after;
    after.Add(QStringLiteral("counter"), {4}).Add(QStringLiteral("old1"), {}, {QStringLiteral("在线")});
    after.Add(QStringLiteral("old0"), {}, {QStringLiteral("恢复")});
    for (FrmVarView *view : {&form, &reference})
        view->UpdateValues(after);
    QCOMPARE(tree->TopLevelCount(), made);

    switch (reach) {
    case Reach::ScrollToEnd:
        tree->scrollToBottom();
        break;
    case Reach::Grow:
        form.resize(600, 2400);
        break;
    case Reach::Key:
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Down);
        break;
    case Reach::Press:
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        break;
    case Reach::Wheel: {
        QWheelEvent wheel(QPointF(5, 5), QPointF(tree->viewport()->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(tree->viewport(), &wheel);
        break;
    }
    case Reach::Tree:
        QCOMPARE(form.Tree(), tree);
        break;
    }
    QCOMPARE(tree->TopLevelCount(), tops);
    QCOMPARE(ShownCells(*tree), ShownCells(*reference.Tree()));
    QCOMPARE(Cell(*tree, QStringLiteral("counter"), VIEW_COL_VALUE), QStringLiteral("4"));
    QCOMPARE(Cell(*tree, QStringLiteral("motor.temp"), VIEW_COL_UNIT), QStringLiteral("K"));
    QCOMPARE(Cell(*tree, QStringLiteral("old0"), VIEW_COL_VALUE), QStringLiteral("恢复"));
    for (const char *name : {"node", "old0", "counter", "old1"}) {
        const bool grey = AsSampleItem(tree->CellItem(IndexOf(*tree, QLatin1String(name)), VIEW_COL_VALUE))->IsStale();
        const bool greyThere = AsSampleItem(reference.Tree()->CellItem(IndexOf(*reference.Tree(), QLatin1String(name)),
                                                                       VIEW_COL_VALUE))
                                   ->IsStale();
        QVERIFY2(grey == greyThere, name);
    }
    QVERIFY(AsSampleItem(tree->CellItem(IndexOf(*tree, QStringLiteral("node")), VIEW_COL_VALUE))->IsStale());
    QVERIFY(!AsSampleItem(tree->CellItem(IndexOf(*tree, QStringLiteral("old1")), VIEW_COL_VALUE))->IsStale());
    QCOMPARE(RecordTexts(form), RecordTexts(reference));
}

void tst_WatchTree::hiddenColumnsAcrossLanguages_data()
{
    QTest::addColumn<int>("savedIn");
    QTest::addColumn<int>("openedIn");
    QTest::addColumn<bool>("oldTextForm");
    QTest::newRow("numbers, Chinese to English") << 0 << 1 << false;
    QTest::newRow("numbers, English to Chinese") << 1 << 0 << false;
    QTest::newRow("old Chinese texts opened in English") << 0 << 1 << true;
    QTest::newRow("old English texts opened in Chinese") << 1 << 0 << true;
    QTest::newRow("old Chinese texts opened in Chinese") << 0 << 0 << true;
}

void tst_WatchTree::hiddenColumnsAcrossLanguages()
{
    QFETCH(int, savedIn);
    QFETCH(int, openedIn);
    QFETCH(bool, oldTextForm);
    VarwinTranslator::Load(savedIn);
    QString text;
    {
        FrmVarView form;
        form.AddVars({QStringLiteral("counter")});
        TreeVarView *tree = form.Tree();
        // Hidden through the dialog, which names the columns by their header texts.
        const QStringList headers = tree->GetHeaderLabels();
        m_prompter->AnswerDialog([](QDialog *) { return int(QDialog::Accepted); });
        tree->ChooseHiddenColumns();
        tree->SetHiddenColumns(headers.at(VIEW_COL_MIN) + QLatin1Char(',') + headers.at(VIEW_COL_FORMULA) + QLatin1Char(',')
                               + headers.at(VIEW_COL_COLOR));
        text = oldTextForm ? tree->GetHiddenColumns() : form.GetHiddenColumns();
        if (!oldTextForm)
            QCOMPARE(text, QStringLiteral("2,6,11"));
        QCOMPARE(headers.at(VIEW_COL_UNIT), savedIn == 1 ? QStringLiteral("Unit") : QStringLiteral("量纲"));
    }
    VarwinTranslator::Load(openedIn);
    FrmVarView form;
    form.SetHiddenColumns(text);
    QCOMPARE(form.GetHiddenColumns(), QStringLiteral("2,6,11"));
    QHeaderView *header = form.Tree()->header();
    QVERIFY(header->isSectionHidden(VIEW_COL_FORMULA));
    QVERIFY(!header->isSectionHidden(VIEW_COL_VALUE));
    // The header follows the language; an empty text shows every column; names of no
    // column are passed over.
    QCOMPARE(form.Tree()->GetHeaderLabels().at(VIEW_COL_UNIT), openedIn == 1 ? QStringLiteral("Unit") : QStringLiteral("量纲"));
    form.SetHiddenColumns(QStringLiteral("99,x,,4"));
    QCOMPARE(form.GetHiddenColumns(), QStringLiteral("4"));
    form.SetHiddenColumns(QString());
    QCOMPARE(form.GetHiddenColumns(), QString());
    VarwinTranslator::Load(0);
}

QTEST_MAIN(tst_WatchTree)
#include "tst_watchtree.moc"
