// The model-file form: a firmware compiled here with gcc loaded from its ELF file, from a
// Keil project that names it and by a drop; a linker map; the file tip for other files and the
// reader's error for files that are no debug information; the paths kept for the project file;
// the check for a rebuilt firmware; the new-project question; and the enumerations that the
// debug information and the register form put into the one table.
#include "enumhandle.h"
#include "enumsources.h"
#include "enumtable.h"
#include "fakeprompter.h"
#include "sourceformsupport.h"
#include "frmvarmap.h"
#include "pointseldlg.h"
#include "pointseltree.h"
#include "selectpoint.h"
#include "traymessagedlg.h"
#include "treevarmap.h"
#include "vardef.h"
#include "varhandle.h"
#include "varitem.h"
#include "vartreefunc.h"
#include "modelfilevars.h"
#include "varpathtree.h"
#include "vartreeindex.h"
#include "vartreewidget.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

const QString kFixtures = QStringLiteral(VARWIN_FIXTURES);

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The texts of the tree row of that full name, columns 0 to 10.
QStringList ItemTexts(const TreeVarMap *tree, const QString &name)
{
    const QModelIndex row = tree->FindIndexByName(name);
    if (!row.isValid())
        return {};
    QStringList texts;
    for (int column = 0; column <= VAR_COL_BITOFFSET; ++column)
        texts << row.sibling(row.row(), column).data().toString();
    return texts;
}

QStringList TopLevelNames(const TreeVarMap *tree)
{
    QStringList names;
    for (int i = 0; i < tree->model()->rowCount(); ++i)
        names << VarNameOf(tree->model()->index(i, 0));
    return names;
}

// The full names of the row's members.
QStringList MemberNames(const TreeVarMap *tree, const QString &name)
{
    const QModelIndex row = tree->FindIndexByName(name);
    QStringList names;
    for (int i = 0; i < tree->model()->rowCount(row); ++i)
        names << VarNameOf(tree->model()->index(i, 0, row));
    return names;
}

bool Shown(const TreeVarMap *tree, const QString &name)
{
    return tree->FindIndexByName(name).isValid();
}

QString CloseTip()
{
    TrayMessageDlg *tip = TrayMessageDlg::Current();
    if (!tip)
        return QString();
    const QString text = tip->Title() + QLatin1Char('|') + tip->Text();
    tip->close();
    return text;
}

} // namespace

class tst_ModelFileForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsDebugInformationIntoTreeAndEngine();
    void savedDescriptionsSurviveReload();
    void linkerMap();
    void keilProjectLeadsToItsOutput_data();
    void keilProjectLeadsToItsOutput();
    void keilProjectLoadsTheFirmware();
    void otherFilesGiveTheFileTip();
    void filesThatAreNoDebugInformation_data();
    void filesThatAreNoDebugInformation();
    void dropsLoadTheFile();
    void pathsRelativeToTheProject();
    void fileChangeCheck();
    void fileChangeCheckKeepsTheWholeSize();
    void newProjectQuestion();
    void enumerationsOfBothSourcesStay_data();
    void enumerationsOfBothSourcesStay();
    void membersAreBuiltWhenNeeded();
    void engineRecordsAreTheTreesRecords();
    void namesSharedByTwoUnits();
    void overAMillionRecords();
    void reloadWithAChangedFile();
    void filterAppliesAfterTyping();
    void dragTextOfTheSelection();
    void pointChooserStartsAfreshEachOpening();

private:
    // Compiles the fixture with gcc; empty with the reason in error.
    QString Compile(const QString &name, const QStringList &defines, QString &error,
                    const QStringList &moreSources = {});  // paths

    QTemporaryDir m_dir;
    QString m_elf;
    QString m_altElf;
    std::unique_ptr<FormsMainWindow> m_window;
    std::unique_ptr<FakePrompter> m_prompter;
    std::unique_ptr<FrmVarMap> m_form;
};

QString tst_ModelFileForm::Compile(const QString &name, const QStringList &defines, QString &error,
                                   const QStringList &moreSources)
{
    QStringList sources{kFixtures + QStringLiteral("/model_fw.c")};
    sources << moreSources;
    const QString output = m_dir.filePath(name);
    QProcess gcc;
    gcc.setProcessChannelMode(QProcess::MergedChannels);
    gcc.start(QStringLiteral("gcc"), QStringList{QStringLiteral("-g"), QStringLiteral("-O0"), QStringLiteral("-no-pie"),
                                                 QStringLiteral("-fno-pie")}
                                         + defines + sources
                                         + QStringList{QStringLiteral("-o"), output});
    if (!gcc.waitForFinished(120000) || gcc.exitStatus() != QProcess::NormalExit || gcc.exitCode() != 0) {
        error = QString::fromLocal8Bit(gcc.readAll());
        return QString();
    }
    return output;
}

void tst_ModelFileForm::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("gcc")).isEmpty())
        QSKIP("gcc is not installed");
    QString error;
    m_elf = Compile(QStringLiteral("fw.elf"), {}, error);
    QVERIFY2(!m_elf.isEmpty(), qPrintable(error));
    m_altElf = Compile(QStringLiteral("fw_alt.elf"), {QStringLiteral("-DALT_ENUM")}, error);
    QVERIFY2(!m_altElf.isEmpty(), qPrintable(error));
    VarHandle::instance();
}

void tst_ModelFileForm::init()
{
    m_window = std::make_unique<FormsMainWindow>();
    m_window->Install();
    m_prompter = std::make_unique<FakePrompter>();
    m_form = std::make_unique<FrmVarMap>();
    m_window->frmVarMap = m_form.get();
}

void tst_ModelFileForm::cleanup()
{
    CloseTip();
    QTRY_VERIFY(!TrayMessageDlg::Current());
    m_window->frmVarMap = nullptr;
    VarHandle::instance()->ReloadVars();
    m_form.reset();
    QCOMPARE(m_prompter->unscripted, 0);
    m_prompter.reset();
    m_window.reset();
}

