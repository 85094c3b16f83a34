#pragma once

class QWidget;

// Keeps a top-level window whose geometry was restored (saved on another screen) on the screen
// it opens on: no larger than that screen's available area, frame included, and moved inside
// it. A maximised or full-screen window is left alone.
void KeepOnScreen(QWidget *window);
