#pragma once

#include "varviewcolumn.h"

#include <QList>
#include <QString>
#include <QVector>

class VarDef;
struct RttVarRow;

// One row of the watch tree as the texts of its cells: what a value window keeps of a
// project's saved rows until its tree makes them, and what the tree's rows hand to the engine
// and to the project file. Rows of a plan stand parents before their members, each member
// one level below its parent.
struct WatchRowPlan
{
    QString texts[VIEW_COL_COUNT];
    QString tooltip;
    // 0 for a top-level row.
    int level = 0;
    // A row that marks where a pointer leads back into a type being expanded.
    bool marker = false;

    const QString &Name() const { return texts[VIEW_COL_NAME]; }
};

using WatchRowPlans = QVector<WatchRowPlan>;

// Pushes every row's display type, interval, unit and formula into the record of its name.
void SyncPlannedSettings(const WatchRowPlans &rows);
// As SyncPlannedSettings for the records picked from all by name, and appends to out, once
// each, the records the engine must read: the top-level variables (a peripheral's registers in
// its place) and the members reached through a pointer.
void CollectPlannedReadVars(const WatchRowPlans &rows, const QList<VarDef *> &all, QList<VarDef *> &out);
// One new record per row, as the project file keeps it; the caller deletes them.
void GetPlannedRecords(const WatchRowPlans &rows, QList<RttVarRow *> &out);
