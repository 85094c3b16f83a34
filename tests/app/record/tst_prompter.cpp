#include "fakeprompter.h"
#include "prompter.h"

#include <QDialog>
#include <QLineEdit>
#include <QtTest>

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

        QCOMPARE(Prompter().Question(nullptr, "提示", "是否继续?"), QMessageBox::Yes);
        QString text = "old";
        QVERIFY(Prompter().GetText(nullptr, "标题", "标签", text));
        QCOMPARE(text, QStringLiteral("新名称"));
        QCOMPARE(Prompter().GetSaveFileName(nullptr, "保存", "", "*.csv"),
                 QStringLiteral("/tmp/a.csv"));
        QCOMPARE(Prompter().GetColor(Qt::black, nullptr, "颜色"), QColor(Qt::red));
        QCOMPARE(fake.unscripted, 0);
        QCOMPARE(fake.asked.size(), 4);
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
        QVERIFY(!Prompter().GetText(nullptr, "t", "l", text));
        QCOMPARE(text, QStringLiteral("kept"));
        QCOMPARE(fake.unscripted, 3);
    }

    void dialogsRunThroughTheScript()
    {
        FakePrompter fake;
        QDialog dialog;
        auto *edit = new QLineEdit(&dialog);
        fake.AnswerDialog([edit](QDialog *d) {
            edit->setText("filled");
            d->accept();
            return int(QDialog::Accepted);
        });
        QCOMPARE(Prompter().Exec(&dialog), int(QDialog::Accepted));
        QCOMPARE(edit->text(), QStringLiteral("filled"));
        QCOMPARE(Prompter().Exec(&dialog), int(QDialog::Rejected));
        QCOMPARE(fake.unscripted, 1);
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
