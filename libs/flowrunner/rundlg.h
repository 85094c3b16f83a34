#pragma once

#include "flowrunoutcome.h"
#include "seqticket.h"

#include <QDialog>
#include <QIcon>
#include <QTimer>

class CFlowRunner;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The run window of one ticket and its per-step state machine.
//
// Work is done in passes (Pump): a pass runs conditions, actions and steps without a delay
// one after the other in a loop, never by recursion, and hands back to the event loop after
// a short time slice, so any number of zero-delay steps and rounds keeps the stack flat and
// the window live. Step delays are counted in events of a timer of one ticket second.
class RunDlg : public QDialog
{
    Q_OBJECT

public:
    explicit RunDlg(int secondMs, QWidget* parent = nullptr);

    void SetSecondLength(int ms) { m_secondMs = ms; }
    void SetTicket(CFlowRunner* runner, const QString& path);
    bool LoadTicket();
    void SetRunParams(int roundCount, int roundDelay);
    void StartRun();
    bool StopRun();
    void FinishRun();
    bool IsRunning() const { return m_running; }
    bool IsLoaded() const { return m_loaded; }
    // How the last run ended; result None while a run goes on or before the first one ends.
    const FlowRunOutcome& LastOutcome() const { return m_outcome; }
    bool GetRunStatus(QString& ticketName, int& step, int& stepCount, int& round, int& roundCount,
                      QString& stepDesc) const;

private slots:
    void on_btnReload_clicked();
    void on_btnStart_clicked();
    void on_btnStop_clicked();
    void roundDelayTimeout();
    void continueRun();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    enum Work { WorkNone, WorkRound, WorkStep, WorkTick };

    void BuildUi();
    QString ReadyText() const;
    void SetStatus(const QString& text);
    void SetControlsRunning(bool running);
    void SetRowIcon(int row, const QIcon& icon, bool makeCurrent = false);
    void Pump();
    void ScheduleContinue();
    void BeginRound();
    void BeginStep();
    void EndRound();
    void Tick(quint64 run);
    void AfterHook(quint64 run, bool ok, int nextState, const QString& failText);
    // What the current step did, beside the step and in the status line; nothing for "".
    void ShowStepNote(const QString& note);
    void StopStepTimer();
    void RecordOutcome(FlowRunOutcome::Result result);

    struct Widgets {
        QGroupBox* groupBox_2 = nullptr;
        QLineEdit* editName = nullptr;
        QLineEdit* editDesc = nullptr;
        QPushButton* btnReload = nullptr;
        QGroupBox* groupBox = nullptr;
        QComboBox* comboCount = nullptr;
        QComboBox* comboDelay = nullptr;
        QPushButton* btnStart = nullptr;
        QPushButton* btnStop = nullptr;
        QTreeWidget* treeStep = nullptr;
        QLabel* labelStatus = nullptr;
    } ui;

    int m_roundCount = 0;
    int m_roundDelay = 0;
    int m_roundsDone = 0;
    int m_timerId = 0;
    int m_tick = 0;
    bool m_running = false;
    CFlowRunner* m_runner = nullptr;
    QString m_ticketPath;
    SeqTicket m_ticket;
    int m_stepIndex = 0;
    int m_stepState = 0;

    bool m_loaded = false;          // the last load succeeded
    int m_secondMs = 1000;
    Work m_work = WorkNone;
    quint64 m_runId = 0;            // changes with every start, so a pass can tell its run ended
    bool m_pumping = false;
    bool m_continuePending = false;
    QTimer m_roundTimer;
    QIcon m_iconCurrent;
    QIcon m_iconSuccess;
    QIcon m_iconFail;
    FlowRunOutcome m_outcome;
};
