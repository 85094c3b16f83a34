/*
 * Checks the Chunks edit buffer and its UndoStack against a plain byte array that is edited in the
 * same way. An edit, parsed from a short text or drawn at random, is applied to both sides, and
 * EditHarness keeps a copy of the array per undo index, so undo and redo only move the index and
 * the comparison picks the matching copy. The tests for reading, searching, writing out and
 * changing the source call Chunks directly and compare with bytes worked out from that source.
 * Many sizes and positions sit next to multiples of 4096 and 65536, where regions and search
 * blocks meet.
 */
#include "hexedit_testfiles.h"

#include <chunks.h>
#include <undostack.h>

#include <QBuffer>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The shift is done in 64 bits so that multiples such as 5 * kGiB do not overflow an int.
const qlonglong kGiB = Q_INT64_C(1) << 30;

// The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 1, byte 256 is 2
// and byte 4096 is 17. A read that is off by a whole region therefore returns visibly different
// bytes.
QByteArray MakeSource(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251 + 1) & 0xff);
    return data;
}

// The edited data as a plain array, with one changed flag per byte.
struct Model
{
    // Both arrays have the same length at all times; an insert or removal has to change them at
    // the same position.
    QByteArray data;
    QByteArray flags;
};

// One edit, written as in the test tables:
//   I<pos>=<hex byte>  i<pos>=<hex bytes>  o<pos>=<hex byte>  O<pos>,<len>=<hex bytes>  r<pos>,<len>
struct Edit
{
    char kind = 0;
    qlonglong pos = 0;
    qlonglong len = 0;
    QByteArray bytes;
};

// The text must not be empty. "O4094,4=01020304" gives kind O, pos 4094, len 4 and four bytes;
// "r5,1" has no '=' and leaves bytes empty, and a missing length stays 0. Negative numbers pass
// through unchanged, so that refusals can be tested.
Edit ParseEdit(const QString &text)
{
    Edit edit;
    edit.kind = text.at(0).toLatin1();
    const QString rest = text.mid(1);
    const QStringList sides = rest.split(QLatin1Char('='));
    const QStringList numbers = sides.at(0).split(QLatin1Char(','));
    edit.pos = numbers.at(0).toLongLong();
    if (numbers.size() > 1)
        edit.len = numbers.at(1).toLongLong();
    if (sides.size() > 1)
        edit.bytes = QByteArray::fromHex(sides.at(1).toLatin1());
    return edit;
}

// A position equal to the size is valid and appends; one step further is refused. The inserted
// bytes count as changed.
void ModelInsert(Model &model, qlonglong pos, const QByteArray &bytes)
{
    if (pos < 0 || pos > model.data.size())
        return;
    model.data.insert(int(pos), bytes);
    model.flags.insert(int(pos), QByteArray(bytes.size(), char(1)));
}

// Unlike an insert, a removal at the size is refused. The length is clamped to what is left:
// r9998,5 on 10000 bytes removes 2. A length of 0 or less removes nothing.
void ModelRemove(Model &model, qlonglong pos, qlonglong len)
{
    if (pos < 0 || pos >= model.data.size())
        return;
    len = qMin<qlonglong>(len, model.data.size() - pos);
    if (len <= 0)
        return;
    model.data.remove(int(pos), int(len));
    model.flags.remove(int(pos), int(len));
}

void ModelApply(Model &model, const Edit &edit)
{
    switch (edit.kind) {
    case 'I':
    case 'i':
        ModelInsert(model, edit.pos, edit.bytes);
        break;
    case 'o':
        if (edit.pos >= 0 && edit.pos < model.data.size()) {
            model.data[int(edit.pos)] = edit.bytes.at(0);
            model.flags[int(edit.pos)] = 1;
        }
        break;
    case 'O':
        // The position is tested before the removal because ModelInsert alone would accept the
        // size as a position and append. After the removal the position may equal the new size,
        // which is fine: O9999,4 on 10000 bytes removes one byte, appends four and leaves 10003.
        if (edit.pos >= 0 && edit.pos < model.data.size()) {
            ModelRemove(model, edit.pos, edit.len);
            ModelInsert(model, edit.pos, edit.bytes);
        }
        break;
    case 'r':
        ModelRemove(model, edit.pos, edit.len);
        break;
    }
}

