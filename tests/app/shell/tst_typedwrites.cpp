// Typed writes on every road a user or an agent writes a variable by name: the MCP tool
// "write-var", a "write-var" line typed into the console, the same line as a UDP datagram, and a
// ticket's write step. The real main window is connected to the simulated target program, whose
// model file gives the variables their C types (float, double, 64-bit, bool, enumerations of 1,
// 2 and 4 bytes and in a bit field); every write is checked in the target's memory, read past
// the program. What lands is the number the text gives, in the variable's own type, and the
// answer names what was stored; what the type cannot hold is refused on every road with the
// same out-of-range reason, and the memory stays as it was; a ticket's write step says what was
// stored beside the step. A read-once of the variable, or a
// Hex row of it that was removed, does not change how a later text is read.
//
// Beside them: a value typed into a value cell that the variable refuses says why at the cell,
// a UDP datagram with a NUL byte runs nothing, and a ticket condition whose value is no number
// is refused when saved and when run.
#include "cflowmodel.h"
#include "cflowrunner.h"
#include "editconditiondlg.h"
#include "formtype.h"
#include "frmcmd.h"
#include "frmvarview.h"
#include "qcustomevent.h"
#include "rttvarrow.h"
#include "seqticket.h"
#include "showtype.h"
#include "simmodelwindow.h"
#include "treevarview.h"
#include "udpserver.h"
#include "vardef.h"
#include "varviewcolumn.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolTip>
#include <QTreeWidget>
#include <QUdpSocket>

namespace {

enum Road { ROAD_MCP, ROAD_CONSOLE, ROAD_UDP, ROAD_TICKET };
const char *const kRoadNames[] = {"MCP", "console", "UDP", "ticket"};

// What happened to the variable just before the write.
enum Before { BEFORE_NOTHING, BEFORE_READ_ONCE, BEFORE_HEX_ROW_REMOVED };

// The bytes put into a variable before each write: whatever a refused write leaves.
const char kFill = 0x5A;
const int kWaitMs = 20000;

const QString kOutOfRange = QStringLiteral("数值超出范围: ");

// A write of one case: the variable's bytes after it (empty: refused, with the reason's start),
// and the value the answer names as stored.
struct WriteCase
{
    Before before;
    const char *name;
    const char *value;
    const char *written;
    const char *stored;
    const char *reason;
};

const WriteCase kCases[] = {
    // float: the number itself, to the float nearest; beyond its range refused.
    {BEFORE_NOTHING, "g_f32", "2.5", "00002040", "2.5", nullptr},
    {BEFORE_NOTHING, "g_f32", "3.4028235e38", "ffff7f7f", "3.4028235e+38", nullptr},
    {BEFORE_NOTHING, "g_f32", "1e-45", "01000000", "1e-45", nullptr},
    {BEFORE_NOTHING, "g_f32", "1e-50", "", nullptr, "数值超出范围: 1e-50"},
    {BEFORE_NOTHING, "g_f32", "4e38", "", nullptr, "数值超出范围: 4e38"},
    {BEFORE_NOTHING, "g_f32", "2,5", "", nullptr, "不是有效的数值: 2,5"},
    {BEFORE_NOTHING, "g_f64", "2.25", "0000000000000240", "2.25", nullptr},
    {BEFORE_NOTHING, "g_f64", "1e-400", "", nullptr, "数值超出范围: 1e-400"},
    // 64-bit integers, whole and with an exponent.
    {BEFORE_NOTHING, "g_s64", "-9223372036854775808", "0000000000000080", "-9223372036854775808", nullptr},
    {BEFORE_NOTHING, "g_s64", "1e18", "000064a7b3b6e00d", "1e18", nullptr},
    {BEFORE_NOTHING, "g_s64", "9223372036854775808", "", nullptr, "数值超出范围: 9223372036854775808 (可写 -9223372036854775808 ~ 9223372036854775807)"},
    // Enumerations hold what their width holds, signed only with a negative enumerator.
    {BEFORE_NOTHING, "g_valve", "255", "ff", "255", nullptr},
    {BEFORE_NOTHING, "g_valve", "256", "", nullptr, "数值超出范围: 256 (可写 0 ~ 255)"},
    {BEFORE_NOTHING, "g_pump", "65535", "ffff", "65535", nullptr},
    {BEFORE_NOTHING, "g_pump", "65536", "", nullptr, "数值超出范围: 65536 (可写 0 ~ 65535)"},
    {BEFORE_NOTHING, "g_fault", "4294967295", "ffffffff", "4294967295", nullptr},
    {BEFORE_NOTHING, "g_fault", "-1", "", nullptr, "数值超出范围: -1 (可写 0 ~ 4294967295)"},
    {BEFORE_NOTHING, "g_trim", "-1", "ff", "-1", nullptr},
    {BEFORE_NOTHING, "g_trim", "128", "", nullptr, "数值超出范围: 128 (可写 -128 ~ 127)"},
    // MODE_FAULT of a 3-bit enumeration field: only the field's bits change.
    {BEFORE_NOTHING, "g_drive.mode", "7", "5e", "7", nullptr},
    {BEFORE_NOTHING, "g_drive.mode", "8", "", nullptr, "数值超出范围: 8 (可写 0 ~ 7)"},
    // A bool holds 0 and 1 only.
    {BEFORE_NOTHING, "g_flag", "1", "01", "1", nullptr},
    {BEFORE_NOTHING, "g_flag", "2", "", nullptr, "数值超出范围: 2 (可写 0 ~ 1)"},
    {BEFORE_NOTHING, "g_flag", "0.5", "", nullptr, "数值超出范围: 0.5 (可写 0 ~ 1)"},
    // An integer takes a number with a fraction rounded, and the answer says so.
    {BEFORE_NOTHING, "g_setpoint", "1.5", "02000000", "2", nullptr},
    {BEFORE_NOTHING, "g_setpoint", "3000000000", "", nullptr, "数值超出范围: 3000000000 (可写 -2147483648 ~ 2147483647)"},
    {BEFORE_READ_ONCE, "g_f32", "2.5", "00002040", "2.5", nullptr},
    {BEFORE_HEX_ROW_REMOVED, "g_setpoint", "20", "14000000", "20", nullptr},
};

QString ConsoleText(FrmCmd *console)
{
    return console->findChild<QTextBrowser *>(QStringLiteral("textBrowser"))->toPlainText();
}

QWidget *RunDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("RunDlg"))
            return widget;
    }
    return nullptr;
}

