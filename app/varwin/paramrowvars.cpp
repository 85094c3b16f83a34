#include "paramrowvars.h"

#include "ctypeclass.h"
#include "linkmanager.h"
#include "polllist.h"
#include "valueeditseed.h"
#include "vardef.h"
#include "varhandle.h"

#include <QByteArray>
#include <QDebug>

void CollectParamReadVars(const QStringList &names, const QList<VarDef *> &candidates,
                          QList<VarDef *> &out)
{
    CPollListAdder adder(out);
    for (const QString &name : names) {
        VarDef *var = VarHandle::PickVar(candidates, name);
        if (!var)
            continue;
        var->SetOnDemand(false);
        if (!var->IsShowTypeSet())
            var->SetShowType(CTypeShowType(var->originType), QStringLiteral("500"));
        adder.Add(var);
    }
}

QMap<QString, QString> ReadParamValueTexts(const QStringList &names)
{
    QMap<QString, QString> texts;
    VarHandle *engine = VarHandle::instance();
    LinkManager *link = LinkManager::instance();
    for (const QString &name : names) {
        if (name.isEmpty() || texts.contains(name))
            continue;
        VarDef *var = engine->FindVar(name);
        if (!var)
            continue;
        QByteArray bytes;
        if (!link->ReadVarRaw(var, bytes) || bytes.size() < int(var->length)) {
            qWarning().noquote() << QStringLiteral("value sync: read of ") + name
                                        + QStringLiteral(" failed");
            continue;
        }
        texts.insert(name, var->IsNumber() ? ExactNumberText(*var, bytes) : var->FormatRaw(bytes));
    }
    return texts;
}
