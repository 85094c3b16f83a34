// The project file without the window: the text a project becomes and what reads back from
// it, files of older versions, hostile and damaged files, and saves that fail or are killed.
#include "cprojectfile.h"
#include "cprojectparser.h"
#include "cprojectreader.h"
#include "cprojectwriter.h"
#include "crossingtype.h"
#include "formtype.h"
#include "projecttextdiff.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Sets just the fields shared by windows that sit on a page. Everything else keeps the defaults of
// ProjectForm, so FullProject has to assign each further setting it wants to see survive. A window
// left with page and visible unset does not come through here, as the navigator and the variable
// tabs show.
ProjectForm Docked(int type, const QString &title, int page, bool visible, bool floating = false)
{
    ProjectForm form;
    form.type = type;
    form.title = title;
    form.page = page;
    form.visible = visible;
    form.floating = floating;
    return form;
}

// Gives a row with a distinct value in every text field, so that two fields swapped on the way
// through the file show up in the text comparison. subvar 1 marks a member under its structure, as
// g_struct.a under g_struct. A caller whose window has no use for a field clears it afterwards, as
// the RTT row does.
RttVarRow Row(const QString &name, const QString &desc, char subvar = 0)
{
    RttVarRow row;
    row.name = name;
    row.desc = desc;
    row.addr = QStringLiteral("0x20000010");
    row.showType = QStringLiteral("Real");
    row.interval = QStringLiteral("100");
    row.unit = QStringLiteral("mV");
    row.formula = QStringLiteral("x*5+10");
    row.color = QStringLiteral("#ff0000");
    row.subvar = subvar;
    return row;
}

// A project with every kind of window and a value off its default in every setting.
ProjectData FullProject()
{
    // The order of the windows is part of the contract. Other tests pick them by index: 3 is the
    // code-variable tab, 6 the RTT data, 10 the hidden second value window, 11 the curve, 12 the
    // trigger, 13 the recorder, and the parameter window comes last. A window added in the middle
    // shifts those indexes. Every number also has to lie inside the reader's ranges, because
    // roundTripKeepsEveryWindowAndSetting accepts no warning.
    ProjectData p;
    // The version must be the writer's own. With a version before v1.3.7 the reader may rewrite
    // the column widths of value windows, and the text read back would then differ for a reason
    // that has nothing to do with the round trip.
    p.appVersion = CProjectWriter::AppVersion();
    p.params.linkType = 3;
    p.params.jClock = 4000000;
    p.params.commPort = QStringLiteral("/dev/ttyUSB0");
    p.params.commBaud = QStringLiteral("115200");
    p.params.remoteIP = QStringLiteral("127.0.0.1");
    p.params.remotePort = QStringLiteral("5555");
    p.params.rttAddr = QStringLiteral("20001000");
    p.params.rttInterval = 17;
    p.params.sampleInterval = 3;
    p.params.uiInterval = 40;
    p.params.maxPoint = 50;
    p.params.checkAxf = false;
    // The length is given because these bytes are not text: two control bytes, the eight letters
    // and 0xff make 11. The escape \x02 ends before the g, which is no hexadecimal digit.
    p.geometry = QByteArray("\x01\x02geometry\xff", 11);
    // Without the explicit 7 the array would stop at the zero byte and hold five bytes, and the
    // case of a zero inside the saved state would go untested.
    p.state = QByteArray("state\x00\x01", 7);
    p.hasTabs = true;
    p.tabs.curPage = 1;
    // The second title carries every character that needs escaping inside a double-quoted XML
    // attribute, and its checked flag is false while the first page's is true, so neither a
    // missing escape nor a fixed flag can pass.
    p.tabs.pages = {{QStringLiteral("标签页0"), QStringLiteral("AAEC"), QStringLiteral("AwQF"), true},
                    {QStringLiteral("motor <&> \"page\""), QString(), QString(), false}};

    ProjectForm navigator;
    navigator.type = FORM_NAVIGATOR;
    navigator.title = QStringLiteral("导航窗口");
    p.forms << navigator;

    ProjectForm custom;
    custom.type = FORM_CUSTOM_VARS;
    custom.title = QStringLiteral("自定义变量");
    custom.columnWidths = QStringLiteral("120,80,60");
    // The texts are taken by position, so their order is the meaning: name, description, address,
    // size and type come first, as in the import lines of a custom-variable list. The value "4,8"
    // puts a comma inside one text.
    custom.customVars << VarItemInfo::FromTexts({QStringLiteral("g_speed_cp"), QStringLiteral("速度"),
                                                 QStringLiteral("0x20000000"), QStringLiteral("4"),
                                                 QStringLiteral("float"), QStringLiteral("ram"), QStringLiteral("1"),
                                                 QStringLiteral("4"), QStringLiteral("4,8"), QStringLiteral("3"),
                                                 QStringLiteral("2")});
    p.forms << custom;

    ProjectForm regs;
    regs.type = FORM_REGISTER_VARS;
    regs.title = QStringLiteral("寄存器变量");
    regs.chip = QStringLiteral("STM32F407");
    regs.columnWidths = QStringLiteral("100,100");
    p.forms << regs;

    ProjectForm code;
    code.type = FORM_CODE_VARS;
    code.title = QStringLiteral("代码变量");
    code.mapFile = QStringLiteral("build/app.elf");
    code.columnWidths = QStringLiteral("200,90");
    code.descriptions << qMakePair(QStringLiteral("g_speed"), QStringLiteral("电机速度"));
    p.forms << code;

    p.forms << Docked(FORM_RUN_LOG, QStringLiteral("运行日志"), 0, true, true);

    ProjectForm console = Docked(FORM_RTT_TERMINAL, QStringLiteral("RTT命令行"), 1, true);
    console.console.encode = QStringLiteral("UTF8");
    console.console.checkTStamp = true;
    console.console.sync2File = true;
    console.console.syncFilePath = QStringLiteral("/tmp/console log.txt");
    p.forms << console;

    ProjectForm rtt = Docked(FORM_RTT_DATA, QStringLiteral("RTT数据"), 0, false);
    rtt.graph.xCount = 2500.5;
    rtt.graph.subMode = true;
    rtt.scroll.scrollType = 2;
    rtt.scroll.trigName = QStringLiteral("g_trig");
    rtt.scroll.trigValue = 1.25;
    ProjectDynPage page1;
    page1.title = QStringLiteral("页1");
    // The three slots differ in both flag and type. 0xff is the type a slot gets when the file
    // names none, as olderFileReadsWithItsDefaults shows, while 2 and 0 have to be written out to
    // survive.
    page1.entries << ProjectDynSlot{QStringLiteral("g_a"), true, 0xff} << ProjectDynSlot{QStringLiteral("g_b"), false, 2}
                  << ProjectDynSlot{QStringLiteral("g_c"), true, 0};
    ProjectDynPage page2;
    page2.title = QStringLiteral("页2");
    page2.entries << ProjectDynSlot{QStringLiteral("g_d"), true, 1};
    for (ProjectDynPage *page : {&page1, &page2}) {
        // A page read from a file has ten slots however few are named in it, so the pages built
        // here are filled up to the same size. Page one gets seven empty slots and page two gets
        // nine.
        while (page->entries.size() < 10)
            page->entries << ProjectDynSlot();
    }
    rtt.dynPages << page1 << page2;
    rtt.dynActivePage = 1;
    rtt.dynDivider = 4;
    rtt.dynCrcMode = 1;
    // The address, display type and period are cleared, leaving the name, unit, formula, colour
    // and sub-plot of the row. An RTT row is fed by a channel of the stream, named here
    // rtt_channel1, and not by reading an address.
    RttVarRow rttRow = Row(QStringLiteral("rtt_channel1"), QString());
    rttRow.addr.clear();
    rttRow.showType.clear();
    rttRow.interval.clear();
    rttRow.subPlot = 2;
    rtt.rows << rttRow;
    p.forms << rtt;

    ProjectForm motor = Docked(FORM_MOTOR, QStringLiteral("电机控制"), 1, true);
    motor.columnWidths = QStringLiteral("90,90,90");
    // The limits have to hold together: lower below upper and a step above 0. Otherwise the reader
    // replaces all three by 0, 100 and 0.01 and warns, which would fail the round trip. The
    // negative lower limit and the step of 0.001 check that sign and small fractions are written.
    motor.params << ParamRowInfo{QStringLiteral("g_kp"), QStringLiteral("Kp"), -1.5, 2.75, 0.001, QString()};
    p.forms << motor;

    ProjectForm svd;
    svd.type = FORM_REGISTERS;
    svd.title = QStringLiteral("寄存器");
    svd.page = 0;
    svd.chip = QStringLiteral("3");
    p.forms << svd;

    ProjectForm value = Docked(FORM_VALUE, QStringLiteral("数值0"), 0, true);
    value.columnWidths = QStringLiteral("100,80,80,60,60,60,70");
    value.hiddenColumns = QStringLiteral("3,4");
    value.rows << Row(QStringLiteral("g_struct"), QStringLiteral("结构")) << Row(QStringLiteral("g_struct.a"), QStringLiteral("成员"), 1);
    p.forms << value;
    ProjectForm value2 = Docked(FORM_VALUE, QStringLiteral("数值1"), 1, false);
    p.forms << value2;

    ProjectForm curve = Docked(FORM_CURVE, QStringLiteral("曲线0"), 0, true);
    // Every number here is off its default yet within the range the reader takes. lineStyle 4, for
    // instance, is kept, while 6 would come back as 1 with a warning, and min has to stay below
    // max or both fall back to -500 and 500.
    curve.graph.xCount = 333;
    curve.graph.xTag = 1;
    curve.graph.min = -0.125;
    curve.graph.max = 1e9;
    curve.graph.autoRange = false;
    curve.graph.subCols = 3;
    curve.graph.lineStyle = 4;
    curve.graph.scatterStyle = 7;
    curve.scroll.trigType = TrigBoth;
    curve.filter.filterType = 0;
    curve.filter.refName = QStringLiteral("g_ref");
    curve.filter.refType = RefLessEqual;
    curve.filter.refValue = 0.1;
    curve.curves << CurveInfo{QStringLiteral("g_speed"), QStringLiteral("速度"), 1, QStringLiteral("#00ff00"), 1};
    p.forms << curve;

    ProjectForm trigger = Docked(FORM_TRIGGER, QStringLiteral("触发0"), 0, true);
    trigger.trigger.interval = 7;
    trigger.trigger.num = 1234;
    TriggerCondition up;
    up.name = QStringLiteral("g_speed");
    up.oper = CROSS_UP;
    up.thres = 12.5;
    TriggerCondition down;
    down.name = QStringLiteral("g_pos");
    down.oper = CROSS_DOWN;
    // This value needs double precision and eight significant digits. Held as a single-precision
    // number, or written with the usual six digits, it would come back as -3.
    down.thres = -3.0000001;
    trigger.trigger.conds << up << down;
    TriggerSampleVar sample;
    sample.name = QStringLiteral("g_speed");
    sample.color = QStringLiteral("#123456");
    trigger.trigger.vars << sample;
    p.forms << trigger;

    ProjectForm recorder = Docked(FORM_RECORDER, QStringLiteral("录波0"), 1, true);
    recorder.recorder.timeBase = 5;
    // Zero is a real setting here, not an absent one: the record starts with 20, so a reader that
    // took 0 for "not given" would bring back 20.
    recorder.recorder.postNum = 0;
    TriggerCondition armed;
    armed.name = QStringLiteral("g_speed");
    armed.addr = 0x20000004u;
    armed.oper = CROSS_DOWN;
    // The recorder's threshold has to fit a single-precision number, and 100.5 is held exactly by
    // one, so no rounding can blur the comparison.
    armed.thres = 100.5;
    recorder.recorder.conds << armed;
    RecorderChannel channel;
    channel.channel = 2;
    channel.name = QStringLiteral("g_cur");
    channel.color = QStringLiteral("#abcdef");
    // As an unsigned number this is 4294967280, beyond the 2147483647 a signed 32-bit integer
    // holds. An address that passed through a plain int on writing or reading would be lost or
    // turn negative.
    channel.addr = 0xfffffff0u;
    channel.width = 4;
    recorder.recorder.channels << channel;
    p.forms << recorder;

    ProjectForm writer = Docked(FORM_PARAMETER, QStringLiteral("参数0"), 0, true);
    writer.columnWidths = QStringLiteral("50,60");
    writer.params << ParamRowInfo{QStringLiteral("g_target"), QStringLiteral("目标"), 0, 3000, 0.5, QStringLiteral("#ff00ff")};
    p.forms << writer;
    return p;
}