// What the run dialog shows beside the first step.
QString StepNote()
{
    QWidget *dialog = RunDialog();
    const auto *steps = dialog ? dialog->findChild<QTreeWidget *>(QStringLiteral("treeStep")) : nullptr;
    const QTreeWidgetItem *step = steps ? steps->topLevelItem(0) : nullptr;
    return step ? step->text(2) : QString();
}

QString RunStatus()
{
    QWidget *dialog = RunDialog();
    return dialog ? dialog->findChild<QLabel *>(QStringLiteral("labelStatus"))->text() : QString();
}

SeqTicket OneStepTicket(const QString &name, const QString &condition, const QString &writeObj)
{
    SeqTicket ticket;
    ticket.name = name;
    ticket.appName = QStringLiteral("orvane");
    SeqStep step;
    step.no = 0;
    step.desc = QStringLiteral("write");
    step.actCondition = condition;
    step.actType = QStringLiteral("写值");
    step.actObj = writeObj;
    step.timeDelay = 1;
    ticket.steps << step;
    return ticket;
}

} // namespace

class tst_TypedWrites : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void writes_data();
    void writes();
    void valueCellSaysWhyAWriteFailed();
    void valueSentAsJsonNumberIsRefused();
    void udpDatagramWithNulRunsNothing();
    void ticketConditionMustBeANumber();