void tst_ModelFileForm::loadsDebugInformationIntoTreeAndEngine()
{
    m_form->slotMapFileSelected(m_elf, false, true);
    TreeVarMap *tree = m_form->Tree();
    QCOMPARE(m_form->GetPathText(), m_elf);
    QCOMPARE(m_form->LastError(), QString());
    // Sorted by name; an index stays in its component, so array elements stand beside their
    // array.
    QCOMPARE(TopLevelNames(tree), (QStringList{"g_counter", "g_mode", "g_motor", "g_pmotor", "g_table", "g_table[0]",
                                               "g_table[1]", "g_table[2]", "g_table[3]"}));

    // Members nest under their parents: structure members, bit fields and the members reached
    // through a pointer.
    QCOMPARE(MemberNames(tree, QStringLiteral("g_motor")),
             (QStringList{"g_motor.speed", "g_motor.pid", "g_motor.flags", "g_motor.mode"}));
    QCOMPARE(ItemTexts(tree, QStringLiteral("g_motor.flags")).at(VAR_COL_NAME), QStringLiteral("flags"));
    QCOMPARE(MemberNames(tree, QStringLiteral("g_motor.flags")).size(), 3);
    QCOMPARE(MemberNames(tree, QStringLiteral("g_pmotor")),
             (QStringList{"g_pmotor->speed", "g_pmotor->pid", "g_pmotor->flags", "g_pmotor->mode"}));

    const QStringList level = ItemTexts(tree, QStringLiteral("g_motor.flags.level"));
    QCOMPARE(level.at(VAR_COL_NAME), QStringLiteral("level"));
    QCOMPARE(level.at(VAR_COL_DESC), QStringLiteral("g_motor.flags.level"));
    QCOMPARE(level.mid(VAR_COL_SIZE), (QStringList{"1", "uint32_t", "model_fw.c(.data)", "false", "0", "", "5", "3"}));
    const QString flagsAddr = ItemTexts(tree, QStringLiteral("g_motor.flags")).at(VAR_COL_ADDR);
    QCOMPARE(level.at(VAR_COL_ADDR), flagsAddr);

    // A member through a pointer keeps the pointer's address and lists its offsets.
    const QStringList ki = ItemTexts(tree, QStringLiteral("g_pmotor->pid.ki"));
    QCOMPARE(ki.at(VAR_COL_NAME), QStringLiteral("ki"));
    QCOMPARE(ki.at(VAR_COL_ADDR), ItemTexts(tree, QStringLiteral("g_pmotor")).at(VAR_COL_ADDR));
    QCOMPARE(ki.mid(VAR_COL_ISPTR), (QStringList{"true", "8", "8", "0", "0"}));
    QCOMPARE(ItemTexts(tree, QStringLiteral("g_pmotor")).at(VAR_COL_PTROFFSETS), QString());
    QCOMPARE(ItemTexts(tree, QStringLiteral("g_table[3]")).at(VAR_COL_TYPE), QStringLiteral("uint16_t"));
    QCOMPARE(ItemTexts(tree, QStringLiteral("g_mode")).at(VAR_COL_TYPE), QStringLiteral("MotorMode"));

    QCOMPARE(g_enumHandle.value(QStringLiteral("MotorMode")),
             (EnumValueMap{{0, "MODE_IDLE"}, {1, "MODE_RUN"}, {7, "MODE_FAULT"}}));

    // The engine was reloaded from the form and knows every variable by its full name.
    QVERIFY(m_window->tabCollections >= 1);
    QCOMPARE(m_window->reloadValueWindows, 1);
    VarHandle *engine = VarHandle::instance();
    VarDef *table = engine->FindVar(QStringLiteral("g_table"));
    QVERIFY(table);
    QCOMPARE(table->length, quint32(8));
    QCOMPARE(engine->FindVar(QStringLiteral("g_table[3]"))->addr, table->addr + 6);
    VarDef *speed = engine->FindVar(QStringLiteral("g_motor.speed"));
    QVERIFY(speed);
    QCOMPARE(speed->addr, engine->FindVar(QStringLiteral("g_motor"))->addr);
    VarDef *run = engine->FindVar(QStringLiteral("g_motor.flags.dir"));
    QVERIFY(run);
    QCOMPARE(run->bitSize, quint32(2));
    QCOMPARE(run->bitOffset, quint32(1));
    QVERIFY(engine->FindVar(QStringLiteral("g_pmotor->mode")));

    // Without an engine reload only the value windows are told.
    m_form->slotMapFileSelected(m_elf, false, false);
    QCOMPARE(m_window->reloadValueWindows, 2);
}

void tst_ModelFileForm::savedDescriptionsSurviveReload()
{
    m_form->SetVarDesc(QStringLiteral("g_motor.speed"), QStringLiteral("转速"));
    m_form->SetPathText(m_elf);
    m_form->ReloadModelFile();
    QCOMPARE(ItemTexts(m_form->Tree(), QStringLiteral("g_motor.speed")).at(VAR_COL_DESC), QStringLiteral("转速"));
    QCOMPARE(ItemTexts(m_form->Tree(), QStringLiteral("g_motor.pid")).at(VAR_COL_DESC), QStringLiteral("g_motor.pid"));
    QCOMPARE(m_form->GetVarDesc(QStringLiteral("g_counter")), QStringLiteral("g_counter"));
    QCOMPARE(ItemTexts(m_form->Tree(), QStringLiteral("g_counter")).at(VAR_COL_DESC), QStringLiteral("g_counter"));

    // A description edited in the tree shows instead of the one read from the file.
    const QModelIndex counter = m_form->Tree()->FindIndexByName(QStringLiteral("g_counter"));
    QVERIFY(m_form->Tree()->model()->setData(counter.sibling(counter.row(), VAR_COL_DESC), QStringLiteral("计数器")));
    QCOMPARE(ItemTexts(m_form->Tree(), QStringLiteral("g_counter")).at(VAR_COL_DESC), QStringLiteral("计数器"));
    QList<VarItemInfo *> items;
    m_form->GetVarItems(items);
    const auto found = std::find_if(items.cbegin(), items.cend(),
                                    [](const VarItemInfo *info) { return info->name == QLatin1String("g_counter"); });
    QVERIFY(found != items.cend());
    QCOMPARE((*found)->desc, QStringLiteral("计数器"));
    QVERIFY(std::any_of(items.cbegin(), items.cend(),
                        [](const VarItemInfo *info) { return info->name == QLatin1String("g_pmotor->pid.kp"); }));
    qDeleteAll(items);

    // The project keeps the saved and the edited descriptions, not the names.
    QCOMPARE(m_form->GetDescriptions(),
             (QList<QPair<QString, QString>>{{"g_counter", "计数器"}, {"g_motor.speed", "转速"}}));

    // Clearing forgets the descriptions and the path, not the recorded file.
    m_form->ClearVars();
    QCOMPARE(m_form->Tree()->model()->rowCount(), 0);
    QCOMPARE(m_form->GetPathText(), QString());
    QCOMPARE(m_form->GetVarDesc(QStringLiteral("g_motor.speed")), QStringLiteral("g_motor.speed"));
}

