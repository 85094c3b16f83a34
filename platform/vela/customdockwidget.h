#pragma once

#include <QDockWidget>
#include <QString>

// The dock that hosts one data window. Besides the whole QDockWidget interface it keeps the
// title last set (to re-create a dock with the same title) and a visibility mark of its own,
// which the program sets whenever it shows or hides the dock and which Qt's visibility never
// changes: a dock on a tab page that is not current is hidden by Qt but stays marked.
// GUI thread only.
class CustomDockWidget : public QDockWidget
{
    Q_OBJECT

public:
    explicit CustomDockWidget(const QString &title, QWidget *parent = nullptr,
                              Qt::WindowFlags flags = Qt::WindowFlags());

    // Shows the title on the dock.
    void SetTitle(const QString &title);
    QString GetTitle() const { return m_title; }

    // A new dock is marked visible.
    void SetDockVisible(bool visible) { m_dockVisible = visible; }
    bool DockVisible() const { return m_dockVisible; }

    // Floats (true) or docks (false); a dock without the floatable feature stays docked.
    void SetFloatingState(bool floating);

private:
    QString m_title;
    bool m_dockVisible = true;
};