private:
    MainWindow *window() const { return m_sim.window(); }
    bool Where(const QString &name, quint32 &addr, int &size) const;
    QByteArray Memory(quint32 addr, int size);
    void Fill(const QString &name);
    // The answer of the road: whether it says the write succeeded, and its text.
    bool WriteBy(Road road, const QString &name, const QString &value, const QByteArray &written,
                 QString &answer);
    FrmVarView *ValueWindow();

    SimModelWindow m_sim;
    FrmCmd *m_console = nullptr;
    QUdpSocket m_sender;
    QTemporaryDir m_tickets;
};

void tst_TypedWrites::initTestCase()
{
    QString error;
    QVERIFY2(m_sim.Start(error), qPrintable(error));
    // The enumerations came with the model file.
    for (const char *name : {"g_valve", "g_pump", "g_fault", "g_trim", "g_drive.mode"})
        QCOMPARE(VarHandle::instance()->FindVar(QLatin1String(name))->originShowType, int(SHOW_ENUM));
    QVERIFY(window()->DoConnect());
    m_console = window()->GetFrmCmd();
    QVERIFY(m_console);
    QVERIFY(m_console->IsActive());
    QVERIFY(window()->GetUdpServer().Start(0));
    QVERIFY(m_tickets.isValid());
}

void tst_TypedWrites::cleanupTestCase()
{
    if (CFlowRunner *runner = m_sim.fixture ? window()->GetFlowRunner() : nullptr)
        runner->StopTicket();
    m_sim.Stop();
}

bool tst_TypedWrites::Where(const QString &name, quint32 &addr, int &size) const
{
    const VarDef *var = VarHandle::instance()->FindVar(name);
    if (!var)
        return false;
    addr = m_sim.Address(name);
    size = int(var->length);
    return addr != 0;
}

QByteArray tst_TypedWrites::Memory(quint32 addr, int size)
{
    QByteArray bytes;
    QString error;
    if (!m_sim.memory.Read(addr, size, bytes, error))
        qWarning() << error;
    return bytes;
}

void tst_TypedWrites::Fill(const QString &name)
{
    quint32 addr = 0;
    int size = 0;
    QVERIFY(Where(name, addr, size));
    QString error;
    QVERIFY2(m_sim.memory.Write(addr, QByteArray(size, kFill), error), qPrintable(error));
}

bool tst_TypedWrites::WriteBy(Road road, const QString &name, const QString &value,
                              const QByteArray &written, QString &answer)
{
    const QString line = QStringLiteral("write-var %1=%2").arg(name, value);
    switch (road) {
    case ROAD_MCP: {
        const QJsonObject response = m_sim.mcp.Call(QStringLiteral("write-var"),
                                                    Args({{"name", name}, {"value", value}}));
        const bool ok = !response.contains(QStringLiteral("error"));
        answer = ok ? McpToolClient::Text(response) : McpToolClient::ErrorText(response);
        return ok;
    }
    case ROAD_CONSOLE:
    case ROAD_UDP: {
        m_console->ClearOutput();
        if (road == ROAD_CONSOLE) {
            m_console->findChild<QTextEdit *>(QStringLiteral("editSend"))->setPlainText(line);
            m_console->findChild<QPushButton *>(QStringLiteral("btnSend"))->click();
        } else {
            m_sender.writeDatagram(line.toUtf8(), QHostAddress::LocalHost,
                                   window()->GetUdpServer().LocalPort());
        }
        // The command line, then its answer.
        const auto answered = [this] {
            const QString text = ConsoleText(m_console);
            return text.contains(QStringLiteral("[应答]")) || text.contains(QStringLiteral("[错误]"));
        };
        if (!QTest::qWaitFor(answered, kWaitMs))
            return false;
        answer = ConsoleText(m_console);
        return answer.contains(QStringLiteral("[应答] 写入成功"));
    }
    case ROAD_TICKET: {
        const QString folder = m_tickets.path() + QLatin1Char('/');
        SeqTicket ticket = OneStepTicket(QStringLiteral("write"), QStringLiteral("null"),
                                         name + QLatin1Char('=') + value);
        if (!CFlowModel::WriteTicketFile(&ticket, folder + QStringLiteral("write.ticket")))
            return false;
        CFlowRunner *runner = window()->GetFlowRunner();
        runner->InitExec(folder);
        if (!runner->RunTicket(QStringLiteral("write.ticket"), true))
            return false;
        quint32 addr = 0;
        int size = 0;
        Where(name, addr, size);
        // A step that writes goes on to its delay; one that fails ends the run.
        // What happened is read below, whether or not it came in time.
        (void)QTest::qWaitFor([&] { return !runner->IsRunning() || Memory(addr, size) == written; }, kWaitMs);
        // A step that wrote says what was stored beside it; one that failed, why in the status.
        const QString note = StepNote();
        answer = note.isEmpty() ? RunStatus() : note;
        if (!runner->IsRunning())
            return false;
        runner->StopTicket();
        return true;
    }
    }
    return false;
}

