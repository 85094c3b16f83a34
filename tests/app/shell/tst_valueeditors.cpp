// The editors that write a variable's value, in the real main window connected to the simulated
// target program, every value checked in the target's memory past the program.
//
// A value cell's editor (watch tree of a value window, watch table, writer) starts with the
// value the target holds, in full precision; Enter on it as it stands writes nothing, which a
// change of the memory between opening and Enter shows; a changed text writes exactly that. The
// writer's and the motor panel's sliders and gauges write their set points with every digit,
// and a display formula is computed on every digit of the value. A write that a value cell
// refuses says why where the user still sees it once the editor has closed: this test runs on
// an X server of its own (Xvfb) when there is one, where a focus change takes a tool tip down.
#include "ctypeclass.h"
#include "formtype.h"
#include "frmmotor.h"
#include "frmvarview.h"
#include "frmwriter.h"
#include "metergroup.h"
#include "mypanel.h"
#include "myslider.h"
#include "qcustomevent.h"
#include "rttvarrow.h"
#include "simmodelwindow.h"
#include "tablevarview.h"
#include "tablevarwriter.h"
#include "treevarview.h"
#include "vardef.h"
#include "varviewcolumn.h"
#include "xvfbscreen.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTest>
#include <QToolTip>

namespace {

const QSize kScreen(1366, 768);
const int kWaitMs = 20000;

enum View { VIEW_TREE, VIEW_TABLE, VIEW_WRITER };
const char *const kViewNames[] = {"watch tree", "watch table", "writer"};

// A value cell: what the target holds, the text its editor starts with, a text the user types
// instead and the bytes that text writes.
struct EditCase
{
    View view;
    const char *name;
    const char *held;
    const char *seed;
    const char *typed;
    const char *written;
};

const EditCase kCases[] = {
    {VIEW_TREE, "g_s64", "ffffffffffffff7f", "9223372036854775807", "9223372036854775806", "feffffffffffff7f"},
    {VIEW_TREE, "g_s64", "0000000000000080", "-9223372036854775808", "-9007199254740993", "ffffffffffffdfff"},
    {VIEW_TREE, "g_f64", "5f633937dd9abf3f", "0.123456789", "0.987654321", "b8560e3cdd9aef3f"},
    {VIEW_TREE, "g_f32", "cdcccc3d", "0.1", "0.3", "9a99993e"},
    {VIEW_TREE, "g_setpoint", "87d61200", "1234567", "-7654321", "4f348bff"},
    // Enumerations open a list, one of them a 3-bit field beside others in its word.
    {VIEW_TREE, "g_valve", "c8", "200:VALVE_STUCK", "1", "01"},
    {VIEW_TREE, "g_drive.mode", "0f000000", "7:MODE_FAULT", "2", "05000000"},
    {VIEW_TREE, "g_drive.level", "91000000", "9", "3", "31000000"},
    {VIEW_TABLE, "g_s64", "ffffffffffffff7f", "9223372036854775807", "-1", "ffffffffffffffff"},
    {VIEW_TABLE, "g_f64", "5f633937dd9abf3f", "0.123456789", "0.987654321", "b8560e3cdd9aef3f"},
    {VIEW_TABLE, "g_f32", "cdcccc3d", "0.1", "0.3", "9a99993e"},
    // The table's list starts empty.
    {VIEW_TABLE, "g_valve", "c8", "", "1", "01"},
    {VIEW_WRITER, "g_setpoint", "87d61200", "1234567", "1234566", "86d61200"},
    {VIEW_WRITER, "g_f64", "5f633937dd9abf3f", "0.123456789", "0.987654321", "b8560e3cdd9aef3f"},
    {VIEW_WRITER, "g_s64", "ffffffffffffff7f", "9223372036854775807", "9223372036854775806", "feffffffffffff7f"},
};

QByteArray Le32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QString EditorText(QWidget *editor)
{
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        return combo->currentText();
    return QStringLiteral("<no editor>");
}

} // namespace

class tst_ValueEditors : public QObject
{
    Q_OBJECT

public:
    explicit tst_ValueEditors(const XvfbScreen &screen) : m_screen(screen) {}

private slots:
    void initTestCase();
    void cleanupTestCase();

