// The watch tree's rows of a project's saved rows as texts, and the rows made from them.
#include "treevarview.h"

#include "globalparams.h"
#include "refreshinterval.h"
#include "rttvarrow.h"
#include "vardef.h"
#include "varhandle.h"
#include "vartexts.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <QStandardItemModel>
#include <QVarLengthArray>

namespace {

// ApplySavedRowTo on the texts of a planned row.
void ApplySavedTexts(WatchRowPlan &plan, const RttVarRow &row, const QString &defaultShowType)
{
    QString (&texts)[VIEW_COL_COUNT] = plan.texts;
    // An empty saved description or color keeps the text already in the plan, while the unit and
    // formula below are taken over even when empty, so a saved row can clear them.
    if (!row.desc.isEmpty())
        texts[VIEW_COL_DESC] = row.desc;
    // An empty saved display type falls back to the caller's default, which is itself empty for a
    // variable the engine does not know.
    texts[VIEW_COL_SHOWTYPE] = row.showType.isEmpty() ? defaultShowType : row.showType;
    int interval = 0;
    if (ParseRefreshInterval(row.interval, &interval))
        texts[VIEW_COL_INTERVAL] = QString::number(interval);
    else if (!row.interval.isEmpty())
        qWarning().noquote() << QStringLiteral("TreeVarView: saved refresh interval of %1 ignored: %2")
                                    .arg(row.name, row.interval);
    texts[VIEW_COL_UNIT] = row.unit;
    texts[VIEW_COL_FORMULA] = row.formula;
    if (!row.color.isEmpty())
        texts[VIEW_COL_COLOR] = row.color;
}

} // namespace