void StackApply(UndoStack &stack, const Edit &edit)
{
    switch (edit.kind) {
    case 'I':
        stack.insertByte(edit.pos, edit.bytes.at(0));
        break;
    case 'i':
        stack.insertBytes(edit.pos, edit.bytes);
        break;
    case 'o':
        stack.overwriteByte(edit.pos, edit.bytes.at(0));
        break;
    case 'O':
        stack.overwriteBytes(edit.pos, edit.len, edit.bytes);
        break;
    case 'r':
        stack.removeBytes(edit.pos, edit.len);
        break;
    }
}

// Whole reads and partial reads that start and end at many places, so that reads which
// begin inside, between and behind edited regions are all compared.
bool MatchesModel(Chunks &chunks, const Model &model, QString *why)
{
    QByteArray flags;
    const QByteArray data = chunks.readRange(0, -1, &flags);
    if (chunks.size() != model.data.size() || data != model.data || flags != model.flags) {
        *why = QStringLiteral("whole read: size %1, expected %2").arg(chunks.size()).arg(model.data.size());
        return false;
    }
    // About every 1237th byte, fewer on megabytes of data.
    const int step = qMax(1237, model.data.size() / 256);
    // On 10000 bytes the reads start at 0, 1237 and so on up to 9896, and overlap because each
    // asks for 2900 bytes. On 2 MiB the step grows to 8192, which leaves gaps that only the whole
    // read covers. Near the end both sides are cut short alike.
    for (int pos = 0; pos < model.data.size(); pos += step) {
        const QByteArray part = chunks.readRange(pos, 2900, &flags);
        if (part != model.data.mid(pos, 2900) || flags != model.flags.mid(pos, 2900)) {
            *why = QStringLiteral("read from %1").arg(pos);
            return false;
        }
    }
    // Empty data has no last byte, and its position would be -1.
    if (!model.data.isEmpty()) {
        const qlonglong last = model.data.size() - 1;
        if (chunks.byteAt(last) != model.data.at(int(last)) || chunks.isChanged(last) != (model.flags.at(int(last)) != 0)) {
            *why = QStringLiteral("last byte");
            return false;
        }
    }
    return true;
}

// A buffer over an in-memory source.
struct SourceBuffer
{
    explicit SourceBuffer(const QByteArray &source)
    {
        // QBuffer ignores setData() while it is open, so the bytes go in before the device is
        // handed over.
        device.setData(source);
        opened = chunks.setDevice(device);
    }
    // Declared before the chunks that read from it, so it is destroyed after them.
    QBuffer device;
    Chunks chunks;
    // Holds the result of setDevice(), since a constructor cannot fail a test; the test functions
    // verify it themselves.
    bool opened = false;
};

// Runs edits against the buffer and the model; remembers the model for every undo index,
// so that undo and redo can be checked against what the data was.
class EditHarness
{
public:
    explicit EditHarness(const QByteArray &source)
        : m_buffer(source)
        , m_stack(&m_buffer.chunks)
    {
        m_states[0] = Model{source, QByteArray(source.size(), char(0))};
    }

    // The new model starts from the copy at the current index, not from the newest one. After
    // undoing from index 3 to 1, an accepted edit gives index 2 and count 2: the copy for 3 is
    // dropped and the one for 2 is replaced.
    void apply(const Edit &edit)
    {
        Model model = m_states.value(m_stack.index());
        ModelApply(model, edit);
        StackApply(m_stack, edit);
        // A push drops the redo history; a refused edit keeps it.
        // The key is copied out first: remove() must not read it from the node it frees.
        while (m_stack.count() == m_stack.index() && m_states.lastKey() > m_stack.index()) {
            const int last = m_states.lastKey();
            m_states.remove(last);
        }
        // A refused edit leaves both the index and the model as they were, so this stores the same
        // state again. A merged edit also keeps the index but replaces the copy, so that the next
        // undo is expected to go back past the whole merged step.
        m_states[m_stack.index()] = model;
    }

    bool check(QString *why) { return MatchesModel(m_buffer.chunks, m_states.value(m_stack.index()), why); }