bool ReadText(const QByteArray &text, ProjectData &out, QString *error = nullptr, QStringList *warnings = nullptr)
{
    // The second argument supplies the settings for whatever the file does not name, here the
    // defaults. A test that needs other starting values, such as olderFileReadsWithItsDefaults,
    // calls the reader itself. Both error and warnings may be null.
    return CProjectReader::Read(text, GlobalParams(), out, error, warnings);
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives a text that no project has, so a comparison with an
    // expected project fails instead of mistaking a vanished file for an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray Wrap(const QByteArray &forms, const QByteArray &version = "v1.5.0")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<orvane appVersion=\"" + version
           + "\"><forms>" + forms + "</forms></orvane>";
}

// Helper mode of this program: saves two projects in turn into one file until it is killed.
int SaveLoop(const QString &path, const QString &a, const QString &b)
{
    // Both texts are read once, before the loop, so nearly all the time of the process goes into
    // Save and a kill at a random moment is likely to fall inside one.
    const QByteArray texts[2] = {FileBytes(a), FileBytes(b)};
    // Even rounds save a and odd ones b, so each save replaces a text of a different size and
    // content. The loop has no end of its own; the parent ends it with SIGKILL.
    for (quint64 i = 0;; ++i) {
        // A failed save ends the process normally with code 3. The parent expects an exit by
        // signal, so killedSaveLeavesAWholeProject fails on it instead of going on with a helper
        // that stopped saving.
        if (!CProjectFile::Save(path, texts[i % 2], nullptr))
            return 3;
    }
}

} // namespace

// Qt Test runs these slots in turn, and one with a partner named _data runs once for each row of
// it. The slots hand nothing on to each other, as the class has no fields. A slot that changes
// something of the process or the folder, such as the file size limit in failedSaveKeepsOldFile,
// has to put it back before it checks the outcome.
class TestProjectFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsEveryWindowAndSetting();
    void documentLayout();
    void olderVersionsMigrateValueColumns_data();
    void olderVersionsMigrateValueColumns();
    void olderFileReadsWithItsDefaults();
    void operatorsReadInEitherLanguage();
    void consoleEncodingReadTolerantly_data();
    void consoleEncodingReadTolerantly();
    void malformedFilesFailWithReason_data();
    void malformedFilesFailWithReason();
    void longestAttributesStillRead();
    void numbersOutsideTheirRangeTakeDefaults_data();
    void numbersOutsideTheirRangeTakeDefaults();
    void unknownFormsAreKeptAsRead();
    void everyWayOfReadingGivesTheSameProject();
    void unknownContentIsKeptAsRead_data();
    void unknownContentIsKeptAsRead();
    void oversizedFileIsRefusedUnread();
    void failedSaveKeepsOldFile();
    void killedSaveLeavesAWholeProject();
};

void TestProjectFile::roundTripKeepsEveryWindowAndSetting()
{
    // Write, read and write again: the two texts must be equal byte for byte. That catches a value
    // lost or changed by the reader, but a setting the writer never puts out would be missing from
    // both texts alike, so fields of the record are also compared directly further down.
    const ProjectData project = FullProject();
    const QByteArray text = CProjectWriter::Write(project);
    ProjectData read;
    QString error;
    QStringList warnings;
    QVERIFY2(ReadText(text, read, &error, &warnings), qPrintable(error));
    // No warning may come up, which also proves that the reader's ranges accept each value the
    // writer put out for this project.
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    const QByteArray difference = FirstDifference(CProjectWriter::Write(read), text);
    QVERIFY2(difference.isEmpty(), difference.constData());

    QCOMPARE(read.forms.size(), project.forms.size());
    QCOMPARE(read.params.linkType, 3);
    QCOMPARE(read.params.rttInterval, 17u);
    QCOMPARE(read.params.checkAxf, false);
    QCOMPARE(read.geometry, project.geometry);
    QCOMPARE(read.state, project.state);
    QCOMPARE(read.tabs.curPage, 1);
    QCOMPARE(read.tabs.pages.at(1).title, QStringLiteral("motor <&> \"page\""));
    QCOMPARE(read.tabs.pages.at(1).checked, false);
    const ProjectForm &curve = read.forms.at(11);
    QCOMPARE(curve.type, int(FORM_CURVE));
    QCOMPARE(curve.graph, project.forms.at(11).graph);
    QCOMPARE(curve.scroll, project.forms.at(11).scroll);
    QCOMPARE(curve.filter, project.forms.at(11).filter);
    const ProjectForm &trigger = read.forms.at(12);
    // The comparison of doubles allows a relative error of about 1e-12. The distance to -3 is
    // about 3e-8 of the value, so a threshold rounded to single precision is still told apart.
    QCOMPARE(trigger.trigger.conds.at(1).thres, -3.0000001);
    QCOMPARE(trigger.trigger.conds.at(1).oper, int(CROSS_DOWN));
    const ProjectForm &recorder = read.forms.at(13);
    QCOMPARE(recorder.recorder.channels.at(0).addr, 0xfffffff0u);
    QCOMPARE(recorder.recorder.postNum, 0); // not the record's default 20
    const ProjectForm &rtt = read.forms.at(6);
    QCOMPARE(rtt.dynPages.size(), 2);
    // The file names three slots of this page; the count of 10 shows that the reader fills the
    // page up with empty ones.
    QCOMPARE(rtt.dynPages.at(0).entries.size(), 10);
    QCOMPARE(rtt.dynPages.at(0).entries.at(1).enabled, false);
    QCOMPARE(rtt.dynPages.at(0).entries.at(1).type, 2);
    QCOMPARE(rtt.dynActivePage, 1);
    QCOMPARE(rtt.dynDivider, 4);
}