// The plan is a flat list in which each row is followed directly by its members one level deeper;
// AddPlannedRows rebuilds the tree from that order and the levels alone.
WatchRowPlans TreeVarView::PlanSavedRows(const QList<RttVarRow> &rows)
{
    VarHandle *engine = VarHandle::instance();
    const QString interval = QString::number(g_globalParams.sampleInterval);
    // A row at least for each saved one.
    WatchRowPlans plan;
    plan.reserve(rows.size());
    // The top-level rows by name.
    QHash<QString, int> tops;
    tops.reserve(rows.size());
    // A top-level row, and under it the rows of its variable's members, recursively; false
    // when the top-level row is refused (as AddVarTree).
    const auto addTree = [&](VarDef *var) {
        struct Pending
        {
            // Index of the parent row in plan, -1 for the top-level row. An index stays valid
            // while plan grows, where a reference to the row might not.
            int parent;
            VarDef *var;
        };
        // Most variables have no members: the set of those met is made only for those that do.
        QSet<const VarDef *> seen;
        QVarLengthArray<Pending, 8> stack;
        stack.append({-1, var});
        while (!stack.isEmpty()) {
            const Pending next = stack.last();
            stack.removeLast();
            const VarDef *v = next.var;
            // A refused member is skipped along with its own members, since they are pushed only
            // after its row is made. Only the refusal of the top-level row itself makes the whole
            // call fail.
            if (v->name.isEmpty() || (next.parent < 0 && tops.contains(v->name))) {
                if (v == var)
                    return false;
                continue;
            }
            WatchRowPlan row;
            QString (&texts)[VIEW_COL_COUNT] = row.texts;
            QString shown = v->desc.isEmpty() ? v->name : v->desc;
            if (next.parent >= 0) {
                // Under a parent named motor, the text motor.speed is shown as speed; a text
                // without that prefix stays whole. Column 7 keeps the full name either way.
                const QString prefix = plan.at(next.parent).Name() + QLatin1Char('.');
                if (shown.startsWith(prefix))
                    shown.remove(0, prefix.size());
                row.level = plan.at(next.parent).level + 1;
            }
            row.marker = IsRecursionMarker(v);
            texts[VIEW_COL_DESC] = shown;
            texts[VIEW_COL_UNIT] = v->unit;
            texts[VIEW_COL_FORMULA] = v->Formula();
            texts[VIEW_COL_NAME] = v->name;
            texts[VIEW_COL_ADDR] = row.marker ? QString() : HexAddrText(v->addr);
            texts[VIEW_COL_SHOWTYPE] = DefaultShowType(v);
            if (row.marker)
                texts[VIEW_COL_VALUE] = RecursionText();
            else
                texts[VIEW_COL_INTERVAL] = interval;
            row.tooltip = v->funcDesc;
            const int at = plan.size();
            if (next.parent < 0)
                tops.insert(v->name, at);
            plan.append(row);
            // The top-level variable goes in first, so a member list that leads back to it cannot
            // start the expansion again.
            if (!v->children.isEmpty() && seen.isEmpty())
                seen.insert(var);
            // Pushed last to first because the stack hands back the newest entry: for children a
            // and b, a is popped first and its whole subtree is planned before b. Records are
            // marked when pushed, so a record that is a child of both this row and a appears here
            // and not again under a.
            for (int i = v->children.size() - 1; i >= 0; --i) {
                VarDef *child = v->children.at(i);
                if (!child || seen.contains(child))
                    continue;
                seen.insert(child);
                stack.append({at, child});
            }
        }
        return true;
    };

    QList<RttVarRow> members;
    for (const RttVarRow &row : rows) {
        // Member settings wait until the top-level rows are planned, because the member rows come
        // from expanding those variables and a saved member may precede its parent in the list.
        if (row.subvar) {
            members.append(row);
            continue;
        }
        // addTree appends the top-level row before its members, so this index is that row's
        // however many rows follow it.
        const int before = plan.size();
        bool added = false;
        VarDef *var = engine->FindVar(row.name);
        const auto defaultShowType = [var] { return var ? DefaultShowType(var) : QString(); };
        if (var) {
            added = addTree(var);
        } else if (!row.name.isEmpty() && !tops.contains(row.name)) {
            // A placeholder for a variable the engine does not know.
            WatchRowPlan placeholder;
            placeholder.texts[VIEW_COL_DESC] = row.desc.isEmpty() ? row.name : row.desc;
            placeholder.texts[VIEW_COL_NAME] = row.name;
            placeholder.texts[VIEW_COL_ADDR] = HexAddrText(0);
            tops.insert(row.name, plan.size());
            plan.append(placeholder);
            added = true;
        }
        if (added) {
            ApplySavedTexts(plan[before], row, defaultShowType());
            continue;
        }
        // A name that is already planned gets no second row; its settings overwrite those of the
        // existing row, so the later saved row wins.
        const auto found = tops.constFind(row.name);
        if (found != tops.constEnd())
            ApplySavedTexts(plan[*found], row, defaultShowType());
    }

    // The members' settings, the last saved row of a name winning.
    QHash<QString, const RttVarRow *> saved;
    // The hash points into members, which must therefore stay unchanged until the loop below is
    // done.
    for (const RttVarRow &row : qAsConst(members))
        saved.insert(row.name, &row);
    if (saved.isEmpty())
        return plan;
    for (WatchRowPlan &row : plan) {
        const auto found = saved.constFind(row.Name());
        // The level test keeps a saved member row from changing a top-level row of the same name.
        // A member planned under several top-level rows gets the settings in each place.
        if (row.level > 0 && found != saved.constEnd()) {
            const VarDef *var = engine->FindVar(row.Name());
            ApplySavedTexts(row, **found, var ? DefaultShowType(var) : QString());
        }
    }
    return plan;
}

void TreeVarView::AddPlannedRows(const WatchRowPlans &rows)
{
    // The last row made at each level: the parent of the next row one level below.
    QList<QStandardItem *> parents;
    for (int i = 0; i < rows.size(); ++i) {
        const WatchRowPlan &row = rows.at(i);
        // A row more than one level below its predecessor has no parent to go under and is
        // dropped; this also keeps the parent lookup below in range.
        if (row.level > parents.size())
            continue;
        QStandardItem *item = AppendRowCells(row.level > 0 ? parents.at(row.level - 1) : nullptr, row.texts,
                                             row.tooltip);
        // Drops the rows at this level and deeper, whose subtrees are finished. For levels 0, 1,
        // 2, 1 the last row leaves only the level 0 row in the list and then takes the second
        // place.
        parents.erase(parents.begin() + row.level, parents.end());
        parents.append(item);
        // The members are not made yet at this point, so the next planned row tells whether there
        // are any.
        if (row.level == 0 && i + 1 < rows.size() && rows.at(i + 1).level > 0)
            expand(item->index());
    }
}