    Chunks &chunks() { return m_buffer.chunks; }
    UndoStack &stack() { return m_stack; }

private:
    SourceBuffer m_buffer;
    // Takes a pointer to the chunks inside m_buffer, so it has to be declared after it.
    UndoStack m_stack;
    // The key is the undo index; key 0 is the untouched source with all flags clear.
    QMap<int, Model> m_states;
};

// A macro and not a function, because QFAIL returns from the function it stands in and must end
// the test itself. The step text is only built when a comparison fails.
#define CHECK_HARNESS(harness, step)                                                      \
    do {                                                                                  \
        QString why;                                                                      \
        if (!(harness).check(&why))                                                       \
            QFAIL(qPrintable(QStringLiteral("%1: %2").arg(step, why)));                   \
    } while (false)

// A source that promises more bytes than it delivers.
class ShortBuffer : public QBuffer
{
public:
    // 5000 real bytes are announced as 17288, while reading still stops after 5000.
    qint64 size() const override { return QBuffer::size() + 3 * 4096; }
};
} // namespace

// Each test builds its own buffer, so none depends on what another one left behind.
class TestHexEditBuffer : public QObject
{
    Q_OBJECT

private slots:
    void editSequences_data();
    void editSequences();
    void randomSequences_data();
    void randomSequences();
    void macroTexts_data();
    void macroTexts();

    void blockEditsAcrossRegions();
    void readAroundEdits();
    void search_data();
    void search();

    void writeTo();
    void writeRefusals();
    void newDevice();
    void unreadableDevice();
    void shortSource();
    void sparseFileBeyond4GiB();
};

// The steps column is the number of commands left on the stack after all edits of the row; refused
// edits add none and merged ones share one.
void TestHexEditBuffer::editSequences_data()
{
    QTest::addColumn<int>("sourceSize");
    QTest::addColumn<QString>("edits");
    QTest::addColumn<int>("steps");

    QTest::newRow("overwrite near the end") << 10000 << "o9000=aa" << 1;
    QTest::newRow("insert at a region start") << 10000 << "I4096=bb" << 1;
    QTest::newRow("insert at the very end") << 10000 << "I10000=cc" << 1;
    QTest::newRow("overwrite or remove at the end refused") << 10000 << "o10000=11 r10000,1 I10001=22" << 0;
    // O-1,1 is refused as a whole; nothing is inserted at the start instead.
    QTest::newRow("negative positions refused") << 100 << "o-1=11 r-1,2 I-1=33 O-1,1=44 i-5=01" << 0;
    QTest::newRow("overwrites at 5, 6, 5 are three steps") << 100 << "o5=11 o6=22 o5=33" << 3;
    // The single undo has to bring back the source byte, not the 11 written in between.
    QTest::newRow("two overwrites at one place merge") << 100 << "o5=11 o5=22" << 1;
    // Undoing this one step takes the byte out again; it does not return to 00 or 41.
    QTest::newRow("insert merges with its overwrite") << 100 << "I5=00 o5=41 o5=4f" << 1;
    QTest::newRow("removal does not merge") << 100 << "r5,1 o5=41" << 2;
    QTest::newRow("removal of three is one step") << 100 << "r10,3" << 1;
    QTest::newRow("removal past the end clamps") << 10000 << "r9998,5" << 1;
    QTest::newRow("overwrite of bytes past the end clamps") << 10000 << "O9999,4=01020304" << 1;
    QTest::newRow("overwrite of 2 with 3 bytes grows") << 100 << "O10,2=aabbcc" << 1;
    QTest::newRow("empty lengths push nothing") << 100 << "r10,0 r10,-3 i10= O10,0=" << 0;
    // The two edits before the first insert find no byte to act on. At the end the data is 33 44
    // 22, so position 4 lies one behind the append position 3 and is refused. That leaves four
    // steps.
    QTest::newRow("empty data") << 0 << "o0=11 r0,1 I0=11 r0,1 I0=22 i0=3344 i4=55" << 4;
    // The size goes from 10000 to 9800 and 5600, then to 5601 with the insert, so the overwrite at
    // 5000 still hits a byte.
    QTest::newRow("whole region removed") << 10000 << "r4000,200 r4096,4200 I4096=77 o0=01 o5000=02" << 5;
    QTest::newRow("everything removed, then insert") << 5000 << "r0,5000 I0=aa i1=bbcc" << 3;
    QTest::newRow("overwrite across a region boundary") << 10000 << "O4094,4=01020304" << 1;
    // One insert and two removed bytes leave 19999, so the last edit is an append.
    QTest::newRow("many regions") << 20000 << "I12288=01 r8191,2 o4095=ff o16384=ee i19999=abcd" << 5;
    // The appends lead to 8195 bytes, of which the removal at 8190 can take only 5.
    QTest::newRow("source a multiple of 4096, append") << 8192 << "I8192=01 i8193=0203 r8190,10" << 3;
}

