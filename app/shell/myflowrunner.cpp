/*
 * Checks the conditions and carries out the actions of ticket steps on the live target. Both hooks
 * first settle what needs no target, then enter the access gate, and only then reach variables or
 * the console. They answer with a bool; some failures also leave a text through SetFailReason,
 * which is the wording the user can be shown.
 */
#include "myflowrunner.h"

#include "accessarbiter.h"
#include "frmcmd.h"
#include "imainwindowhost.h"
#include "linkmanager.h"
#include "prompter.h"
#include "ticketexpr.h"
#include "vardef.h"
#include "varhandle.h"

#include <QCoreApplication>
#include <QDebug>

#include <cmath>

namespace {

// The lease is the caller's local object, so the access it stands for lasts through the caller's
// scope and not just this call. A refusal is logged here, and the callers only return false.
bool EnterGate(AccessLease &lease)
{
    const int result = AccessArbiter::instance().Enter(
        MyFlowRunner::LEASE_PRIORITY, MyFlowRunner::LEASE_MASK, QString(),
        MyFlowRunner::LEASE_TIMEOUT_MS, &lease);
    if (result == AccessArbiter::ENTER_GRANTED)
        return true;
    qWarning().noquote() << "ticket step refused by the access gate:"
                         << AccessArbiter::ResultText(result);
    return false;
}

// The operator must match one of five texts exactly. Any other text gives false, so a condition
// with an unknown operator does not hold.
bool Compare(double current, const QString &oper, double reference)
{
    if (oper == QLatin1String(">="))
        return current >= reference;
    if (oper == QLatin1String("<="))
        return current <= reference;
    // Only equality has a tolerance: 0.3000001 against 0.3 differs by 1e-7 and counts as equal,
    // while 0.30001 differs by 1e-5 and does not. The ordering operators compare exactly, so
    // 0.3000001 is also ">" 0.3.
    if (oper == QLatin1String("=="))
        return std::fabs(current - reference) < MyFlowRunner::EQUAL_TOLERANCE;
    if (oper == QLatin1String(">"))
        return current > reference;
    if (oper == QLatin1String("<"))
        return current < reference;
    return false;
}

} // namespace

MyFlowRunner::MyFlowRunner(QWidget *parent)
    : CFlowRunner(parent)
{
}

bool MyFlowRunner::CheckActCondition(QString &condition)
{
    if (condition.isEmpty() || condition == QLatin1String("null"))
        return true;
    QString name, oper, valueText;
    if (!ParseActCondition(condition, name, oper, valueText))
        return false;
    double reference = 0.0;
    // The value text is checked before the gate is entered, so a malformed condition fails without
    // waiting for the arbiter.
    if (!ConditionNumber(valueText, reference)) {
        SetFailReason(QCoreApplication::translate("MainWindow", "条件的比较值不是数值: %1").arg(valueText));
        return false;
    }
    // Without the main window's connection the link no longer serves the target's values.
    if (!IsMainWindowConnected())
        return false;
    AccessLease lease;
    if (!EnterGate(lease))
        return false;
    VarDef *var = VarHandle::instance()->FindVar(name);
    if (!var)
        return false;
    QByteArray bytes;
    if (!LinkManager::instance()->ReadVarRaw(var, bytes))
        return false;
    // The variable's own definition turns the raw bytes into a number, so the comparison is made
    // in double whatever type the target stores.
    const double current = var->RawToDouble(bytes);
    return Compare(current, oper, reference);
}

bool MyFlowRunner::DoAction(QString &actType, QString &actObj)
{
    const TicketActKind kind = ActKindOf(actType);
    // Descriptions leave before the gate, so a busy arbiter can neither delay nor fail them.
    if (kind == ACT_DESC)
        return true;
    AccessLease lease;
    if (!EnterGate(lease))
        return false;
    switch (kind) {
    case ACT_WRITE: {
        QString name, value;
        if (!ParseWriteObj(actObj, name, value) || !IsMainWindowConnected())
            return false;
        QString stored;
        QString why;
        if (VarHandle::instance()->WriteVar(name, value, stored, why)) {
            // The value as stored, which may differ from the text (an integer takes a number
            // with a fraction rounded).
            qInfo().noquote() << "ticket write step:" << name << "=" << stored;
            SetStepNote(QCoreApplication::translate("MainWindow", "写入成功: %1 = %2").arg(name, stored));
            return true;
        }
        qWarning().noquote() << "ticket write step failed:" << why;
        SetFailReason(why);
        return false;
    }
    case ACT_COMMAND: {
        QString why;
        // A null main window becomes a null console here, which ExecConsoleLine turns into a
        // refusal with a reason.
        if (ExecConsoleLine(g_mainWindow ? g_mainWindow->GetFrmCmd() : nullptr, actObj, &why))
            return true;
        qWarning().noquote() << "ticket command step failed:" << why;
        SetFailReason(why);
        return false;
    }
    default:
        return false;
    }
}

void MyFlowRunner::ShowTip(const QString &text)
{
    Q_UNUSED(text)
}

bool MyFlowRunner::PreStart()
{
    IMainWindowHost *window = g_mainWindow;
    // A missing main window refuses the start just as a failed connection does; the warning then
    // has no parent widget.
    if (window && window->ConnectIfNeeded())
        return true;
    Prompter().Warning(window ? window->Widget() : nullptr,
                       QCoreApplication::translate("MainWindow", "失败"),
                       QCoreApplication::translate("MainWindow", "启动连接失败，无法执行序列化控制流程!"));
    return false;
}

bool MyFlowRunner::PostStop()
{
    return true;
}

bool ExecConsoleLine(FrmCmd *console, const QString &command, QString *why)
{
    QString reason;
    bool ok = false;
    if (!console || !console->IsActive())
        reason = QCoreApplication::translate("MainWindow", "命令步骤需要RTT命令行窗口处于活动状态(所在标签页已勾选)");
    else
        ok = console->ExecCommand(command, &reason);
    // Written on success too, so a text left in the caller's string from an earlier step does not
    // survive the call.
    if (why)
        *why = reason;
    return ok;
}
