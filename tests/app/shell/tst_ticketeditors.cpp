// The program's ticket texts and their editors: the condition and write-object parsers, the
// condition and action dialogs (under both user-interface languages) and the editor form's
// hooks that run them.
#include "editactiondlg.h"
#include "editconditiondlg.h"
#include "fakeprompter.h"
#include "findchild.h"
#include "myflowdesign.h"
#include "shellresources.h"
#include "ticketexpr.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

namespace {

// The program's English texts while it lives.
class EnglishUi
{
public:
    // Create it before the dialogs whose texts should be English. Failing to load ends the test
    // run at once, since the comparisons would otherwise run against the Chinese source texts.
    EnglishUi()
    {
        InitShellResources();
        if (!m_translator.load(QStringLiteral(":/orvane_en.qm")))
            qFatal("no English translation");
        QCoreApplication::installTranslator(&m_translator);
    }
    // Takes the translator out before the member is destroyed, so the tests that follow see the
    // source texts again.
    ~EnglishUi() { QCoreApplication::removeTranslator(&m_translator); }

private:
    // Installing does not hand over ownership, so the object has to live as long as the
    // translation is in use.
    QTranslator m_translator;
};

} // namespace

// The parser tests feed plain texts through data tables. The dialog tests fill the dialogs without
// showing them, reach the fields by object name and read the result back as text. The last test
// goes through MyFlowDesign, where a FakePrompter runs a function in place of the user. Without a
// translator the interface is Chinese, so tests that need English hold an EnglishUi for their
// duration.
class TestTicketEditors : public QObject
{
    Q_OBJECT

private slots:
    void conditionParser_data();
    void conditionParser();
    void writeObjectParser_data();
    void writeObjectParser();
    void actionKindsOfBothLanguages();
    void conditionDialogFillsAndGives_data();
    void conditionDialogFillsAndGives();
    void conditionDialogRefusesNameWithoutValue();
    void actionDialogFillsByType_data();
    void actionDialogFillsByType();
    void actionDialogSwitchesGroups();
    void actionDialogUnderEnglish();
    void designHooksRunTheDialogs();
};

void TestTicketEditors::conditionParser_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("oper");
    QTest::addColumn<QString>("value");

    QTest::newRow("ge") << "a>=5" << true << "a" << ">=" << "5";
    QTest::newRow("gt") << "a>5" << true << "a" << ">" << "5";
    QTest::newRow("le") << "speed<=-1.5" << true << "speed" << "<=" << "-1.5";
    QTest::newRow("eq") << "speed==3" << true << "speed" << "==" << "3";
    // The operator ends before the minus sign, which belongs to the value: "a", "<", "-5".
    QTest::newRow("lt before minus") << "a<-5" << true << "a" << "<" << "-5";
    // Blanks are neither removed nor refused; they stay with the name and the value.
    QTest::newRow("blanks kept") << "a >= 5" << true << "a " << ">=" << " 5";
    QTest::newRow("member gt") << "p->x>5" << true << "p->x" << ">" << "5";
    // The ">" of an arrow is part of the name, so the "<" after it is the one operator. Taking the
    // first comparison sign would split the text after "p-".
    QTest::newRow("member lt") << "p->x<5" << true << "p->x" << "<" << "5";
    QTest::newRow("member ge") << "p->x>=5" << true << "p->x" << ">=" << "5";
    QTest::newRow("chain eq") << "s.p->q->r==3" << true << "s.p->q->r" << "==" << "3";
    QTest::newRow("single equals") << "a=5" << false << "" << "" << "";
    // Two operators make the text invalid as a whole; it is not cut at the first one. ">>" below
    // is refused as well.
    QTest::newRow("operator twice") << "a>=b>=c" << false << "" << "" << "";
    QTest::newRow("gt twice") << "a>>5" << false << "" << "" << "";
    QTest::newRow("arrow only") << "p->x" << false << "" << "" << "";
    // "null" is the text for no condition. To the parser it is simply a text without an operator.
    QTest::newRow("null") << "null" << false << "" << "" << "";
    QTest::newRow("empty") << "" << false << "" << "" << "";
}

