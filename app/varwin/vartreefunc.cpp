/*
 * Places variables in a tree and builds records of them. A full name is split into components,
 * walked down the tree and stored whole on the last item, where ItemVarName reads it back. Records
 * come from a list of column texts or from a model file's fields; both routes fill a VarDef held
 * by a unique_ptr and hand it to the caller only once Init has accepted it.
 */
#include "vartreefunc.h"

#include "modelfilevars.h"
#include "pointtreewidget.h"
#include "qcustomevent.h"
#include "vardef.h"
#include "varhandle.h"
#include "varpathindex.h"
#include "vartreewidget.h"

#include <QTreeWidget>

#include <memory>

namespace {

const QLatin1String kDragSeparator("$");

// The first item among the children of parent (the top level for null) with that column-0
// text; an empty text matches nothing.
QTreeWidgetItem *FindChildByText(QTreeWidget *tree, QTreeWidgetItem *parent,
                                 const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *item = parent ? parent->child(i) : tree->topLevelItem(i);
        if (item->text(0) == text)
            return item;
    }
    return nullptr;
}

} // namespace

QTreeWidgetItem *addVarPathItem(QTreeWidget *tree, const QStringList &fields)
{
    if (!tree || fields.isEmpty())
        return nullptr;
    const QString name = fields.first();
    // The split works on a copy with a single separator: "a.b->c[3]" becomes "a.b.c[3]" and gives
    // "a", "b" and "c[3]". The name itself keeps its "->" for the user-role data set below.
    QString path = name;
    path.replace(QLatin1String("->"), QLatin1String("."));
    const QStringList components = path.split(QLatin1Char('.'));

    auto *pointTree = qobject_cast<PointTreeWidget *>(tree);
    VarPathIndex *index = pointTree ? pointTree->PathIndex() : nullptr;
    // The changes to the tree below lie between BeginOwnChange and EndOwnChange; a return added
    // between the two would leave the change open.
    if (index)
        index->BeginOwnChange();

    QTreeWidgetItem *parent = nullptr;
    QTreeWidgetItem *item = nullptr;
    bool created = false;
    // Once one step has to be created, so do the steps after it, as a new item has no children.
    // After the loop, parent is the last item's parent (null for a top-level name) and created
    // tells of the last component alone.
    for (const QString &component : components) {
        parent = item;
        item = index ? index->FindChild(parent, component) : FindChildByText(tree, parent, component);
        created = !item;
        if (created) {
            item = new QTreeWidgetItem;
            if (parent)
                parent->addChild(item);
            else
                tree->addTopLevelItem(item);
        }
    }

    QStringList texts = fields;
    texts[0] = components.last();
    if (pointTree) {
        pointTree->setVarItemColumns(item, texts);
    } else {
        for (int i = 0; i < texts.size() && i < tree->columnCount(); ++i)
            item->setText(i, texts.at(i));
    }
    item->setData(0, Qt::UserRole, name);

    // A new last item enters the index only here, after its text is set; created path steps stay
    // out of it. If setVarItemColumns gave a found item another column-0 text than the one it was
    // looked up by, the index no longer fits and is reset.
    if (index) {
        if (created)
            index->AddChild(parent, item);
        else if (item->text(0) != components.last())
            index->Reset();
        index->EndOwnChange();
    }
    return item;
}

