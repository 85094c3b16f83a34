// The point chooser: every variable of the source tabs nested by name with address and width,
// the choice by OK, double click, "空点" and Cancel, the two leaf modes, the filter, and the
// watch table adding the chosen point.
#include "fakemainwindow.h"
#include "fakeprompter.h"
#include "pointseldlg.h"
#include "pointseltree.h"
#include "selectpoint.h"
#include "tablevarview.h"
#include "vardef.h"
#include "varhandle.h"
#include "vartexts.h"
#include "vartreefunc.h"
#include "vartreeindex.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>

#include <functional>

namespace {

// Init takes its numbers as text, the address in hex without a prefix and the length in decimal:
// Point("counter", 0x2000a0f0, 4) passes "2000a0f0" and "4". The caller owns the record.
VarDef *Point(const QString &name, quint32 addr, quint32 length)
{
    auto *var = new VarDef;
    var->Init(name, QString::number(addr, 16), QString::number(length), QString());
    var->SetOriginType(QStringLiteral("int"));
    return var;
}

// What one run of the chooser gave.
struct Choice
{
    // The start values differ from every result the chooser can give here, so a field that still
    // reads "untouched" proves that SelectPoint did not write it, which is what Cancel must show.
    bool accepted = false;
    QString name = QStringLiteral("untouched");
    QString addr = QStringLiteral("untouched");
    QString width = QStringLiteral("untouched");
};

// The names of every row the tree shows, parents before members.
QStringList VisibleNames(const QTreeView *tree)
{
    // A depth-first walk with its own stack. Rows are pushed from last to first because takeLast
    // takes the newest entry, so the first row comes out first and its members come out before its
    // next sibling: motor, motor.speed, motor.pid, motor.pid.kp, counter. A row without a name is
    // left out, but its members are still walked.
    QStringList names;
    QModelIndexList stack;
    for (int row = tree->model()->rowCount() - 1; row >= 0; --row)
        stack << tree->model()->index(row, 0);
    while (!stack.isEmpty()) {
        const QModelIndex index = stack.takeLast();
        if (!VarNameOf(index).isEmpty())
            names << VarNameOf(index);
        for (int row = tree->model()->rowCount(index) - 1; row >= 0; --row)
            stack << tree->model()->index(row, 0, index);
    }
    return names;
}

} // namespace

// The chooser is modal, so each test queues an answer with the prompter first and then makes the
// call that opens the dialog; the queued function works on the open dialog. The prompter is new
// for each test and each data row, while the window and its variables serve the whole run.
class tst_PointChooser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { m_prompter = new FakePrompter; }
    void cleanup() { delete m_prompter; }
    void listsEveryPointNested();
    void choices_data();
    void choices();
    void nameAlone();
    void filterAppliesAtOnce();
    void watchTableAddsTheChosenPoint();

private:
    // Runs SelectPoint in the mode with the preselection; act works on the open dialog and
    // returns what it pressed.
    Choice Run(int mode, const QString &preName, const std::function<void(PointSelDlg *)> &act);

    // Created by initTestCase and deleted by cleanupTestCase. The records in its tabVars were made
    // with Point and are deleted by the test, not left to the window.
    FakeMainWindow *m_window = nullptr;
    FakePrompter *m_prompter = nullptr;
};

void tst_PointChooser::initTestCase()
{
    m_window = new FakeMainWindow;
    m_window->Install();
    // As the custom tab delivers them: the RTT channel variables first, parents before members.
    for (int channel = 0; channel < 5; ++channel)
        m_window->tabVars << Point(RttChannelName(channel), quint32(channel), 4);
    // The leaves are motor.speed, motor.pid.kp and counter; motor and motor.pid are nodes.
    // Addresses repeat on purpose of the nesting: motor.pid and motor.pid.kp both start at
    // 0x20000104, so only the name and the width, 4 against 2, tell which of them was chosen.
    m_window->tabVars << Point(QStringLiteral("motor"), 0x20000100, 8)
                      << Point(QStringLiteral("motor.speed"), 0x20000100, 4)
                      << Point(QStringLiteral("motor.pid"), 0x20000104, 4)
                      << Point(QStringLiteral("motor.pid.kp"), 0x20000104, 2)
                      << Point(QStringLiteral("counter"), 0x2000a0f0, 4);
    // The reload must come after Install and after the list is filled, because the chooser lists
    // what VarHandle loaded.
    VarHandle::instance()->ReloadVars();
}