void TestHexEditBuffer::editSequences()
{
    QFETCH(int, sourceSize);
    QFETCH(QString, edits);
    QFETCH(int, steps);

    EditHarness harness(MakeSource(sourceSize));
    const QStringList list = edits.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &text : list) {
        harness.apply(ParseEdit(text));
        // Compared after each edit, since a later removal could hide a wrong byte.
        CHECK_HARNESS(harness, text);
    }
    // Has to hold before the loops below, which use steps as the index to start from and to return
    // to.
    QCOMPARE(harness.stack().count(), steps);

    for (int idx = steps; idx > 0; --idx) {
        harness.stack().undo();
        CHECK_HARNESS(harness, QStringLiteral("undo to %1").arg(idx - 1));
    }
    for (int idx = 0; idx < steps; ++idx) {
        harness.stack().redo();
        CHECK_HARNESS(harness, QStringLiteral("redo to %1").arg(idx + 1));
    }
}

// The seeds are fixed, so a failing row repeats the same edits and the step number in its message
// can be reached again.
void TestHexEditBuffer::randomSequences_data()
{
    QTest::addColumn<int>("sourceSize");
    QTest::addColumn<quint32>("seed");

    QTest::newRow("empty") << 0 << 11u;
    QTest::newRow("one byte") << 1 << 12u;
    QTest::newRow("one region less one") << 4095 << 13u;
    QTest::newRow("one region plus one") << 4097 << 14u;
    QTest::newRow("three regions and a bit") << 3 * 4096 + 5 << 15u;
    QTest::newRow("beyond one search block") << 70000 << 16u;
}

void TestHexEditBuffer::randomSequences()
{
    QFETCH(int, sourceSize);
    QFETCH(quint32, seed);

    QRandomGenerator random(seed);
    EditHarness harness(MakeSource(sourceSize));
    for (int step = 0; step < 400; ++step) {
        const qlonglong size = harness.chunks().size();
        // Positions slightly outside the data too, so refusals are exercised.
        const qlonglong pos = qlonglong(random.bounded(int(size) + 3)) - 1;
        // Of 100 values, 15 undo, 10 redo and 75 edit. Edits that follow an undo exercise dropping
        // the redo history.
        const int choice = random.bounded(100);
        QString label;
        if (choice < 15) {
            harness.stack().undo();
            label = QStringLiteral("undo");
        } else if (choice < 25) {
            harness.stack().redo();
            label = QStringLiteral("redo");
        } else {
            Edit edit;
            // The overwrite is listed twice and so comes up in two of six draws. The array has no
            // closing zero, so sizeof is exactly the number of kinds.
            const char kinds[] = {'I', 'i', 'o', 'o', 'O', 'r'};
            edit.kind = kinds[random.bounded(int(sizeof(kinds)))];
            edit.pos = pos;
            // Values 25 to 29 draw a length from -1 to 5998, enough to reach over a whole
            // 4096-byte region; the others stay between -1 and 10. Only O and r use it.
            edit.len = random.bounded(choice < 30 ? 6000 : 12) - 1;
            edit.bytes = QByteArray(edit.kind == 'i' || edit.kind == 'O' ? random.bounded(1, 9) : 1, Qt::Uninitialized);
            for (char &byte : edit.bytes)
                byte = char(random.bounded(256));
            harness.apply(edit);
            label = QStringLiteral("%1 at %2 len %3").arg(QLatin1Char(edit.kind)).arg(edit.pos).arg(edit.len);
        }
        CHECK_HARNESS(harness, QStringLiteral("step %1 (%2)").arg(step).arg(label));
    }
    // Ends at index 0, where the data must equal the source again with no byte flagged.
    while (harness.stack().canUndo()) {
        harness.stack().undo();
        CHECK_HARNESS(harness, QStringLiteral("final undo %1").arg(harness.stack().index()));
    }
}

