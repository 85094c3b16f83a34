#include "mwindow.h"

#include <QCheckBox>
#include <QDockWidget>

MWindow::MWindow(QWidget *parent) : QMainWindow(parent)
{
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
}

MWindow::~MWindow()
{
    delete m_checkBox;
}

void MWindow::SetGivenLayout(const QString &geometry, const QString &state)
{
    m_givenGeometry = geometry;
    m_givenState = state;
}

void MWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    m_shown = true;
    // A restored layout whose docks need more room than the page has keeps the sizes of the
    // first docks of an area and leaves the last one none (the dock stays visible but is moved
    // out of sight). Laid out once smaller than it can be, every dock gives way to its minimum;
    // growing back to its own size then shares the room out among all of them. A layout that
    // fits is not touched.
    if (!LeavesADockOut())
        return;
    const QRect own = geometry();
    setGeometry(QRect(own.topLeft(), own.size() / 2));
    setGeometry(own);
}

bool MWindow::LeavesADockOut() const
{
    const QRect area = rect();
    for (const QDockWidget *dock : findChildren<QDockWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!dock->isWindow() && dock->isVisible() && !area.contains(dock->geometry()))
            return true;
    }
    return false;
}
