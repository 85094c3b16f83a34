/*
 * Drives the program-wide Prompter() with prepared answers and checks both what callers get back
 * and what was recorded. Each test builds a FakePrompter on the stack, which replaces the current
 * prompter from construction until it goes out of scope, so no queue or count carries over between
 * tests. Answers are queued first, the calls then go through Prompter() as a window would make
 * them, and the fake's counters and records are checked last.
 */
#include "fakeprompter.h"
#include "prompter.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

// The prompter seam: windows ask through Prompter(); a test's scripted prompter answers in
// order, records what was asked and never opens a modal loop.
class TstPrompter : public QObject
{
    Q_OBJECT

private slots:
    void scriptedAnswersInOrder()
    {
        FakePrompter fake;
        QCOMPARE(&Prompter(), static_cast<IPrompter *>(&fake));
        fake.AnswerButton(QMessageBox::Yes);
        fake.AnswerText(QStringLiteral("新名称"));
        fake.AnswerFile(QStringLiteral("/tmp/a.csv"));
        fake.AnswerColor(Qt::red);

        // These calls must follow the order in which the answers were queued, since a prompt that
        // meets another kind of answer is cancelled.
        QCOMPARE(Prompter().Question(nullptr, "提示", "是否继续?"), QMessageBox::Yes);
        QString text = "old";
        QVERIFY(Prompter().GetText(nullptr, "标题", "标签", text));
        QCOMPARE(text, QStringLiteral("新名称"));
        QCOMPARE(Prompter().GetSaveFileName(nullptr, "保存", "", "*.csv"),
                 QStringLiteral("/tmp/a.csv"));
        QCOMPARE(Prompter().GetColor(Qt::black, nullptr, "颜色"), QColor(Qt::red));
        QCOMPARE(fake.unscripted, 0);
        QCOMPARE(fake.asked.size(), 4);
        // Only the question's text counts as a message, though all four prompts were recorded.
        QCOMPARE(fake.Messages(), QStringList{"是否继续?"});
    }

    void unscriptedPromptsAreCancelledAndCounted()
    {
        FakePrompter fake;
        fake.AnswerText("wrong kind");
        // An OK-only box needs no script and leaves the queue alone.
        Prompter().Warning(nullptr, "提示", "注意");
        QCOMPARE(fake.Pending(), 1);
        // A colour prompt meets a text answer: cancelled, counted.
        QVERIFY(!Prompter().GetColor(Qt::black, nullptr, "颜色").isValid());
        QCOMPARE(fake.unscripted, 1);
        // Nothing left: a question is answered as closed.
        QCOMPARE(Prompter().Question(nullptr, "提示", "?"), QMessageBox::NoButton);
        QString text = "kept";
        // The colour prompt used up the mismatched text answer, so nothing is left here, and a
        // cancelled prompt leaves the caller's text alone.
        QVERIFY(!Prompter().GetText(nullptr, "t", "l", text));
        QCOMPARE(text, QStringLiteral("kept"));
        // Colour, question and text make three; the warning is not counted.
        QCOMPARE(fake.unscripted, 3);
    }

    void dialogsRunThroughTheScript()
    {
        FakePrompter fake;
        QDialog dialog;
        auto *edit = new QLineEdit(&dialog);
        // Acts as the user while Exec runs; the captured edit stays valid because the dialog owns
        // it.
        fake.AnswerDialog([edit](QDialog *d) {
            edit->setText("filled");
            d->accept();
            return int(QDialog::Accepted);
        });
        QCOMPARE(Prompter().Exec(&dialog), int(QDialog::Accepted));
        QCOMPARE(edit->text(), QStringLiteral("filled"));
        // The single script is spent, so the same dialog is now rejected despite its earlier
        // acceptance.
        QCOMPARE(Prompter().Exec(&dialog), int(QDialog::Rejected));
        QCOMPARE(fake.unscripted, 1);
    }

    void menusRunThroughTheScript()
    {
        FakePrompter fake;
        QMenu menu;
        QAction *read = menu.addAction("读值");
        menu.addSeparator();
        QMenu *sub = menu.addMenu("更多");
        QAction *copy = sub->addAction("复制变量名");
        QAction *off = menu.addAction("展开全部");
        off->setEnabled(false);
        QSignalSpy readSpy(read, &QAction::triggered);
        QSignalSpy copySpy(copy, &QAction::triggered);

        fake.AnswerMenu("复制变量名");
        QCOMPARE(Prompter().ExecMenu(&menu, QPoint(10, 10)), copy);
        QCOMPARE(copySpy.count(), 1);
        QCOMPARE(readSpy.count(), 0);
        QCOMPARE(fake.asked.last().kind, FakePrompter::MenuKind);
        // Submenu entries follow their parent's title, the separator is left out and the disabled
        // entry is still listed.
        QCOMPARE(fake.asked.last().choices,
                 QStringList({"读值", "更多", "复制变量名", "展开全部"}));

        // A disabled or missing entry cannot be chosen; an unscripted menu is closed.
        fake.AnswerMenu("展开全部");
        QVERIFY(!Prompter().ExecMenu(&menu, QPoint()));
        fake.AnswerMenu("没有");
        QVERIFY(!Prompter().ExecMenu(&menu, QPoint()));
        QVERIFY(!Prompter().ExecMenu(&menu, QPoint()));
        // One each for the disabled entry, the missing entry and the empty queue.
        QCOMPARE(fake.unscripted, 3);
        QCOMPARE(readSpy.count(), 0);
    }

    void destructionRestoresTheDefault()
    {
        IPrompter *before = &Prompter();
        {
            FakePrompter fake;
            QVERIFY(&Prompter() != before);
        }
        QCOMPARE(&Prompter(), before);
    }
};

QTEST_MAIN(TstPrompter)
#include "tst_prompter.moc"