void TestProjectFile::documentLayout()
{
    ProjectData project = FullProject();
    project.forms.last().params.clear();
    const QByteArray text = CProjectWriter::Write(project);
    // The start is compared literally, so the declaration, the version on the root, the indent of
    // four spaces and linkType as the first parameter are all fixed. A change to any of them
    // changes every saved file and has to be made here as well.
    QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<orvane appVersion=\"v1.5.0\">\n    <params>\n        <param name=\"linkType\" value=\"3\"/>"));
    const int params = text.indexOf("<params>"), layouts = text.indexOf("<layouts>"), tabs = text.indexOf("<tabs "),
              forms = text.indexOf("<forms>");
    // A section that is absent has index -1 and breaks the chain, since params is known to be
    // present from the check before. The space in "<tabs " keeps the search to an element that has
    // attributes.
    QVERIFY(params < layouts && layouts < tabs && tabs < forms);
    // A code-variable description equal to its name, empty dynamic-RTT slots and a divider of
    // 1 are not written.
    project.forms[3].descriptions << qMakePair(QStringLiteral("same"), QStringLiteral("same"));
    // FullProject sets the divider to 4, so it has to be changed here before its absence can be
    // checked.
    project.forms[6].dynDivider = 1;
    const QByteArray second = CProjectWriter::Write(project);
    QVERIFY(!second.contains("name=\"same\""));
    QVERIFY(!second.contains("dynrttdiv"));
    // Of the twenty slots on two pages, four have names: g_a, g_b and g_c on the first and g_d on
    // the second. The space after the tag name keeps dynrtttab and dynrttcrc out of the count.
    QCOMPARE(second.count("<dynrtt "), 4);
    QVERIFY(second.contains("<dynrttcrc value=\"1\"/>"));
    QVERIFY(second.contains("addr=\"0xfffffff0\""));
    QVERIFY(second.contains("addr=\"0x20000004\""));
    // The whole element is compared, so the order of its attributes counts too. With nothing
    // inside, the form closes itself, and page 0 is written although the window is hidden.
    QVERIFY(second.contains("<form type=\"6\" title=\"寄存器\" page=\"0\" chip=\"3\" floating=\"0\" visible=\"0\"/>"));
}

// Files before v1.3.7 lack the width of one column in value windows. The reader puts 60 in front
// of the last of six widths, so 1,2,3,4,5,6 becomes 1,2,3,4,5,60,6. The rows check both sides of
// that version, a file with no version, which counts as old, and lists the change has to leave
// alone.
void TestProjectFile::olderVersionsMigrateValueColumns_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QString>("widths");
    QTest::addColumn<QString>("expected");
    const QString six = QStringLiteral("1,2,3,4,5,6");
    const QString migrated = QStringLiteral("1,2,3,4,5,60,6");
    QTest::newRow("no version") << QByteArray() << six << migrated;
    QTest::newRow("v1.3.6") << QByteArray("v1.3.6") << six << migrated;
    // The parts of a version are compared as numbers from left to right: 2 is below 3 in the
    // second part, so this is old, however large the third part is.
    QTest::newRow("v1.2.10") << QByteArray("v1.2.10") << six << migrated;
    QTest::newRow("v1.3.7") << QByteArray("v1.3.7") << six << six;
    // As text "v1.10.0" sorts before "v1.3.6"; as a version it is newer.
    QTest::newRow("v1.10.0") << QByteArray("v1.10.0") << six << six;
    QTest::newRow("current") << QByteArray("v1.5.0") << six << six;
    // An old file whose list does not have six widths keeps it as it stands, since the place of
    // the new column is known for six alone.
    QTest::newRow("five widths") << QByteArray("v1.0.0") << QStringLiteral("1,2,3,4,5") << QStringLiteral("1,2,3,4,5");
    // Empty parts count as widths: this list has six, the last of them empty, so 60 goes in before
    // that empty part. The version has two parts instead of three and is still recognised as old.
    QTest::newRow("empty parts kept") << QByteArray("v1.0") << QStringLiteral("1,,3,,5,") << QStringLiteral("1,,3,,5,60,");
}

void TestProjectFile::olderVersionsMigrateValueColumns()
{
    QFETCH(QByteArray, version);
    QFETCH(QString, widths);
    QFETCH(QString, expected);
    // The root is built here and not by Wrap, because one row needs it without any version
    // attribute.
    QByteArray text = "<orvane";
    if (!version.isEmpty())
        text += " appVersion=\"" + version + '"';
    text += "><forms><form type=\"7\" title=\"v\" lv-width=\"" + widths.toUtf8() + "\"/></forms></orvane>";
    ProjectData read;
    QVERIFY(ReadText(text, read));
    QCOMPARE(read.forms.at(0).columnWidths, expected);
}

void TestProjectFile::olderFileReadsWithItsDefaults()
{
    // An older file: no tabs section, the flat dynamic-RTT list, forms without page, a
    // trigger without period and count, an unknown section and tag, out-of-range RTT period.
    const QByteArray text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvane appVersion=\"v1.2.0\">"
        "<params><param name=\"rttInterval\" value=\"80\"/><param name=\"uiInterval\" value=\"30\"/>"
        "<param name=\"unknown\" value=\"1\"/></params>"
        "<extras><x/></extras>"
        "<forms>"
        "<form type=\"5\" title=\"RTT数据\" visible=\"1\"><dynrtt name=\"g_a\"/><dynrtt name=\"g_b\"/>"
        "<var name=\"g_a\" desc=\"ignored\" subPlot=\"1\"/></form>"
        "<form type=\"7\" title=\"数值0\" visible=\"0\"><var name=\"g_x\"/><other name=\"skip\"/></form>"
        "<form type=\"9\" title=\"触发0\" visible=\"1\"><cond name=\"g_x\" oper=\"正向越限\" thres=\"1.5\"/></form>"
        "<form type=\"10\" title=\"录波0\"><cond name=\"g_y\" addr=\"20000010\" oper=\"反向越限\" thres=\"2\"/></form>"
        "</forms></orvane>";
    // The base differs from the defaults in its baud rate, which the file does not name. Finding
    // 57600 afterwards proves that the reader starts from the settings handed in and not from
    // fresh ones.
    GlobalParams base;
    base.commBaud = QStringLiteral("57600");
    ProjectData read;
    QString error;
    QVERIFY2(CProjectReader::Read(text, base, read, &error), qPrintable(error));
    QCOMPARE(read.appVersion, QStringLiteral("v1.2.0"));
    // The file says 80, above the upper bound of 50. This period is brought to the bound, unlike
    // the parameters that fall back to their default.
    QCOMPARE(read.params.rttInterval, 50u);
    QCOMPARE(read.params.uiInterval, 30);
    QCOMPARE(read.params.commBaud, QStringLiteral("57600")); // not in the file: kept
    QVERIFY(!read.hasTabs);
    QCOMPARE(read.forms.size(), 4);

    const ProjectForm &rtt = read.forms.at(0);
    QCOMPARE(rtt.page, 0); // visible without page: page 0
    // A flat list of slots, from before there were pages, becomes one page with a title made for
    // it. Its two names take the first two slots and the other eight stay empty.
    QCOMPARE(rtt.dynPages.size(), 1);
    QCOMPARE(rtt.dynPages.at(0).title, QStringLiteral("rttPage1"));
    QCOMPARE(rtt.dynPages.at(0).entries.size(), 10);
    QCOMPARE(rtt.dynPages.at(0).entries.at(1).name, QStringLiteral("g_b"));
    QCOMPARE(rtt.dynPages.at(0).entries.at(1).type, 0xff);
    QCOMPARE(rtt.dynActivePage, 0);
    QCOMPARE(rtt.graph, GraphParam());
    // A description on a row of the RTT window is not taken over, though the file gives one, while
    // the sub-plot of the same row is.
    QCOMPARE(rtt.rows.at(0).desc, QString());
    QCOMPARE(rtt.rows.at(0).subPlot, 1);

    QCOMPARE(read.forms.at(1).page, -1); // hidden without page: the main window
    // The form holds a var and an element of another name; the second must not become a row.
    QCOMPARE(read.forms.at(1).rows.size(), 1);
    // Without a period the trigger's variables would never be read: the default period.
    QCOMPARE(read.forms.at(2).trigger.interval, 100);
    QCOMPARE(read.forms.at(2).trigger.num, 0);
    QCOMPARE(read.forms.at(2).trigger.conds.at(0).oper, int(CROSS_UP));
    // The address stands in the file without a 0x prefix and is still read as hexadecimal. Taken
    // as decimal, 20000010 would be 0x1312d0a.
    QCOMPARE(read.forms.at(3).recorder.conds.at(0).addr, 0x20000010u);
    QCOMPARE(read.forms.at(3).recorder.conds.at(0).oper, int(CROSS_DOWN));

    // Here the period is first no number at all and then below the range. Both give 5, so with the
    // 80 above that became 50 the accepted range is 5 to 50.
    ProjectData invalidInterval;
    QVERIFY(ReadText("<orvane><params><param name=\"rttInterval\" value=\"x\"/></params></orvane>", invalidInterval));
    QCOMPARE(invalidInterval.params.rttInterval, 5u);
    QVERIFY(ReadText("<orvane><params><param name=\"rttInterval\" value=\"3\"/></params></orvane>", invalidInterval));
    QCOMPARE(invalidInterval.params.rttInterval, 5u);
}

