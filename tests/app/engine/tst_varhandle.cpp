// The variable engine's registry: which record a name resolves to, the indexes, the read
// groups, the events the windows post to it, and the restart of the timers around a change
// of where a variable's bytes lie.
#include "dynrttblock.h"
#include "fakeenginewindow.h"
#include "globalparams.h"
#include "linktype.h"
#include "qcustomevent.h"
#include "vardef.h"
#include "varhandle.h"
#include "varitem.h"

#include <QTest>

#include <memory>

namespace {
// Base of the made-up addresses. No link is open in these tests, so nothing is read there; the
// numbers only have to differ and sort.
const quint32 kRam = 0x20000000;

// A record for the match table: name, pointer chain length, pointer type.
struct MatchSpec
{
    // The whole variable name; the arrows in it are what the chain length is measured against.
    QString name;
    // Number of offsets in the chain; 0 leaves the chain empty, which makes a plain record.
    int depth = 0;
    // Picks the origin type "*u4" instead of "uint32_t", which raises the chain length that fits
    // the name by one level.
    bool pointerType = false;
};

// The caller owns the record. Lists given to PickVar hold bare pointers, so the returned owner has
// to outlive them.
std::unique_ptr<VarDef> MatchVar(const MatchSpec &spec)
{
    auto var = std::make_unique<VarDef>();
    var->name = spec.name;
    var->length = 4;
    QList<quint32> offsets;
    // The offsets are all zero because the match depends on how many there are, not on their
    // values.
    for (int i = 0; i < spec.depth; ++i)
        offsets << 0;
    var->SetPtrOffsets(offsets);
    var->SetOriginType(spec.pointerType ? QStringLiteral("*u4") : QStringLiteral("uint32_t"));
    return var;
}

QStringList Names(const QList<VarDef *> &vars)
{
    QStringList names;
    for (const VarDef *v : vars)
        names << v->name;
    return names;
}

// Delivers an event to the engine before returning, so a test can check the result on the next
// line. A given event is sent as it is and type is then unused; without one, a bare event of that
// type is made. Qt owns the event once it is posted.
void Post(int type, QCustomEvent *event = nullptr)
{
    QCoreApplication::postEvent(VarHandle::instance(), event ? event : new QCustomEvent(type));
    // Naming the receiver handles its waiting events at once, without an event loop. Qt requires
    // this call in the thread the receiver lives in.
    QCoreApplication::sendPostedEvents(VarHandle::instance());
}
} // namespace

// Lets the spec travel through QVariant, which addColumn and QFETCH need. The macro has to stand
// at global scope, so it follows the unnamed namespace.
Q_DECLARE_METATYPE(MatchSpec)

class tst_VarHandle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init and cleanup around each test function and around each row of a data table,
    // so no row sees the records of the one before.
    void init();
    void cleanup();
    void betterMatch_data();
    void betterMatch();
    void pickVarTakesTheFirstOfEquals();
    void lookups();
    void watchedSetKeepsOneRecordPerName();
    void readGroups();
    void onlyRefreshIntervalsAreRead();
    void reloadReplacesTheRecords();
    void viewChangeOnlyWhileConnected();
    void showTypeChangeOnlyWhileConnected();
    void fieldUpdate_data();
    void fieldUpdate();
    void fieldUpdateOfUnknownNameChangesNothing();

private:
    // Only sets what the window will hand over; the engine knows these variables after the next
    // ReloadVars. It is not a slot, so Qt Test does not run it as a test.
    void MakeProject();

    // Made in init and deleted in cleanup, so its counters start afresh for each test and each
    // data row.
    FakeEngineWindow *m_window = nullptr;
};

void tst_VarHandle::initTestCase()
{
    // Asks for the engine once before any test, from the main thread; the result itself is not
    // needed.
    VarHandle::instance();
}

void tst_VarHandle::init()
{
    // No link: the timers of these tests read nothing.
    g_globalParams.linkType = -1;
    // The window has to be installed before a test calls ReloadVars, since the engine gets its
    // variables through it.
    m_window = new FakeEngineWindow;
    m_window->Install();
}

// The engine outlives each test, so it is emptied here while the window still exists, and the
// window is deleted only after that reload.
void tst_VarHandle::cleanup()
{
    VarHandle::instance()->StopTimers();
    m_window->connected = false;
    m_window->makeVars = [](QList<VarDef *> &) {};
    // This has to go before the reload below: some collectors index into the list or use a picked
    // record unchecked, and the list is now empty.
    m_window->collect = nullptr;
    VarHandle::instance()->ReloadVars();
    delete m_window;
    m_window = nullptr;
    // The link type is a global, so the -1 set in init would otherwise stay in force after the
    // test.
    g_globalParams.linkType = LINK_JLINK;
}