QString ItemVarName(const QTreeWidgetItem *item)
{
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

VarDef *CreateVarFromTexts(const QStringList &texts)
{
    const int columns = texts.size();
    const auto text = [&texts, columns](int column) {
        return column < columns ? texts.at(column) : QString();
    };
    auto var = std::make_unique<VarDef>();
    if (!var->Init(text(VAR_COL_NAME), text(VAR_COL_ADDR), text(VAR_COL_SIZE), text(VAR_COL_DESC)))
        return nullptr;
    var->SetOriginType(text(VAR_COL_TYPE));
    if (columns > VAR_COL_LOCATION) {
        const QString location = texts.at(VAR_COL_LOCATION);
        var->isPeriph = location == QLatin1String("periph");
        var->isRegister = location == QLatin1String("register");
    }
    if (columns > VAR_COL_ISPTR)
        var->SetIsPtr(texts.at(VAR_COL_ISPTR) == QLatin1String("true"));
    // toUInt reads decimal and gives 0 for a text that is no number, so an empty text or "0x10"
    // sets 0, here and for the bit fields below.
    if (columns > VAR_COL_PTROFFSET)
        var->SetPtrOffset(texts.at(VAR_COL_PTROFFSET).toUInt());
    if (columns > VAR_COL_PTROFFSETS)
        var->SetPtrOffsetsText(texts.at(VAR_COL_PTROFFSETS));
    if (columns > VAR_COL_BITSIZE)
        var->bitSize = texts.at(VAR_COL_BITSIZE).toUInt();
    if (columns > VAR_COL_BITOFFSET)
        var->bitOffset = texts.at(VAR_COL_BITOFFSET).toUInt();
    if (columns > VAR_COL_FUNCDESC)
        var->funcDesc = texts.at(VAR_COL_FUNCDESC);
    return var.release();
}

VarDef *CreateVarFromRecord(const CModelFileVars &vars, int record)
{
    // A linker map's texts are its own, as it wrote them.
    if (vars.Columns() != CModelFileVars::kDebugColumns)
        return CreateVarFromTexts(vars.RecordTexts(record));
    // The reader's records hold their address and size as numbers: they go to the record as
    // they are, not through their texts. A record added whole has only its texts.
    auto var = std::make_unique<VarDef>();
    VarInfoList::Definition definition;
    bool isPtr = false;
    quint32 ptrOffset = 0;
    if (vars.Vars().DefinitionOf(record, definition)) {
        if (!var->Init(definition.name, definition.address, definition.size, vars.Desc(definition.name)))
            return nullptr;
        // The chain decides both values: with offsets 4 and 8 the variable is a pointer with
        // offset 8, the last one; an empty chain means no pointer and offset 0.
        isPtr = !definition.ptrOffsets.isEmpty();
        ptrOffset = isPtr ? definition.ptrOffsets.last() : 0;
    } else {
        const VarInfo info = vars.Vars().at(record);
        if (!var->Init(info.name, info.addr, info.size, vars.Desc(info.name)))
            return nullptr;
        definition.type = info.type;
        definition.location = info.location;
        // A pointer without a chain gets a chain of one: isPtr with offset 12 gives {12}. A chain
        // that is present is taken whatever isPtr says.
        definition.ptrOffsets = !info.ptrOffsets.isEmpty() ? info.ptrOffsets
                                : info.isPtr               ? QList<quint32>{info.ptrOffset}
                                                           : QList<quint32>();
        definition.bitSize = info.bitSize;
        definition.bitOffset = info.bitOffset;
        isPtr = info.isPtr;
        ptrOffset = info.ptrOffset;
    }
    var->SetOriginType(definition.type);
    var->isPeriph = definition.location == QLatin1String("periph");
    var->isRegister = definition.location == QLatin1String("register");
    var->SetIsPtr(isPtr);
    var->SetPtrOffset(ptrOffset);
    if (!definition.ptrOffsets.isEmpty())
        var->SetPtrOffsets(definition.ptrOffsets);
    var->bitSize = definition.bitSize;
    var->bitOffset = definition.bitOffset;
    return var.release();
}

void NotifySetChange()
{
    PostCustomEvent(VarHandle::instance(), new QCustomEvent(EVENT_VAR_SET_CHANGE));
}

QString MakeVarDragText(const QStringList &names)
{
    return names.join(kDragSeparator);
}

QStringList SplitVarDragText(const QString &text)
{
    // Skipping empty parts turns an empty text into an empty list, not a list with one empty name;
    // "a$$b" gives "a" and "b".
    return text.split(kDragSeparator, Qt::SkipEmptyParts);
}
