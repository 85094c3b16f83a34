#pragma once

#include "cflowrunner.h"

class QWidget;

// The program's side of the ticket runner: conditions on live variable values, variable
// writes, console commands, and a connected link before a ticket starts from its run dialog.
// The hooks run on the GUI thread inside the run dialog's timer; each target access holds the
// arbiter (priority 3, mask 10, 2000 ms) for the whole condition or action.
class MyFlowRunner : public CFlowRunner
{
public:
    static constexpr int LEASE_PRIORITY = 3;
    static constexpr quint32 LEASE_MASK = 10;
    static constexpr int LEASE_TIMEOUT_MS = 2000;
    // "==" holds within this absolute difference.
    static constexpr double EQUAL_TOLERANCE = 1e-6;

    explicit MyFlowRunner(QWidget *parent = nullptr);

    // "" and "null" hold without touching the target. Otherwise the variable is read where
    // the engine reads it (pointers and "->" chains followed) and compared with the value.
    bool CheckActCondition(QString &condition) override;
    // A description does nothing; a write goes through the engine while connected; a command
    // goes to the active console, and a command that cannot run says why (the run's message and
    // the run log). Type names of either language are understood.
    bool DoAction(QString &actType, QString &actObj) override;
    void ShowTip(const QString &text) override;
    bool PreStart() override;
    bool PostStop() override;
};

class FrmCmd;

// Puts the line into the console's input and sends it (FrmCmd::ExecCommand); false without a
// console or while it is not active. why (when given): what stood in the way, or the console's
// answer.
bool ExecConsoleLine(FrmCmd *console, const QString &command, QString *why = nullptr);
