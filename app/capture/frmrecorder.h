#pragma once

#include "captureformui.h"
#include "mywidget.h"
#include "recorderbuffer.h"
#include "recorderparam.h"
#include "recplotkit.h"

#include <QList>
#include <QString>

class SampleBatch;
class VarDef;

// The recorder window (FormType 10): drives the recorder the firmware keeps in its control
// block `_VYT_VIEWER`. Start has the main window write the settings into the block; the
// firmware then records on its own around its trigger. The window polls the block's state:
// while it reads 3 (buffers ready) each batch pulls what the channels' RTT buffers hold into
// the sample store (CRecorderLink::PullChannel takes every value out of its buffer, so a state
// that stays 3 never brings a value twice); at 4 (complete) the recorder is reset, the store
// drawn with a line at the trigger point and emptied, and a tray tip announces the end.
//
// Start refuses settings without a trigger condition (only a hand-edited project holds such
// settings) with a message. GUI thread only; the window has no thread of its own.
class FrmRecorder : public MyWidget
{
    Q_OBJECT

public:
    static const QString STATE_VAR;
    static const QString RESET_VAR;
    enum RecState { REC_BUFFERS_READY = 3, REC_COMPLETE = 4 };

    explicit FrmRecorder(QWidget *parent = nullptr);
    ~FrmRecorder() override;

    // Adds the state variable and the channels' RTT channel variables to the poll list.
    void CollectPollVars(QList<VarDef *> &vars, QList<VarDef *> &pollList);
    // The recorder state machine, once per analysed batch.
    void OnRecorderValues(const SampleBatch &batch);

    // New settings: one curve per channel, the condition label; the running state stays.
    void SetRecorderConditions(const RecorderParam &param);
    void GetRecorderParam(RecorderParam &param) const { param = m_param; }
    // The connect sequence's: the recorder the window waited for is gone.
    void ResetRunning();
    bool IsRunning() const { return m_running; }

    GraphParam GetGraphParam() const { return recPlot->GetGraphParam(); }
    void SetGraphParam(const GraphParam &param) { recPlot->SetGraphParam(param); }
    void ClearGraphData() { recPlot->StartRecording(); }
    void StartPlot() { recPlot->StartPlot(); }
    RecPlotKit *GetPlot() const { return recPlot; }

    QString StatusText() const;
    QString ConditionText() const;

    void RetranslateUi() override;

public slots:
    void on_btnStart_clicked();
    // The settings dialog on a copy of the settings and the buffers the target reports; an
    // accepted dialog sets them.
    void EditSettings();

private:
    enum Status { ST_DESIGNER, ST_IDLE, ST_WAITING_START, ST_WAITING_TRIGGER, ST_PULLING, ST_DONE };

    void pullRecorderBuffers();
    void resetRecorder();
    void plotRecorderData();
    void finishRecorderSampling();
    void ShowButton();
    void ShowStatus(Status status);
    void ShowConditions();
    void RequestRegroup() const;

    RecorderParam m_param;
    bool m_running = false;
    // Buffers-ready was seen since the start: only then does a complete end the recording.
    bool m_readySeen = false;
    RecorderBuffer m_store;
    Status m_status = ST_DESIGNER;
    bool m_settingsShown = false;

    RecPlotKit *recPlot = nullptr;
    CaptureFormUi ui;
};
