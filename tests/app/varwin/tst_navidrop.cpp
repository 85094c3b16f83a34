// A project file dropped on the navigator as text: the local path of the file URL goes to
// the main window.
#include "dropfilepath.h"
#include "fakemainwindow.h"
#include "navitreewidget.h"
#include "qcustomevent.h"

#include <QMimeData>
#include <QTest>

namespace {

// A drag that enters the tree's viewport and drops there; false when the drag was refused
// at the door.
bool DragAndDrop(NaviTreeWidget &tree, QMimeData *data, bool &dropAccepted)
{
    // Both events go straight to the viewport, which is where Qt delivers drags over an item view.
    // The drop follows only an accepted enter, as in a real drag; after a refusal dropAccepted
    // keeps the caller's value.
    QDragEnterEvent enter(QPoint(4, 4), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.viewport(), &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPoint(4, 4), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.viewport(), &drop);
    dropAccepted = drop.isAccepted();
    return true;
}

} // namespace

class tst_NaviDrop : public QObject
{
    Q_OBJECT

private slots:
    void fileUrlBecomesALocalPath_data();
    void fileUrlBecomesALocalPath();
    void dropOpensTheProject();
    void otherDropsOpenNothing();
};

void tst_NaviDrop::fileUrlBecomesALocalPath_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    QTest::newRow("absolute") << "file:///home/u/p/x.orvane" << "/home/u/p/x.orvane";
    // The escapes are UTF-8 bytes: %20 is the space, %E5%B7%A5 is 工 and %E7%A8%8B is 程.
    QTest::newRow("escaped") << "file:///home/u/my%20proj/%E5%B7%A5%E7%A8%8B.orvane"
                             << QStringLiteral("/home/u/my proj/工程.orvane");
    QTest::newRow("first of several") << "file:///a/one.orvane\r\nfile:///a/two.orvane\r\n"
                                      << "/a/one.orvane";
    QTest::newRow("trailing line break") << "file:///a/one.orvane\n" << "/a/one.orvane";
    // The scheme is matched in small letters only, so this gives the same empty path as text
    // without a file URL.
    QTest::newRow("scheme in capitals") << "FILE:///a/one.orvane" << "";
    QTest::newRow("no file url") << "/a/one.orvane" << "";
    QTest::newRow("other scheme") << "https://example.com/x.orvane" << "";
    // The third slash already belongs to the path, so the root remains.
    QTest::newRow("nothing after the scheme") << "file:///" << "/";
}

void tst_NaviDrop::fileUrlBecomesALocalPath()
{
    QFETCH(QString, text);
    QFETCH(QString, path);
    QCOMPARE(DropFilePath(text), path);
}

void tst_NaviDrop::dropOpensTheProject()
{
    FakeMainWindow window;
    window.Install();
    NaviTreeWidget tree;
    QVERIFY(tree.acceptDrops());
    QMimeData data;
    data.setText(QStringLiteral("file:///home/u/my%20proj/x.orvane"));

    bool accepted = false;
    QVERIFY(DragAndDrop(tree, &data, accepted));
    QVERIFY(accepted);
    // Waiting here runs the event loop, so an event that is posted rather than sent is counted
    // too.
    QTRY_COMPARE(window.events.size(), 1);
    QCOMPARE(window.events.at(0).type, int(EVENT_OPEN_PROJECT));
    QCOMPARE(window.events.at(0).text, QStringLiteral("/home/u/my proj/x.orvane"));
}

void tst_NaviDrop::otherDropsOpenNothing()
{
    FakeMainWindow window;
    window.Install();
    NaviTreeWidget tree;

    // Text that names no file is still taken.
    QMimeData words;
    words.setText(QStringLiteral("hello"));
    bool accepted = false;
    QVERIFY(DragAndDrop(tree, &words, accepted));
    QVERIFY(accepted);

    // An event still in the queue would not show in the list; delivering the queue first makes the
    // empty list mean that nothing was sent.
    QCoreApplication::processEvents();
    QVERIFY(window.events.isEmpty());
}

QTEST_MAIN(tst_NaviDrop)
#include "tst_navidrop.moc"
