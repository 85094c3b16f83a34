// The writer against the simulated target program over the TCP-client link: its rows are what
// the engine reads and follow the firmware; a slider moved or stepped writes the value of its
// position into the target's RAM, a typed value is written on Enter, a value that is not a
// finite number never is; the sync button reads every row once; nothing is written without a
// connection.
#include "frmwriter.h"
#include "paramtargetfixture.h"
#include "tablevarwriter.h"
#include "vardef.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

namespace {

const QString kSetpoint = QStringLiteral("g_setpoint");
const QString kGain = QStringLiteral("g_gain");
const QString kCounter = QStringLiteral("g_counter");
const QString kWord = QStringLiteral("scratch_word");
constexpr int kDefaultSetpoint = 1000;

} // namespace

class tst_WriterTarget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rowsFollowTheFirmware();
    void slidersWriteTheValueOfTheirPosition();
    void typedValuesAreWrittenOnEnter();
    void syncReadsEveryRowOnce();
    void nothingIsWrittenWithoutAConnection();

private:
    QByteArray Ram(const QString &name, int size);
    int Row(const QString &name) const { return m_table->FindRowByKey(name); }
    QString Cell(const QString &name) const { return m_table->GetItemText(Row(name), WRITER_COL_VALUE); }
    MySlider *Slider(const QString &name) const { return m_table->RowSlider(Row(name)); }
    quint32 Address(const QString &name) const;
    QLineEdit *OpenValueEditor(const QString &name);

    ParamTargetLink *m_link = nullptr;
    FakeEngineWindow *m_window = nullptr;
    FakePrompter *m_prompter = nullptr;
    FrmWriter *m_form = nullptr;
    TableVarWriter *m_table = nullptr;
};

void tst_WriterTarget::initTestCase()
{
    VarHandle::instance();
}

quint32 tst_WriterTarget::Address(const QString &name) const
{
    return m_link->target->Address(name == kWord ? QStringLiteral("g_scratch") : name);
}

void tst_WriterTarget::init()
{
    m_link = new ParamTargetLink;
    QString error;
    QVERIFY2(m_link->Start(error), qPrintable(error));
    m_window = m_link->window;
    m_prompter = m_link->prompter;
    QVERIFY(Address(kWord) != 0);
    m_form = new FrmWriter;
    m_table = m_form->Table();
    m_form->resize(1000, 300);
    m_link->Watch(m_form, [this](QList<VarDef *> &vars) {
        vars << MakeVar(kSetpoint, Address(kSetpoint), 4, QStringLiteral("int32_t"), QStringLiteral("Signed"), 10)
             << MakeVar(kGain, Address(kGain), 4, QStringLiteral("float"), QStringLiteral("Real"), 10)
             << MakeVar(kCounter, Address(kCounter), 4, QStringLiteral("uint32_t"), QStringLiteral("Unsigned"), 10)
             << MakeVar(kWord, Address(kWord), 2, QStringLiteral("uint16_t"), QStringLiteral("Unsigned"), 10);
    });
    QVERIFY(m_form->AddVar(kSetpoint, QStringLiteral("转速设定"), -2000, 2000, 10, QString()));
    QVERIFY(m_form->AddVar(kGain, QString(), 0, 2, 0.01, QString()));
    QVERIFY(m_form->AddVar(kCounter, QString(), 0, 1e9, 1, QString()));
    QVERIFY(m_form->AddVar(kWord, QString(), 0, 1000, 1, QString()));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
}

void tst_WriterTarget::cleanup()
{
    m_link->Stop();
    delete m_form;
    delete m_link;
}

QByteArray tst_WriterTarget::Ram(const QString &name, int size)
{
    return m_link->Ram(Address(name), size);
}

QLineEdit *tst_WriterTarget::OpenValueEditor(const QString &name)
{
    const QModelIndex index = m_table->Model()->index(Row(name), WRITER_COL_VALUE);
    m_table->setCurrentIndex(index);
    m_table->edit(index);
    return m_table->viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
}