FrmVarView *tst_TypedWrites::ValueWindow()
{
    const QString title = QStringLiteral("数值1");
    if (!window()->FindForm(FORM_VALUE, title))
        window()->CreateDock(FORM_VALUE, title, Qt::RightDockWidgetArea, -1);
    return qobject_cast<FrmVarView *>(window()->FindForm(FORM_VALUE, title));
}

void tst_TypedWrites::writes_data()
{
    QTest::addColumn<int>("road");
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("reason");

    for (int road = ROAD_MCP; road <= ROAD_TICKET; ++road) {
        for (const WriteCase &c : kCases) {
            const char *before = c.before == BEFORE_READ_ONCE ? " after a read-once"
                                 : c.before == BEFORE_HEX_ROW_REMOVED ? " after its Hex row was removed"
                                                                       : "";
            QTest::addRow("%s: %s = %s%s", kRoadNames[road], c.name, c.value, before)
                << road << int(c.before) << QString::fromLatin1(c.name) << QString::fromLatin1(c.value)
                << QByteArray::fromHex(c.written) << QString::fromLatin1(c.stored)
                << QString::fromUtf8(c.reason);
        }
    }
}

void tst_TypedWrites::writes()
{
    QFETCH(int, road);
    QFETCH(int, before);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QByteArray, written);
    QFETCH(QString, stored);
    QFETCH(QString, reason);

    quint32 addr = 0;
    int size = 0;
    QVERIFY(Where(name, addr, size));
    Fill(name);
    const QByteArray filled = Memory(addr, size);

    VarHandle *engine = VarHandle::instance();
    if (before == BEFORE_READ_ONCE) {
        // The code-variable tab's 读值 on a variable no window shows.
        QVERIFY(!engine->FindViewVar(name));
        QCoreApplication::postEvent(window(), QCustomEvent::WithOwned(EVENT_READ_NOW, new QStringList{name}));
        QCoreApplication::sendPostedEvents(window());
        QTRY_VERIFY(ConsoleText(m_console).contains(name + QStringLiteral(" = ")));
    } else if (before == BEFORE_HEX_ROW_REMOVED) {
        FrmVarView *view = ValueWindow();
        QVERIFY(view);
        RttVarRow row;
        row.name = name;
        row.showType = QStringLiteral("Hex");
        row.interval = QStringLiteral("100");
        view->AddVar(row);
        QCoreApplication::postEvent(engine, new QCustomEvent(EVENT_VIEW_CHANGE));
        QCoreApplication::sendPostedEvents(engine);
        QTRY_VERIFY(engine->FindViewVar(name) && engine->FindViewVar(name)->showTypeIndex == SHOW_HEX);
        TreeVarView *tree = view->Tree();
        tree->setCurrentIndex(tree->FindRowItem(name)->index());
        tree->slotDel();
        QCoreApplication::sendPostedEvents(engine);
        QTRY_VERIFY(!engine->FindViewVar(name));
    }

    QString answer;
    const bool ok = WriteBy(Road(road), name, value, written, answer);
    const QByteArray after = Memory(addr, size);
    if (written.isEmpty()) {
        QVERIFY2(!ok, qPrintable(answer));
        QCOMPARE(after.toHex(), filled.toHex());
        QVERIFY2(answer.contains(reason), qPrintable(answer));
        if (road != ROAD_TICKET)
            QVERIFY2(answer.contains(QStringLiteral("写入失败: ") + name), qPrintable(answer));
    } else {
        QVERIFY2(ok, qPrintable(answer));
        QCOMPARE(after.toHex(), written.toHex());
        const QString success = QStringLiteral("写入成功: ") + name + QStringLiteral(" = ") + stored;
        if (road == ROAD_MCP || road == ROAD_TICKET)
            QCOMPARE(answer, success);
        else
            QVERIFY2(answer.contains(QStringLiteral("[应答] ") + success + QLatin1Char('\n'))
                         || answer.endsWith(QStringLiteral("[应答] ") + success),
                     qPrintable(answer));
    }
}