void tst_VarHandle::betterMatch_data()
{
    QTest::addColumn<MatchSpec>("a");
    QTest::addColumn<MatchSpec>("b");
    // The expected result of IsBetterMatch(a, b), with a as the candidate and b as the record held
    // so far.
    QTest::addColumn<bool>("preferA");

    const QString arrow = QStringLiteral("s->x");
    // One arrow asks for a chain of 1: a is 0 away and b is 1 away, so a wins.
    QTest::newRow("depth fits the one arrow") << MatchSpec{arrow, 1} << MatchSpec{arrow, 0} << true;
    // The same pair swapped, which shows that the order of the arguments does not decide.
    QTest::newRow("depth misses the one arrow") << MatchSpec{arrow, 0} << MatchSpec{arrow, 1} << false;
    // With a pointer type the one arrow asks for 1 + 1 = 2 levels, so the chain of 2 fits and the
    // chain of 1, which would fit a plain type, is one short.
    QTest::newRow("a pointer type adds a level")
        << MatchSpec{arrow, 2, true} << MatchSpec{arrow, 1, true} << true;
    // Two arrows ask for 2: a chain of 1 is 1 away, a chain of 4 is 2 away.
    QTest::newRow("nearer depth wins when neither fits")
        << MatchSpec{QStringLiteral("a->b->c"), 1} << MatchSpec{QStringLiteral("a->b->c"), 4}
        << true;
    // Chains of 1 and 3 are both 1 away from the two arrows, so distance cannot decide. Both
    // records have a chain, and a is not preferred.
    QTest::newRow("equal distances: the pointer flag")
        << MatchSpec{QStringLiteral("a->b->c"), 1} << MatchSpec{QStringLiteral("a->b->c"), 3}
        << false;
    QTest::newRow("no arrow: pointer before plain") << MatchSpec{QStringLiteral("p"), 1}
                                                    << MatchSpec{QStringLiteral("p"), 0} << true;
    QTest::newRow("no arrow: deeper chain") << MatchSpec{QStringLiteral("p"), 2}
                                            << MatchSpec{QStringLiteral("p"), 1} << true;
    // The comparison is strict. A scan that replaces its record only on a better match therefore
    // keeps the earlier of two equals.
    QTest::newRow("equals are not better") << MatchSpec{QStringLiteral("p"), 1}
                                           << MatchSpec{QStringLiteral("p"), 1} << false;
}

void tst_VarHandle::betterMatch()
{
    QFETCH(MatchSpec, a);
    QFETCH(MatchSpec, b);
    QFETCH(bool, preferA);
    const auto varA = MatchVar(a);
    const auto varB = MatchVar(b);
    QCOMPARE(VarHandle::IsBetterMatch(varA.get(), varB.get()), preferA);
    // Any record beats none and none beats no record, so a scan can start from a null pointer
    // without a special case.
    QVERIFY(VarHandle::IsBetterMatch(varA.get(), nullptr));
    QVERIFY(!VarHandle::IsBetterMatch(nullptr, varB.get()));
}

// The list runs from a misfit over two equal fits to another name. The second record replaces the
// first because its chain of 1 fits the arrow; the third is only equal and does not replace the
// second.
void tst_VarHandle::pickVarTakesTheFirstOfEquals()
{
    const auto first = MatchVar({QStringLiteral("s->x"), 0});
    const auto fits = MatchVar({QStringLiteral("s->x"), 1});
    const auto twin = MatchVar({QStringLiteral("s->x"), 1});
    const auto other = MatchVar({QStringLiteral("s->y"), 1});
    const QList<VarDef *> list{first.get(), fits.get(), twin.get(), other.get()};
    QCOMPARE(VarHandle::PickVar(list, QStringLiteral("s->x")), fits.get());
    QCOMPARE(VarHandle::PickVar(list, QStringLiteral("s->y")), other.get());
    // Names are compared whole: "s" is a prefix of three entries and more, yet finds nothing, and
    // the result is null.
    QVERIFY(!VarHandle::PickVar(list, QStringLiteral("s")));
}