// The rows run on 10 bytes. The texts count bytes really affected, and children is 0 throughout
// because a block edit must not be made of one child command per byte.
void TestHexEditBuffer::macroTexts_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("children");

    // One command per edit, however many bytes it covers.
    QTest::newRow("insert bytes") << "i3=aabb" << "Inserting 2 bytes" << 0;
    QTest::newRow("remove three") << "r3,3" << "Delete 3 chars" << 0;
    QTest::newRow("remove one, a byte command") << "r3,1" << "" << 0;
    // Only positions 8 and 9 exist, so the text says 2 and not the 5 asked for.
    QTest::newRow("remove clamped") << "r8,5" << "Delete 2 chars" << 0;
    // The number is that of the bytes replaced, not of the three put in their place.
    QTest::newRow("overwrite bytes") << "O3,2=aabbcc" << "Overwrite 2 chars" << 0;
}

void TestHexEditBuffer::macroTexts()
{
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(int, children);

    EditHarness harness(MakeSource(10));
    harness.apply(ParseEdit(edit));
    QCOMPARE(harness.stack().count(), 1);
    QCOMPARE(harness.stack().text(0), text);
    QCOMPARE(harness.stack().command(0)->childCount(), children);
}

// Block edits over megabytes that cross edited regions, untouched source between them and
// earlier block edits: data and flags follow the model through every undo and redo.
void TestHexEditBuffer::blockEditsAcrossRegions()
{
    const int mib = 1 << 20;
    EditHarness harness(MakeSource(2 * mib));
    QStringList edits;
    // Seven overwrites, from 1000 to 1801006. The stride is no multiple of 4096, so each one falls
    // at a different offset within its region.
    for (int pos = 1000; pos < 2 * mib; pos += 300001)
        edits << QStringLiteral("o%1=5a").arg(pos);
    // The size runs from 2097153 after the insert to 1048568, 2097161, 1572868 and finally
    // 1572768. The block overwrite starts in front of the block inserted at 250000 and ends inside
    // it, and the last overwrite still lies within the data.
    edits << QStringLiteral("I%1=77").arg(mib + 3)
          << QStringLiteral("r%1,%2").arg(300000).arg(mib + 9)
          << QStringLiteral("i%1=%2").arg(250000).arg(QString(QByteArray(mib + 17, '\x3c').toHex()))
          << QStringLiteral("O%1,%2=%3").arg(200000).arg(mib + 5).arg(QString(QByteArray(mib / 2, '\x11').toHex()))
          << QStringLiteral("r%1,%2").arg(0).arg(100)
          << QStringLiteral("o%1=01").arg(1200000);
    for (const QString &text : qAsConst(edits)) {
        harness.apply(ParseEdit(text));
        // The label is cut because the block edits carry up to two million hex digits.
        CHECK_HARNESS(harness, text.left(40));
    }
    const int steps = harness.stack().count();
    // Shows that none of the edits was refused or merged.
    QCOMPARE(steps, edits.size());
    // The second round runs commands that have already been undone and redone once, so it catches
    // state lost in the first pass.
    for (int round = 0; round < 2; ++round) {
        for (int idx = steps; idx > 0; --idx) {
            harness.stack().undo();
            CHECK_HARNESS(harness, QStringLiteral("undo to %1").arg(idx - 1));
        }
        for (int idx = 0; idx < steps; ++idx) {
            harness.stack().redo();
            CHECK_HARNESS(harness, QStringLiteral("redo to %1").arg(idx + 1));
        }
    }
}