// An int32 value cell given 3000000000: nothing is written, and the cell says why.
void tst_TypedWrites::valueCellSaysWhyAWriteFailed()
{
    const QString name = QStringLiteral("g_setpoint");
    FrmVarView *view = ValueWindow();
    QVERIFY(view);
    view->AddVars({name});
    VarHandle *engine = VarHandle::instance();
    QCoreApplication::postEvent(engine, new QCustomEvent(EVENT_VIEW_CHANGE));
    QCoreApplication::sendPostedEvents(engine);
    QTRY_VERIFY(engine->FindViewVar(name));
    TreeVarView *tree = view->Tree();
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));

    quint32 addr = 0;
    int size = 0;
    QVERIFY(Where(name, addr, size));
    const auto typeInto = [tree, name](const QString &text) {
        QStandardItem *item = tree->FindRowItem(name);
        const QModelIndex cell = item->index().sibling(item->row(), VIEW_COL_VALUE);
        tree->scrollTo(cell);
        tree->setCurrentIndex(cell);
        tree->edit(cell);
        auto *edit = tree->viewport()->findChild<QLineEdit *>();
        QVERIFY(edit);
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    };

    QString error;
    QVERIFY(m_sim.memory.WriteValue<qint32>(addr, 1234, error));
    typeInto(QStringLiteral("3000000000"));
    QTRY_VERIFY2(QToolTip::isVisible(), "no word at the cell");
    QVERIFY2(QToolTip::text().contains(kOutOfRange + QStringLiteral("3000000000 (可写 -2147483648 ~ 2147483647)")),
             qPrintable(QToolTip::text()));
    qint32 held = 0;
    QVERIFY(m_sim.memory.ReadValue<qint32>(addr, held, error));
    QCOMPARE(held, 1234);

    QToolTip::hideText();
    typeInto(QStringLiteral("-77"));
    QTRY_VERIFY(m_sim.memory.ReadValue<qint32>(addr, held, error) && held == -77);
}

// A JSON number would lose digits in the JSON reader (a 64-bit value); it is refused with the
// argument's type, and nothing of the call is written.
void tst_TypedWrites::valueSentAsJsonNumberIsRefused()
{
    const quint32 addr = m_sim.Address(QStringLiteral("g_setpoint"));
    QString error;
    QVERIFY(m_sim.memory.WriteValue<qint32>(addr, 88, error));
    const QJsonObject one = m_sim.mcp.Call(QStringLiteral("write-var"),
                                           Args({{"name", QStringLiteral("g_setpoint")}, {"value", 5}}));
    QCOMPARE(McpToolClient::ErrorCode(one), -32602);
    QCOMPARE(McpToolClient::ErrorText(one), QStringLiteral("参数类型错误: value 应为 string，收到 number"));

    const QJsonArray vars{QJsonObject{{"name", "g_setpoint"}, {"value", "6"}},
                          QJsonObject{{"name", "g_s64"}, {"value", 9007199254740993.0}}};
    const QJsonObject list = m_sim.mcp.Call(QStringLiteral("write-var-list"), Args({{"vars", vars}}));
    QCOMPARE(McpToolClient::ErrorCode(list), -32602);
    QCOMPARE(McpToolClient::ErrorText(list), QStringLiteral("参数类型错误: vars[1].value 应为 string，收到 number"));
    qint32 held = 0;
    QVERIFY(m_sim.memory.ReadValue<qint32>(addr, held, error));
    QCOMPARE(held, 88);
}

