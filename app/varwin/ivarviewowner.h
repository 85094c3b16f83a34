#pragma once

#include <QString>

// What a watch view asks of the form that hosts it (the value window): the variable of the
// current row for its history, and the two check entries of the view's context menu. A view
// reaches its owner form (MyTableView::OwnerForm, MyTreeView::OwnerForm) through a
// dynamic_cast to this interface; a form that does not implement it is not asked. GUI thread
// only.
class IVarViewOwner
{
public:
    virtual ~IVarViewOwner();

    virtual void SetCurrentVar(const QString &name) = 0;
    virtual void ShowRecord(bool on) = 0;
    virtual void ShowFilter(bool on) = 0;
};