void tst_ModelFileForm::linkerMap()
{
    // Upper-case suffixes count as well.
    const QString map = m_dir.filePath(QStringLiteral("APP.MAP"));
    QVERIFY(WriteFile(map, ReadFile(kFixtures + QStringLiteral("/app.map"))));
    m_form->SetVarDesc(QStringLiteral("g_table"), QStringLiteral("表"));
    m_form->slotMapFileSelected(map, false, false);

    TreeVarMap *tree = m_form->Tree();
    // Only lines of exactly five blank-separated parts with "Data" in the middle count;
    // tabs do not separate.
    QCOMPARE(TopLevelNames(tree), (QStringList{"g_speed", "g_table", ""}));
    QCOMPARE(ItemTexts(tree, QStringLiteral("g_limits.max")).at(VAR_COL_ADDR), QStringLiteral("0x20000060"));
    QCOMPARE(ItemTexts(tree, QStringLiteral("g_speed")),
             (QStringList{"g_speed", "g_speed", "20000010", "4", "", "main.o(.data)", "", "", "", "", ""}));
    QCOMPARE(ItemTexts(tree, QStringLiteral("g_table")).mid(1, 5),
             (QStringList{"表", "0x20000020", "16", "", "table.o(.bss)"}));
    QCOMPARE(m_form->GetPathText(), map);

    QList<VarDef *> vars;
    m_form->CollectVars(vars);
    // The member of an unknown parent hangs under an empty item and is not collected.
    QCOMPARE(vars.size(), 2);
    QCOMPARE(vars.at(0)->addr, quint32(0x20000010));
    QCOMPARE(vars.at(1)->length, quint32(16));
    qDeleteAll(vars);
}

void tst_ModelFileForm::keilProjectLeadsToItsOutput_data()
{
    QTest::addColumn<QByteArray>("project");
    QTest::addColumn<QString>("expected"); // relative to the project's folder; "" for none

    QTest::newRow("output directory and name")
        << QByteArray("<Project>\r\n  <Targets>\r\n    <Target>\r\n"
                      "      <OutputDirectory>.\\Objects\\</OutputDirectory>\r\n"
                      "      <OutputName>app</OutputName>\r\n    </Target>\r\n  </Targets>\r\n</Project>\r\n")
        << QStringLiteral("Objects/app.axf");
    QTest::newRow("the last target wins")
        << QByteArray("<OutputDirectory>.\\Debug\\</OutputDirectory>\n<OutputName>dbg</OutputName>\n"
                      "<OutputDirectory>.\\Release\\</OutputDirectory>\n<OutputName>rel</OutputName>\n")
        << QStringLiteral("Release/rel.axf");
    QTest::newRow("folder above the project")
        << QByteArray("<OutputDirectory>..\\build\\out\\</OutputDirectory>\n<OutputName>fw</OutputName>\n")
        << QStringLiteral("../build/out/fw.axf");
    QTest::newRow("output folder without a trailing separator")
        << QByteArray("<OutputDirectory>.\\Objects</OutputDirectory>\n<OutputName>app</OutputName>\n")
        << QStringLiteral("Objects/app.axf");
    QTest::newRow("no output directory")
        << QByteArray("<OutputName>app</OutputName>\n") << QStringLiteral("app.axf");
    QTest::newRow("no output name")
        << QByteArray("<OutputDirectory>.\\Objects\\</OutputDirectory>\n<OutputName></OutputName>\n")
        << QString();
}

