#pragma once

#include "flowdesignform.h"

// The ticket editor with the program's condition and action dialogs.
class MyFlowDesign : public FlowDesignForm
{
    Q_OBJECT

public:
    explicit MyFlowDesign(QWidget *parent = nullptr);

    // Run EditConditionDlg / EditActionDlg over the form; true and the new texts when the
    // user accepts, false and the texts unchanged otherwise.
    bool GetActCondition(QString &condition) override;
    bool GetAction(QString &actType, QString &actObj) override;
};
