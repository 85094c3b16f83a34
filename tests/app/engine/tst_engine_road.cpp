// The whole road against the simulated target program over the TCP-client link: its variables
// are registered from the symbol list it writes, the timers read their groups at their rates,
// the analysis decodes what the firmware really computed and the main window receives batches
// at the UI interval; writes land in the target's RAM; a target that goes away is dropped
// through the failed-read path and the road resumes with the next target.
#include "ctypeclass.h"
#include "fakeenginewindow.h"
#include "globalparams.h"
#include "linkmanager.h"
#include "linktype.h"
#include "simtargetrunner.h"
#include "vardef.h"
#include "varhandle.h"

#include <QTest>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <memory>

namespace {

// What the simulated firmware computes from its uptime in ms (which its counter follows).
constexpr double kPi = 3.14159265358979323846;
constexpr int kSinePeriodMs = 2000;
constexpr int kSineAmplitude = 100;
constexpr int kBlinkHalfPeriodMs = 500;
constexpr int kLevelPeriodMs = 1000;
constexpr int kDefaultSetpoint = 1000;

float ExpectedSine(quint32 uptime, float gain)
{
    const double phase = 2 * kPi * double(uptime % kSinePeriodMs) / kSinePeriodMs;
    return float(kSineAmplitude * gain * std::sin(phase));
}

// One line of the symbol list: "0x<address> <size> <bits>|- <name> <C type>".
struct Symbol
{
    QString name;
    quint32 addr = 0;
    quint32 size = 0;
    QString type;
    quint32 bitSize = 0;
    quint32 bitOffset = 0;
};

bool ReadSymbols(const QString &path, QList<Symbol> &symbols, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = file.errorString();
        return false;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool addrOk = false;
        bool sizeOk = false;
        Symbol s;
        if (f.size() >= 5) {
            s.addr = f.at(0).toUInt(&addrOk, 16);
            s.size = f.at(1).toUInt(&sizeOk, 10);
            s.name = f.at(3);
            s.type = f.mid(4).join(QLatin1Char(' '));
            const QStringList bits = f.at(2).split(QLatin1Char('@'));
            if (bits.size() == 2) {
                s.bitSize = bits.at(0).toUInt();
                s.bitOffset = bits.at(1).toUInt();
            }
        }
        if (!addrOk || !sizeOk) {
            error = QStringLiteral("bad symbol line \"%1\"").arg(line);
            return false;
        }
        symbols << s;
    }
    return true;
}

// The records of the symbol list as the model-file tab makes them: members are children of
// their parent, and every scalar shows as its C type says.
void MakeRecords(const QList<Symbol> &symbols, QList<VarDef *> &vars)
{
    QHash<QString, VarDef *> byName;
    for (const Symbol &s : symbols) {
        const bool scalar = !s.type.contains(QLatin1Char('[')) && !s.type.startsWith(QLatin1String("struct "))
                            && !CTypeShowType(s.type).isEmpty();
        VarDef *var = MakeVar(s.name, s.addr, s.size, s.type, scalar ? CTypeShowType(s.type) : QString());
        var->bitSize = s.bitSize;
        var->bitOffset = s.bitOffset;
        const int dot = s.name.lastIndexOf(QLatin1Char('.'));
        if (VarDef *parent = dot > 0 ? byName.value(s.name.left(dot)) : nullptr)
            parent->children << var;
        byName.insert(s.name, var);
        vars << var;
    }
}

// A little-endian value of the target's RAM; 0 when the bytes do not hold one.
template <typename T>
T Le(const QByteArray &bytes)
{
    return bytes.size() == int(sizeof(T)) ? qFromLittleEndian<T>(bytes.constData()) : T();
}

QString Counts(int count, double ms)
{
    return QStringLiteral("%1 in %2 ms").arg(count).arg(ms);
}

// The members of g_motor as one analysis left them.
struct MotorView
{
    double speed, current, temperature, position, mode;
};

} // namespace