    void valueCells_data();
    void valueCells();
    void slidersAndGaugesWriteEveryDigit();
    void formulaTakesEveryDigit();
    void refusedWriteIsShownAfterTheEditorClosed();

private:
    MainWindow *window() const { return m_sim.window(); }
    // The variable's bytes, or as many as given from its address (a bit field's word).
    QByteArray Memory(const QString &name, int size = 0);
    void SetMemory(const QString &name, const QByteArray &bytes);
    FrmVarView *ValueWindow(const QString &title);
    // The view of the case with a row of the variable, and the row's value cell.
    QAbstractItemView *Cell(View view, const QString &name, QModelIndex &cell);
    // Opens the cell's editor as a double click does; null when none opened.
    QWidget *OpenEditor(QAbstractItemView *view, const QModelIndex &cell);
    void Commit(QAbstractItemView *view, const QModelIndex &cell, QWidget *editor);
    // Has the engine watch what the windows show, and waits until it watches the variable.
    void WatchNow(const QString &name);

    const XvfbScreen &m_screen;
    SimModelWindow m_sim;
    TableVarView *m_table = nullptr;
};

void tst_ValueEditors::initTestCase()
{
    QString error;
    QVERIFY2(m_sim.Start(error), qPrintable(error));
    QVERIFY(window()->DoConnect());
    window()->resize(kScreen - QSize(100, 100));
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    // The console's watch table is a hidden one: a table of the test's own in the main window.
    m_table = new TableVarView(window());
    m_table->setObjectName(QStringLiteral("testTable"));
    m_table->setGeometry(0, 0, 600, 300);
    m_table->show();
}

void tst_ValueEditors::cleanupTestCase()
{
    m_sim.Stop();
}

QByteArray tst_ValueEditors::Memory(const QString &name, int size)
{
    const VarDef *var = VarHandle::instance()->FindVar(name);
    QByteArray bytes;
    QString error;
    if (!var || !m_sim.memory.Read(m_sim.Address(name), size > 0 ? size : int(var->length), bytes, error))
        qWarning() << name << error;
    return bytes;
}

void tst_ValueEditors::SetMemory(const QString &name, const QByteArray &bytes)
{
    QString error;
    QVERIFY2(m_sim.memory.Write(m_sim.Address(name), bytes, error), qPrintable(error));
}

FrmVarView *tst_ValueEditors::ValueWindow(const QString &title)
{
    if (!window()->FindForm(FORM_VALUE, title))
        window()->CreateDock(FORM_VALUE, title, Qt::RightDockWidgetArea, -1);
    return qobject_cast<FrmVarView *>(window()->FindForm(FORM_VALUE, title));
}

void tst_ValueEditors::WatchNow(const QString &name)
{
    VarHandle *engine = VarHandle::instance();
    QCoreApplication::postEvent(engine, new QCustomEvent(EVENT_VIEW_CHANGE));
    QCoreApplication::sendPostedEvents(engine);
    QTRY_VERIFY(engine->FindViewVar(name));
    // The windows take the new variable set before an editor is opened on them.
    QCoreApplication::sendPostedEvents();
}

QAbstractItemView *tst_ValueEditors::Cell(View view, const QString &name, QModelIndex &cell)
{
    switch (view) {
    case VIEW_TREE: {
        FrmVarView *form = ValueWindow(QStringLiteral("数值1"));
        TreeVarView *tree = form->Tree();
        if (!tree->FindRowItem(name)) {
            form->AddVars({name});
            WatchNow(name);
        }
        const QStandardItem *item = tree->FindRowItem(name);
        cell = item ? item->index().sibling(item->row(), VIEW_COL_VALUE) : QModelIndex();
        return tree;
    }
    case VIEW_TABLE: {
        const VarDef *var = VarHandle::instance()->FindVar(name);
        if (!m_table->ContainsItem(name) && var)
            m_table->AddVar(name, var->desc, var->addr, CTypeShowType(var->originType, int(var->length)),
                            QStringLiteral("100"), QString(), QString(), QString());
        for (int row = 0; row < m_table->model()->rowCount(); ++row) {
            if (m_table->GetItemText(row, VIEW_COL_NAME) == name)
                cell = m_table->model()->index(row, VIEW_COL_VALUE);
        }
        return m_table;
    }
    case VIEW_WRITER: {
        const QString title = QStringLiteral("参数1");
        if (!window()->FindForm(FORM_PARAMETER, title))
            window()->CreateDock(FORM_PARAMETER, title, Qt::RightDockWidgetArea, -1);
        auto *writer = qobject_cast<FrmWriter *>(window()->FindForm(FORM_PARAMETER, title));
        TableVarWriter *table = writer->Table();
        if (!table->ContainsItem(name)) {
            writer->AddVar(name, QString(), 0, 100, 1, QString());
            WatchNow(name);
        }
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            if (table->GetItemText(row, WRITER_COL_NAME) == name)
                cell = table->model()->index(row, WRITER_COL_VALUE);
        }
        return table;
    }
    }
    return nullptr;
}