void tst_WriterTarget::rowsFollowTheFirmware()
{
    QVERIFY(m_window->DoConnect());
    QTRY_COMPARE_WITH_TIMEOUT(Cell(kSetpoint), QString::number(kDefaultSetpoint), 5000);
    QCOMPARE(Slider(kSetpoint)->value(), 300);
    QTRY_COMPARE(Cell(kGain), QStringLiteral("1"));
    QCOMPARE(Slider(kGain)->value(), 100);
    const quint32 first = Cell(kCounter).toUInt();
    QTRY_VERIFY(Cell(kCounter).toUInt() > first + 20);
    QCOMPARE(Slider(kCounter)->value(), Slider(kCounter)->PositionOf(Cell(kCounter).toDouble()));
    QVERIFY(m_prompter->asked.isEmpty());
}

void tst_WriterTarget::slidersWriteTheValueOfTheirPosition()
{
    QVERIFY(m_window->DoConnect());
    QTRY_COMPARE_WITH_TIMEOUT(Cell(kSetpoint), QString::number(kDefaultSetpoint), 5000);

    // Position 150 of 400 over -2000 .. 2000.
    Drag(Slider(kSetpoint), 150);
    QCOMPARE(Ram(kSetpoint, 4), Le32(-500));
    QCOMPARE(Cell(kSetpoint), QStringLiteral("-500"));
    QTest::keyClick(Slider(kSetpoint), Qt::Key_Up);
    QCOMPARE(Ram(kSetpoint, 4), Le32(-490));
    QTest::keyClick(Slider(kSetpoint), Qt::Key_Down);
    QTest::keyClick(Slider(kSetpoint), Qt::Key_Left);
    QCOMPARE(Ram(kSetpoint, 4), Le32(-510));

    Drag(Slider(kGain), 25);
    QCOMPARE(Ram(kGain, 4), LeFloat(0.25f));
    Drag(Slider(kWord), 1000);
    QCOMPARE(Ram(kWord, 2), QByteArray::fromHex("e803"));
    // The word's neighbours in the scratch area are untouched.
    QCOMPARE(Ram(kWord, 4).mid(2), QByteArray(2, '\0'));

    // Once the hold is over, the batches show what the firmware holds: the values written.
    QTRY_VERIFY_WITH_TIMEOUT(!Slider(kSetpoint)->IsUserActive(), 3000);
    QVERIFY(m_link->WaitBatches(2));
    QCOMPARE(Cell(kSetpoint), QStringLiteral("-510"));
    QCOMPARE(Cell(kGain), QStringLiteral("0.25"));
    QCOMPARE(Cell(kWord), QStringLiteral("1000"));
    QCOMPARE(Slider(kSetpoint)->value(), 149);
    QVERIFY(m_prompter->asked.isEmpty());
}

void tst_WriterTarget::typedValuesAreWrittenOnEnter()
{
    QVERIFY(m_window->DoConnect());
    QTRY_COMPARE_WITH_TIMEOUT(Cell(kSetpoint), QString::number(kDefaultSetpoint), 5000);
    const auto type = [this](const QString &name, const QString &text) {
        QLineEdit *edit = OpenValueEditor(name);
        QVERIFY(edit);
        QCOMPARE(m_table->EditingRow(), Row(name));
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(!m_table->viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly));
    };
    type(kGain, QStringLiteral("1.5"));
    QCOMPARE(Ram(kGain, 4), LeFloat(1.5f));
    // A batch read before the write may still pass by; the ones after it show the value.
    QTRY_COMPARE(Slider(kGain)->value(), 150);
    // An enumeration entry writes its number; values beyond the limits are written as typed.
    type(kSetpoint, QStringLiteral("3:FAST"));
    QCOMPARE(Ram(kSetpoint, 4), Le32(3));
    type(kSetpoint, QStringLiteral("-2500"));
    QCOMPARE(Ram(kSetpoint, 4), Le32(-2500));
    // The cell shows the typed text at once; the slider may still pass by a batch read before
    // the write, and comes to its lowest position with the ones after it.
    QTRY_COMPARE(Cell(kSetpoint), QStringLiteral("-2500"));
    QTRY_COMPARE(Slider(kSetpoint)->value(), 0);
    // What is no finite number never reaches the target.
    for (const QString &text : {QStringLiteral("inf"), QStringLiteral("-inf"), QStringLiteral("nan")}) {
        type(kGain, text);
        QCOMPARE(Ram(kGain, 4), LeFloat(1.5f));
    }
    // A text the variable cannot take is refused by the engine.
    type(kSetpoint, QStringLiteral("12abc"));
    QCOMPARE(Ram(kSetpoint, 4), Le32(-2500));
}

