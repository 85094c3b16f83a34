/*
 * Carries the texts of planned watch rows into the engine's variable records and out again as
 * project records. Rows and records are tied by variable name alone: settings go in through
 * PushSettings, either for the engine's own variables or for those picked from a given list, which
 * also yields the variables to read.
 */
#include "watchrowplan.h"

#include "polllist.h"
#include "rttvarrow.h"
#include "vardef.h"
#include "varhandle.h"

#include <QSet>

namespace {

void PushSettings(VarDef *var, const WatchRowPlan &row)
{
    var->SetShowType(row.texts[VIEW_COL_SHOWTYPE], row.texts[VIEW_COL_INTERVAL]);
    var->SetUnit(row.texts[VIEW_COL_UNIT]);
    var->SetFormula(row.texts[VIEW_COL_FORMULA]);
}

} // namespace

void SyncPlannedSettings(const WatchRowPlans &rows)
{
    VarHandle *engine = VarHandle::instance();
    for (const WatchRowPlan &row : rows) {
        if (VarDef *var = engine->FindVar(row.Name()))
            PushSettings(var, row);
    }
}

void CollectPlannedReadVars(const WatchRowPlans &rows, const QList<VarDef *> &all, QList<VarDef *> &out)
{
    CPollListAdder taken(out);
    const auto take = [&taken](VarDef *v) {
        // Null entries among a peripheral's children are dropped here.
        if (v)
            taken.Add(v);
    };
    QSet<QString> visited;
    for (const WatchRowPlan &row : rows) {
        const QString &name = row.Name();
        VarDef *var = VarHandle::PickVar(all, name);
        if (!var)
            continue;
        // This and the settings are applied before the duplicate check, so a repeated row still
        // updates its record and the last row wins. Members that are not added to the read list
        // get them too.
        var->SetOnDemand(false);
        PushSettings(var, row);
        if (taken.Contains(var))
            continue;
        // For a top-level structure with one plain and one pointer member, the structure and the
        // pointer member are taken; the plain member adds nothing.
        if (row.level > 0) {
            // A member is read with its parent, unless a pointer of its own leads to it.
            if (var->IsPtr() && !visited.contains(name)) {
                take(var);
                visited.insert(name);
            }
        } else if (var->isPeriph) {
            // A peripheral is not read as a whole: its registers are.
            for (VarDef *child : qAsConst(var->children))
                take(child);
            visited.insert(name);
        } else {
            take(var);
            visited.insert(name);
        }
    }
}

void GetPlannedRecords(const WatchRowPlans &rows, QList<RttVarRow *> &out)
{
    VarHandle *engine = VarHandle::instance();
    for (const WatchRowPlan &row : rows) {
        auto *record = new RttVarRow;
        record->name = row.Name();
        record->desc = row.texts[VIEW_COL_DESC];
        const VarDef *var = engine->FindVar(record->name);
        // The engine's current address wins; the row's own text serves only when the engine has no
        // variable of that name.
        record->addr = var ? var->AddrText() : row.texts[VIEW_COL_ADDR];
        record->showType = row.texts[VIEW_COL_SHOWTYPE];
        record->interval = row.texts[VIEW_COL_INTERVAL];
        record->unit = row.texts[VIEW_COL_UNIT];
        record->formula = row.texts[VIEW_COL_FORMULA];
        record->color = row.texts[VIEW_COL_COLOR];
        // Every level below the top is stored as 1, so a row at level 3 keeps no trace of its
        // depth.
        record->subvar = row.level > 0 ? 1 : 0;
        out.append(record);
    }
}
