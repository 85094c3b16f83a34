// The program's ticket hooks against the simulated MCU: conditions on live values (members
// reached through a pointer included), variable writes, console commands, the access gate,
// the connect before a start, and whole tickets run by the runner in either language.
#include "consoletarget.h"

#include "accessarbiter.h"
#include "cflowmodel.h"
#include "fakeprompter.h"
#include "myflowrunner.h"
#include "seqticket.h"
#include "shellresources.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QtEndian>

#include <cstring>

namespace {

// Name under which initTestCase() registers the member; the condition and write rows spell the
// same text out, so the two must stay equal.
const QString kPointer = QStringLiteral("pm->speed");

SimSymbol Sym(const char *name)
{
    return CSimFirmware::Symbol(QLatin1String(name));
}

// Gives the target's byte order on any host: 42 becomes 2a 00 00 00, and quint32(-7) becomes f9 ff
// ff ff.
QByteArray Le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Copies the float's bit pattern as it is; a numeric cast to an integer would lose the fraction
// that the tolerance rows depend on.
QByteArray F32(float value)
{
    QByteArray bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// Takes four bytes at the symbol whatever its size, so it suits 32-bit variables only; the 16-bit
// g_motor.speed has to be read with a length of 2.
qint32 ReadI32(CSimBoard &board, const char *name)
{
    return qFromLittleEndian<qint32>(board.Read(Sym(name).addr, 4).constData());
}

// A runner whose ticket seconds last 20 ms.
class QuickRunner : public MyFlowRunner
{
public:
    QuickRunner() { SetSecondLength(20); }
};

// Builds one ticket step with no delay after it, so a ticket made of these steps runs on without
// waiting.
SeqStep Step(int no, const QString &condition, const QString &type, const QString &object)
{
    SeqStep step;
    step.no = no;
    step.desc = QStringLiteral("step %1").arg(no);
    step.actCondition = condition;
    step.actType = type;
    step.actObj = object;
    step.timeDelay = 0;
    return step;
}

} // namespace

// All tests share one target and one connection. init() puts the link, the console state and the
// variables back before each row, so a test may disconnect or overwrite values, but it must itself
// undo any other change it makes to the shared objects.
class TestTicketHooks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void conditions_data();
    void conditions();
    void actions_data();
    void actions();
    void commandNeedsAnActiveConsole();
    void withoutLink();
    void refusedGateFailsTheStep();
    void preStartConnectsOrRefuses();
    void ticketsRunInEitherLanguage_data();
    void ticketsRunInEitherLanguage();

private:
    std::unique_ptr<ConsoleTarget> m_target;
    // Address of the simulated pointer variable, 0 until initTestCase() has looked up the scratch
    // area; init() writes the pointer's value there.
    quint32 m_pointerCell = 0;
};

void TestTicketHooks::initTestCase()
{
    InitShellResources();
    m_target = std::make_unique<ConsoleTarget>();
    // A pointer to g_motor in the scratch area, and its member as the model-file tab records
    // it: at the pointer's own address, with the member's offset on the chain.
    m_pointerCell = Sym("g_scratch").addr + 16;
    const quint32 pointerCell = m_pointerCell;
    // Taken from the two symbol addresses, so it follows the firmware's struct layout instead of
    // repeating a number.
    const quint32 memberOffset = Sym("g_motor.speed").addr - Sym("g_motor").addr;
    const auto makeVars = m_target->window->makeVars;
    // The wrapper calls the earlier makeVars first and then appends, so the ordinary variables
    // stay available. It captures by value because it outlives this function's locals.
    m_target->window->makeVars = [makeVars, pointerCell, memberOffset](QList<VarDef *> &vars) {
        makeVars(vars);
        VarDef *member = MakeVar(kPointer, pointerCell, 2, QStringLiteral("int16_t"),
                                 QStringLiteral("Signed"));
        // With the pointer flag set, the address is that of the cell holding the pointer. The
        // value is reached by reading the cell, which gives g_motor's address, and adding
        // memberOffset, which lands on g_motor.speed.
        member->SetIsPtr(true);
        member->SetPtrOffsets({memberOffset});
        vars << member;
    };
    // A failure here makes Qt Test skip the test functions, none of which could work without the
    // first connection.
    QVERIFY(m_target->Connect());
}

// Destroys the window and the board while the QApplication still exists.
void TestTicketHooks::cleanupTestCase()
{
    m_target.reset();
}

