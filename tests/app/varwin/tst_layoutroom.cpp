// Room on huge pages for the large block of a view's layout: the block taken while the room
// lives comes from the heap on a 2 MiB boundary and goes back to the system once freed; a
// model-file tree of tens of thousands of top-level rows laid out through it shows, scrolls to
// and selects its last rows, loaded again, larger and smaller.
#include "layoutroom.h"
#include "modelfilevars.h"
#include "treevarmap.h"
#include "varinfolist.h"
#include "varpathtree.h"

#include <QtTest>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ROOM_MADE 1
#include <malloc.h>
#endif

namespace {

// A linker map's symbols: sym0 to sym<count - 1>, four bytes each, one after another.
QSharedPointer<CVarPathTree> SymbolTree(int count)
{
    VarInfoList vars;
    for (int i = 0; i < count; ++i) {
        VarInfo symbol;
        symbol.name = QStringLiteral("sym%1").arg(i);
        symbol.addr = QString::number(0x20000000u + 4u * quint32(i), 16);
        symbol.size = QStringLiteral("4");
        symbol.location = QStringLiteral("main.o(.bss)");
        vars.append(symbol);
    }
    return QSharedPointer<CVarPathTree>::create(
        QSharedPointer<const CModelFileVars>::create(vars, QMap<QString, QString>(), CModelFileVars::kMapColumns));
}

} // namespace

class tst_LayoutRoom : public QObject
{
    Q_OBJECT

private slots:
    void blockComesFromTheRoomAndGoesBack_data();
    void blockComesFromTheRoomAndGoesBack();
    void largeTreesLayOutWhole_data();
    void largeTreesLayOutWhole();
};

void tst_LayoutRoom::blockComesFromTheRoomAndGoesBack_data()
{
    QTest::addColumn<bool>("ahead");
    QTest::newRow("made at once") << false;
    QTest::newRow("made ahead, pages on a thread of its own") << true;
}

void tst_LayoutRoom::blockComesFromTheRoomAndGoesBack()
{
#ifndef ROOM_MADE
    QSKIP("the room is made with the C library's own allocator on Linux only");
#else
    constexpr std::size_t kBlock = std::size_t(32) << 20;
    constexpr std::size_t kTouched = std::size_t(21) << 20;
    const std::size_t heapBefore = mallinfo2().arena;
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    char *block = nullptr;
    QFETCH(bool, ahead);
    {
        CLayoutRoom room(kBlock, kTouched, ahead ? CLayoutRoom::Ahead : CLayoutRoom::Now);
        if (ahead) {
            // Other blocks are taken and freed meanwhile, as a load goes on.
            for (int i = 0; i < 1000; ++i)
                std::free(std::malloc(std::size_t(64) << (i % 12)));
            QVERIFY(room.Holds(kBlock, kTouched));
            QVERIFY(!room.Holds(2 * kBlock, kTouched));
            room.Open();
        }
        block = static_cast<char *>(std::malloc(kBlock));
        QVERIFY(block);
        // From the heap, not mapped on its own, starting just before a 2 MiB boundary.
        QCOMPARE(mallinfo2().hblkhd, mappedBefore);
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t boundary = (at + (std::uintptr_t(2) << 20) - 1) & ~((std::uintptr_t(2) << 20) - 1);
        QVERIFY2(boundary - at <= 64, qPrintable(QString::number(boundary - at)));
    }
    // The whole block is the caller's, after the room as before.
    std::memset(block, 0x5a, kBlock);
    QCOMPARE(block[kBlock - 1], char(0x5a));
    void *small = std::malloc(100);
    QVERIFY(small);
    std::free(small);
    std::free(block);
    // Freed, the block and what the room left (more than the C library keeps at the heap's end)
    // go back to the system.
    QVERIFY2(mallinfo2().arena <= heapBefore + (std::size_t(8) << 20),
             qPrintable(QStringLiteral("%1 -> %2").arg(heapBefore).arg(mallinfo2().arena)));
#endif
}

void tst_LayoutRoom::largeTreesLayOutWhole_data()
{
    QTest::addColumn<bool>("prepared");
    QTest::newRow("room made by the layout") << false;
    QTest::newRow("room made ahead of the model") << true;
}

void tst_LayoutRoom::largeTreesLayOutWhole()
{
    QFETCH(bool, prepared);
    TreeVarMap tree;
    tree.resize(600, 400);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    // Loaded, loaded again larger (room made again), then smaller (the list kept).
    for (const int count : {20000, 60000, 30000}) {
        const QSharedPointer<CVarPathTree> symbols = SymbolTree(count);
        if (prepared) {
            // As a load does: the tree emptied, room made for at most a few more rows than
            // come, then the model set.
            tree.ClearTree();
            QCoreApplication::processEvents();
            tree.PrepareLayout(count + 100);
        }
        tree.SetTree(symbols);
        QTRY_COMPARE(tree.model()->rowCount(), count);
        tree.scrollToBottom();
        QCoreApplication::processEvents();
        const QModelIndex bottom = tree.indexAt(QPoint(4, tree.viewport()->height() - 2));
        QVERIFY(bottom.isValid());
        QCOMPARE(bottom.data().toString(), QStringLiteral("sym%1").arg(count - 1));
        const QModelIndex last = tree.model()->index(count - 1, 0);
        tree.setCurrentIndex(last);
        QVERIFY(tree.selectionModel()->isSelected(last));
        QVERIFY(tree.visualRect(last).isValid());
        QCOMPARE(tree.model()->index(count / 2, 2).data().toString(),
                 QString::number(0x20000000u + 4u * quint32(count / 2), 16));
    }
}

QTEST_MAIN(tst_LayoutRoom)
#include "tst_layoutroom.moc"
