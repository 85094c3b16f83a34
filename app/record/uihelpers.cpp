/*
 * Small form helpers: two apply a caller's value to Qt layout objects, one answers a fixed column
 * test.
 */
#include "uihelpers.h"

#include <QGridLayout>
#include <QSplitter>

void SetLayoutSpacing(QGridLayout *layout, int value)
{
    if (!layout)
        return;
    layout->setContentsMargins(value, value, value, value);
    layout->setHorizontalSpacing(value);
    layout->setVerticalSpacing(value);
}

void SetSplitterHandle(QSplitter *splitter, int value)
{
    // A value of 0 still leaves a handle 3 pixels wide.
    if (splitter)
        splitter->setHandleWidth(value + 3);
}

bool IsExpandOnlyColumn(int column)
{
    return column == 2 || column == 3 || column == 4 || column == 7 || column == 8;
}