// Qt Test calls this before every data row as well as every plain test, so a value written by one
// row is not seen by the next.
void TestTicketHooks::init()
{
    // withoutLink() and preStartConnectsOrRefuses() end disconnected; the test after them gets its
    // link back here.
    if (!m_target->window->connected)
        QVERIFY(m_target->Connect());
    m_target->console->SetActive(true);
    m_target->console->findChild<QComboBox *>(QStringLiteral("comboSend"))->setCurrentIndex(0);
    CSimBoard &board = *m_target->board;
    // The refused rows expect to find this -7 untouched, so changing it means changing their
    // expected values too.
    board.Write(Sym("g_setpoint").addr, Le32(quint32(-7)));
    // The nearest float is about 3.00000048: off 3 by roughly 4.8e-7 and off 3.00001 by roughly
    // 9.5e-6. The two tolerance rows need it to lie between those distances.
    board.Write(Sym("g_gain").addr, F32(3.0000005f));
    board.Write(Sym("g_motor.speed").addr, QByteArray::fromHex("d204")); // 1234
    // Aims the pointer at g_motor again; without it pm->speed would resolve through whatever the
    // scratch area holds.
    board.Write(m_pointerCell, Le32(Sym("g_motor").addr));
}

void TestTicketHooks::conditions_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("holds");

    // The text "null" stands for a step without a condition and holds just as an empty one does.
    QTest::newRow("none") << "null" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("eq signed") << "g_setpoint==-7" << true;
    QTest::newRow("ge equal") << "g_setpoint>=-7" << true;
    QTest::newRow("gt equal") << "g_setpoint>-7" << false;
    QTest::newRow("lt") << "g_setpoint<-6" << true;
    QTest::newRow("le below") << "g_setpoint<=-8" << false;
    QTest::newRow("eq within tolerance") << "g_gain==3" << true;
    QTest::newRow("eq outside tolerance") << "g_gain==3.00001" << false;
    // Read as hexadecimal the value would be -16 and -7 > -16 would hold; it counts as 0, and -7 >
    // 0 does not.
    QTest::newRow("hex value reads 0") << "g_setpoint>-0x10" << false;
    QTest::newRow("member through pointer") << "pm->speed==1234" << true;
    QTest::newRow("member through pointer gt") << "pm->speed>1233" << true;
    QTest::newRow("member through pointer lt") << "pm->speed<1234" << false;
    QTest::newRow("unknown variable") << "nosuch>1" << false;
    QTest::newRow("no operator") << "g_setpoint=5" << false;
    QTest::newRow("operator twice") << "g_setpoint>=1>=2" << false;
}

void TestTicketHooks::conditions()
{
    QFETCH(QString, condition);
    MyFlowRunner runner;
    QTEST(runner.CheckActCondition(condition), "holds");
}

// The last two columns say what target memory must hold afterwards. Rows that must not write name
// g_setpoint with -7, the value init() left, so a stray write shows up as well as a wrong result.
void TestTicketHooks::actions_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("object");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<qint32>("value");

    QTest::newRow("write") << "写值" << "g_setpoint=42" << true << "g_setpoint" << 42;
    QTest::newRow("write, English name") << "Write value" << "g_setpoint=43" << true << "g_setpoint" << 43;
    // Written by the pointer name but checked at g_motor.speed, which proves that the write
    // followed the pointer and did not land in the pointer cell.
    QTest::newRow("write through pointer") << "写值" << "pm->speed=77" << true << "g_motor.speed" << 77;
    QTest::newRow("write, two equals") << "写值" << "g_setpoint=1=2" << false << "g_setpoint" << -7;
    QTest::newRow("write, unknown") << "写值" << "nosuch=1" << false << "g_setpoint" << -7;
    // 3000000000 is above 2147483647, the largest int32; the write is refused rather than wrapped
    // or clamped.
    QTest::newRow("write, out of range") << "写值" << "g_setpoint=3000000000" << false << "g_setpoint" << -7;
    QTest::newRow("command") << "命令" << "write-var g_setpoint=9" << true << "g_setpoint" << 9;
    QTest::newRow("command, English name") << "Command" << "write-var g_setpoint=10" << true
                                           << "g_setpoint" << 10;
    QTest::newRow("command, out of range") << "命令" << "write-var g_setpoint=3000000000" << false
                                           << "g_setpoint" << -7;
    // The text looks like a write, yet a description step succeeds without touching the variable.
    QTest::newRow("description") << "描述" << "g_setpoint=5" << true << "g_setpoint" << -7;
    QTest::newRow("description, English name") << "Description" << "x" << true << "g_setpoint" << -7;
    // Unlike a "null" condition, which holds, a "null" action type fails the step.
    QTest::newRow("never edited") << "null" << "null" << false << "g_setpoint" << -7;
}