class tst_EngineRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void groupsDeliverDecodedSamplesAtTheirRates();
    void writesLandInTheSimulatedRam();
    void lostTargetIsDroppedAndTheNextOneIsRead();

private:
    // Starts a target program on a free port, points the link at it and registers its
    // variables (plus the user-defined ones) from the symbol list it wrote.
    bool StartTarget(QString &error);
    double Last(const QString &name) const
    {
        const QList<double> values = m_window->values.value(name);
        return values.isEmpty() ? qQNaN() : values.last();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CSimTargetRunner> m_target;
    QList<Symbol> m_symbols;
    QList<Symbol> m_userVars;
    FakeEngineWindow *m_window = nullptr;
};

void tst_EngineRoad::initTestCase()
{
    QVERIFY(m_dir.isValid());
    VarHandle::instance();
}

void tst_EngineRoad::init()
{
    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.uiInterval = 20;
    m_userVars.clear();
    m_window = new FakeEngineWindow;
    m_window->dropOnFailEvent = true;
    m_window->Install();
    m_window->makeVars = [this](QList<VarDef *> &vars) {
        MakeRecords(m_symbols, vars);
        MakeRecords(m_userVars, vars);
    };
}

void tst_EngineRoad::cleanup()
{
    m_window->onBatch = nullptr;
    m_window->DoDisConnect();
    m_window->makeVars = [](QList<VarDef *> &) {};
    m_window->collect = nullptr;
    VarHandle::instance()->ReloadVars();
    delete m_window;
    m_window = nullptr;
    m_target.reset();
}

bool tst_EngineRoad::StartTarget(QString &error)
{
    const QString path = m_dir.filePath(QStringLiteral("symbols.txt"));
    m_target = std::make_unique<CSimTargetRunner>();
    if (!m_target->Start({QStringLiteral("--listen"), QStringLiteral("0"), QStringLiteral("--symbols"), path}, error))
        return false;
    g_globalParams.remotePort = QString::number(m_target->Port());
    m_symbols.clear();
    return ReadSymbols(path, m_symbols, error);
}

