#pragma once

class MyTableView;
class QLineEdit;
class QModelIndex;

// The limit editors of the writer table and the motor parameter table: three neighbouring
// cells of a row hold the lower limit, the upper limit and the step.
//
// Takes the text of the editor of cell: when the row's limits, with the edited one, make a
// range (ParseSliderLimits), the cell gets the trimmed text and the limits are returned.
// Otherwise the cell keeps its text, the reason is logged, and a warning shows it once the
// editor's signal has returned (a box opened from inside it would take the focus from the
// editor, which would finish again); false then. firstColumn is the column of the lower limit.
bool TakeLimitEdit(MyTableView *table, const QLineEdit *edit, const QModelIndex &cell,
                   int firstColumn, double &lower, double &upper, double &step);
