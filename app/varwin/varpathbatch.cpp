/*
 * Builds the items of many variable paths outside the tree and attaches them in one go when
 * finished. Add looks up each path component under its parent in a map, and Finish, called at the
 * latest by the destructor, hands the gathered items to the root or the tree, which must therefore
 * still exist. If there are children already, the map doesn't know them, and each path goes
 * straight into the tree instead.
 */
#include "varpathbatch.h"

#include "pointtreewidget.h"
#include "vartreefunc.h"

#include <QTreeWidgetItem>

CVarPathBatch::CVarPathBatch(PointTreeWidget *tree, QTreeWidgetItem *root)
    : m_tree(tree),
      m_root(root),
      m_direct(!tree || (root ? root->childCount() > 0 : tree->topLevelItemCount() > 0))
{
}

CVarPathBatch::~CVarPathBatch()
{
    Finish();
}

QTreeWidgetItem *CVarPathBatch::Child(QTreeWidgetItem *parent, const QString &text) const
{
    if (text.isEmpty())
        return nullptr;
    return m_children.value(qMakePair(parent, text));
}

QTreeWidgetItem *CVarPathBatch::Add(const QStringList &fields)
{
    if (m_direct)
        return m_tree ? addVarPathItem(m_tree, fields) : nullptr;
    if (fields.isEmpty())
        return nullptr;
    const QString &name = fields.first();
    QString path = name;
    path.replace(QLatin1String("->"), QLatin1String("."));
    const QStringList components = path.split(QLatin1Char('.'));

    QTreeWidgetItem *parent = nullptr;
    QTreeWidgetItem *item = m_root;
    // "p->x.y" is split into p, x and y; with a root, the first component is the root itself and
    // is skipped.
    for (int i = m_root ? 1 : 0; i < components.size(); ++i) {
        parent = item;
        item = Child(parent, components.at(i));
        if (!item) {
            item = new QTreeWidgetItem;
            if (parent && parent != m_root)
                parent->addChild(item);
            else
                m_top.append(item);
        }
    }
    // The path named just the root, so there is no item to fill.
    if (item == m_root)
        return nullptr;

    QStringList texts = fields;
    texts[0] = components.last();
    m_tree->setVarItemColumns(item, texts);
    // Column 0 shows only the last component; the full name, with its "->", is kept here.
    item->setData(0, Qt::UserRole, name);
    const QString text = item->text(0);
    // Only the item of the full path gets a key, so a parent has to be added before its members:
    // first "s", then "s.x".
    if (!text.isEmpty())
        m_children.insert(qMakePair(parent, text), item);
    return item;
}

void CVarPathBatch::Finish()
{
    if (m_top.isEmpty())
        return;
    if (m_root)
        m_root->addChildren(m_top);
    else
        m_tree->addTopLevelItems(m_top);
    m_top.clear();
    m_children.clear();
}
