// What a project holds beyond the windows' own settings, through the real main window: forms
// of kinds the program has no window for and the whole tree of custom variables are saved
// back as they were read; damaged numbers take their defaults, with a warning each in the run
// log and one tip that counts them; an import of custom variables that the project could not
// keep is refused with its reason and leaves the variables as they were.
#include "mainwindow.h"
#include "mainwindowfixture.h"

#include "cprojectfile.h"
#include "cprojectwriter.h"
#include "formtype.h"
#include "frmlog.h"
#include "frmvarplot.h"
#include "frmvarset.h"
#include "frmvarview.h"
#include "globalparams.h"
#include "projectbounds.h"
#include "projecttextdiff.h"
#include "traymessagedlg.h"
#include "treevarset.h"
#include "vardef.h"
#include "varhandle.h"
#include "varitem.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

namespace {

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray FormsOf(const QByteArray &text)
{
    return text.mid(text.indexOf("<forms>"));
}

VarItemInfo CustomVar(const QString &name, const QString &desc, const QString &addr, const QString &size,
                      const QString &type)
{
    return VarItemInfo::FromTexts({name, desc, addr, size, type, QString(), QStringLiteral("false"),
                                   QStringLiteral("0"), QString(), QStringLiteral("0"), QStringLiteral("0")});
}

// A project file with the custom-variable tree and forms of kinds the program cannot show,
// loaded and saved by the window; the saved text.
QByteArray LoadAndSave(MainWindowFixture &fixture, const QString &folder, const QByteArray &unknown)
{
    ProjectData project;
    ProjectForm custom;
    custom.type = FORM_CUSTOM_VARS;
    custom.title = QStringLiteral("自定义变量");
    custom.customVars << CustomVar(QStringLiteral("motor"), QStringLiteral("电机"), QStringLiteral("0x20000100"),
                                   QStringLiteral("8"), QStringLiteral("struct"))
                      << CustomVar(QStringLiteral("motor.speed"), QStringLiteral("速度"), QStringLiteral("0x20000100"),
                                   QStringLiteral("4"), QStringLiteral("float"))
                      << CustomVar(QStringLiteral("motor.pos"), QStringLiteral("位置"), QStringLiteral("0x20000104"),
                                   QStringLiteral("4"), QStringLiteral("int"))
                      << CustomVar(QStringLiteral("g_flag"), QStringLiteral("标志"), QStringLiteral("0x20000200"),
                                   QStringLiteral("1"), QStringLiteral("char"));
    project.forms << custom;
    QByteArray text = CProjectWriter::Write(project);
    text.insert(text.indexOf("    </forms>"), unknown);
    const QString first = folder + QStringLiteral("/first.orvane");
    const QString second = folder + QStringLiteral("/second.orvane");
    QString error;
    if (!CProjectFile::Save(first, text, nullptr) || !fixture->LoadProj(first, &error)
        || !fixture->SaveProj(second, &error))
        return error.toUtf8();
    return FileBytes(second);
}

// Saved again by the window, the forms of the file are those of saved, byte for byte; the
// first difference, empty when there is none.
QByteArray SavedAgainDifference(MainWindowFixture &fixture, const QString &folder, const QByteArray &saved)
{
    const QString third = folder + QStringLiteral("/third.orvane");
    QString error;
    if (!fixture->SaveProj(third, &error))
        return error.toUtf8();
    return FirstDifference(FormsOf(FileBytes(third)), FormsOf(saved));
}

const QByteArray kUnknownForms =
    "        <form type=\"99\" title=\"future\" page=\"1\">\n"
    "            <var name=\"g\" desc=\"&lt;d&gt;\"/>\n"
    "        </form>\n"
    "        <form type=\"-1\" title=\"minus\"/>\n";

} // namespace

class TestProjectContent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void unknownFormsSurviveSaving();
    void customTreeSurvivesSaving();
    void damagedNumbersTakeDefaultsWithOneTip();
    void importBeyondWhatAProjectKeepsIsRefused_data();
    void importBeyondWhatAProjectKeepsIsRefused();
};

void TestProjectContent::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
}

void TestProjectContent::unknownFormsSurviveSaving()
{
    MainWindowFixture fixture;
    QTemporaryDir dir;
    const QByteArray saved = LoadAndSave(fixture, dir.path(), kUnknownForms);
    QVERIFY2(saved.contains(kUnknownForms), saved.constData());

    // Saved again unchanged, byte for byte.
    QString error;
    QVERIFY2(fixture->LoadProj(dir.filePath(QStringLiteral("second.orvane")), &error), qPrintable(error));
    const QByteArray difference = SavedAgainDifference(fixture, dir.path(), saved);
    QVERIFY2(difference.isEmpty(), difference.constData());
}

void TestProjectContent::customTreeSurvivesSaving()
{
    MainWindowFixture fixture;
    QTemporaryDir dir;
    const QByteArray saved = LoadAndSave(fixture, dir.path(), QByteArray());
    const int parent = saved.indexOf("<var name=\"motor\" desc=\"电机\" addr=\"0x20000100\" size=\"8\" type=\"struct\"");
    QVERIFY2(parent > 0, saved.constData());
    QVERIFY(parent < saved.indexOf("<var name=\"motor.speed\""));

    // Opened again, the members sit under their structure and reach the engine.
    QString error;
    QVERIFY2(fixture->LoadProj(dir.filePath(QStringLiteral("second.orvane")), &error), qPrintable(error));
    TreeVarSet *tree = fixture->GetFrmVarSet()->Tree();
    QCOMPARE(tree->topLevelItemCount(), 2);
    QTreeWidgetItem *motor = tree->topLevelItem(0);
    QCOMPARE(motor->text(VAR_COL_DESC), QStringLiteral("电机"));
    QCOMPARE(motor->childCount(), 2);
    QCOMPARE(motor->child(1)->text(VAR_COL_NAME), QStringLiteral("pos"));
    VarDef *speed = VarHandle::instance()->FindVar(QStringLiteral("motor.speed"));
    QVERIFY(speed);
    VarDef *structure = VarHandle::instance()->FindVar(QStringLiteral("motor"));
    QVERIFY(structure && structure->children.contains(speed));

    const QByteArray difference = SavedAgainDifference(fixture, dir.path(), saved);
    QVERIFY2(difference.isEmpty(), difference.constData());
}

