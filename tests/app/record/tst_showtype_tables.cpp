// Display types, the C type classification and the small shared tables.
#include "apppaths.h"
#include "crossingtype.h"
#include "ctypeclass.h"
#include "enumtable.h"
#include "formtype.h"
#include "linktype.h"
#include "showtype.h"
#include "vartexts.h"

#include "functool.h"

#include <QTest>

// Checks lookups between names, indexes and C type spellings, plus small text formatters and the
// paths for settings and data. Most tests feed one input to a free function and compare the
// answer, including inputs just outside the valid range. Three tests touch process-wide state,
// namely the enumeration table, the settings path and the folder override, and each puts it back
// at its end so later tests start from the defaults.
class tst_ShowTypeTables : public QObject
{
    Q_OBJECT

private slots:
    void showTypeNames();
    void classifyCType_data();
    void classifyCType();
    void cTypeShowType_data();
    void cTypeShowType();
    void pointerTargetSize_data();
    void pointerTargetSize();
    void formTypes_data();
    void formTypes();
    void namesAndTexts();
    void iniFile_data();
    void iniFile();
    void dataDir();
};

void tst_ShowTypeTables::showTypeNames()
{
    const QStringList names = ShowTypeNames();
    QCOMPARE(names.size(), int(SHOW_TYPE_COUNT));
    for (int i = 0; i < names.size(); ++i) {
        // Name and index must map back to each other for every entry, which also rules out
        // duplicate names.
        QCOMPARE(ShowTypeIndex(names.at(i)), i);
        QCOMPARE(ShowTypeName(i), names.at(i));
        QVERIFY(!ShowTypeCnName(i).isEmpty());
    }
    QCOMPARE(ShowTypeIndex(QStringLiteral("Array-Real")), 19);
    QCOMPARE(ShowTypeIndex(QStringLiteral("signed")), int(SHOW_SIGNED));
    // Lookup is case-sensitive and falls back to Signed, so lower-case "unsigned" gives Signed and
    // not the unsigned type.
    QCOMPARE(ShowTypeIndex(QStringLiteral("unsigned")), int(SHOW_SIGNED));
    QCOMPARE(ShowTypeIndex(QString()), int(SHOW_SIGNED));
    // The last index is 19, so 20 and -1 are the nearest misses on either side; both give an empty
    // name.
    QCOMPARE(ShowTypeName(20), QString());
    QCOMPARE(ShowTypeName(-1), QString());
    QCOMPARE(ShowTypeCnName(0), QStringLiteral("无符号数"));
    QCOMPARE(ShowTypeCnName(19), QStringLiteral("Float数组"));
    QVERIFY(IsStringShowType(SHOW_ASCII));
    // The text type is not a number, and an index outside the table is not one either, while an
    // array of reals is.
    QVERIFY(!IsNumberShowType(SHOW_ASCII));
    QVERIFY(IsNumberShowType(SHOW_ARRAY_REAL));
    QVERIFY(!IsNumberShowType(20));
}

void tst_ShowTypeTables::classifyCType_data()
{
    QTest::addColumn<QString>("cType");
    QTest::addColumn<QString>("expected");

    // Keil's spellings and the keyword lists.
    QTest::newRow("const volatile uint16_t") << "const volatile uint16_t" << "Unsigned";
    QTest::newRow("UINT8 ignores case") << "UINT8" << "Unsigned";
    QTest::newRow("w_int first letter") << "w_int" << "Unsigned";
    QTest::newRow("float32_t first letter") << "float32_t" << "Real";
    QTest::newRow("short") << "short" << "Signed";
    QTest::newRow("char") << "char" << "Signed";
    QTest::newRow("bool") << "bool" << "Unsigned";
    QTest::newRow("unsigned long") << "unsigned long" << "Unsigned";
    QTest::newRow("double") << "double" << "Real";
    // An unrecognised name gives an empty class instead of a default, so a structure can be told
    // apart from a number.
    QTest::newRow("struct name") << "MotorCtrl" << "";
    QTest::newRow("empty") << "" << "";
    // GCC's spellings.
    QTest::newRow("short unsigned int") << "short unsigned int" << "Unsigned";
    // The word "unsigned" decides even in the middle of the spelling, and "int" at the end must
    // not make it Signed.
    QTest::newRow("long long unsigned int") << "long long unsigned int" << "Unsigned";
    QTest::newRow("long unsigned int") << "long unsigned int" << "Unsigned";
    QTest::newRow("unsigned char") << "unsigned char" << "Unsigned";
    QTest::newRow("short int") << "short int" << "Signed";
    QTest::newRow("long int") << "long int" << "Signed";
    QTest::newRow("long long int") << "long long int" << "Signed";
    QTest::newRow("signed char") << "signed char" << "Signed";
    QTest::newRow("long") << "long" << "Signed";
    QTest::newRow("_Bool") << "_Bool" << "Unsigned";
    QTest::newRow("long double") << "long double" << "Real";
    // Qualifiers in front do not affect the class.
    QTest::newRow("volatile short unsigned int") << "volatile short unsigned int" << "Unsigned";
    QTest::newRow("const char") << "const char" << "Signed";
}

