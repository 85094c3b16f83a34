#pragma once

#include "captureformui.h"
#include "mywidget.h"
#include "triggerparam.h"
#include "triggerrows.h"
#include "trigplotkit.h"

#include <QList>
#include <QSet>
#include <QString>

class SampleBatch;
class VarDef;

// The trigger capture window (FormType 9): curves of the condition and recorded variables
// around a trigger event. Start arms it (state 1). The samples of every batch the main window
// hands over are set out by the read round that took them (CTriggerRows), read after the start
// only, so every curve shares one time base: a round is one index on the plot and one row of
// the exported data. Each round in turn is appended and the conditions are evaluated on it
// (EvaluateTriggerConditions); the trigger point is marked at the round in which all of them
// are met (state 2) and exactly `num` further rounds are recorded; the batch after the last of
// them ends the capture with a tray tip (state 0).
//
// Polling: the main window's collection asks the window for its variables (CollectPollVars)
// at the record period. The variables the window alone polls are left out of the engine's
// cyclic reads (on demand) while it is idle and read while a capture runs, also when the
// engine regroups its reads in the middle of a capture; a variable that another window polls
// as well keeps that window's setting. Settings that bring other variables, and a start that
// finds a variable not yet polled, ask the engine to regroup its reads.
//
// GUI thread only; the window has no thread of its own.
class FrmTrigger : public MyWidget
{
    Q_OBJECT

public:
    enum State { STATE_IDLE = 0, STATE_WAITING = 1, STATE_RECORDING = 2 };

    explicit FrmTrigger(QWidget *parent = nullptr);
    ~FrmTrigger() override;

    // Picks the window's variables from vars, sets their display type or interval to the
    // record period and appends each once to pollList.
    void CollectPollVars(QList<VarDef *> &vars, QList<VarDef *> &pollList);
    // The trigger state machine, once per analysed batch.
    void OnTriggerSample(const SampleBatch &batch);

    // New settings: the curves are rebuilt and the condition label shows them; the state
    // stays. A window out of view that has no curve yet makes its curves when it is first
    // shown, or as soon as anything needs them.
    void SetTriggerConditions(const TriggerParam &param);
    void GetTriggerParam(TriggerParam &param) const { param = m_param; }
    const TriggerParam &TriggerSettings() const { return m_param; }

    GraphParam GetGraphParam() const { return trigPlot->GetGraphParam(); }
    void SetGraphParam(const GraphParam &param) { GetPlot()->SetGraphParam(param); }
    // Neither makes curves that are not made yet: they come empty.
    void ClearGraphData() { trigPlot->StartCapture(); }
    void StartPlot() { trigPlot->StartPlot(); }
    // The plot with the curves of the settings made.
    TrigPlotKit *GetPlot() const;

    int GetState() const { return m_state; }
    // The capture's sample count at the batch in which the trigger fired; 0 before.
    int GetTriggerCount() const { return m_triggerCount; }
    QString StatusText() const;
    QString ConditionText() const;

    void RetranslateUi() override;

protected:
    void showEvent(QShowEvent *event) override;

public slots:
    void on_btnStart_clicked();
    // The settings dialog on a copy of the settings; an accepted dialog sets them.
    void EditSettings();

private:
    enum StatusKind { STATUS_DESIGNER, STATUS_IDLE_SETTINGS, STATUS_STATE, STATUS_PROGRESS };

    void SetVarsOnDemand(bool flag);
    void RequestRegroup() const;
    bool AllVarsPolled() const;
    void Start();
    void Stop();
    void FinishTriggerCapture();
    void ShowState();
    void ShowStatus(StatusKind kind, double progress = 0.0);
    void ShowConditions();

    TriggerParam m_param;
    CTriggerRows m_rows;
    int m_state = STATE_IDLE;
    int m_triggerCount = 0;
    // The variables this window put on the poll list itself at the last collection.
    QSet<QString> m_ownPolled;
    StatusKind m_statusKind = STATUS_DESIGNER;
    double m_progress = 0.0;
    bool m_settingsShown = false;
    // The curves of m_param are still to be made.
    mutable bool m_curvesDue = false;

    TrigPlotKit *trigPlot = nullptr;
    CaptureFormUi ui;
};
