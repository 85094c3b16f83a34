/*
 * Tests moving rows of BinTreeWidget by real drag and drop, driven from within the process. Qt's
 * drag blocks in an event loop of its own, so the mouse events are queued first and reach the
 * window once the drag is running. The tests fill a list with numbered rows, drag the current one
 * and compare the order, and check that the data of a row goes with it. A drop on another list
 * must leave both as they were.
 */
#include <bintreewidget.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// startDrag is protected in Qt's item views; this makes it callable from the test.
class DragTree : public BinTreeWidget
{
public:
    using BinTreeWidget::startDrag;
};

// Runs a drag of the source's current row and releases it over the given viewport point.
// Qt's drag runs its own event loop; the moves and the release reach it from there.
void DragCurrentRow(DragTree &source, QWidget *viewport, const QPoint &point)
{
    // A window handle exists only once the widget's window has been created, so the list must have
    // been shown before.
    QWindow *window = viewport->window()->windowHandle();
    const QPoint inWindow = viewport->mapTo(viewport->window(), point);
    // Fires only when an event loop runs, which is the one inside startDrag below. The window and
    // the point are captured by value.
    QTimer::singleShot(0, &source, [window, inWindow]() {
        // The first move ends 3 pixels lower, so the second one is a real change of position that
        // arrives exactly at the target.
        for (const QPoint &p : {inWindow + QPoint(0, 3), inWindow}) {
            QMouseEvent move(QEvent::MouseMove, p, window->mapToGlobal(p), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &move);
        }
        // The release names the left button as its cause and none as still held, the reverse of
        // the moves above.
        QMouseEvent release(QEvent::MouseButtonRelease, inWindow, window->mapToGlobal(inWindow),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &release);
    });
    // Blocks until the release has ended the drag, so callers can check the result straight away.
    source.startDrag(Qt::MoveAction);
}

// Row i gets the prefix with its number and the range i~10i: row 3 of "r" is "r3" with "3~30". A
// row whose columns were torn apart can thus be recognised.
void Fill(BinTreeWidget &tree, const QString &prefix, int rows)
{
    tree.Init();
    tree.resize(600, 300);
    for (int i = 1; i <= rows; ++i) {
        QTreeWidgetItem *item = tree.Add();
        item->setText(BinTreeWidget::ColAddr, prefix + QString::number(i));
        item->setText(BinTreeWidget::ColRange, QStringLiteral("%1~%2").arg(i).arg(i * 10));
    }
}

QStringList Addresses(BinTreeWidget &tree)
{
    QStringList out;
    for (int row = 0; row < tree.topLevelItemCount(); ++row)
        out << tree.GetText(row, BinTreeWidget::ColAddr);
    return out;
}

} // namespace

class TestBinTreeDrag : public QObject
{
    Q_OBJECT

private slots:
    void reorder_data();
    void reorder();
    void fileStateMovesWithRow();
    void dropOnOtherListIsRefused();
};

void TestBinTreeDrag::reorder_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("onto"); // -1: below the last row
    QTest::addColumn<QStringList>("expected");

    // A row dropped onto another lands in front of it. For "1 onto 5", taking r1 out moves r5 up
    // to index 3; r1 goes in there and r5 ends up behind it.
    QTest::newRow("3 onto 1") << 2 << 0 << QStringList{"r3", "r1", "r2", "r4", "r5"};
    QTest::newRow("3 below last") << 2 << -1 << QStringList{"r1", "r2", "r4", "r5", "r3"};
    QTest::newRow("3 onto itself") << 2 << 2 << QStringList{"r1", "r2", "r3", "r4", "r5"};
    QTest::newRow("1 onto 5") << 0 << 4 << QStringList{"r2", "r3", "r4", "r1", "r5"};
}

void TestBinTreeDrag::reorder()
{
    QFETCH(int, from);
    QFETCH(int, onto);
    QFETCH(QStringList, expected);

    DragTree tree;
    Fill(tree, QStringLiteral("r"), 5);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    // The drag takes the current row, so this choice decides what is moved.
    tree.setCurrentItem(tree.topLevelItem(from));
    QSignalSpy changed(&tree, &BinTreeWidget::sig_changed);

    // For -1 the target lies 40 pixels below the last row, in the empty part of the list.
    QPoint target;
    if (onto >= 0)
        target = tree.visualItemRect(tree.topLevelItem(onto)).center();
    else
        target = QPoint(50, tree.visualItemRect(tree.topLevelItem(4)).bottom() + 40);
    DragCurrentRow(tree, tree.viewport(), target);

    QCOMPARE(Addresses(tree), expected);
    // Finds where the dragged row should be now and checks that its range came along: from 2 means
    // r3 with 3~30.
    const int moved = expected.indexOf(QStringLiteral("r%1").arg(from + 1));
    QCOMPARE(tree.GetText(moved, BinTreeWidget::ColRange),
             QStringLiteral("%1~%2").arg(from + 1).arg((from + 1) * 10));
    // Reordering alone must not be reported as a change.
    QCOMPARE(changed.count(), 0);
}

void TestBinTreeDrag::fileStateMovesWithRow()
{
    DragTree tree;
    Fill(tree, QStringLiteral("r"), 3);
    // The folder does not exist, so this row gets a file error. After the drag the error must be
    // found at row 0, and the two rows that moved down must have none.
    tree.pathChanged(2, QStringLiteral("/nonexistent/folder/fw.bin"));
    const QString error = tree.FileError(2);
    QVERIFY(!error.isEmpty());
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    tree.setCurrentItem(tree.topLevelItem(2));

    DragCurrentRow(tree, tree.viewport(), tree.visualItemRect(tree.topLevelItem(0)).center());

    QCOMPARE(Addresses(tree), (QStringList{"r3", "r1", "r2"}));
    QCOMPARE(tree.FileError(0), error);
    QCOMPARE(tree.FileError(1), QString());
    QCOMPARE(tree.FileError(2), QString());
    QCOMPARE(tree.GetText(0, BinTreeWidget::ColPath), QStringLiteral("/nonexistent/folder/fw.bin"));
}

void TestBinTreeDrag::dropOnOtherListIsRefused()
{
    DragTree source;
    DragTree target;
    Fill(source, QStringLiteral("s"), 3);
    Fill(target, QStringLiteral("t"), 2);
    // Each list is 600 wide, so at x = 700 the second one does not overlap the first.
    source.move(0, 0);
    target.move(700, 0);
    source.show();
    target.show();
    QVERIFY(QTest::qWaitForWindowExposed(&source));
    QVERIFY(QTest::qWaitForWindowExposed(&target));
    source.setCurrentItem(source.topLevelItem(1));

    // The viewport passed here belongs to the other list, so the moves and the release go to that
    // list's window although the drag began in source.
    DragCurrentRow(source, target.viewport(), target.visualItemRect(target.topLevelItem(0)).center());

    // Neither list may change: the row is not inserted in the target, nor removed from the source
    // as a completed move would do.
    QCOMPARE(Addresses(source), (QStringList{"s1", "s2", "s3"}));
    QCOMPARE(Addresses(target), (QStringList{"t1", "t2"}));
}

QTEST_MAIN(TestBinTreeDrag)
#include "tst_bintreedrag.moc"