void tst_PointChooser::cleanupTestCase()
{
    qDeleteAll(m_window->tabVars);
    // The list now holds deleted pointers, so it is emptied before the reload goes over the
    // variables again. The window is deleted last because the reload still needs it.
    m_window->tabVars.clear();
    VarHandle::instance()->ReloadVars();
    delete m_window;
}

Choice tst_PointChooser::Run(int mode, const QString &preName,
                             const std::function<void(PointSelDlg *)> &act)
{
    // The answer has to be queued before SelectPoint, which returns only when the dialog has
    // closed. A dialog of another type is rejected, so the run then ends with accepted false and
    // not with a bad cast.
    m_prompter->AnswerDialog([act](QDialog *dialog) {
        auto *chooser = qobject_cast<PointSelDlg *>(dialog);
        if (!chooser)
            return int(QDialog::Rejected);
        act(chooser);
        return chooser->result();
    });
    Choice choice;
    choice.accepted = SelectPoint(nullptr, preName, choice.name, choice.addr, choice.width, mode);
    return choice;
}

void tst_PointChooser::listsEveryPointNested()
{
    QStringList tops;
    QStringList headers;
    QStringList rtt2;
    QStringList motorChildren;
    bool editable = true;
    QString title;
    // Everything is copied out of the dialog here and compared after Run, since the dialog's tree
    // and model are not to be used once it has closed.
    Run(POINT_LEAVES_ONLY, QString(), [&](PointSelDlg *dialog) {
        PointSelTree *tree = dialog->Tree();
        const QAbstractItemModel *model = tree->model();
        title = dialog->windowTitle();
        for (int i = 0; i < model->columnCount(); ++i)
            headers << model->headerData(i, Qt::Horizontal).toString();
        for (int i = 0; i < model->rowCount(); ++i)
            tops << model->index(i, 0).data().toString();
        const QModelIndex channel = tree->FindIndexByName(QStringLiteral("rtt_channel2"));
        // Channel 2 was made with address 2 and length 4, so its row shows the address padded to
        // eight hex digits, 0x00000002, and the width in decimal.
        for (int column = 0; column < 3; ++column)
            rtt2 << channel.sibling(channel.row(), column).data().toString();
        const QModelIndex motor = tree->FindIndexByName(QStringLiteral("motor"));
        for (int i = 0; i < model->rowCount(motor); ++i)
            motorChildren << VarNameOf(model->index(i, 0, motor));
        editable = channel.flags() & Qt::ItemIsEditable;
        dialog->on_btnCancel_clicked();
    });
    QCOMPARE(title, QStringLiteral("选择测点"));
    QCOMPARE(headers, QStringList({QStringLiteral("名称"), QStringLiteral("地址"), QStringLiteral("数据宽度")}));
    QCOMPARE(tops, QStringList({QStringLiteral("rtt_channel0"), QStringLiteral("rtt_channel1"),
                                QStringLiteral("rtt_channel2"), QStringLiteral("rtt_channel3"),
                                QStringLiteral("rtt_channel4"), QStringLiteral("motor"), QStringLiteral("counter")}));
    QCOMPARE(rtt2, QStringList({QStringLiteral("rtt_channel2"), QStringLiteral("0x00000002"), QStringLiteral("4")}));
    // Only direct members are listed: motor.pid.kp sits one level deeper, below motor.pid.
    QCOMPARE(motorChildren, QStringList({QStringLiteral("motor.speed"), QStringLiteral("motor.pid")}));
    QVERIFY(!editable);
    QCOMPARE(m_prompter->asked.last().kind, FakePrompter::DialogKind);
}

