// The model-file form on the user's road, with the real engine and the simulated target program
// over the TCP-client link: the simulated target's own model file is loaded, a value window
// watches variables the engine makes into records only when they are watched (a structure with
// its members, a scalar), the point chooser lists the form's variables and adds one, and the
// values read from the target reach the rows. A reload of the file gives the engine new records
// and the rows go on; a damaged file leaves the engine without the firmware's variables. Each
// connect makes the records anew, as the tab's texts (edited ones included) say at that moment.
#include "fakeenginewindow.h"
#include "fakeprompter.h"
#include "frmvarmap.h"
#include "frmvarview.h"
#include "globalparams.h"
#include "ivarsource.h"
#include "linktype.h"
#include "modelfilevars.h"
#include "modelvarsource.h"
#include "pointseldlg.h"
#include "pointseltree.h"
#include "simtargetrunner.h"
#include "symreader.h"
#include "traymessagedlg.h"
#include "treevarmap.h"
#include "treevarview.h"
#include "vardef.h"
#include "varhandle.h"
#include "vartreeindex.h"
#include "varpathtree.h"
#include "vartreefunc.h"
#include "vartreewidget.h"

#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kMotor = QStringLiteral("g_motor");
const QString kCounter = QStringLiteral("g_counter");
const QString kSine = QStringLiteral("g_sine");

// The engine's window with the model-file tab as the program has it: its variables reach the
// engine as a source, and the value window picks what it watches.
class SourceWindow : public FakeEngineWindow
{
public:
    FrmVarView *view = nullptr;

    QSharedPointer<IVarSource> ModelVarSource() override
    {
        return frmVarMap ? frmVarMap->VarSource() : QSharedPointer<IVarSource>();
    }
    void CollectPollVars(QList<VarDef *> &allVars, QList<VarDef *> &watched) override
    {
        if (view)
            view->CollectReadVars(allVars, watched);
    }
    void ReloadValueWindows() override
    {
        FakeEngineWindow::ReloadValueWindows();
        if (view)
            view->RefreshAddresses();
    }
};

QString Cell(const TreeVarView &tree, const QString &name, int column)
{
    return tree.GetCellText(tree.FindRowItem(name), column);
}

// A record's definition and its members', one line each, as the model file and the tab's texts
// make it (not what the windows set on it since).
void Definitions(const VarDef *var, QStringList &lines)
{
    QStringList offsets;
    for (quint32 offset : var->PtrOffsets())
        offsets << QString::number(offset);
    lines << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11|%12|%13|%14")
                 .arg(var->name, var->desc, var->funcDesc)
                 .arg(var->addr)
                 .arg(var->length)
                 .arg(var->originType)
                 .arg(var->originShowType)
                 .arg(var->IsPtr())
                 .arg(var->PtrOffset())
                 .arg(offsets.join(QLatin1Char(',')))
                 .arg(var->bitSize)
                 .arg(var->bitOffset)
                 .arg(var->isPeriph)
                 .arg(var->isRegister);
    for (const VarDef *child : var->children)
        Definitions(child, lines);
}

// What a source of the tab's texts as they are now makes of the names, made by itself.
QStringList FreshDefinitions(const FrmVarMap &map, const QStringList &names)
{
    const QSharedPointer<CVarPathTree> tree = map.Tree()->PathTree();
    CModelVarSource source(tree->SharedVars(), tree->Edits());
    QStringList lines;
    QList<VarDef *> made;
    for (const QString &name : names) {
        if (const VarDef *var = source.Take(name, made))
            Definitions(var, lines);
    }
    qDeleteAll(made);
    return lines;
}

// A record's definition as Definitions gives it, "none" for no record; the record deleted.
QString Definition(VarDef *made)
{
    std::unique_ptr<VarDef> var(made);
    QStringList lines;
    if (var)
        Definitions(var.get(), lines);
    return lines.isEmpty() ? QStringLiteral("none") : lines.join(QLatin1Char('\n'));
}

QStringList EngineDefinitions(const QStringList &names)
{
    QStringList lines;
    for (const QString &name : names) {
        if (const VarDef *var = VarHandle::instance()->FindVar(name))
            Definitions(var, lines);
    }
    return lines;
}

} // namespace

class tst_ModelFileFormTarget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void watchedVariablesAreReadFromTheTarget();
    void reloadGivesNewRecordsAndTheRowsGoOn_data();
    void reloadGivesNewRecordsAndTheRowsGoOn();
    void damagedFileLeavesNoFirmwareVariables();
    void eachConnectMakesTheRecordsAsTheTextsSay();
    void recordsMadeFromFieldsEqualThoseOfTheTexts();