// The name of the operator is saved in the language in force at the time. The test installs no
// translation, so the English names have to be recognised for themselves, beside the Chinese ones
// and even within one window.
void TestProjectFile::operatorsReadInEitherLanguage()
{
    // Conditions saved while English was in force, read while Chinese is.
    const QByteArray englishFile = Wrap(
        "<form type=\"9\" title=\"t\"><cond name=\"a\" oper=\"Rising crossing\" thres=\"1\"/>"
        "<cond name=\"b\" oper=\"Falling crossing\" thres=\"1\"/>"
        "<cond name=\"c\" oper=\"正向越限\" thres=\"1\"/><cond name=\"d\" oper=\"bogus\" thres=\"1\"/></form>"
        "<form type=\"10\" title=\"r\"><cond name=\"e\" addr=\"0x10\" oper=\"Falling crossing\" thres=\"1\"/></form>"
        "<form type=\"7\" title=\"v\" lv-hidden=\"2,5\"/>");
    ProjectData read;
    QVERIFY(ReadText(englishFile, read));
    const QList<TriggerCondition> &conds = read.forms.at(0).trigger.conds;
    QCOMPARE(conds.at(0).oper, int(CROSS_UP));
    QCOMPARE(conds.at(1).oper, int(CROSS_DOWN));
    QCOMPARE(conds.at(2).oper, int(CROSS_UP));
    // A name that is neither language's gives a condition without an operator. The condition stays
    // in the list and the file still reads, so the conditions after it keep their places.
    QCOMPARE(conds.at(3).oper, int(CROSS_NONE));
    QCOMPARE(read.forms.at(1).recorder.conds.at(0).oper, int(CROSS_DOWN));
    QCOMPARE(read.forms.at(2).hiddenColumns, QStringLiteral("2,5"));
}

// The format knows two spellings, UTF8 and GBK. Case and the hyphen do not matter when reading,
// and what cannot be recognised becomes GBK. An absent attribute does so silently, as in an older
// file, but one that is present and empty or unknown gives a warning.
void TestProjectFile::consoleEncodingReadTolerantly_data()
{
    QTest::addColumn<QByteArray>("attribute");
    QTest::addColumn<QString>("encode");
    QTest::addColumn<bool>("warned");

    QTest::newRow("UTF8") << QByteArray(" encode=\"UTF8\"") << "UTF8" << false;
    QTest::newRow("UTF-8") << QByteArray(" encode=\"UTF-8\"") << "UTF8" << false;
    QTest::newRow("utf-8") << QByteArray(" encode=\"utf-8\"") << "UTF8" << false;
    QTest::newRow("Gbk") << QByteArray(" encode=\"Gbk\"") << "GBK" << false;
    QTest::newRow("missing") << QByteArray() << "GBK" << false;
    QTest::newRow("unknown") << QByteArray(" encode=\"Big5\"") << "GBK" << true;
    QTest::newRow("empty") << QByteArray(" encode=\"\"") << "GBK" << true;
}

void TestProjectFile::consoleEncodingReadTolerantly()
{
    QFETCH(QByteArray, attribute);
    QFETCH(QString, encode);
    QFETCH(bool, warned);
    ProjectData read;
    QStringList warnings;
    QString error;
    QVERIFY2(ReadText(Wrap("<form type=\"4\" title=\"RTT命令行\"" + attribute + "/>"), read, &error, &warnings),
             qPrintable(error));
    QCOMPARE(read.forms.size(), 1);
    QCOMPARE(read.forms.at(0).console.encode, encode);
    // Looks for the warning by the attribute's name and compares the outcome with the expected
    // flag, so the rows with a good spelling also prove that no such warning comes.
    QCOMPARE(warnings.join('\n').contains(QStringLiteral("attribute encode")), warned);
    // Written back in the format's own spelling.
    QVERIFY(CProjectWriter::Write(read).contains(" encode=\"" + encode.toLatin1() + "\""));
}