void TestTicketHooks::actions()
{
    QFETCH(QString, type);
    QFETCH(QString, object);
    QFETCH(QString, variable);
    QFETCH(qint32, value);
    MyFlowRunner runner;
    QTEST(runner.DoAction(type, object), "ok");
    const SimSymbol symbol = CSimFirmware::Symbol(variable);
    const QByteArray bytes = m_target->board->Read(symbol.addr, symbol.size);
    // The 16-bit speed goes through qint16 so that its sign is kept when widened; the other
    // variables named in the rows are 32-bit.
    const qint32 landed = symbol.size == 2 ? qFromLittleEndian<qint16>(bytes.constData())
                                           : qFromLittleEndian<qint32>(bytes.constData());
    QCOMPARE(landed, value);
}

// A console that is inactive and a console that does not exist must fail a command step with the
// same reason.
void TestTicketHooks::commandNeedsAnActiveConsole()
{
    MyFlowRunner runner;
    QString type = QStringLiteral("命令"), object = QStringLiteral("write-var g_setpoint=5");
    const QString inactive = QStringLiteral("命令步骤需要RTT命令行窗口处于活动状态(所在标签页已勾选)");
    m_target->console->SetActive(false);
    QVERIFY(!runner.DoAction(type, object));
    QCOMPARE(runner.TakeFailReason(), inactive);
    QCOMPARE(ReadI32(*m_target->board, "g_setpoint"), -7);
    m_target->window->frmCmd = nullptr;
    QVERIFY(!runner.DoAction(type, object));
    QCOMPARE(runner.TakeFailReason(), inactive);
    // init() does not restore this pointer, so the later command rows depend on this line.
    m_target->window->frmCmd = m_target->console;
}

// Only steps that touch the target need the link: an absent condition still holds and a
// description still succeeds. The final check can read the board directly, because that does not
// go through the connection.
void TestTicketHooks::withoutLink()
{
    m_target->Disconnect();
    MyFlowRunner runner;
    QString none = QStringLiteral("null");
    QVERIFY(runner.CheckActCondition(none));
    QString condition = QStringLiteral("g_setpoint==-7");
    QVERIFY(!runner.CheckActCondition(condition));
    QString desc = QStringLiteral("描述"), text = QStringLiteral("only words");
    QVERIFY(runner.DoAction(desc, text));
    QString write = QStringLiteral("写值"), object = QStringLiteral("g_setpoint=1");
    QVERIFY(!runner.DoAction(write, object));
    QString command = QStringLiteral("命令"), line = QStringLiteral("write-var g_setpoint=1");
    QVERIFY(!runner.DoAction(command, line));
    QCOMPARE(runner.TakeFailReason(), QStringLiteral("命令执行失败，请先启动连接"));
    QCOMPARE(ReadI32(*m_target->board, "g_setpoint"), -7);
}

// While the access gate is stopping, a condition on a variable and a write both fail, whereas
// steps that need no target access carry on.
void TestTicketHooks::refusedGateFailsTheStep()
{
    MyFlowRunner runner;
    AccessArbiter &gate = AccessArbiter::instance();
    gate.SetStopping();
    QString condition = QStringLiteral("g_setpoint==-7");
    QString write = QStringLiteral("写值"), object = QStringLiteral("g_setpoint=1");
    QString desc = QStringLiteral("描述"), text = QStringLiteral("x");
    QString none = QStringLiteral("null");
    // The results are gathered first and checked after ClearStopping(). QVERIFY returns from the
    // function on failure, and the gate is a single shared instance, so checking earlier could
    // leave it closed for the tests that follow.
    const bool conditionHeld = runner.CheckActCondition(condition);
    const bool written = runner.DoAction(write, object);
    const bool described = runner.DoAction(desc, text);
    const bool noCondition = runner.CheckActCondition(none);
    gate.ClearStopping();
    QVERIFY(!conditionHeld);
    QVERIFY(!written);
    QVERIFY(described);
    QVERIFY(noCondition);
    QCOMPARE(ReadI32(*m_target->board, "g_setpoint"), -7);
}

