#pragma once

#include "widgetry_global.h"

#include <QLineEdit>

// A line edit that takes the path of a file dropped on it and then emits returnPressed().
class WIDGETRY_EXPORT DropLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit DropLineEdit(QWidget *parent = nullptr);
    ~DropLineEdit() override;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