void tst_PointChooser::choices_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("preName");
    // A small script that choices() runs: steps separated by commas, where "select:" and "double:"
    // carry the name of the row after the colon. "empty,ok" ticks the empty point and then presses
    // OK.
    QTest::addColumn<QString>("act");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QStringList>("warnings");

    const QString untouched = QStringLiteral("untouched");
    const QStringList none;
    const QStringList leafOnly{QStringLiteral("仅支持选择叶子节点.")};
    // These rows must come out the same in both modes. The mode's prefix keeps the row names
    // apart.
    for (int mode : {int(POINT_LEAVES_ONLY), int(POINT_ANY_NODE)}) {
        const QByteArray m = mode == POINT_LEAVES_ONLY ? "leaves only: " : "any node: ";
        // OK without a current row is accepted and means the empty point: the name "null" with
        // address and width "0".
        QTest::newRow(QByteArray(m + "ok on nothing").constData()) << mode << QString() << "ok" << true << "null" << "0" << "0" << none;
        QTest::newRow(QByteArray(m + "ok on a preselected leaf").constData())
            << mode << "motor.pid.kp" << "ok" << true << "motor.pid.kp" << "0x20000104" << "2" << none;
        // The tick for the empty point wins over the current row, so counter is not returned.
        QTest::newRow(QByteArray(m + "empty point over a preselection").constData())
            << mode << "counter" << "empty,ok" << true << "null" << "0" << "0" << none;
        QTest::newRow(QByteArray(m + "cancel").constData()) << mode << "counter" << "cancel" << false << untouched << untouched
                                    << untouched << none;
        QTest::newRow(QByteArray(m + "unknown preselection").constData()) << mode << "nothing.here" << "ok" << true << "null"
                                                  << "0" << "0" << none;
        QTest::newRow(QByteArray(m + "double click on a leaf").constData())
            << mode << QString() << "double:counter" << true << "counter" << "0x2000a0f0" << "4" << none;
        // A double click on a node leaves the dialog open in both modes, even where OK would take
        // the node. The cancel step is there to close it.
        QTest::newRow(QByteArray(m + "double click on a node").constData())
            << mode << QString() << "double:motor,cancel" << false << untouched << untouched << untouched
            << none;
    }
    // The first OK meets a node, warns and leaves the dialog open, so the script can go on to a
    // leaf and press OK again. Exactly one warning is expected.
    QTest::newRow("leaves only: node refused, then a leaf")
        << int(POINT_LEAVES_ONLY) << "motor.pid" << "ok,select:motor.speed,ok" << true << "motor.speed"
        << "0x20000100" << "4" << leafOnly;
    // The node's own width of 4 is returned, not the 2 of its member motor.pid.kp at the same
    // address.
    QTest::newRow("any node: node chosen")
        << int(POINT_ANY_NODE) << "motor.pid" << "ok" << true << "motor.pid" << "0x20000104" << "4" << none;
}

void tst_PointChooser::choices()
{
    QFETCH(int, mode);
    QFETCH(QString, preName);
    QFETCH(QString, act);
    QFETCH(bool, accepted);
    QFETCH(QString, name);
    QFETCH(QString, addr);
    QFETCH(QString, width);
    QFETCH(QStringList, warnings);

    // Only entries from here on belong to this run. The list also records the chooser itself as a
    // dialog, so the loop below picks out the messages.
    const int askedBefore = m_prompter->asked.size();
    const Choice choice = Run(mode, preName, [&](PointSelDlg *dialog) {
        QCOMPARE(dialog->LeafMode(), mode);
        PointSelTree *tree = dialog->Tree();
        for (const QString &step : act.split(QLatin1Char(','))) {
            // An accepted dialog ends the script. Otherwise, in "double:motor,cancel", a double
            // click that accepted the node would be overwritten by the cancel and the row would
            // still pass.
            if (dialog->result() == QDialog::Accepted)
                return;
            const QString target = step.section(QLatin1Char(':'), 1);
            if (step == QLatin1String("ok")) {
                dialog->on_btnOK_clicked();
            } else if (step == QLatin1String("cancel")) {
                dialog->on_btnCancel_clicked();
            } else if (step == QLatin1String("empty")) {
                // setChecked does not emit clicked, so the slot for the click is called by hand
                // after it.
                dialog->findChild<QCheckBox *>(QStringLiteral("checkEmpty"))->setChecked(true);
                dialog->on_checkEmpty_clicked();
            } else if (step.startsWith(QLatin1String("select:"))) {
                tree->setCurrentIndex(tree->FindIndexByName(target));
            } else if (step.startsWith(QLatin1String("double:"))) {
                // The signal is emitted directly, which spares the test from finding the row's
                // position on screen and from expanding its parents.
                emit tree->doubleClicked(tree->FindIndexByName(target));
            }
        }
    });
    QCOMPARE(choice.accepted, accepted);
    QCOMPARE(choice.name, name);
    QCOMPARE(choice.addr, addr);
    QCOMPARE(choice.width, width);
    QStringList shown;
    for (int i = askedBefore; i < m_prompter->asked.size(); ++i) {
        if (m_prompter->asked.at(i).kind == FakePrompter::MessageKind) {
            QCOMPARE(m_prompter->asked.at(i).icon, QMessageBox::Warning);
            shown << m_prompter->asked.at(i).text;
        }
    }
    QCOMPARE(shown, warnings);
}

