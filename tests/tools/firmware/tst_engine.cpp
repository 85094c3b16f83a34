// The firmware's variables on the program's whole road: read from its ELF by the
// debug-information reader, registered in the engine as the code-variables tab registers
// them, read cyclically over the TCP-client link, decoded by the analysis thread and
// delivered to the main window; written by name through the engine.
#include "firmwareenginewindow.h"
#include "firmwarefixture.h"

#include "ctypeclass.h"
#include "enumtable.h"
#include "linkmanager.h"
#include "qcustomevent.h"
#include "vardef.h"
#include "varhandle.h"

#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using CounterFormula = double (*)(quint32 t);

double SineAt(quint32 t)
{
    return std::sin(2.0 * M_PI * double(t % 1000) / 1000.0);
}

// The time-driven globals (demovars.h), read in one block with g_cnt32 (= t).
const QStringList kClockVars = {"g_cnt32", "g_cnt8", "g_cnt16", "g_cnt64", "g_scnt8", "g_scnt16",
                                "g_scnt32", "g_scnt64", "g_sineF64", "g_sineF32", "g_state"};

// g_motor as the firmware initialises it; g_setpoint starts at 0, so g_feedback at 1.
const QList<QPair<QString, double>> kMotorAtRest = {
    {"g_motor.mode", 5}, {"g_motor.enabled", 1}, {"g_motor.fault", 0}, {"g_motor.level", 777},
    {"g_motor.trim", -300}, {"g_motor.ratedRpm", 3000}, {"g_motor.voltage", 24.5}};

QSet<double> Distinct(const QList<double> &values)
{
    return QSet<double>(values.cbegin(), values.cend());
}

} // namespace

Q_DECLARE_METATYPE(CounterFormula)

class TestFirmwareEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void debugInformationBecomesRecords();
    void counterAdvancesWithTheClock();
    void valuesFollowTheCounter_data();
    void valuesFollowTheCounter();
    void membersDecodeFromTheirStructure();
    void pointersUnionsAndArrays_data();
    void pointersUnionsAndArrays();
    void writesChangeWhatTheFirmwareReports_data();
    void writesChangeWhatTheFirmwareReports();
    void readingResumesAfterReconnecting();
    void unreadableVariableGetsNoValues();
    void transfersSpanSeveralChunks();

private:
    // Reads the time-driven globals at 2 ms until the counter has moved 200 ms, once for all
    // the tests that look at them.
    void ReadClockVars();
    double LastValue(const QString &name) const { return m_window->values.value(name).value(ValueCount(name) - 1, NAN); }
    int ValueCount(const QString &name) const { return m_window->ValueCount(name); }

    std::unique_ptr<FirmwareEngineWindow> m_window;
    QHash<QString, QList<double>> m_clockRun;
    qint64 m_clockRunMs = 0;
};

void TestFirmwareEngine::initTestCase()
{
    m_window = std::make_unique<FirmwareEngineWindow>();
    FIRMWARE_BOOT_OR_SKIP(*m_window);
}

void TestFirmwareEngine::cleanupTestCase()
{
    m_window.reset();
}