// Each row gives a text that must be refused and the parts its message must contain. Several rows
// expect a literal bound, such as 2000 windows or 256 entries, so a change of that constant has to
// be carried over to the row; others build the number from the constant.
void TestProjectFile::malformedFilesFailWithReason_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("reason");
    const QStringList xmlError{QStringLiteral("打开工程文件失败, err=")};
    QTest::newRow("empty") << QByteArray() << xmlError;
    QTest::newRow("not xml") << QByteArray("project = 1") << xmlError;
    // The first 900 bytes leave the root element open, so this stands for a file whose end is
    // missing. The message has to say where the text broke off.
    QTest::newRow("cut short") << CProjectWriter::Write(FullProject()).left(900)
                               << QStringList{xmlError.first(), QStringLiteral("line=")};
    QTest::newRow("crossed tags") << QByteArray("<orvane><forms><form></forms></form></orvane>")
                                  << QStringList{xmlError.first(), QStringLiteral("line=1 column=")};
    QTest::newRow("two roots") << QByteArray("<orvane/><b/>") << xmlError;
    // The first entity holds ten letters and each of the nine after it names the one before ten
    // times. The last, j, would unfold to 10 to the power of 10 characters in the title, so the
    // refusal has to come without unfolding it.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE orvane [<!ENTITY a \"aaaaaaaaaa\">";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY " + QByteArray(1, char('a' + i)) + " \""
                  + QByteArray("&" + QByteArray(1, char('a' + i - 1)) + ";").repeated(10) + "\">";
    laughs += "]><orvane><forms><form type=\"7\" title=\"&j;\"/></forms></orvane>";
    QTest::newRow("entity expansion") << laughs << xmlError;
    // Another XML document is no project, whatever it holds.
    QTest::newRow("other document") << QByteArray("<?xml version=\"1.0\"?>\n<html><body><forms/></body></html>")
                                    << QStringList{QStringLiteral("不是工程文件"), QStringLiteral("\"html\"")};
    QTest::newRow("other root")
        << QByteArray("<project><params><param name=\"uiInterval\" value=\"30\"/></params></project>")
        << QStringList{QStringLiteral("不是工程文件"), QStringLiteral("\"project\"")};
    // None of the 5000 elements is closed, so the text is malformed as well. That the message
    // speaks of the depth shows the reader stops at the ninth level and does not go on to the end.
    QTest::newRow("deep nesting") << (QByteArray("<orvane>") + QByteArray("<x>").repeated(5000))
                                  << QStringList{QStringLiteral("嵌套超过 8 层"), QStringLiteral("line=1")};
    QTest::newRow("too many forms")
        << Wrap(QByteArray("<form type=\"7\" title=\"v\"/>").repeated(CProjectReader::MAX_FORMS + 1))
        << QStringList{QStringLiteral("窗口超过 2000 个")};
    // The v elements alone reach the bound; the root, the forms section and the form itself push
    // the count over it.
    QTest::newRow("too many elements")
        << Wrap("<form type=\"1\" title=\"c\">" + QByteArray("<v/>").repeated(CProjectReader::MAX_ELEMENTS) + "</form>")
        << QStringList{QStringLiteral("元素超过 %1 个").arg(CProjectReader::MAX_ELEMENTS)};
    // Builds one element with the twenty attributes a to t. Repeated MAX_ATTRIBUTES / 20 + 1
    // times, it passes the bound also when that is no multiple of twenty: for a bound of 50 it
    // would be three elements with 60 attributes.
    QByteArray twenty = "<v";
    for (char name = 'a'; name < 'a' + 20; ++name)
        twenty += QByteArray(" ") + name + "=\"\"";
    twenty += "/>";
    QTest::newRow("too many attributes")
        << Wrap("<form type=\"1\" title=\"c\">" + twenty.repeated(CProjectParser::MAX_ATTRIBUTES / 20 + 1) + "</form>")
        << QStringList{QStringLiteral("属性超过 %1 个").arg(CProjectParser::MAX_ATTRIBUTES)};
    QTest::newRow("too many pages")
        << QByteArray("<orvane><tabs>" + QByteArray("<tab/>").repeated(CProjectReader::MAX_PAGES + 1) + "</tabs></orvane>")
        << QStringList{QStringLiteral("标签页超过")};
    // Windows whose load and close take time per entry and entry: their entries are bounded.
    QTest::newRow("too many curves")
        << Wrap("<form type=\"8\" title=\"曲线0\">" + QByteArray("<var name=\"g\"/>").repeated(CProjectReader::MAX_PLOT_ENTRIES + 1)
                + "</form>")
        << QStringList{QStringLiteral("窗口 1 \"曲线0\" 有 257 项, 超过 256 项")};
    // The limits and the step of each row are valid, so the count is the one thing wrong with this
    // window.
    QTest::newRow("too many parameter rows")
        << Wrap("<form type=\"11\" title=\"参数0\">"
                + QByteArray("<var name=\"g\" lower=\"0\" upper=\"1\" step=\"1\"/>").repeated(CProjectReader::MAX_PARAM_ROWS + 1)
                + "</form>")
        << QStringList{QStringLiteral("超过 %1 项").arg(CProjectReader::MAX_PARAM_ROWS)};
    QTest::newRow("absurd page") << Wrap("<form type=\"8\" title=\"c\" page=\"1000000\"/>")
                                 << QStringList{QStringLiteral("1000000")};
    // The first failure in the file's order is the one told; a section's count of windows
    // comes before its windows.
    const QByteArray absurd = "<form type=\"8\" title=\"c\" page=\"1000000\"/>";
    const QByteArray manyPages = "<tabs>" + QByteArray("<tab/>").repeated(CProjectReader::MAX_PAGES + 1) + "</tabs>";
    // The window with the absurd page and MAX_FORMS good ones make one too many. The count is told
    // although the bad page stands before it, so the number of windows has to be known before the
    // first of them is judged.
    QTest::newRow("too many forms after a failing one")
        << Wrap(absurd + QByteArray("<form type=\"7\" title=\"v\"/>").repeated(CProjectReader::MAX_FORMS))
        << QStringList{QStringLiteral("窗口超过 2000 个")};
    QTest::newRow("failing window before failing pages")
        << QByteArray("<orvane><forms>" + absurd + "</forms>" + manyPages + "</orvane>") << QStringList{QStringLiteral("1000000")};
    QTest::newRow("failing pages before failing window")
        << QByteArray("<orvane>" + manyPages + "<forms>" + absurd + "</forms></orvane>")
        << QStringList{QStringLiteral("标签页超过")};
    // Both windows fail, the first by its page and the second by its entries. The message has to
    // be that of the first even if the second is found out sooner.
    QTest::newRow("first failing window")
        << Wrap(absurd + "<form type=\"8\" title=\"曲线0\">"
                + QByteArray("<var name=\"g\"/>").repeated(CProjectReader::MAX_PLOT_ENTRIES + 1) + "</form>")
        << QStringList{QStringLiteral("1000000")};
    // An attribute beyond its length: the error names the line, the form and the attribute.
    const QByteArray longText(CProjectParser::MAX_TEXT_LENGTH + 1, 'd');
    QTest::newRow("long description")
        << Wrap("<form type=\"7\" title=\"数值0\"/>\n<form type=\"7\" title=\"数值1\">\n<var name=\"g\" desc=\"" + longText
                + "\"/></form>")
        << QStringList{QStringLiteral("第 4 行"), QStringLiteral("窗口 2 \"数值1\" var 的属性 desc"),
                       QStringLiteral("超过 %1 个").arg(CProjectParser::MAX_TEXT_LENGTH)};
    QTest::newRow("long title") << Wrap("<form type=\"8\" title=\"" + longText + "\"/>")
                                << QStringList{QStringLiteral("窗口 1"), QStringLiteral("的属性 title")};
    // The saved window layout has a bound of its own, MAX_LAYOUT_LENGTH, and belongs to no form,
    // so the message names the section in place of a window.
    QTest::newRow("long layout")
        << QByteArray("<orvane><layouts><param name=\"state\" value=\""
                      + QByteArray(CProjectParser::MAX_LAYOUT_LENGTH + 1, 'A') + "\"/></layouts></orvane>")
        << QStringList{QStringLiteral("layouts param 的属性 value")};
    // Long texts up to the total the whole file may hold: the line where it was passed.
    const QByteArray row = "<var name=\"g\" desc=\"" + QByteArray(CProjectParser::MAX_TEXT_LENGTH, 'd') + "\"/>\n";
    QTest::newRow("too much text")
        << Wrap("<form type=\"7\" title=\"v\">\n" + row.repeated(CProjectParser::MAX_TEXT_TOTAL / CProjectParser::MAX_TEXT_LENGTH + 1)
                + "</form>")
        << QStringList{QStringLiteral("文字超过 %1 个字符").arg(CProjectParser::MAX_TEXT_TOTAL),
                       QStringLiteral("line=%1").arg(3 + CProjectParser::MAX_TEXT_TOTAL / (CProjectParser::MAX_TEXT_LENGTH + 1))};
    // The bound on a token is in bytes, not characters, and holds for a comment as well as for an
    // attribute. The text is 'v' in a window that is still open, so the message can name the
    // window it was found in.
    QTest::newRow("long comment")
        << Wrap("<form type=\"7\" title=\"v\"><!--"
                + QByteArray(CProjectParser::MAX_TOKEN_BYTES + 2 * CProjectParser::PIECE_BYTES, 'c') + "--></form>")
        << QStringList{QStringLiteral("第 2 行: 窗口 1 \"v\" 中的"),
                       QStringLiteral("超过 %1 字节").arg(CProjectParser::MAX_TOKEN_BYTES)};
    // Beyond what the parser holds of one token, the attribute is still named.
    const QByteArray huge(CProjectParser::MAX_TOKEN_BYTES + 2 * CProjectParser::PIECE_BYTES, 'd');
    // The attribute before the long one is in single quotes and has a double quote inside.
    // Whatever finds the name of the attribute at fault has to follow the kind of quote that
    // opened each value, or it would not arrive at unit.
    QTest::newRow("huge description")
        << Wrap("<form type=\"7\" title=\"数值0\"/>\n<form type=\"7\" title=\"数值1\">\n<var name=\"g\" desc='x\"y' unit=\""
                + huge + "\"/></form>")
        << QStringList{QStringLiteral("第 4 行: 窗口 2 \"数值1\" var 的属性 unit"),
                       QStringLiteral("超过 %1 字节").arg(CProjectParser::MAX_TOKEN_BYTES)};
    // The title is itself what is too long, so the window can be named by its number alone: the
    // message goes from the number straight to the attribute.
    QTest::newRow("huge title") << Wrap("<form type=\"7\" title=\"v\"/><form type=\"8\" title=\"" + huge + "\"/>")
                                << QStringList{QStringLiteral("窗口 2 的属性 title")};
    QTest::newRow("huge layout")
        << QByteArray("<orvane>\n<layouts>\n<param name=\"state\" value=\"" + huge + "\"/></layouts></orvane>")
        << QStringList{QStringLiteral("第 3 行: layouts param 的属性 value")};
}

void TestProjectFile::malformedFilesFailWithReason()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, reason);
    // The output starts out as a full project, not an empty one, so that a reader which fills it
    // in before it fails would be caught by the comparison at the end.
    ProjectData read = FullProject();
    const QByteArray before = CProjectWriter::Write(read);
    QString error;
    QVERIFY(!ReadText(text, read, &error));
    // Each part has to occur in the message, in whatever order. The message printed on a mismatch
    // is cut to 300 characters to keep the log readable.
    for (const QString &part : reason)
        QVERIFY2(error.contains(part), qPrintable(error.left(300)));
    QCOMPARE(CProjectWriter::Write(read), before); // the output is untouched on failure
}