void TestTicketHooks::preStartConnectsOrRefuses()
{
    FakePrompter prompter;
    MyFlowRunner runner;
    m_target->Disconnect();
    // PreStart() connects when there is no link; the second call finds the link up and must
    // succeed as well.
    QVERIFY(runner.PreStart());
    QVERIFY(m_target->window->connected);
    QVERIFY(runner.PreStart());

    m_target->Disconnect();
    m_target->board->SetUnplugged(true);
    // Kept in a variable so that the board is plugged in again before a failing check can leave
    // the function.
    const bool started = runner.PreStart();
    m_target->board->SetUnplugged(false);
    QVERIFY(!started);
    QVERIFY(!m_target->window->connected);
    // Comparing the whole list also proves that the two successful starts showed no message.
    QCOMPARE(prompter.Messages(), QStringList{QStringLiteral("启动连接失败，无法执行序列化控制流程!")});
    QCOMPARE(prompter.asked.first().title, QStringLiteral("失败"));
    QVERIFY(runner.PostStop());
}

// Crosses the language of the type names in the ticket with that of the interface, since a ticket
// may be run under a different language than it was written in.
void TestTicketHooks::ticketsRunInEitherLanguage_data()
{
    QTest::addColumn<bool>("englishUi");
    QTest::addColumn<QStringList>("types"); // write, command, description

    const QStringList chinese{"写值", "命令", "描述"};
    const QStringList english{"Write value", "Command", "Description"};
    QTest::newRow("Chinese ticket, Chinese interface") << false << chinese;
    QTest::newRow("Chinese ticket, English interface") << true << chinese;
    QTest::newRow("English ticket, Chinese interface") << false << english;
    QTest::newRow("English ticket, English interface") << true << english;
}

void TestTicketHooks::ticketsRunInEitherLanguage()
{
    QFETCH(bool, englishUi);
    QFETCH(QStringList, types);
    // QTranslator's destructor takes it out of the application, so a check that fails and returns
    // early does not leave the English texts installed for later rows.
    QTranslator translator;
    if (englishUi) {
        QVERIFY(translator.load(QStringLiteral(":/orvane_en.qm")));
        QCoreApplication::installTranslator(&translator);
    }

    QTemporaryDir dir;
    SeqTicket ticket;
    ticket.name = QStringLiteral("drive");
    ticket.appName = QStringLiteral("orvane");
    // Each condition relies on earlier state: step 1 writes 11, step 2 waits for that 11, step 3
    // needs the 1234 from init() and sends 12, step 4 needs that 12 and writes -5 through the
    // pointer. The types list is ordered write, command, description, hence the indexes 0, 2, 1,
    // 0.
    ticket.steps << Step(1, QStringLiteral("null"), types.at(0), QStringLiteral("g_setpoint=11"))
                 << Step(2, QStringLiteral("g_setpoint==11"), types.at(2), QStringLiteral("wait"))
                 << Step(3, QStringLiteral("pm->speed>=1234"), types.at(1),
                         QStringLiteral("write-var g_setpoint=12"))
                 << Step(4, QStringLiteral("g_setpoint==12"), types.at(0), QStringLiteral("pm->speed=-5"));
    // The trailing slash matters, as the file name is appended to this string directly.
    const QString folder = dir.path() + QLatin1Char('/');
    QVERIFY(CFlowModel::WriteTicketFile(&ticket, folder + QStringLiteral("drive.ticket")));

    // Declared after dir, so it is destroyed first and the ticket folder exists for as long as the
    // runner does.
    QuickRunner runner;
    runner.InitExec(folder);
    QVERIFY(runner.RunTicket(QStringLiteral("drive.ticket"), true, 1, 0));
    // RunTicket() returns while the ticket is still running; this wait keeps the event loop
    // turning until it ends, for at most 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!runner.IsRunning(), 20000);
    if (englishUi)
        QCoreApplication::removeTranslator(&translator);
    QCOMPARE(ReadI32(*m_target->board, "g_setpoint"), 12);
    // Read as two signed bytes: -5 is stored as fb ff, which an unsigned read would turn into
    // 65531.
    QCOMPARE(qFromLittleEndian<qint16>(m_target->board->Read(Sym("g_motor.speed").addr, 2).constData()),
             qint16(-5));
}

QTEST_MAIN(TestTicketHooks)
#include "tst_tickethooks.moc"
