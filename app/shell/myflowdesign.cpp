/*
 * Runs the condition and action dialogs over the ticket editor. Each dialog is preloaded from the
 * caller's strings, and those strings are written back only after acceptance, so a cancelled edit
 * leaves the caller's texts as they were.
 */
#include "myflowdesign.h"

#include "editactiondlg.h"
#include "editconditiondlg.h"
#include "prompter.h"

MyFlowDesign::MyFlowDesign(QWidget *parent)
    : FlowDesignForm(parent)
{
}

bool MyFlowDesign::GetActCondition(QString &condition)
{
    EditConditionDlg dialog(this);
    dialog.SetCondition(condition);
    if (Prompter().Exec(&dialog) != QDialog::Accepted)
        return false;
    condition = dialog.GetCondition();
    return true;
}

bool MyFlowDesign::GetAction(QString &actType, QString &actObj)
{
    EditActionDlg dialog(this);
    dialog.SetAction(actType, actObj);
    if (Prompter().Exec(&dialog) != QDialog::Accepted)
        return false;
    actType = dialog.GetActType();
    actObj = dialog.GetActObj();
    return true;
}