void tst_VarHandle::MakeProject()
{
    // The lambda captures nothing, so the window can keep it and call it at each later reload,
    // long after this function has returned.
    m_window->makeVars = [](QList<VarDef *> &vars) {
        vars << MakeVar(QStringLiteral("a"), kRam + 0x10, 4, QStringLiteral("uint32_t"));
        vars.last()->desc = QStringLiteral("Zähler a");
        vars << MakeVar(QStringLiteral("b"), kRam + 0x20, 2, QStringLiteral("int16_t"));
        // Shares address and length with "b", so a lookup by address has two candidates.
        vars << MakeVar(QStringLiteral("b_alias"), kRam + 0x20, 2, QStringLiteral("int16_t"));
        vars << MakeVar(QStringLiteral("c"), kRam + 0x08, 4, QStringLiteral("float"));
        // A length of 0 leaves no bytes to read: the record can be looked up and watched but joins
        // no read group.
        vars << MakeVar(QStringLiteral("empty"), kRam + 0x40, 0, QStringLiteral("uint8_t"));
        vars << MakeVar(QStringLiteral("p"), kRam + 0x30, 4, QStringLiteral("uint32_t"));
        // "p" and "p2" have the same address and differ only in their offset, 4 against 0, so only
        // the offset can order them within a read group.
        vars.last()->SetPtrOffsets({4});
        vars << MakeVar(QStringLiteral("p2"), kRam + 0x30, 4, QStringLiteral("uint32_t"));
        vars.last()->SetPtrOffsets({0});
        // Address 0 would put this record first if groups were sorted by address alone; readGroups
        // expects it last.
        vars << MakeVar(QStringLiteral("rtt_channel0"), 0, 256, QString());
    };
}

void tst_VarHandle::lookups()
{
    MakeProject();
    VarHandle *engine = VarHandle::instance();
    engine->ReloadVars();

    QCOMPARE(engine->GetVarAddr(QStringLiteral("a")), kRam + 0x10);
    QCOMPARE(engine->GetVarAddr(QStringLiteral("nope")), 0u);
    quint32 addr = 1, length = 2;
    QVERIFY(engine->GetVarAddrLen(QStringLiteral("b"), addr, length));
    QCOMPARE(addr, kRam + 0x20);
    QCOMPARE(length, 2u);
    // A failed lookup returns false and leaves both outputs alone, so the address of "b" from the
    // call before must still be there.
    QVERIFY(!engine->GetVarAddrLen(QStringLiteral("nope"), addr, length));
    QCOMPARE(addr, kRam + 0x20);
    QCOMPARE(engine->GetVarDesc(QStringLiteral("a")), QStringLiteral("Zähler a"));
    // For an unknown name the description falls back to the name itself, whereas the address
    // lookup gives 0.
    QCOMPARE(engine->GetVarDesc(QStringLiteral("nope")), QStringLiteral("nope"));
    // The last record of an address wins.
    QCOMPARE(engine->GetVarNameByAddr(kRam + 0x20), QStringLiteral("b_alias"));
    QCOMPARE(engine->GetVarNameByAddr(kRam + 0x24), QString());
    QCOMPARE(Names(engine->GetAllVars()).size(), 8);
    // Nothing is watched: the name index knows it, the watched index does not.
    QVERIFY(engine->FindVar(QStringLiteral("a")));
    // ReloadVars ran without a collector, so no form has asked to watch anything.
    QVERIFY(!engine->FindViewVar(QStringLiteral("a")));

    // The dynamic-RTT items are resolved against the engine's variables.
    DynRttItem item;
    VarDef *found = nullptr;
    QVERIFY(ResolveDynRttItem(QStringLiteral("b"), &item, &found));
    QCOMPARE(found, engine->FindVar(QStringLiteral("b")));
    QCOMPARE(item.addr, kRam + 0x20);
    // The kind follows from the record's type: int16_t makes a signed item.
    QCOMPARE(item.kind, int(DynRttItem::KIND_SIGNED));
    QVERIFY(!ResolveDynRttItem(QStringLiteral("nope"), &item, &found));
}

