/*
 * Looks up each given name in the engine and leaves the adding itself to the caller's callback,
 * collecting refusals so that a large drop raises at most one box.
 */
#include "addvarsbyname.h"

#include "prompter.h"
#include "vardef.h"
#include "varhandle.h"

#include <QCoreApplication>

int AddVarsByName(QWidget *parent, const QStringList &names,
                  const std::function<bool(const QString &name, const VarDef &var)> &add)
{
    VarHandle *engine = VarHandle::instance();
    QStringList failed;
    int added = 0;
    for (const QString &name : names) {
        // Of three names, one unknown, one refused and one accepted, the result is 1 and the box
        // lists just the refused one.
        const VarDef *var = engine->FindVar(name);
        if (!var)
            continue;
        if (add(name, *var))
            ++added;
        else
            failed << name;
    }
    if (!failed.isEmpty())
        Prompter().Information(
            parent, QCoreApplication::translate("AddVarsByName", "提示"),
            QCoreApplication::translate("AddVarsByName", "以下变量添加失败，变量名称异常或已添加:\n")
                + failed.join(QLatin1Char('\n')));
    return added;
}
