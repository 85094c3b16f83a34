/*
 * Turns off in-place editing by handing the view a null editor for every index.
 */
#include "recdeletegate.h"

RecDeletegate::RecDeletegate(QObject *parent) : QItemDelegate(parent)
{
}

RecDeletegate::~RecDeletegate() = default;

QWidget *RecDeletegate::createEditor(QWidget *, const QStyleOptionViewItem &,
                                     const QModelIndex &) const
{
    return nullptr;
}
