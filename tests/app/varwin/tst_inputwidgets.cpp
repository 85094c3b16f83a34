// The model-file path box that takes a dropped file and the console's input box.
#include "mylineedit.h"
#include "mytextedit.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

// Sends a drag entering and then a drop of the data to the widget; true when the drag was
// accepted.
bool DragAndDrop(QWidget *target, QMimeData *data)
{
    // Both events use the middle of the widget, in its own coordinates. sendEvent delivers at
    // once, so the accepted flag can be read right after it.
    const QPoint pos = target->rect().center();
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // Qt creates drag and drop events as not accepted, so a true flag comes from the receiver. A
    // refused drag ends here, as no drop follows it on a real desktop either. False therefore
    // means refused at either stage.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

void Send(MyTextEdit &edit, const QString &command)
{
    // Return leaves the text in the box, so the helper clears it and records the command itself,
    // as the receiver of sigSend would.
    edit.setPlainText(command);
    QTest::keyClick(&edit, Qt::Key_Return);
    edit.clear();
    edit.AddHistory(command);
}

} // namespace

class tst_InputWidgets : public QObject
{
    Q_OBJECT

private slots:
    void droppedFileReportsItsLocalPath_data();
    void droppedFileReportsItsLocalPath();
    void plainTextCannotBeDropped();

    void returnSendsTheTextAsTyped();
    void ctrlReturnBreaksTheLine();
    void historyKeepsDistinctCommands();
    void historyHoldsTwentyEntries();
    void arrowsWithoutHistoryDoNothing();
};

void tst_InputWidgets::droppedFileReportsItsLocalPath_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("path");
    QTest::newRow("one file") << QList<QUrl>{QUrl("file:///work/fw/app.elf")}
                              << "/work/fw/app.elf";
    // Only the first of several files is reported, and with a single signal.
    QTest::newRow("first of two") << QList<QUrl>{QUrl("file:///a/one.axf"),
                                                 QUrl("file:///a/two.axf")}
                                  << "/a/one.axf";
    // The reported path is decoded: %20 becomes a blank and the six escaped bytes become the two
    // characters 固件.
    QTest::newRow("escaped blank and CJK")
        << QList<QUrl>{QUrl("file:///work/my%20fw/%E5%9B%BA%E4%BB%B6.out")}
        << QStringLiteral("/work/my fw/固件.out");
    // In a URL string a # starts the fragment. fromLocalFile escapes it, so the path must come
    // back whole, with #1.elf at its end.
    QTest::newRow("made from a path") << QList<QUrl>{QUrl::fromLocalFile("/tmp/x#1.elf")}
                                      << "/tmp/x#1.elf";
}

void tst_InputWidgets::droppedFileReportsItsLocalPath()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, path);
    MyLineEdit edit;
    // This text shows whether a drop changes the box: the path may leave through the signal only.
    edit.setText(QStringLiteral("kept"));
    QSignalSpy dragged(&edit, &MyLineEdit::fileDragged);
    QMimeData data;
    data.setUrls(urls);
    QVERIFY(DragAndDrop(&edit, &data));
    QCOMPARE(dragged.count(), 1);
    QCOMPARE(dragged.first().first().toString(), path);
    // The box's text is the receiver's business.
    QCOMPARE(edit.text(), QStringLiteral("kept"));
}

void tst_InputWidgets::plainTextCannotBeDropped()
{
    MyLineEdit edit;
    // With drops switched off the widget would refuse everything, and the refusals below would say
    // nothing about the data.
    QVERIFY(edit.acceptDrops());
    QSignalSpy dragged(&edit, &MyLineEdit::fileDragged);

    QMimeData text;
    // The text reads like a file URL but is offered as plain text, without a URL list.
    text.setText(QStringLiteral("file:///work/fw/app.elf"));
    QVERIFY(!DragAndDrop(&edit, &text));

    QMimeData none;
    // A URL list with nothing in it has no first entry to report.
    none.setUrls({});
    QVERIFY(!DragAndDrop(&edit, &none));

    // A URL that names no local file is refused at the drop.
    QMimeData web;
    web.setUrls({QUrl("https://example.com/app.elf")});
    QVERIFY(!DragAndDrop(&edit, &web));
    // One spy watches all three attempts, so none of them may have reported a path.
    QCOMPARE(dragged.count(), 0);
    QCOMPARE(edit.text(), QString());
}