void TestProjectFile::longestAttributesStillRead()
{
    // What the bounds allow reads, and a cancel check stops the reading.
    const QByteArray layout(CProjectParser::MAX_LAYOUT_LENGTH, 'A');
    const QString text(CProjectParser::MAX_TEXT_LENGTH, QChar(0x901f)); // three UTF-8 bytes each
    const QByteArray file = "<orvane><layouts><param name=\"state\" value=\"" + layout + "\"/></layouts><forms>"
                            "<form type=\"7\" title=\"" + text.toUtf8() + "\"><var name=\"g\" desc=\"" + text.toUtf8()
                            + "\"/></form></forms></orvane>";
    ProjectData read;
    QString error;
    QVERIFY2(ReadText(file, read, &error), qPrintable(error.left(300)));
    // The state is stored as base64, where four letters carry three bytes: 1000 letters would give
    // 750 bytes. The size proves that nothing was cut off at the bound.
    QCOMPARE(read.state.size(), layout.size() / 4 * 3);
    QCOMPARE(read.forms.at(0).title, text);
    QCOMPARE(read.forms.at(0).rows.at(0).desc, text);

    // The check answers no twice and yes the third time. A count of exactly 3 afterwards shows
    // both that the reader asks repeatedly during one file and that it does not ask again once it
    // was told to stop.
    int asked = 0;
    QVERIFY(!CProjectReader::Read(file, GlobalParams(), read, &error, nullptr, [&asked] { return ++asked > 2; }));
    QVERIFY2(error.contains(QStringLiteral("中止")), qPrintable(error));
    QCOMPARE(asked, 3);
}

// Each row gives a file with one value out of its range, a piece of the text the project is
// written back as, and the one warning expected. An empty warning marks a value that is in range
// and has to pass unremarked, as the 10 beside the 9 for uiInterval.
void TestProjectFile::numbersOutsideTheirRangeTakeDefaults_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("warning");

    auto param = [](const QByteArray &name, const QByteArray &value) {
        return QByteArray("<orvane><params><param name=\"" + name + "\" value=\"" + value + "\"/></params></orvane>");
    };
    auto written = [](const QByteArray &name, const QByteArray &value) {
        return QByteArray("<param name=\"" + name + "\" value=\"" + value + "\"/>");
    };
    const QString params = QStringLiteral("params %1: attribute value \"%2\"");
    QTest::newRow("uiInterval 0") << param("uiInterval", "0") << written("uiInterval", "20")
                                  << params.arg("uiInterval", "0");
    QTest::newRow("uiInterval negative") << param("uiInterval", "-5") << written("uiInterval", "20")
                                         << params.arg("uiInterval", "-5");
    QTest::newRow("uiInterval 9") << param("uiInterval", "9") << written("uiInterval", "20")
                                  << params.arg("uiInterval", "9");
    QTest::newRow("uiInterval 10") << param("uiInterval", "10") << written("uiInterval", "10") << QString();
    QTest::newRow("sampleInterval 0") << param("sampleInterval", "0") << written("sampleInterval", "1")
                                      << params.arg("sampleInterval", "0");
    QTest::newRow("maxPoint 0") << param("maxPoint", "0") << written("maxPoint", "20") << params.arg("maxPoint", "0");
    // 10 to the power of 20 does not fit a 64-bit integer, so it must count as out of range and
    // not wrap round to some smaller number that looks valid.
    QTest::newRow("maxPoint 10^20") << param("maxPoint", "100000000000000000000") << written("maxPoint", "20")
                                    << params.arg("maxPoint", "100000000000000000000");
    QTest::newRow("linkType 9") << param("linkType", "9") << written("linkType", "0") << params.arg("linkType", "9");
    QTest::newRow("rttFreq 0") << param("rttFreq", "0") << written("rttFreq", "16000") << params.arg("rttFreq", "0");
    QTest::newRow("port 10^20") << param("remotePort", "100000000000000000000") << written("remotePort", "")
                                << params.arg("remotePort", "100000000000000000000");
    // A port ends at 65535. A bad one becomes empty, not 0, and an empty port in the file is
    // therefore a proper value that gives no warning.
    QTest::newRow("port 70000") << param("localPort", "70000") << written("localPort", "")
                                << params.arg("localPort", "70000");
    QTest::newRow("port empty") << param("localPort", "") << written("localPort", "") << QString();
    QTest::newRow("port 502") << param("remotePort", "502") << written("remotePort", "502") << QString();
    QTest::newRow("baud") << param("commBaud", "fast") << written("commBaud", "9600") << params.arg("commBaud", "fast");
    QTest::newRow("rttAddr") << param("rttAddr", "zz") << written("rttAddr", "20000000") << params.arg("rttAddr", "zz");
    // Here the nearest bound is taken, 50, but a warning is given all the same.
    QTest::newRow("rttInterval 80") << param("rttInterval", "80") << written("rttInterval", "50")
                                    << params.arg("rttInterval", "80");

    const QString form = QStringLiteral("form 1 \"w\": attribute %1 \"%2\"");
    auto curve = [](const QByteArray &attributes) { return Wrap("<form type=\"8\" title=\"w\" " + attributes + "/>"); };
    QTest::newRow("xCount nan") << curve("xCount=\"nan\"") << QByteArray(" xCount=\"1000\"") << form.arg("xCount", "nan");
    QTest::newRow("xCount inf") << curve("xCount=\"inf\"") << QByteArray(" xCount=\"1000\"") << form.arg("xCount", "inf");
    QTest::newRow("xCount negative") << curve("xCount=\"-1\"") << QByteArray(" xCount=\"1000\"")
                                     << form.arg("xCount", "-1");
    // Zero is within the range of xCount although -1 is not, so the bound lies at zero itself.
    QTest::newRow("xCount 0") << curve("xCount=\"0\"") << QByteArray(" xCount=\"0\"") << QString();
    QTest::newRow("min -inf") << curve("min=\"-inf\"") << QByteArray(" min=\"-500\"") << form.arg("min", "-inf");
    QTest::newRow("max nan") << curve("max=\"nan\"") << QByteArray(" max=\"500\"") << form.arg("max", "nan");
    // Each number is good by itself; it is the pair that makes no sense. Both are replaced, since
    // keeping one might again leave a minimum above the maximum, and a single warning names the
    // two.
    QTest::newRow("min above max") << curve("min=\"5\" max=\"1\"") << QByteArray(" min=\"-500\" max=\"500\"")
                                   << QStringLiteral("form 1 \"w\": attributes min \"5\" and max \"1\"");
    QTest::newRow("subCols") << curve("subCols=\"9\"") << QByteArray(" subCols=\"1\"") << form.arg("subCols", "9");
    QTest::newRow("lineStyle") << curve("lineStyle=\"6\"") << QByteArray(" lineStyle=\"1\"") << form.arg("lineStyle", "6");
    QTest::newRow("scatterStyle") << curve("scatterStyle=\"-1\"") << QByteArray(" scatterStyle=\"1\"")
                                  << form.arg("scatterStyle", "-1");
    QTest::newRow("xTag") << curve("xTag=\"2\"") << QByteArray(" xTag=\"0\"") << form.arg("xTag", "2");
    QTest::newRow("scrollType") << curve("scrollType=\"5\"") << QByteArray(" scrollType=\"0\"")
                                << form.arg("scrollType", "5");
    QTest::newRow("trigValue") << curve("trigValue=\"inf\"") << QByteArray(" trigValue=\"0\"") << form.arg("trigValue", "inf");
    QTest::newRow("refType") << curve("refType=\"9\"") << QByteArray(" refType=\"0\"") << form.arg("refType", "9");
    QTest::newRow("refValue") << curve("refValue=\"nan\"") << QByteArray(" refValue=\"0\"") << form.arg("refValue", "nan");
    // The neighbouring attributes are part of the expected text, which ties the sub-plot of 0 to
    // the curve's own entry.
    QTest::newRow("curve subPlot") << Wrap("<form type=\"8\" title=\"w\"><var name=\"g\" subPlot=\"99\"/></form>")
                                   << QByteArray("subPlot=\"0\" color=\"\" yAxisSide=\"0\"") << form.arg("subPlot", "99");

    // The second row's period is good and has to raise no warning, as the test allows exactly one.
    // The bad period becomes 1, the default of sampleInterval.
    QTest::newRow("row interval negative")
        << Wrap("<form type=\"7\" title=\"w\"><var name=\"g\" interval=\"-5\"/><var name=\"h\" interval=\"100\"/></form>")
        << QByteArray("interval=\"1\" unit") << form.arg("interval", "-5");
    QTest::newRow("row interval 0") << Wrap("<form type=\"7\" title=\"w\"><var name=\"g\" interval=\"0\"/></form>")
                                    << QByteArray("interval=\"1\" unit") << form.arg("interval", "0");
    QTest::newRow("row interval text") << Wrap("<form type=\"7\" title=\"w\"><var name=\"g\" interval=\"fast\"/></form>")
                                       << QByteArray("interval=\"1\" unit") << form.arg("interval", "fast");

    QTest::newRow("trigger period 0") << Wrap("<form type=\"9\" title=\"w\" interval=\"0\" num=\"5\"/>")
                                      << QByteArray(" interval=\"100\" num=\"5\"") << form.arg("interval", "0");
    // A negative count takes 500, while a trigger whose file gives no count at all reads as 0,
    // which olderFileReadsWithItsDefaults checks. The good period beside it stays at 7.
    QTest::newRow("trigger count") << Wrap("<form type=\"9\" title=\"w\" interval=\"7\" num=\"-1\"/>")
                                   << QByteArray(" interval=\"7\" num=\"500\"") << form.arg("num", "-1");
    QTest::newRow("trigger threshold") << Wrap("<form type=\"9\" title=\"w\"><cond name=\"g\" thres=\"inf\"/></form>")
                                       << QByteArray(" thres=\"0\"") << form.arg("thres", "inf");
    QTest::newRow("recorder time base") << Wrap("<form type=\"10\" title=\"w\" timeBase=\"-1\" postNum=\"3\"/>")
                                        << QByteArray(" timeBase=\"0\" postNum=\"3\"") << form.arg("timeBase", "-1");
    // The recorder's threshold goes to the target as a single-precision number.
    QTest::newRow("recorder threshold")
        << Wrap("<form type=\"10\" title=\"w\"><cond name=\"g\" addr=\"0x10\" thres=\"1e39\"/></form>")
        << QByteArray(" thres=\"0\"") << form.arg("thres", "1e39");
    // A bad channel number must not stop the reading of the channels after it: channel 4 comes
    // back with its own number and name.
    QTest::newRow("recorder channel")
        << Wrap("<form type=\"10\" title=\"w\"><rec channel=\"7\" name=\"g\"/><rec channel=\"4\" name=\"h\"/></form>")
        << QByteArray("<rec channel=\"4\" name=\"h\"") << form.arg("channel", "7");
    // The writer leaves out a divider of 1, so there may be no divider element to look for. The
    // element of the check mode stands in for it, and the warning is what tells that 1000 was
    // refused.
    QTest::newRow("rtt divider") << Wrap("<form type=\"5\" title=\"w\"><dynrttdiv value=\"1000\"/></form>")
                                 << QByteArray("<dynrttcrc") << form.arg("value", "1000");
    // The expected slot has no type attribute, because the type that stands for "none given" is
    // not written out.
    QTest::newRow("rtt slot type")
        << Wrap("<form type=\"5\" title=\"w\"><dynrtttab title=\"p\" active=\"1\"><dynrtt name=\"g\" type=\"7\"/></dynrtttab></form>")
        << QByteArray("<dynrtt name=\"g\" enabled=\"1\"/>") << form.arg("type", "7");
    // The limits and the step fall back together: the step of 1 was good by itself, yet 0.01 is
    // written. The warning names the row and the limits, not an attribute.
    QTest::newRow("writer limits")
        << Wrap("<form type=\"11\" title=\"w\"><var name=\"g\" lower=\"5\" upper=\"1\" step=\"1\"/></form>")
        << QByteArray(" lower=\"0\" upper=\"100\" step=\"0.01\"")
        << QStringLiteral("form 1 \"w\": row \"g\" has limits lower 5, upper 1");
    // The reverse of the row before: the limits 0 and 10 are in order, but a step of 0 would never
    // move the value, so all three are replaced.
    QTest::newRow("motor step 0")
        << Wrap("<form type=\"12\" title=\"w\"><var name=\"g\" lower=\"0\" upper=\"10\" step=\"0\"/></form>")
        << QByteArray(" lower=\"0\" upper=\"100\" step=\"0.01\"") << QStringLiteral("row \"g\" has limits");
    QTest::newRow("register chip") << Wrap("<form type=\"6\" title=\"w\" chip=\"42\"/>") << QByteArray(" chip=\"0\"")
                                   << form.arg("chip", "42");
}

