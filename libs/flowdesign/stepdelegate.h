#pragma once

#include "flowdesign_global.h"

#include <QItemDelegate>

class FlowDesignForm;

// In-place editors of the step table: the description and the two times.
class FLOWDESIGN_EXPORT StepDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit StepDelegate(QObject* parent = nullptr);

    void SetForm(FlowDesignForm* form);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

private:
    FlowDesignForm* m_form = nullptr;
};