QWidget *tst_ValueEditors::OpenEditor(QAbstractItemView *view, const QModelIndex &cell)
{
    view->window()->activateWindow();
    view->scrollTo(cell);
    view->setCurrentIndex(cell);
    view->edit(cell);
    QPointer<QWidget> editor = view->indexWidget(cell);
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // The list opens by itself; closed, as a user would close it, before any key. Not before
        // the display gave it the focus, as it has long done when a user closes it: a focus that
        // a busy X server hands to the list after it closed goes to a hidden window and takes
        // the focus from the editor, which then closes.
        QWidget *list = combo->view()->window();
        (void)QTest::qWaitFor([&] { return !editor || list->isVisible(); });
        (void)QTest::qWaitFor([&] { return !editor || QGuiApplication::focusWindow() == list->windowHandle(); }, 1000);
        if (editor)
            combo->hidePopup();
        QTest::qWait(10);
    }
    return editor;
}

void tst_ValueEditors::Commit(QAbstractItemView *view, const QModelIndex &cell, QWidget *editor)
{
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!view->indexWidget(cell));
}

void tst_ValueEditors::valueCells_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("written");
    for (const EditCase &c : kCases) {
        QTest::addRow("%s: %s = %s", kViewNames[c.view], c.name, c.seed)
            << int(c.view) << QString::fromLatin1(c.name) << QByteArray::fromHex(c.held)
            << QString::fromLatin1(c.seed) << QString::fromLatin1(c.typed) << QByteArray::fromHex(c.written);
    }
}

void tst_ValueEditors::valueCells()
{
    QFETCH(int, view);
    QFETCH(QString, name);
    QFETCH(QByteArray, held);
    QFETCH(QString, seed);
    QFETCH(QString, typed);
    QFETCH(QByteArray, written);

    QModelIndex cell;
    QAbstractItemView *itemView = Cell(View(view), name, cell);
    QVERIFY(itemView && cell.isValid());
    SetMemory(name, held);

    // Opened and committed as it stands: nothing is written, not even the value it started
    // with (the firmware changed it in between).
    QWidget *editor = OpenEditor(itemView, cell);
    QVERIFY(editor);
    QCOMPARE(EditorText(editor), seed);
    QByteArray changed = held;
    changed[0] = char(changed.at(0) ^ 0x42);
    SetMemory(name, changed);
    Commit(itemView, cell, editor);
    QCOMPARE(Memory(name, changed.size()).toHex(), changed.toHex());

    // A typed text writes exactly what it says.
    SetMemory(name, held);
    editor = OpenEditor(itemView, cell);
    QVERIFY(editor);
    QLineEdit *line = qobject_cast<QLineEdit *>(editor);
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        line = combo->lineEdit();
    QVERIFY(line);
    line->selectAll();
    QTest::keyClicks(editor, typed);
    // A list completes a number to its entry ("1" to "1:VALVE_OPEN").
    QVERIFY2(line->text().startsWith(typed), qPrintable(line->text()));
    Commit(itemView, cell, editor);
    QCOMPARE(Memory(name, written.size()).toHex(), written.toHex());
}

