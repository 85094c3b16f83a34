/*
 * Passes the parent on and stores the column being edited.
 */
#include "collineedit.h"

ColLineEdit::ColLineEdit(int editColumn, QWidget *parent) : QLineEdit(parent), column(editColumn) {}
