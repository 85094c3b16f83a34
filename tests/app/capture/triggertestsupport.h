#pragma once

// What the trigger capture's and the recorder's tests share: conditions and settings in one
// expression, the point chooser's next answer.
#include "fakeprompter.h"
#include "pointseldlg.h"
#include "pointseltree.h"
#include "triggerparam.h"
#include "varsamples.h"

#include <QList>
#include <QString>
#include <QStringList>

inline TriggerCondition Cond(const QString &name, int oper, double thres)
{
    TriggerCondition cond;
    cond.name = name;
    cond.oper = oper;
    cond.thres = thres;
    return cond;
}

// Recorded variables with the default colour and no address.
inline TriggerParam Settings(const QList<TriggerCondition> &conds, const QStringList &vars, int num)
{
    TriggerParam param;
    param.conds = conds;
    for (const QString &name : vars) {
        TriggerSampleVar var;
        var.name = name;
        param.vars << var;
    }
    param.num = num;
    return param;
}

// Stamps the batch as the analysis stamps what the engine read: the i-th value of every entry
// was read in round after + 1 + i, and every round up to the last is whole. The last round.
inline quint64 StampRounds(SampleBatch &batch, quint64 after)
{
    quint64 last = after;
    for (VarSamples *entry : batch) {
        entry->rounds.clear();
        for (int i = 0; i < entry->values.size(); ++i)
            entry->rounds << ReadRound{after + 1 + quint64(i), 0};
        last = qMax(last, after + quint64(entry->values.size()));
    }
    batch.roundsDone = last;
    return last;
}

// The point chooser's next answer: that variable, or no variable for "".
inline void AnswerPoint(FakePrompter &prompter, const QString &name)
{
    prompter.AnswerDialog([name](QDialog *dialog) {
        auto *chooser = qobject_cast<PointSelDlg *>(dialog);
        if (!chooser)
            return int(QDialog::Rejected);
        if (name.isEmpty())
            chooser->Tree()->clearSelection();
        else
            chooser->Tree()->setCurrentIndex(chooser->Tree()->FindIndexByName(name));
        chooser->on_btnOK_clicked();
        return chooser->result();
    });
}