void tst_VarHandle::watchedSetKeepsOneRecordPerName()
{
    m_window->makeVars = [](QList<VarDef *> &vars) {
        vars << MakeVar(QStringLiteral("s->x"), kRam, 4, QStringLiteral("uint32_t"));
        vars << MakeVar(QStringLiteral("s->x"), kRam, 4, QStringLiteral("uint32_t"));
        vars.last()->SetPtrOffsets({8});
        vars << MakeVar(QStringLiteral("first"), kRam + 8, 4, QStringLiteral("uint32_t"));
        vars << MakeVar(QStringLiteral("last"), kRam + 12, 4, QStringLiteral("uint32_t"));
    };
    // Two forms collect the same name: one of them a record that does not fit the arrow. The
    // name keeps the place it first came to.
    m_window->collect = [](QList<VarDef *> &all, QList<VarDef *> &watched) {
        // The order is "first", "s->x" without a chain, "last", "s->x" with the chain {8}, so the
        // fitting record arrives after the name already has its place.
        watched << all.at(2) << all.at(0) << all.at(3) << all.at(1);
        for (VarDef *var : all)
            var->SetInterval(10);
    };
    VarHandle *engine = VarHandle::instance();
    engine->ReloadVars();
    const QList<VarDef *> all = engine->GetAllVars();
    // Four entries become three. The record with the chain takes over the second place from the
    // plain one instead of being appended after "last".
    QCOMPARE(engine->GetViewVars(), QList<VarDef *>({all.at(2), all.at(1), all.at(3)}));
    QCOMPARE(engine->FindViewVar(QStringLiteral("s->x")), all.at(1));
    QCOMPARE(engine->FindViewVar(QStringLiteral("last")), all.at(3));
    // The index of all names makes the same choice, although the plain record comes first in the
    // full list.
    QCOMPARE(engine->FindVar(QStringLiteral("s->x")), all.at(1));
}

void tst_VarHandle::readGroups()
{
    MakeProject();
    // The value window watches a, b, c at 10 ms; the curve window then takes b at 100 ms; the
    // pointers, the RTT channel and the empty record join the 10 ms group, "b_alias" is
    // watched but not read.
    m_window->collect = CollectPicks({{QStringLiteral("rtt_channel0"), 10},
                                      {QStringLiteral("p"), 10},
                                      {QStringLiteral("a"), 10},
                                      {QStringLiteral("b"), 10},
                                      {QStringLiteral("p2"), 10},
                                      {QStringLiteral("c"), 10},
                                      {QStringLiteral("empty"), 10},
                                      {QStringLiteral("b"), 100},
                                      {QStringLiteral("b_alias"), -1}});
    VarHandle *engine = VarHandle::instance();
    engine->ReloadVars();

    // The groups come in rising order of interval, one for each interval in use.
    const QList<ReadGroup> groups = engine->GetReadGroups();
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups.at(0).interval, 10);
    // Sorted by address: "c" at 0x08, "a" at 0x10, then "p2" and "p", both at 0x30, by offset 0
    // before 4. The RTT channel follows the memory variables, and "empty" is missing.
    QCOMPARE(Names(groups.at(0).vars),
             (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("p2"),
                          QStringLiteral("p"), QStringLiteral("rtt_channel0")}));
    QCOMPARE(groups.at(1).interval, 100);
    QCOMPARE(Names(groups.at(1).vars), QStringList{QStringLiteral("b")});
    // Watching and reading are separate: "b_alias" has the interval -1 and "empty" has no bytes,
    // yet both stay in the watched index.
    QVERIFY(engine->FindViewVar(QStringLiteral("b_alias")));
    QVERIFY(engine->FindViewVar(QStringLiteral("empty")));
}

void tst_VarHandle::onlyRefreshIntervalsAreRead()
{
    MakeProject();
    // Whatever a form hands over, a variable is read only at a refresh interval: 0 and
    // negative intervals are refused by the record, and one written into it anyway is left
    // out of the groups.
    m_window->collect = [](QList<VarDef *> &all, QList<VarDef *> &watched) {
        // CollectPicks returns a function, which is called here at once on the same two lists so
        // that more records can be added below.
        CollectPicks({{QStringLiteral("a"), 0}, {QStringLiteral("b"), -5}, {QStringLiteral("c"), 20}})(all, watched);
        VarDef *p = VarHandle::PickVar(all, QStringLiteral("p"));
        // The second text is the interval. "30" is accepted; the "0" of the next call is refused
        // while its show type is still taken, so "p" ends as Hex at 30 ms.
        p->SetShowType(QStringLiteral("Unsigned"), QStringLiteral("30"));
        p->SetShowType(QStringLiteral("Hex"), QStringLiteral("0"));
        VarDef *p2 = VarHandle::PickVar(all, QStringLiteral("p2"));
        // Writing the field directly goes round the check in the setter, so here it is the
        // building of the groups that has to leave the record out.
        p2->interval = 0;
        watched << p << p2;
    };
    VarHandle *engine = VarHandle::instance();
    engine->ReloadVars();
    const QList<ReadGroup> groups = engine->GetReadGroups();
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups.at(0).interval, 20);
    QCOMPARE(Names(groups.at(0).vars), QStringList{QStringLiteral("c")});
    QCOMPARE(groups.at(1).interval, 30);
    QCOMPARE(Names(groups.at(1).vars), QStringList{QStringLiteral("p")});
    QCOMPARE(engine->FindViewVar(QStringLiteral("p"))->ShowTypeText(), QStringLiteral("Hex"));
    // The refused 0 and -5 left the interval at -1, the value of a record that is not read.
    for (const char *name : {"a", "b"})
        QCOMPARE(engine->FindVar(QLatin1String(name))->interval, -1);
}