void tst_ModelFileForm::keilProjectLeadsToItsOutput()
{
    QFETCH(QByteArray, project);
    QFETCH(QString, expected);
    const QString folder = m_dir.filePath(QStringLiteral("keil/%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    const QString path = folder + QStringLiteral("/p.uvprojx");
    QVERIFY(WriteFile(path, project));
    const QString output = FrmVarMap::KeilOutputPath(path);
    if (expected.isEmpty())
        QCOMPARE(output, QString());
    else
        QCOMPARE(QDir::cleanPath(output), QDir::cleanPath(QFileInfo(folder).absoluteFilePath() + QLatin1Char('/') + expected));
    QCOMPARE(FrmVarMap::KeilOutputPath(folder + QStringLiteral("/missing.uvprojx")), QString());
}

void tst_ModelFileForm::keilProjectLoadsTheFirmware()
{
    const QString folder = m_dir.filePath(QStringLiteral("keilload"));
    QVERIFY(WriteFile(folder + QStringLiteral("/Objects/motor.axf"), ReadFile(m_elf)));
    const QString project = folder + QStringLiteral("/motor.uvprojx");
    QVERIFY(WriteFile(project, "<Project>\n<OutputDirectory>.\\Objects\\</OutputDirectory>\n"
                               "<OutputName>motor</OutputName>\n</Project>\n"));
    m_form->slotMapFileSelected(project, false, false);
    QCOMPARE(m_form->GetPathText(), QFileInfo(folder).absoluteFilePath() + QStringLiteral("/Objects/motor.axf"));
    QVERIFY(Shown(m_form->Tree(), QStringLiteral("g_motor.pid.kp")));

    // A project that names no output: the tree stays empty and the path box as it was.
    const QString noName = folder + QStringLiteral("/none.uvproj");
    QVERIFY(WriteFile(noName, "<Project>\n<OutputDirectory>.\\Objects\\</OutputDirectory>\n</Project>\n"));
    const QString before = m_form->GetPathText();
    m_form->slotMapFileSelected(noName, false, false);
    QCOMPARE(m_form->Tree()->model()->rowCount(), 0);
    QCOMPARE(m_form->GetPathText(), before);
}

void tst_ModelFileForm::otherFilesGiveTheFileTip()
{
    m_form->slotMapFileSelected(m_elf, false, false);
    const int reloads = m_window->reloadValueWindows;
    const QString hex = m_dir.filePath(QStringLiteral("fw.hex"));
    QVERIFY(WriteFile(hex, ":00000001FF\n"));
    m_form->slotMapFileSelected(hex, true, true);

    QCOMPARE(CloseTip(), QStringLiteral("提示|请选择axf/out/elf/uvproj(x)。\naxf未选择时仅RTT和自定义变量可用。"));
    QTRY_VERIFY(!TrayMessageDlg::Current());
    QCOMPARE(m_form->Tree()->model()->rowCount(), 0);
    QCOMPARE(m_form->GetPathText(), m_elf);
    QCOMPARE(m_window->reloadValueWindows, reloads);
    QVERIFY(m_prompter->asked.isEmpty());

    // A path that names no file changes nothing and says nothing.
    m_form->slotMapFileSelected(m_dir.filePath(QStringLiteral("gone.elf")), true, true);
    QVERIFY(!TrayMessageDlg::Current());
    QCOMPARE(m_form->GetPathText(), m_elf);
}

void tst_ModelFileForm::filesThatAreNoDebugInformation_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray elf = ReadFile(m_elf);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("this is no firmware\n");
    QTest::newRow("ELF header only") << elf.left(64);
    QTest::newRow("cut in the middle") << elf.left(elf.size() / 2);
    QByteArray scrambled = elf;
    for (int i = 64; i < scrambled.size(); i += 7)
        scrambled[i] = char(scrambled.at(i) ^ 0x5a);
    QTest::newRow("scrambled after the header") << scrambled;
}

void tst_ModelFileForm::filesThatAreNoDebugInformation()
{
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath(QStringLiteral("bad_%1.axf").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    QVERIFY(WriteFile(path, content));
    m_form->slotMapFileSelected(path, false, true);

    // Whatever the reader made of it, nothing crashed; when it refused the file the user reads
    // its reason and the tree stays empty.
    if (!m_form->LastError().isEmpty()) {
        QCOMPARE(m_form->Tree()->model()->rowCount(), 0);
        QCOMPARE(CloseTip(), QStringLiteral("提示|") + m_form->LastError());
    }
    QCOMPARE(m_form->GetPathText(), path);
}

void tst_ModelFileForm::dropsLoadTheFile()
{
    QVERIFY(DropText(m_form->Tree()->viewport(), QUrl::fromLocalFile(m_elf).toString()));
    QCOMPARE(m_form->GetPathText(), m_elf);
    QVERIFY(Shown(m_form->Tree(), QStringLiteral("g_counter")));

    // Text that names no file is taken and ignored.
    QVERIFY(DropText(m_form->Tree()->viewport(), QStringLiteral("g_motor$g_mode")));
    QCOMPARE(m_form->GetPathText(), m_elf);
    QVERIFY(m_form->Tree()->model()->rowCount() > 0);

    // A file dropped on the path box; it is another model file than before.
    m_prompter->AnswerButton(QMessageBox::No);
    auto *pathBox = m_form->findChild<QLineEdit *>(QStringLiteral("editPath"));
    QVERIFY(pathBox);
    const QString map = m_dir.filePath(QStringLiteral("drop.map"));
    QVERIFY(WriteFile(map, ReadFile(kFixtures + QStringLiteral("/app.map"))));
    m_form->editPath_fileDragged(map);
    QCOMPARE(pathBox->text(), map);
    QVERIFY(Shown(m_form->Tree(), QStringLiteral("g_speed")));
}

void tst_ModelFileForm::pathsRelativeToTheProject()
{
    const QString root = QFileInfo(m_dir.filePath(QStringLiteral("paths"))).absoluteFilePath();
    const QString project = root + QStringLiteral("/p/proj.orvane");
    const QString inside = root + QStringLiteral("/p/obj/app.axf");
    const QString sibling = root + QStringLiteral("/p2/app.axf");
    QVERIFY(WriteFile(project, "<orvane/>"));
    QVERIFY(WriteFile(inside, ReadFile(m_elf)));
    QVERIFY(WriteFile(sibling, ReadFile(m_elf)));
    const QString folder = QFileInfo(root + QStringLiteral("/p")).canonicalFilePath();

    QCOMPARE(m_form->GetModelFilePath(), QString());
    QCOMPARE(m_form->GetRelativePath(), QString());

    // Before the project is saved the path is kept as it is.
    m_window->projPath = root + QStringLiteral("/p/unsaved.orvane");
    m_form->SetPathText(inside);
    QCOMPARE(m_form->GetRelativePath(), QFileInfo(inside).canonicalFilePath());

    m_window->projPath = project;
    QCOMPARE(m_form->GetRelativePath(), QStringLiteral("./obj/app.axf"));
    QCOMPARE(m_form->GetModelFilePath(), inside);
    QCOMPARE(m_form->GetModelFileName(), QStringLiteral("app.axf"));

    // The stored text resolves against the project folder.
    m_form->SetPathText(QStringLiteral("./obj/app.axf"));
    QCOMPARE(m_form->GetModelFilePath(), folder + QStringLiteral("/obj/app.axf"));
    m_form->ReloadModelFile();
    QVERIFY(Shown(m_form->Tree(), QStringLiteral("g_motor")));

    // A sibling folder whose name begins with the project folder's name goes both ways too.
    m_form->SetPathText(sibling);
    QCOMPARE(m_form->GetRelativePath(), QStringLiteral(".2/app.axf"));
    m_form->SetPathText(QStringLiteral(".2/app.axf"));
    QCOMPARE(QFileInfo(m_form->GetModelFilePath()).canonicalFilePath(), QFileInfo(sibling).canonicalFilePath());

    // A file elsewhere stays absolute; a missing one is returned as written.
    m_form->SetPathText(m_elf);
    QCOMPARE(m_form->GetRelativePath(), QFileInfo(m_elf).canonicalFilePath());
    m_form->SetPathText(QStringLiteral("C:\\w\\Objects\\app.axf"));
    QCOMPARE(m_form->GetRelativePath(), QStringLiteral("C:/w/Objects/app.axf"));
}

void tst_ModelFileForm::fileChangeCheck()
{
    const QString path = m_dir.filePath(QStringLiteral("change/fw.elf"));
    QVERIFY(WriteFile(path, ReadFile(m_elf)));
    QVERIFY(!m_form->IsModelFileChanged()); // nothing recorded yet

    m_form->slotMapFileSelected(path, false, false);
    QVERIFY(!m_form->IsModelFileChanged());

    // A rebuild of another size.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("padding") == 7);
    }
    QVERIFY(m_form->IsModelFileChanged());
    m_form->RecordFileAttrib(m_form->GetModelFilePath());
    QVERIFY(!m_form->IsModelFileChanged());

    // The same size with a new time.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QFileInfo(path).lastModified().addSecs(5), QFileDevice::FileModificationTime));
    }
    QVERIFY(m_form->IsModelFileChanged());
    m_form->ReloadModelFile();
    QVERIFY(!m_form->IsModelFileChanged());

    // Another file of the same size and time put in its place.
    {
        const QString other = path + QStringLiteral(".new");
        QByteArray bytes = ReadFile(path);
        bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x5a);
        QVERIFY(WriteFile(other, bytes));
        QFile file(other);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QFileInfo(path).lastModified(), QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(other, path));
    }
    QVERIFY(m_form->IsModelFileChanged());
    m_form->ReloadModelFile();
    QVERIFY(!m_form->IsModelFileChanged());

    // A file that vanished is no change until it is back with other attributes.
    QVERIFY(QFile::rename(path, path + QStringLiteral(".bak")));
    QVERIFY(!m_form->IsModelFileChanged());
    QVERIFY(QFile::rename(path + QStringLiteral(".bak"), path));
    QVERIFY(!m_form->IsModelFileChanged());
    QVERIFY(WriteFile(path, ReadFile(m_altElf)));
    QVERIFY(m_form->IsModelFileChanged());

    // Recording a path where no file is forgets what was recorded.
    m_form->RecordFileAttrib(m_dir.filePath(QStringLiteral("change/none.elf")));
    QVERIFY(!m_form->IsModelFileChanged());
}