// Set points of 1234567 from the writer's slider, the motor panel's slider and its current
// gauge: every digit lands.
void tst_ValueEditors::slidersAndGaugesWriteEveryDigit()
{
    const QString name = QStringLiteral("g_setpoint");
    const QString title = QStringLiteral("参数2");
    window()->CreateDock(FORM_PARAMETER, title, Qt::RightDockWidgetArea, -1);
    auto *writer = qobject_cast<FrmWriter *>(window()->FindForm(FORM_PARAMETER, title));
    QVERIFY(writer);
    QVERIFY(writer->AddVar(name, QString(), 0, 2000000, 1, QString()));
    WatchNow(name);
    TableVarWriter *table = writer->Table();
    MySlider *slider = table->RowSlider(0);
    QVERIFY(slider);
    SetMemory(name, Le32(0));
    slider->SetRealValue(1234566);
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(Memory(name).toHex(), Le32(1234567).toHex());
    QCOMPARE(table->GetItemText(0, WRITER_COL_VALUE), QStringLiteral("1234567"));

    if (!window()->GetFrmMotor())
        window()->CreateDock(FORM_MOTOR, QStringLiteral("电机控制"), Qt::RightDockWidgetArea, -1);
    FrmMotor *motor = window()->GetFrmMotor();
    QVERIFY(motor);
    motor->SetParamVar(name, QStringLiteral("速度设定"), 0, 2000000, 1);
    motor->SetParamVar(name, QStringLiteral("电流设定"), 0, 2000000, 1);
    WatchNow(name);
    SetMemory(name, Le32(0));
    motor->SpeedSlider()->SetRealValue(1234566);
    QTest::keyClick(motor->SpeedSlider(), Qt::Key_Right);
    QCOMPARE(Memory(name).toHex(), Le32(1234567).toHex());

    SetMemory(name, Le32(0));
    motor->CurrentGauge()->SetValue(1234568);
    QTest::keyRelease(motor->CurrentGauge()->gauge, Qt::Key_Up);
    QCOMPARE(Memory(name).toHex(), Le32(1234569).toHex());
}

// x + 1 of 1234567 is 1234568, not 1234571 (x with six digits).
void tst_ValueEditors::formulaTakesEveryDigit()
{
    const QString name = QStringLiteral("g_fault");
    FrmVarView *view = ValueWindow(QStringLiteral("公式"));
    QVERIFY(view);
    RttVarRow row;
    row.name = name;
    row.showType = QStringLiteral("Signed");
    row.interval = QStringLiteral("50");
    row.formula = QStringLiteral("x+1");
    view->AddVar(row);
    WatchNow(name);
    SetMemory(name, Le32(1234567));
    TreeVarView *tree = view->Tree();
    const QStandardItem *item = tree->FindRowItem(name);
    QVERIFY(item);
    const QModelIndex cell = item->index().sibling(item->row(), VIEW_COL_VALUE);
    QTRY_COMPARE_WITH_TIMEOUT(cell.data().toString(), QStringLiteral("1234568"), kWaitMs);
}

// 3000000000 into an int32 cell: the old value stays and the reason stays in sight, in the
// status bar and at the cell, after the editor has closed and the focus went back to the view.
void tst_ValueEditors::refusedWriteIsShownAfterTheEditorClosed()
{
    const QString name = QStringLiteral("g_setpoint");
    QModelIndex cell;
    QAbstractItemView *view = Cell(VIEW_TREE, name, cell);
    QVERIFY(view && cell.isValid());
    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    SetMemory(name, Le32(1234));
    window()->statusBar()->clearMessage();
    QToolTip::hideText();

    QWidget *editor = OpenEditor(view, cell);
    auto *line = qobject_cast<QLineEdit *>(editor);
    QVERIFY(line);
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("3000000000"));
    Commit(view, cell, editor);
    QCOMPARE(Memory(name).toHex(), Le32(1234).toHex());

    const QString reason = QStringLiteral("数值超出范围: 3000000000 (可写 -2147483648 ~ 2147483647)");
    QVERIFY2(window()->statusBar()->currentMessage().contains(reason),
             qPrintable(window()->statusBar()->currentMessage()));
    QVERIFY(window()->statusBar()->isVisible());
    if (m_screen.Display().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no X display for the tool tip: ") + m_screen.Why()));
    QTRY_VERIFY2(QToolTip::isVisible(), "no word at the cell");
    QVERIFY2(QToolTip::text().contains(reason), qPrintable(QToolTip::text()));
    // Still there once the window has handled what the editor's closing brought.
    QTest::qWait(500);
    QVERIFY2(QToolTip::isVisible(), "the word at the cell went away");
    QVERIFY2(window()->statusBar()->currentMessage().contains(reason),
             qPrintable(window()->statusBar()->currentMessage()));
    QToolTip::hideText();
}

int main(int argc, char **argv)
{
    return ExecOnXvfb<tst_ValueEditors>(kScreen, argc, argv);
}

#include "tst_valueeditors.moc"