void tst_PointChooser::nameAlone()
{
    // Queues the answer and opens the chooser in one call. SelectPointName returns only a string,
    // so Cancel gives an empty one and the accepted empty point gives "null"; a caller can tell
    // the two apart.
    const auto run = [this](const QString &preName, const std::function<void(PointSelDlg *)> &act) {
        m_prompter->AnswerDialog([act](QDialog *dialog) {
            auto *chooser = qobject_cast<PointSelDlg *>(dialog);
            act(chooser);
            return chooser->result();
        });
        return SelectPointName(nullptr, preName, POINT_LEAVES_ONLY);
    };
    QCOMPARE(run(QStringLiteral("counter"), [](PointSelDlg *d) { d->on_btnOK_clicked(); }),
             QStringLiteral("counter"));
    QCOMPARE(run(QStringLiteral("counter"), [](PointSelDlg *d) { d->on_btnCancel_clicked(); }), QString());
    QCOMPARE(run(QString(), [](PointSelDlg *d) { d->on_btnOK_clicked(); }), QStringLiteral("null"));
}

void tst_PointChooser::filterAppliesAtOnce()
{
    QStringList matched;
    QStringList invalid;
    QStringList all;
    Run(POINT_LEAVES_ONLY, QString(), [&](PointSelDlg *dialog) {
        auto *filter = dialog->findChild<QLineEdit *>(QStringLiteral("editFilter"));
        // The expression ignores case and is matched against the full name: PID\.K finds
        // motor.pid.kp and ^COUNT finds counter. motor and motor.pid stay visible as parents of a
        // match, while motor.speed goes. No event loop runs before the rows are read, so the
        // filter cannot rely on a timer.
        filter->setText(QStringLiteral("PID\\.K|^COUNT"));
        matched = VisibleNames(dialog->Tree());
        // An expression that does not compile hides every row; it is not treated as no filter.
        filter->setText(QStringLiteral("(["));
        invalid = VisibleNames(dialog->Tree());
        filter->clear();
        all = VisibleNames(dialog->Tree());
        dialog->on_btnCancel_clicked();
    });
    QCOMPARE(matched, QStringList({QStringLiteral("motor"), QStringLiteral("motor.pid"),
                                   QStringLiteral("motor.pid.kp"), QStringLiteral("counter")}));
    QVERIFY(invalid.isEmpty());
    QCOMPARE(all.size(), m_window->tabVars.size());
}

void tst_PointChooser::watchTableAddsTheChosenPoint()
{
    TableVarView table;
    m_prompter->AnswerDialog([](QDialog *dialog) {
        auto *chooser = qobject_cast<PointSelDlg *>(dialog);
        // The mode is checked as well: a chooser opened so that nodes could be picked is rejected
        // here, and the row count below then fails.
        if (!chooser || chooser->LeafMode() != POINT_LEAVES_ONLY)
            return int(QDialog::Rejected);
        chooser->Tree()->setCurrentIndex(chooser->Tree()->FindIndexByName(QStringLiteral("counter")));
        chooser->on_btnOK_clicked();
        return chooser->result();
    });
    table.slotAdd();
    QCOMPARE(table.Model()->rowCount(), 1);
    QCOMPARE(table.GetRowName(0), QStringLiteral("counter"));
    QCOMPARE(table.GetItemText(0, VIEW_COL_ADDR), QStringLiteral("0x2000a0f0"));

    // Cancelled: nothing added, nothing reported.
    m_prompter->AnswerCancel();
    // The table keeps its one row from the first call, so an added row would show as a count of 2.
    table.slotAdd();
    QCOMPARE(table.Model()->rowCount(), 1);
    QCOMPARE(m_prompter->unscripted, 0);
    QVERIFY(m_prompter->Messages().isEmpty());
}

QTEST_MAIN(tst_PointChooser)
#include "tst_pointchooser.moc"