void tst_ModelFileForm::fileChangeCheckKeepsTheWholeSize()
{
    // 4 GiB + 4 bytes and 4 bytes have the same lower 32 bits; a sparse file costs no space.
    const QString path = m_dir.filePath(QStringLiteral("big/fw.elf"));
    QVERIFY(WriteFile(path, "ELF!"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (!file.resize((qint64(1) << 32) + 4))
            QSKIP("this file system cannot hold a sparse 4 GiB file");
    }
    const QDateTime time = QFileInfo(path).lastModified();
    m_form->SetPathText(path);
    m_form->RecordFileAttrib(path);
    QVERIFY(!m_form->IsModelFileChanged());
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(4));
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    QCOMPARE(QFileInfo(path).lastModified(), time);
    QVERIFY(m_form->IsModelFileChanged());
    QFile::remove(path);
}

void tst_ModelFileForm::newProjectQuestion()
{
    const QString other = m_dir.filePath(QStringLiteral("build/out/other.elf"));
    QVERIFY(WriteFile(other, ReadFile(m_elf)));

    // The first file, and the same file again, ask nothing.
    m_form->slotMapFileSelected(m_elf, true, false);
    m_form->slotMapFileSelected(m_elf, true, false);
    QVERIFY(m_prompter->asked.isEmpty());

    // Another file: No keeps the project.
    m_prompter->AnswerButton(QMessageBox::No);
    m_form->slotMapFileSelected(other, true, false);
    QCOMPARE(m_prompter->asked.size(), 1);
    QCOMPARE(m_prompter->asked.at(0).title, QStringLiteral("提示"));
    QCOMPARE(m_prompter->asked.at(0).text, QStringLiteral("您选择了不同的模型文件，是否需要新建配置工程?"));
    QVERIFY(m_window->saveAsFolders.isEmpty());

    // Yes saves a new project, starting in the folder above the model file's folder.
    m_window->saveAsResult = m_dir.filePath(QStringLiteral("build/new.orvane"));
    m_prompter->AnswerButton(QMessageBox::Yes);
    m_form->slotMapFileSelected(m_elf, true, false);
    QCOMPARE(m_window->saveAsFolders,
             QStringList{QFileInfo(QFileInfo(m_elf).absolutePath()).absolutePath()});
    QCOMPARE(m_window->projPath, m_window->saveAsResult);
    QCOMPARE(m_window->windowTitleUpdates, 1);
    QCOMPARE(m_window->recentProjAdds, 1);
    QCOMPARE(m_window->recentMenuUpdates, 1);

    // Cancelling the save dialog changes nothing more.
    m_window->saveAsResult.clear();
    m_prompter->AnswerButton(QMessageBox::Yes);
    m_form->slotMapFileSelected(other, true, false);
    QCOMPARE(m_window->saveAsFolders.size(), 2);
    QCOMPARE(m_window->saveAsFolders.last(), m_dir.filePath(QStringLiteral("build")));
    QCOMPARE(m_window->windowTitleUpdates, 1);
}

void tst_ModelFileForm::enumerationsOfBothSourcesStay_data()
{
    // A load that reloads the engine takes the enumerations of the file before out of the table
    // while it reads the new one.
    QTest::addColumn<bool>("reloadEngine");
    QTest::newRow("engine left as it is") << false;
    QTest::newRow("engine reloaded") << true;
}

void tst_ModelFileForm::enumerationsOfBothSourcesStay()
{
    QFETCH(bool, reloadEngine);
    CEnumSources::AddRegisterEnums({{QStringLiteral("enumUART_CR_MODE"), {{1, QStringLiteral("Fast")}}},
                                    {QStringLiteral("DriveMode"), {{9, QStringLiteral("REG_NINE")}}}});
    m_form->slotMapFileSelected(m_elf, false, reloadEngine);
    QVERIFY(g_enumHandle.contains(QStringLiteral("MotorMode")));
    QCOMPARE(g_enumHandle.value(QStringLiteral("enumUART_CR_MODE")).value(1), QStringLiteral("Fast"));

    // A reload with other debug information replaces its enumerations, not the register ones.
    m_form->slotMapFileSelected(m_altElf, false, reloadEngine);
    QVERIFY(!g_enumHandle.contains(QStringLiteral("MotorMode")));
    const EnumValueMap drive = g_enumHandle.value(QStringLiteral("DriveMode"));
    QCOMPARE(drive.value(7), QStringLiteral("MODE_FAULT"));
    QCOMPARE(drive.value(9), QStringLiteral("REG_NINE"));
    QCOMPARE(g_enumHandle.value(QStringLiteral("enumUART_CR_MODE")).value(1), QStringLiteral("Fast"));
    QCOMPARE(CEnumSources::ModelEnums().keys(), QStringList{QStringLiteral("DriveMode")});

    // A file the reader refuses leaves the enumerations as they were, the register values laid
    // over those of the debug information as before.
    const QString bad = m_dir.filePath(QStringLiteral("enum_bad.elf"));
    QVERIFY(WriteFile(bad, "no elf"));
    m_form->slotMapFileSelected(bad, false, reloadEngine);
    QVERIFY(!m_form->LastError().isEmpty());
    QCOMPARE(g_enumHandle.value(QStringLiteral("DriveMode")), drive);
    QCOMPARE(CEnumSources::ModelEnums().keys(), QStringList{QStringLiteral("DriveMode")});
    QCOMPARE(CEnumSources::ModelEnums().value(QStringLiteral("DriveMode")).value(7), QStringLiteral("MODE_FAULT"));
    QVERIFY(!CEnumSources::ModelEnums().value(QStringLiteral("DriveMode")).contains(9));
}