void TestFirmwareEngine::debugInformationBecomesRecords()
{
    VarHandle *engine = VarHandle::instance();
    // The reader's addresses agree with the symbol table.
    for (const char *name : {"g_cnt32", "g_motor", "g_pMotor", "g_scratch", "_SEGGER_RTT", "_VYT_VIEWER", "g_vytRttScope"})
        QCOMPARE(engine->GetVarAddr(QLatin1String(name)), m_window->SymbolAddr(QLatin1String(name)));

    // Members hang under their structure; array elements stand beside their array.
    VarDef *motor = m_window->Var(QStringLiteral("g_motor"));
    QVERIFY(motor);
    QStringList members;
    for (const VarDef *m : qAsConst(motor->children))
        members << m->name;
    QCOMPARE(members, (QStringList{"g_motor.mode", "g_motor.enabled", "g_motor.fault", "g_motor.level", "g_motor.trim",
                                   "g_motor.current", "g_motor.ratedRpm", "g_motor.speed", "g_motor.voltage"}));
    QVERIFY(m_window->Var(QStringLiteral("g_arrI16"))->children.isEmpty());
    QVERIFY(m_window->Var(QStringLiteral("g_arrI16[7]")));

    const VarDef *level = m_window->Var(QStringLiteral("g_motor.level"));
    QCOMPARE(level->length, 2u);
    QCOMPARE(level->bitSize, 11u);
    QCOMPARE(level->bitOffset, 5u);
    const VarDef *speed = m_window->Var(QStringLiteral("g_pMotor->speed"));
    QVERIFY(speed->IsPtr());
    QCOMPARE(speed->addr, m_window->SymbolAddr(QStringLiteral("g_pMotor")));
    QCOMPARE(speed->PtrOffsets(), QList<quint32>{8});

    // The enumerations reached the program's table.
    QCOMPARE(CTypeShowType(m_window->Var(QStringLiteral("g_state"))->originType), QStringLiteral("Enum"));
    QCOMPARE(EnumText(g_enumHandle, QStringLiteral("DemoState"), 5), QStringLiteral("5:STATE_CALIBRATE"));

    // This link finds no debug library at connect.
    QCOMPARE(m_window->debugLibType, 0);
}

void TestFirmwareEngine::ReadClockVars()
{
    if (!m_clockRun.isEmpty())
        return;
    PollPicks picks;
    for (const QString &name : kClockVars)
        picks << qMakePair(name, 2);
    QElapsedTimer clock;
    clock.start();
    m_window->Watch(picks);
    const auto advanced = [this] {
        const QList<double> t = m_window->values.value(QStringLiteral("g_cnt32"));
        return t.size() >= 50 && t.last() - t.first() >= 200;
    };
    QTRY_VERIFY_WITH_TIMEOUT(advanced(), FirmwareEngineWindow::WAIT_MS);
    QVERIFY(m_window->Quiesce());
    m_clockRunMs = clock.elapsed();
    m_clockRun = m_window->values;
}

void TestFirmwareEngine::counterAdvancesWithTheClock()
{
    ReadClockVars();
    if (QTest::currentTestFailed())
        return;
    const QList<double> t = m_clockRun.value(QStringLiteral("g_cnt32"));
    QVERIFY(t.size() >= 50);
    int steps = 0;
    for (int i = 1; i < t.size(); ++i) {
        QVERIFY2(t.at(i) >= t.at(i - 1), qPrintable(QStringLiteral("%1 after %2").arg(t.at(i)).arg(t.at(i - 1))));
        steps += t.at(i) > t.at(i - 1);
    }
    // Reads 2 ms apart mostly see a new millisecond; and the firmware's clock does not run
    // ahead of the host's.
    QVERIFY2(steps >= t.size() / 2, qPrintable(QStringLiteral("%1 of %2 reads moved").arg(steps).arg(t.size())));
    QVERIFY2(t.last() - t.first() <= m_clockRunMs + 50,
             qPrintable(QStringLiteral("%1 ms counted in %2 ms").arg(t.last() - t.first()).arg(m_clockRunMs)));
}

void TestFirmwareEngine::valuesFollowTheCounter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<CounterFormula>("formula");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("uint8") << "g_cnt8" << CounterFormula([](quint32 t) { return double(quint8(t)); }) << 0.0;
    QTest::newRow("uint16") << "g_cnt16" << CounterFormula([](quint32 t) { return double(quint16(t)); }) << 0.0;
    QTest::newRow("uint64") << "g_cnt64" << CounterFormula([](quint32 t) { return double(0x500000000ull + t); }) << 0.0;
    QTest::newRow("int8") << "g_scnt8" << CounterFormula([](quint32 t) { return double(qint8(quint8(0u - t))); }) << 0.0;
    QTest::newRow("int16") << "g_scnt16" << CounterFormula([](quint32 t) { return double(qint16(quint16(0u - t))); }) << 0.0;
    QTest::newRow("int32") << "g_scnt32" << CounterFormula([](quint32 t) { return double(qint32(0u - t)); }) << 0.0;
    QTest::newRow("int64") << "g_scnt64"
                           << CounterFormula([](quint32 t) { return double(qint64(0ull - (0x500000000ull + t))); }) << 0.0;
    QTest::newRow("double sine") << "g_sineF64" << CounterFormula(SineAt) << 1e-9;
    QTest::newRow("float sine") << "g_sineF32" << CounterFormula([](quint32 t) { return double(float(SineAt(t))); })
                                << 1e-6;
    QTest::newRow("enum") << "g_state" << CounterFormula([](quint32 t) {
        static const double states[4] = {0, 1, 2, 5};
        return states[(t / 1000) % 4];
    }) << 0.0;
}

