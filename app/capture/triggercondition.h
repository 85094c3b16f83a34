#pragma once

#include "crossingtype.h"

#include <QHash>
#include <QList>
#include <QString>

// Whether a name from a settings row names a variable: "" and "null" do not.
bool IsTriggerVarName(const QString &name);

// One condition on a target variable, of the trigger capture and of the recorder: the
// variable, its crossing kind (CrossingType: CROSS_UP rising, CROSS_DOWN falling, CROSS_NONE
// none) and threshold, and the run-time state of the window that evaluates it. The threshold is
// kept and compared as a double; only a target control block that holds a 32-bit word narrows
// it (the recorder's start).
struct TriggerCondition
{
    QString name;           // "" or "null": no variable
    QString desc;
    quint32 addr = 0;       // the recorder's condition only
    int oper = CROSS_NONE;
    double thres = 0.0;

    // Run-time state of a capture.
    double prevValue = 0.0; // the value seen when the condition was last evaluated
    bool latched = false;   // met during the current capture
    bool seeded = false;    // prevValue holds a value of the current capture

    bool HasVariable() const;
    // Back to the state of a new capture.
    void ResetRuntime();
    // Whether a move from prev to cur crosses the threshold in the direction of oper: rising
    // from below to at or above it, or from on it to above it; falling the mirror image.
    // Never for another oper, nor when either value is NaN.
    bool Crosses(double prev, double cur) const;
    // "(name operator threshold)", the threshold with at most six significant digits.
    QString LabelText() const;
};

// Evaluates the conditions in list order on one sample of each one's variable (values: variable
// name to value, what one read round took), as a trigger capture does for every round in turn,
// and tells whether all of them are met (always so for an empty list). A latched condition is
// passed over. The first value a condition sees in a capture only seeds its previous value, so
// a signal already past the threshold at the start is no crossing; every condition not seeded
// yet is seeded by its value here, wherever it stands in the list. Then, in order, the
// evaluation ends (false) at the first condition that has no value here, was seeded just now,
// or is not met (it takes the value as its previous one; an oper other than CROSS_UP and
// CROSS_DOWN is never met), so the later ones keep their older previous values. A met
// condition latches and keeps its previous value.
bool EvaluateTriggerConditions(QList<TriggerCondition> &conds, const QHash<QString, double> &values);