// "write-var g_setpoint=1\0 2" would run its first part as a command of its own.
void tst_TypedWrites::udpDatagramWithNulRunsNothing()
{
    const QString name = QStringLiteral("g_setpoint");
    quint32 addr = 0;
    int size = 0;
    QVERIFY(Where(name, addr, size));
    QString error;
    QVERIFY(m_sim.memory.WriteValue<qint32>(addr, 77, error));
    m_console->ClearOutput();
    const quint16 port = window()->GetUdpServer().LocalPort();
    const QByteArray hostile("write-var g_setpoint=1\0 2", 25);
    QCOMPARE(m_sender.writeDatagram(hostile, QHostAddress::LocalHost, port), qint64(hostile.size()));
    // Sent after it: once its answer is in, the first datagram was handled too.
    QCOMPARE(m_sender.writeDatagram("read-var g_flag", QHostAddress::LocalHost, port), qint64(15));
    QTRY_VERIFY_WITH_TIMEOUT(ConsoleText(m_console).contains(QStringLiteral("g_flag = ")), kWaitMs);
    QVERIFY2(!ConsoleText(m_console).contains(QStringLiteral("g_setpoint")), qPrintable(ConsoleText(m_console)));
    qint32 held = 0;
    QVERIFY(m_sim.memory.ReadValue<qint32>(addr, held, error));
    QCOMPARE(held, 77);
}

// "g_counter>abc" would compare with 0 and always hold: refused in the editor and by the runner
// of a ticket file written otherwise.
void tst_TypedWrites::ticketConditionMustBeANumber()
{
    EditConditionDlg dialog;
    dialog.findChild<QLineEdit *>(QStringLiteral("editName"))->setText(QStringLiteral("g_counter"));
    dialog.findChild<QComboBox *>(QStringLiteral("comboOper"))->setCurrentText(QStringLiteral(">"));
    dialog.findChild<QLineEdit *>(QStringLiteral("editValue"))->setText(QStringLiteral("abc"));
    m_sim.fixture->prompter().asked.clear();
    dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(m_sim.fixture->prompter().Messages(),
             QStringList{EditConditionDlg::tr("条件判断值须为十进制数值: %1").arg(QStringLiteral("abc"))});
    dialog.findChild<QLineEdit *>(QStringLiteral("editValue"))->setText(QStringLiteral("-1.5e3"));
    dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.GetCondition(), QStringLiteral("g_counter>-1.5e3"));

    // A ticket file with it fails its step before it writes.
    const quint32 addr = m_sim.Address(QStringLiteral("g_setpoint"));
    QString error;
    QVERIFY(m_sim.memory.WriteValue<qint32>(addr, 66, error));
    const QString folder = m_tickets.path() + QLatin1Char('/');
    SeqTicket ticket = OneStepTicket(QStringLiteral("cond"), QStringLiteral("g_counter>abc"),
                                     QStringLiteral("g_setpoint=5"));
    QVERIFY(CFlowModel::WriteTicketFile(&ticket, folder + QStringLiteral("cond.ticket")));
    CFlowRunner *runner = window()->GetFlowRunner();
    runner->InitExec(folder);
    QVERIFY(runner->RunTicket(QStringLiteral("cond.ticket"), true));
    QTRY_VERIFY_WITH_TIMEOUT(!runner->IsRunning(), kWaitMs);
    QVERIFY2(RunStatus().contains(QStringLiteral("abc")), qPrintable(RunStatus()));
    qint32 held = 0;
    QVERIFY(m_sim.memory.ReadValue<qint32>(addr, held, error));
    QCOMPARE(held, 66);
}

QTEST_MAIN(tst_TypedWrites)
#include "tst_typedwrites.moc"