void TestHexEditBuffer::readAroundEdits()
{
    const QByteArray source = MakeSource(10000);
    SourceBuffer buffer(source);
    Chunks &chunks = buffer.chunks;
    QVERIFY(buffer.opened);

    QVERIFY(chunks.overwriteByte(9000, 'x'));
    QByteArray flags;
    QByteArray expected = source;
    expected[9000] = 'x';
    QCOMPARE(chunks.readRange(0, -1, &flags), expected);
    QCOMPARE(flags.count(char(1)), 1);
    QCOMPARE(flags.indexOf(char(1)), 9000);
    QCOMPARE(chunks.lastPos(), qlonglong(9000));

    QVERIFY(chunks.insertByte(4096, 'y'));
    QCOMPARE(chunks.size(), qlonglong(10001));
    // The insert at 4096 moves everything behind it up by one: position 9000 now holds what was at
    // 8999, and the x sits at 9001.
    QCOMPARE(chunks.readRange(9000, 500), expected.mid(8999, 500));
    QCOMPARE(chunks.readRange(9001), expected.mid(9000));
    QCOMPARE(chunks.readRange(4095, 3), source.mid(4095, 1) + 'y' + source.mid(4096, 1));

    QVERIFY(chunks.removeByte(0));
    QCOMPARE(chunks.readRange(0, 4), source.mid(1, 4));
    // One insert and one removal give 10000 bytes again, so this position is just behind the last
    // byte. It yields nothing, as does a negative one.
    QCOMPARE(chunks.readRange(10000, 5), QByteArray());
    QCOMPARE(chunks.readRange(-1, 5), QByteArray());

    chunks.setChanged(5, true);
    QVERIFY(chunks.isChanged(5));
    // The flag is set without touching the byte. With byte 0 gone, position 5 holds source byte 6.
    QCOMPARE(chunks.byteAt(5), source.at(6));
    chunks.setChanged(5, false);
    QVERIFY(!chunks.isChanged(5));
    // Still the place of removeByte(0); setChanged() at 5 has not moved it.
    QCOMPARE(chunks.lastPos(), qlonglong(0));
}

// In a backward search, from is the end that a match may not pass: a match at 150000 covers four
// bytes and is found from 150004 but not from 150003.
void TestHexEditBuffer::search_data()
{
    QTest::addColumn<QList<int>>("places");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<qlonglong>("from");
    QTest::addColumn<qlonglong>("found");

    const QList<int> boundary = {65534, 150000};
    QTest::newRow("forward across a block boundary") << boundary << true << qlonglong(0) << qlonglong(65534);
    QTest::newRow("forward from behind the first") << boundary << true << qlonglong(65535) << qlonglong(150000);
    QTest::newRow("forward behind the last") << boundary << true << qlonglong(150001) << qlonglong(-1);
    QTest::newRow("forward from a negative place") << boundary << true << qlonglong(-10) << qlonglong(65534);
    QTest::newRow("backward from the end") << boundary << false << qlonglong(200000) << qlonglong(150000);
    QTest::newRow("backward from 0") << boundary << false << qlonglong(0) << qlonglong(-1);
    QTest::newRow("backward, match ends at from") << boundary << false << qlonglong(150004) << qlonglong(150000);
    QTest::newRow("backward, match ends behind from") << boundary << false << qlonglong(150003) << qlonglong(65534);
    // This is 134462. The last 65536 bytes start at 134464, so the match has two bytes on either
    // side of that edge.
    const QList<int> windowEdge = {200000 - 65536 - 2};
    QTest::newRow("backward across a window edge") << windowEdge << false << qlonglong(200000) << qlonglong(200000 - 65536 - 2);
    QTest::newRow("backward far behind") << QList<int>{3} << false << qlonglong(200000) << qlonglong(3);
}

