// The engine's index of records by name, against QHash on the same names: every name finds the
// record it was placed with, a name placed again finds the first and can be given another, and
// an index cleared and filled again (as at each connect) holds only the new records.
#include "nameindex.h"

#include <QHash>
#include <QTest>

#include <vector>

class tst_NameIndex : public QObject
{
    Q_OBJECT

private slots:
    void findsWhatWasPlaced();
};

namespace {

// Stand-ins for records: only their addresses are used.
VarDef *Record(std::vector<char> &records, int i)
{
    return reinterpret_cast<VarDef *>(records.data() + i);
}

} // namespace

void tst_NameIndex::findsWhatWasPlaced()
{
    constexpr int kNames = 20000;
    std::vector<char> records(2 * kNames + 1);
    // Names as firmwares have them: long shared prefixes, members and elements, case, an
    // empty name and letters beyond ASCII.
    QStringList names{QString(), QStringLiteral("g_motor"), QStringLiteral("G_MOTOR"), QStringLiteral("温度")};
    for (int i = 0; names.size() < kNames; ++i)
        names << QStringLiteral("g_module_%1.cfg[%2]->x").arg(i / 7).arg(i % 7);

    CNameIndex index;
    for (int round = 0; round < 2; ++round) {
        index.clear();
        QVERIFY(index.isEmpty());
        QHash<QString, VarDef *> expected;
        if (round == 1)
            index.reserve(kNames / 2);
        for (int i = 0; i < names.size(); ++i) {
            VarDef *record = Record(records, round * kNames + i);
            QVERIFY(!index.Place(names.at(i), record));
            expected.insert(names.at(i), record);
        }
        QCOMPARE(index.size(), expected.size());
        for (int i = 0; i < names.size(); ++i) {
            const QString &name = names.at(i);
            QCOMPARE(index.value(name), expected.value(name));
            // Placed again: the record held is given, and stays until it is changed there.
            VarDef **held = index.Place(name, Record(records, 2 * kNames));
            QVERIFY(held);
            QCOMPARE(*held, expected.value(name));
            if (i % 2) {
                *held = Record(records, 2 * kNames);
                expected.insert(name, *held);
            }
        }
        QCOMPARE(index.size(), expected.size());
        for (const QString &name : qAsConst(names))
            QCOMPARE(index.value(name), expected.value(name));
        QCOMPARE(index.value(QStringLiteral("g_module_0.cfg[7]->x")), nullptr);
        QCOMPARE(index.value(QStringLiteral("g_Motor")), nullptr);
    }
    index.clear();
    QCOMPARE(index.value(names.at(1)), nullptr);
}

QTEST_APPLESS_MAIN(tst_NameIndex)
#include "tst_nameindex.moc"
