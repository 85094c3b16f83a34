// Loading a project after another one that names the same firmware, in the real main window:
// the debug information read for the closed project is taken as it was read when the file is
// unchanged on disk, and read again when the file was rebuilt under the same name (replaced,
// or rewritten in place with its old size and modification time), and the descriptions of the
// loaded project are the ones its variables have.
#include "compiledelf.h"
#include "cprojectfile.h"
#include "cprojectreader.h"
#include "cprojectwriter.h"
#include "formtype.h"
#include "frmvarmap.h"
#include "frmvarview.h"
#include "globalparams.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "modelfilevars.h"
#include "projectdata.h"
#include "rttvarrow.h"
#include "varhandle.h"
#include "varpathtree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const QString kMoved = QStringLiteral("g_moved");
const QString kOther = QStringLiteral("g_other");

// Two programs of the same two variables declared in turn: their files have the same size, and
// the variables swap places.
const QByteArray kBefore = "int g_moved;\nint g_other;\nint main(void) { return g_moved + g_other; }\n";
const QByteArray kAfter = "int g_other;\nint g_moved;\nint main(void) { return g_moved + g_other; }\n";


bool SetModified(const QString &path, const struct timespec &modified)
{
    const struct timespec times[2] = {modified, modified};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

struct timespec ModifiedOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

} // namespace

class tst_LoadSameFirmware : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unchangedFirmwareIsTakenAsRead();
    void rebuiltFirmwareIsReadAgain_data();
    void rebuiltFirmwareIsReadAgain();
    void descriptionsAreTheLoadedProjects();

private:
    // The records the model-file form shows.
    const CModelFileVars *ShownVars() const;
    // A project of one value window watching both variables, over the model file, saved as
    // path, with the descriptions given to the model file's variables; made in the window.
    bool SaveProject(const QString &path, const QList<QPair<QString, QString>> &descriptions, QString &error);

    QTemporaryDir m_dir;
    QString m_before;
    QString m_after;
    QString m_model;
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void tst_LoadSameFirmware::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    QVERIFY(m_dir.isValid());
    QString error;
    m_before = CompileElf(m_dir.path(), QStringLiteral("build1"), kBefore, error);
    QVERIFY2(!m_before.isEmpty(), qPrintable(error));
    m_after = CompileElf(m_dir.path(), QStringLiteral("build2"), kAfter, error);
    QVERIFY2(!m_after.isEmpty(), qPrintable(error));
    QCOMPARE(QFileInfo(m_after).size(), QFileInfo(m_before).size());
    QVERIFY(SymbolAddress(m_before, kMoved) != SymbolAddress(m_after, kMoved));
    m_model = m_dir.filePath(QStringLiteral("model.elf"));
}

void tst_LoadSameFirmware::init()
{
    g_globalParams = GlobalParams();
    QFile::remove(m_model);
    QVERIFY(QFile::copy(m_before, m_model));
    m_fixture = std::make_unique<MainWindowFixture>();
}

void tst_LoadSameFirmware::cleanup()
{
    m_fixture.reset();
}

const CModelFileVars *tst_LoadSameFirmware::ShownVars() const
{
    const QSharedPointer<CVarPathTree> tree = m_fixture->window()->GetFrmVarMap()->PathTree();
    return tree ? tree->SharedVars().data() : nullptr;
}

bool tst_LoadSameFirmware::SaveProject(const QString &path, const QList<QPair<QString, QString>> &descriptions,
                                       QString &error)
{
    MainWindow *window = m_fixture->window();
    window->GetFrmVarMap()->SetPathText(m_model);
    window->GetFrmVarMap()->ReloadModelFile();
    window->CreateDock(FORM_VALUE, QStringLiteral("数值"), Qt::RightDockWidgetArea, -1);
    auto *view = qobject_cast<FrmVarView *>(window->FindForm(FORM_VALUE, QStringLiteral("数值")));
    if (!view) {
        error = QStringLiteral("no value window");
        return false;
    }
    for (const QString &name : {kMoved, kOther}) {
        RttVarRow row;
        row.name = name;
        view->AddVar(row);
    }
    if (!window->SaveProj(path, &error))
        return false;
    if (descriptions.isEmpty())
        return true;
    // The descriptions as the form's file element keeps them.
    QByteArray text;
    ProjectData project;
    if (!CProjectFile::Load(path, text, &error) || !CProjectReader::Read(text, GlobalParams(), project, &error))
        return false;
    for (ProjectForm &form : project.forms) {
        if (form.type == FORM_CODE_VARS)
            form.descriptions = descriptions;
    }
    return CProjectFile::Save(path, CProjectWriter::Write(project), &error);
}