void TestProjectFile::numbersOutsideTheirRangeTakeDefaults()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, written);
    QFETCH(QString, warning);
    ProjectData read;
    QString error;
    QStringList warnings;
    QVERIFY2(ReadText(text, read, &error, &warnings), qPrintable(error));
    const QByteArray out = CProjectWriter::Write(read);
    QVERIFY2(out.contains(written), out.constData());
    if (warning.isEmpty()) {
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    } else {
        // Exactly one warning: the same fault told twice, or a good value beside it that is blamed
        // too, fails the row.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains(warning), qPrintable(warnings.first()));
    }
    // What is written reads back as it is, without a warning.
    ProjectData again;
    // A default taken in place of a bad value has to be in range itself. Otherwise the saved
    // project would warn again, or change again, each time it is opened.
    QStringList none;
    QVERIFY(ReadText(out, again, &error, &none));
    QVERIFY2(none.isEmpty(), qPrintable(none.join('\n')));
    QCOMPARE(CProjectWriter::Write(again), out);
}

void TestProjectFile::unknownFormsAreKeptAsRead()
{
    // A file of this program with forms of kinds it has no window for, after its own: written
    // back byte for byte.
    const QByteArray unknown[] = {
        "        <form type=\"99\" title=\"future\" page=\"2\" extra=\"&lt;&amp;&gt;\">\n"
        "            <var name=\"g\" desc=\"d\"/>\n"
        "            <group a=\"1\">\n"
        "                <item b=\"2\"/>\n"
        "            </group>\n"
        "        </form>\n",
        "        <form type=\"14\" title=\"none\"/>\n",
        "        <form type=\"-1\" title=\"minus\"><note>text kept</note></form>\n",
        "        <form type=\"abc\" title=\"word\"/>\n",
        "        <form title=\"untyped\"/>\n",
    };
    QByteArray file = CProjectWriter::Write(FullProject());
    QByteArray tail;
    for (const QByteArray &form : unknown)
        tail += form;
    // The search text includes the indent of the closing tag, so the new forms go in at the start
    // of a line and the file keeps the writer's layout. Without that the comparison byte for byte
    // could not hold.
    file.insert(file.indexOf("    </forms>"), tail);

    ProjectData read;
    QString error;
    QStringList warnings;
    QVERIFY2(ReadText(file, read, &error, &warnings), qPrintable(error));
    QCOMPARE(warnings.size(), 5);
    // Windows are counted from 1 over the whole file, so the first unknown one comes right after
    // the fifteen of FullProject and is number 16.
    QVERIFY2(warnings.at(0).contains(QStringLiteral("form %1 \"future\": unknown window kind \"99\" kept").arg(FullProject().forms.size() + 1)),
             qPrintable(warnings.at(0)));
    // The last form has no type at all. It is kept like the others, and the warning shows an empty
    // kind.
    QVERIFY2(warnings.at(4).contains(QStringLiteral("unknown window kind \"\" kept")), qPrintable(warnings.at(4)));
    QCOMPARE(read.forms.size(), FullProject().forms.size() + 5);
    QVERIFY(read.forms.last().kept);

    // Every form comes back as it stood, the text inside the form of kind -1 too.
    const QByteArray difference = FirstDifference(CProjectWriter::Write(read), file);
    QVERIFY2(difference.isEmpty(), difference.constData());
}

// A file in the writer's form is read window by window while it is scanned; any other goes
// through the stream reader, also when the scan finds that out only after its last window.
void TestProjectFile::everyWayOfReadingGivesTheSameProject()
{
    // The text is in the writer's own form, with one window of unknown kind so that there is a
    // warning to compare as well. It serves as the yardstick for the two variants below.
    QByteArray plain = CProjectWriter::Write(FullProject());
    plain.insert(plain.indexOf("    </forms>"), "        <form type=\"99\" title=\"future\"/>\n");
    QByteArray commentFirst = plain;
    commentFirst.insert(plain.indexOf("<orvane"), "<!-- before -->\n");
    // The comment follows the closing tag of the root, so everything before it looks like the
    // writer's form. Windows already read by then must not turn up twice, nor their warnings.
    const QByteArray commentLast = plain + "<!-- after -->\n";

    ProjectData expected;
    QString error;
    QStringList expectedWarnings;
    QVERIFY2(ReadText(plain, expected, &error, &expectedWarnings), qPrintable(error));
    QCOMPARE(expected.forms.size(), FullProject().forms.size() + 1);
    QCOMPARE(expectedWarnings.size(), 1);
    for (const QByteArray &text : {commentFirst, commentLast}) {
        ProjectData read;
        QStringList warnings;
        QVERIFY2(ReadText(text, read, &error, &warnings), qPrintable(error));
        QCOMPARE(read.forms.size(), expected.forms.size());
        QCOMPARE(warnings, expectedWarnings);
        // The comparison is with what the plain file is written as, not with the variant itself,
        // because the variant has a comment outside the root element.
        const QByteArray difference = FirstDifference(CProjectWriter::Write(read), CProjectWriter::Write(expected));
        QVERIFY2(difference.isEmpty(), difference.constData());
    }
}

