#pragma once

#include <QFont>

// The font of a value cell in the watch, parameter and RTT windows: the application's font in
// bold. Made once per application font and shared by every cell that shows it (a font set on a
// cell is a copy of this one, not a font of its own). GUI thread only.
const QFont &ValueCellFont();