void tst_VarHandle::reloadReplacesTheRecords()
{
    MakeProject();
    m_window->collect = CollectPicks({{QStringLiteral("a"), 10}});
    VarHandle *engine = VarHandle::instance();
    engine->ReloadVars();
    // Kept only to compare addresses. The reload drops this record, so it must not be dereferenced
    // afterwards.
    const VarDef *before = engine->FindVar(QStringLiteral("a"));
    QVERIFY(before);
    // A reload without a connection starts no UI timer, so the single start counted further down
    // belongs to the event.
    QCOMPARE(m_window->uiTimerStarts, 0);

    // Event 2000 while connected: stop, rebuild, start again.
    m_window->connected = true;
    Post(EVENT_VAR_SET_CHANGE);
    QVERIFY(engine->FindVar(QStringLiteral("a")) != before);
    // Both indexes have to move to the new record together; one left behind would point at a
    // dropped one.
    QCOMPARE(engine->FindViewVar(QStringLiteral("a")), engine->FindVar(QStringLiteral("a")));
    QCOMPARE(m_window->uiTimerStops, 1);
    QCOMPARE(m_window->uiTimerStarts, 1);
}

void tst_VarHandle::viewChangeOnlyWhileConnected()
{
    MakeProject();
    m_window->collect = CollectPicks({{QStringLiteral("a"), 10}});
    VarHandle *engine = VarHandle::instance();
    engine->ReloadVars();

    m_window->collect = CollectPicks({{QStringLiteral("c"), 20}});
    // Not connected: the event changes nothing, and "a" stays watched although the window would
    // now collect "c".
    Post(EVENT_VIEW_CHANGE);
    QVERIFY(engine->FindViewVar(QStringLiteral("a")));
    QVERIFY(!engine->FindViewVar(QStringLiteral("c")));

    m_window->connected = true;
    Post(EVENT_VIEW_CHANGE);
    QVERIFY(!engine->FindViewVar(QStringLiteral("a")));
    // "a" is still known by name but no longer watched, and its interval of 10 has gone back to
    // -1, so it leaves the read groups too.
    QCOMPARE(engine->FindVar(QStringLiteral("a"))->interval, -1);
    QVERIFY(engine->FindViewVar(QStringLiteral("c")));
    QCOMPARE(engine->GetReadGroups().size(), 1);
    QCOMPARE(engine->GetReadGroups().first().interval, 20);
    QCOMPARE(m_window->uiTimerStarts, 1);
}

// Needs no variables: the window's own counter shows whether the event reached the value windows.
void tst_VarHandle::showTypeChangeOnlyWhileConnected()
{
    Post(EVENT_SHOWTYPE_CHANGE);
    QCOMPARE(m_window->refreshValueWindows, 0);
    m_window->connected = true;
    Post(EVENT_SHOWTYPE_CHANGE);
    QCOMPARE(m_window->refreshValueWindows, 1);
}