void TestProjectContent::damagedNumbersTakeDefaultsWithOneTip()
{
    MainWindowFixture fixture;
    fixture.InstallMessageHandler();
    QTemporaryDir dir;
    const QByteArray text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<orvane appVersion=\"v1.5.0\">"
        "<params><param name=\"uiInterval\" value=\"0\"/><param name=\"maxPoint\" value=\"-3\"/></params><forms>"
        "<form type=\"7\" title=\"数值0\" page=\"0\" visible=\"1\"><var name=\"g_speed\" interval=\"-5\"/></form>"
        "<form type=\"8\" title=\"曲线0\" page=\"0\" visible=\"1\" xCount=\"nan\"/>"
        "</forms></orvane>";
    const QString path = dir.filePath(QStringLiteral("damaged.orvane"));
    QVERIFY(CProjectFile::Save(path, text, nullptr));
    g_globalParams = GlobalParams();

    QString error;
    QVERIFY2(fixture->LoadProj(path, &error), qPrintable(error));
    QCOMPARE(g_globalParams.uiInterval, 20);
    QCOMPARE(g_globalParams.maxPoint, 20);
    FrmVarView *view = fixture->GetViewForms().value(0);
    QVERIFY(view);
    QList<RttVarRow *> rows;
    view->GetVars(rows);
    QCOMPARE(rows.size(), 1);
    // The row takes the period new rows get.
    QCOMPARE(rows.first()->interval, QString::number(g_globalParams.sampleInterval));
    qDeleteAll(rows);
    QCOMPARE(fixture->GetPlotForms().value(0)->GetGraphParam().xCount, 1000.0);

    TrayMessageDlg *tip = TrayMessageDlg::Current();
    QVERIFY(tip);
    QVERIFY2(tip->Text().contains(QStringLiteral("4 处")), qPrintable(tip->Text()));
    QTextBrowser *log = fixture->GetFrmLog()->View();
    for (const char *named : {"uiInterval", "maxPoint", "form 1 \"数值0\": attribute interval \"-5\"",
                              "form 2 \"曲线0\": attribute xCount \"nan\""})
        QTRY_VERIFY2(log->toPlainText().contains(QString::fromUtf8(named)), named);
}

void TestProjectContent::importBeyondWhatAProjectKeepsIsRefused_data()
{
    QTest::addColumn<qint64>("variables"); // lines of the file; 0: a sparse file of that size
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("quotes"); // names of that many quote characters, the other fields empty
    QTest::addColumn<QString>("reason");
    QTest::newRow("more variables than a project keeps")
        << qint64(ProjectBounds::MAX_CUSTOM_VARS + 1) << qint64(0) << 0 << QString::number(ProjectBounds::MAX_CUSTOM_VARS);
    QTest::newRow("more text than a project keeps (3 GB)")
        << qint64(0) << qint64(3) * 1024 * 1024 * 1024 << 0 << QString::number(ProjectBounds::MAX_TEXT_TOTAL);
    // Within every bound of the file, but written six bytes a character ("&quot;"): a project
    // file larger than one the program opens.
    QTest::newRow("names the project file would hold six times over")
        << qint64(39000) << qint64(0) << 400 << QString::number(CProjectFile::MAX_FILE_SIZE);
}

void TestProjectContent::importBeyondWhatAProjectKeepsIsRefused()
{
    QFETCH(qint64, variables);
    QFETCH(qint64, bytes);
    QFETCH(int, quotes);
    QFETCH(QString, reason);
    MainWindowFixture fixture;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("variables.txt"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray text;
        for (qint64 i = 0; i < variables; ++i) {
            if (quotes > 0)
                text += QByteArray::number(i) + QByteArray(quotes, '"') + '\n';
            else
                text += "g_imported_" + QByteArray::number(i) + ";imported;0x20000000;4;int;;false;0;;0;0\n";
        }
        QVERIFY(file.write(text) == text.size());
        if (bytes > 0)
            QVERIFY(file.resize(bytes));
    }
    QVERIFY(QFileInfo(path).size() <= ProjectBounds::MAX_TEXT_TOTAL || bytes > 0);
    fixture->GetFrmVarSet()->AddVarItem(VarItemInfo::FromTexts({QStringLiteral("g_kept"), QStringLiteral("kept")}));
    TreeVarSet *tree = fixture->GetFrmVarSet()->Tree();
    QCOMPARE(tree->topLevelItemCount(), 1);

    // The user chooses the file from the tree's menu.
    fixture.prompter().AnswerFile(path);
    tree->slotImport();
    const QStringList boxes = fixture.prompter().Messages();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains(path) && boxes.first().contains(reason), qPrintable(boxes.first()));
    // The tab holds what it held, and the project is saved as before.
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->data(0, Qt::UserRole).toString(), QStringLiteral("g_kept"));
    QString error;
    QVERIFY2(fixture->CanSaveProject(&error), qPrintable(error));
}

QTEST_MAIN(TestProjectContent)

#include "tst_projectcontent.moc"