private:
    // Waits for a decoded entry of each name to arrive after now (a structure's entry holds
    // no values of its own: its members take theirs from its samples).
    void WaitValues(const QStringList &names)
    {
        m_window->ClearReceived();
        for (const QString &name : names)
            QTRY_VERIFY2_WITH_TIMEOUT(m_window->values.contains(name), qPrintable(name), 10000);
    }

    QTemporaryDir m_dir;
    QString m_elf;
    std::unique_ptr<CSimTargetRunner> m_target;
    std::unique_ptr<FakePrompter> m_prompter;
    std::unique_ptr<SourceWindow> m_window;
    std::unique_ptr<FrmVarMap> m_map;
    std::unique_ptr<FrmVarView> m_view;
};

void tst_ModelFileFormTarget::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_elf = m_dir.filePath(QStringLiteral("simdemo.elf"));
    QVERIFY(QFile::copy(QStringLiteral(SIMDEMO_ELF), m_elf));
    VarHandle::instance();
}

void tst_ModelFileFormTarget::init()
{
    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.uiInterval = 20;
    g_globalParams.sampleInterval = 10;
    m_target = std::make_unique<CSimTargetRunner>();
    QString error;
    QVERIFY2(m_target->Start({QStringLiteral("--listen"), QStringLiteral("0")}, error), qPrintable(error));
    g_globalParams.remotePort = QString::number(m_target->Port());

    m_prompter = std::make_unique<FakePrompter>();
    m_window = std::make_unique<SourceWindow>();
    m_window->Install();
    m_map = std::make_unique<FrmVarMap>();
    m_view = std::make_unique<FrmVarView>();
    m_window->frmVarMap = m_map.get();
    m_window->view = m_view.get();
    m_window->onBatch = [this](const SampleBatch &batch) { m_view->UpdateValues(batch); };
    m_map->slotMapFileSelected(m_elf, false, true);
    QCOMPARE(m_map->LastError(), QString());
    m_view->resize(1200, 800);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void tst_ModelFileFormTarget::cleanup()
{
    if (m_window) {
        m_window->onBatch = nullptr;
        m_window->DoDisConnect();
        m_window->view = nullptr;
        m_window->frmVarMap = nullptr;
        VarHandle::instance()->ReloadVars();
    }
    m_view.reset();
    m_map.reset();
    m_window.reset();
    if (m_prompter)
        QCOMPARE(m_prompter->unscripted, 0);
    m_prompter.reset();
    m_target.reset();
    g_globalParams.sampleInterval = 1;
}

void tst_ModelFileFormTarget::watchedVariablesAreReadFromTheTarget()
{
    TreeVarView *tree = m_view->Tree();
    m_view->AddVars({kMotor, kCounter});
    QCOMPARE(tree->TopLevelCount(), 2);
    // The structure's record came with the records of its members.
    QStandardItem *motor = tree->FindRowItem(kMotor);
    QCOMPARE(motor->rowCount(), 5);
    QCOMPARE(Cell(*tree, QStringLiteral("g_motor.position"), VIEW_COL_ADDR),
             QStringLiteral("0x%1").arg(m_target->Address(QStringLiteral("g_motor.position")), 8, 16, QLatin1Char('0')));

    // The point chooser lists the form's variables, nested as the tab shows them.
    m_prompter->AnswerDialog([](QDialog *dialog) {
        auto *chooser = qobject_cast<PointSelDlg *>(dialog);
        if (!chooser)
            return int(QDialog::Rejected);
        PointSelTree *points = chooser->Tree();
        const QModelIndex motorPoint = points->FindIndexByName(kMotor);
        if (points->model()->rowCount(motorPoint) != 5)
            return int(QDialog::Rejected);
        points->setCurrentIndex(points->FindIndexByName(kSine));
        chooser->on_btnOK_clicked();
        return chooser->result();
    });
    tree->slotAdd();
    QCOMPARE(tree->TopLevelCount(), 3);
    QVERIFY(tree->FindRowItem(kSine));

    QVERIFY(m_window->DoConnect());
    // The engine reads the structure as one variable and the scalars; the members take their
    // values from their structure's samples.
    QStringList watched;
    for (const VarDef *var : VarHandle::instance()->GetViewVars())
        watched << var->name;
    QCOMPARE(watched, (QStringList{kMotor, kCounter, kSine}));
    WaitValues({kCounter, kSine, kMotor});
    const QString counter = Cell(*tree, kCounter, VIEW_COL_VALUE);
    QTRY_VERIFY_WITH_TIMEOUT(!Cell(*tree, kCounter, VIEW_COL_VALUE).isEmpty()
                                 && Cell(*tree, kCounter, VIEW_COL_VALUE) != counter,
                             10000);
    QTRY_VERIFY_WITH_TIMEOUT(!Cell(*tree, QStringLiteral("g_motor.position"), VIEW_COL_VALUE).isEmpty(), 10000);
}

void tst_ModelFileFormTarget::reloadGivesNewRecordsAndTheRowsGoOn_data()
{
    QTest::addColumn<bool>("chosenWhileConnected");
    QTest::newRow("firmware rebuilt, link closed around the reload") << false;
    QTest::newRow("file chosen again in the tab while connected") << true;
}

void tst_ModelFileFormTarget::reloadGivesNewRecordsAndTheRowsGoOn()
{
    QFETCH(bool, chosenWhileConnected);
    m_view->AddVars({kMotor, kCounter});
    QVERIFY(m_window->DoConnect());
    WaitValues({kCounter, kMotor});
    const quint64 generation = VarHandle::instance()->Generation();

    if (chosenWhileConnected) {
        // The reads stop while the file is read and go on with the new records.
        m_map->slotMapFileSelected(m_elf, false, true);
        QCOMPARE(m_map->LastError(), QString());
        QVERIFY(m_window->IsConnected());
    } else {
        // The firmware was rebuilt: the main window disconnects, reloads the file and connects.
        {
            QFile file(m_elf);
            QVERIFY(file.open(QIODevice::Append));
            QVERIFY(file.write(QByteArray(16, '\0')) == 16);
        }
        QVERIFY(m_map->IsModelFileChanged());
        m_window->DoDisConnect();
        m_map->ReloadModelFile();
        QVERIFY(!m_map->IsModelFileChanged());
        QVERIFY(m_window->DoConnect());
    }
    QVERIFY(VarHandle::instance()->Generation() > generation);
    QStringList watched;
    for (const VarDef *var : VarHandle::instance()->GetViewVars())
        watched << var->name;
    QCOMPARE(watched, (QStringList{kMotor, kCounter}));
    WaitValues({kCounter, kMotor});
    QCOMPARE(VarHandle::instance()->FindVar(kMotor)->children.size(), 5);
    const QString counter = Cell(*m_view->Tree(), kCounter, VIEW_COL_VALUE);
    QTRY_VERIFY_WITH_TIMEOUT(Cell(*m_view->Tree(), kCounter, VIEW_COL_VALUE) != counter, 10000);
}

void tst_ModelFileFormTarget::damagedFileLeavesNoFirmwareVariables()
{
    TreeVarView *tree = m_view->Tree();
    m_view->AddVars({kCounter});
    QVERIFY(!Cell(*tree, kCounter, VIEW_COL_ADDR).isEmpty());

    // The file is cut in the middle and loaded again: the reader refuses it, the tab is
    // empty, and the engine no longer knows the firmware's variables.
    const QString damaged = m_dir.filePath(QStringLiteral("damaged.elf"));
    QFile source(m_elf);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    QFile out(damaged);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QVERIFY(out.write(bytes.left(bytes.size() / 2)) == bytes.size() / 2);
    out.close();
    m_map->slotMapFileSelected(damaged, false, true);
    QVERIFY(!m_map->LastError().isEmpty());
    QVERIFY(TrayMessageDlg::Current());
    TrayMessageDlg::Current()->close();
    QCOMPARE(m_map->Tree()->model()->rowCount(), 0);
    QVERIFY(!VarHandle::instance()->FindVar(kCounter));
    QCOMPARE(Cell(*tree, kCounter, VIEW_COL_ADDR), QString());
    QVERIFY(m_window->DoConnect());
    QVERIFY(VarHandle::instance()->GetViewVars().isEmpty());
}

void tst_ModelFileFormTarget::eachConnectMakesTheRecordsAsTheTextsSay()
{
    const QStringList names{kMotor, kCounter};
    m_view->AddVars(names);
    VarHandle *engine = VarHandle::instance();
    const QStringList loaded = FreshDefinitions(*m_map, names);
    QCOMPARE(loaded.size(), 7);
    for (int connect = 0; connect < 2; ++connect) {
        const quint64 generation = engine->Generation();
        QVERIFY(m_window->DoConnect());
        QVERIFY(engine->Generation() > generation);
        QCOMPARE(EngineDefinitions(names), loaded);
        WaitValues(names);
        QVERIFY(m_window->DoDisConnect());
    }

    // The user edits texts in the tab: the next connect's records carry them, the others stay.
    const QSharedPointer<CVarPathTree> tree = m_map->Tree()->PathTree();
    QVERIFY(tree->SetText(tree->Find(kCounter), VAR_COL_DESC, QStringLiteral("edited counter")));
    QVERIFY(tree->SetText(tree->Find(QStringLiteral("g_motor.position")), VAR_COL_DESC, QStringLiteral("edited position")));
    const QStringList edited = FreshDefinitions(*m_map, names);
    QVERIFY(edited != loaded);
    QVERIFY(m_window->DoConnect());
    QCOMPARE(EngineDefinitions(names), edited);
    QCOMPARE(engine->FindVar(kCounter)->desc, QStringLiteral("edited counter"));
    WaitValues(names);
    const QString counter = Cell(*m_view->Tree(), kCounter, VIEW_COL_VALUE);
    QTRY_VERIFY_WITH_TIMEOUT(Cell(*m_view->Tree(), kCounter, VIEW_COL_VALUE) != counter, 10000);
}


void tst_ModelFileFormTarget::recordsMadeFromFieldsEqualThoseOfTheTexts()
{
    // Every record of the loaded firmware: structures, members, bit fields, enumerations.
    const QSharedPointer<const CModelFileVars> loaded = m_map->Tree()->PathTree()->SharedVars();
    QVERIFY(loaded->Vars().size() > 20);
    for (int record = 0; record < loaded->Vars().size(); ++record) {
        QCOMPARE(Definition(CreateVarFromRecord(*loaded, record)),
                 Definition(CreateVarFromTexts(loaded->RecordTexts(record))));
    }

    // Records added whole, with what a firmware seldom has: pointer chains, a pointer without
    // one, addresses beyond 32 bits, sizes of 0, hand-written address texts, register entries.
    const auto info = [](const QString &name, const QString &addr, const QString &size, const QString &type) {
        VarInfo made;
        made.name = name;
        made.addr = addr;
        made.size = size;
        made.type = type;
        made.location = QStringLiteral("main.c(.bss)");
        return made;
    };
    VarInfoList vars;
    vars.append(info(QStringLiteral("plain"), QStringLiteral("0x20000000"), QStringLiteral("4"), QStringLiteral("uint32_t")));
    VarInfo chained = info(QStringLiteral("head->next->value"), QStringLiteral("0x20000010"), QStringLiteral("2"),
                           QStringLiteral("int16_t"));
    chained.isPtr = true;
    chained.ptrOffsets = {4, 8};
    chained.ptrOffset = 8;
    vars.append(chained);
    VarInfo pointer = info(QStringLiteral("cursor->pos"), QStringLiteral("0x20000020"), QStringLiteral("4"),
                           QStringLiteral("float"));
    pointer.isPtr = true;
    pointer.ptrOffset = 12;
    vars.append(pointer);
    VarInfo bits = info(QStringLiteral("flags.ready"), QStringLiteral("0x20000030"), QStringLiteral("1"),
                        QStringLiteral("unsigned int"));
    bits.bitSize = 1;
    bits.bitOffset = 3;
    vars.append(bits);
    vars.append(info(QStringLiteral("far"), QStringLiteral("0x100000000"), QStringLiteral("4"), QStringLiteral("int")));
    vars.append(info(QStringLiteral("huge"), QStringLiteral("0x20000040"), QStringLiteral("4294967296"), QStringLiteral("char")));
    vars.append(info(QStringLiteral("empty"), QStringLiteral("0x20000050"), QStringLiteral("0"), QStringLiteral("struct none")));
    vars.append(info(QStringLiteral("node.next") + SymReader::RecursionMarker(), QStringLiteral("0x20000060"),
                     QStringLiteral("0"), QStringLiteral("struct node")));
    vars.append(info(QStringLiteral("spaced"), QStringLiteral(" 0x20000070 "), QStringLiteral(" 8 "), QStringLiteral("double")));
    vars.append(info(QStringLiteral("bad"), QStringLiteral("zz"), QStringLiteral("4"), QStringLiteral("int")));
    vars.append(info(QStringLiteral("rtt_channel_up"), QStringLiteral("0x20000080"), QStringLiteral("24"), QString()));
    VarInfo reg = info(QStringLiteral("TIM1.CR1"), QStringLiteral("0x40010000"), QStringLiteral("4"), QStringLiteral("uint32_t"));
    reg.location = QStringLiteral("register");
    vars.append(reg);
    VarInfo periph = info(QStringLiteral("GPIOA"), QStringLiteral("0x40020000"), QStringLiteral("64"), QString());
    periph.location = QStringLiteral("periph");
    vars.append(periph);
    const QMap<QString, QString> descs{{QStringLiteral("plain"), QStringLiteral("a described variable")}};
    for (const int columns : {CModelFileVars::kDebugColumns, CModelFileVars::kMapColumns}) {
        const CModelFileVars model(vars, descs, columns);
        for (int record = 0; record < vars.size(); ++record) {
            QCOMPARE(Definition(CreateVarFromRecord(model, record)),
                     Definition(CreateVarFromTexts(model.RecordTexts(record))));
        }
    }
}

QTEST_MAIN(tst_ModelFileFormTarget)
#include "tst_modelfileform_target.moc"