void TestHexEditBuffer::search()
{
    QFETCH(QList<int>, places);
    QFETCH(bool, forward);
    QFETCH(qlonglong, from);
    QFETCH(qlonglong, found);

    const QByteArray pattern("\x01\x02\x03\x04", 4);
    QByteArray source(200000, char(0));
    // Four bytes replace four, so the size stays 200000 and the places stay where the table says.
    for (int place : places)
        source.replace(place, pattern.size(), pattern);
    SourceBuffer buffer(source);
    Chunks &chunks = buffer.chunks;
    QVERIFY(buffer.opened);
    // An edit in front of the data shifts nothing visible but makes the search cross it.
    QVERIFY(chunks.overwriteByte(1, char(0)));

    QCOMPARE(forward ? chunks.findForward(pattern, from) : chunks.findBackward(pattern, from), found);
    QCOMPARE(chunks.findForward(QByteArray(), 0), qlonglong(-1));

    // A pattern that only exists in edited bytes, spanning an edit boundary.
    QVERIFY(chunks.insertByte(100001, '\x09'));
    QVERIFY(chunks.overwriteByte(100000, '\x08'));
    // The length is given because the pattern ends in a zero byte, which would otherwise end the
    // string early. That zero comes from the source, pushed from 100001 to 100002 by the insert.
    const QByteArray edited("\x08\x09\x00", 3);
    QCOMPARE(chunks.findForward(edited, 0), qlonglong(100000));
    QCOMPARE(chunks.findBackward(edited, chunks.size()), qlonglong(100000));
}

void TestHexEditBuffer::writeTo()
{
    EditHarness harness(MakeSource(150000));
    for (const QString &text : {QStringLiteral("I5=01"), QStringLiteral("r70000,100"), QStringLiteral("o149000=ff")})
        harness.apply(ParseEdit(text));
    const QByteArray all = harness.chunks().readRange(0, -1);
    // One byte more from the insert and 100 fewer from the removal.
    QCOMPARE(all.size(), 150000 - 99);

    struct Case
    {
        qlonglong pos;
        qlonglong count;
        QByteArray expected;
    };
    // A count of -1 means up to the end, and 100000 from 140000 is cut to the 9901 bytes left.
    // Starting at the very end writes nothing but still succeeds.
    const Case cases[] = {
        {0, -1, all},
        {5000, 70000, all.mid(5000, 70000)},
        {140000, 100000, all.mid(140000)},
        {all.size(), 10, QByteArray()},
    };
    for (const Case &c : cases) {
        QBuffer target;
        QVERIFY(harness.chunks().writeTo(target, c.pos, c.count));
        QCOMPARE(target.data(), c.expected);
    }
}

void TestHexEditBuffer::writeRefusals()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray source = MakeSource(20000);
    const QString path = dir.filePath(QStringLiteral("source.bin"));
    {
        // The block closes the file, so that all bytes are on disk before it is read as a source.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(source);
    }
    QFile sourceFile(path);
    Chunks chunks;
    QVERIFY(chunks.setDevice(sourceFile));
    QVERIFY(chunks.overwriteByte(10, 'z'));

    // Writing onto the file being read would truncate it before it is read.
    QVERIFY(!chunks.writeTo(sourceFile));
    // The same file under another spelling, so comparing the two paths as text would not be
    // enough.
    QFile samePath(dir.path() + QStringLiteral("/./source.bin"));
    QVERIFY(!chunks.writeTo(samePath));
    QFile check(path);
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), source);

    QFile nowhere(dir.filePath(QStringLiteral("missing/out.bin")));
    QVERIFY(!chunks.writeTo(nowhere));

    // This Linux device can be opened but fails writes for lack of space, so the error appears
    // only once data is written. Other systems may not have it.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        QFile full(QStringLiteral("/dev/full"));
        QVERIFY(!chunks.writeTo(full));
    }

    QFile other(dir.filePath(QStringLiteral("copy.bin")));
    QVERIFY(chunks.writeTo(other));
    // QFile refuses to open twice, so this also shows that writeTo() has closed its target.
    QVERIFY(other.open(QIODevice::ReadOnly));
    QByteArray expected = source;
    expected[10] = 'z';
    QCOMPARE(other.readAll(), expected);
}

void TestHexEditBuffer::newDevice()
{
    const QByteArray first = MakeSource(9000);
    SourceBuffer buffer(first);
    Chunks &chunks = buffer.chunks;
    QVERIFY(buffer.opened);
    QVERIFY(chunks.overwriteByte(100, 'a'));
    QVERIFY(chunks.insertByte(5000, 'b'));
    QVERIFY(chunks.removeByte(8000));

    // Setting the same device again drops all edits, along with their flags and the last position.
    // The old source comes back because edits are never written into the device.
    QVERIFY(chunks.setDevice(buffer.device));
    QByteArray flags;
    QCOMPARE(chunks.readRange(0, -1, &flags), first);
    QCOMPARE(flags, QByteArray(first.size(), char(0)));
    QCOMPARE(chunks.lastPos(), qlonglong(0));
}