// A project loaded again over itself takes the records of the firmware as they were read.
void tst_LoadSameFirmware::unchangedFirmwareIsTakenAsRead()
{
    const QString project = m_dir.filePath(QStringLiteral("same.orvane"));
    QString error;
    QVERIFY2(SaveProject(project, {}, error), qPrintable(error));
    MainWindow *window = m_fixture->window();

    QVERIFY2(window->LoadProj(project, &error), qPrintable(error));
    const CModelFileVars *first = ShownVars();
    QVERIFY(first);
    const quint32 address = SymbolAddress(m_before, kMoved);
    QCOMPARE(VarHandle::instance()->GetVarAddr(kMoved), address);

    QVERIFY2(window->LoadProj(project, &error), qPrintable(error));
    QCOMPARE(ShownVars(), first);
    QCOMPARE(VarHandle::instance()->GetVarAddr(kMoved), address);
    QCOMPARE(VarHandle::instance()->GetVarAddr(kOther), SymbolAddress(m_before, kOther));
    QVERIFY(!window->GetFrmVarMap()->IsModelFileChanged());
}

void tst_LoadSameFirmware::rebuiltFirmwareIsReadAgain_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("put in place of the old file") << false;
    QTest::newRow("written over the old file") << true;
}

// A firmware rebuilt between two loads under the same name, of the same size and given the
// old file's modification time, is another file: its variables have their new addresses.
void tst_LoadSameFirmware::rebuiltFirmwareIsReadAgain()
{
    QFETCH(bool, inPlace);
    const QString project = m_dir.filePath(QStringLiteral("rebuilt.orvane"));
    QString error;
    QVERIFY2(SaveProject(project, {}, error), qPrintable(error));
    MainWindow *window = m_fixture->window();
    QVERIFY2(window->LoadProj(project, &error), qPrintable(error));
    QCOMPARE(VarHandle::instance()->GetVarAddr(kMoved), SymbolAddress(m_before, kMoved));

    const struct timespec modified = ModifiedOf(m_model);
    if (inPlace) {
        QFile source(m_after);
        QFile target(m_model);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY(target.open(QIODevice::ReadWrite));
        const QByteArray bytes = source.readAll();
        QCOMPARE(target.write(bytes), qint64(bytes.size()));
        target.close();
    } else {
        QVERIFY(QFile::remove(m_model));
        QVERIFY(QFile::copy(m_after, m_model));
    }
    QVERIFY(SetModified(m_model, modified));
    QCOMPARE(QFileInfo(m_model).size(), QFileInfo(m_before).size());

    QVERIFY2(window->LoadProj(project, &error), qPrintable(error));
    QCOMPARE(VarHandle::instance()->GetVarAddr(kMoved), SymbolAddress(m_after, kMoved));
    QCOMPARE(VarHandle::instance()->GetVarAddr(kOther), SymbolAddress(m_after, kOther));
}

// Two projects over one firmware with different descriptions: each load shows its own.
void tst_LoadSameFirmware::descriptionsAreTheLoadedProjects()
{
    const QString plain = m_dir.filePath(QStringLiteral("plain.orvane"));
    const QString described = m_dir.filePath(QStringLiteral("described.orvane"));
    QString error;
    QVERIFY2(SaveProject(plain, {}, error), qPrintable(error));
    QVERIFY2(SaveProject(described, {{kMoved, QStringLiteral("速度")}}, error), qPrintable(error));
    MainWindow *window = m_fixture->window();

    QVERIFY2(window->LoadProj(plain, &error), qPrintable(error));
    QCOMPARE(VarHandle::instance()->GetVarDesc(kMoved), kMoved);
    QVERIFY2(window->LoadProj(described, &error), qPrintable(error));
    QCOMPARE(VarHandle::instance()->GetVarDesc(kMoved), QStringLiteral("速度"));
    QVERIFY2(window->LoadProj(plain, &error), qPrintable(error));
    QCOMPARE(VarHandle::instance()->GetVarDesc(kMoved), kMoved);
}

QTEST_MAIN(tst_LoadSameFirmware)
#include "tst_loadsamefirmware.moc"