void tst_ShowTypeTables::classifyCType()
{
    QFETCH(QString, cType);
    QFETCH(QString, expected);
    QCOMPARE(ClassifyCType(cType), expected);
}

void tst_ShowTypeTables::cTypeShowType_data()
{
    QTest::addColumn<QString>("cType");
    QTest::addColumn<QString>("expected");

    // Every leading "pointer to" is skipped, so the class is that of int32_t at the end of the
    // chain.
    QTest::newRow("pointer chain") << "pointer to pointer to int32_t" << "Signed";
    // An array gives no display type, although its element type alone would be Unsigned.
    QTest::newRow("array") << "array[4] of uint8_t" << "";
    QTest::newRow("enumeration") << "MotorState" << "Enum";
    QTest::newRow("pointer to enumeration") << "pointer to MotorState" << "Enum";
    QTest::newRow("gcc pointer") << "pointer to short unsigned int" << "Unsigned";
    QTest::newRow("plain") << "float" << "Real";
}

void tst_ShowTypeTables::cTypeShowType()
{
    QFETCH(QString, cType);
    QFETCH(QString, expected);
    // The enumeration rows depend on this global entry: without it MotorState would be an unknown
    // name like any structure.
    g_enumHandle.insert(QStringLiteral("MotorState"), {{0, QStringLiteral("IDLE")}});
    QCOMPARE(CTypeShowType(cType), expected);
    // Passing a size of 4 as well must not change the answer for these types.
    QCOMPARE(CTypeShowType(cType, 4), expected);
    g_enumHandle.clear();
}

void tst_ShowTypeTables::pointerTargetSize_data()
{
    QTest::addColumn<QString>("cType");
    QTest::addColumn<int>("size");

    QTest::newRow("const uint16_t") << "pointer to const uint16_t" << 2;
    QTest::newRow("uint8_t") << "pointer to uint8_t" << 1;
    // Without a pointer prefix there is no target, so the size is 0, the same answer as for a
    // target of unknown size.
    QTest::newRow("not a pointer") << "int" << 0;
    QTest::newRow("structure") << "pointer to MotorCtrl" << 0;
    QTest::newRow("float") << "pointer to volatile float" << 4;
    QTest::newRow("double") << "pointer to double" << 8;
    QTest::newRow("u64") << "pointer to u64" << 8;
    QTest::newRow("keil long long") << "pointer to unsigned long long" << 8;
    // GCC's spellings; long is 4 bytes on the target.
    QTest::newRow("short unsigned int") << "pointer to short unsigned int" << 2;
    QTest::newRow("short int") << "pointer to short int" << 2;
    // Spellings with "long long" give 8 and those with a single "long" give 4, so the longer one
    // has to be recognised before the shorter.
    QTest::newRow("long long unsigned int") << "pointer to long long unsigned int" << 8;
    QTest::newRow("long long int") << "pointer to long long int" << 8;
    QTest::newRow("long unsigned int") << "pointer to long unsigned int" << 4;
    QTest::newRow("long int") << "pointer to long int" << 4;
    QTest::newRow("char") << "pointer to char" << 1;
    QTest::newRow("signed char") << "pointer to signed char" << 1;
    QTest::newRow("_Bool") << "pointer to _Bool" << 1;
    QTest::newRow("long double") << "pointer to long double" << 8;
}

void tst_ShowTypeTables::pointerTargetSize()
{
    QFETCH(QString, cType);
    QFETCH(int, size);
    QCOMPARE(PointerTargetSize(cType), size);
}