void tst_InputWidgets::returnSendsTheTextAsTyped()
{
    MyTextEdit edit;
    QString received;
    // The slot runs inside the signal, so it records what a receiver reads at that moment, before
    // anything could alter the text.
    connect(&edit, &MyTextEdit::sigSend, this, [&] { received = edit.toPlainText(); });
    QTest::keyClicks(&edit, QStringLiteral("read-var motor.speed"));
    // The cursor in the middle: the key press would have split the command there.
    edit.moveCursor(QTextCursor::StartOfLine);
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(received, QStringLiteral("read-var motor.speed"));
    // Enter on the number pad is a key code of its own and must send as Return does. Neither may
    // add a line break, which the last check confirms.
    QTest::keyClick(&edit, Qt::Key_Enter);
    QCOMPARE(received, QStringLiteral("read-var motor.speed"));
    QCOMPARE(edit.toPlainText(), QStringLiteral("read-var motor.speed"));
}

void tst_InputWidgets::ctrlReturnBreaksTheLine()
{
    MyTextEdit edit;
    // With Ctrl held, Return goes into the text, so the spy must stay empty while a second line is
    // typed.
    QSignalSpy sent(&edit, &MyTextEdit::sigSend);
    QTest::keyClicks(&edit, QStringLiteral("line1"));
    QTest::keyClick(&edit, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(&edit, QStringLiteral("line2"));
    QCOMPARE(sent.count(), 0);
    QCOMPARE(edit.toPlainText(), QStringLiteral("line1\nline2"));
}

void tst_InputWidgets::historyKeepsDistinctCommands()
{
    MyTextEdit edit;
    Send(edit, "a");
    Send(edit, "b");
    Send(edit, "a");
    // The second "a" does not add an entry but moves the old one to the end: a, b, a leaves b, a.
    QCOMPARE(edit.History(), QStringList({"b", "a"}));

    // Up starts at the newest entry and goes back: a, then b, and past the oldest it wraps round
    // to a.
    const QStringList upWalk{"a", "b", "a"};
    for (const QString &expected : upWalk) {
        QTest::keyClick(&edit, Qt::Key_Up);
        QCOMPARE(edit.toPlainText(), expected);
        // The cursor has to stand behind the recalled command, so that typing continues it.
        QCOMPARE(edit.textCursor().position(), expected.size());
    }

    // After a send the first Down shows the oldest command.
    Send(edit, "c");
    // The history is now b, a, c, and the new entry has ended the earlier walk. Down gives b, a, c
    // and then wraps round to b.
    QTest::keyClick(&edit, Qt::Key_Down);
    QCOMPARE(edit.toPlainText(), QStringLiteral("b"));
    QTest::keyClick(&edit, Qt::Key_Down);
    QCOMPARE(edit.toPlainText(), QStringLiteral("a"));
    QTest::keyClick(&edit, Qt::Key_Down);
    QCOMPARE(edit.toPlainText(), QStringLiteral("c"));
    QTest::keyClick(&edit, Qt::Key_Down);
    QCOMPARE(edit.toPlainText(), QStringLiteral("b"));
}

void tst_InputWidgets::historyHoldsTwentyEntries()
{
    MyTextEdit edit;
    // One more than the limit of 20, all different: cmd1 falls out, and cmd2 becomes the oldest.
    for (int i = 1; i <= 21; ++i)
        edit.AddHistory(QStringLiteral("cmd%1").arg(i));
    QCOMPARE(edit.History().size(), 20);
    QCOMPARE(edit.History().first(), QStringLiteral("cmd2"));
    QCOMPARE(edit.History().last(), QStringLiteral("cmd21"));
    // Sending an old one again moves it to the end and drops nothing.
    edit.AddHistory(QStringLiteral("cmd5"));
    // A full history must not lose cmd2 here, because the old cmd5 gives up its place to the new
    // one.
    QCOMPARE(edit.History().size(), 20);
    QCOMPARE(edit.History().last(), QStringLiteral("cmd5"));
    QCOMPARE(edit.History().count(QStringLiteral("cmd5")), 1);
}

void tst_InputWidgets::arrowsWithoutHistoryDoNothing()
{
    MyTextEdit edit;
    // With no entry to show, the arrows must leave an unsent text alone and not clear it.
    edit.setPlainText(QStringLiteral("typed"));
    QTest::keyClick(&edit, Qt::Key_Up);
    QTest::keyClick(&edit, Qt::Key_Down);
    QCOMPARE(edit.toPlainText(), QStringLiteral("typed"));
}

QTEST_MAIN(tst_InputWidgets)
#include "tst_inputwidgets.moc"