// Every read takes these globals and g_cnt32 in one block, so each value must be the
// formula of the counter read with it.
void TestFirmwareEngine::valuesFollowTheCounter()
{
    QFETCH(QString, name);
    QFETCH(CounterFormula, formula);
    QFETCH(double, tolerance);
    ReadClockVars();
    if (QTest::currentTestFailed())
        return;
    const QList<double> t = m_clockRun.value(QStringLiteral("g_cnt32"));
    const QList<double> values = m_clockRun.value(name);
    QCOMPARE(values.size(), t.size());
    QVERIFY(!t.isEmpty());
    for (int i = 0; i < t.size(); ++i) {
        const double expected = formula(quint32(t.at(i)));
        QVERIFY2(std::fabs(values.at(i) - expected) <= tolerance,
                 qPrintable(QStringLiteral("t=%1: %2 instead of %3").arg(t.at(i)).arg(values.at(i), 0, 'g', 17).arg(expected, 0, 'g', 17)));
    }
}

// A watched structure is read whole; its members take their values from that read.
void TestFirmwareEngine::membersDecodeFromTheirStructure()
{
    m_window->Watch({{QStringLiteral("g_motor"), 5}}, {QStringLiteral("g_motor")});
    QTRY_VERIFY_WITH_TIMEOUT(m_window->batches >= 3, FirmwareEngineWindow::WAIT_MS);
    QVERIFY(m_window->Quiesce());
    for (const auto &member : kMotorAtRest) {
        const VarDef *var = m_window->Var(member.first);
        QVERIFY2(var->count > 0, qPrintable(member.first));
        QCOMPARE(var->lastVal.ToDouble(), member.second);
        QCOMPARE(var->minVal.ToDouble(), member.second);
        QCOMPARE(var->maxVal.ToDouble(), member.second);
    }
    const VarDef *speed = m_window->Var(QStringLiteral("g_motor.speed"));
    QVERIFY2(speed->maxVal.ToDouble() > speed->minVal.ToDouble(), "g_motor.speed did not move");
    const VarDef *current = m_window->Var(QStringLiteral("g_motor.current"));
    QVERIFY(current->count > 0 && current->minVal.ToDouble() >= -1000 && current->maxVal.ToDouble() <= 1000);
    // Only the structure's own entry travels in the batches.
    QVERIFY(m_window->values.contains(QStringLiteral("g_motor")));
    QVERIFY(!m_window->values.contains(QStringLiteral("g_motor.level")));
}

void TestFirmwareEngine::pointersUnionsAndArrays_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("expected");
    QTest::newRow("bit field behind a pointer") << "g_pMotor->level" << 777.0;
    QTest::newRow("signed bit field behind a pointer") << "g_pMotor->trim" << -300.0;
    QTest::newRow("float behind a pointer") << "g_pMotor->voltage" << 24.5;
    QTest::newRow("half-word behind a pointer") << "g_pMotor->ratedRpm" << 3000.0;
    QTest::newRow("union as float") << "g_word.f32" << 1.0;
    QTest::newRow("union as word") << "g_word.u32" << double(0x3F800000u);
    QTest::newRow("union as half-words") << "g_word.u16[1]" << double(0x3F80);
    QTest::newRow("uint8 element") << "g_arrU8[15]" << 15.0;
    QTest::newRow("int16 element") << "g_arrI16[1]" << -3000.0;
    QTest::newRow("uint32 element") << "g_arrU32[7]" << 10000000.0;
    QTest::newRow("float element") << "g_arrF32[1]" << -1.25;
    QTest::newRow("double element") << "g_arrF64[3]" << 6.02214076e23;
}