void tst_ShowTypeTables::formTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("paged");
    QTest::addColumn<bool>("watched");

    // Every watched type is also paged, but types 3 and 6 are paged without being watched, so one
    // property can't stand in for the other.
    const bool watched[14] = {false, false, false, false, true, true, false,
                              true,  true,  true,  true,  true, true,  false};
    for (int t = 0; t < 14; ++t)
        QTest::addRow("type %d", t) << t << true << (t >= 3 && t <= 12) << watched[t];
    // Types run from 0 to 13; these two rows sit just outside each end and must fail all three
    // checks.
    QTest::newRow("14") << 14 << false << false << false;
    QTest::newRow("-1") << -1 << false << false << false;
}

void tst_ShowTypeTables::formTypes()
{
    QFETCH(int, type);
    QFETCH(bool, valid);
    QFETCH(bool, paged);
    QFETCH(bool, watched);
    QCOMPARE(IsValidFormType(type), valid);
    QCOMPARE(IsPagedFormType(type), paged);
    QCOMPARE(IsWatchFormType(type), watched);
}

void tst_ShowTypeTables::namesAndTexts()
{
    QCOMPARE(HexAddrText(0x2000a0f0), QStringLiteral("0x2000a0f0"));
    // Addresses are lower-case and padded to eight digits, so 0x1234 gains four zeros.
    QCOMPARE(HexAddrText(0x1234), QStringLiteral("0x00001234"));
    QCOMPARE(HexAddrText(0), QStringLiteral("0x00000000"));
    QCOMPARE(HexAddrText(0xffffffffu), QStringLiteral("0xffffffff"));
    QCOMPARE(HexAddrText(0x0abcdef9), QStringLiteral("0x0abcdef9"));
    QCOMPARE(RttChannelName(1), QStringLiteral("rtt_channel1"));
    QCOMPARE(LimitStateNames(), (QStringList{QStringLiteral("null"), QStringLiteral("正向越限"),
                                             QStringLiteral("反向越限"), QStringLiteral("err")}));
    QCOMPARE(DebugLibTypeName(DEBUG_LIB_NONE), QStringLiteral("无"));
    QCOMPARE(DebugLibTypeName(DEBUG_LIB_ORVANE), QStringLiteral("ORVANE"));
    QCOMPARE(DebugLibTypeName(3), QString());
    QCOMPARE(EnumText(EnumTable{{QStringLiteral("E"), {{3, QStringLiteral("STATE_RUN")}}}},
                      QStringLiteral("E"), 3),
             QStringLiteral("3:STATE_RUN"));
    // A value without a known name keeps its number and the colon, even when the table is empty.
    QCOMPARE(EnumText(EnumTable{}, QStringLiteral("E"), -2), QStringLiteral("-2:"));
}

void tst_ShowTypeTables::iniFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("stored");
    // The doubled slash collapses and "b/.." cancels out, which leaves a/c.ini.
    QTest::newRow("dot dot") << "a//b/../c.ini" << "a/c.ini";
    QTest::newRow("backslashes") << "C:\\data\\.\\orvane.ini" << "C:/data/orvane.ini";
    QTest::newRow("empty restores default") << "" << "orvane.ini";
}

void tst_ShowTypeTables::iniFile()
{
    QFETCH(QString, path);
    QFETCH(QString, stored);
    // A different path is set first, so the empty row proves that the default is restored and not
    // merely left in place.
    SetIniFile(QStringLiteral("other.ini"));
    SetIniFile(path);
    QCOMPARE(GetIniFile(), stored);
    // The path outlives the test, so it goes back to the default here.
    SetIniFile(QString());
}

void tst_ShowTypeTables::dataDir()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The override sends the data folder into the temporary directory. The vyt subfolder does not
    // exist yet and the test does not create it, so the isDir check below relies on the lookup
    // making the folders.
    FuncTool::SetVYTDirOverride(tmp.path() + QLatin1String("/vyt"));
    const QString dir = GetDataDir();
    QCOMPARE(dir, FuncTool::GetVYTDir() + QLatin1String("orvane/"));
    QVERIFY(dir.startsWith(tmp.path()));
    QVERIFY(QFileInfo(dir).isDir());
    // The override must go before the temporary directory is removed at the end of the scope, or
    // it would name a deleted folder.
    FuncTool::SetVYTDirOverride(QString());
}

QTEST_GUILESS_MAIN(tst_ShowTypeTables)
#include "tst_showtype_tables.moc"
