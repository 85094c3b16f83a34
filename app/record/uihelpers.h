#pragma once

class QGridLayout;
class QSplitter;

// Margin, horizontal and vertical spacing of a form's main grid layout; nothing for null.
void SetLayoutSpacing(QGridLayout *layout, int value);
// Handle width value + 3; nothing for null.
void SetSplitterHandle(QSplitter *splitter, int value);
// Columns 2, 3, 4, 7 and 8 of the watch tree toggle expansion on a double click instead of
// opening an editor.
bool IsExpandOnlyColumn(int column);
