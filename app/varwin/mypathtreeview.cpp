#include "mypathtreeview.h"

#include "varpathmodel.h"
#include "varpathtree.h"

#include "layoutroom.h"

#include <QTimerEvent>

namespace {

// What the view keeps per shown row while laying them out: the row's index, its parent's place,
// its level, height and flags.
constexpr std::size_t kLayoutBytesPerRow = 40;
// Below this the faults of the rows' list cost less than making room: on the virtual machine
// this was measured on, ten thousand rows (400 KiB) laid out 3 ms sooner without room, a hundred
// thousand (4 MiB) 7 ms sooner with it.
constexpr std::size_t kLayoutRoomMin = std::size_t(1) << 20;
// How long room made ahead waits for its layout.
constexpr int kPendingRoomMs = 2000;

} // namespace

MyPathTreeView::MyPathTreeView(QWidget *parent) : QTreeView(parent)
{
    // Every row is one line of text: a hundred thousand rows lay out without a size hint each.
    setUniformRowHeights(true);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &index) { m_expanded.insert(KeyOf(index)); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &index) { m_expanded.remove(KeyOf(index)); });
}

MyPathTreeView::~MyPathTreeView() = default;

void MyPathTreeView::SetPathModel(CVarPathModel *model)
{
    m_model = model;
    setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_expanded.clear(); });
}

quint64 MyPathTreeView::KeyOf(const QModelIndex &index)
{
    const CVarPathModel::NodeRef ref = static_cast<const CVarPathModel *>(index.model())->RefOf(index);
    return (quint64(quint32(ref.segment)) << 32) | quint32(ref.node);
}

void MyPathTreeView::FilterItems(const QString &pattern)
{
    m_model->SetFilter(pattern);
    for (quint64 key : qAsConst(m_expanded)) {
        const QModelIndex index = m_model->IndexOf(int(key >> 32), int(quint32(key)));
        if (index.isValid() && !isExpanded(index))
            expand(index);
    }
    for (const QModelIndex &index : m_model->FilterAncestors())
        expand(index);
}

QModelIndex MyPathTreeView::FindIndexByName(const QString &name) const
{
    return m_model->Find(name);
}

void MyPathTreeView::SelectItemByName(const QString &name)
{
    const QModelIndex index = FindIndexByName(name);
    if (!index.isValid())
        return;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        expand(up);
    setCurrentIndex(index);
    scrollTo(index, QAbstractItemView::EnsureVisible);
}

void MyPathTreeView::ExpandAllItems()
{
    for (int segment = 0; segment < m_model->SegmentCount(); ++segment)
        m_model->Tree(segment)->BuildAll();
    expandAll();
    // expandAll tells nothing per node.
    for (int segment = 0; segment < m_model->SegmentCount(); ++segment) {
        const CVarPathTree &tree = *m_model->Tree(segment);
        for (int node = 0; node < tree.NodeCount(); ++node) {
            if (tree.HasChildren(node))
                m_expanded.insert((quint64(quint32(segment)) << 32) | quint32(node));
        }
    }
}

void MyPathTreeView::CollapseAllItems()
{
    collapseAll();
    m_expanded.clear();
}

void MyPathTreeView::PrepareLayout(int rows)
{
    std::size_t bytes = 0;
    std::size_t touched = 0;
    if (!RoomFor(rows, bytes, touched))
        return;
    m_pendingRoom = std::make_unique<CLayoutRoom>(bytes, touched, CLayoutRoom::Ahead);
    // Held for the layout that follows the load; given back should none come soon.
    m_pendingRoomTimer.start(kPendingRoomMs, this);
}

void MyPathTreeView::doItemsLayout()
{
    // The view lays out every top-level row in one list, 21 MiB used of a 32 MiB block for a
    // firmware of half a million top-level rows, taken fresh from the system: a page fault per
    // 4 KiB of it, on a virtual machine more than half of the layout's time. The list comes from
    // room on huge pages instead (made once: the view keeps the list's size for later layouts).
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    if (std::size_t(qMax(rows, 0)) * kLayoutBytesPerRow < kLayoutRoomMin) {
        // A layout of few rows (the tree emptied as a load begins) leaves room made ahead be.
        QTreeView::doItemsLayout();
        return;
    }
    std::unique_ptr<CLayoutRoom> room = std::move(m_pendingRoom);
    m_pendingRoomTimer.stop();
    std::size_t bytes = 0;
    std::size_t touched = 0;
    if (RoomFor(rows, bytes, touched)) {
        m_roomRows = rows;
        if (room && room->Holds(bytes, touched))
            room->Open();
        else
            room = std::make_unique<CLayoutRoom>(bytes, touched);
    } else {
        room.reset();
    }
    QTreeView::doItemsLayout();
}

void MyPathTreeView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_pendingRoomTimer.timerId()) {
        QTreeView::timerEvent(event);
        return;
    }
    m_pendingRoomTimer.stop();
    m_pendingRoom.reset();
}

bool MyPathTreeView::RoomFor(int rows, std::size_t &bytes, std::size_t &touched) const
{
    touched = std::size_t(qMax(rows, 0)) * kLayoutBytesPerRow;
    if (touched < kLayoutRoomMin || rows <= m_roomRows)
        return false;
    // The list grows to a power of two in bytes.
    bytes = 1;
    while (bytes < touched + 64)
        bytes *= 2;
    return true;
}