void tst_ModelFileForm::membersAreBuiltWhenNeeded()
{
    m_form->slotMapFileSelected(m_elf, false, false);
    TreeVarMap *tree = m_form->Tree();
    QAbstractItemModel *model = tree->model();
    const auto top = [tree](const char *name) { return tree->model()->index(TopLevelNames(tree).indexOf(name), 0); };
    const auto built = [tree](const char *name) {
        return tree->PathTree()->IsBuilt(tree->PathTree()->Vars().FindTop(QLatin1String(name)));
    };
    // Every global has its row and shows whether it has members; none of them is built yet.
    QVERIFY(model->hasChildren(top("g_motor")));
    QVERIFY(model->hasChildren(top("g_pmotor")));
    QVERIFY(!model->hasChildren(top("g_counter")));
    QVERIFY(!built("g_motor"));
    QVERIFY(!built("g_pmotor"));

    // Expanding a global builds its members, and only its own.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(!built("g_motor"));
    tree->expand(top("g_motor"));
    QTRY_VERIFY(built("g_motor"));
    QVERIFY(!built("g_pmotor"));
    QCOMPARE(MemberNames(tree, QStringLiteral("g_motor.pid")), (QStringList{"g_motor.pid.kp", "g_motor.pid.ki"}));

    // "读值" on a structure reads its leaves, which the menu builds first.
    tree->selectionModel()->select(top("g_pmotor"), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_prompter->AnswerMenu(QStringLiteral("读值"));
    tree->showContextMenu(tree->visualRect(top("g_pmotor")).center());
    QTRY_COMPARE(m_window->events.size(), 1);
    QCOMPARE(m_window->events.at(0).type, int(EVENT_READ_NOW));
    QCOMPARE(m_window->events.at(0).names,
             (QStringList{"g_pmotor->speed", "g_pmotor->pid.kp", "g_pmotor->pid.ki", "g_pmotor->flags.run",
                          "g_pmotor->flags.dir", "g_pmotor->flags.level", "g_pmotor->mode"}));

    // Collecting the variables gives every record, members under their parents.
    QList<VarDef *> vars;
    m_form->CollectVars(vars);
    const auto find = [&vars](const char *name) {
        const auto found = std::find_if(vars.cbegin(), vars.cend(),
                                        [name](const VarDef *var) { return var->name == QLatin1String(name); });
        return found == vars.cend() ? nullptr : *found;
    };
    QVERIFY(find("g_motor"));
    QCOMPARE(find("g_motor")->children.size(), 4);
    QCOMPARE(find("g_motor.flags.level")->bitSize, quint32(5));
    QVERIFY(find("g_pmotor->pid.ki")->IsPtr());
    QCOMPARE(find("g_pmotor->pid.ki")->PtrOffset(), quint32(8));
    QCOMPARE(find("g_table")->originType, QStringLiteral("array[4] of uint16_t"));
    // Array elements stand beside their array, not under it.
    QVERIFY(find("g_table")->children.isEmpty());
    qDeleteAll(vars);
}

void tst_ModelFileForm::engineRecordsAreTheTreesRecords()
{
    m_form->slotMapFileSelected(m_elf, false, true);
    VarHandle *engine = VarHandle::instance();
    const auto fields = [](const VarDef *var) {
        QStringList children;
        for (const VarDef *child : var->children)
            children << child->name;
        return QStringList{var->name, var->desc, QString::number(var->addr), QString::number(var->length),
                           var->originType, var->IsPtr() ? "ptr" : "-", QString::number(var->PtrDepth()),
                           QString::number(var->PtrOffset()), QString::number(var->bitSize),
                           QString::number(var->bitOffset), children.join(QLatin1Char(','))};
    };
    // Whatever the engine is asked for is the record the tree's collection gives, members and all.
    QList<VarDef *> collected;
    m_form->CollectVars(collected);
    QCOMPARE(collected.size(), 27);
    for (const VarDef *var : qAsConst(collected)) {
        const VarDef *made = engine->FindVar(var->name);
        QVERIFY2(made, qPrintable(var->name));
        QCOMPARE(fields(made), fields(var));
    }
    qDeleteAll(collected);
    QVERIFY(!engine->FindVar(QStringLiteral("g_motor.nothing")));
    QVERIFY(!engine->FindVar(QStringLiteral("g_motor.pid.kp.")));

    // An edited cell reaches the engine's record, and the next reload makes the record from the
    // edited texts; a structure edited to no size takes its members out of the engine.
    TreeVarMap *tree = m_form->Tree();
    EngineEventSpy spy;
    const QModelIndex counter = tree->FindIndexByName(QStringLiteral("g_counter"));
    tree->setCurrentIndex(counter.sibling(counter.row(), VAR_COL_ADDR));
    QVERIFY(tree->model()->setData(counter.sibling(counter.row(), VAR_COL_ADDR), QStringLiteral("0x20000040")));
    tree->NotifySetUpdate(VAR_COL_ADDR);
    QTRY_COMPARE(engine->FindVar(QStringLiteral("g_counter"))->addr, quint32(0x20000040));
    const QModelIndex pid = tree->FindIndexByName(QStringLiteral("g_motor.pid"));
    QVERIFY(tree->model()->setData(pid.sibling(pid.row(), VAR_COL_SIZE), QStringLiteral("0")));
    engine->ReloadVars();
    QCOMPARE(engine->FindVar(QStringLiteral("g_counter"))->addr, quint32(0x20000040));
    QVERIFY(!engine->FindVar(QStringLiteral("g_motor.pid")));
    QVERIFY(!engine->FindVar(QStringLiteral("g_motor.pid.kp")));
    QCOMPARE(engine->FindVar(QStringLiteral("g_motor"))->children.size(), 3);
    QCOMPARE(spy.setChanges, 0);
}

void tst_ModelFileForm::namesSharedByTwoUnits()
{
    // Statics of two units of one file name in two folders keep one name: the second unit's
    // arrays take the nodes of the first's and of their elements, their further elements come
    // after them, and the nodes show the second unit's records.
    const QString other = m_dir.filePath(QStringLiteral("b/model_fw_statics.c"));
    QVERIFY(WriteFile(other, "#include <stdint.h>\n"
                             "struct Pid { float kp; float ki; };\n"
                             "static uint16_t s_buf[6] = {1, 2, 3, 4, 5, 6};\n"
                             "static struct Pid s_pids[3];\n"
                             "int statics_sum_b(void) { return s_buf[5] + (int)s_pids[2].ki; }\n"));
    QString error;
    const QString elf = Compile(QStringLiteral("fw_statics.elf"), {}, error,
                                {kFixtures + QStringLiteral("/model_fw_statics.c"), other});
    QVERIFY2(!elf.isEmpty(), qPrintable(error));
    m_form->slotMapFileSelected(elf, false, true);
    TreeVarMap *tree = m_form->Tree();
    const QString buf = QStringLiteral("model_fw_statics::s_buf");
    const QString pids = QStringLiteral("model_fw_statics::s_pids");
    QStringList names{"g_counter", "g_mode", "g_motor", "g_pmotor", "g_table", "g_table[0]", "g_table[1]",
                      "g_table[2]", "g_table[3]", buf};
    for (int i = 0; i < 6; ++i)
        names << buf + QStringLiteral("[%1]").arg(i);
    names << pids << pids + "[0]" << pids + "[1]" << pids + "[2]";
    QCOMPARE(TopLevelNames(tree), names);
    QCOMPARE(MemberNames(tree, pids + "[1]"), (QStringList{pids + "[1].kp", pids + "[1].ki"}));
    QCOMPARE(MemberNames(tree, pids + "[2]"), (QStringList{pids + "[2].kp", pids + "[2].ki"}));

    VarHandle *engine = VarHandle::instance();
    const VarDef *bufVar = engine->FindVar(buf);
    QVERIFY(bufVar);
    QCOMPARE(bufVar->length, quint32(12));
    QCOMPARE(engine->FindVar(buf + "[1]")->addr, bufVar->addr + 2);
    QCOMPARE(engine->FindVar(buf + "[5]")->addr, bufVar->addr + 10);
    const VarDef *pidsVar = engine->FindVar(pids);
    QVERIFY(pidsVar);
    QCOMPARE(pidsVar->length, quint32(24));
    QCOMPARE(engine->FindVar(pids + "[2].ki")->addr, pidsVar->addr + 20);
    QCOMPARE(ItemTexts(tree, buf + "[5]").at(VAR_COL_ADDR).toUInt(nullptr, 16), bufVar->addr + 10);
}

void tst_ModelFileForm::overAMillionRecords()
{
    // 1.12 million records (the top level is then found in stretches of records side by side):
    // a hundred arrays of structures that hold arrays, and a static array of one name in two
    // units, whose second unit's elements fill the first's nodes.
    const QByteArray types = "struct Pt { int x; int y; };\nstruct Row { struct Pt p[60]; int n; };\n";
    QByteArray first = types;
    for (int k = 0; k < 100; ++k)
        first += "struct Row big" + QByteArray::number(k) + "[60];\n";
    first += "static struct Row s_rows[60];\nint rows_a(void) { return s_rows[59].n; }\n";
    const QByteArray second = types + "static struct Row s_rows[60];\nint rows_b(void) { return s_rows[1].n; }\n";
    const QString firstPath = m_dir.filePath(QStringLiteral("big_a/rows.c"));
    const QString secondPath = m_dir.filePath(QStringLiteral("big_b/rows.c"));
    QVERIFY(WriteFile(firstPath, first));
    QVERIFY(WriteFile(secondPath, second));
    QString error;
    const QString elf = Compile(QStringLiteral("fw_big.elf"), {}, error, {firstPath, secondPath});
    QVERIFY2(!elf.isEmpty(), qPrintable(error));
    m_form->slotMapFileSelected(elf, false, true);
    QVERIFY2(m_form->LastError().isEmpty(), qPrintable(m_form->LastError()));
    TreeVarMap *tree = m_form->Tree();
    const QStringList tops = TopLevelNames(tree);
    QCOMPARE(tops.filter(QRegularExpression(QStringLiteral("^big\\d+(\\[\\d+\\])?$"))).size(), 100 * 61);
    for (const int k : {0, 41, 99}) {
        const QString var = QStringLiteral("big%1").arg(k);
        const int at = tops.indexOf(var);
        QVERIFY2(at >= 0, qPrintable(var));
        for (int i = 0; i < 60; ++i)
            QCOMPARE(tops.value(at + 1 + i), var + QStringLiteral("[%1]").arg(i));
        // An element's members, the elements of its array beside the array.
        const QString element = var + QStringLiteral("[37]");
        QStringList members{element + ".p"};
        for (int i = 0; i < 60; ++i)
            members << element + QStringLiteral(".p[%1]").arg(i);
        members << element + ".n";
        QCOMPARE(MemberNames(tree, element), members);
        QCOMPARE(MemberNames(tree, element + ".p[59]"), (QStringList{element + ".p[59].x", element + ".p[59].y"}));
    }
    const QString rows = QStringLiteral("rows::s_rows");
    QCOMPARE(tops.count(rows), 1);
    QCOMPARE(tops.count(rows + "[59]"), 1);
    QCOMPARE(MemberNames(tree, rows + "[59]").size(), 62);

    // The engine reads the records the tree shows: a Row is 60 * 8 + 4 bytes.
    VarHandle *engine = VarHandle::instance();
    const VarDef *last = engine->FindVar(QStringLiteral("big99"));
    QVERIFY(last);
    QCOMPARE(engine->FindVar(QStringLiteral("big99[59].p[59].y"))->addr, last->addr + 59 * 484 + 59 * 8 + 4);
    QCOMPARE(ItemTexts(tree, QStringLiteral("big41[37]")).at(VAR_COL_ADDR).toUInt(nullptr, 16),
             engine->FindVar(QStringLiteral("big41"))->addr + 37 * 484);
}

void tst_ModelFileForm::reloadWithAChangedFile()
{
    const QString path = m_dir.filePath(QStringLiteral("changing/fw.elf"));
    QVERIFY(WriteFile(path, ReadFile(m_elf)));
    m_form->slotMapFileSelected(path, false, true);
    VarHandle *engine = VarHandle::instance();
    QCOMPARE(engine->FindVar(QStringLiteral("g_mode"))->originType, QStringLiteral("MotorMode"));
    const quint64 generation = engine->Generation();

    // The firmware was rebuilt with another enumeration: the reload shows and reads the new one.
    // (The two builds may have one size; the rebuild is later.)
    const QDateTime built = QFileInfo(path).lastModified();
    QVERIFY(WriteFile(path, ReadFile(m_altElf)));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(built.addSecs(5), QFileDevice::FileModificationTime));
    }
    QVERIFY(m_form->IsModelFileChanged());
    m_form->ReloadModelFile();
    QVERIFY(engine->Generation() > generation);
    QCOMPARE(engine->FindVar(QStringLiteral("g_mode"))->originType, QStringLiteral("DriveMode"));
    QCOMPARE(ItemTexts(m_form->Tree(), QStringLiteral("g_mode")).at(VAR_COL_TYPE), QStringLiteral("DriveMode"));
    QCOMPARE(engine->FindVar(QStringLiteral("g_pmotor->pid.ki"))->PtrOffsets(), (QList<quint32>{8}));
}

