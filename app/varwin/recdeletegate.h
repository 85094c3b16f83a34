#pragma once

#include <QItemDelegate>

// The delegate of the recorded-variable and channel lists of the trigger and recorder settings
// dialogs: no cell of them is edited in place.
class RecDeletegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit RecDeletegate(QObject *parent = nullptr);
    ~RecDeletegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
};
