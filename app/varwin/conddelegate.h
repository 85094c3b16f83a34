#pragma once

#include <QItemDelegate>

// The cell editors of the condition trees of the trigger and recorder settings dialogs (the
// tree is the delegate's Qt parent): column 2 offers the two crossing kinds "正向越限" and
// "反向越限" in the language in force (item data 1 and 2), column 3 takes a number. No other
// column is edited.
class CondDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    static constexpr int KIND_COLUMN = 2;
    static constexpr int THRESHOLD_COLUMN = 3;

    explicit CondDelegate(QObject *parent = nullptr);
    ~CondDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
};