void TestHexEditBuffer::unreadableDevice()
{
    QTemporaryDir dir;
    QFile missing(dir.filePath(QStringLiteral("missing.bin")));
    Chunks chunks;
    QVERIFY(!chunks.setDevice(missing));
    QCOMPARE(chunks.size(), qlonglong(0));
    QCOMPARE(chunks.readRange(0, -1), QByteArray());
    // A failed setDevice() leaves an empty buffer that can still be edited.
    QVERIFY(chunks.insertByte(0, 'q'));
    QCOMPARE(chunks.readRange(0, -1), QByteArray("q"));
    // Trying to open the source must not create it.
    QVERIFY(!QFile::exists(missing.fileName()));
}

void TestHexEditBuffer::shortSource()
{
    const QByteArray source = MakeSource(5000);
    ShortBuffer device;
    device.setData(source);
    Chunks chunks;
    QVERIFY(chunks.setDevice(device));
    QCOMPARE(chunks.size(), qlonglong(5000 + 3 * 4096));

    // Reading ends with what the source has.
    QCOMPARE(chunks.readRange(0, -1), source);
    // Nothing to edit where the source delivers nothing; the delivered bytes stay intact.
    QVERIFY(!chunks.overwriteByte(12000, 'x'));
    QVERIFY(!chunks.removeByte(12000));
    // The last byte the source delivers, in a region that is only partly filled.
    QVERIFY(chunks.overwriteByte(4999, 'y'));
    QCOMPARE(chunks.readRange(4990, 100), source.mid(4990, 9) + 'y');
}

void TestHexEditBuffer::sparseFileBeyond4GiB()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const qlonglong size = 5 * kGiB;
    const qlonglong nearEnd = size - 5000;
    // 5368704120 becomes 1073736824, which is 5000 below 1 GiB. The second mark there shows a
    // position that lost its upper bits, both when reading and when editing.
    const qlonglong wrapped = nearEnd & 0xffffffff; // where a 32-bit position would land
    const QString path = MakeSparseFile(dir, size, {{nearEnd, QByteArray("ENDMARK")}, {wrapped, QByteArray("LOWMARK")}});
    if (path.isEmpty())
        QSKIP("no sparse file here");

    QFile file(path);
    Chunks chunks;
    UndoStack stack(&chunks);
    QVERIFY(chunks.setDevice(file));
    QCOMPARE(chunks.size(), size);
    QCOMPARE(chunks.readRange(nearEnd, 7), QByteArray("ENDMARK"));

    stack.overwriteBytes(nearEnd, 3, QByteArray("end"));
    stack.removeBytes(nearEnd + 3, 2);
    // The removal has left size - 2 bytes, so this goes in front of the last byte and gives size +
    // 2.
    stack.insertBytes(size - 3, QByteArray("tail"));
    stack.removeBytes(size - 10, 100); // reaches past the end
    QCOMPARE(chunks.readRange(nearEnd, 5), QByteArray("endRK"));
    // The last removal clamps to the 12 bytes left behind its position.
    QCOMPARE(chunks.size(), size - 10);
    QCOMPARE(chunks.readRange(wrapped, 7), QByteArray("LOWMARK"));
    QCOMPARE(chunks.findBackward(QByteArray("endRK"), chunks.size()), nearEnd);

    while (stack.canUndo())
        stack.undo();
    QCOMPARE(chunks.size(), size);
    QByteArray flags;
    QCOMPARE(chunks.readRange(nearEnd, 7, &flags), QByteArray("ENDMARK"));
    QCOMPARE(flags, QByteArray(7, char(0)));
    // The end of the file is zeros again, with nothing left of the inserted tail.
    QCOMPARE(chunks.readRange(size - 4, -1), QByteArray(4, char(0)));
}

QTEST_MAIN(TestHexEditBuffer)
#include "tst_hexeditbuffer.moc"
