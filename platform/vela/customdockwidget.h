#pragma once

#include <QDockWidget>
#include <QString>

// The dock that hosts one data window. Besides the whole QDockWidget interface it keeps the
// title last set (to re-create a dock with the same title) and a visibility mark of its own:
// whether the dock is shown. The program sets it whenever it shows or hides the dock; the dock
// clears it itself when it is hidden or closed any other way (its close button, its toggle
// action, hide or close) and sets it when it is shown again, and then reports the change. A
// dock hidden only because what holds it is hidden (a tab page that is not current) stays
// marked. GUI thread only.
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

signals:
    // The dock itself was shown (true) or hidden or closed (false) while marked otherwise; the
    // mark follows. Sent from the event loop once the dock has settled, so floating or docking
    // it (which hides and shows it again) reports nothing. SetDockVisible never sends it: the
    // program marks a dock before it shows or hides it.
    void sigDockVisibleChanged(bool visible);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void ScheduleFollow();
    void FollowShown();

    QString m_title;
    bool m_dockVisible = true;
    bool m_followPending = false;
};
