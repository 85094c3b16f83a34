// Form tools: the value, curve and parameter windows by title, variables put into and taken
// out of them, the motor panel's bindings and a picture of the plot that shows a variable.
#include "mcpscope.h"

#include "curveexportfolder.h"
#include "frmmotor.h"
#include "frmrtt.h"
#include "frmvarplot.h"
#include "frmvarview.h"
#include "frmwriter.h"
#include "imainwindowhost.h"
#include "mcpresponses.h"
#include "mcptoolargs.h"
#include "paramrowinfo.h"
#include "qcustomevent.h"
#include "rttvarrow.h"
#include "vardef.h"
#include "varhandle.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QSaveFile>

namespace {

// The window a form tool works on: exactly one of the three pointers is set.
struct TargetForm
{
    FrmVarView *view = nullptr;
    FrmVarPlot *plot = nullptr;
    FrmWriter *writer = nullptr;

    // The parameter window is the fallthrough case, so the result means something only after
    // CheckFormRequest has succeeded.
    QString Kind() const
    {
        if (view)
            return QStringLiteral("数值窗口");
        if (plot)
            return QStringLiteral("曲线窗口");
        return QStringLiteral("参数调整窗口");
    }
};

// Compares the whole title, case included. If several windows share a title, the first in the list
// is taken and the others cannot be reached by name; with no match the result is null.
template <class Form>
Form *FirstTitled(const QList<Form *> &forms, const QString &title)
{
    for (Form *form : forms) {
        if (form->windowTitle() == title)
            return form;
    }
    return nullptr;
}

// The checks that adding and removing share, in their order; an error response, or an empty
// object with the window and the names filled in.
QJsonObject CheckFormRequest(const QJsonValue &id, const QJsonObject &arguments, TargetForm &target,
                             QStringList &names, QString &formName)
{
    formName = ArgText(arguments, QStringLiteral("formName"));
    if (formName.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("缺少参数: formName"));
    names = ArgTextList(arguments, QStringLiteral("varNames"));
    if (names.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("缺少参数: varNames"));
    // All unknown names are collected, so one answer lists them all. Since this happens before a
    // window is touched, a request with one bad name changes nothing, and the callers may use
    // FindVar on these names without a null check.
    QStringList unknown;
    for (const QString &name : names) {
        if (!VarHandle::instance()->FindVar(name))
            unknown << name;
    }
    if (!unknown.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS,
                                 QStringLiteral("变量不存在: ") + unknown.join(QStringLiteral(", ")));
    // The search order decides when windows of different kinds share a title: value windows come
    // before curve windows, and those before parameter windows. Each later search runs only if the
    // earlier ones found nothing, which keeps to one pointer set.
    target.view = FirstTitled(g_mainWindow->GetViewForms(), formName);
    if (!target.view)
        target.plot = FirstTitled(g_mainWindow->GetPlotForms(), formName);
    if (!target.view && !target.plot)
        target.writer = FirstTitled(g_mainWindow->GetWriterForms(), formName);
    if (!target.view && !target.plot && !target.writer)
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS,
                                 QStringLiteral("未找到名为 ") + formName + QStringLiteral(" 的监控窗口"));
    return QJsonObject();
}

// The event must be created with new, because postEvent takes ownership and Qt deletes it after
// delivery. It is handled later from the event loop, not within the tool call.
void PostViewChange()
{
    QCoreApplication::postEvent(VarHandle::instance(), new QCustomEvent(EVENT_VIEW_CHANGE));
}

// GetVars fills the list with row objects that the caller has to delete, so the count is taken
// first and the rows are freed before returning.
int ViewRowCount(const FrmVarView *view)
{
    QList<RttVarRow *> rows;
    view->GetVars(rows);
    const int count = rows.size();
    qDeleteAll(rows);
    return count;
}

} // namespace

// Each window becomes a text item of its own that holds compact JSON, such as
// {"formType":"VarPlot","name":"Speed"}. The name given here is the title that the add and remove
// tools expect as formName.
QJsonObject McpScope::HandleGetForms(const QJsonValue &id, const QJsonObject &)
{
    QJsonArray content;
    // A generic lambda, because the three lists hold different form classes that share only
    // windowTitle here.
    const auto list = [&content](const auto &forms, const QString &kind) {
        for (const auto *form : forms) {
            const QJsonObject item{{QStringLiteral("formType"), kind},
                                   {QStringLiteral("name"), form->windowTitle()}};
            content.append(TextItem(CompactJsonText(item)));
        }
    };
    list(g_mainWindow->GetViewForms(), QStringLiteral("VarView"));
    list(g_mainWindow->GetPlotForms(), QStringLiteral("VarPlot"));
    list(g_mainWindow->GetWriterForms(), QStringLiteral("Writer"));
    // Having no windows is a normal answer in plain text, not an error.
    if (content.isEmpty())
        return MakeTextResult(id, QStringLiteral("当前无监控窗口"));
    return MakeToolResult(id, content);
}

