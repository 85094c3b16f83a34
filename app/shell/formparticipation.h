#pragma once

class MyWidget;
class QTabWidget;

// Whether a data window takes part in polling and in the hand-out of values: its tab page is
// checked and its dock is visible. A window on no page of the tab widget (page -1, docked on
// the main window itself) counts as on a checked page, as does any window while the tab widget
// has no check boxes.
bool IsFormPageChecked(const QTabWidget *pages, const MyWidget *form);
// Sets the window's active flag from its page; true when it is active and its dock visible.
bool RefreshParticipation(const QTabWidget *pages, MyWidget *form);
// Active and visible, without touching the flag.
bool IsParticipating(const MyWidget *form);