void tst_EngineRoad::groupsDeliverDecodedSamplesAtTheirRates()
{
    QString error;
    QVERIFY2(StartTarget(error), qPrintable(error));
    m_window->collect = CollectPicks({{QStringLiteral("g_counter"), 1},
                                      {QStringLiteral("g_sine"), 1},
                                      {QStringLiteral("g_status.blink"), 1},
                                      {QStringLiteral("g_status.level"), 1},
                                      {QStringLiteral("g_motor"), 10},
                                      {QStringLiteral("g_setpoint"), 10},
                                      {QStringLiteral("g_gain"), 100}});
    QList<MotorView> motor;
    int batches = 0;
    m_window->onBatch = [&](const SampleBatch &batch) {
        ++batches;
        if (!batch.contains(QStringLiteral("g_motor")))
            return;
        const auto last = [](const char *name) {
            return VarHandle::instance()->FindVar(QLatin1String(name))->lastVal.ToDouble();
        };
        motor << MotorView{last("g_motor.speed"), last("g_motor.current"), last("g_motor.temperature"),
                           last("g_motor.position"), last("g_motor.mode")};
    };
    QElapsedTimer clock;
    clock.start();
    QVERIFY(m_window->DoConnect());

    QTRY_VERIFY_WITH_TIMEOUT(m_window->ValueCount(QStringLiteral("g_gain")) >= 8, 5000);
    const double ms = clock.elapsed();
    const int fast = m_window->ValueCount(QStringLiteral("g_counter"));
    const int mid = m_window->ValueCount(QStringLiteral("g_setpoint"));
    const int slow = m_window->ValueCount(QStringLiteral("g_gain"));
    // Each group at its own interval, and at most once per tick: more would mean doubled
    // timers. A loaded machine may skip ticks, so the lower bounds only keep the groups in
    // their order of speed.
    QVERIFY2(fast <= ms + 5, qPrintable(Counts(fast, ms)));
    QVERIFY2(mid <= ms / 10 + 2, qPrintable(Counts(mid, ms)));
    QVERIFY2(slow <= ms / 100 + 1, qPrintable(Counts(slow, ms)));
    QVERIFY2(fast >= mid && mid >= 2 * slow,
             qPrintable(QStringLiteral("1 ms: %1, 10 ms: %2, 100 ms: %3").arg(fast).arg(mid).arg(slow)));
    // Batches come at most at the UI interval, each with the reads made since the last.
    const double ticks = ms / g_globalParams.uiInterval;
    QVERIFY2(batches >= 2 && batches <= ticks + 2, qPrintable(Counts(batches, ms)));
    QVERIFY2(fast >= 2 * batches, qPrintable(QStringLiteral("%1 samples in %2 batches").arg(fast).arg(batches)));

    QCOMPARE(QSet<double>(m_window->values[QStringLiteral("g_setpoint")].cbegin(),
                          m_window->values[QStringLiteral("g_setpoint")].cend()),
             QSet<double>{kDefaultSetpoint});
    QCOMPARE(Last(QStringLiteral("g_gain")), 1.0);

    // The 1 ms group is one block read: sample i of each variable is from the same moment,
    // and the counter is the firmware's uptime.
    const QList<double> counter = m_window->values.value(QStringLiteral("g_counter"));
    const QList<double> sine = m_window->values.value(QStringLiteral("g_sine"));
    const QList<double> blink = m_window->values.value(QStringLiteral("g_status.blink"));
    const QList<double> level = m_window->values.value(QStringLiteral("g_status.level"));
    const int n = qMin(qMin(counter.size(), sine.size()), qMin(blink.size(), level.size()));
    QVERIFY(n >= fast - 2);
    QVERIFY2(counter.at(n - 1) - counter.first() >= ms / 4,
             qPrintable(QStringLiteral("%1 to %2").arg(counter.first()).arg(counter.at(n - 1))));
    for (int i = 0; i < n; ++i) {
        const quint32 uptime = quint32(counter.at(i));
        const QString at = QStringLiteral("sample %1, uptime %2").arg(i).arg(uptime);
        if (i > 0)
            QVERIFY2(counter.at(i) >= counter.at(i - 1), qPrintable(at));
        QVERIFY2(qAbs(sine.at(i) - double(ExpectedSine(uptime, 1.0f))) < 1e-4, qPrintable(at));
        QVERIFY2(blink.at(i) == double((uptime / kBlinkHalfPeriodMs) % 2), qPrintable(at));
        QVERIFY2(level.at(i) == double((uptime / kLevelPeriodMs) & 0xF), qPrintable(at));
    }

    // The members get their values from the struct's reads; only the struct is in the batch,
    // without values of its own. The drive ramps towards the set point; current and
    // temperature follow the speed.
    QCOMPARE(m_window->ValueCount(QStringLiteral("g_motor")), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!motor.isEmpty() && motor.last().speed == kDefaultSetpoint, 5000);
    for (int i = 0; i < motor.size(); ++i) {
        const MotorView &m = motor.at(i);
        const QString at = QStringLiteral("batch %1: speed %2").arg(i).arg(m.speed);
        QVERIFY2(m.speed >= 0 && m.speed <= kDefaultSetpoint, qPrintable(at));
        QVERIFY2(m.current == double(int(m.speed) / 4), qPrintable(at));
        QVERIFY2(m.temperature == double(25.0f + float(m.speed) / 100.0f), qPrintable(at));
        QVERIFY2(m.mode == 0, qPrintable(at));
        if (i > 0)
            QVERIFY2(m.position >= motor.at(i - 1).position, qPrintable(at));
    }
}