QJsonObject McpScope::HandleAddVarToForm(const QJsonValue &id, const QJsonObject &arguments)
{
    TargetForm target;
    QStringList names;
    QString formName;
    const QJsonObject refused = CheckFormRequest(id, arguments, target, names, formName);
    if (!refused.isEmpty())
        return refused;
    VarHandle *engine = VarHandle::instance();
    if (target.view) {
        // A value window takes the whole list in one call, while the other two kinds need each
        // name together with its description.
        target.view->AddVars(names);
    } else {
        for (const QString &name : names) {
            // The pointer is not checked because CheckFormRequest has already refused names that
            // FindVar does not know.
            const QString desc = engine->FindVar(name)->desc;
            if (target.plot)
                target.plot->AddGraph(name, desc, 0, QString(), 0);
            else
                target.writer->AddVar(name, desc, 0.0, 100.0, 1.0, QString());
        }
    }
    // Posted once after all names are in, not once for each variable.
    PostViewChange();
    return MakeTextResult(id, QStringLiteral("添加成功: 变量 ") + names.join(QStringLiteral(", "))
                                  + QStringLiteral(" 已添加到") + target.Kind() + QLatin1Char(' ') + formName);
}

// Works name by name and reports only what really left the window. If "a" is shown and "b" is not,
// the answer names "a" alone.
QJsonObject McpScope::HandleRemoveVarFromForm(const QJsonValue &id, const QJsonObject &arguments)
{
    TargetForm target;
    QStringList names;
    QString formName;
    const QJsonObject refused = CheckFormRequest(id, arguments, target, names, formName);
    if (!refused.isEmpty())
        return refused;
    QStringList removed;
    for (const QString &name : names) {
        if (target.view) {
            // The result of DelVar is not used for a value window, so the row count tells whether
            // something went: 5 rows before and 4 after means removed, 5 and 5 means the name was
            // not there. A name given twice is therefore listed once.
            const int before = ViewRowCount(target.view);
            target.view->DelVar(name);
            if (ViewRowCount(target.view) != before)
                removed << name;
        } else if (target.plot) {
            // Asked first so that only a graph that was present is reported as removed.
            if (target.plot->HasGraph(name)) {
                target.plot->RemoveGraph(name);
                removed << name;
            }
        } else if (target.writer->DelVar(name)) {
            removed << name;
        }
    }
    // Removing nothing is still a normal result, and no view change is posted because the window
    // is as it was.
    if (removed.isEmpty())
        return MakeTextResult(id, QStringLiteral("未移除任何变量: ") + target.Kind() + QLatin1Char(' ')
                                      + formName + QStringLiteral(" 中没有变量 ")
                                      + names.join(QStringLiteral(", ")));
    PostViewChange();
    return MakeTextResult(id, QStringLiteral("移除成功: 变量 ") + removed.join(QStringLiteral(", "))
                                  + QStringLiteral(" 已从") + target.Kind() + QLatin1Char(' ') + formName
                                  + QStringLiteral(" 移除"));
}

// Reports the panel's parameter rows, one compact JSON text per row. A panel that has not been
// created is an error, while a panel without rows gets a plain text answer.
QJsonObject McpScope::HandleGetMotorInfo(const QJsonValue &id, const QJsonObject &)
{
    FrmMotor *motor = g_mainWindow->GetFrmMotor();
    if (!motor)
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("电机控制窗口未创建"));
    QList<ParamRowInfo *> rows;
    motor->GetVars(rows);
    QJsonArray content;
    for (const ParamRowInfo *row : rows) {
        const QJsonObject item{{QStringLiteral("desc"), row->desc},
                               {QStringLiteral("name"), row->name},
                               {QStringLiteral("lower"), row->lower},
                               {QStringLiteral("upper"), row->upper},
                               {QStringLiteral("step"), row->step}};
        content.append(TextItem(CompactJsonText(item)));
    }
    // The rows belong to this method once GetVars has returned. Their values are already in the
    // JSON text, and freeing them before the emptiness check covers both returns below.
    qDeleteAll(rows);
    if (content.isEmpty())
        return MakeTextResult(id, QStringLiteral("电机控制窗口无参数配置"));
    return MakeToolResult(id, content);
}

// Saves a picture of a plot that already shows the variable and answers with its path; it opens no
// window and adds no graph for a variable that is not shown.
QJsonObject McpScope::HandleReadCurve(const QJsonValue &id, const QJsonObject &arguments)
{
    const QString name = ArgText(arguments, QStringLiteral("name"));
    if (name.isEmpty())
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, QStringLiteral("缺少参数: name"));
    CPlotKit *plot = nullptr;
    // The first curve window with the graph wins, so a variable shown in several windows gives one
    // picture, of that whole plot.
    for (FrmVarPlot *form : g_mainWindow->GetPlotForms()) {
        if (form->HasGraph(name)) {
            plot = form->GetPlot();
            break;
        }
    }
    // The RTT window is asked only if no curve window shows the variable. It may not exist, hence
    // the null check before its rows are searched.
    if (!plot) {
        FrmRTT *rtt = ToolRttForm();
        if (rtt && rtt->FindVarRow(name))
            plot = rtt->GetPlot();
    }
    if (!plot)
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS,
                                 QStringLiteral("变量 ") + name + QStringLiteral(" 未在任何曲线窗口中显示"));

    // SavePlot fills one of these for the code below: the path goes to the client on success, the
    // error text to the log on failure.
    QString path;
    QString error;
    if (!CurveExportFolder::SavePlot(plot, g_mainWindow->GetProjPath(), name,
                                     QDateTime::currentDateTime(), path, error)) {
        // The detailed reason stays in the log, and the client gets only a general message.
        qWarning().noquote() << QStringLiteral("read-curve: ") << error;
        return MakeErrorResponse(id, MCP_ERR_INTERNAL, QStringLiteral("导出图片失败"));
    }
    return MakeTextResult(id, QStringLiteral("导出成功: ") + path);
}
