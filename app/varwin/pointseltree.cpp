/*
 * Shows the variables of three sources in one tree that can be selected from but not edited. Two
 * lists of records are copied into path trees of their own and the model file's tree is shared;
 * SetSources hands them to the base model in display order. The base then asks Shows which nodes
 * to list, and data turns a node's stored texts into cells. The view owns the model and remembers
 * the header sizes it started with, so that ResetView can restore them.
 */
#include "pointseltree.h"

#include "modelfilevars.h"
#include "vardef.h"
#include "varinfolist.h"
#include "varpathtree.h"
#include "vartexts.h"
#include "vartreeindex.h"

#include <QHeaderView>
#include <QScrollBar>

namespace {

// A tree of records nested by their names, as the chooser lists them.
QSharedPointer<CVarPathTree> RecordTree(const QList<VarDef *> &records)
{
    VarInfoList list;
    for (const VarDef *var : records) {
        VarInfo info;
        info.name = var->name;
        info.addr = HexAddrText(var->addr);
        info.size = QString::number(var->length);
        list.append(info);
    }
    // The tree works on these copied texts, so later changes to a record are not seen until
    // SetSources runs again.
    const auto vars = QSharedPointer<const CModelFileVars>::create(list, QMap<QString, QString>(), CModelFileVars::kMapColumns);
    return QSharedPointer<CVarPathTree>::create(vars);
}

} // namespace

CPointSelModel::CPointSelModel(QObject *parent) : CVarPathModel(parent)
{
}

void CPointSelModel::SetSources(const QList<VarDef *> &custom, const QSharedPointer<CVarPathTree> &modelTree,
                                const QList<VarDef *> &registers)
{
    // Kept before SetTrees, because Shows recognises the model file's tree by this pointer. Its
    // position would not do: it is second of three trees, but with a null modelTree the registers
    // are second of two.
    m_modelTree = modelTree;
    QVector<QSharedPointer<CVarPathTree>> trees{RecordTree(custom)};
    if (modelTree)
        trees << modelTree;
    trees << RecordTree(registers);
    SetTrees(trees);
}

void CPointSelModel::SetHeaderTexts(const QStringList &texts)
{
    m_headers = texts;
    emit headerDataChanged(Qt::Horizontal, 0, COLUMN_COUNT - 1);
}

bool CPointSelModel::Shows(const CVarPathTree &tree, int node) const
{
    // The tabs' records are all valid; only the model-file tree holds nodes that give none.
    return &tree != m_modelTree.data() || tree.IsValid(node);
}

int CPointSelModel::columnCount(const QModelIndex &) const
{
    return COLUMN_COUNT;
}

QVariant CPointSelModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const CVarPathTree &tree = TreeOf(index);
    const int node = NodeOfId(index.internalId());
    // A node with a negative record index gives nothing for any role, column 0 included.
    if (tree.Record(node) < 0)
        return QVariant();
    if (role == Qt::UserRole)
        return index.column() == 0 ? QVariant(tree.Name(node)) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    switch (index.column()) {
    case 0:
        return tree.Text(node, 0);
    case 1:
        // Parsing and formatting again gives one address style whatever the source wrote: " 0x20 "
        // is read as 32 and goes through HexAddrText like the rest. Text that is not a 32-bit hex
        // number counts as 0.
        return HexAddrText(tree.Text(node, 2).trimmed().toUInt(nullptr, 16));
    default:
        // The same for the width: "04" is shown as "4", unreadable text as "0".
        return QString::number(tree.Text(node, 3).trimmed().toUInt());
    }
}

Qt::ItemFlags CPointSelModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | ChildlessFlag(index) : Qt::NoItemFlags;
}

QVariant CPointSelModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Sections beyond the given texts fall back to the base model's header.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return CVarPathModel::headerData(section, orientation, role);
}

PointSelTree::PointSelTree(QWidget *parent) : MyPathTreeView(parent), m_model(new CPointSelModel(this))
{
    ApplyWindowsStyle(this);
    SetPathModel(m_model);
    setAllColumnsShowFocus(true);
    // The header has sections only once the model is set, so the sizes are read after
    // SetPathModel.
    for (int section = 0; section < header()->count(); ++section)
        m_sectionSizes << header()->sectionSize(section);
}

void PointSelTree::ResetView()
{
    // Also lets go of the shared model-file tree. The column count stays the same, so the saved
    // sizes still fit the sections.
    m_model->SetSources({}, {}, {});
    for (int section = 0; section < m_sectionSizes.size(); ++section)
        header()->resizeSection(section, m_sectionSizes.at(section));
    scrollToTop();
    horizontalScrollBar()->setValue(0);
}