void TestTicketEditors::conditionParser()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    // The preset texts show whether the outputs are touched: a failed parse must leave all three
    // as they were, so callers can keep their earlier values.
    QString name = QStringLiteral("keep"), oper = QStringLiteral("keep"), value = QStringLiteral("keep");
    QCOMPARE(ParseActCondition(text, name, oper, value), ok);
    if (!ok) {
        QCOMPARE(name + oper + value, QStringLiteral("keepkeepkeep"));
        return;
    }
    QTEST(name, "name");
    QTEST(oper, "oper");
    QTEST(value, "value");
}

void TestTicketEditors::writeObjectParser_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << "speed=100" << true << "speed" << "100";
    QTest::newRow("member") << "p->x=-3" << true << "p->x" << "-3";
    // One "=" is all the parser asks for; an empty name, an empty value or both are accepted. A
    // new step in the action dialog relies on this form, as its object is "=".
    QTest::newRow("no name") << "=5" << true << "" << "5";
    QTest::newRow("both empty") << "=" << true << "" << "";
    // A second "=" is refused, so a value can't contain one.
    QTest::newRow("two equals") << "a=b=c" << false << "" << "";
    QTest::newRow("none") << "abc" << false << "" << "";
}

void TestTicketEditors::writeObjectParser()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    // As with conditions, a refused text must leave both outputs alone.
    QString name = QStringLiteral("keep"), value = QStringLiteral("keep");
    QCOMPARE(ParseWriteObj(text, name, value), ok);
    if (!ok) {
        QCOMPARE(name + value, QStringLiteral("keepkeep"));
        return;
    }
    QTEST(name, "name");
    QTEST(value, "value");
}

void TestTicketEditors::actionKindsOfBothLanguages()
{
    // The source texts (what the Chinese interface and the tools store) and the English names
    // are understood under either language.
    const auto check = [] {
        QCOMPARE(ActKindOf(QStringLiteral("写值")), ACT_WRITE);
        QCOMPARE(ActKindOf(QStringLiteral("命令")), ACT_COMMAND);
        QCOMPARE(ActKindOf(QStringLiteral("描述")), ACT_DESC);
        QCOMPARE(ActKindOf(QStringLiteral("Write value")), ACT_WRITE);
        QCOMPARE(ActKindOf(QStringLiteral("Command")), ACT_COMMAND);
        QCOMPARE(ActKindOf(QStringLiteral("Description")), ACT_DESC);
        QCOMPARE(ActKindOf(QStringLiteral("null")), ACT_UNKNOWN);
        QCOMPARE(ActKindOf(QString()), ACT_UNKNOWN);
        // The names are matched with their exact case.
        QCOMPARE(ActKindOf(QStringLiteral("command")), ACT_UNKNOWN);
    };
    check();
    // The order matters as well: the dialog tests select types by index, 0 for write, 1 for
    // command, 2 for description.
    QCOMPARE(ActTypeNames(), (QStringList{"写值", "命令", "描述"}));
    // From here to the end of the function the names are English. ActTypeNames follows the
    // installed language, while ActKindOf gives the same answers as before.
    EnglishUi english;
    check();
    QCOMPARE(ActTypeNames(), (QStringList{"Write value", "Command", "Description"}));
}

void TestTicketEditors::conditionDialogFillsAndGives_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("oper");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("result");

    QTest::newRow("ge") << "a>=5" << "a" << ">=" << "5" << "a>=5";
    QTest::newRow("gt") << "a>5" << "a" << ">" << "5" << "a>5";
    QTest::newRow("member lt") << "p->x<5" << "p->x" << "<" << "5" << "p->x<5";
    // A text that can't be parsed leaves name and value empty and ">=" selected. With no name the
    // dialog gives "null", so the unusable text is not handed back.
    QTest::newRow("no operator") << "a=5" << "" << ">=" << "" << "null";
    QTest::newRow("three parts") << "a>=b>=c" << "" << ">=" << "" << "null";
    QTest::newRow("null") << "null" << "" << ">=" << "" << "null";
}