void TestProjectFile::unknownContentIsKeptAsRead_data()
{
    // A file of this program with something it does not read put in at one place (before the
    // anchor, the n-th time it stands in the file after the text "after"): written back byte
    // for byte.
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArray>("anchor");
    QTest::addColumn<QByteArray>("insert");
    // Picks the first value window. The closing quote belongs to the text, so another kind whose
    // number begins with 7 could not match. From there the anchors find the end of its opening
    // tag, the end of its first row or its closing tag.
    const QByteArray valueForm = "<form type=\"7\"";
    QTest::newRow("comments, instructions, CDATA and blank text in a form of unknown kind")
        << QByteArray() << QByteArray("    </forms>")
        << QByteArray("        <form type=\"99\" title=\"future\">\n"
                      "            <!-- a comment, <with> markup & more -->\n"
                      "            <?future instruction?>\n"
                      "            <note><![CDATA[ <raw> & text ]]></note>\n"
                      "            <blank>   </blank>\n"
                      "\n"
                      "        </form>\n");
    QTest::newRow("a form of unknown kind in the writer's own layout")
        << QByteArray() << QByteArray("    </forms>")
        << QByteArray("        <form type=\"99\" title=\"plain\" extra=\"&lt;&amp;&gt;\">\n"
                      "            <item b=\"2\">  </item>\n"
                      "        </form>\n");
    QTest::newRow("an element of unknown kind in a known form")
        << valueForm << QByteArray("        </form>")
        << QByteArray("            <future a=\"1\">\n                <!-- kept -->\n            </future>\n");
    QTest::newRow("an attribute of unknown name on a known form")
        << valueForm << QByteArray(">") << QByteArray(" future=\"1 &amp; 2\"");
    QTest::newRow("an attribute of unknown name on a row")
        << valueForm << QByteArray("/>") << QByteArray(" future=\"row\"");
    QTest::newRow("a section of unknown kind")
        << QByteArray() << QByteArray("</orvane>")
        << QByteArray("    <plugins version=\"2\">\n        <!-- a plug-in's own -->\n        <plugin name=\"p\"/>\n    </plugins>\n");
}

void TestProjectFile::unknownContentIsKeptAsRead()
{
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, anchor);
    QFETCH(QByteArray, insert);
    QByteArray file = CProjectWriter::Write(FullProject());
    // An empty "after" means a search from the start of the file; otherwise it begins just behind
    // that text, so an anchor as common as ">" hits the intended window. The two checks stop the
    // test if the writer's layout no longer has these texts.
    const int from = after.isEmpty() ? 0 : file.indexOf(after);
    QVERIFY(from >= 0);
    const int at = file.indexOf(anchor, from + after.size());
    QVERIFY(at > 0);
    file.insert(at, insert);

    ProjectData read;
    QString error;
    QStringList warnings;
    QVERIFY2(ReadText(file, read, &error, &warnings), qPrintable(error));
    // Keeping unknown content is not silent: the user is told by a warning, whose wording differs
    // by kind, so just the common word is looked for.
    QVERIFY2(warnings.join(QLatin1Char('\n')).contains(QStringLiteral("kept")), qPrintable(warnings.join(QLatin1Char('\n'))));
    const QByteArray written = CProjectWriter::Write(read);
    const QByteArray difference = FirstDifference(written, file);
    QVERIFY2(difference.isEmpty(), difference.constData());

    // A file that starts with a byte-order mark keeps the same, without the mark.
    QVERIFY2(ReadText("\xEF\xBB\xBF" + file, read, &error), qPrintable(error));
    const QByteArray again = FirstDifference(CProjectWriter::Write(read), file);
    QVERIFY2(again.isEmpty(), again.constData());
}

void TestProjectFile::oversizedFileIsRefusedUnread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.orvane"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The size is one byte above the bound, the smallest that must be refused. Being sparse, the
    // file takes next to no disk space whatever the bound is.
    QVERIFY(file.resize(CProjectFile::MAX_FILE_SIZE + 1)); // sparse
    file.close();
    QByteArray text;
    QString error;
    QVERIFY(!CProjectFile::Load(path, text, &error));
    QVERIFY2(error.contains(QString::number(CProjectFile::MAX_FILE_SIZE)), qPrintable(error));
    QVERIFY(text.isEmpty());
    // A missing file and a folder given in place of a file must fail in the ordinary way as well.
    QVERIFY(!CProjectFile::Load(dir.filePath(QStringLiteral("missing.orvane")), text, &error));
    QVERIFY(!CProjectFile::Load(dir.path(), text, &error));
}

void TestProjectFile::failedSaveKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.orvane"));
    const QByteArray old = CProjectWriter::Write(ProjectData());
    QVERIFY(CProjectFile::Save(path, old, nullptr));
    QCOMPARE(FileBytes(path), old);
    // Twenty projects in a row are no valid project, but Save takes bytes and does not look into
    // them. What matters is that the text is far longer than the 4096 bytes allowed further down,
    // so that the write breaks off in the middle.
    const QByteArray bigger = CProjectWriter::Write(FullProject()).repeated(20);

    // The folder is a file: nothing can be created beside the target.
    QString error;
    QVERIFY(!CProjectFile::Save(path + QStringLiteral("/x.orvane"), bigger, &error));
    QVERIFY(!error.isEmpty());

    // An unwritable folder (only for a user the permissions hold for).
    if (::geteuid() != 0) {
        // Without write permission on the folder no new file can be made beside the target. Root
        // is not held back by the permission bits, hence the condition on the user.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(!CProjectFile::Save(path, bigger, &error));
        // The permission goes back before the old file is compared, as the rest of the test saves
        // into this folder again and the temporary folder has to be removable at the end.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(FileBytes(path), old);
    }

    // The disk fills up in the middle of the write: a file size limit of 4 KiB.
    rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write beyond the limit sends SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with an error instead, and that is the case under test.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowering just the soft limit allows it to be raised again afterwards; a lowered hard limit
    // could not be taken back without privileges.
    small.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is stored and checked later, because a failing QVERIFY returns at once. The limit
    // would then stay in force for the tests after this one and for the test's own log if that
    // goes to a file.
    const bool saved4k = CProjectFile::Save(path, bigger, &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY(!saved4k);
    QVERIFY2(!error.isEmpty(), "a failed write names its cause");
    QCOMPARE(FileBytes(path), old);
    // Nothing but the project is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("p.orvane")});
}

void TestProjectFile::killedSaveLeavesAWholeProject()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.orvane"));
    ProjectData small;
    ProjectData large = FullProject();
    // Two hundred more windows make the second text much longer than the first, which gives a kill
    // more time to fall into the middle of a write and makes a mixture of the two easy to tell.
    for (int i = 0; i < 200; ++i)
        large.forms << large.forms.at(10);
    const QByteArray a = CProjectWriter::Write(small);
    const QByteArray b = CProjectWriter::Write(large);
    // Each file is closed at the end of its turn, when the QFile goes out of scope, so both are
    // complete on disk before a helper process reads them.
    for (const auto &pair : {qMakePair(QStringLiteral("a"), a), qMakePair(QStringLiteral("b"), b)}) {
        QFile file(dir.filePath(pair.first));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pair.second);
    }
    // The target exists before the first round, so a kill that comes before the helper has saved
    // anything still finds a whole project there. Later rounds start from what the round before
    // left.
    QVERIFY(CProjectFile::Save(path, a, nullptr));

    for (int round = 0; round < 6; ++round) {
        QProcess saver;
        // Starts this same program in its helper mode. The option and three paths make four
        // arguments, with the program's name the five that main looks for.
        saver.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--save-loop"), path, dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("b"))});
        QVERIFY(saver.waitForStarted(10000));
        // Waits 30 to 149 ms, a different time in each round, so the kills are spread over
        // different moments of a save.
        QTest::qWait(30 + QRandomGenerator::global()->bounded(120));
        ::kill(pid_t(saver.processId()), SIGKILL);
        QVERIFY(saver.waitForFinished(10000));
        // A process ended by a signal counts as crashed. A normal end would mean that a save
        // failed and SaveLoop returned before the kill.
        QCOMPARE(saver.exitStatus(), QProcess::CrashExit);
        const QByteArray now = FileBytes(path);
        // The file must be exactly the one text or the other. A save that wrote over the target in
        // place could leave it cut short or empty, and one that removed it first could leave none,
        // which FileBytes reports as a text equal to neither.
        QVERIFY2(now == a || now == b, qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(now.size())));
        ProjectData read;
        QVERIFY(ReadText(now, read));
    }
}

// The program has its own main because it plays two parts: run by the test runner it executes the
// slots, and started by killedSaveLeavesAWholeProject it becomes the saving helper. The choice has
// to be made before Qt Test sees the arguments, as it would refuse the unknown option.
int main(int argc, char **argv)
{
    // The count is checked first, so the three paths are known to be there when they are used. An
    // ordinary run, with or without options of Qt Test, falls through to the tests.
    if (argc == 5 && qstrcmp(argv[1], "--save-loop") == 0) {
        QCoreApplication app(argc, argv);
        return SaveLoop(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        QString::fromLocal8Bit(argv[4]));
    }
    QCoreApplication app(argc, argv);
    TestProjectFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_projectfile.moc"