void tst_VarHandle::fieldUpdate_data()
{
    // The index of the edited text in the item's list of texts; index 0 is the name, which finds
    // the record.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field"); // what the record shows afterwards
    // True for the fields that decide which bytes are read: address, size and the pointer chain.
    // Text, type and bit fields are changed with the timers running.
    QTest::addColumn<bool>("restarts");

    QTest::newRow("1 desc") << 1 << QStringLiteral("neu") << QStringLiteral("neu") << false;
    // 0x20000100 is 536870912 + 256 = 536871168, shown in decimal.
    QTest::newRow("2 addr") << 2 << QStringLiteral("0x20000100") << QStringLiteral("536871168") << true;
    // Text that is no number sets the address to 0 rather than keeping the old one, and still
    // counts as a change of place.
    QTest::newRow("2 addr unparsable") << 2 << QStringLiteral("zz") << QStringLiteral("0") << true;
    QTest::newRow("3 size") << 3 << QStringLiteral("8") << QStringLiteral("8") << true;
    QTest::newRow("4 type") << 4 << QStringLiteral("float") << QStringLiteral("float") << false;
    // The switch in the test has no case for column 5, so the shown text stays empty; this row
    // checks only that the timers are left alone.
    QTest::newRow("5 location") << 5 << QStringLiteral("x.c") << QStringLiteral("") << false;
    QTest::newRow("6 isPtr") << 6 << QStringLiteral("TRUE") << QStringLiteral("1") << true;
    // A single offset has to show both as PtrOffset and as the first entry of the chain, hence the
    // two twelves.
    QTest::newRow("7 ptrOffset") << 7 << QStringLiteral("12") << QStringLiteral("12|12") << true;
    // Decimal and hexadecimal may be mixed in one list: 0x10 comes back as 16.
    QTest::newRow("8 ptrOffsets") << 8 << QStringLiteral("4,0x10") << QStringLiteral("4,16") << true;
    QTest::newRow("9 bitSize") << 9 << QStringLiteral("3") << QStringLiteral("3") << false;
    QTest::newRow("10 bitOffset") << 10 << QStringLiteral("5") << QStringLiteral("5") << false;
}

void tst_VarHandle::fieldUpdate()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, field);
    QFETCH(bool, restarts);

    MakeProject();
    m_window->collect = CollectPicks({{QStringLiteral("a"), 10}});
    m_window->connected = true;
    VarHandle *engine = VarHandle::instance();
    engine->ReloadVars();
    // Taken after the reload, which may stop the timer itself, so that only stops caused by the
    // update are counted.
    const int stops = m_window->uiTimerStops;

    auto *update = new VarItemUpdate;
    QStringList texts;
    for (int i = 0; i < VarItemInfo::FIELD_COUNT; ++i)
        texts << QString();
    // Only the name and the edited column carry text; the column number tells the engine which of
    // them to take.
    texts[0] = QStringLiteral("a");
    texts[column] = text;
    update->info = VarItemInfo::FromTexts(texts);
    update->column = column;
    // The event owns the update from here on, so the test must not delete it.
    Post(EVENT_VAR_UPDATE, QCustomEvent::WithOwned(EVENT_VAR_UPDATE, update));

    const VarDef *a = engine->FindVar(QStringLiteral("a"));
    QString shown;
    switch (column) {
    case 1: shown = a->desc; break;
    case 2: shown = QString::number(a->addr); break;
    case 3: shown = QString::number(a->length); break;
    case 4: shown = a->originType; break;
    case 6: shown = QString::number(a->IsPtr()); break;
    case 7: shown = QStringLiteral("%1|%2").arg(a->PtrOffset()).arg(a->PtrOffsets().value(0)); break;
    case 8: {
        QStringList parts;
        for (quint32 o : a->PtrOffsets())
            parts << QString::number(o);
        shown = parts.join(QLatin1Char(','));
        break;
    }
    case 9: shown = QString::number(a->bitSize); break;
    case 10: shown = QString::number(a->bitOffset); break;
    default: break;
    }
    QCOMPARE(shown, field);
    // A change of where the bytes lie is made with the timers stopped.
    QCOMPARE(m_window->uiTimerStops - stops, restarts ? 1 : 0);
    // Restarted or never stopped, the UI timer has to be running once the event has been handled.
    QCOMPARE(m_window->IsUiTimerActive(), true);
}

void tst_VarHandle::fieldUpdateOfUnknownNameChangesNothing()
{
    MakeProject();
    VarHandle *engine = VarHandle::instance();
    engine->ReloadVars();
    // Three updates that must be ignored: column 0 is the name itself, column 2 is valid but comes
    // with an unknown name, and column 11 lies past the last column edited above.
    for (int column : {0, 2, 11}) {
        auto *update = new VarItemUpdate;
        update->info.name = column == 2 ? QStringLiteral("nope") : QStringLiteral("a");
        // Each update carries a new address, so one applied by mistake would show as 0x1234 in the
        // check after the loop.
        update->info.addr = QStringLiteral("0x1234");
        update->column = column;
        Post(EVENT_VAR_UPDATE, QCustomEvent::WithOwned(EVENT_VAR_UPDATE, update));
    }
    QCOMPARE(engine->GetVarAddr(QStringLiteral("a")), kRam + 0x10);
}

// Creates an application object, which posting events to the engine relies on, and then runs the
// private slots in the order they are declared.
QTEST_MAIN(tst_VarHandle)
#include "tst_varhandle.moc"