void TestFirmwareEngine::pointersUnionsAndArrays()
{
    QFETCH(QString, name);
    QFETCH(double, expected);
    m_window->Watch({{name, 5}});
    QTRY_VERIFY_WITH_TIMEOUT(ValueCount(name) >= 3, FirmwareEngineWindow::WAIT_MS);
    QCOMPARE(Distinct(m_window->values.value(name)), QSet<double>{expected});
}

void TestFirmwareEngine::writesChangeWhatTheFirmwareReports_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("watched"); // the written record is watched too (its view set its display type)
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("observed");
    QTest::addColumn<double>("expected");
    QTest::addColumn<QString>("restore");
    QTest::newRow("the firmware answers a setpoint") << "g_setpoint" << true << "1234" << true << "g_feedback" << 2469.0 << "0";
    QTest::newRow("negative setpoint") << "g_setpoint" << true << "-5" << true << "g_feedback" << -9.0 << "0";
    QTest::newRow("bit field") << "g_motor.level" << true << "100" << true << "g_motor.level" << 100.0 << "777";
    QTest::newRow("signed bit field behind a pointer") << "g_pMotor->trim" << true << "-1000" << true << "g_motor.trim"
                                                       << -1000.0 << "-300";
    QTest::newRow("member behind a pointer") << "g_pMotor->ratedRpm" << true << "1500" << true << "g_motor.ratedRpm"
                                             << 1500.0 << "3000";
    QTest::newRow("float member") << "g_motor.voltage" << true << "12.25" << true << "g_motor.voltage" << 12.25 << "24.5";
    // Writes by name from the console, a ticket or a tool reach records no window shows.
    QTest::newRow("half-word nobody watches") << "g_pMotor->ratedRpm" << false << "1500" << true << "g_motor.ratedRpm"
                                              << 1500.0 << "3000";
    QTest::newRow("float nobody watches") << "g_pMotor->voltage" << false << "12.25" << true << "g_motor.voltage" << 12.25
                                          << "24.5";
    QTest::newRow("too wide for the bit field") << "g_motor.level" << true << "2048" << false << "g_motor.level" << 777.0 << "";
    QTest::newRow("unknown name") << "g_nothing" << false << "1" << false << "g_motor.level" << 777.0 << "";
}

// The firmware's state is back as it was after each row.
void TestFirmwareEngine::writesChangeWhatTheFirmwareReports()
{
    QFETCH(QString, written);
    QFETCH(bool, watched);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, observed);
    QFETCH(double, expected);
    QFETCH(QString, restore);

    QHash<QString, double> atRest = {{QStringLiteral("g_feedback"), 1.0}};
    for (const auto &member : kMotorAtRest)
        atRest.insert(member.first, member.second);
    PollPicks picks;
    for (auto it = atRest.cbegin(); it != atRest.cend(); ++it)
        picks << qMakePair(it.key(), 5);
    if (watched && !atRest.contains(written))
        picks << qMakePair(written, 5);
    m_window->Watch(picks);
    for (auto it = atRest.cbegin(); it != atRest.cend(); ++it)
        QTRY_VERIFY_WITH_TIMEOUT(ValueCount(it.key()) > 0, FirmwareEngineWindow::WAIT_MS);

    VarHandle *engine = VarHandle::instance();
    QCOMPARE(engine->WriteVar(written, text), accepted);
    if (accepted) {
        QTRY_COMPARE_WITH_TIMEOUT(LastValue(observed), expected, FirmwareEngineWindow::WAIT_MS);
    } else {
        const int seen = ValueCount(observed);
        QTRY_VERIFY_WITH_TIMEOUT(ValueCount(observed) >= seen + 3, FirmwareEngineWindow::WAIT_MS);
    }
    // Nothing else changed, the neighbours of a bit field included.
    for (auto it = atRest.cbegin(); it != atRest.cend(); ++it) {
        if (accepted && it.key() == observed)
            continue;
        QCOMPARE(Distinct(m_window->values.value(it.key())), QSet<double>{it.value()});
    }
    if (!restore.isEmpty()) {
        QVERIFY(engine->WriteVar(written, restore));
        QTRY_COMPARE_WITH_TIMEOUT(LastValue(observed), atRest.value(observed), FirmwareEngineWindow::WAIT_MS);
    }
}

