#pragma once

// The refresh interval of a watch view's row entered by each of the user's ways, for the watch
// table's and the watch tree's tests against the simulated target: the context menu's
// "修改读取周期" with its dialog (while connected), and the cell editor (only offered while
// disconnected) closed by Return or by a click on another cell. Only a whole number of
// milliseconds from 1 to 2147483647 is taken; anything else is refused with a message that
// names the range, and the row goes on being read at the interval it had.
#include "fakeenginewindow.h"
#include "fakeprompter.h"
#include "qcustomevent.h"
#include "vardef.h"
#include "varhandle.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

const QString kIntervalByMenu = QStringLiteral("menu");
const QString kIntervalByReturn = QStringLiteral("cell editor, Return");
const QString kIntervalByLeaving = QStringLiteral("cell editor, leaving the cell");

// Every way with every text; "interval" is what the row holds afterwards when it had
// startInterval.
inline void AddIntervalCases(int startInterval)
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("interval");
    const QList<QPair<const char *, QString>> texts{
        {"text", QStringLiteral("fast")},         {"blank", QString()},
        {"zero", QStringLiteral("0")},            {"negative", QStringLiteral("-5")},
        {"fraction", QStringLiteral("2.5")},      {"too large", QStringLiteral("2147483648")},
        {"valid", QStringLiteral("25")},          {"largest", QStringLiteral("2147483647")},
    };
    for (const QString &way : {kIntervalByMenu, kIntervalByReturn, kIntervalByLeaving}) {
        for (const auto &text : texts) {
            bool number = false;
            const qint64 value = text.second.toLongLong(&number);
            const bool taken = number && value >= 1 && value <= 2147483647;
            QTest::addRow("%s: %s", qPrintable(way), text.first)
                << way << text.second << (taken ? int(value) : startInterval);
        }
    }
}

// The refusal of a text.
inline QString IntervalRefusal(const QString &text)
{
    return QStringLiteral("刷新周期必须是1到2147483647之间的整数(ms): ") + text;
}

// Enters the text into the interval cell of the view (cell is that cell's index) by the way;
// the dialog's answer comes from the prompter; leaving the cell is a click on otherCell (a
// cell whose double click opens no editor). By the menu the engine takes the interval at
// its next collection, which this asks for as a change of another window would.
inline void EnterInterval(QAbstractItemView *view, FakePrompter *prompter, const QModelIndex &cell,
                          const QModelIndex &otherCell, const QString &way, const QString &text)
{
    view->scrollTo(cell);
    view->selectionModel()->select(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->setCurrentIndex(cell);
    if (way == kIntervalByMenu) {
        prompter->AnswerMenu(QStringLiteral("修改读取周期"));
        prompter->AnswerText(text);
        emit view->customContextMenuRequested(view->visualRect(cell).center());
        QCoreApplication::postEvent(VarHandle::instance(), new QCustomEvent(EVENT_VIEW_CHANGE));
        return;
    }
    // Focus moves only in the active window.
    view->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view->window()));
    view->edit(cell);
    auto *edit = view->viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(edit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QCOMPARE(edit->text(), text);
    if (way == kIntervalByReturn)
        QTest::keyClick(edit, Qt::Key_Return);
    else
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->visualRect(otherCell).center());
    QTRY_VERIFY(!view->viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly));
}

// The interval of the engine's read group that reads the variable; 0 when none does.
inline int ReadInterval(const QString &name)
{
    for (const ReadGroup &group : VarHandle::instance()->GetReadGroups()) {
        for (const VarDef *var : group.vars) {
            if (var->name == name)
                return group.interval;
        }
    }
    return 0;
}

// One case of AddIntervalCases on the interval cell of the variable name (cell) with the
// window connected to the target afterwards: the refusal is shown, the cell holds the
// interval, and the engine reads the variable at it, its values coming on; a variable read
// once in 24 days is not waited for, otherName (read at startInterval) is.
inline void CheckIntervalCase(QAbstractItemView *view, FakePrompter *prompter,
                              FakeEngineWindow *window, const QModelIndex &cell,
                              const QModelIndex &otherCell, const QString &name,
                              const QString &otherName, int startInterval)
{
    QFETCH(QString, way);
    QFETCH(QString, text);
    QFETCH(int, interval);
    QCOMPARE(cell.data().toString(), QString::number(startInterval));
    if (way == kIntervalByMenu)
        QVERIFY(window->DoConnect());
    EnterInterval(view, prompter, cell, otherCell, way, text);
    if (QTest::currentTestFailed())
        return;
    if (way != kIntervalByMenu)
        QVERIFY(window->DoConnect());

    if (interval == startInterval)
        QTRY_COMPARE(prompter->Messages(), QStringList{IntervalRefusal(text)});
    QCOMPARE(cell.data().toString(), QString::number(interval));
    QTRY_COMPARE(ReadInterval(name), interval);
    if (interval < 1000) {
        const int values = window->ValueCount(name);
        QTRY_VERIFY(window->ValueCount(name) > values + 3);
    } else {
        QCOMPARE(ReadInterval(otherName), startInterval);
    }
    if (interval != startInterval)
        QVERIFY(prompter->Messages().isEmpty());
}
