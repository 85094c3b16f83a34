// A model-file tree of tens of thousands of top-level rows shows, scrolls to and selects its
// last rows, loaded again, larger and smaller.
#include "modelfilevars.h"
#include "treevarmap.h"
#include "varinfolist.h"
#include "varpathtree.h"

#include <QTest>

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

class tst_LargeTree : public QObject
{
    Q_OBJECT

private slots:
    void largeTreesLayOutWhole();
};

void tst_LargeTree::largeTreesLayOutWhole()
{
    TreeVarMap tree;
    tree.resize(600, 400);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    // Loaded, loaded again larger, then smaller.
    for (const int count : {20000, 60000, 30000}) {
        tree.ClearTree();
        QCoreApplication::processEvents();
        tree.SetTree(SymbolTree(count));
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

QTEST_MAIN(tst_LargeTree)
#include "tst_largetree.moc"