void TestTicketEditors::conditionDialogFillsAndGives()
{
    QFETCH(QString, condition);
    EditConditionDlg dialog;
    auto *combo = Child<QComboBox>(&dialog, "comboOper");
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i)
        offered << combo->itemText(i);
    // The box must offer exactly the shared operator list, in its order.
    QCOMPARE(offered, g_condOperators);

    dialog.SetCondition(condition);
    QTEST(Child<QLineEdit>(&dialog, "editName")->text(), "name");
    QTEST(combo->currentText(), "oper");
    QTEST(Child<QLineEdit>(&dialog, "editValue")->text(), "value");
    QTEST(dialog.GetCondition(), "result");
}

void TestTicketEditors::conditionDialogRefusesNameWithoutValue()
{
    FakePrompter prompter;
    EditConditionDlg dialog;
    dialog.SetCondition(QStringLiteral("speed>=100"));
    // The name "speed" stays, so the condition is half filled when OK is clicked.
    Child<QLineEdit>(&dialog, "editValue")->clear();
    Child<QPushButton>(&dialog, "btnOK")->click();
    QCOMPARE(prompter.Messages(), QStringList{QStringLiteral("请输入条件判断值，或清空判断对象.")});
    QCOMPARE(prompter.asked.first().icon, QMessageBox::Warning);
    // Rejected is also the result a new dialog starts with, so this shows that the click did not
    // accept it.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    // An emptied name is accepted and means "no condition".
    Child<QLineEdit>(&dialog, "editName")->clear();
    Child<QPushButton>(&dialog, "btnOK")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.GetCondition(), QStringLiteral("null"));
    // The count is still 1 from the first click, so the second click brought no warning.
    QCOMPARE(prompter.asked.size(), 1);
}

void TestTicketEditors::actionDialogFillsByType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("shownType");
    QTest::addColumn<QStringList>("fields"); // name, value, command, description
    QTest::addColumn<QString>("result");

    // A step without a type opens as a write with empty fields. Its object is the empty name, "="
    // and the empty value, hence "=".
    QTest::newRow("new step") << "null" << "null" << "写值" << QStringList{"", "", "", ""} << "=";
    QTest::newRow("write") << "写值" << "speed=100" << "写值"
                           << QStringList{"speed", "100", "", ""} << "speed=100";
    // The write parser refuses two equals signs, so the fields stay empty and the dialog gives "="
    // instead of the old text.
    QTest::newRow("write, two equals") << "写值" << "a=b=c" << "写值" << QStringList{"", "", "", ""}
                                       << "=";
    QTest::newRow("command") << "命令" << "set 1 2" << "命令" << QStringList{"", "", "set 1 2", ""}
                             << "set 1 2";
    QTest::newRow("description") << "描述" << "wait" << "描述" << QStringList{"", "", "", "wait"}
                                 << "wait";
    // The stored English name is recognised by its kind and shown under its name in the current
    // interface language.
    QTest::newRow("stored in English") << "Command" << "go" << "命令"
                                       << QStringList{"", "", "go", ""} << "go";
}

void TestTicketEditors::actionDialogFillsByType()
{
    QFETCH(QString, type);
    QFETCH(QString, object);
    QFETCH(QStringList, fields);
    EditActionDlg dialog;
    dialog.SetAction(type, object);
    QTEST(dialog.GetActType(), "shownType");
    // All four fields are compared, so a text that landed in the field of another type would be
    // noticed too.
    QCOMPARE(Child<QLineEdit>(&dialog, "editActName")->text(), fields.at(0));
    QCOMPARE(Child<QLineEdit>(&dialog, "editActValue")->text(), fields.at(1));
    QCOMPARE(Child<QLineEdit>(&dialog, "editActCmd")->text(), fields.at(2));
    QCOMPARE(Child<QLineEdit>(&dialog, "editActDesc")->text(), fields.at(3));
    QTEST(dialog.GetActObj(), "result");
}