void tst_ModelFileForm::filterAppliesAfterTyping()
{
    m_form->slotMapFileSelected(m_elf, false, false);
    auto *filter = m_form->findChild<QLineEdit *>(QStringLiteral("editFilter"));
    QVERIFY(filter);
    TreeVarMap *tree = m_form->Tree();
    tree->expand(tree->FindIndexByName(QStringLiteral("g_motor")));
    QTest::keyClicks(filter, QStringLiteral("KI"));
    QVERIFY(Shown(tree, QStringLiteral("g_counter")));
    QTRY_VERIFY_WITH_TIMEOUT(!Shown(tree, QStringLiteral("g_counter")), 5000);
    QCOMPARE(TopLevelNames(tree), (QStringList{"g_motor", "g_pmotor"}));
    QCOMPARE(MemberNames(tree, QStringLiteral("g_pmotor->pid")), QStringList{"g_pmotor->pid.ki"});
    QVERIFY(!Shown(tree, QStringLiteral("g_motor.pid.kp")));
    // The ancestors of a match are expanded.
    QVERIFY(tree->isExpanded(tree->FindIndexByName(QStringLiteral("g_pmotor->pid"))));

    // A pattern that is no valid expression matches nothing.
    filter->setText(QStringLiteral("(["));
    QTRY_COMPARE_WITH_TIMEOUT(tree->model()->rowCount(), 0, 5000);

    m_form->on_btnClear_clicked();
    QCOMPARE(filter->text(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(Shown(tree, QStringLiteral("g_counter")), 5000);
    QCOMPARE(TopLevelNames(tree).size(), 9);
    // Expanded rows stay expanded, those the user expanded and those the filter did.
    QVERIFY(tree->isExpanded(tree->FindIndexByName(QStringLiteral("g_motor"))));
    QVERIFY(tree->isExpanded(tree->FindIndexByName(QStringLiteral("g_pmotor->pid"))));
    QVERIFY(!tree->isExpanded(tree->FindIndexByName(QStringLiteral("g_motor.flags"))));
}

void tst_ModelFileForm::dragTextOfTheSelection()
{
    m_form->slotMapFileSelected(m_elf, false, false);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    TreeVarMap *tree = m_form->Tree();
    tree->expand(tree->FindIndexByName(QStringLiteral("g_motor")));
    tree->expand(tree->FindIndexByName(QStringLiteral("g_motor.pid")));
    QItemSelectionModel *selection = tree->selectionModel();
    for (const QString &name : {QStringLiteral("g_motor.pid.kp"), QStringLiteral("g_motor")})
        selection->select(tree->FindIndexByName(name), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // A press that adds a row to the selection takes the names of the rows none of whose
    // ancestors is taken.
    const QModelIndex counter = tree->FindIndexByName(QStringLiteral("g_counter"));
    QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::ControlModifier, tree->visualRect(counter).center());
    QCOMPARE(tree->DragName(), QStringLiteral("g_motor$g_counter"));
    QCOMPARE(tree->PressPos(), tree->visualRect(counter).center());
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::ControlModifier, tree->visualRect(counter).center());

    // A member selected alone drags its full name, "->" kept.
    tree->expand(tree->FindIndexByName(QStringLiteral("g_pmotor")));
    const QModelIndex speed = tree->FindIndexByName(QStringLiteral("g_pmotor->speed"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(speed).center());
    QCOMPARE(tree->DragName(), QStringLiteral("g_pmotor->speed"));
}

// The point chooser's tree stays with the form between dialogs; every dialog finds it as a new
// one: all variables shown, nothing expanded, only the preselected point current, the columns at
// their first widths.
void tst_ModelFileForm::pointChooserStartsAfreshEachOpening()
{
    m_form->slotMapFileSelected(m_elf, false, false);
    struct Seen
    {
        QPointer<PointSelTree> tree;
        int tops = -1;
        bool motorExpanded = true;
        QString current;
        QList<int> widths;
    };
    const auto look = [](PointSelDlg *chooser) {
        Seen seen;
        seen.tree = chooser->Tree();
        seen.tops = seen.tree->model()->rowCount();
        seen.motorExpanded = seen.tree->isExpanded(seen.tree->FindIndexByName(QStringLiteral("g_motor")))
                             || seen.tree->isExpanded(seen.tree->FindIndexByName(QStringLiteral("g_pmotor")));
        seen.current = VarNameOf(seen.tree->currentIndex());
        for (int column = 0; column < PointSelTree::COLUMN_COUNT; ++column)
            seen.widths << seen.tree->columnWidth(column);
        return seen;
    };

    Seen first;
    m_prompter->AnswerDialog([&](QDialog *dialog) {
        auto *chooser = qobject_cast<PointSelDlg *>(dialog);
        first = look(chooser);
        PointSelTree *tree = chooser->Tree();
        chooser->findChild<QLineEdit *>(QStringLiteral("editFilter"))->setText(QStringLiteral("kp"));
        tree->expand(tree->FindIndexByName(QStringLiteral("g_pmotor")));
        tree->setCurrentIndex(tree->FindIndexByName(QStringLiteral("g_motor.pid.kp")));
        tree->setColumnWidth(0, 50);
        tree->setColumnWidth(1, 300);
        chooser->on_btnOK_clicked();
        return chooser->result();
    });
    QString name;
    QString addr;
    QString width;
    QVERIFY(SelectPoint(nullptr, QString(), name, addr, width, POINT_LEAVES_ONLY));
    QCOMPARE(name, QStringLiteral("g_motor.pid.kp"));
    QVERIFY(first.tops > 3);
    QVERIFY(!first.motorExpanded);
    QCOMPARE(first.current, QString());
    QCOMPARE(first.widths.value(0), 200);
    QVERIFY(first.tree);
    QCOMPARE(first.tree->parentWidget(), m_form.get());
    QVERIFY(first.tree->isHidden());

    Seen second;
    bool ownTreeBeside = false;
    m_prompter->AnswerDialog([&](QDialog *dialog) {
        auto *chooser = qobject_cast<PointSelDlg *>(dialog);
        second = look(chooser);
        {
            // A dialog made while the tree is lent has one of its own.
            PointSelDlg beside;
            ownTreeBeside = beside.Tree() != chooser->Tree() && beside.Tree()->model()->rowCount() == second.tops;
        }
        chooser->on_btnOK_clicked();
        return chooser->result();
    });
    QVERIFY(SelectPoint(nullptr, QStringLiteral("g_counter"), name, addr, width, POINT_LEAVES_ONLY));
    QCOMPARE(name, QStringLiteral("g_counter"));
    QCOMPARE(second.tree.data(), first.tree.data());
    QCOMPARE(second.tops, first.tops);
    QVERIFY(!second.motorExpanded);
    QCOMPARE(second.current, QStringLiteral("g_counter"));
    QCOMPARE(second.widths, first.widths);
    QVERIFY(ownTreeBeside);
    QCOMPARE(first.tree->parentWidget(), m_form.get());
}

QTEST_MAIN(tst_ModelFileForm)
#include "tst_modelfileform.moc"
