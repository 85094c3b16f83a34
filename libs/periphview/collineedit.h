#pragma once


#include <QLineEdit>

// A line edit that remembers which column of a tree it edits.
class ColLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    ColLineEdit(int editColumn, QWidget *parent = nullptr);

    int column = 0;
};
