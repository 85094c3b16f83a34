/*
 * Drives the selection dialog, the tree helpers and the login dialog through their child widgets
 * and public methods, then checks the state they end in. The test slots build their own objects on
 * the stack, so they share nothing and can run in any order. Within a slot the order matters,
 * since later checks build on check marks, selections or dialog results left by earlier steps. No
 * dialog is shown: buttons are clicked in code and the outcome is read from result() and the
 * getters.
 */
#include "modalanswer.h"
#include "seldatadlg.h"
#include "treefunc.h"
#include "treewidgetitem.h"
#include "userpwddlg.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

class TestSharedDialogs : public QObject
{
    Q_OBJECT

    static QTreeWidget *Tree(SelDataDlg &dlg) { return dlg.findChild<QTreeWidget *>("treeData"); }
    // Check marks of the top-level rows in display order, so that a whole tree can be compared in
    // one go.
    static QList<Qt::CheckState> States(QTreeWidget *tree)
    {
        QList<Qt::CheckState> states;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            states.append(tree->topLevelItem(i)->checkState(0));
        return states;
    }

private slots:
    // This test program has no ":/images/": the dialog still builds and works.
    void selectionRoundTrip()
    {
        QVERIFY(!QFile::exists(":/images/yes.png"));
        SelDataDlg dlg;
        // Each row is one comma-separated string that is split over the columns: "3,abc,1" puts
        // "abc" in column 1.
        dlg.InitData({"idx", "name", "val"}, {"3,abc,1", "5,def,2", "7,ghi,3"});
        QTreeWidget *tree = Tree(dlg);
        QCOMPARE(tree->columnCount(), 3);
        QCOMPARE(tree->topLevelItem(0)->text(1), QStringLiteral("abc"));
        QCOMPARE(tree->columnWidth(0), 200);
        QCOMPARE(tree->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY(!dlg.findChild<QPushButton *>("btnok")->icon().isNull());

        tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
        // The double click lands on column 1, yet it has to check the row's box in column 0.
        dlg.treeData_doubleClicked(tree->topLevelItem(2), 1);
        dlg.findChild<QPushButton *>("btnok")->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // Rows 0 and 2 are checked, so the full row strings come back in tree order, and
        // GetSelIndex gives just their first fields, "3" and "7".
        QCOMPARE(dlg.GetSelData(), (QStringList{"3,abc,1", "7,ghi,3"}));
        QCOMPARE(dlg.GetSelIndex(), (QStringList{"3", "7"}));
    }

    void initSeled_data()
    {
        QTest::addColumn<bool>("single");
        QTest::addColumn<QList<Qt::CheckState>>("before");
        QTest::addColumn<QList<Qt::CheckState>>("after");
        const auto C = Qt::Checked, U = Qt::Unchecked;
        // The rows are a, k, b, k and the wanted name is k. Both k rows end up checked, while a
        // and b lose the marks they had.
        QTest::newRow("multiple") << false << QList<Qt::CheckState>{C, U, C, C}
                                  << QList<Qt::CheckState>{U, C, U, C};
        // The pass clears a, checks the first k and ends there, so b keeps its old mark and the
        // second k stays unchecked.
        QTest::newRow("single stops at first match") << true << QList<Qt::CheckState>{C, U, C, U}
                                                     << QList<Qt::CheckState>{U, C, C, U};
    }
    void initSeled()
    {
        QFETCH(bool, single);
        QFETCH(QList<Qt::CheckState>, before);
        QFETCH(QList<Qt::CheckState>, after);
        SelDataDlg dlg;
        dlg.SetSingleSelection(single);
        QCOMPARE(dlg.SingleSelection(), single);
        dlg.InitData({"name"}, {"a", "k", "b", "k"});
        QTreeWidget *tree = Tree(dlg);
        // Marks set directly on the items bypass the single-selection mode, which is how two rows
        // can be checked before InitSeled runs.
        for (int i = 0; i < before.size(); ++i)
            tree->topLevelItem(i)->setCheckState(0, before[i]);
        dlg.InitSeled({"k"});
        QCOMPARE(States(tree), after);
    }

    void checkAllAndSelectedRows()
    {
        SelDataDlg dlg;
        dlg.InitData({"n"}, {"a", "b", "c"});
        QTreeWidget *tree = Tree(dlg);
        auto *all = dlg.findChild<QCheckBox *>("checkAll");
        all->click();
        QCOMPARE(States(tree), (QList<Qt::CheckState>{Qt::Checked, Qt::Checked, Qt::Checked}));
        tree->topLevelItem(1)->setSelected(true);
        // Acts on the selected rows, not the checked ones: just row 1 loses its mark.
        dlg.slotUnsel();
        QCOMPARE(States(tree), (QList<Qt::CheckState>{Qt::Checked, Qt::Unchecked, Qt::Checked}));
        // The check box itself is still on after slotUnsel, so this second click turns it off and
        // clears every row.
        all->click();
        QCOMPARE(States(tree), (QList<Qt::CheckState>{Qt::Unchecked, Qt::Unchecked, Qt::Unchecked}));
        // Row 1 is still selected from before, so it alone is checked again.
        dlg.slotSel();
        QCOMPARE(States(tree), (QList<Qt::CheckState>{Qt::Unchecked, Qt::Checked, Qt::Unchecked}));
        dlg.findChild<QPushButton *>("btncancel")->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        // Row 1 is checked at this point, but cancelling must yield no selection.
        QVERIFY(dlg.GetSelData().isEmpty());
    }

    void treeHelpers()
    {
        QTreeWidget tree;
        InitTreeStyle(&tree, true);
        QVERIFY(tree.allColumnsShowFocus());
        QVERIFY(tree.alternatingRowColors());
        QCOMPARE(tree.selectionMode(), QAbstractItemView::ExtendedSelection);
        QVERIFY(tree.header()->stretchLastSection());
        // An empty tree has no last item, and callers get null.
        QCOMPARE(LastTreeItem(&tree), static_cast<QTreeWidgetItem *>(nullptr));

        auto *first = new CTreeWidgetItem(&tree, nullptr, "first", 0, true);
        // Passing first as the preceding item places second after it, which makes second the last
        // item below.
        auto *second = new CTreeWidgetItem(&tree, first, "second");
        QCOMPARE(first->checkState(0), Qt::Unchecked);
        QVERIFY(first->flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(LastTreeItem(&tree), second);

        CTreeWidgetItem *child = first->AddChild("c1");
        CTreeWidgetItem *grandchild = child->AddChild("g1");
        QCOMPARE(first->lastItem(), child);
        QCOMPARE(first->AddChild("c2")->text(0), QStringLiteral("c2"));
        QCOMPARE(first->child(1)->text(0), QStringLiteral("c2"));

        TakeTreeWidgetItem(&tree, child);  // a child is not removed
        QCOMPARE(first->childCount(), 2);
        TakeTreeWidgetItem(&tree, second);
        QCOMPARE(tree.topLevelItemCount(), 1);

        tree.setSelectionMode(QAbstractItemView::MultiSelection);
        first->setSelected(true);
        // The grandchild's parent is not selected itself, so ClearSelected has to descend through
        // unselected items to reach it.
        grandchild->setSelected(true);
        first->ClearSelected();
        QVERIFY(!first->isSelected());
        QVERIFY(!grandchild->isSelected());
    }

    void treeItemPayload()
    {
        QTreeWidget tree;
        // Declared after the tree, the item is destroyed before it and takes itself out; in the
        // reverse order the tree would delete an object on the stack.
        CTreeWidgetItem item(&tree, nullptr, "x");
        // These are the values of an item nobody has filled in: all bits set, null, -1 and an
        // invalid variant.
        QCOMPARE(item.GetItemUInt(), 0xFFFFFFFFu);
        QCOMPARE(item.GetItemData(), static_cast<void *>(nullptr));
        QCOMPARE(item.GetItemValue(), -1);
        QVERIFY(!item.GetItemVariant().isValid());
        int target = 0;
        item.SetItemUInt(7);
        item.SetItemData(&target);
        item.SetItemValue(9);
        item.SetItemVariant(QStringLiteral("v"));
        item.SetItemColor(Qt::red, 0);
        CTreeWidgetItem copy(item);
        QCOMPARE(copy.text(0), QStringLiteral("x"));
        QCOMPARE(copy.GetItemUInt(), 7u);
        // The copy holds the same address, not a copy of the int it points to.
        QCOMPARE(copy.GetItemData(), static_cast<void *>(&target));
        QCOMPARE(copy.GetItemValue(), 9);
        QCOMPARE(copy.GetItemVariant().toString(), QStringLiteral("v"));
        QCOMPARE(copy.foreground(0).color(), QColor(Qt::red));
    }

    void userPwdEmptyRefused()
    {
        UserPwdDlg dlg;
        auto *user = dlg.findChild<QLineEdit *>("editUser");
        auto *pwd = dlg.findChild<QLineEdit *>("editPwd");
        auto *ok = dlg.findChild<QPushButton *>("btnOK");
        QCOMPARE(pwd->echoMode(), QLineEdit::Password);
        dlg.SetTitle("登录");
        QCOMPARE(dlg.windowTitle(), QStringLiteral("登录"));

        user->setText("alice");
        pwd->setText("pw1");
        ok->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.GetUser(), QStringLiteral("alice"));

        // Clears the Accepted left by the first click; otherwise the check after the refused click
        // could not tell a refusal from that earlier success.
        dlg.setResult(0);
        user->setText("bob");
        pwd->clear();
        QString warning;
        // Must be arranged before the click, because the modal warning keeps click() from
        // returning until it is closed.
        CloseNextMessageBox(warning);
        ok->click();
        QCOMPARE(warning, QStringLiteral("错误|用户名和密码不允许为空!"));
        QCOMPARE(dlg.result(), 0);
        // A refused click leaves the last accepted pair in place, although the edit field already
        // says "bob".
        QCOMPARE(dlg.GetUser(), QStringLiteral("alice"));
        QCOMPARE(dlg.GetPwd(), QStringLiteral("pw1"));

        // The same input, "bob" with no password, now passes and replaces both stored values.
        dlg.SetAllowEmpty(true);
        ok->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.GetUser(), QStringLiteral("bob"));
        QCOMPARE(dlg.GetPwd(), QString());

        dlg.findChild<QPushButton *>("btnCancel")->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        // Cancelling empties the stored user, even though "bob" was accepted just before.
        QVERIFY(dlg.GetUser().isEmpty());
    }
};

// Widgets need an application object, which the generated main creates before it runs the slots.
QTEST_MAIN(TestSharedDialogs)
#include "tst_shareddialogs.moc"