void tst_WriterTarget::syncReadsEveryRowOnce()
{
    // The rows are not refreshed by batches here: what they show comes from the sync.
    m_window->onBatch = nullptr;
    QVERIFY(m_form->AddVar(QStringLiteral("not.a.variable"), QString(), 0, 10, 1, QString()));
    QVERIFY(m_window->DoConnect());
    QVERIFY(m_link->WriteRam(Address(kSetpoint), Le32(1234)));
    QVERIFY(m_link->WriteRam(Address(kWord), QByteArray::fromHex("2c01")));
    m_form->RefreshButton()->click();
    QCOMPARE(Cell(kSetpoint), QStringLiteral("1234"));
    QCOMPARE(Slider(kSetpoint)->value(), 323);
    QCOMPARE(Cell(kGain), QStringLiteral("1"));
    QCOMPARE(Cell(kWord), QStringLiteral("300"));
    QVERIFY(Cell(kCounter).toUInt() > 0);
    QCOMPARE(m_table->GetItemText(Row(QStringLiteral("not.a.variable")), WRITER_COL_VALUE),
             QStringLiteral("0"));

    // A slider in use and the row being edited keep what they show.
    QTest::keyClick(Slider(kWord), Qt::Key_Up);
    QCOMPARE(Ram(kWord, 2), QByteArray::fromHex("2d01"));
    QVERIFY(m_link->WriteRam(Address(kWord), QByteArray::fromHex("0500")));
    QVERIFY(OpenValueEditor(kGain));
    QVERIFY(m_link->WriteRam(Address(kGain), LeFloat(0.5f)));
    QVERIFY(m_link->WriteRam(Address(kSetpoint), Le32(-20)));
    m_form->SyncValues();
    QCOMPARE(Cell(kWord), QStringLiteral("301"));
    QCOMPARE(Cell(kGain), QStringLiteral("1"));
    QCOMPARE(Cell(kSetpoint), QStringLiteral("-20"));
    QVERIFY(m_prompter->asked.isEmpty());
}

void tst_WriterTarget::nothingIsWrittenWithoutAConnection()
{
    QVERIFY(m_window->DoConnect());
    QTRY_COMPARE_WITH_TIMEOUT(Cell(kSetpoint), QString::number(kDefaultSetpoint), 5000);
    QVERIFY(m_window->DoDisConnect());

    // The controls move, the target keeps its values.
    Drag(Slider(kSetpoint), 0);
    QCOMPARE(Cell(kSetpoint), QStringLiteral("-2000"));
    QLineEdit *edit = OpenValueEditor(kGain);
    QVERIFY(edit);
    edit->setText(QStringLiteral("0.75"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_VERIFY(!m_table->viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly));
    m_form->RefreshButton()->click();
    QCOMPARE(m_prompter->Messages(), QStringList{QStringLiteral("请先启动连接，再同步数据!")});

    QVERIFY(m_window->DoConnect());
    QCOMPARE(Ram(kSetpoint, 4), Le32(kDefaultSetpoint));
    QCOMPARE(Ram(kGain, 4), LeFloat(1.0f));
}

QTEST_MAIN(tst_WriterTarget)
#include "tst_writer_target.moc"