void TestTicketEditors::actionDialogSwitchesGroups()
{
    EditActionDlg dialog;
    auto *combo = Child<QComboBox>(&dialog, "comboActType");
    const auto shown = [&dialog] {
        QStringList groups;
        for (const char *name : {"groupWrite", "groupCmd", "groupDesc"}) {
            // The dialog is never shown, so isVisible would be false for all groups. isHidden
            // tells whether a group itself was hidden.
            if (!Child<QGroupBox>(&dialog, name)->isHidden())
                groups << QLatin1String(name);
        }
        return groups;
    };
    QCOMPARE(shown(), QStringList{"groupWrite"});
    combo->setCurrentIndex(1);
    QCOMPARE(shown(), QStringList{"groupCmd"});
    Child<QLineEdit>(&dialog, "editActCmd")->setText(QStringLiteral("reset"));
    QCOMPARE(dialog.GetActObj(), QStringLiteral("reset"));
    combo->setCurrentIndex(2);
    QCOMPARE(shown(), QStringList{"groupDesc"});
    // "reset" is still in the command field, but the object is taken from the field of the
    // selected type, and the description is empty.
    QCOMPARE(dialog.GetActObj(), QString());
    // The same type again still shows its group.
    dialog.SetAction(QStringLiteral("描述"), QStringLiteral("x"));
    // Setting a combo box to the index it already has sends no change signal, so the right group
    // must be in view without one.
    QCOMPARE(shown(), QStringList{"groupDesc"});
}

void TestTicketEditors::actionDialogUnderEnglish()
{
    // Installed before the dialog is built, so that the dialog's texts come up in English.
    EnglishUi english;
    EditActionDlg dialog;
    auto *combo = Child<QComboBox>(&dialog, "comboActType");
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i)
        offered << combo->itemText(i);
    QCOMPARE(offered, (QStringList{"Write value", "Command", "Description"}));
    // A step edited under the Chinese interface opens on its own type.
    dialog.SetAction(QStringLiteral("写值"), QStringLiteral("a=1"));
    // The type moves to the English name of the same kind, while the object text is not
    // translated.
    QCOMPARE(dialog.GetActType(), QStringLiteral("Write value"));
    QCOMPARE(dialog.GetActObj(), QStringLiteral("a=1"));
}

void TestTicketEditors::designHooksRunTheDialogs()
{
    FakePrompter prompter;
    MyFlowDesign form;

    QString condition = QStringLiteral("a>=5");
    // Plays the user while the dialog runs. QVERIFY can't be used in a function that returns a
    // value, so a wrong dialog, a missing parent or a field not filled with "5" gives Rejected,
    // and the check after it fails.
    prompter.AnswerDialog([](QDialog *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("editValue"));
        if (dialog->objectName() != QLatin1String("EditConditionDlg") || !edit
            || dialog->parentWidget() == nullptr || edit->text() != QLatin1String("5"))
            return int(QDialog::Rejected);
        edit->setText(QStringLiteral("7"));
        return int(QDialog::Accepted);
    });
    // The condition is passed in and out: "a>=5" fills the dialog, the value becomes 7, and
    // accepting writes "a>=7" back.
    QVERIFY(form.GetActCondition(condition));
    QCOMPARE(condition, QStringLiteral("a>=7"));

    // A rejected dialog must give false and leave the caller's text alone.
    prompter.AnswerDialog([](QDialog *) { return int(QDialog::Rejected); });
    QVERIFY(!form.GetActCondition(condition));
    QCOMPARE(condition, QStringLiteral("a>=7"));

    QString type = QStringLiteral("null"), object = QStringLiteral("null");
    prompter.AnswerDialog([](QDialog *dialog) {
        // Index 1 is the command type, so the text set next goes into the field that the result is
        // read from.
        dialog->findChild<QComboBox *>(QStringLiteral("comboActType"))->setCurrentIndex(1);
        dialog->findChild<QLineEdit *>(QStringLiteral("editActCmd"))->setText(QStringLiteral("go"));
        return int(QDialog::Accepted);
    });
    // Accepting replaces both "null" texts, the type with its name in the interface language and
    // the object with the command.
    QVERIFY(form.GetAction(type, object));
    QCOMPARE(type, QStringLiteral("命令"));
    QCOMPARE(object, QStringLiteral("go"));

    prompter.AnswerDialog([](QDialog *) { return int(QDialog::Rejected); });
    QVERIFY(!form.GetAction(type, object));
    QCOMPARE(object, QStringLiteral("go"));
    QCOMPARE(prompter.unscripted, 0);
}

QTEST_MAIN(TestTicketEditors)
#include "tst_ticketeditors.moc"