// Disconnect and connect again: the link opens a new connection to the emulated UART and
// the cyclic reads go on where the firmware is now.
void TestFirmwareEngine::readingResumesAfterReconnecting()
{
    const QString counter = QStringLiteral("g_cnt32");
    m_window->Watch({{counter, 5}});
    QTRY_VERIFY_WITH_TIMEOUT(ValueCount(counter) >= 3, FirmwareEngineWindow::WAIT_MS);
    for (int round = 0; round < 3; ++round) {
        QVERIFY(m_window->Quiesce());
        QVERIFY(m_window->DoDisConnect());
        const double before = LastValue(counter);
        m_window->ClearReceived();
        QVERIFY(m_window->DoConnect());
        QTRY_VERIFY_WITH_TIMEOUT(ValueCount(counter) >= 3, FirmwareEngineWindow::WAIT_MS);
        QVERIFY2(m_window->values.value(counter).first() > before,
                 qPrintable(QStringLiteral("%1 after %2").arg(m_window->values.value(counter).first()).arg(before)));
    }
}

// The agent answers a read of memory that is not there with fewer bytes: the variable gets
// no values while its neighbours go on, and a run of failed reads asks the main window to
// drop the link.
void TestFirmwareEngine::unreadableVariableGetsNoValues()
{
    const auto fromDebugInfo = m_window->makeVars;
    const auto restore = qScopeGuard([&] {
        m_window->makeVars = fromDebugInfo;
        m_window->Watch({});
    });
    m_window->makeVars = [fromDebugInfo](QList<VarDef *> &vars) {
        fromDebugInfo(vars);
        vars << MakeVar(QStringLiteral("unmapped"), 0x30000000, 4, QStringLiteral("uint32_t"));
    };
    const QString unmapped = QStringLiteral("unmapped");
    const QString counter = QStringLiteral("g_cnt32");
    m_window->Watch({{unmapped, 2}, {counter, 5}});
    QTRY_VERIFY_WITH_TIMEOUT(ValueCount(counter) >= 10, FirmwareEngineWindow::WAIT_MS);
    QCOMPARE(ValueCount(unmapped), 0);

    m_window->events.clear();
    m_window->Watch({{unmapped, 2}});
    const auto dropAsked = [this] {
        return std::any_of(m_window->events.cbegin(), m_window->events.cend(),
                           [](const FakeMainWindow::ReceivedEvent &e) { return e.type == EVENT_FAIL_DISCONNECT; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(dropAsked(), FirmwareEngineWindow::WAIT_MS);
    QCOMPARE(ValueCount(unmapped), 0);
}

// Reads and writes larger than one packet go out in chunks and come back whole.
void TestFirmwareEngine::transfersSpanSeveralChunks()
{
    m_window->Watch({});
    const quint32 scratch = m_window->SymbolAddr(QStringLiteral("g_scratch"));
    QByteArray pattern(512, '\0');
    for (int i = 0; i < pattern.size(); ++i)
        pattern[i] = char((i * 7 + 3) & 0xFF);
    LinkManager *links = LinkManager::instance();
    // Each is tried again while the emulator, stalled on a loaded machine, lets a transfer
    // run out of time.
    QTRY_VERIFY_WITH_TIMEOUT(links->WriteMem(scratch, pattern.size(), pattern), FirmwareEngineWindow::WAIT_MS);
    QByteArray back;
    QTRY_VERIFY_WITH_TIMEOUT(links->ReadMem(scratch, pattern.size(), back), FirmwareEngineWindow::WAIT_MS);
    QCOMPARE(back, pattern);
    // An element of it read by name through the engine.
    double element = 0;
    QVERIFY(m_window->ReadValue(QStringLiteral("g_scratch[63]"), element));
    QCOMPARE(element, double(quint8(pattern.at(63))));
}

QTEST_MAIN(TestFirmwareEngine)
#include "tst_engine.moc"
