/*
 * Shows one variable tree as rows with a fixed set of columns. Reads and edits go to the
 * CVarPathTree behind the index, so no cell text is kept here, only the header's. SetTree hands
 * the base class a list of one tree, or an empty list for null.
 */
#include "modelvarmodel.h"

#include "varpathtree.h"
#include "vartreewidget.h"

CModelVarModel::CModelVarModel(QObject *parent) : CVarPathModel(parent)
{
}

void CModelVarModel::SetTree(const QSharedPointer<CVarPathTree> &tree)
{
    m_tree = tree;
    SetTrees(tree ? QVector<QSharedPointer<CVarPathTree>>{tree} : QVector<QSharedPointer<CVarPathTree>>());
}

void CModelVarModel::SetHeaderTexts(const QStringList &texts)
{
    m_headers = texts;
    emit headerDataChanged(Qt::Horizontal, 0, VAR_COL_COUNT - 1);
}

int CModelVarModel::columnCount(const QModelIndex &) const
{
    return VAR_COL_COUNT;
}

QVariant CModelVarModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int node = NodeOfId(index.internalId());
    const CVarPathTree &tree = TreeOf(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return tree.Text(node, index.column());
    case Qt::UserRole:
        // A row without a record gives an invalid variant here, not its text, so path steps cannot
        // be taken for variables.
        return index.column() == VAR_COL_NAME && tree.Record(node) >= 0 ? QVariant(tree.Name(node)) : QVariant();
    default:
        return QVariant();
    }
}

bool CModelVarModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString text = value.toString();
    // An unchanged text counts as success but never reaches SetText and signals nothing to the
    // views.
    if (TreeOf(index).Text(NodeOfId(index.internalId()), index.column()) == text)
        return true;
    if (!TreeOf(index).SetText(NodeOfId(index.internalId()), index.column(), text))
        return false;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags CModelVarModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | ChildlessFlag(index);
    if (TreeOf(index).Record(NodeOfId(index.internalId())) >= 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant CModelVarModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= VAR_COL_COUNT)
        return CVarPathModel::headerData(section, orientation, role);
    // m_headers may hold fewer texts than there are columns: with four texts, section 4 gives an
    // invalid variant.
    if (role == Qt::DisplayRole)
        return section < m_headers.size() ? QVariant(m_headers.at(section)) : QVariant();
    return m_headerData.value(qMakePair(role, section));
}

bool CModelVarModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    // Display texts are refused because headerData never looks for them in m_headerData; they come
    // in through SetHeaderTexts alone.
    if (orientation != Qt::Horizontal || section < 0 || section >= VAR_COL_COUNT || role == Qt::DisplayRole)
        return false;
    m_headerData.insert(qMakePair(role, section), value);
    emit headerDataChanged(orientation, section, section);
    return true;
}