void tst_EngineRoad::writesLandInTheSimulatedRam()
{
    QString error;
    QVERIFY2(StartTarget(error), qPrintable(error));
    // Two user-defined records over the firmware's scratch area: a word and a 3-bit field in it.
    const quint32 scratch = m_target->Address(QStringLiteral("g_scratch"));
    QVERIFY(scratch != 0);
    m_userVars << Symbol{QStringLiteral("scratch_word"), scratch, 4, QStringLiteral("uint32_t"), 0, 0}
               << Symbol{QStringLiteral("scratch_bits"), scratch, 4, QStringLiteral("uint32_t"), 3, 9};
    m_window->collect = CollectPicks({{QStringLiteral("g_sine"), 1},
                                      {QStringLiteral("g_gain"), 10},
                                      {QStringLiteral("g_setpoint"), 10},
                                      {QStringLiteral("scratch_bits"), 10}});
    QVERIFY(m_window->DoConnect());
    QTRY_COMPARE(Last(QStringLiteral("g_gain")), 1.0);
    VarHandle *engine = VarHandle::instance();
    LinkManager *links = LinkManager::instance();
    QByteArray ram;

    QVERIFY(engine->WriteVar(QStringLiteral("g_setpoint"), QStringLiteral("-300")));
    QVERIFY(links->ReadMem(m_target->Address(QStringLiteral("g_setpoint")), 4, ram));
    QCOMPARE(Le<qint32>(ram), -300);
    QTRY_COMPARE(Last(QStringLiteral("g_setpoint")), -300.0);

    // The firmware scales its sine by the gain written.
    QVERIFY(engine->WriteVar(QStringLiteral("g_gain"), QStringLiteral("2.5")));
    QVERIFY(links->ReadMem(m_target->Address(QStringLiteral("g_gain")), 4, ram));
    QCOMPARE(Le<float>(ram), 2.5f);
    QTRY_COMPARE(Last(QStringLiteral("g_gain")), 2.5);
    QTRY_VERIFY(std::abs(Last(QStringLiteral("g_sine"))) > 1.5 * kSineAmplitude);

    // The unwatched word is written; then only the field's three bits change.
    QVERIFY(!engine->FindViewVar(QStringLiteral("scratch_word")));
    QVERIFY(engine->WriteVar(QStringLiteral("scratch_word"), QStringLiteral("4294967295")));
    QVERIFY(engine->WriteVar(QStringLiteral("scratch_bits"), QStringLiteral("5")));
    QVERIFY(links->ReadMem(scratch, 4, ram));
    QCOMPARE(Le<quint32>(ram), 0xFFFFFBFFu);
    QTRY_COMPARE(Last(QStringLiteral("scratch_bits")), 5.0);
}

void tst_EngineRoad::lostTargetIsDroppedAndTheNextOneIsRead()
{
    QString error;
    QVERIFY2(StartTarget(error), qPrintable(error));
    m_window->collect = CollectPicks({{QStringLiteral("g_counter"), 1}, {QStringLiteral("g_setpoint"), 10}});
    QVERIFY(m_window->DoConnect());
    QTRY_VERIFY(m_window->ValueCount(QStringLiteral("g_counter")) > 0);

    // The target goes away mid-run: the failed reads post event 2008, which drops the link.
    m_target->Stop();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->failDrops > 0, 10000);
    QCOMPARE(m_window->failEvents, m_window->failDrops);
    QCOMPARE(m_window->stallsDetected, 0);
    QVERIFY(!m_window->connected);
    QVERIFY(!m_window->IsUiTimerActive());
    QVERIFY(!VarHandle::instance()->IsStalled());
    QVERIFY(!LinkManager::instance()->IsOpen());

    // The next target: the connect opens it and the reads resume.
    QVERIFY2(StartTarget(error), qPrintable(error));
    m_window->ClearReceived();
    QVERIFY(m_window->DoConnect());
    QTRY_VERIFY(m_window->ValueCount(QStringLiteral("g_counter")) > 0);
    QTRY_COMPARE(Last(QStringLiteral("g_setpoint")), double(kDefaultSetpoint));
    QVERIFY(LinkManager::instance()->IsOpen());
}

QTEST_MAIN(tst_EngineRoad)
#include "tst_engine_road.moc"
