#include "tailrowstrigger.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include <utility>

namespace {

// Rows made beyond those the viewport shows when the head is made: the viewport may still grow
// a little when its window is laid out.
constexpr int kSpareRows = 8;

} // namespace

CTailRowsTrigger::CTailRowsTrigger(QAbstractItemView *view, std::function<bool()> hasTail,
                                   std::function<void()> makeTail)
    : QObject(view), m_view(view), m_hasTail(std::move(hasTail)), m_makeTail(std::move(makeTail))
{
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    // Scrolled to the end, the last row may just fill the viewport.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= m_view->verticalScrollBar()->maximum())
            MakeTail();
        else
            MakeTailIfEndInSight(m_view->viewport()->height());
    });
}

int CTailRowsTrigger::HeadRows(const QAbstractItemView *view)
{
    // A row is at least a line of the view's font high.
    const int line = qMax(1, view->fontMetrics().height());
    return qMax(0, view->viewport()->height()) / line + 1 + kSpareRows;
}

bool CTailRowsTrigger::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_hasTail())
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == m_view->viewport())
            MakeTailIfEndInSight(static_cast<QResizeEvent *>(event)->size().height());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
        MakeTail();
        break;
    default:
        break;
    }
    return false;
}

void CTailRowsTrigger::MakeTailIfEndInSight(int viewportHeight)
{
    if (m_hasTail() && viewportHeight > 0 && !m_view->indexAt(QPoint(0, viewportHeight - 1)).isValid())
        MakeTail();
}

void CTailRowsTrigger::MakeTail()
{
    if (m_hasTail())
        m_makeTail();
}
