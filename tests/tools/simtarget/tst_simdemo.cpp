// The simulated target's model file describes the variables where the simulated target
// serves them: every variable and member it lists has a record of the same name, address,
// size and bit position in the model file's debug information.
#include "simfirmware.h"
#include "symreader.h"

#include <QTest>

class tst_SimDemo : public QObject
{
    Q_OBJECT

private slots:
    void modelFileMatchesTheServedLayout();
};

void tst_SimDemo::modelFileMatchesTheServedLayout()
{
    SymReader reader;
    VarInfoList records;
    QString error;
    QVERIFY2(reader.DoParse(QStringLiteral(SIMDEMO_ELF), records, nullptr, &error), qPrintable(error));

    QHash<QString, VarInfo> byName;
    for (const VarInfo &info : records)
        byName.insert(info.name, info);

    int checked = 0;
    for (const SimSymbol &symbol : CSimFirmware::Symbols()) {
        // The control blocks are found by the link, not through the model file.
        if (symbol.name.startsWith(QLatin1Char('_')))
            continue;
        QVERIFY2(byName.contains(symbol.name), qPrintable(symbol.name));
        const VarInfo info = byName.value(symbol.name);
        bool ok = false;
        const quint32 addr = info.addr.toUInt(&ok, 16);
        QVERIFY2(ok, qPrintable(info.addr));
        if (symbol.bitSize == 0) {
            QCOMPARE(addr, symbol.addr);
            QCOMPARE(info.size.toInt(), symbol.size);
            QCOMPARE(int(info.bitSize), 0);
        } else {
            // Both describe the field's lowest bit, from different bytes.
            QCOMPARE(quint64(addr) * 8 + info.bitOffset, quint64(symbol.addr) * 8 + symbol.bitOffset);
            QCOMPARE(int(info.bitSize), symbol.bitSize);
        }
        ++checked;
    }
    QVERIFY(checked >= 10);
}

QTEST_GUILESS_MAIN(tst_SimDemo)
#include "tst_simdemo.moc"
